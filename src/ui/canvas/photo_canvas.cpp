#include "ui/canvas/photo_canvas.h"

#include "host/station_keys.h"
#include "picture/full_resolution_photo.h"
#include "picture/picture_decode.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>

namespace selvana::ui
{

// Drawn while zoomed on a photo too large to zoom at its own resolution within the memory the
// station allows; %1 is the scale's denominator.
const char *const PhotoCanvas::reducedScaleNote = "相片过大，放大显示为原尺寸的1/%1";

PhotoCanvas::PhotoCanvas(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    p.setColor(QPalette::WindowText, QColor(160, 160, 160));
    setPalette(p);
    // Long enough that a held key or quick paging never starts it; a picture that sharpens in
    // steps starts it again with each step.
    prepareTimer_ = new QTimer(this);
    prepareTimer_->setSingleShot(true);
    prepareTimer_->setInterval(500);
    connect(prepareTimer_, &QTimer::timeout, this, &PhotoCanvas::prepareZoom);
}

PhotoCanvas::~PhotoCanvas() = default;

void PhotoCanvas::setPicture(const QImage &picture, QSize fullSize, const std::string &file,
                             const QImage &fitted)
{
    resetZoom(); // the partner keeps its view: its own photo has not changed
    if (!picture.isNull() && picture.cacheKey() == picture_.cacheKey() && file == file_ &&
        fullSize == fullSize_) {
        // The same picture again (the other half of the compare view paged on): what was made
        // of it stays, its full resolution decoded ahead above all.
        ++serial_;
        if (!fitted.isNull())
            scaled_ = fitted;
        if (!fullResolution_)
            prepareTimer_->start();
        update();
        return;
    }
    fullResolution_.reset();
    preparedFirst_ = QRect();
    file_ = picture.isNull() ? std::string() : file;
    picture_ = picture;
    fullSize_ = picture.isNull() ? QSize() : fullSize;
    scaled_ = fitted;
    locatorPicture_ = QImage();
    caption_.clear();
    ++serial_;
    if (file_.empty())
        prepareTimer_->stop();
    else
        prepareTimer_->start();
    update();
}

// Decodes the shown photo's full-resolution pixels ahead, the part a zoom at the centre shows
// first: the customer is looking at this photo, and may zoom in on it next. Only for a canvas
// seen on the screen (not one the overview covers).
void PhotoCanvas::prepareZoom()
{
    if (zoom_ || fullResolution_ || file_.empty() || !decodeAhead_ || !isVisible() ||
        visibleRegion().isEmpty())
        return;
    makeFullResolution();
    if (fullResolution_->failed()) {
        fullResolution_.reset();
        return;
    }
    // The fitted view's rounding may place a zoom's view a few pixels off the photo's centre.
    constexpr int margin = 16;
    QSize view = innerDeviceSize() + QSize(2 * margin, 2 * margin), photo = fullResolution_->size();
    QRect centre(QPoint(0, 0), view);
    centre.moveCenter(QRect(QPoint(0, 0), photo).center());
    preparedFirst_ = centre & QRect(QPoint(0, 0), photo);
    fullResolution_->start(preparedFirst_);
}

void PhotoCanvas::setDecodeAhead(bool enabled)
{
    decodeAhead_ = enabled;
    if (!enabled)
        dropDecodeAhead();
    else if (!zoom_ && !fullResolution_)
        prepareTimer_->start();
}

void PhotoCanvas::dropDecodeAhead()
{
    prepareTimer_->stop();
    if (zoom_ || preparedFirst_.isEmpty())
        return;
    fullResolution_.reset();
    preparedFirst_ = QRect();
}

void PhotoCanvas::makeFullResolution()
{
    // Progress arrives on the decoding threads; the canvas repaints on its own. A file that can
    // no longer give the photo's pixels (removed, replaced, broken) is not zoomed, nor one too
    // large to zoom even at a reduced scale.
    fullResolution_ = std::make_unique<picture::FullResolutionPhoto>(
        file_, fullSize_, [this](const QRegion &parts) {
            QMetaObject::invokeMethod(
                this,
                [this, parts] {
                    if (fullResolution_ && fullResolution_->failed())
                        return fitPicture();
                    // Only where new parts are seen: a whole repaint costs more.
                    for (const QRect &part : parts)
                        if (zoom_)
                            update(zoomedOnScreen(part).toAlignedRect() & contentsRect());
                },
                Qt::QueuedConnection);
        });
}

void PhotoCanvas::setCaption(const QString &caption)
{
    caption_ = caption;
    update();
}

QRect PhotoCanvas::pictureRect() const
{
    return toWidget(devicePictureRect()).toAlignedRect();
}

QSize PhotoCanvas::innerDeviceSize() const
{
    QSizeF inner = QSizeF(contentsRect().size()) * devicePixelRatioF();
    return QSize(int(std::lround(inner.width())), int(std::lround(inner.height())));
}

// Where the fitted picture is drawn, in screen pixels from the inner top-left corner: the photo
// is placed in the screen's own pixels, so that it is as sharp on a scaled screen as the file
// allows.
QRect PhotoCanvas::devicePictureRect() const
{
    if (picture_.isNull())
        return {};
    QSize inner = innerDeviceSize();
    QSize drawn = picture::placedPictureSize(fullSize_, inner);
    return QRect((inner.width() - drawn.width()) / 2, (inner.height() - drawn.height()) / 2,
                 drawn.width(), drawn.height());
}

QPointF PhotoCanvas::toDevice(QPoint at) const
{
    return QPointF(at - contentsRect().topLeft()) * devicePixelRatioF();
}

QRectF PhotoCanvas::toWidget(QRect device) const
{
    qreal ratio = devicePixelRatioF();
    return QRectF(QPointF(device.topLeft()) / ratio + QPointF(contentsRect().topLeft()),
                  QSizeF(device.size()) / ratio);
}

void PhotoCanvas::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (picture_.isNull()) {
        if (!caption_.isEmpty()) {
            QPainter painter(this);
            QFont font(QStringLiteral("宋体"));
            font.setPixelSize(24);
            painter.setFont(font);
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(contentsRect(), Qt::AlignCenter, caption_);
        }
        return;
    }
    if (zoom_) {
        QPainter painter(this);
        paintZoomed(painter);
        return;
    }
    QRect target = devicePictureRect();
    if (target.isEmpty())
        return;
    if (picture_.size() != target.size() && scaled_.size() != target.size())
        scaled_ = picture::fittedInto(picture_, fullSize_, innerDeviceSize(), true);
    QPainter painter(this);
    // One picture pixel on one screen pixel.
    painter.drawImage(toWidget(target), picture_.size() == target.size() ? picture_ : scaled_);
}

void PhotoCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && zoom_) {
        dragging_ = true;
        dragFrom_ = event->position().toPoint();
        setCursor(Qt::ClosedHandCursor);
    } else if (event->button() == Qt::LeftButton) {
        QPoint p = event->position().toPoint() - contentsRect().topLeft();
        emit leftPressed(p.x(), p.y(), host::modifierBits(event->modifiers()));
    }
    QFrame::mousePressEvent(event);
}

void PhotoCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (dragging_) {
        QPoint at = event->position().toPoint();
        QPointF moved = QPointF(at - dragFrom_) * devicePixelRatioF();
        offset_ += QPoint(int(std::lround(moved.x())), int(std::lround(moved.y())));
        dragFrom_ = at;
        keepPhotoInView();
        update();
        leadPartner();
    }
    QFrame::mouseMoveEvent(event);
}

void PhotoCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && dragging_) {
        dragging_ = false;
        if (zoom_)
            setCursor(Qt::OpenHandCursor);
    }
    if (event->button() == Qt::RightButton) {
        QPoint p = event->position().toPoint() - contentsRect().topLeft();
        emit rightReleased(p.x(), p.y(), host::modifierBits(event->modifiers()));
    }
    QFrame::mouseReleaseEvent(event);
}

void PhotoCanvas::wheelEvent(QWheelEvent *event)
{
    // One notch of a wheel is 120; finer wheels and touchpads send parts of it.
    wheelTurn_ += event->angleDelta().y();
    QPoint at = event->position().toPoint();
    for (; wheelTurn_ >= 120; wheelTurn_ -= 120)
        zoomIn(at);
    for (; wheelTurn_ <= -120; wheelTurn_ += 120)
        zoomOut(at);
    event->accept();
}

