#pragma once
// The compare view in the main window: two photos of the source folder side by side over the
// canvas area, each fitted to its half, for choosing between near-identical shots. Opened and
// closed by C and the 比较 button (Esc closes it too). The outlined half is the session's shown
// photo, so Enter, Delete and Ctrl+Z act on it through the session's commands; the other half
// stays while the outlined one changes. Both halves zoom and pan in step.

#include <QWidget>

namespace selvana::ui
{

class PhotoCanvas;
class MainWindow;

class CompareView : public QWidget
{
    Q_OBJECT
  public:
    explicit CompareView(QWidget *parent = nullptr);
    PhotoCanvas *half(bool left) const { return left ? left_ : right_; }
    bool leftOutlined() const { return leftOutlined_; }
    void setLeftOutlined(bool left);
    // Where each half is in a view of `size`: both of one size, inside the room for the outline.
    static QRect halfGeometry(QSize size, bool left);

  signals:
    void halfClicked(bool left);
    void closeRequested(); // Esc

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

  private:
    PhotoCanvas *left_;
    PhotoCanvas *right_;
    bool leftOutlined_ = false;
};

// The compare view of the main window whose canvas area it covers; each operation is handed
// that window. nullptr before the compare view was first opened.
CompareView *compareView(const MainWindow &window);
// Opens the compare view on the shown photo and the next in shoot order, or closes it.
void toggleCompare(MainWindow &window);
// Back to the full view of the left-hand photo.
void closeCompare(MainWindow &window);
bool compareIsOpen(const MainWindow &window);
// While the compare view is open, the right-hand photo pages `by` photos (never onto the
// left-hand one); false when it is not open.
bool pageInCompare(const MainWindow &window, int by);
// The screen pixels inside a half of the compare view over this canvas, for the pictures
// decoded ahead to be made for the halves too.
QSize compareHalfArea(const PhotoCanvas &canvas);
// The halves show the session again after anything changed (the list, the shown photo).
void followSessionInCompare(const MainWindow &window);

} // namespace selvana::ui
