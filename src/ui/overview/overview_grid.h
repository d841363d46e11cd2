#pragma once
// The overview of a folder's photos: a grid in the order given, each cell numbered (its 1-based
// place), the current photo's cell outlined, photos already chosen badged 已选, look-alike shots
// joined by a band. Cells show the
// camera's embedded thumbnail at once and the sharp picture when decoded (ThumbnailLoader);
// drawing never waits for a decode. The cells are sized to the grid: a screen of whole rows, no
// band left empty; Page Up and Page Down move a screen. The grid only reports what the customer
// asks for (a click, Enter, Delete, Ctrl+Z, G or Esc); whoever shows it acts and hands it the
// updated photo list. A photo on the customer's shortlist carries a heart.

#include "picture/look_alike_groups.h"

#include <QWidget>
#include <string>
#include <vector>

namespace selvana::picture
{
class ThumbnailLoader;
}

namespace selvana::ui
{

struct OverviewPhoto {
    std::string path;       // absolute
    bool marked = false;    // already chosen: drawn with the 已选 badge
    bool favourite = false; // on the customer's shortlist: drawn with a heart
};

class OverviewGrid : public QWidget
{
    Q_OBJECT
  public:
    // `photoRoot`: the studio's photo tree, where no thumbnail is ever written.
    explicit OverviewGrid(const std::string &photoRoot = {}, QWidget *parent = nullptr);
    ~OverviewGrid() override;

    // The photos in the grid's order. The outline stays on the same photo when it is still
    // listed, else on the photo now at its place (the next one after a photo left the list).
    void setPhotos(std::vector<OverviewPhoto> photos);
    const std::vector<OverviewPhoto> &photos() const { return photos_; }
    // Outlines photo `index` (clamped to the list) and scrolls it into view.
    void setCurrent(int index);
    int current() const { return current_; } // -1 while the list is empty

    // The look-alike groups among the photos (by their places in the list): a group's cells are
    // joined by a band along their tops, its first cell tagged with its size.
    void setGroups(std::vector<picture::LookAlikeGroup> groups);
    const std::vector<picture::LookAlikeGroup> &groups() const { return groups_; }
    static QColor groupBandColour();
    static QString groupTag(int count); // the first cell's tag: "3张"

    int columnCount() const;
    int rowsPerScreen() const;             // whole rows that fill the grid's height
    QRect cellRect(int index) const;       // in widget coordinates, scrolled
    int cellAt(QPoint position) const;     // -1 where no cell is
    std::vector<int> visibleCells() const; // in reading order
    // A cell as a screen reader reads it: its number, the photo's file name and its badges.
    QString cellText(int index) const;
    const picture::ThumbnailLoader &thumbnails() const { return *thumbnails_; }

    static QColor outlineColour();
    // What a grid of `size` (logical pixels) at `pixelRatio` draws before it is made: the size of
    // the thumbnails its cells want (a ThumbnailStore flavour) and the cells of its first screen.
    static int thumbnailFlavourFor(QSize size, qreal pixelRatio);
    static int cellsPerScreen(QSize size);

  signals:
    void currentChanged(int index);  // the outline moved (keys, wheel, click, a new list)
    void activated(int index);       // a click on the cell: show that photo
    void closeRequested();           // G or Esc: back to the full view of the outlined photo
    void selectRequested(int index); // Enter on the outlined photo
    void deleteRequested(int index); // Delete on the outlined photo
    void undoRequested();            // Ctrl+Z (or Backspace)

  protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

  private:
    QSize cellSize() const;
    int rowCount() const;
    int maxScroll() const;
    QRect pictureArea(QRect cell) const;
    QSize pictureAreaInPixels() const;
    void scrollTo(int offset);
    void moveCurrent(int index); // outline + into view + currentChanged
    void pageBy(int screens);    // Page Up / Page Down: a screen's rows at a time
    void keepCurrentInView();    // after scrolling: the outline onto a visible cell
    void reloadThumbnails();     // the list or the cell size changed
    void requestVisible();
    void paintCell(QPainter &painter, int index);
    void paintGroupBand(QPainter &painter, int index, QRect picture);

    picture::ThumbnailLoader *thumbnails_;
    std::vector<OverviewPhoto> photos_;
    std::vector<picture::LookAlikeGroup> groups_;
    int current_ = -1;
    int scroll_ = 0;    // logical pixels from the top of the first row: whole rows
    int rowHeight_ = 1; // as last laid out, to keep the top row on a resize
    int wheelRest_ = 0;
    QSize loadedArea_;
};

} // namespace selvana::ui
