#pragma once
// The heart of a photo on the customer's shortlist: drawn on the shown photo (an overlay of the
// canvas) and on its overview cell, red with a light rim so that it reads on any photo.

#include <QWidget>

class QPainter;

namespace selvana::ui
{

class PhotoCanvas;

// Draws the heart filling `box` (best square).
void paintMarkHeart(QPainter &painter, const QRectF &box);

// A heart over the top-left corner of `canvas`'s picture while the shown photo is marked. It
// takes no mouse press: a press on it is the canvas's.
class MarkHeart : public QWidget
{
  public:
    explicit MarkHeart(PhotoCanvas *canvas);
    void setMarked(bool marked);
    bool marked() const { return marked_; }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

  private:
    PhotoCanvas *canvas_;
    bool marked_ = false;
};

} // namespace selvana::ui
