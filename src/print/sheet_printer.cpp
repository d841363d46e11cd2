/*
 * Prints a customer's choice sheet, either to a named print queue or to a PDF file. The sheet's
 * texts are laid out as two HTML tables, the account's label and value rows and then the picks
 * under a header row, and QTextDocument renders them on an A4 page with 15 mm margins.
 * printChoiceSheet looks the queue up, prints and returns an outcome with a message naming the
 * queue; writeChoiceSheetPdf returns only whether the printer ended in error.
 */
#include "print/sheet_printer.h"

#include "files/text_display.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>

namespace selvana::print
{

namespace
{

// Each text is HTML-escaped, so a field holding "<" or "&" prints as written instead of being read
// as markup.
QString cell(const QString &text, const char *tag = "td")
{
    return QStringLiteral("<%1>%2</%1>").arg(QLatin1String(tag), text.toHtmlEscaped());
}

// The sheet as HTML: the account first (who, when, how many, how much), then the picks.
QString sheetHtml(const catalogue::ChoiceSheet &sheet)
{
    catalogue::ChoiceSheetTexts texts = catalogue::choiceSheetTexts(sheet);
    QString html = QStringLiteral("<h2>选片单</h2>"
                                  "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">");
    for (const auto &[label, value] : texts.account)
        html += QStringLiteral("<tr>") + cell(label, "th") + cell(value) + QStringLiteral("</tr>");
    // The empty paragraph keeps the two tables apart on the page.
    html += QStringLiteral("</table><p></p>"
                           "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\"><tr>");
    for (const QString &heading : texts.pickHeader)
        html += cell(heading, "th");
    html += QStringLiteral("</tr>");
    for (const auto &row : texts.picks) {
        html += QStringLiteral("<tr>");
        for (const QString &field : row)
            html += cell(field);
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

void printSheet(QPrinter &printer, const catalogue::ChoiceSheet &sheet)
{
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    printer.setDocName(QStringLiteral("选片单 ") + files::displayText(sheet.customer));
    QTextDocument document;
    document.setHtml(sheetHtml(sheet));
    document.print(&printer);
}

// Fills the message's %1 with the queue name as displayText gives it.
std::string message(const char *text, const std::string &queue)
{
    return QString::fromUtf8(text).arg(files::displayText(queue)).toStdString();
}

} // namespace

PrintResult printChoiceSheet(const std::string &queue, const catalogue::ChoiceSheet &sheet)
{
    // An empty queue means no printer is chosen, which is not an error, so no message goes with
    // it.
    if (queue.empty())
        return {PrintOutcome::noPrinterSet, {}};
    // Looked up afresh each time: the queue may have been added or removed since the last sheet.
    QString name = QString::fromStdString(queue);
    QPrinterInfo info = QPrinterInfo::printerInfo(name);
    if (info.isNull())
        return {PrintOutcome::printerMissing, message(printerMissingMessage, queue)};
    QPrinter printer(info, QPrinter::HighResolution);
    if (!printer.isValid())
        return {PrintOutcome::printerMissing, message(printerMissingMessage, queue)};
    printSheet(printer, sheet);
    // Only Error and Aborted count as failure; any other state after printing counts as printed.
    if (printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted)
        return {PrintOutcome::failed, message(printFailedMessage, queue)};
    return {PrintOutcome::printed, {}};
}

bool writeChoiceSheetPdf(const std::string &path, const catalogue::ChoiceSheet &sheet)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(path));
    printSheet(printer, sheet);
    // For a PDF, Aborted is not checked: only Error counts as a failed write.
    return printer.printerState() != QPrinter::Error;
}

} // namespace selvana::print
