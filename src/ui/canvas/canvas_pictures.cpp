#include "ui/canvas/canvas_pictures.h"

#include "picture/picture_cache.h"
#include "ui/canvas/photo_canvas.h"

#include <QCoreApplication>
#include <QScreen>
#include <cmath>

#include <algorithm>

namespace selvana::ui
{

namespace
{

// Drawn on the canvas for a photo that is there but cannot be shown (not a JPEG, unreadable).
const char *const unshowablePhotoCaption = "无法显示此相片";

// Pictures are decoded for the larger of the canvas as it is now and the full-screen canvas it
// becomes, so the first photo is sharp once the window goes full-screen, and a half of the
// compare view finds the picture the full view decoded ahead; in the screen's own pixels (a
// scaled screen has more of them than the layout's).
QSize canvasArea(PhotoCanvas *canvas)
{
    QSize area = canvas->contentsRect().size();
    qreal ratio = canvas->devicePixelRatioF();
    if (QWidget *top = canvas->window(); top && top->screen()) {
        // The compare view's halves take the full view's pictures: one decode serves both.
        QSize full = top->size().expandedTo(top->screen()->size());
        area = area.expandedTo(QSize(full.width() - 2, full.height() - 32 - 2));
        ratio = top->screen()->devicePixelRatio();
    }
    return QSize(int(std::lround(area.width() * ratio)), int(std::lround(area.height() * ratio)));
}

// A photo's full decode on the canvas; a photo that gave no picture says so in a caption.
void showFullPicture(PhotoCanvas *canvas, const picture::CanvasPicture &picture,
                     const std::string &path)
{
    canvas->setPicture(picture.image, picture.fullSize, path, picture.fitted);
    if (picture.image.isNull() && !path.empty())
        canvas->setCaption(QString::fromUtf8(unshowablePhotoCaption));
}

} // namespace

CanvasPictures::CanvasPictures() = default;
CanvasPictures::~CanvasPictures()
{
    stop(); // no worker may report a picture to a presenter being destroyed
}

picture::PictureCache &CanvasPictures::pictures()
{
    if (!pictures_) {
        pictures_ = std::make_unique<picture::PictureCache>();
        pictures_->setReadyHandler([this](const std::string &path) {
            QMetaObject::invokeMethod(
                &readyContext_, [this, path] { showReadyPicture(path); }, Qt::QueuedConnection);
        });
    }
    return *pictures_;
}

void CanvasPictures::showPictureFromFile(PhotoCanvas *canvas, const std::string &path)
{
    if (!canvas)
        return;
    showFullPicture(canvas, pictures().picture(path, canvasArea(canvas)), path);
    shownOn(canvas) = {canvas, path, {}, true};
}

void CanvasPictures::showPhoto(PhotoCanvas *canvas, const std::string &path,
                               const std::vector<std::string> &neighbours)
{
    if (!canvas)
        return;
    if (!pictures().enabled()) { // nothing decodes ahead: the picture is decoded now
        showPictureFromFile(canvas, path);
        return;
    }
    QSize area = canvasArea(canvas);
    Shown &shown = shownOn(canvas);
    shown = {canvas, path, neighbours, false};
    picture::CanvasPicture picture;
    if (pictures().readyPicture(path, area, picture)) {
        shown.sharp = true;
        showFullPicture(canvas, picture, path);
    } else {
        picture = picture::decodeStandInPicture(path, area);
        canvas->setPicture(picture.image, picture.fullSize, path);
    }
    pictures().prefetch(neighbours, path, area, !shown.sharp);
}

CanvasPictures::Shown &CanvasPictures::shownOn(PhotoCanvas *canvas)
{
    for (Shown &shown : shown_)
        if (shown.canvas == canvas)
            return shown;
    return shown_.emplace_back(Shown{canvas, {}, {}, false});
}

void CanvasPictures::showReadyPicture(const std::string &path)
{
    for (Shown &shown : shown_)
        if (!shown.sharp && shown.path == path) // not a photo paged past, or shown already
            showReadyPictureOn(shown);
}

void CanvasPictures::showReadyPictureOn(Shown &shown)
{
    PhotoCanvas *widget = shown.canvas;
    if (!widget)
        return;
    QSize area = canvasArea(widget);
    picture::CanvasPicture picture;
    if (!pictures().readyPicture(shown.path, area, picture)) {
        // Changed on disk since it was decoded, or the canvas changed size: decode it again.
        pictures().prefetch(shown.neighbours, shown.path, area, true);
        return;
    }
    showFullPicture(widget, picture, shown.path);
    shown.sharp = true;
    pictures().prefetch(shown.neighbours, shown.path, area); // now the neighbours' turn
}

void CanvasPictures::waitForPhoto(PhotoCanvas *canvas, const std::string &path)
{
    if (showsPhoto(path)) // on any canvas: the customer has seen it
        return;
    std::vector<std::string> neighbours = shownOn(canvas).neighbours;
    showPictureFromFile(canvas, path);
    shownOn(canvas).neighbours = neighbours;
    if (canvas) {
        canvas->repaint(); // drawn before the command acts
        if (pictures().enabled())
            pictures().prefetch(neighbours, path, canvasArea(canvas));
    }
}

bool CanvasPictures::showsPhoto(const std::string &path) const
{
    return std::any_of(shown_.begin(), shown_.end(), [&](const Shown &shown) {
        return shown.canvas && shown.sharp && shown.path == path;
    });
}

bool CanvasPictures::showsPhotoOn(PhotoCanvas *canvas, const std::string &path) const
{
    return std::any_of(shown_.begin(), shown_.end(), [&](const Shown &shown) {
        return shown.canvas == canvas && shown.sharp && shown.path == path;
    });
}

void CanvasPictures::alsoFitInto(QSize area)
{
    pictures().alsoFitInto(area);
}

void CanvasPictures::forgetPictures()
{
    if (pictures_)
        pictures_->clear();
}

void CanvasPictures::setPrefetch(bool enabled)
{
    pictures().setEnabled(enabled);
}

void CanvasPictures::stop()
{
    if (pictures_)
        pictures_->stop();
}

} // namespace selvana::ui
