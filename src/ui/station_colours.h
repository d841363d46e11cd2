#pragma once
// The station's own colours. Every text stays at least 4.5:1 against what is behind it (the
// contrast people with weak eyes can still read): white on the strip's blue is 5.0:1, the pick
// count past the package yellow on it 4.7:1 (no dark colour reaches 4.5:1 on this blue, black
// 4.1:1), the selected marker's red on its black backing 5.7:1.

#include <QColor>

namespace selvana::ui
{

inline const QColor stripBlue(0, 108, 216);
inline const QColor stripText(Qt::white);
inline const QColor packageExceededText(255, 255, 0);
inline const QColor selectedMarkerText(255, 48, 48);
inline const QColor selectedMarkerBacking(Qt::black);

} // namespace selvana::ui
