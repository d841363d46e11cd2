#pragma once
// The contrast of two colours as people read text (WCAG): 1 for the same colour up to 21 for
// black on white; 4.5 is the least that people with weak eyes can still read.

#include <QColor>
#include <algorithm>
#include <cmath>

inline double relativeLuminance(QColor c)
{
    auto linear = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

inline double contrastRatio(QColor a, QColor b)
{
    double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
