/*
 * Reads the station's settings from cif.ini in the run directory, each reader opening the file
 * afresh through readIniValue with "" for anything absent. The one writer rebuilds the whole text
 * with iniTextWithValue and replaces the file through writeFileDurably.
 */
#include "catalogue/settings.h"

#include "files/durable_write.h"
#include "files/files.h"
#include "files/ini_file.h"

#include <sys/stat.h>

namespace selvana::catalogue
{

std::string settingsPath()
{
    return files::runDirectory() + "/cif.ini";
}

std::string readPhotoRootSetting()
{
    return files::readIniValue(settingsPath(), "设置", "图片目录", "");
}

std::string readCounterUrlSetting()
{
    return files::readIniValue(settingsPath(), "设置", "统计地址", "");
}

std::string readPrinterSetting()
{
    return files::readIniValue(settingsPath(), "设置", "打印机", "");
}

int64_t readThumbnailLimitSetting()
{
    constexpr int64_t megabyte = 1024 * 1024, defaultMegabytes = 1024;
    std::string text = files::readIniValue(settingsPath(), "设置", "缩略图上限", "");
    // Surrounding spaces and tabs are trimmed, and a trailing CR as well, so " 512\r" gives 512 ×
    // 1048576 bytes.
    size_t first = text.find_first_not_of(" \t"), last = text.find_last_not_of(" \t\r");
    if (first == std::string::npos)
        return defaultMegabytes * megabyte;
    // last is never npos here, since first found a character that last also accepts.
    text = text.substr(first, last - first + 1);
    // At most a petabyte's worth of digits: nothing overflows.
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return defaultMegabytes * megabyte;
    // At most nine digits: 999999999 × 1048576 is about 1.05e15, well inside int64_t, and stoll
    // sees only digits; "0" gives a limit of zero.
    return std::stoll(text) * megabyte;
}

bool writePhotoRootSetting(const std::string &photoRoot)
{
    std::optional<std::string> out = files::iniTextWithValue(
        files::HostFiles().readWholeFile(settingsPath()), "设置", "图片目录", photoRoot);
    if (!out)
        return false; // the file could not hold it and still be read back whole
    // Readable by all, as the template selvana-setup copies.
    return files::writeFileDurably(settingsPath(), [&out](int fd) {
        // The mode is set on the new file before the text goes in.
        return ::fchmod(fd, 0644) == 0 && files::writeAll(fd, *out);
    });
}

} // namespace selvana::catalogue
