// The confirmed choice's sheet as a printer receives it, and the printer that is not there.
// (A real CUPS queue receiving it: tests/print/test_print_queue.sh.)

#include "print/sheet_printer.h"
#include "sheet_print_fixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace selvana;

namespace
{

TEST(SheetPrinter, ThePrintedSheetHoldsTheSheetsTexts)
{
    QTemporaryDir dir;
    std::string path = dir.filePath(QStringLiteral("sheet.pdf")).toStdString();
    ASSERT_TRUE(print::writeChoiceSheetPdf(path, printableSheet()));
    std::string text = pdfText(path);
    for (const char *shown : {"选片单", "张三", "精修", "IMG_2.jpg", "IMG_10.jpg", "a<b>&c.jpg",
                              "张.jpg", "套餐张数", "超出", "30", "2026-05-01 14:30:05"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown << " in:\n" << text;
    EXPECT_LT(text.find("IMG_2.jpg"), text.find("IMG_10.jpg")); // shoot order
}

TEST(SheetPrinter, NoPrinterSetOrNoneThereCostsNothingButAMessage)
{
    // No CUPS server answers here: every queue is missing.
    ::setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
    print::PrintResult none = print::printChoiceSheet("", printableSheet());
    EXPECT_EQ(none.outcome, print::PrintOutcome::noPrinterSet);
    EXPECT_EQ(none.message, "");

    print::PrintResult missing = print::printChoiceSheet("前台打印机", printableSheet());
    EXPECT_EQ(missing.outcome, print::PrintOutcome::printerMissing);
    EXPECT_EQ(missing.message, "找不到打印机“前台打印机”，选片单未打印（已保存在客户文件夹）");
    ::unsetenv("CUPS_SERVER");
}

} // namespace
