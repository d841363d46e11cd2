#pragma once
// The login window's controls, by their names in the window's design.

#include "ui/window_controls.h"

namespace selvana::ui
{

namespace loginWindow
{
inline constexpr Control banner{StationWindow::login, "图片框1"};
inline constexpr Control frame{StationWindow::login, "分组框1"};
inline constexpr Control customerCaption{StationWindow::login, "标签4"};
inline constexpr Control customerList{StationWindow::login, "组合框2"};
inline constexpr Control passwordCaption{StationWindow::login, "标签2"};
inline constexpr Control passwordBox{StationWindow::login, "编辑框1"};
inline constexpr Control loginButton{StationWindow::login, "登入按钮"};
inline constexpr Control exitButton{StationWindow::login, "退出按钮"};
} // namespace loginWindow

} // namespace selvana::ui
