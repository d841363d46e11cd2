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

bool writePhotoRootSetting(const std::string &photoRoot)
{
    std::optional<std::string> out = files::iniTextWithValue(
        files::HostFiles().readWholeFile(settingsPath()), "设置", "图片目录", photoRoot);
    if (!out)
        return false; // the file could not hold it and still be read back whole
    // Readable by all, as the template selvana-setup copies.
    return files::writeFileDurably(settingsPath(), [&out](int fd) {
        return ::fchmod(fd, 0644) == 0 && files::writeAll(fd, *out);
    });
}

} // namespace selvana::catalogue
