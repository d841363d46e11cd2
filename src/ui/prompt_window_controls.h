#pragma once
// The controls of the two small staff windows: the station password asked before a staff action,
// the photo root (图片目录) written to cif.ini, and the customer's package size (套餐张数).

#include "ui/window_controls.h"

namespace selvana::ui
{

namespace passwordPrompt
{
inline constexpr Control caption{StationWindow::passwordPrompt, "标签1"};
inline constexpr Control passwordBox{StationWindow::passwordPrompt, "编辑框1"};
inline constexpr Control confirmButton{StationWindow::passwordPrompt, "登入按钮"};
inline constexpr Control cancelButton{StationWindow::passwordPrompt, "退出按钮"};
} // namespace passwordPrompt

namespace photoRootWindow
{
inline constexpr Control message{StationWindow::photoRootSetting, "标签1"};
inline constexpr Control caption{StationWindow::photoRootSetting, "标签2"};
inline constexpr Control photoRootBox{StationWindow::photoRootSetting, "编辑框1"};
inline constexpr Control confirmButton{StationWindow::photoRootSetting, "登入按钮"};
inline constexpr Control cancelButton{StationWindow::photoRootSetting, "退出按钮"};
} // namespace photoRootWindow

namespace packageWindow
{
inline constexpr Control caption{StationWindow::packageSetting, "标签1"};
inline constexpr Control sizeBox{StationWindow::packageSetting, "编辑框1"};
inline constexpr Control confirmButton{StationWindow::packageSetting, "登入按钮"};
inline constexpr Control cancelButton{StationWindow::packageSetting, "退出按钮"};
} // namespace packageWindow

} // namespace selvana::ui
