#include "ui/login_window.h"

#include "ui/control_placing.h"
#include "ui/host_services.h"
#include "ui/login_window_controls.h"
#include "ui/staff_prompts.h"
#include "ui/startup.h"
#include "ui/station_commands.h"
#include "ui/station_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include <vector>

namespace
{

// The banner: the studio's blue with a lens in outline and the window's purpose.
QPixmap drawBanner(QSize size)
{
    QPixmap banner(size);
    QPainter painter(&banner);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor(0, 96, 200));
    sky.setColorAt(1, QColor(0, 170, 255));
    painter.fillRect(banner.rect(), sky);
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
    painter.drawText(QRect(size.height() + 16, 0, size.width() - size.height() - 24, size.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("相片选片 · 登入"));
    return banner;
}

// The "登入" button: the chosen customer once the password matches, else none (and said why).
std::optional<std::string> checkLogin()
{
    if (host().controls.index(loginWindow::customerList) < 0) {
        host().messages.show("选择客户再登陆");
        return std::nullopt;
    }
    if (!typedPasswordMatches(loginWindow::passwordBox, "密码错误请重新输入"))
        return std::nullopt;
    return host().controls.text(loginWindow::customerList);
}

QDialog *createLoginWindow(std::optional<std::string> &loggedInAs)
{
    QDialog *dialog = createStationDialog(StationWindow::login, "密码登入", QSize(287, 208));

    auto *banner = new QLabel(dialog);
    placeControl(banner, loginWindow::banner, QRect(0, 0, 280, 48));
    banner->setPixmap(drawBanner(banner->size()));

    // Created top to bottom, which is also the order Tab follows.
    QWidget *frame = addGroupBox(dialog, loginWindow::frame, QRect(12, 48, 256, 120));
    addLabel(frame, loginWindow::customerCaption, QRect(24, 20, 48, 24), "客  户：");
    auto *customers =
        placeControl(new QComboBox(frame), loginWindow::customerList, QRect(80, 22, 144, 20));
    customers->setEditable(false);
    addLabel(frame, loginWindow::passwordCaption, QRect(16, 51, 64, 24), "登入密码：");
    QLineEdit *password = addPasswordBox(frame, loginWindow::passwordBox, QRect(80, 51, 144, 20));
    QPushButton *submit = addButton(frame, loginWindow::loginButton, QRect(44, 80, 64, 26), "登入");
    QPushButton *exit = addButton(frame, loginWindow::exitButton, QRect(144, 80, 64, 26), "退出");
    submit->setDefault(true);

    // The window runs modally inside showLoginWindow, which holds `loggedInAs`.
    QObject::connect(submit, &QPushButton::clicked, [&loggedInAs] {
        loggedInAs = checkLogin();
        if (loggedInAs)
            closeStationDialog(StationWindow::login);
    });
    QObject::connect(exit, &QPushButton::clicked, [] { requestQuit(); });
    password->setFocus();
    return dialog;
}

void fillCustomerList()
{
    for (const std::string &name : stationSession().customers())
        host().controls.addItem(loginWindow::customerList, name);
    host().controls.setIndex(loginWindow::customerList, 0);
}

} // namespace

std::optional<std::string> showLoginWindow()
{
    std::optional<std::string> loggedInAs;
    QDialog *dialog = createLoginWindow(loggedInAs);
    fillCustomerList();
    runStationDialog(dialog);
    return loggedInAs;
}