void PhotoCanvas::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    keepPhotoInView();
}

void PhotoCanvas::zoomIn(QPoint at)
{
    if (zoom_ == 0)
        setZoom(100, photoPointAt(at), at);
    else if (zoom_ == 100)
        setZoom(200, photoPointAt(at), at);
    leadPartner();
}

void PhotoCanvas::zoomOut(QPoint at)
{
    if (zoom_ == 200)
        setZoom(100, photoPointAt(at), at);
    else if (zoom_ == 100)
        resetZoom();
    leadPartner();
}

void PhotoCanvas::toggleZoom()
{
    QPoint centre = contentsRect().center();
    if (zoom_)
        resetZoom();
    else
        setZoom(100, photoPointAt(centre), centre);
    leadPartner();
}

void PhotoCanvas::fitPicture()
{
    resetZoom();
    leadPartner();
}

void PhotoCanvas::resetZoom()
{
    dragging_ = false;
    wheelTurn_ = 0;
    if (!zoom_)
        return;
    zoom_ = 0;
    unsetCursor();
    update();
}

void PhotoCanvas::leadPartner()
{
    if (following_)
        return; // this canvas is following a partner right now
    for (PhotoCanvas *partner : partners_) {
        partner->following_ = true;
        partner->matchView(*this);
        partner->following_ = false;
    }
}

// The photo point at the leader's centre, as a fraction of its photo, comes to this canvas's
// centre at the leader's scale: for two shots of one pose, eyes against eyes.
void PhotoCanvas::matchView(const PhotoCanvas &leader)
{
    if (!leader.zoom_ || leader.fullSize_.isEmpty() || fullSize_.isEmpty()) {
        resetZoom();
        return;
    }
    QPointF point = leader.photoPointAt(leader.contentsRect().center());
    QPointF fraction(point.x() / leader.fullSize_.width(), point.y() / leader.fullSize_.height());
    setZoom(leader.zoom_,
            QPointF(fraction.x() * fullSize_.width(), fraction.y() * fullSize_.height()),
            contentsRect().center());
}

bool PhotoCanvas::zoomedPixelsReady() const
{
    return zoom_ && fullResolution_ &&
           (QRegion(visiblePhotoRect()) - fullResolution_->ready()).isEmpty();
}

bool PhotoCanvas::zoomPrepared() const
{
    return !zoom_ && fullResolution_ && !preparedFirst_.isEmpty() &&
           (QRegion(preparedFirst_) - fullResolution_->ready()).isEmpty();
}

bool PhotoCanvas::fittedPictureReady() const
{
    QSize drawn = devicePictureRect().size();
    return !drawn.isEmpty() && (picture_.size() == drawn || scaled_.size() == drawn);
}

bool PhotoCanvas::zoomFilled() const
{
    return fullResolution_ && fullResolution_->complete();
}

// The photo point (in its own pixels) shown at `at`, clamped to the photo.
QPointF PhotoCanvas::photoPointAt(QPoint at) const
{
    QPointF point;
    if (zoom_) {
        point = (toDevice(at) - QPointF(offset_)) / (zoom_ / 100.0) * fullResolution_->scale();
    } else {
        QRect drawn = devicePictureRect();
        if (drawn.isEmpty())
            return {};
        point = toDevice(at) - QPointF(drawn.topLeft());
        point.rx() *= double(fullSize_.width()) / drawn.width();
        point.ry() *= double(fullSize_.height()) / drawn.height();
    }
    return QPointF(std::clamp(point.x(), 0.0, double(fullSize_.width())),
                   std::clamp(point.y(), 0.0, double(fullSize_.height())));
}

