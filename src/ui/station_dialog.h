#pragma once
// The frame shared by the station's two small modal windows (login and password change): a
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

// A window of `outerSize` including the window manager's frame, registered with the host as
// `window` until it is destroyed. Controls are placed in client coordinates.
class StationDialog : public QDialog
{
  public:
    StationDialog(StationWindow window, const char *title, QSize outerSize);
    ~StationDialog() override;

  protected:
    // The window manager reports its frame only after the window is mapped, with a move.
    bool event(QEvent *event) override;

  private:
    StationWindow window_;
    QSize outerSize_;
    QMargins applied_{-1, -1, -1, -1};

    QMargins reportedFrame() const;
    void fitToFrame();
};

// Shows the window modally; returns once it has been destroyed.
void runStationDialog(QDialog *dialog);
// Closes the registered window (destroying it once its modal run ends).
void closeStationDialog(StationWindow window);

// A refused password: the box is emptied (typing again must not append to it), the message is
// shown, and the box keeps the focus for the next try.
void refuseTypedPassword(QLineEdit *passwordBox, const std::string &message);

// Whether `passwordBox` holds the station password. When the password file cannot be read, or
// the typed password is wrong (refused with `refusal`), the user is told and it is false.
bool typedPasswordMatches(QLineEdit *passwordBox, const std::string &refusal);

// The typed text of a password box as password bytes: code page 936, as the studios' existing
// dat.ini files hold them, ending at the first zero byte as a typed text always has.
std::string typedPassword(const QLineEdit *passwordBox);

} // namespace selvana::ui
