#pragma once
// How sharp a small picture is, to point at the sharpest shot of a burst: the variance of the
// Laplacian of its luminance over the middle of the picture (where a portrait's face is),
// divided by the variance of the luminance there, so that a lighter or darker shot of the same
// scene measures the same. Only comparable between pictures of one scene at one size: a hint
// within a group, never a verdict on a photo. Plain functions, safe from any thread.

#include <vector>

class QImage;

namespace selvana::picture
{

// 0 for a null or flat picture; larger is sharper.
double pictureSharpness(const QImage &picture);

// The sharpest shot shows a mark only when it stands out: its measure at least this many times
// the next one's (shots that differ by grain alone get no mark).
inline constexpr double sharpestMargin = 1.15;

// The index into `sharpness` (the measures of one group's shots, 0 where unknown) of the shot
// that stands out as sharpest; -1 when none does or a measure is still unknown.
int sharpestOf(const std::vector<double> &sharpness);

} // namespace selvana::picture
