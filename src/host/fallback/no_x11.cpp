// A build without X11 (SELVANA_WITH_X11 off): no global key grabs, the application catches the
// keys itself; the display publishes no profile (it is taken to show sRGB); stations need no claim
// on the display.
#include "host/desktop_key_grab.h"
#include "host/display_profile.h"
#include "host/screen_scale.h"
#include "host/station_display.h"
#include "host/window_to_front.h"

#include <QWidget>

namespace selvana::host
{

bool desktopKeyGrabAvailable()
{
    return false;
}

bool grabDesktopKey(const StationKey &, int, std::function<void(bool keypad, FocusAtPress focus)>)
{
    return false;
}

std::string readDisplayIccProfile()
{
    return {};
}

void requestWindowToFront(QWidget *window)
{
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
}

void watchWindowDesktop(QWidget *, std::function<void()>)
{
}

// Without desktop keys each station catches its keys in its own windows: any number can run.
bool claimStationDisplay()
{
    return true;
}

DesktopScreen readDesktopScreen()
{
    return {};
}

} // namespace selvana::host
