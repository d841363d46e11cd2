#pragma once
// The overview in the main window: the grid of the source folder's photos over the canvas area,
// opened and closed by G and the 总览 button. The grid shows what the session's overview lists,
// its outline is the session's shown photo, and the arrows move the outline cell by cell, picks
// included, stopping at the ends. V shows only the photos on the customer's shortlist (in shoot
// order) or the whole shoot again. The look-alike grouper is handed the listed photos' thumbnails
// as the thumbnail maker keeps them, whether the overview was opened or not, and the cells'
// pictures as they come; its groups are shown joined. A view of the window (ui/station_view.h).

#include "ui/station_view.h"

#include <QImage>
#include <QObject>
#include <QSize>

#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace selvana::catalogue
{
class StationSession;
struct Overview;
} // namespace selvana::catalogue

namespace selvana::picture
{
class LookAlikeGrouper;
class ThumbnailMaker;
class ThumbnailStore;
} // namespace selvana::picture

namespace selvana::ui
{

class OverviewGrid;

class OverviewView : public QObject, public StationView
{
    Q_OBJECT
  public:
    // The grid is made over `window`'s canvas area when the overview is first opened. The
    // grouper outlives the view.
    OverviewView(catalogue::StationSession &session, QWidget *window,
                 picture::LookAlikeGrouper &lookAlikes);

    OverviewGrid *grid() const { return grid_; } // nullptr before the overview was first opened
    // The picture made for the cell of the overview's entry `index`; null when none (yet).
    QImage cellPicture(int index) const;

    bool isOpen() const override;
    bool open(QRect area) override;
    bool close() override;
    void setArea(QRect area) override;
    bool commandKey(CommandKey key) override;
    // V: the whole shoot, or only the shortlisted photos; refused (false) while none of the
    // photos is shortlisted.
    bool toggleMarkedOnly();
    bool showsMarkedOnly() const { return markedOnly_; }

    // From now on, whenever the session lists a source, the overview's thumbnails of it are made
    // in the background (ThumbnailMaker), its first screen and the cells around the shown photo
    // first, kept under cif.ini's bound; `canvas` gives the size of the grid's area.
    void makeAhead(const QWidget &canvas);
    picture::ThumbnailMaker *maker() const { return maker_; } // nullptr before anything was listed
    // True while the look-alikes of the overview's entry `index` are still being found: the
    // pictures of it or its neighbours not yet measured, and the maker or the grouper at work.
    bool groupsStillComing(int index) const;

  signals:
    void closeRequested();  // a click on a cell (the outline moved there first), G or Esc
    void selectRequested(); // Enter on the outlined photo, the session's shown photo
    void deleteRequested(); // Delete on it
    void undoRequested();   // Ctrl+Z or Backspace

  private:
    catalogue::StationSession &session_;
    QWidget *window_;
    picture::LookAlikeGrouper &lookAlikes_;
    OverviewGrid *grid_ = nullptr;
    // The names the grouper was last handed: a pick changes a photo's path, never its place.
    std::vector<std::string> groupedNames_;
    // True while the grid is handed the session's overview: the outline it moves then is the
    // session's own, not the customer's.
    bool following_ = false;
    bool markedOnly_ = false;
    // The session overview's entry of each cell of the grid.
    std::vector<int> entryOfCell_;

    picture::ThumbnailMaker *maker_ = nullptr;
    // The cache the maker keeps the thumbnails in, read by the grouper's worker.
    std::shared_ptr<const picture::ThumbnailStore> store_;
    // The places of the photos last handed to the maker, by path; and the size it makes.
    std::unordered_map<std::string, int> makerPlaces_;
    int makerFlavour_ = 0;
    const QWidget *canvas_ = nullptr;
    // What the list handed to the maker last depended on: the session says `changed` on every
    // page turn, and the list is built afresh only when one of these moved.
    int reloads_ = 0;
    std::tuple<int, size_t, int, std::string, std::string, QSize> handed_;

    void makeGrid();
    void handPhotosToMaker();
    // A thumbnail the maker kept: the grouper measures it from the cache.
    void groupFromCache(const std::string &path, int flavour);
    // The picture a cell shows now, for the grouper until the thumbnail made ahead comes.
    void groupFromCell(int cell);
    // The grid shows the session again after anything changed (the list, the picks, the
    // position).
    void followSession();
    // The grouper measures the photos listed now, starting from the pictures already made.
    void regroupWhenListChanged(const catalogue::Overview &overview);
    // The grouper's groups on the grid; none while only the shortlisted photos are shown.
    void showGroups();
};

} // namespace selvana::ui
