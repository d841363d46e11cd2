/*
 * Draws the shortlist heart. paintMarkHeart builds a heart from four cubic curves inside a square
 * centred in a box. MarkHeart is a transparent child widget over its canvas that paints the heart
 * at a fixed size near the top-left of the canvas's picture. An event filter keeps it the canvas's
 * size, and setMarked shows or hides it.
 */
#include "ui/canvas/mark_heart.h"

#include "ui/canvas/photo_canvas.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace selvana::ui
{

namespace
{

constexpr int heartSide = 44; // about the strip's text height twice: seen from the chair
constexpr int heartInset = 12;

} // namespace

void paintMarkHeart(QPainter &painter, const QRectF &box)
{
    // Points are fractions of the largest centred square, so a 44 by 20 box draws a 20-pixel
    // heart.
    qreal side = std::min(box.width(), box.height());
    QRectF square(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    auto at = [&](qreal x, qreal y) {
        return QPointF(square.left() + x * side, square.top() + y * side);
    };
    QPainterPath heart(at(0.5, 0.28));
    heart.cubicTo(at(0.38, 0.02), at(0.02, 0.06), at(0.06, 0.38));
    heart.cubicTo(at(0.1, 0.62), at(0.38, 0.78), at(0.5, 0.94));
    heart.cubicTo(at(0.62, 0.78), at(0.9, 0.62), at(0.94, 0.38));
    heart.cubicTo(at(0.98, 0.06), at(0.62, 0.02), at(0.5, 0.28));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The rim grows with the heart but stays at least 1.5 wide; a 44-pixel heart gets 2.75.
    painter.setPen(QPen(QColor(255, 255, 255), std::max(1.5, side / 16)));
    painter.setBrush(QColor(225, 20, 60));
    painter.drawPath(heart);
    painter.restore();
}

MarkHeart::MarkHeart(PhotoCanvas *canvas) : QWidget(canvas), canvas_(canvas)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName(QStringLiteral("候选标记"));
    canvas_->installEventFilter(this);
    setGeometry(canvas_->rect());
    hide();
}

void MarkHeart::setMarked(bool marked)
{
    marked_ = marked;
    setVisible(marked);
    // Raised above the canvas's other children, so none of them covers the heart.
    raise();
    update();
}

bool MarkHeart::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == canvas_ && (event->type() == QEvent::Resize || event->type() == QEvent::Paint))
        if (geometry() != canvas_->rect())
            setGeometry(canvas_->rect());
    return QWidget::eventFilter(watched, event);
}

void MarkHeart::paintEvent(QPaintEvent *)
{
    QRect picture = canvas_->pictureRect();
    // With a picture at (100,0) the heart sits at (112,12); without one, at the overlay's corner.
    QRect room = canvas_->hasPicture() && !picture.isEmpty() ? picture & rect() : rect();
    QPainter painter(this);
    paintMarkHeart(painter,
                   QRectF(room.left() + heartInset, room.top() + heartInset, heartSide, heartSide));
}

} // namespace selvana::ui
