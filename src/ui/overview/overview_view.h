#pragma once
// The overview in the main window: the grid of the source folder's photos over the canvas area,
// opened and closed by G and the 总览 button. The grid shows what the session's overview lists,
// its outline is the session's shown photo, and its keys run the session's commands. Each
// operation is handed the main window the grid covers the canvas of.

namespace selvana::ui
{

class OverviewGrid;
class MainWindow;

// The window's grid, made when the overview is first opened; nullptr before.
OverviewGrid *overviewGrid(const MainWindow &window);
// Opens the overview, or closes it when open.
void toggleOverview(MainWindow &window);
// Back to the full view of the outlined photo.
void closeOverview(MainWindow &window);
bool overviewIsOpen(const MainWindow &window);
// While the overview is open, the outline (and the shown photo) moves `by` cells, picks
// included, and stops at the ends; false when the overview is not open.
bool stepInOverview(const MainWindow &window, int by);
// The grid shows the session again after anything changed (the list, the picks, the position).
void followSessionInOverview(const MainWindow &window);
// From now on, whenever the session lists a source, the overview's thumbnails of it are made in
// the background (ThumbnailMaker), its first screen and the cells around the shown photo first,
// kept under cif.ini's bound.
void makeOverviewAhead(MainWindow &window);

} // namespace selvana::ui
