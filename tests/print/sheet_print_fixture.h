#pragma once
// A sheet to print, and the text a printed PDF holds (through pdftotext), for the print tests.

#include "catalogue/choice_sheet.h"

#include <QProcess>
#include <string>

inline selvana::catalogue::ChoiceSheet printableSheet()
{
    selvana::catalogue::ChoiceSheet sheet;
    sheet.customer = "张三";
    sheet.projectFolder = "精修";
    sheet.picks = {"IMG_2.jpg", "IMG_10.jpg", "a<b>&c.jpg", "\xD5\xC5.jpg" /* 张, code page 936 */};
    sheet.packageSize = 3;
    sheet.extraPriceFen = 3000;
    sheet.confirmedAt = QDateTime(QDate(2026, 5, 1), QTime(14, 30, 5));
    return sheet;
}

// The text of the PDF file at `path`, "" when it is none.
inline std::string pdfText(const std::string &path)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"),
                    {QString::fromStdString(path), QStringLiteral("-")});
    if (!pdftotext.waitForFinished(30000) || pdftotext.exitCode() != 0)
        return {};
    return pdftotext.readAllStandardOutput().toStdString();
}
