#include "ui/password_window.h"

#include "access/password_file.h"
#include "ui/control_placing.h"
#include "ui/host_services.h"
#include "ui/login_window.h"
#include "ui/password_window_controls.h"
#include "ui/station_dialog.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

namespace
{

QDialog *createPasswordChangeWindow()
{
    QDialog *dialog =
        createStationDialog(StationWindow::passwordChange, "密码修改", QSize(280, 172));
    // Created top to bottom, which is also the order Tab follows. Three rows where the design
    // has two: the new password is typed twice.
    QWidget *frame = addGroupBox(dialog, passwordWindow::frame, QRect(8, 8, 256, 120));
    addLabel(frame, passwordWindow::oldPasswordCaption, QRect(16, 10, 64, 24), "旧密码：");
    QLineEdit *oldPassword =
        addPasswordBox(frame, passwordWindow::oldPasswordBox, QRect(80, 12, 144, 20));
    addLabel(frame, passwordWindow::newPasswordCaption, QRect(16, 36, 64, 24), "新密码：");
    addPasswordBox(frame, passwordWindow::newPasswordBox, QRect(80, 38, 144, 20));
    addLabel(frame, passwordWindow::repeatCaption, QRect(16, 62, 64, 24), "确认密码：");
    addPasswordBox(frame, passwordWindow::repeatBox, QRect(80, 64, 144, 20));
    QPushButton *confirm =
        addButton(frame, passwordWindow::confirmButton, QRect(51, 90, 64, 26), "确定");
    QPushButton *cancel =
        addButton(frame, passwordWindow::cancelButton, QRect(151, 90, 64, 26), "取消");
    confirm->setDefault(true);

    QObject::connect(confirm, &QPushButton::clicked, [] { submitPasswordChange(); });
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    oldPassword->setFocus();
    return dialog;
}

} // namespace

void submitPasswordChange()
{
    if (!typedPasswordMatches(passwordWindow::oldPasswordBox, "旧密码错误请重新输入"))
        return;
    std::string newPassword = typedPassword(passwordWindow::newPasswordBox);
    if (typedPassword(passwordWindow::repeatBox) != newPassword) {
        host().controls.setText(passwordWindow::newPasswordBox, "");
        refuseTypedPassword(passwordWindow::repeatBox, newPasswordsDifferMessage);
        if (QWidget *box = host().controls.widget(passwordWindow::newPasswordBox))
            box->setFocus();
        return;
    }
    if (!storeStationPassword(newPassword)) {
        host().messages.show(passwordNotStoredMessage);
        return;
    }
    host().messages.show("密码修改成功");
    closeStationDialog(StationWindow::passwordChange);
}

void showPasswordChangeWindow()
{
    runStationDialog(createPasswordChangeWindow());
}
