#pragma once
// A photo at full resolution, for the zoomed canvas. The part that is looked at is decoded first,
// from only the rows and columns of the file it needs; then the rest is filled in on two worker
// threads, so that panning finds its pixels ready. Created, read and destroyed on the GUI thread;
// the workers write only pixels outside ready(), and announce each finished part through
// `changed`, which they call on their own thread.

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <functional>
#include <memory>
#include <string>

// Beyond this the zoom is not offered: the full-resolution picture takes four bytes a pixel
// (480 MB here), far beyond any studio camera's 100 MP.
constexpr long long maxZoomPixels = 120'000'000;

class FullResolutionPhoto
{
  public:
    // `photoSize` is the upright size the canvas knows the photo by; a file that has changed
    // to another size since is not decoded (failed()).
    FullResolutionPhoto(const std::string &path, QSize photoSize, std::function<void()> changed);
    ~FullResolutionPhoto(); // stops the workers, which end within a batch of rows
    FullResolutionPhoto(const FullResolutionPhoto &) = delete;
    FullResolutionPhoto &operator=(const FullResolutionPhoto &) = delete;

    // Decodes `first` (upright photo pixels) first, then the rest. Once.
    void start(QRect first);
    QSize size() const;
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
