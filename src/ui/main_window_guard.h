#pragma once
// Keeps the main window on the screen while a customer is logged in: the window manager's close
// (Alt+F4, the close request) is refused, and a window iconified or moved to another desktop is
// brought back at once. The station ends only through its own 退出, or when its window is gone
// for good (destroyed or withdrawn by another program): it then ends with
// mainWindowGoneExitCode, so that the station session starts it again instead of leaving a
// live station without a window.

class QWidget;

namespace selvana::catalogue
{
class StationSession;
}

namespace selvana::ui
{

inline constexpr int mainWindowGoneExitCode = 3;
// How long the window may stay off the screen after it was asked back.
inline constexpr int mainWindowGoneAfterMs = 3000;

// Guards `window` while `session` (which outlives the window) has a customer logged in.
void guardMainWindow(QWidget *window, const catalogue::StationSession &session);

} // namespace selvana::ui
