// Checks against a real CUPS queue, run by tests/print/test_print_queue.sh once it has started
// one: CUPS_SERVER reaches it, SELVANA_PRINT_QUEUE names the queue and SELVANA_PRINT_OUT is the
// folder where its backend leaves each job it received.

#include "print/sheet_printer.h"
#include "sheet_print_fixture.h"
#include "wait.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace selvana;

namespace
{

std::string setting(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

QStringList receivedJobs()
{
    return QDir(QString::fromStdString(setting("SELVANA_PRINT_OUT")))
        .entryList({QStringLiteral("job-*.pdf")}, QDir::Files, QDir::Name);
}

TEST(PrintQueue, TheStudiosPrinterReceivesTheSheet)
{
    ASSERT_NE(setting("SELVANA_PRINT_QUEUE"), "") << "run by tests/print/test_print_queue.sh";
    print::PrintResult result =
        print::printChoiceSheet(setting("SELVANA_PRINT_QUEUE"), printableSheet());
    ASSERT_TRUE(result.printed()) << result.message;
    ASSERT_TRUE(waitUntil([] { return !receivedJobs().isEmpty(); }, 60000));
    QStringList jobs = receivedJobs();
    ASSERT_EQ(jobs.size(), 1) << jobs.join(' ').toStdString();
    std::string text = pdfText(setting("SELVANA_PRINT_OUT") + "/" + jobs[0].toStdString());
    for (const char *shown : {"选片单", "张三", "IMG_2.jpg", "a<b>&c.jpg", "张.jpg", "超出"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown << " in:\n" << text;
}

TEST(PrintQueue, AQueueTheServerDoesNotHaveIsSaidAndNothingPrints)
{
    print::PrintResult result = print::printChoiceSheet("not-there", printableSheet());
    EXPECT_EQ(result.outcome, print::PrintOutcome::printerMissing);
    EXPECT_NE(result.message.find("not-there"), std::string::npos);
}

} // namespace