void PhotoCanvas::setZoom(int percent, QPointF photoPoint, QPoint at)
{
    if (picture_.isNull() || file_.empty() || fullSize_.isEmpty())
        return;
    prepareTimer_->stop();
    if (!fullResolution_)
        makeFullResolution();
    if (fullResolution_->failed())
        return;
    zoom_ = percent;
    QPointF scaled = photoPoint / fullResolution_->scale() * (percent / 100.0);
    QPointF device = toDevice(at);
    offset_ =
        QPoint(int(std::floor(device.x() - scaled.x())), int(std::floor(device.y() - scaled.y())));
    keepPhotoInView();
    QRect view = visiblePhotoRect();
    // Decoded ahead for a zoom at the centre, but looked at elsewhere before that part was
    // ready: the part looked at comes first instead.
    if (!preparedFirst_.isEmpty() && !preparedFirst_.contains(view) &&
        !(QRegion(view) - fullResolution_->ready()).isEmpty()) {
        makeFullResolution();
        if (fullResolution_->failed())
            return resetZoom();
    }
    preparedFirst_ = QRect();
    fullResolution_->start(view); // the first zoom's view first; later calls do nothing
    if (!dragging_)
        setCursor(Qt::OpenHandCursor);
    update();
}

// A photo larger than the canvas covers it (no black beyond its edges); a smaller one is centred.
void PhotoCanvas::keepPhotoInView()
{
    if (!zoom_)
        return;
    QSize inner = innerDeviceSize(), shown = zoomedSize() * (zoom_ / 100);
    auto keep = [](int offset, int view, int photo) {
        return photo <= view ? (view - photo) / 2 : std::clamp(offset, view - photo, 0);
    };
    offset_ = QPoint(keep(offset_.x(), inner.width(), shown.width()),
                     keep(offset_.y(), inner.height(), shown.height()));
}

// The photo pixels the zoomed view shows, whole pixels, within the photo.
QRect PhotoCanvas::visiblePhotoRect() const
{
    int scale = zoom_ / 100;
    if (!scale)
        return {};
    QSize inner = innerDeviceSize();
    auto floorDiv = [scale](int v) { return v >= 0 ? v / scale : -((-v + scale - 1) / scale); };
    QPoint first(floorDiv(-offset_.x()), floorDiv(-offset_.y()));
    QPoint last(floorDiv(inner.width() - 1 - offset_.x()),
                floorDiv(inner.height() - 1 - offset_.y()));
    return QRect(first, last) & QRect(QPoint(0, 0), zoomedSize());
}

// Where pixels of the zoomed picture are drawn, in widget coordinates (100%: one picture pixel
// on one screen pixel).
QRectF PhotoCanvas::zoomedOnScreen(QRect part) const
{
    int scale = zoom_ / 100;
    return toWidget(QRect(offset_ + part.topLeft() * scale, part.size() * scale));
}

int PhotoCanvas::zoomScale() const
{
    return fullResolution_ ? fullResolution_->scale() : 1;
}

QSize PhotoCanvas::zoomedSize() const
{
    return fullResolution_ ? fullResolution_->size() : fullSize_;
}

