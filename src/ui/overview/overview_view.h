#pragma once
// The overview in the main window: the grid of the source folder's photos over the canvas area,
// opened and closed by G and the 总览 button. The grid shows what the session's overview lists,
// its outline is the session's shown photo, and its keys run the session's commands.

class OverviewGrid;

// The grid, made when the overview is first opened; nullptr before.
OverviewGrid *overviewGrid();
// Opens the overview, or closes it when open.
void toggleOverview();
// Back to the full view of the outlined photo.
void closeOverview();
bool overviewIsOpen();
// While the overview is open, the outline (and the shown photo) moves `by` cells, picks
// included, and stops at the ends; false when the overview is not open.
bool stepInOverview(int by);
// The grid shows the session again after anything changed (the list, the picks, the position).
void followSessionInOverview();
