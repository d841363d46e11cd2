#pragma once
// Prints a confirmed choice's sheet (catalogue/choice_sheet.h) on the studio's printer, a CUPS
// queue named in cif.ini, through Qt's print support: the same texts as 选片单.csv, laid out as
// a simple table. Printing is a courtesy beside the sheet the customer's folder keeps: a printer
// that is missing or fails gives a message and costs nothing else. GUI thread only (a
// QGuiApplication must exist).
//
// CUPS takes the job once it is queued: a printer that later jams or runs out of paper shows in
// the CUPS queue, not here.

#include "catalogue/choice_sheet.h"

#include <string>

namespace selvana::print
{

enum class PrintOutcome { printed, noPrinterSet, printerMissing, failed };

struct PrintResult {
    PrintOutcome outcome = PrintOutcome::failed;
    std::string message; // for the staff; "" when printed or when no printer is set
    bool printed() const { return outcome == PrintOutcome::printed; }
};

// Prints `sheet` on the CUPS queue `queue` ("" when cif.ini names none: nothing is printed and
// nothing is said).
PrintResult printChoiceSheet(const std::string &queue, const catalogue::ChoiceSheet &sheet);

// Writes the page(s) the printer would receive as a PDF file at `path`; false when it could not.
bool writeChoiceSheetPdf(const std::string &path, const catalogue::ChoiceSheet &sheet);

// The messages, with the queue's name in place of %1.
inline constexpr char printerMissingMessage[] =
    "找不到打印机“%1”，选片单未打印（已保存在客户文件夹）";
inline constexpr char printFailedMessage[] = "打印机“%1”出错，选片单未打印（已保存在客户文件夹）";

} // namespace selvana::print
