#pragma once
// The login window "密码登入": the customer is chosen from the folders under the session's photo
// root and the station password typed.

#include "ui/station_dialog.h"

#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace selvana::catalogue
{
class StationSession;
}

namespace selvana::ui
{

struct StationServices;

// The window with its controls under their design names (login_window_controls.h). "登入" checks
// the choice and the password, and closes the window once they are right; a refusal leaves it open
// with a message.
class LoginWindow : public StationDialog
{
  public:
    // Lists the customers of `session`, which outlives the window (its 退出 asks the session
    // whether a customer is logged in); its refusals and 退出 go through `services`.
    LoginWindow(const catalogue::StationSession &session, StationServices &services);
    // The customer logged in as; none until "登入" accepted the choice.
    const std::optional<std::string> &loggedInAs() const { return loggedInAs_; }

  private:
    const catalogue::StationSession &session_;
    StationServices &services_;
    QLabel *banner_ = nullptr;
    QComboBox *customerList_ = nullptr;
    QLineEdit *passwordBox_ = nullptr;
    QPushButton *loginButton_ = nullptr;
    QPushButton *exitButton_ = nullptr;
    std::optional<std::string> loggedInAs_;

    void buildBanner();
    void buildFrame();
    void fillCustomerList(const std::vector<std::string> &customers);
    void logIn();
};

// Builds the window afresh on the session's customers, shows it modally and returns once it has
// been destroyed: the customer logged in as, or none when the window was closed.
std::optional<std::string> showLoginWindow(const catalogue::StationSession &session,
                                           StationServices &services);

} // namespace selvana::ui
