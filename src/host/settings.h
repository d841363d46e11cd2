#pragma once
// The settings file cif.ini beside the executable. The station reads it; it writes only the
// photo root, when the staff set it at a station that has none.

#include <string>

namespace selvana::host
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

// Sets section "设置", key "图片目录" to `photoRoot` (UTF-8), keeping every other line; the file
// is written whole in UTF-8 (a code page 936 file is converted), all or nothing. False when it
// could not be written; the file is then as it was.
bool writePhotoRootSetting(const std::string &photoRoot);

// Whether the desktop can open cif.ini for editing in a window: xdg-open is there and a program
// is chosen for the file's type (or for plain text) whose desktop entry is found and is no
// terminal program (one run without a terminal has nowhere to show itself). Never in the station
// session (SELVANA_SESSION set), whose only program is the station.
bool settingsFileCanBeOpened();

} // namespace selvana::host
