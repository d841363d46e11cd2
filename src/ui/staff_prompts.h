#pragma once
// What only the studio's staff may do at a station a customer sits at: 退出 while a customer is
// logged in, setting a missing photo root, and the customer's package size. Each asks for the
// station password first, in a staff prompt: one small window of a caption, one box, 确定 and a
// cancel button.

#include "ui/station_dialog.h"

#include <functional>
#include <string>

class QLabel;
class QLineEdit;

namespace selvana::catalogue
{
class StationSession;
}

namespace selvana::ui
{

class StationMessages;
struct StationServices;

// The design of a staff prompt: its window and title, its outer size, and each control's name
// and place (the controls of prompt_window_controls.h).
struct StaffPromptDesign {
    StationWindow window;
    const char *title;
    QSize outerSize;
    Control caption;
    QRect captionPlace;
    const char *captionText;
    Control box;
    QRect boxPlace;
    bool hidesTyping; // a password box: "*" for every character
    Control confirmButton;
    QRect confirmPlace;
    Control cancelButton;
    QRect cancelPlace;
    const char *cancelText;
};

// A staff prompt built from its design. 确定 (Enter) hands the box to the prompt's check, which
// says what was wrong itself and returns false to leave the prompt open, true to close it;
// cancelling, Esc or the close box close it unconfirmed.
class StaffPrompt : public StationDialog
{
  public:
    using Check = std::function<bool(QLineEdit *box)>;
    StaffPrompt(const StaffPromptDesign &design, Check check);
    QLineEdit *box() const { return box_; }
    // Shows the prompt modally and destroys it when it closes; true when the check accepted it.
    static bool run(StaffPrompt *prompt);

  private:
    QLineEdit *box_ = nullptr;
    Check check_;
    bool confirmed_ = false;
};

// Asks for the station password in a staff prompt titled `title`; true once it was typed
// right, false when the window was closed or cancelled. A wrong password is refused with a
// message and may be typed again.
bool askStationPassword(const char *title, StationMessages &messages);

// 退出, from the station menu or the login window. Before any customer has logged in to `session`
// (the login window at start-up), and on a station whose password is empty, the station ends at
// once; otherwise only after the station password.
void requestQuit(const catalogue::StationSession &session, StationServices &services);

// 套餐张数, from the station menu: after the station password (none asked for an empty one), a
// window takes the number of photos in the customer's package and writes it to the customer's
// 选片.ini; a number that is not 1 to largestPackageSize is refused with a message. The window
// starts with the current number. True when a number was set.
bool requestPackageSize(catalogue::StationSession &session, StationMessages &messages);

// A station without a photo root where nothing can open cif.ini (the station session): the
// message names the cif.ini to edit, then a window takes the photo root, and after the station
// password writes it to cif.ini. Returns with the photo root written; the station ends when the
// window is closed instead.
void setMissingPhotoRoot(StationServices &services);

// Said when cif.ini names no photo root: the file to edit, with its folder.
std::string photoRootMissingMessage();

// The message when cif.ini could not be written; it is as it was.
inline constexpr const char *photoRootNotWrittenMessage = "cif.ini 无法写入，相片目录未设置";

inline constexpr const char *packageSizeRefusedMessage = "套餐张数应为1到100000的整数";
inline constexpr const char *packageNotWrittenMessage = "选片.ini 无法写入，套餐张数未设置";

} // namespace selvana::ui
