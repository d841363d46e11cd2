#include "catalogue/choice_sheet.h"

#include "catalogue/package_count.h"
#include "files/busy_retry.h"
#include "files/durable_write.h"
#include "files/text_display.h"

#include <cerrno>
#include <sys/stat.h>

namespace selvana::catalogue
{

namespace
{

QString number(int64_t value)
{
    return QString::number(value);
}

QString yuan(std::optional<int64_t> fen)
{
    return fen ? QString::fromStdString(yuanText(*fen)) : QString();
}

std::string folderPath(const std::string &customerFolder)
{
    std::string path = customerFolder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

// Moves the sheet at `sheet` aside under 选片单-<its time>.csv, numbered when that is taken;
// the name it got, or "" when it could not be moved.
std::string keepSheetAside(files::HostFiles &files, const std::string &folder,
                           const std::string &sheet)
{
    struct stat status {
    };
    if (::lstat(sheet.c_str(), &status) != 0)
        return {};
    QDateTime written = QDateTime::fromSecsSinceEpoch(status.st_mtim.tv_sec);
    std::string name = keptSheetPrefix +
                       written.toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString() + ".csv";
    for (int n = 1; n <= 100; ++n) {
        std::string kept = files::numberedName(name, n);
        if (files.moveFileNoReplace(sheet, folder + kept))
            return kept;
        if (files.exists(sheet) && !files.exists(folder + kept))
            return {}; // not a taken name: the move itself failed
    }
    return {};
}

} // namespace

std::string csvField(const std::string &utf8)
{
    if (utf8.find_first_of(",\"\r\n") == std::string::npos)
        return utf8;
    std::string quoted = "\"";
    for (char c : utf8) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

ChoiceSheetTexts choiceSheetTexts(const ChoiceSheet &sheet)
{
    ChoiceSheetTexts texts;
    texts.pickHeader = {QStringLiteral("序号"), QStringLiteral("文件名"),
                        QStringLiteral("项目文件夹")};
    QString project = files::displayText(sheet.projectFolder);
    int n = 0;
    for (const std::string &pick : sheet.picks)
        texts.picks.push_back({number(++n), files::displayText(pick), project});

    int picked = static_cast<int>(sheet.picks.size());
    PackageCountTexts count = packageCountTexts(picked, sheet.packageSize, sheet.extraPriceFen);
    texts.account = {
        {QStringLiteral("客户"), files::displayText(sheet.customer)},
        {QStringLiteral("套餐张数"), sheet.packageSize ? number(*sheet.packageSize) : QString()},
        {QStringLiteral("已选"), number(picked)},
        {QStringLiteral("超出"), number(count.over)},
        {QStringLiteral("单价"), yuan(sheet.extraPriceFen)},
        // Within the package nothing is owed: 0, not a blank the studio might read as unknown.
        {QStringLiteral("金额"), count.amountFen       ? yuan(count.amountFen)
                                 : sheet.extraPriceFen ? QStringLiteral("0")
                                                       : QString()},
        {QStringLiteral("时间"), sheet.confirmedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
    };
    return texts;
}

std::string choiceSheetCsv(const ChoiceSheet &sheet)
{
    ChoiceSheetTexts texts = choiceSheetTexts(sheet);
    std::string csv = "\xEF\xBB\xBF";
    auto line = [&](const std::vector<QString> &fields) {
        for (size_t i = 0; i < fields.size(); ++i)
            csv += (i ? "," : "") + csvField(fields[i].toStdString());
        csv += "\r\n";
    };
    line(texts.pickHeader);
    for (const auto &row : texts.picks)
        line(row);
    csv += "\r\n";
    for (const auto &[label, value] : texts.account)
        line({label, value});
    return csv;
}

SheetWriteResult writeChoiceSheet(files::HostFiles &files, const std::string &customerFolder,
                                  const ChoiceSheet &sheet)
{
    std::string folder = folderPath(customerFolder);
    std::string target = folder + choiceSheetFileName;
    std::string csv = choiceSheetCsv(sheet);
    // The new sheet is whole on disk before the earlier one moves: a full disk leaves that in
    // place.
    std::string temporary = files::writeTemporaryFile(folder, [&](int fd) {
        return ::fchmod(fd, files::sharedMode(folder, 0644)) == 0 && files::writeAll(fd, csv);
    });
    if (temporary.empty())
        return {};
    SheetWriteResult result;
    // Another station confirming at the same moment may put a sheet under the name between the
    // two steps: that one is kept aside too, never replaced.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (files.moveFileNoReplace(temporary, target)) {
            result.written = true;
            return result;
        }
        if (!files.exists(target))
            break;
        std::string kept = keepSheetAside(files, folder, target);
        if (kept.empty())
            break;
        result.keptAs = kept;
    }
    files::unlinkRetrying(temporary.c_str());
    // The sheet last moved aside takes its name back, unless another has taken it meanwhile.
    if (!result.keptAs.empty() && files.moveFileNoReplace(folder + result.keptAs, target))
        result.keptAs.clear();
    return result;
}

} // namespace selvana::catalogue
