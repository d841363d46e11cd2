#pragma once
// The password-change window "密码修改": the station password is replaced once the old one has
// been typed correctly.

// Builds the window afresh, shows it modally and returns once it has been destroyed.
void showPasswordChangeWindow();
// The "确定" button: checks the old password and that the new one was typed the same twice; then
// stores it, reports it and closes the window. A refusal or a failed store leaves the window
// open with a message.
void submitPasswordChange();

// The message when the new password could not be stored; dat.ini still holds the old one.
inline constexpr const char *passwordNotStoredMessage = "密码保存失败";
// The message when the two new passwords differ; both are typed again.
inline constexpr const char *newPasswordsDifferMessage = "两次输入的新密码不一样，请重新输入";
