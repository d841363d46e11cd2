#pragma once
// The settings file cif.ini beside the executable. The station reads it; it writes only the
// photo root, when the staff set it at a station that has none. Whether the desktop can open the
// file for editing is the platform's question (host/station_process.h).

#include <cstdint>
#include <string>

namespace selvana::catalogue
{

std::string settingsPath(); // the run directory + "/cif.ini"
// Section "设置", key "图片目录": the photo root, or "" when the file, section, key or value is
// missing.
std::string readPhotoRootSetting();
// Section "设置", key "统计地址": a studio's own statistics counter; "" when not set.
std::string readCounterUrlSetting();
// Section "设置", key "打印机": the printer (CUPS queue) the confirmed choice's sheet goes to;
// "" when the studio names none.
std::string readPrinterSetting();

// Section "设置", key "缩略图上限": how many megabytes the thumbnails the station made itself may
// take in the shared thumbnail cache, in bytes; 1024 MB when not set or not a whole number.
int64_t readThumbnailLimitSetting();

// Sets section "设置", key "图片目录" to `photoRoot` (UTF-8), keeping every other line; the file
// is written whole in UTF-8 (a code page 936 file is converted), all or nothing. False when it
// could not be written; the file is then as it was.
bool writePhotoRootSetting(const std::string &photoRoot);

} // namespace selvana::catalogue
