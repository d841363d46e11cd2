#pragma once
// Shots that look alike: the bursts of a shoot, told from the small pictures of its photos and,
// where the photos carry it, their capture time. A photo's look is a signature of its small
// picture; photos are only ever compared with their neighbours in shoot order, so a group is a run
// of two or more neighbours and grouping a shoot costs one comparison per photo. No model, no
// network. Plain functions, safe from any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class QImage;

namespace selvana::picture
{

// A small picture's look: its luminance on a coarse grid, and its colours on a coarser one.
// Two looks are compared by the correlation of their grids at the best of small relative
// shifts, which a change of exposure leaves alone (a lighter shot correlates fully with a darker
// one) and the frame moving by a few pixels hardly touches; a difference hash of the same grid
// flipped too many bits on such moves (a burst's shots differed in as many bits as different
// scenes). The light's detail (the grid less its mean over the cells around) is compared the same
// way: different poses before one backdrop share the backdrop's broad light and shade (a sky over
// the ground, a lit wall), which carries the whole grid's correlation, and differ in the detail
// of the subject. The colour layout (shares of red and blue, which exposure leaves alone too)
// tells apart scenes whose light and shade fall alike.
inline constexpr int lookGridSide = 24;
// The detail is the light less its mean over this many cells either way (9 × 9 cells, three
// eighths of the picture).
inline constexpr int lookDetailRadius = 4;
struct LookSignature {
    bool valid = false; // false for a null picture: it looks like nothing, not even itself
    std::array<float, lookGridSide * lookGridSide> light{};  // row by row
    std::array<float, lookGridSide * lookGridSide> detail{}; // the light less its local mean
    std::array<uint8_t, 32> colours{}; // red and blue shares of 4 × 4 cells, 85 (a third) grey
};

LookSignature lookSignature(const QImage &picture);

struct LookComparison {
    double correlation = -1; // of the luminance grids, at the best shift (1: alike)
    double detail = -1;      // of their detail, at its best shift
    int colour = 255;        // the mean difference of the colour cells (0–255)
};
LookComparison compareLooks(const LookSignature &a, const LookSignature &b);

// The grids are compared shifted by up to this many cells either way (an eighth of the picture).
inline constexpr int lookShiftCells = 3;

// The limits within which two neighbours are taken for one burst, chosen on generated bursts
// (the look-alike tests' scenes: 60 textured scenes, 3–8 shots each, every shot moved 1–6
// pixels (up to 12 between two shots) and exposed ±10 %, with fresh grain), comparing every pair of
// shots at small-picture sizes of 256, 160 and 128 pixels: within a burst the correlation was 0.84
// or more (0.90 at 256 pixels; the smaller the picture, the larger a move of a few pixels) and the
// colours differed by 8 at most; between different scenes the correlation was 0.74 at most and the
// colours differed by 9 or more (16 or more where the correlation passed 0.6). The limits sit
// in the gaps: correlation first, colour a check on it.
inline constexpr double lookAlikeCorrelation = 0.8;
inline constexpr int lookAlikeColour = 12;
// Different poses before one backdrop (the demo shoot's scenes: one sky, ground, sun and kite,
// different shapes before them) passed both limits above: correlation up to 0.93, colours 3–8
// apart. Their detail correlated 0.72 at most, the bursts' neighbours above 0.80 (at 128 pixels;
// more at larger sizes), different generated scenes 0.50 at most.
inline constexpr double lookAlikeDetail = 0.76;
// Two shots taken further apart than this are never one burst, however alike they look.
inline constexpr int64_t burstGapSeconds = 4;

// True when photos with these looks are alike enough to be neighbours in one burst.
bool looksAlike(const LookSignature &a, const LookSignature &b);

struct ShotFacts {
    LookSignature look;                    // invalid while the small picture is not there
    std::optional<int64_t> captureSeconds; // when the photo carries its capture time
};

// A run of look-alike neighbours: photos first … first + count − 1, count ≥ 2.
struct LookAlikeGroup {
    int first = 0;
    int count = 0;
    bool holds(int index) const { return index >= first && index < first + count; }
    bool operator==(const LookAlikeGroup &) const = default;
};

// The groups of a shoot's photos in shoot order, in that order; a photo in no group is alone.
std::vector<LookAlikeGroup> groupLookAlikes(const std::vector<ShotFacts> &shots);
// The groups of a shoot whose photo i is one burst with photo i + 1 where joinedToNext[i] is true
// (one entry per photo): for a list kept up to date one neighbour pair at a time.
std::vector<LookAlikeGroup> groupsOfJoins(const std::vector<bool> &joinedToNext);
// True when two neighbours in shoot order belong to one burst: alike, and not taken further
// apart than the gap when both capture times are known.
bool neighboursInOneBurst(const ShotFacts &a, const ShotFacts &b);

} // namespace selvana::picture
