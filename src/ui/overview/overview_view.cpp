#include "ui/overview/overview_view.h"

#include "ui/canvas/station_widgets.h"
#include "ui/host_services.h"
#include "ui/main_window.h"
#include "ui/main_window_controls.h"
#include "ui/overview/overview_grid.h"
#include "ui/station_commands.h"

#include <algorithm>

namespace
{

// True while the grid is handed the session's overview: the outline it moves then is the
// session's own, not the customer's.
bool following = false;

OverviewGrid *makeGrid()
{
    QWidget *window = host().controls.window(StationWindow::main);
    auto *grid = new OverviewGrid(stationSession().photoRoot(), window);
    grid->setObjectName(QString::fromUtf8(mainWindow::overviewGrid.name));
    grid->hide();
    QObject::connect(grid, &OverviewGrid::currentChanged, grid, [](int index) {
        if (!following && index >= 0 && index != stationSession().overview().shown)
            stationSession().showOverviewEntry(index);
    });
    // The outline moved to the clicked cell (currentChanged) before this.
    QObject::connect(grid, &OverviewGrid::activated, grid, [] { closeOverview(); });
    QObject::connect(grid, &OverviewGrid::closeRequested, grid, [] { closeOverview(); });
    QObject::connect(grid, &OverviewGrid::selectRequested, grid, [] { selectCurrent(); });
    QObject::connect(grid, &OverviewGrid::deleteRequested, grid, [] { deleteCurrent(); });
    QObject::connect(grid, &OverviewGrid::undoRequested, grid, [] { undoLast(); });
    return grid;
}

} // namespace

OverviewGrid *overviewGrid()
{
    QWidget *window = host().controls.window(StationWindow::main);
    return window
               ? window->findChild<OverviewGrid *>(QString::fromUtf8(mainWindow::overviewGrid.name),
                                                   Qt::FindDirectChildrenOnly)
               : nullptr;
}

bool overviewIsOpen()
{
    OverviewGrid *grid = overviewGrid();
    return grid && grid->isVisible();
}

void followSessionInOverview()
{
    OverviewGrid *grid = overviewGrid();
    if (!grid || !grid->isVisible())
        return;
    catalogue::Overview overview = stationSession().overview();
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

bool stepInOverview(int by)
{
    if (!overviewIsOpen())
        return false;
    catalogue::Overview overview = stationSession().overview();
    int last = int(overview.entries.size()) - 1;
    if (last >= 0)
        stationSession().showOverviewEntry(std::clamp(overview.shown + by, 0, last));
    return true;
}

void toggleOverview()
{
    if (overviewIsOpen()) {
        closeOverview();
        return;
    }
    ui::MainWindow *window = ui::stationMainWindow();
    returnToFittedView();
    OverviewGrid *grid = overviewGrid();
    if (!grid)
        grid = makeGrid();
    if (window)
        grid->setGeometry(window->canvas()->geometry());
    grid->show();
    grid->raise(); // above the canvas and its 已选 marker
    grid->setFocus(Qt::OtherFocusReason);
    followSessionInOverview();
}

void closeOverview()
{
    OverviewGrid *grid = overviewGrid();
    if (!grid || !grid->isVisible())
        return;
    grid->hide();
    // The canvas was left alone while the grid covered it.
    if (ui::MainWindow *window = ui::stationMainWindow())
        window->showSessionPhotoInFullView();
}
