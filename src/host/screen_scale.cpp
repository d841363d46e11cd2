#include "host/screen_scale.h"

#include <QByteArray>
#include <QtGlobal>
#include <algorithm>
#include <cmath>

namespace selvana::host
{

namespace
{

constexpr int designHeight = 1080;
constexpr double unscaledDpi = 96; // what a desktop at 100% writes, when it writes Xft.dpi

} // namespace

double screenHeightScale(int screenHeight)
{
    // Two decimals: a scale of 1.3333… would give the strip a different height at every place.
    double scale = std::round(double(screenHeight) / designHeight * 100) / 100;
    return std::max(1.0, scale);
}

std::optional<double> stationScaleFor(const DesktopScreen &screen)
{
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ||
        qEnvironmentVariableIsSet("QT_SCREEN_SCALE_FACTORS"))
        return std::nullopt;
    if (screen.xftDpi && std::abs(*screen.xftDpi - unscaledDpi) > 0.5)
        return std::nullopt;
    if (screen.height <= 0)
        return std::nullopt;
    return screenHeightScale(screen.height);
}

void scaleWithScreen()
{
    // Only the X11 platform: offscreen (tests, benchmarks) and others keep Qt's own scale.
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return;
    std::optional<double> scale = stationScaleFor(readDesktopScreen());
    if (scale && *scale != 1.0)
        qputenv("QT_SCALE_FACTOR", QByteArray::number(*scale, 'g', 4));
}

} // namespace selvana::host
