#pragma once
// The sheet of a confirmed choice, 选片单.csv in the customer's folder: what the studio receives
// when the customer ends the choice. One line a pick (序号, 文件名, 项目文件夹) in shoot order,
// then the account: 客户, 套餐张数, 已选, 超出, 单价, 金额 and 时间. UTF-8 with a byte-order
// mark and CRLF line ends, so that Excel opens it as it is; money in yuan without needless zeros
// ("60", "12.5"), which Excel reads as numbers. Names that are not UTF-8 are shown readably
// (files/text_display.h), never as broken bytes. The printed sheet shows the same texts.

#include "files/files.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace selvana::catalogue
{

inline constexpr char choiceSheetFileName[] = "选片单.csv";
// An earlier sheet is kept beside the new one as 选片单-<its time>.csv, its time as
// yyyyMMdd-HHmmss (no colon: a file server refuses it).
inline constexpr char keptSheetPrefix[] = "选片单-";
inline constexpr char choiceSheetNotWrittenMessage[] = "选片单未能保存，选片未确认，请再试一次";

struct ChoiceSheet {
    std::string customer;                 // the customer's folder name
    std::string projectFolder;            // the project sub-folder's name
    std::vector<std::string> picks;       // the project folder's photos, in shoot order
    std::optional<int> packageSize;       // none without a package
    std::optional<int64_t> extraPriceFen; // none without a price
    QDateTime confirmedAt;
};

// The sheet as a person reads it: the picks' rows and the account's label-value lines.
struct ChoiceSheetTexts {
    std::vector<QString> pickHeader; // 序号, 文件名, 项目文件夹
    std::vector<std::vector<QString>> picks;
    std::vector<std::pair<QString, QString>> account;
};
ChoiceSheetTexts choiceSheetTexts(const ChoiceSheet &sheet);

// The bytes of 选片单.csv.
std::string choiceSheetCsv(const ChoiceSheet &sheet);
// One CSV field: quoted when it holds a comma, a quote or a line break, quotes doubled.
std::string csvField(const std::string &utf8);

struct SheetWriteResult {
    bool written = false;
    std::string keptAs; // the name an earlier sheet was kept under; "" when there was none
};

// Writes 选片单.csv into `customerFolder` all or nothing. An earlier sheet is first moved aside
// under a name that replaces nothing; when anything fails, `written` is false, no sheet is
// half-written, and the earlier one is back under its name.
SheetWriteResult writeChoiceSheet(files::HostFiles &files, const std::string &customerFolder,
                                  const ChoiceSheet &sheet);

} // namespace selvana::catalogue
