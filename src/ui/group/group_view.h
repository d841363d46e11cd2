#pragma once
// The group view in the main window: the shown photo's look-alike shots (a burst) side by side
// over the canvas area, two to six tiles in one screen, each fitted and named with its file name
// in a label a screen reader reads. Opened and closed by S (Esc closes it too), back to the full
// view of the focused shot. The focused tile is the session's shown photo: Left and Right move
// the focus, Return picks it (the tile is marked, the view stays), Delete takes a pick back; Z
// zooms every tile to the same place at 100 % and they pan together. The tile whose picture is
// the sharpest of the group carries a small mark, a hint only. The same view shows the photos the
// customer chose to weigh (openChosen), without that mark: sharpness is comparable only between
// shots of one scene. A view of the window (ui/station_view.h).

#include "ui/station_view.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QImage;
class QLabel;

namespace selvana::catalogue
{
class StationSession;
}

namespace selvana::picture
{
class LookAlikeGrouper;
}

namespace selvana::ui
{

class CanvasPictures;
class PhotoCanvas;

class GroupView : public QWidget, public StationView
{
    Q_OBJECT
  public:
    static constexpr int maxTiles = 6;
    // Said on the window when the shown photo has no look-alikes (so far).
    static constexpr const char *noGroupNote = "这张没有相似的相片";
    // Said instead while the shown photo's look-alikes are still being found.
    static constexpr const char *stillGroupingNote = "正在找相似的相片";
    // Said when S in the overview finds too few or too many photos marked 候选.
    static constexpr const char *chooseNote = "用F标出2到6张候选再按S";
    static constexpr const char *sharpestMark = "最清晰";
    static constexpr const char *pickMark = "已选";

    // The small picture already made of the overview's entry `index` (null when none).
    using CellPictures = std::function<QImage(int index)>;

    // Hidden until opened; the session, the pictures and the grouper outlive the view. A tile
    // shows its photo's cell picture at once, until its own picture is decoded.
    GroupView(catalogue::StationSession &session, CanvasPictures &pictures,
              picture::LookAlikeGrouper &lookAlikes, CellPictures cellPictures,
              QWidget *parent = nullptr);

    int tileCount() const { return int(names_.size()); }
    PhotoCanvas *tile(int index) const { return tiles_[size_t(index)].canvas; }
    QLabel *tileName(int index) const { return tiles_[size_t(index)].name; }
    QLabel *tileSharpestMark(int index) const { return tiles_[size_t(index)].sharpest; }
    int focused() const { return focus_; }
    // Where tile `index` of `count` stands in a view of `size`: one row for up to three, two rows
    // for more, all of one size.
    static QRect tileGeometry(QSize size, int count, int index);

    bool isOpen() const override;
    // Opens on the shown photo's group; refused (noGroup emitted) when it is in none.
    bool open(QRect area) override;
    // Opens on the photos `names` (2 to maxTiles of the overview's entries, in shoot order),
    // focused on the shown photo when it is among them, else on the first; refused otherwise.
    bool openChosen(QRect area, const std::vector<std::string> &names);
    bool showsChosen() const { return chosen_; }
    bool close() override;
    void setArea(QRect area) override;
    bool commandKey(CommandKey key) override;
    void toggleZoom() override;
    void fitPictures() override;

  signals:
    void closeRequested();  // Esc
    void selectRequested(); // Return on an unpicked shot: the window picks the shown photo
    void deleteRequested(); // Delete on a picked shot: the window takes the shown pick back
    void noGroup();         // S on a photo in no group

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

  private:
    struct Tile {
        PhotoCanvas *canvas = nullptr;
        QLabel *name = nullptr;
        QLabel *sharpest = nullptr;
    };

    catalogue::StationSession &session_;
    CanvasPictures &pictures_;
    picture::LookAlikeGrouper &lookAlikes_;
    CellPictures cellPictures_;
    std::vector<Tile> tiles_; // maxTiles of them, the first tileCount() shown
    // The shots shown, by name: a pick moves the file, never the shot's place in the shoot.
    std::vector<std::string> names_;
    std::vector<bool> picked_;
    int sharpest_ = -1;  // the tile with the mark; -1: none
    int firstEntry_ = 0; // the overview entry of the first tile (a group's view)
    int focus_ = 0;
    bool chosen_ = false; // the customer's chosen photos, not a group
    bool acting_ = false; // a command of this view runs: the session's signals are its own

    int overviewIndex(const std::string &name) const;
    void showTiles(QRect area);
    void moveFocus(int tile);
    void decodeAheadOnFocus();
    void pickOrTakeBack(bool pick);
    void layOutTiles();
    // The group's sharpest shot may be known only after the view opened (its last shots seen
    // sharp only now): the mark follows while the view is open.
    void followSharpestMark();
    // The tiles' marks and pictures follow the session (a pick made, taken back, undone).
    void followSession();
};

} // namespace selvana::ui
