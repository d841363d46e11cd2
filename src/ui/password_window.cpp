/*
 * A dialog for changing the station password. A group box holds three password boxes (old, new,
 * repeated new) and confirm and cancel buttons. On confirm, submit checks the old password and
 * that both new entries agree, then stores the new one. Every outcome is reported through
 * StationMessages, and the dialog closes only once the password is stored.
 */
#include "ui/password_window.h"

#include "access/password_file.h"
#include "ui/control_placing.h"
#include "ui/message_box.h"
#include "ui/password_window_controls.h"

#include <QLineEdit>
#include <QPushButton>

namespace selvana::ui
{

PasswordWindow::PasswordWindow(StationMessages &messages)
    : StationDialog(StationWindow::passwordChange, "密码修改", QSize(280, 172)), messages_(messages)
{
    // Created top to bottom, which is also the order Tab follows.
    QWidget *frame = addGroupBox(this, passwordWindow::frame, QRect(8, 8, 256, 120));
    buildPasswordRows(frame);
    buildButtons(frame);
    // The old password is asked first, so typing can start at once.
    oldPasswordBox_->setFocus();
}

// Three rows where the design has two: the new password is typed twice.
void PasswordWindow::buildPasswordRows(QWidget *frame)
{
    addLabel(frame, passwordWindow::oldPasswordCaption, QRect(16, 10, 64, 24), "旧密码：");
    oldPasswordBox_ = addPasswordBox(frame, passwordWindow::oldPasswordBox, QRect(80, 12, 144, 20));
    addLabel(frame, passwordWindow::newPasswordCaption, QRect(16, 36, 64, 24), "新密码：");
    newPasswordBox_ = addPasswordBox(frame, passwordWindow::newPasswordBox, QRect(80, 38, 144, 20));
    addLabel(frame, passwordWindow::repeatCaption, QRect(16, 62, 64, 24), "确认密码：");
    repeatBox_ = addPasswordBox(frame, passwordWindow::repeatBox, QRect(80, 64, 144, 20));
}

void PasswordWindow::buildButtons(QWidget *frame)
{
    confirmButton_ = addButton(frame, passwordWindow::confirmButton, QRect(51, 90, 64, 26), "确定");
    cancelButton_ = addButton(frame, passwordWindow::cancelButton, QRect(151, 90, 64, 26), "取消");
    // As the default button, Enter in any box submits.
    confirmButton_->setDefault(true);
    connect(confirmButton_, &QPushButton::clicked, this, &PasswordWindow::submit);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

void PasswordWindow::submit()
{
    // A wrong old password stops here, before anything is compared or stored.
    if (!typedPasswordMatches(oldPasswordBox_, "旧密码错误请重新输入", messages_))
        return;
    std::string newPassword = typedPassword(newPasswordBox_);
    if (typedPassword(repeatBox_) != newPassword) {
        // The new password is cleared and focus goes back to it, so both new entries are typed
        // again.
        newPasswordBox_->clear();
        refuseTypedPassword(repeatBox_, newPasswordsDifferMessage, messages_);
        newPasswordBox_->setFocus();
        return;
    }
    // When storing fails, the dialog stays open with everything typed.
    if (!access::storeStationPassword(newPassword)) {
        messages_.show(passwordNotStoredMessage);
        return;
    }
    messages_.show("密码修改成功");
    accept();
}

void showPasswordChangeWindow(StationMessages &messages)
{
    runStationDialog(new PasswordWindow(messages));
}

} // namespace selvana::ui
