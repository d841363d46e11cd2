#pragma once
// What the studio and the station remember of one customer, in the file 选片.ini of the
// customer's folder (section [选片]; UTF-8 or code page 936, as Windows Notepad writes it): the
// number of photos in the package the customer bought, and the project folder last chosen for the
// customer on any station.
//
// The file is the studio's: it keeps its encoding, byte-order mark, line ends, mode and every
// line the station does not set. Only a regular file in the customer's folder is the customer's:
// a link named 选片.ini, a folder, a file larger than largestChoicesFileBytes or one whose lines
// are not all in one encoding is read as no file and never replaced; nor is a file without write
// permission, which the studio made read-only.

#include <cstdint>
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
// The file holds two values and the studio's notes; a larger one is no studio's, and reading it
// whole would hold the login.
inline constexpr int64_t largestChoicesFileBytes = 1024 * 1024;

struct CustomerChoices {
    std::optional<int> packageSize; // none without the file, the key, or a sound value
    std::string lastProjectFolder;  // the sub-folder's name (bytes); "" when none was kept
};

// Reads the file in `customerFolder` (the customer's folder path); a missing or unreadable file,
// or a bad value, gives nothing for that value.
CustomerChoices readCustomerChoices(const std::string &customerFolder);

// A package size as typed by the studio: decimal digits, 1 to largestPackageSize.
std::optional<int> parsePackageSize(const std::string &text);

// Write one value into the file, all or nothing, keeping every other line; true when the file
// holds the value (it may have already), false when it could not be written (it is then as it
// was). A folder name is kept as text in the file's encoding, so a name in code page 936 (unpacked
// from a Windows archive) is converted, and converted back when read so the folder is found
// again; a name that is neither UTF-8 nor code page 936, or holds a line break or another control
// character, is not kept.
bool writePackageSize(const std::string &customerFolder, int packageSize);
bool writeLastProjectFolder(const std::string &customerFolder, const std::string &subFolder);

} // namespace selvana::catalogue
