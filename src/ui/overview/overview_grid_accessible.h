#pragma once
// What a screen reader finds in the overview grid, whose cells are only painted: the grid as a
// list, each cell on the screen an item named as it is drawn ("12 IMG_0012.JPG 已选"), the
// outlined one selected (and focused while the grid has the keyboard). A customer who cannot make
// out the small pictures, and a desktop test driver, read the grid and follow the outline.

namespace selvana::ui
{

class OverviewGrid;

// Lets Qt's accessibility find the grid's interface; once is enough, more is harmless.
void installOverviewGridAccessibility();

// Tells a screen reader, if one listens, that the outline is now on photo `index`.
void announceOverviewOutline(OverviewGrid &grid, int index);

} // namespace selvana::ui
