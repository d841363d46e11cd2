#pragma once
// The login window "密码登入": the customer is chosen from the folders under the session's photo
// root and the station password typed.

#include <optional>
#include <string>

// Builds the window afresh, shows it modally and returns once it has been destroyed: the
// customer logged in as, or none when the window was closed. "登入" checks the choice and the
// password; a refusal leaves the window open with a message.
std::optional<std::string> showLoginWindow();

// The message when dat.ini exists but cannot be read: nobody may log in or change the password.
inline constexpr const char *passwordFileUnreadableMessage = "密码文件无法读取";
