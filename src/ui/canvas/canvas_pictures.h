#pragma once
// The picture presenter: a photo file shown on a canvas it is handed, decoded ahead while the
// customer pages, so that paging never waits for a decode. It outlives the canvases it draws on;
// one destroyed meanwhile is left alone.

#include <QObject>
#include <QPointer>
#include <QSize>
#include <memory>
#include <string>
#include <vector>

namespace selvana::picture
{
class PictureCache;
}

namespace selvana::ui
{

class PhotoCanvas;

class CanvasPictures
{
  public:
    CanvasPictures();
    ~CanvasPictures();

    // Shows the photo file at `path` (the file as it is on disk now), waiting for its decode.
    // Unreadable or undecodable data leaves the canvas without a picture.
    void showPictureFromFile(PhotoCanvas *canvas, const std::string &path);
    // Shows the photo file at `path` without waiting for a decode: its picture when decoded
    // ahead and the file unchanged since, else at once a quick stand-in (the photo's embedded
    // thumbnail, or none) while the workers decode it, then `neighbours` ahead. The picture
    // replaces the stand-in when ready, unless another photo has been shown meanwhile.
    void showPhoto(PhotoCanvas *canvas, const std::string &path,
                   const std::vector<std::string> &neighbours);
    // Returns once the canvas shows, drawn, the full picture of the photo file at `path`
    // (waiting for its decode, or decoding it now), so a command never acts on an unseen photo.
    void waitForPhoto(PhotoCanvas *canvas, const std::string &path);
    // True while a canvas shows the full picture of `path` (not a stand-in).
    bool showsPhoto(const std::string &path) const;
    // True while `canvas` shows the full picture of `path`.
    bool showsPhotoOn(PhotoCanvas *canvas, const std::string &path) const;
    void forgetPictures(); // the pictures decoded ahead belong to another folder
    // Pictures decoded ahead are also made for a canvas of this many screen pixels inside (the
    // compare view's halves), so that it draws them at once.
    void alsoFitInto(QSize area);
    void setPrefetch(bool enabled);
    // Stops the decoding workers; a decode in progress finishes first.
    void stop();

  private:
    QObject readyContext_; // a picture ready after the presenter is gone is dropped with it
    std::unique_ptr<picture::PictureCache> pictures_; // made when first needed
    picture::PictureCache &pictures();
    // What a canvas shows: the photo at `path`, its full picture when `sharp`. One for each
    // canvas shown on (the full view, and the compare view's two halves).
    struct Shown {
        QPointer<PhotoCanvas> canvas;
        std::string path;
        std::vector<std::string> neighbours;
        bool sharp = false;
    };
    std::vector<Shown> shown_;
    Shown &shownOn(PhotoCanvas *canvas);
    void showReadyPicture(const std::string &path);
    void showReadyPictureOn(Shown &shown);
};

} // namespace selvana::ui
