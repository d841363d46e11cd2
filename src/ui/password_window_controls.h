#pragma once
// The password-change window's controls, by their names in the window's design.

#include "ui/window_controls.h"

namespace selvana::ui
{

namespace passwordWindow
{
inline constexpr Control frame{StationWindow::passwordChange, "分组框1"};
inline constexpr Control oldPasswordCaption{StationWindow::passwordChange, "标签1"};
inline constexpr Control oldPasswordBox{StationWindow::passwordChange, "编辑框2"};
inline constexpr Control newPasswordCaption{StationWindow::passwordChange, "标签2"};
inline constexpr Control newPasswordBox{StationWindow::passwordChange, "编辑框1"};
// The new password typed a second time: a typo in it would lock the staff out.
inline constexpr Control repeatCaption{StationWindow::passwordChange, "标签3"};
inline constexpr Control repeatBox{StationWindow::passwordChange, "编辑框3"};
inline constexpr Control confirmButton{StationWindow::passwordChange, "登入按钮"};
inline constexpr Control cancelButton{StationWindow::passwordChange, "退出按钮"};
} // namespace passwordWindow

} // namespace selvana::ui
