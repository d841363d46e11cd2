#pragma once
// The password-change window "密码修改": the station password is replaced once the old one has
// been typed correctly.

#include "ui/station_dialog.h"

class QLineEdit;
class QPushButton;

namespace selvana::ui
{

class StationMessages;

// The window with its controls under their design names (password_window_controls.h).
class PasswordWindow : public StationDialog
{
  public:
    explicit PasswordWindow(StationMessages &messages);

  private:
    StationMessages &messages_;
    QLineEdit *oldPasswordBox_ = nullptr;
    QLineEdit *newPasswordBox_ = nullptr;
    QLineEdit *repeatBox_ = nullptr; // a typo in the new password would lock the staff out
    QPushButton *confirmButton_ = nullptr;
    QPushButton *cancelButton_ = nullptr;

    void buildPasswordRows(QWidget *frame);
    void buildButtons(QWidget *frame);
    // The "确定" button: checks the old password and that the new one was typed the same twice;
    // then stores it, reports it and closes the window. A refusal or a failed store leaves the
    // window open with a message.
    void submit();
};

// Builds the window afresh, shows it modally and returns once it has been destroyed.
void showPasswordChangeWindow(StationMessages &messages);

// The message when the new password could not be stored; dat.ini still holds the old one.
inline constexpr const char *passwordNotStoredMessage = "密码保存失败";
// The message when the two new passwords differ; both are typed again.
inline constexpr const char *newPasswordsDifferMessage = "两次输入的新密码不一样，请重新输入";

} // namespace selvana::ui
