/*
 * Builds and runs the login dialog: a drawn banner, then a group box holding the customer list,
 * the password box and the 登入 and 退出 buttons at fixed design positions. The customers come from
 * the session once, at construction. 登入 needs a chosen customer and a matching password; it then
 * stores that customer and accepts. 退出 is handed to requestQuit. showLoginWindow creates the
 * window and copies its result in the finished handler, which runs before the window is destroyed,
 * then returns that copy.
 */
#include "ui/login_window.h"

#include "catalogue/station_session.h"
#include "ui/control_placing.h"
#include "ui/login_window_controls.h"
#include "ui/staff_prompts.h"
#include "ui/station_services.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace selvana::ui
{

namespace
{

// The banner: the studio's blue with a lens in outline and the window's purpose.
QPixmap drawBanner(QSize size)
{
    QPixmap banner(size);
    QPainter painter(&banner);
    painter.setRenderHint(QPainter::Antialiasing);
    // A diagonal gradient from the top-left corner to the bottom-right.
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor(0, 96, 200));
    sky.setColorAt(1, QColor(0, 170, 255));
    painter.fillRect(banner.rect(), sky);
    // For the 48-pixel-high banner the rings centre at (32, 24); the widest, radius 18, spans x
    // from 14 to 50.
    QPointF lens(size.height() / 2.0 + 8, size.height() / 2.0);
    painter.setPen(QPen(QColor(255, 255, 255, 200), 2));
    painter.setBrush(Qt::NoBrush);
    for (qreal radius : {18.0, 12.0, 6.0})
        painter.drawEllipse(lens, radius, radius);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(20);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // For a 280 by 48 banner the text box starts at x 64, clear of the rings, and is 208 wide,
    // leaving 8 pixels at the right.
    painter.drawText(QRect(size.height() + 16, 0, size.width() - size.height() - 24, size.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("相片选片 · 登入"));
    return banner;
}

} // namespace

LoginWindow::LoginWindow(const catalogue::StationSession &session, StationServices &services)
    : StationDialog(StationWindow::login, "密码登入", QSize(287, 208)), session_(session),
      services_(services)
{
    // The frame's controls must exist before the focus and the list can be set.
    buildBanner();
    buildFrame();
    // Typing starts in the password box; the customer is already chosen.
    passwordBox_->setFocus();
    fillCustomerList(session.customers());
}

void LoginWindow::buildBanner()
{
    banner_ = placeControl(new QLabel(this), loginWindow::banner, QRect(0, 0, 280, 48));
    // Drawn at the label's own size, so the pixmap fills it exactly.
    banner_->setPixmap(drawBanner(banner_->size()));
}

void LoginWindow::buildFrame()
{
    // Created top to bottom, which is also the order Tab follows.
    QWidget *frame = addGroupBox(this, loginWindow::frame, QRect(12, 48, 256, 120));
    addLabel(frame, loginWindow::customerCaption, QRect(24, 20, 48, 24), "客  户：");
    customerList_ =
        placeControl(new QComboBox(frame), loginWindow::customerList, QRect(80, 22, 144, 20));
    // Only the listed customers can be chosen.
    customerList_->setEditable(false);
    addLabel(frame, loginWindow::passwordCaption, QRect(16, 51, 64, 24), "登入密码：");
    passwordBox_ = addPasswordBox(frame, loginWindow::passwordBox, QRect(80, 51, 144, 20));
    loginButton_ = addButton(frame, loginWindow::loginButton, QRect(44, 80, 64, 26), "登入");
    exitButton_ = addButton(frame, loginWindow::exitButton, QRect(144, 80, 64, 26), "退出");
    // Enter anywhere in the dialog presses 登入.
    loginButton_->setDefault(true);
    connect(loginButton_, &QPushButton::clicked, this, &LoginWindow::logIn);
    connect(exitButton_, &QPushButton::clicked, this, [this] { requestQuit(session_, services_); });
}

void LoginWindow::fillCustomerList(const std::vector<std::string> &customers)
{
    for (const std::string &name : customers)
        addListItem(customerList_, name);
    // The first customer is preselected.
    chooseListItem(customerList_, 0);
}

// The "登入" button: the chosen customer once the password matches, else none (and said why).
void LoginWindow::logIn()
{
    // No customer chosen: the window stays open with a message.
    if (customerList_->currentIndex() < 0) {
        services_.messages.show("选择客户再登陆");
        return;
    }
    // A mismatch returns false with this refusal text, and the window stays open.
    if (!typedPasswordMatches(passwordBox_, "密码错误请重新输入", services_.messages))
        return;
    // Set before accept, so the finished handler in showLoginWindow already sees it.
    loggedInAs_ = chosenItem(customerList_);
    accept();
}

std::optional<std::string> showLoginWindow(const catalogue::StationSession &session,
                                           StationServices &services)
{
    auto *window = new LoginWindow(session, services);
    // Stays empty when the window closes without a login.
    std::optional<std::string> loggedInAs;
    // The window is destroyed when it closes: its result is taken as it closes.
    QObject::connect(window, &QDialog::finished,
                     [window, &loggedInAs] { loggedInAs = window->loggedInAs(); });
    // Blocks until the window has closed.
    runStationDialog(window);
    return loggedInAs;
}

} // namespace selvana::ui
