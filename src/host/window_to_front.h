#pragma once
// Asks the desktop to show a window again: de-iconified, on the desktop the user is looking at,
// active. The station's main window uses it when a window manager has hidden it.

#include <functional>

class QWidget;

namespace selvana::host
{

// Asks as a pager does (the window manager honours a pager's request at once, where it may
// refuse an application's); an iconified window or one on another desktop comes back.
void requestWindowToFront(QWidget *window);

// Calls `moved` whenever the window manager may have taken `window` off the screen without
// iconifying it (which Qt reports as a state change): the window was moved to another desktop,
// or another desktop is shown. Never on a platform without desktops.
void watchWindowDesktop(QWidget *window, std::function<void()> moved);

} // namespace selvana::host
