/*
 * Turns the studio's typed price into whole fen, formats fen back as yuan text, and builds the
 * count texts that compare the picks with the package and price the photos over it.
 */
#include "catalogue/package_count.h"

#include "catalogue/customer_choices.h"
#include "files/ini_file.h"
#include "files/whole_file.h"

#include <string_view>

namespace selvana::catalogue
{

std::optional<int64_t> parseExtraPrice(const std::string &text)
{
    std::string_view rest = text;
    if (rest.ends_with("元"))
        rest.remove_suffix(std::string_view("元").size());
    size_t point = rest.find('.');
    std::string_view whole = rest.substr(0, point);
    std::string_view decimals =
        point == std::string_view::npos ? std::string_view() : rest.substr(point + 1);
    // "12." and ".5" are slips, not prices; seven digits are past any price a studio asks.
    if (whole.empty() || whole.size() > 7 ||
        (point != std::string_view::npos && decimals.empty()) || decimals.size() > 2)
        return std::nullopt;
    int64_t fen = 0;
    for (char c : whole) {
        if (c < '0' || c > '9')
            return std::nullopt;
        fen = fen * 10 + (c - '0');
    }
    // Whole yuan become fen first; the decimals then add 角 and 分 with a scale of 10 and then 1:
    // 12.5 gives 1200 + 50 = 1250, and 12.05 gives 1200 + 0 + 5 = 1205.
    fen *= 100;
    int64_t scale = 10;
    for (char c : decimals) {
        if (c < '0' || c > '9')
            return std::nullopt;
        fen += (c - '0') * scale;
        scale /= 10;
    }
    // At most seven whole digits cannot overflow; a zero price such as 0.00 is refused here along
    // with the too-large ones.
    if (fen < 1 || fen > largestExtraPriceFen)
        return std::nullopt;
    return fen;
}

std::optional<int64_t> readExtraPrice(const std::string &customerFolder)
{
    std::string path = customerFolder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    std::string text;
    if (!files::readWholeFile(path + customerChoicesFileName, text).complete())
        return std::nullopt;
    return parseExtraPrice(
        files::iniValueFromText(text, customerChoicesSection, extraPriceKey, ""));
}

std::string yuanText(int64_t fen)
{
    std::string text = fen < 0 ? "-" : "";
    // The value is negated in unsigned arithmetic, so even the smallest int64_t has a magnitude.
    uint64_t amount = fen < 0 ? -static_cast<uint64_t>(fen) : static_cast<uint64_t>(fen);
    text += std::to_string(amount / 100);
    uint64_t cents = amount % 100;
    // A trailing zero of the fen is dropped: 1250 gives 12.5, 1205 gives 12.05, and 6000 gives 60.
    if (cents != 0) {
        text += '.';
        text += static_cast<char>('0' + cents / 10);
        if (cents % 10 != 0)
            text += static_cast<char>('0' + cents % 10);
    }
    return text;
}

PackageCountTexts packageCountTexts(int picked, std::optional<int> package,
                                    std::optional<int64_t> priceFen)
{
    PackageCountTexts texts;
    std::string count = std::to_string(picked);
    // Without a package nothing is under or over, so state stays noPackage and over and amountFen
    // stay empty.
    if (!package) {
        texts.strip = texts.review = "已选" + count + "张";
        return texts;
    }
    std::string ofPackage = "已选" + count + "/" + std::to_string(*package) + "张";
    texts.review = ofPackage;
    if (picked < *package) {
        texts.state = PackageState::under;
        texts.strip = ofPackage + " 还可选" + std::to_string(*package - picked) + "张";
    } else if (picked == *package) {
        texts.state = PackageState::full;
        texts.strip = ofPackage + " 套餐已选满";
    } else {
        // For 32 picks against 30 at 3000 fen, over is 2 and amountFen is 6000, the strip ends
        // 超出2张 60元, and reviewExtras reads 超出2张 × 30元 = 60元.
        texts.state = PackageState::over;
        texts.over = picked - *package;
        std::string over = "超出" + std::to_string(texts.over) + "张";
        texts.strip = ofPackage + " " + over;
        texts.reviewExtras = over;
        if (priceFen) {
            texts.amountFen = *priceFen * texts.over;
            std::string amount = yuanText(*texts.amountFen) + "元";
            texts.strip += " " + amount;
            texts.reviewExtras += " × " + yuanText(*priceFen) + "元 = " + amount;
        }
    }
    return texts;
}

} // namespace selvana::catalogue
