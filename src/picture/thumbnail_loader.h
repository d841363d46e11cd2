#pragma once
// Thumbnails of a folder's photos for a grid of cells. A cell first gets the thumbnail the camera
// embedded (read from the file's first segments, a few milliseconds), then the sharp picture:
// from the shared thumbnail cache when it holds a fresh one, else decoded at the JPEG scale that
// fits (1/8 for a camera photo in a grid cell) and kept there for the next time. Two worker
// threads, owned and joined, do the work in the order asked (the visible cells first); the decode
// of a cell no longer asked for is cancelled. Pictures made stay in memory, within a budget, so
// the grid opened again is sharp at once; each is checked against its file before it is trusted
// again. GUI thread only, apart from the workers, which never touch a widget.

#include <QImage>
#include <QObject>
#include <QSize>
#include <memory>
#include <string>
#include <vector>

namespace selvana::picture
{

class ThumbnailLoader : public QObject
{
    Q_OBJECT
  public:
    // `photoRoot`: the studio's photo tree, where no thumbnail is ever written (ThumbnailStore).
    explicit ThumbnailLoader(const std::string &photoRoot = {}, QObject *parent = nullptr);
    // Cancels the decodes in progress, writes the sharp pictures still waiting for the shared
    // cache (at most a tenth of a second) and joins the workers.
    ~ThumbnailLoader() override;
    ThumbnailLoader(const ThumbnailLoader &) = delete;
    ThumbnailLoader &operator=(const ThumbnailLoader &) = delete;

    // The photos by their absolute paths, in the grid's order, and the area in device pixels a
    // picture is drawn within. Drops the work asked for before; pictures already made stay.
    void setPhotos(const std::vector<std::string> &paths, QSize pictureArea);
    // The cells to load: the `visible` ones completely (embedded thumbnails, then sharp
    // pictures), then those `ahead` (just beyond the view), each in the order given. Work for
    // other cells is dropped and their decodes in progress cancelled.
    void request(const std::vector<int> &visible, const std::vector<int> &ahead = {});

    struct Thumbnail {
        QImage image;            // null while nothing is known yet
        bool sharp = false;      // made from the photo itself for the current area
        bool unshowable = false; // the file gives no picture (not a JPEG, unreadable)
    };
    // The best picture known of photo `index` now; never waits.
    Thumbnail thumbnail(int index) const;

  signals:
    // Photo `index` has a new picture (a stand-in, the sharp one, or none it can show).
    void thumbnailReady(int index);

    // A worker made a picture of photo `index` for the photo list `generation` (queued to the
    // GUI thread, where it becomes thumbnailReady when the list is still the same).
    void pictureMade(quint64 generation, int index, QPrivateSignal);

  private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace selvana::picture
