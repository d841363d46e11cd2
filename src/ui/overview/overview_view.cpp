#include "ui/overview/overview_view.h"

#include "catalogue/settings.h"
#include "catalogue/station_session.h"
#include "picture/look_alike_grouper.h"
#include "picture/thumbnail_loader.h"
#include "picture/thumbnail_maker.h"
#include "picture/thumbnail_store.h"
#include "ui/main_window_controls.h"
#include "ui/overview/overview_grid.h"

#include <algorithm>
#include <memory>
#include <tuple>

namespace selvana::ui
{

OverviewView::OverviewView(catalogue::StationSession &session, QWidget *window,
                           picture::LookAlikeGrouper &lookAlikes)
    : QObject(window), session_(session), window_(window), lookAlikes_(lookAlikes)
{
    using catalogue::StationSession;
    connect(&session_, &StationSession::shownPhotoChanged, this, &OverviewView::followSession);
    connect(&session_, &StationSession::changed, this, &OverviewView::followSession);
    connect(&session_.shortlist(), &catalogue::Shortlist::marksChanged, this,
            &OverviewView::followSession);
}

void OverviewView::makeGrid()
{
    // The photo root is known only once the station has started: the grid is made at first use.
    grid_ = new OverviewGrid(session_.photoRoot(), window_);
    grid_->setObjectName(QString::fromUtf8(mainWindow::overviewGrid.name));
    grid_->hide();
    connect(grid_, &OverviewGrid::currentChanged, this, [this](int index) {
        if (following_ || index < 0 || size_t(index) >= entryOfCell_.size())
            return;
        if (int entry = entryOfCell_[size_t(index)]; entry != session_.overview().shown)
            session_.showOverviewEntry(entry);
    });
    // The grouper counts the whole shoot's entries; the grid's cells are those entries, or only
    // the shortlisted ones (V), whose bands are then left out.
    connect(&grid_->thumbnails(), &picture::ThumbnailLoader::thumbnailReady, this, [this](int i) {
        if (i >= 0 && size_t(i) < entryOfCell_.size())
            groupFromCell(i);
    });
    connect(&lookAlikes_, &picture::LookAlikeGrouper::groupsChanged, grid_,
            [this] { showGroups(); });
    connect(grid_, &OverviewGrid::activated, this, &OverviewView::closeRequested);
    connect(grid_, &OverviewGrid::closeRequested, this, &OverviewView::closeRequested);
    connect(grid_, &OverviewGrid::selectRequested, this, &OverviewView::selectRequested);
    connect(grid_, &OverviewGrid::deleteRequested, this, &OverviewView::deleteRequested);
    connect(grid_, &OverviewGrid::undoRequested, this, &OverviewView::undoRequested);
}

void OverviewView::makeAhead(const QWidget &canvas)
{
    canvas_ = &canvas;
    connect(&session_, &catalogue::StationSession::photoListReloaded, this, [this] { ++reloads_; });
    connect(&session_, &catalogue::StationSession::changed, this, &OverviewView::handPhotosToMaker);
}

void OverviewView::handPhotosToMaker()
{
    QSize size = canvas_->size() * canvas_->devicePixelRatioF();
    if (session_.photoRoot().empty() || size.isEmpty())
        return;
    auto now = std::tuple(reloads_, session_.photoList().size(), session_.selectedCount(),
                          session_.sourceFolder(), session_.projectFolder(), size);
    if (now == handed_)
        return;
    handed_ = now;
    if (!maker_) {
        maker_ = new picture::ThumbnailMaker(session_.photoRoot(),
                                             catalogue::readThumbnailLimitSetting(), 0, this);
        store_ = std::make_shared<const picture::ThumbnailStore>(session_.photoRoot());
        // Direct: the grouper counts the thumbnail as waiting in the same moment as the maker
        // stops counting it as on its way.
        connect(maker_, &picture::ThumbnailMaker::thumbnailKept, this,
                &OverviewView::groupFromCache);
    }
    catalogue::Overview overview = session_.overview();
    // The groups are made from what the maker makes: a new list restarts them with the maker.
    regroupWhenListChanged(overview);
    std::vector<std::string> paths;
    paths.reserve(overview.entries.size());
    makerPlaces_.clear();
    for (const catalogue::OverviewEntry &entry : overview.entries) {
        makerPlaces_.emplace(entry.path, int(paths.size()));
        paths.push_back(entry.path);
    }
    // The first screen, then a screen around the shown photo (the grid opens scrolled to it).
    QSize logical = canvas_->size();
    int screen = OverviewGrid::cellsPerScreen(logical);
    std::vector<int> first;
    for (int i = 0; i < screen; ++i)
        first.push_back(i);
    for (int i = std::max(0, overview.shown - screen / 2); i < overview.shown + screen; ++i)
        first.push_back(i);
    makerFlavour_ = OverviewGrid::thumbnailFlavourFor(logical, canvas_->devicePixelRatioF());
    maker_->setPhotos(paths, makerFlavour_, first);
}

void OverviewView::groupFromCache(const std::string &path, int flavour)
{
    auto place = makerPlaces_.find(path);
    if (flavour != makerFlavour_ || place == makerPlaces_.end())
        return; // a thumbnail of a list or a size gone by
    lookAlikes_.addPictureFrom(
        place->second, [store = store_, path, flavour] { return store->load(path, flavour); });
}

void OverviewView::groupFromCell(int cell)
{
    QImage shown = grid_->thumbnails().thumbnail(cell).image;
    if (!shown.isNull())
        lookAlikes_.addPicture(entryOfCell_[size_t(cell)], shown,
                               picture::LookAlikeGrouper::Source::cell);
}

bool OverviewView::groupsStillComing(int index) const
{
    return !lookAlikes_.settledAround(index) && (lookAlikes_.busy() || (maker_ && !maker_->idle()));
}

QImage OverviewView::cellPicture(int index) const
{
    if (!grid_ || index < 0 || size_t(index) >= grid_->photos().size())
        return {};
    return grid_->thumbnails().thumbnail(index).image;
}

bool OverviewView::isOpen() const
{
    return grid_ && grid_->isVisible();
}

bool OverviewView::open(QRect area)
{
    if (!grid_)
        makeGrid();
    session_.shortlist().reload(); // what other stations marked meanwhile
    grid_->setGeometry(area);
    grid_->show();
    grid_->raise(); // above the canvas and its 已选 marker
    grid_->setFocus(Qt::OtherFocusReason);
    followSession();
    return true;
}

bool OverviewView::close()
{
    if (grid_)
        grid_->hide();
    return false; // the canvas was left alone while the grid covered it
}

void OverviewView::setArea(QRect area)
{
    if (grid_)
        grid_->setGeometry(area);
}

bool OverviewView::commandKey(CommandKey key)
{
    if (key == CommandKey::markedOnly) {
        toggleMarkedOnly();
        return true;
    }
    if (key != CommandKey::previous && key != CommandKey::next)
        return false;
    // Cell by cell of the grid, which may show only the shortlisted photos.
    int last = int(entryOfCell_.size()) - 1;
    if (last >= 0)
        session_.showOverviewEntry(entryOfCell_[size_t(
            std::clamp(grid_->current() + (key == CommandKey::next ? 1 : -1), 0, last))]);
    return true;
}

void OverviewView::followSession()
{
    if (!isOpen())
        return;
    catalogue::Overview overview = session_.overview();
    const catalogue::Shortlist &shortlist = session_.shortlist();
    if (markedOnly_ && std::none_of(overview.entries.begin(), overview.entries.end(),
                                    [&](const auto &e) { return shortlist.isMarked(e.name); }))
        markedOnly_ = false; // the last mark went: the whole shoot again, never an empty grid
    std::vector<OverviewPhoto> photos;
    std::vector<int> entryOfCell;
    int shownCell = -1;
    photos.reserve(overview.entries.size());
    for (size_t i = 0; i < overview.entries.size(); ++i) {
        const catalogue::OverviewEntry &entry = overview.entries[i];
        bool favourite = shortlist.isMarked(entry.name);
        if (markedOnly_ && !favourite)
            continue;
        if (int(i) == overview.shown)
            shownCell = int(photos.size());
        photos.push_back({entry.path, entry.pick, favourite});
        entryOfCell.push_back(int(i));
    }
    entryOfCell_ = std::move(entryOfCell);
    following_ = true;
    // The same list again keeps the cells' pictures and decodes as they are.
    bool sameList = std::equal(photos.begin(), photos.end(), grid_->photos().begin(),
                               grid_->photos().end(), [](const auto &a, const auto &b) {
                                   return a.path == b.path && a.marked == b.marked &&
                                          a.favourite == b.favourite;
                               });
    if (!sameList)
        grid_->setPhotos(std::move(photos));
    regroupWhenListChanged(overview);
    showGroups(); // made while the overview was closed, or V toggled
    if (shownCell >= 0)
        grid_->setCurrent(shownCell);
    following_ = false;
    // The shown photo is not on the shortlist: the outline's photo (the next one) is shown.
    if (shownCell < 0 && grid_->current() >= 0)
        session_.showOverviewEntry(entryOfCell_[size_t(grid_->current())]);
}

void OverviewView::showGroups()
{
    grid_->setGroups(markedOnly_ ? std::vector<picture::LookAlikeGroup>{} : lookAlikes_.groups());
}

bool OverviewView::toggleMarkedOnly()
{
    if (!isOpen())
        return false;
    if (!markedOnly_) {
        catalogue::Overview overview = session_.overview();
        if (std::none_of(overview.entries.begin(), overview.entries.end(),
                         [&](const auto &e) { return session_.shortlist().isMarked(e.name); }))
            return false;
    }
    markedOnly_ = !markedOnly_;
    followSession();
    return true;
}

void OverviewView::regroupWhenListChanged(const catalogue::Overview &overview)
{
    std::vector<std::string> names, paths;
    for (const catalogue::OverviewEntry &entry : overview.entries) {
        names.push_back(entry.name);
        paths.push_back(entry.path);
    }
    if (names == groupedNames_)
        return;
    groupedNames_ = std::move(names);
    lookAlikes_.setPhotos(paths);
    if (!grid_)
        return; // the maker's thumbnails come
    grid_->setGroups({});
    // Pictures the loader kept from before announce nothing again.
    for (int i = 0; i < int(entryOfCell_.size()); ++i)
        groupFromCell(i);
}

} // namespace selvana::ui
