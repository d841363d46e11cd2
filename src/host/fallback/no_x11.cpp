// A build without X11 (SELVANA_WITH_X11 off): no global key grabs, the application catches the
// keys itself; the display is taken to show sRGB.
#include "host/display_profile.h"
#include "host/x11/x11_key_grab.h"
#include "picture/colour_management.h"

bool x11KeyGrabAvailable()
{
    return false;
}

bool grabX11Key(int, int, std::function<void(bool keypad)>)
{
    return false;
}

std::string readDisplayIccProfile()
{
    return {};
}

void loadDisplayColourProfile()
{
    setDisplayColourProfile({});
}
