#pragma once
// The frame shared by the station's small modal windows (login, password change, the staff
// prompts): a
// fixed outer size, a title bar with close and minimise boxes only, centred, a taskbar button;
// Esc closes it as the close box does. Each showing builds the window afresh and destroys it
// when it closes.

#include "ui/window_controls.h"

#include <QDialog>
#include <QRect>
#include <string>

class QLineEdit;

namespace selvana::ui
{

class StationMessages;

// A window of `outerSize` including the window manager's frame, marked as the station window
// `window`. Controls are placed in client coordinates.
class StationDialog : public QDialog
{
  public:
    StationDialog(StationWindow window, const char *title, QSize outerSize);

  protected:
    // The window manager reports its frame only after the window is mapped, with a move.
    bool event(QEvent *event) override;

  private:
    QSize outerSize_;
    QMargins applied_{-1, -1, -1, -1};

    QMargins reportedFrame() const;
    void fitToFrame();
};

// Shows the window modally; returns once it has been destroyed.
void runStationDialog(QDialog *dialog);

// A refused password: the box is emptied (typing again must not append to it), the message is
// shown, and the box keeps the focus for the next try.
void refuseTypedPassword(QLineEdit *passwordBox, const std::string &message,
                         StationMessages &messages);

// Whether `passwordBox` holds the station password. When the password file cannot be read, or
// the typed password is wrong (refused with `refusal`), the user is told and it is false.
bool typedPasswordMatches(QLineEdit *passwordBox, const std::string &refusal,
                          StationMessages &messages);

// The typed text of a password box as password bytes: code page 936, as the studios' existing
// dat.ini files hold them, ending at the first zero byte as a typed text always has.
std::string typedPassword(const QLineEdit *passwordBox);

// The message when dat.ini exists but cannot be read: nobody may log in or change the password.
inline constexpr const char *passwordFileUnreadableMessage = "密码文件无法读取";

} // namespace selvana::ui
