#include "ui/overview/overview_view.h"

#include "catalogue/station_session.h"
#include "picture/look_alike_grouper.h"
#include "picture/thumbnail_loader.h"
#include "ui/main_window_controls.h"
#include "ui/overview/overview_grid.h"

#include <algorithm>

namespace selvana::ui
{

OverviewView::OverviewView(catalogue::StationSession &session, QWidget *window,
                           picture::LookAlikeGrouper &lookAlikes)
    : QObject(window), session_(session), window_(window), lookAlikes_(lookAlikes)
{
    using catalogue::StationSession;
    connect(&session_, &StationSession::shownPhotoChanged, this, &OverviewView::followSession);
    connect(&session_, &StationSession::changed, this, &OverviewView::followSession);
}

void OverviewView::makeGrid()
{
    // The photo root is known only once the station has started: the grid is made at first use.
    grid_ = new OverviewGrid(session_.photoRoot(), window_);
    grid_->setObjectName(QString::fromUtf8(mainWindow::overviewGrid.name));
    grid_->hide();
    connect(grid_, &OverviewGrid::currentChanged, this, [this](int index) {
        if (!following_ && index >= 0 && index != session_.overview().shown)
            session_.showOverviewEntry(index);
    });
    connect(&grid_->thumbnails(), &picture::ThumbnailLoader::thumbnailReady, this, [this](int i) {
        if (QImage image = grid_->thumbnails().thumbnail(i).image; !image.isNull())
            lookAlikes_.addPicture(i, image);
    });
    connect(&lookAlikes_, &picture::LookAlikeGrouper::groupsChanged, grid_,
            [this] { grid_->setGroups(lookAlikes_.groups()); });
    connect(grid_, &OverviewGrid::activated, this, &OverviewView::closeRequested);
    connect(grid_, &OverviewGrid::closeRequested, this, &OverviewView::closeRequested);
    connect(grid_, &OverviewGrid::selectRequested, this, &OverviewView::selectRequested);
    connect(grid_, &OverviewGrid::deleteRequested, this, &OverviewView::deleteRequested);
    connect(grid_, &OverviewGrid::undoRequested, this, &OverviewView::undoRequested);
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
    if (key != CommandKey::previous && key != CommandKey::next)
        return false;
    catalogue::Overview overview = session_.overview();
    int last = int(overview.entries.size()) - 1;
    if (last >= 0)
        session_.showOverviewEntry(
            std::clamp(overview.shown + (key == CommandKey::next ? 1 : -1), 0, last));
    return true;
}

void OverviewView::followSession()
{
    if (!isOpen())
        return;
    catalogue::Overview overview = session_.overview();
    std::vector<OverviewPhoto> photos;
    photos.reserve(overview.entries.size());
    for (const catalogue::OverviewEntry &entry : overview.entries)
        photos.push_back({entry.path, entry.pick});
    following_ = true;
    // The same list again keeps the cells' pictures and decodes as they are.
    bool sameList = std::equal(
        photos.begin(), photos.end(), grid_->photos().begin(), grid_->photos().end(),
        [](const auto &a, const auto &b) { return a.path == b.path && a.marked == b.marked; });
    if (!sameList)
        grid_->setPhotos(std::move(photos));
    regroupWhenListChanged(overview);
    if (overview.shown >= 0)
        grid_->setCurrent(overview.shown);
    following_ = false;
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
    grid_->setGroups({});
    // Pictures the loader kept from before announce nothing again.
    for (int i = 0; i < int(paths.size()); ++i)
        if (QImage image = grid_->thumbnails().thumbnail(i).image; !image.isNull())
            lookAlikes_.addPicture(i, image);
}

} // namespace selvana::ui
