#pragma once
// The station is laid out for a screen 1080 pixels high. On a taller screen whose desktop sets
// no scale of its own, the whole station (strip, texts, dialogs, message box, and whatever the
// windows gain later) is drawn larger by the screen's height, in its proportions; the photos
// are still drawn at the screen's own pixels (see PhotoCanvas).

#include <optional>

namespace selvana::host
{

// 1080 → 1, 1440 → 1.33, 2160 → 2; never below 1.
double screenHeightScale(int screenHeight);

// What the platform tells of the screen and its desktop before the application starts.
struct DesktopScreen {
    int height = 0;               // pixels; 0: unknown
    std::optional<double> xftDpi; // the desktop's Xft.dpi resource, when it sets one
};

// The scale to ask of Qt for this screen, or none when the desktop scales already (Xft.dpi other
// than 96, QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS) or the screen is unknown.
std::optional<double> stationScaleFor(const DesktopScreen &screen);

// Before the QApplication is made: the screen as the platform tells it (X11), else unknown.
DesktopScreen readDesktopScreen();

// Before the QApplication is made: sets QT_SCALE_FACTOR to stationScaleFor(readDesktopScreen()),
// when there is one and the application shows on X11.
void scaleWithScreen();

} // namespace selvana::host
