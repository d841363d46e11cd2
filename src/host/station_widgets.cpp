/*
 * Shows a photo centred in a black, boxed frame, or a grey caption when there is no photo, and
 * reports left presses and right releases as positions inside the frame's contents with a modifier
 * mask. setPicture clears the cached scaled copy and the caption, so paintEvent rescales once and
 * then reuses that copy until the target size changes.
 */
#include "host/station_widgets.h"

#include "host/picture_decode.h"

#include <QMouseEvent>
#include <QPainter>

// Ctrl 1, Shift 2, Alt 4, ORed together; for example Ctrl+Alt gives 5.
int stationKeyState(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & Qt::ControlModifier ? 1 : 0) | (modifiers & Qt::ShiftModifier ? 2 : 0) |
           (modifiers & Qt::AltModifier ? 4 : 0);
}

PhotoCanvas::PhotoCanvas(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    p.setColor(QPalette::WindowText, QColor(160, 160, 160));
    setPalette(p);
}

void PhotoCanvas::setPicture(const QImage &picture, QSize fullSize)
{
    picture_ = picture;
    // A null picture drops the full size as well, so pictureRect stays empty and nothing is drawn.
    fullSize_ = picture.isNull() ? QSize() : fullSize;
    scaled_ = QImage();
    caption_.clear();
    ++serial_;
    update();
}

void PhotoCanvas::setCaption(const QString &caption)
{
    caption_ = caption;
    update();
}

QRect PhotoCanvas::pictureRect() const
{
    if (picture_.isNull())
        return {};
    QRect inner = contentsRect();
    QSize drawn = placedPictureSize(fullSize_, inner.size());
    // Integer halving puts an odd leftover pixel on the right or bottom: 101 spare columns give 50
    // on the left and 51 on the right.
    return QRect(inner.left() + (inner.width() - drawn.width()) / 2,
                 inner.top() + (inner.height() - drawn.height()) / 2, drawn.width(),
                 drawn.height());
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
    QRect target = pictureRect();
    if (target.isEmpty())
        return;
    // Rescales only when the picture does not already fit the target and the cached copy is the
    // wrong size.
    if (picture_.size() != target.size() && scaled_.size() != target.size())
        scaled_ = picture_.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter painter(this);
    painter.drawImage(target.topLeft(), picture_.size() == target.size() ? picture_ : scaled_);
}

void PhotoCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Made relative to the contents, so the frame's line is not counted in the position.
        QPoint p = event->position().toPoint() - contentsRect().topLeft();
        emit leftPressed(p.x(), p.y(), stationKeyState(event->modifiers()));
    }
    QFrame::mousePressEvent(event);
}

void PhotoCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        QPoint p = event->position().toPoint() - contentsRect().topLeft();
        emit rightReleased(p.x(), p.y(), stationKeyState(event->modifiers()));
    }
    QFrame::mouseReleaseEvent(event);
}
