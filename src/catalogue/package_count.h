#pragma once
// The customer's picks counted against the package the studio sold, and the price of the photos
// past it. The price per extra photo is 选片.ini's [选片] 加片单价, in yuan as the studio types
// it, held exactly in fen (1 yuan = 100 fen): money is never a floating-point number here.

#include <cstdint>
#include <optional>
#include <string>

namespace selvana::catalogue
{

inline constexpr char extraPriceKey[] = "加片单价";
// A price over this (100000 yuan a photo) is no studio's: a typing slip, ignored like any bad
// value.
inline constexpr int64_t largestExtraPriceFen = 100000LL * 100;

// A price as the studio types it: whole yuan ("30"), with 角 or 分 ("12.5", "12.50"), each
// optionally followed by 元 ("30元"). Anything else (a sign, a comma, a third decimal, 0, more
// than largestExtraPriceFen) is a bad value: nothing.
std::optional<int64_t> parseExtraPrice(const std::string &text);
// The price in the customer's 选片.ini (UTF-8 or code page 936); nothing without the file, the
// key or a sound value.
std::optional<int64_t> readExtraPrice(const std::string &customerFolder);

// An amount as the studio reads it, in yuan without needless zeros: "60", "12.5", "12.05".
std::string yuanText(int64_t fen);

enum class PackageState { noPackage, under, full, over };

// The texts of the count. The strip's text is also the over-package message, said once.
struct PackageCountTexts {
    PackageState state = PackageState::noPackage;
    std::string strip; // 已选28/30张 还可选2张 · 套餐已选满 · 已选32/30张 超出2张 60元
    std::string review;       // 已选32/30张 (已选32张 without a package)
    std::string reviewExtras; // 超出2张 × 30元 = 60元, or 超出2张 without a price; "" within
    int over = 0;             // photos past the package
    std::optional<int64_t> amountFen; // their price, when over the package with a price set
};

// The texts for `picked` photos against `package` (none: no package set) at `priceFen` an extra
// photo (none: no price set).
PackageCountTexts packageCountTexts(int picked, std::optional<int> package,
                                    std::optional<int64_t> priceFen);

} // namespace selvana::catalogue
