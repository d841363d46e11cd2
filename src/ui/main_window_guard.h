#pragma once
// Keeps the main window on the screen while a customer is logged in: the window manager's close
// (Alt+F4, the close request) is refused, and a window iconified or moved to another desktop is
// brought back at once. The station ends only through its own 退出.

class QWidget;

namespace catalogue
{
class StationSession;
}

// Guards `window` while `session` (which outlives the window) has a customer logged in.
void guardMainWindow(QWidget *window, const catalogue::StationSession &session);
