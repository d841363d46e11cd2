#pragma once
// Whether a colour sampled from the screen is the expected one, within the drift of scaling,
// JPEG compression and anti-aliasing (per channel).

#include <QColor>

#include <cstdlib>

inline bool near(QColor a, QColor b, int tolerance = 28)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}
