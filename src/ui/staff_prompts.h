#pragma once
// What only the studio's staff may do at a station a customer sits at: 退出 while a customer is
// logged in, setting a missing photo root, and the customer's package size. Each asks for the
// station password first.

#include <string>

namespace catalogue
{
class StationSession;
}

// Asks for the station password in a small modal window titled `title`; true once it was typed
// right, false when the window was closed or cancelled. A wrong password is refused with a
// message and may be typed again.
bool askStationPassword(const char *title);

// 退出, from the station menu or the login window. Before any customer has logged in to `session`
// (the login window at start-up), and on a station whose password is empty, the station ends at
// once; otherwise only after the station password.
void requestQuit(const catalogue::StationSession &session);

// 套餐张数, from the station menu: after the station password (none asked for an empty one), a
// window takes the number of photos in the customer's package and writes it to the customer's
// 选片.ini; a number that is not 1 to largestPackageSize is refused with a message.
void requestPackageSize(catalogue::StationSession &session);

// A station without a photo root where nothing can open cif.ini (the station session): the
// message names the cif.ini to edit, then a window takes the photo root, and after the station
// password writes it to cif.ini. Returns with the photo root written; the station ends when the
// window is closed instead.
void setMissingPhotoRoot();

// The message when cif.ini could not be written; it is as it was.
inline constexpr const char *photoRootNotWrittenMessage = "cif.ini 无法写入，相片目录未设置";

inline constexpr const char *packageSizeRefusedMessage = "套餐张数应为1到100000的整数";
inline constexpr const char *packageNotWrittenMessage = "选片.ini 无法写入，套餐张数未设置";
