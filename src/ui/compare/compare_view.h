#pragma once
// The compare view in the main window: two photos of the shoot side by side over the canvas
// area, each fitted to its half with its file name below it, for choosing between near-identical
// shots. The shoot is as the overview shows it: with the originals as the source, the picks at
// their places too (named as picks), so that a pick can be weighed against its neighbour. Opened
// and closed by C and the 比较 button (Esc closes it too). The outlined half is the session's shown
// photo, so Enter, Delete and Ctrl+Z act on it through the session's commands; the other half
// stays while the outlined one changes, and the arrows page the right-hand photo. Both halves
// zoom and pan in step. A view of the window (ui/station_view.h).

#include "ui/station_view.h"

#include <QWidget>

class QLabel;

#include <string>

namespace selvana::catalogue
{
class StationSession;
}

namespace selvana::ui
{

class CanvasPictures;
class MarkHeart;
class PhotoCanvas;

class CompareView : public QWidget, public StationView
{
    Q_OBJECT
  public:
    // Hidden until opened; the halves are drawn by `pictures`. Both outlive the view.
    CompareView(catalogue::StationSession &session, CanvasPictures &pictures,
                QWidget *parent = nullptr);
    PhotoCanvas *half(bool left) const { return left ? left_ : right_; }
    bool leftOutlined() const { return leftOutlined_; }
    // Where each half is in a view of `size`: both of one size, inside the room for the outline.
    static QRect halfGeometry(QSize size, bool left);

    bool isOpen() const override;
    // Opens on the shown photo and the next in shoot order; refused while there is no photo.
    bool open(QRect area) override;
    // Back to the full view of the left-hand photo.
    bool close() override;
    void setArea(QRect area) override;
    // The arrows page the right-hand photo (never onto the left-hand one).
    bool commandKey(CommandKey key) override;
    void toggleZoom() override;
    void fitPictures() override;

  signals:
    void closeRequested(); // Esc
    // A right click on a half at `x`, `y` of it: the station menu.
    void menuRequested(PhotoCanvas *half, int x, int y);

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

  private:
    catalogue::StationSession &session_;
    CanvasPictures &pictures_;
    PhotoCanvas *left_;
    PhotoCanvas *right_;
    QLabel *leftNameLabel_ = nullptr;
    QLabel *rightNameLabel_ = nullptr;
    bool leftOutlined_ = false;
    // The names of the photos on the halves; the outlined one is the session's shown photo.
    std::string leftName_, rightName_;
    // The hearts of the halves' photos that are on the customer's shortlist.
    MarkHeart *leftHeart_;
    MarkHeart *rightHeart_;
    void showHearts();

    void setLeftOutlined(bool left);
    void showHalves();
    void showName(QLabel *label, const std::string &name);
    // The halves show the session again after anything changed (the list, the shown photo).
    void followSession();
};

// The screen pixels inside a half of the compare view over this canvas, for the pictures
// decoded ahead to be made for the halves too.
QSize compareHalfArea(const PhotoCanvas &canvas);

} // namespace selvana::ui
