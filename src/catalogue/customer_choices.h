#pragma once
// What the studio and the station remember of one customer, in the file 选片.ini of the
// customer's folder (section [选片]; UTF-8 or code page 936, as Windows Notepad writes it): the
// number of photos in the package the customer bought, and the project folder last chosen for the
// customer on any station.

#include <optional>
#include <string>

namespace selvana::catalogue
{

inline constexpr char customerChoicesFileName[] = "选片.ini";
inline constexpr char customerChoicesSection[] = "选片";
inline constexpr char packageSizeKey[] = "套餐张数";
inline constexpr char lastProjectFolderKey[] = "项目文件夹";
// A package larger than this is no studio's: a typing slip, ignored like any bad value.
inline constexpr int largestPackageSize = 100000;

struct CustomerChoices {
    std::optional<int> packageSize; // none without the file, the key, or a sound value
    std::string lastProjectFolder;  // the sub-folder's name; "" when none was kept
};

// Reads the file in `customerFolder` (the customer's folder path); a missing or unreadable file,
// or a bad value, gives nothing for that value.
CustomerChoices readCustomerChoices(const std::string &customerFolder);

// A package size as typed by the studio: decimal digits, 1 to largestPackageSize.
std::optional<int> parsePackageSize(const std::string &text);

// Write one value into the file, all or nothing, keeping every other line; false when the file
// could not be written (it is then as it was).
bool writePackageSize(const std::string &customerFolder, int packageSize);
bool writeLastProjectFolder(const std::string &customerFolder, const std::string &subFolder);

} // namespace selvana::catalogue
