#pragma once
// A photo at full resolution, for the zoomed canvas. The part that is looked at is decoded first,
// from only the rows and columns of the file it needs; then the rest is filled in on two worker
// threads, so that panning finds its pixels ready. A photo whose full resolution would not fit in
// zoomMemoryBudget is decoded at a reduced scale (libjpeg's 1/2, 1/4, 1/8), or not at all.
// Created, read and destroyed on the GUI thread; the workers write only pixels outside ready(),
// and announce the pixels each finished part added through `changed` (nothing new: perhaps
// failed()), which they call on their own thread.

#include "picture/jpeg_decoder.h"

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <functional>
#include <memory>
#include <string>

namespace selvana::picture
{

// What a zoomed photo may hold at once: its picture (four bytes a pixel), the file's bytes and
// libjpeg's memory for the decodes running, a progressive file's coefficients above all (about
// three bytes a pixel, whatever the scale). With the rest of the station this keeps the process
// within 600 MB; a 100 MP baseline photo still zooms at full resolution.
constexpr long long zoomMemoryBudget = 430LL * 1024 * 1024;

struct ZoomPlan {
    int scale = 0;       // libjpeg's scale denominator (1: full resolution); 0: no zoom fits
    int workers = 0;     // decoding side by side (2, or 1 when two decodes would not fit)
    long long bytes = 0; // the memory the zoom is expected to hold at most
};

// How a photo with this header, in a file of `fileBytes`, is zoomed within zoomMemoryBudget.
ZoomPlan planZoom(const JpegHeader &header, long long fileBytes);

// How the first part is decoded. In two bands of rows, one on each worker, it comes sooner on
// an idle machine, but costs a third more in all: the lower band's decode skips through the
// file down to its rows too. So two bands only while a core is idle (as on a studio's station);
// on a busy machine one band loads it least.
enum class FirstPartBands { whileACoreIsIdle, two, one };

class FullResolutionPhoto
{
  public:
    // `photoSize` is the upright size the canvas knows the photo by; a file that has changed
    // to another size since is not decoded (failed()), nor one too large for any scale. Reads
    // the file's header here, the rest on the workers.
    FullResolutionPhoto(const std::string &path, QSize photoSize,
                        std::function<void(const QRegion &parts)> changed,
                        FirstPartBands bands = FirstPartBands::whileACoreIsIdle);
    ~FullResolutionPhoto(); // stops the workers, which end within a batch of rows
    FullResolutionPhoto(const FullResolutionPhoto &) = delete;
    FullResolutionPhoto &operator=(const FullResolutionPhoto &) = delete;

    // Decodes `first` (upright pixels of the picture, size()) first, then the rest. Once.
    void start(QRect first);
    // The picture's upright size: the photo's own, divided by scale() and rounded up.
    QSize size() const;
    int scale() const; // 1 at full resolution, else 2, 4 or 8
    // The parts decoded so far, and the photo's pixels, valid inside those parts. The picture
    // shares the object's memory: use it only while the object lives.
    QRegion ready() const;
    QImage pixels() const;
    bool failed() const;   // the file is gone, changed or broken: nothing more will come
    bool complete() const; // every pixel is ready

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace selvana::picture
