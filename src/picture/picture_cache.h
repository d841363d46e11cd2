#pragma once
// Pictures decoded ahead of need. While a photo is shown its neighbours are decoded on worker
// threads at the size they will be drawn, so paging only puts a ready picture on the canvas.
// A picture is handed out only while the file is still the one it was decoded from (device,
// inode, size and modification time); otherwise the file is decoded afresh. Workers never touch
// widgets or station state. GUI thread only, apart from the workers themselves.

#include "picture/picture_decode.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace selvana::picture
{

class PictureCache
{
  public:
    PictureCache();
    ~PictureCache(); // stops the workers
    PictureCache(const PictureCache &) = delete;
    PictureCache &operator=(const PictureCache &) = delete;

    // The picture of the photo file at `path` as it is on disk now, for a canvas area `area`:
    // a prefetched one when still valid, else decoded now (waiting for a decode in progress).
    CanvasPicture picture(const std::string &path, QSize area);
    // Without waiting: true with the decoded picture when one is ready and the file is still the
    // one decoded.
    bool readyPicture(const std::string &path, QSize area, CanvasPicture &picture);
    // Decode these next, in this order; pictures of other files are dropped, and their decodes
    // in progress cancelled, except `keep`'s. With `queueKeep`, only `keep` is decoded, and of
    // `paths` only the pictures already decoded stay (ask again once `keep` is ready).
    void prefetch(const std::vector<std::string> &paths, const std::string &keep, QSize area,
                  bool queueKeep = false);
    // Pictures decoded ahead are also scaled to fit `area` on the workers (CanvasPicture::fitted),
    // so that a smaller canvas showing them draws them at once; an empty size: not at all.
    void alsoFitInto(QSize area);
    // Called on a worker thread with the path of each picture a worker has made ready.
    void setReadyHandler(std::function<void(const std::string &)> handler);
    bool enabled() const;
    // Forgets every picture (the source folder changed).
    void clear();
    void setEnabled(bool enabled); // off: every picture is decoded when asked for
    void stop();

  private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace selvana::picture
