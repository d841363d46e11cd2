#include "picture/picture_sharpness.h"

#include <QImage>
#include <algorithm>

namespace selvana::picture
{

namespace
{

// Measured on the picture brought to this longest side: the measure depends on the scale, and
// a photo's first small picture (the camera's thumbnail) and its later one differ in size.
constexpr int workSide = 160;

} // namespace

double pictureSharpness(const QImage &picture)
{
    if (picture.isNull())
        return 0;
    const QImage work =
        picture.convertToFormat(QImage::Format_Grayscale8)
            .scaled(workSide, workSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The middle half in each direction, and one pixel inside it for the Laplacian's neighbours.
    int width = work.width(), height = work.height();
    int left = std::max(1, width / 4), right = std::min(width - 1, width - width / 4);
    int top = std::max(1, height / 4), bottom = std::min(height - 1, height - height / 4);
    if (right <= left || bottom <= top)
        return 0;
    double lightSum = 0, lightSquares = 0, edgeSum = 0, edgeSquares = 0;
    for (int y = top; y < bottom; ++y) {
        const uchar *above = work.constScanLine(y - 1), *line = work.constScanLine(y),
                    *below = work.constScanLine(y + 1);
        for (int x = left; x < right; ++x) {
            double edge = 4.0 * line[x] - line[x - 1] - line[x + 1] - above[x] - below[x];
            edgeSum += edge;
            edgeSquares += edge * edge;
            lightSum += line[x];
            lightSquares += double(line[x]) * line[x];
        }
    }
    double n = double(right - left) * (bottom - top);
    double edgeVariance = edgeSquares / n - (edgeSum / n) * (edgeSum / n);
    double lightVariance = lightSquares / n - (lightSum / n) * (lightSum / n);
    // A flat middle has no detail to be sharp with; below one grey level of spread it is flat.
    return lightVariance < 1 ? 0 : edgeVariance / lightVariance;
}

int sharpestOf(const std::vector<double> &sharpness)
{
    if (sharpness.size() < 2 ||
        std::find(sharpness.begin(), sharpness.end(), 0.0) != sharpness.end())
        return -1;
    auto best = std::max_element(sharpness.begin(), sharpness.end());
    double next = 0;
    for (auto it = sharpness.begin(); it != sharpness.end(); ++it)
        if (it != best)
            next = std::max(next, *it);
    return *best >= sharpestMargin * next ? int(best - sharpness.begin()) : -1;
}

} // namespace selvana::picture
