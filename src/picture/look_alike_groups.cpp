#include "picture/look_alike_groups.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace selvana::picture
{

namespace
{

// The picture is first brought to a square of this side (the grids divide it evenly), whatever
// its size and shape: a camera's embedded thumbnail and the sharp one made later give the same
// signature.
constexpr int workSide = 96;
constexpr int lightCell = workSide / lookGridSide;
constexpr int colourCells = 4;
constexpr int colourCell = workSide / colourCells;
// Added to every channel before a share is taken, so that the near-black cells' shares (noise
// over nothing) stay near grey instead of swinging.
constexpr int shareBias = 16;

using Grid = std::array<float, lookGridSide * lookGridSide>;

// The correlation of grid `a` with grid `b` moved by (dx, dy) cells, over the cells they share.
double correlationAt(const Grid &a, const Grid &b, int dx, int dy)
{
    constexpr int n = lookGridSide;
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    int cells = 0;
    for (int y = std::max(0, -dy); y < std::min(n, n - dy); ++y) {
        // Rows indexed cell by cell: a row of `b` moved left starts before its first cell.
        const float *p = a.data() + y * n;
        const float *q = b.data() + (y + dy) * n;
        for (int x = std::max(0, -dx); x < std::min(n, n - dx); ++x) {
            double pv = p[x], qv = q[x + dx];
            sa += pv;
            sb += qv;
            saa += pv * pv;
            sbb += qv * qv;
            sab += pv * qv;
            ++cells;
        }
    }
    double covariance = sab / cells - (sa / cells) * (sb / cells);
    double va = saa / cells - (sa / cells) * (sa / cells);
    double vb = sbb / cells - (sb / cells) * (sb / cells);
    // Flat pictures (a blank frame) carry no pattern to correlate: never alike by their light.
    if (va < 1e-6 || vb < 1e-6)
        return -1;
    return covariance / std::sqrt(va * vb);
}

double bestCorrelation(const Grid &a, const Grid &b)
{
    double best = -1;
    for (int dy = -lookShiftCells; dy <= lookShiftCells; ++dy)
        for (int dx = -lookShiftCells; dx <= lookShiftCells; ++dx)
            best = std::max(best, correlationAt(a, b, dx, dy));
    return best;
}

// The grid less the mean of the cells within the radius around each (those inside the grid).
Grid detailOf(const Grid &light)
{
    constexpr int n = lookGridSide, r = lookDetailRadius;
    // Sums over the rectangle from the grid's corner: each local mean in four look-ups.
    std::array<double, (n + 1) * (n + 1)> sums{};
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            sums[size_t((y + 1) * (n + 1) + x + 1)] =
                light[size_t(y * n + x)] + sums[size_t(y * (n + 1) + x + 1)] +
                sums[size_t((y + 1) * (n + 1) + x)] - sums[size_t(y * (n + 1) + x)];
    Grid detail{};
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            int top = std::max(0, y - r), bottom = std::min(n, y + r + 1);
            int left = std::max(0, x - r), right = std::min(n, x + r + 1);
            double sum = sums[size_t(bottom * (n + 1) + right)] -
                         sums[size_t(top * (n + 1) + right)] -
                         sums[size_t(bottom * (n + 1) + left)] + sums[size_t(top * (n + 1) + left)];
            detail[size_t(y * n + x)] =
                float(light[size_t(y * n + x)] - sum / ((bottom - top) * (right - left)));
        }
    return detail;
}

} // namespace

LookSignature lookSignature(const QImage &picture)
{
    LookSignature look;
    if (picture.isNull())
        return look;
    const QImage work =
        picture.convertToFormat(QImage::Format_RGB32)
            .scaled(workSide, workSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int64_t channels[colourCells][colourCells][3] = {};
    for (int y = 0; y < workSide; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(work.constScanLine(y));
        float *light = &look.light[size_t((y / lightCell) * lookGridSide)];
        for (int x = 0; x < workSide; ++x) {
            int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
            light[x / lightCell] +=
                float(77 * r + 150 * g + 29 * b) / (256 * lightCell * lightCell);
            int64_t *cell = channels[y / colourCell][x / colourCell];
            cell[0] += r;
            cell[1] += g;
            cell[2] += b;
        }
    }
    constexpr int64_t bias = int64_t(shareBias) * colourCell * colourCell;
    for (int row = 0; row < colourCells; ++row)
        for (int column = 0; column < colourCells; ++column) {
            const int64_t *cell = channels[row][column];
            int64_t total = cell[0] + cell[1] + cell[2] + 3 * bias;
            size_t at = size_t(2 * (colourCells * row + column));
            look.colours[at] = uint8_t(255 * (cell[0] + bias) / total);
            look.colours[at + 1] = uint8_t(255 * (cell[2] + bias) / total);
        }
    look.detail = detailOf(look.light);
    look.valid = true;
    return look;
}

LookComparison compareLooks(const LookSignature &a, const LookSignature &b)
{
    if (!a.valid || !b.valid)
        return {};
    LookComparison comparison;
    comparison.correlation = bestCorrelation(a.light, b.light);
    comparison.detail = bestCorrelation(a.detail, b.detail);
    int colour = 0;
    for (size_t i = 0; i < a.colours.size(); ++i)
        colour += std::abs(int(a.colours[i]) - int(b.colours[i]));
    comparison.colour = colour / int(a.colours.size());
    return comparison;
}

bool looksAlike(const LookSignature &a, const LookSignature &b)
{
    LookComparison comparison = compareLooks(a, b);
    return comparison.correlation >= lookAlikeCorrelation && comparison.detail >= lookAlikeDetail &&
           comparison.colour <= lookAlikeColour;
}

bool neighboursInOneBurst(const ShotFacts &a, const ShotFacts &b)
{
    // Either order: a shoot in name order may run backwards in time across a camera's counter
    // turning over, or mix two cameras.
    if (a.captureSeconds && b.captureSeconds &&
        std::llabs(*a.captureSeconds - *b.captureSeconds) > burstGapSeconds)
        return false;
    return looksAlike(a.look, b.look);
}

std::vector<LookAlikeGroup> groupsOfJoins(const std::vector<bool> &joinedToNext)
{
    std::vector<LookAlikeGroup> groups;
    int count = int(joinedToNext.size());
    for (int first = 0; first < count;) {
        int end = first + 1;
        while (end < count && joinedToNext[size_t(end - 1)])
            ++end;
        if (end - first >= 2)
            groups.push_back({first, end - first});
        first = end;
    }
    return groups;
}

std::vector<LookAlikeGroup> groupLookAlikes(const std::vector<ShotFacts> &shots)
{
    std::vector<bool> joinedToNext(shots.size(), false);
    for (size_t i = 0; i + 1 < shots.size(); ++i)
        joinedToNext[i] = neighboursInOneBurst(shots[i], shots[i + 1]);
    return groupsOfJoins(joinedToNext);
}

} // namespace selvana::picture
