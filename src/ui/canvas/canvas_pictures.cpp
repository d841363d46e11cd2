#include "ui/canvas/canvas_pictures.h"

#include "picture/picture_cache.h"
#include "ui/canvas/station_widgets.h"
#include "ui/host_services.h"

#include <QCoreApplication>
#include <QScreen>
#include <cmath>

#include <algorithm>
#include <cstring>

namespace selvana::ui
{

namespace
{

// Drawn on the canvas for a photo that is there but cannot be shown (not a JPEG, unreadable).
const char *const unshowablePhotoCaption = "无法显示此相片";

PhotoCanvas *canvasWidget(Control canvas)
{
    return qobject_cast<PhotoCanvas *>(host().controls.widget(canvas));
}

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
CanvasPictures::~CanvasPictures() = default;

picture::PictureCache &CanvasPictures::pictures()
{
    if (!pictures_) {
        pictures_ = std::make_unique<picture::PictureCache>();
        // A program that ends by returning from main (the tests) destroys the application and
        // the static objects while a worker may still be decoding: stop the workers first.
        qAddPostRoutine([] { host().canvas.stop(); });
        pictures_->setReadyHandler([](const std::string &path) {
            if (QCoreApplication *app = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    app, [path] { host().canvas.showReadyPicture(path); }, Qt::QueuedConnection);
        });
    }
    return *pictures_;
}

void CanvasPictures::showPictureFromFile(Control canvas, const std::string &path)
{
    PhotoCanvas *widget = canvasWidget(canvas);
    if (!widget)
        return;
    showFullPicture(widget, pictures().picture(path, canvasArea(widget)), path);
    shownOn(canvas) = {canvas, path, {}, true};
}

void CanvasPictures::showPhoto(Control canvas, const std::string &path,
                               const std::vector<std::string> &neighbours)
{
    PhotoCanvas *widget = canvasWidget(canvas);
    if (!widget)
        return;
    if (!pictures().enabled()) { // nothing decodes ahead: the picture is decoded now
        showPictureFromFile(canvas, path);
        return;
    }
    QSize area = canvasArea(widget);
    Shown &shown = shownOn(canvas);
    shown = {canvas, path, neighbours, false};
    picture::CanvasPicture picture;
    if (pictures().readyPicture(path, area, picture)) {
        shown.sharp = true;
        showFullPicture(widget, picture, path);
    } else {
        picture = picture::decodeStandInPicture(path, area);
        widget->setPicture(picture.image, picture.fullSize, path);
    }
    pictures().prefetch(neighbours, path, area, !shown.sharp);
}

CanvasPictures::Shown &CanvasPictures::shownOn(Control canvas)
{
    for (Shown &shown : shown_)
        if (shown.canvas.window == canvas.window &&
            std::strcmp(shown.canvas.name, canvas.name) == 0)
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
    PhotoCanvas *widget = canvasWidget(shown.canvas);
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

void CanvasPictures::waitForPhoto(Control canvas, const std::string &path)
{
    if (showsPhoto(path)) // on any canvas: the customer has seen it
        return;
    std::vector<std::string> neighbours = shownOn(canvas).neighbours;
    showPictureFromFile(canvas, path);
    shownOn(canvas).neighbours = neighbours;
    if (PhotoCanvas *widget = canvasWidget(canvas)) {
        widget->repaint(); // drawn before the command acts
        if (pictures().enabled())
            pictures().prefetch(neighbours, path, canvasArea(widget));
    }
}

bool CanvasPictures::showsPhoto(const std::string &path) const
{
    return std::any_of(shown_.begin(), shown_.end(),
                       [&](const Shown &shown) { return shown.sharp && shown.path == path; });
}

bool CanvasPictures::showsPhotoOn(Control canvas, const std::string &path) const
{
    return std::any_of(shown_.begin(), shown_.end(), [&](const Shown &shown) {
        return shown.canvas.window == canvas.window &&
               std::strcmp(shown.canvas.name, canvas.name) == 0 && shown.sharp &&
               shown.path == path;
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
