#pragma once
// The main window's controls that the station addresses, by their names in the window's design.

#include "ui/window_controls.h"

namespace selvana::ui
{

namespace mainWindow
{
inline constexpr Control totalLabel{StationWindow::main, "标签1"}; // also receives the hot keys
inline constexpr Control selectedCountLabel{StationWindow::main, "标签2"};
inline constexpr Control sourceCaption{StationWindow::main, "标签4"};
inline constexpr Control projectCaption{StationWindow::main, "标签5"};
inline constexpr Control positionStrip{StationWindow::main, "标签7"};
inline constexpr Control selectedMarker{StationWindow::main, "透明标签1"};
inline constexpr Control sourceList{StationWindow::main, "组合框2"};
inline constexpr Control projectList{StationWindow::main, "组合框1"};
inline constexpr Control deleteButton{StationWindow::main, "按钮1"};
inline constexpr Control nextButton{StationWindow::main, "按钮2"};
inline constexpr Control previousButton{StationWindow::main, "按钮3"};
inline constexpr Control selectButton{StationWindow::main, "按钮4"};
inline constexpr Control canvas{StationWindow::main, "画板1"};
inline constexpr Control pageTimer{StationWindow::main, "时钟1"};
inline constexpr Control stationMenu{StationWindow::main, "菜单"};
// Added to the design: the shown photo's file name beside its position, the overview's button
// on the strip and the overview itself.
inline constexpr Control fileNameLabel{StationWindow::main, "标签8"};
inline constexpr Control overviewButton{StationWindow::main, "按钮5"};
inline constexpr Control overviewGrid{StationWindow::main, "总览1"};
// The compare view's button on the strip, the view over the canvas area and its two halves.
inline constexpr Control compareButton{StationWindow::main, "按钮6"};
inline constexpr Control compareView{StationWindow::main, "比较1"};
inline constexpr Control compareLeft{StationWindow::main, "画板2"};
inline constexpr Control compareRight{StationWindow::main, "画板3"};
// The blue strip that holds the lists, counters and buttons in one row, or two on a narrow
// screen; the button that shows the picks (the project folder) as the source, and back; the
// shortlist's count (hidden while nothing is marked); a brief note on the strip (the package
// size set); the stamp a pick flashes on the photo.
inline constexpr Control strip{StationWindow::main, "工具条1"};
inline constexpr Control picksButton{StationWindow::main, "按钮7"};
inline constexpr Control shortlistCount{StationWindow::main, "标签9"};
inline constexpr Control stripNote{StationWindow::main, "标签10"};
inline constexpr Control pickStamp{StationWindow::main, "透明标签2"};
// The compare view's file names, one under each half.
inline constexpr Control compareLeftName{StationWindow::main, "标签11"};
inline constexpr Control compareRightName{StationWindow::main, "标签12"};
// The review's button on the strip, and the review over the window: its grid of the picks, its
// texts and its two buttons.
inline constexpr Control finishButton{StationWindow::main, "按钮8"};
inline constexpr Control reviewView{StationWindow::main, "复核1"};
inline constexpr Control reviewGrid{StationWindow::main, "复核总览1"};
inline constexpr Control reviewCountLabel{StationWindow::main, "复核标签1"};
inline constexpr Control reviewExtrasLabel{StationWindow::main, "复核标签2"};
inline constexpr Control reviewBackButton{StationWindow::main, "复核按钮1"};
inline constexpr Control reviewConfirmButton{StationWindow::main, "复核按钮2"};
// The help screen over the canvas area (F1 or ?).
inline constexpr Control helpView{StationWindow::main, "帮助1"};
// The shown photo's look-alike shots side by side (S), and the note said when it has none.
inline constexpr Control groupView{StationWindow::main, "相似1"};
inline constexpr Control groupNote{StationWindow::main, "提示1"};
} // namespace mainWindow

} // namespace selvana::ui