void PhotoCanvas::paintZoomed(QPainter &painter)
{
    QRect inner = contentsRect();
    QRect shown = visiblePhotoRect();
    painter.setClipRect(inner);
    QRegion ready = fullResolution_ ? fullResolution_->ready() & shown : QRegion();
    // Not decoded yet: the fitted picture, enlarged, so panning never shows a hole.
    QSize zoomed = zoomedSize();
    double fx = double(picture_.width()) / zoomed.width();
    double fy = double(picture_.height()) / zoomed.height();
    for (const QRect &part : QRegion(shown) - ready)
        painter.drawImage(
            zoomedOnScreen(part), picture_,
            QRectF(part.x() * fx, part.y() * fy, part.width() * fx, part.height() * fy));
    if (!ready.isEmpty()) {
        QImage pixels = fullResolution_->pixels();
        for (const QRect &part : ready)
            painter.drawImage(zoomedOnScreen(part), pixels, QRectF(part));
    }
    if (fullResolution_ && fullResolution_->scale() > 1)
        paintReducedScaleNote(painter, fullResolution_->scale());
    paintZoomLocator(painter);
}

namespace
{
// The locator's longer side, its line of text above it and its distance from the canvas's
// corner, in the layout's pixels (they grow with the station's scale).
constexpr int locatorSide = 160;
constexpr int locatorLevelHeight = 24;
constexpr int locatorMargin = 12;
constexpr int locatorBorder = 2;
} // namespace

QRect PhotoCanvas::zoomLocatorRect() const
{
    if (!zoom_ || fullSize_.isEmpty())
        return {};
    QSize picture = fullSize_.scaled(locatorSide, locatorSide, Qt::KeepAspectRatio);
    QSize box(picture.width() + 2 * locatorBorder,
              picture.height() + locatorLevelHeight + 2 * locatorBorder);
    QRect inner = contentsRect();
    return QRect(QPoint(inner.right() + 1 - locatorMargin - box.width(),
                        inner.bottom() + 1 - locatorMargin - box.height()),
                 box);
}

// Where am I: the zoom level (of the photo's own pixels) over a small picture of the whole
// photo, on which the part in view is outlined; on a dark backing, readable on any photo.
void PhotoCanvas::paintZoomLocator(QPainter &painter)
{
    QRect box = zoomLocatorRect();
    if (box.isEmpty())
        return;
    QRect picture = box.adjusted(locatorBorder, locatorBorder + locatorLevelHeight, -locatorBorder,
                                 -locatorBorder);
    if (locatorPicture_.size() != picture.size())
        locatorPicture_ =
            picture_.scaled(picture.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    painter.save();
    painter.fillRect(box, Qt::black);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(20);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(picture.left(), box.top(), picture.width(), locatorLevelHeight),
                     Qt::AlignCenter, QStringLiteral("%1%").arg(zoom_ / zoomScale()));
    painter.drawImage(picture, locatorPicture_);
    QSizeF zoomed = zoomedSize();
    QRectF seen = visiblePhotoRect();
    QRectF outline(picture.left() + seen.left() * picture.width() / zoomed.width(),
                   picture.top() + seen.top() * picture.height() / zoomed.height(),
                   seen.width() * picture.width() / zoomed.width(),
                   seen.height() * picture.height() / zoomed.height());
    // White around black: the outline shows on light and dark parts of the photo alike.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(outline.adjusted(-1, -1, 0, 0));
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(outline.adjusted(0, 0, -1, -1));
    painter.restore();
}

// Says on the photo, where it is seen, that the zoom shows less than the photo's own pixels.
void PhotoCanvas::paintReducedScaleNote(QPainter &painter, int scale)
{
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(24);
    painter.setFont(font);
    QString note = QString::fromUtf8(reducedScaleNote).arg(scale);
    QRect inner = contentsRect();
    QRect text = painter.fontMetrics().boundingRect(note).adjusted(-12, -6, 12, 6);
    text.moveTopLeft(QPoint(inner.left() + (inner.width() - text.width()) / 2, inner.top() + 12));
    // A dark backing keeps the text readable on any photo.
    painter.fillRect(text, QColor(0, 0, 0, 200));
    painter.setPen(Qt::white);
    painter.drawText(text, Qt::AlignCenter, note);
}

} // namespace selvana::ui
