#include "ui/overview/overview_view.h"

#include "host/settings.h"
#include "picture/thumbnail_maker.h"
#include "ui/canvas/station_widgets.h"
#include "ui/main_window.h"
#include "ui/main_window_controls.h"
#include "ui/overview/overview_grid.h"
#include "ui/station_commands.h"

#include <algorithm>
#include <memory>
#include <tuple>

namespace selvana::ui
{

namespace
{

// True while the grid is handed the session's overview: the outline it moves then is the
// session's own, not the customer's.
bool following = false;

OverviewGrid *makeGrid(MainWindow &window)
{
    catalogue::StationSession &session = window.session();
    auto *grid = new OverviewGrid(session.photoRoot(), &window);
    grid->setObjectName(QString::fromUtf8(mainWindow::overviewGrid.name));
    grid->hide();
    QObject::connect(grid, &OverviewGrid::currentChanged, grid, [&session](int index) {
        if (!following && index >= 0 && index != session.overview().shown)
            session.showOverviewEntry(index);
    });
    // The outline moved to the clicked cell (currentChanged) before this.
    QObject::connect(grid, &OverviewGrid::activated, grid, [&window] { closeOverview(window); });
    QObject::connect(grid, &OverviewGrid::closeRequested, grid,
                     [&window] { closeOverview(window); });
    QObject::connect(grid, &OverviewGrid::selectRequested, grid,
                     [&session] { selectCurrent(session); });
    QObject::connect(grid, &OverviewGrid::deleteRequested, grid,
                     [&session] { deleteCurrent(session); });
    QObject::connect(grid, &OverviewGrid::undoRequested, grid, [&session] { undoLast(session); });
    return grid;
}

} // namespace

void makeOverviewAhead(MainWindow &window)
{
    // What the list handed over last depended on: the session says `changed` on every page
    // turn, and the list is built afresh only when one of these moved.
    struct Listed {
        int reloads = 0;
        std::tuple<int, size_t, int, std::string, std::string, QSize> handed;
    };
    auto listed = std::make_shared<Listed>();
    catalogue::StationSession &session = window.session();
    QObject::connect(&session, &catalogue::StationSession::photoListReloaded, &window,
                     [listed] { ++listed->reloads; });
    QObject::connect(&session, &catalogue::StationSession::changed, &window, [&window, listed] {
        catalogue::StationSession &session = window.session();
        QSize size = window.canvas()->size() * window.devicePixelRatioF();
        if (session.photoRoot().empty() || size.isEmpty())
            return;
        auto now = std::tuple(listed->reloads, session.photoList().size(), session.selectedCount(),
                              session.sourceFolder(), session.projectFolder(), size);
        if (now == listed->handed)
            return;
        listed->handed = now;
        auto *maker = window.findChild<picture::ThumbnailMaker *>({}, Qt::FindDirectChildrenOnly);
        if (!maker)
            maker = new picture::ThumbnailMaker(session.photoRoot(),
                                                host::readThumbnailLimitSetting(), 0, &window);
        catalogue::Overview overview = session.overview();
        std::vector<std::string> paths;
        paths.reserve(overview.entries.size());
        for (const catalogue::OverviewEntry &entry : overview.entries)
            paths.push_back(entry.path);
        // The first screen, then a screen around the shown photo (the grid opens scrolled to it).
        QSize logical = window.canvas()->size();
        int screen = OverviewGrid::cellsPerScreen(logical);
        std::vector<int> first;
        for (int i = 0; i < screen; ++i)
            first.push_back(i);
        for (int i = std::max(0, overview.shown - screen / 2); i < overview.shown + screen; ++i)
            first.push_back(i);
        maker->setPhotos(
            paths, OverviewGrid::thumbnailFlavourFor(logical, window.devicePixelRatioF()), first);
    });
}

OverviewGrid *overviewGrid(const MainWindow &window)
{
    return window.findChild<OverviewGrid *>(QString::fromUtf8(mainWindow::overviewGrid.name),
                                            Qt::FindDirectChildrenOnly);
}

bool overviewIsOpen(const MainWindow &window)
{
    OverviewGrid *grid = overviewGrid(window);
    return grid && grid->isVisible();
}

void followSessionInOverview(const MainWindow &window)
{
    OverviewGrid *grid = overviewGrid(window);
    if (!grid || !grid->isVisible())
        return;
    catalogue::Overview overview = window.session().overview();
    std::vector<OverviewPhoto> photos;
    photos.reserve(overview.entries.size());
    for (const catalogue::OverviewEntry &entry : overview.entries)
        photos.push_back({entry.path, entry.pick});
    following = true;
    // The same list again keeps the cells' pictures and decodes as they are.
    bool sameList = std::equal(
        photos.begin(), photos.end(), grid->photos().begin(), grid->photos().end(),
        [](const auto &a, const auto &b) { return a.path == b.path && a.marked == b.marked; });
    if (!sameList)
        grid->setPhotos(std::move(photos));
    if (overview.shown >= 0)
        grid->setCurrent(overview.shown);
    following = false;
}

bool stepInOverview(const MainWindow &window, int by)
{
    if (!overviewIsOpen(window))
        return false;
    catalogue::Overview overview = window.session().overview();
    int last = int(overview.entries.size()) - 1;
    if (last >= 0)
        window.session().showOverviewEntry(std::clamp(overview.shown + by, 0, last));
    return true;
}

void toggleOverview(MainWindow &window)
{
    if (overviewIsOpen(window)) {
        closeOverview(window);
        return;
    }
    window.returnToFittedView();
    OverviewGrid *grid = overviewGrid(window);
    if (!grid)
        grid = makeGrid(window);
    grid->setGeometry(window.canvas()->geometry());
    grid->show();
    grid->raise(); // above the canvas and its 已选 marker
    grid->setFocus(Qt::OtherFocusReason);
    followSessionInOverview(window);
}

void closeOverview(MainWindow &window)
{
    OverviewGrid *grid = overviewGrid(window);
    if (!grid || !grid->isVisible())
        return;
    grid->hide();
    // The canvas was left alone while the grid covered it.
    window.showSessionPhotoInFullView();
}

} // namespace selvana::ui
