#include "ui/staff_prompts.h"

#include "access/password_file.h"
#include "catalogue/customer_choices.h"
#include "catalogue/station_session.h"
#include "host/settings.h"
#include "ui/control_placing.h"
#include "ui/host_services.h"
#include "ui/prompt_window_controls.h"
#include "ui/startup.h"
#include "ui/station_dialog.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

bool askStationPassword(const char *title)
{
    auto *dialog = new StationDialog(StationWindow::passwordPrompt, title, QSize(280, 124));
    addLabel(dialog, passwordPrompt::caption, QRect(24, 20, 64, 24), "登入密码：");
    QLineEdit *box = addPasswordBox(dialog, passwordPrompt::passwordBox, QRect(88, 22, 144, 20));
    QPushButton *confirm =
        addButton(dialog, passwordPrompt::confirmButton, QRect(51, 56, 64, 26), "确定");
    QPushButton *cancel =
        addButton(dialog, passwordPrompt::cancelButton, QRect(151, 56, 64, 26), "取消");
    confirm->setDefault(true);
    bool confirmed = false;
    QObject::connect(confirm, &QPushButton::clicked, [&confirmed, box] {
        if (!typedPasswordMatches(box, "密码错误请重新输入"))
            return;
        confirmed = true;
        closeStationDialog(StationWindow::passwordPrompt);
    });
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    box->setFocus();
    runStationDialog(dialog);
    return confirmed;
}

namespace
{

// The staff's word for `title`: an empty password protects nothing, and asking for it would only
// be one more click.
bool staffConfirms(const char *title)
{
    if (std::optional<std::string> password = loadStationPassword(); password && password->empty())
        return true;
    return askStationPassword(title);
}

} // namespace

void requestQuit(const catalogue::StationSession &session)
{
    if (session.customer().empty() || staffConfirms("退出"))
        quitStation();
}

void requestPackageSize(catalogue::StationSession &session)
{
    if (session.customer().empty() || !staffConfirms("套餐张数"))
        return;
    auto *dialog = new StationDialog(StationWindow::packageSetting, "套餐张数", QSize(280, 124));
    addLabel(dialog, packageWindow::caption, QRect(24, 20, 72, 24), "套餐张数：");
    auto *box = placeControl(new QLineEdit(dialog), packageWindow::sizeBox, QRect(96, 22, 136, 20));
    if (std::optional<int> size = session.packageSize())
        box->setText(QString::number(*size));
    QPushButton *confirm =
        addButton(dialog, packageWindow::confirmButton, QRect(51, 56, 64, 26), "确定");
    QPushButton *cancel =
        addButton(dialog, packageWindow::cancelButton, QRect(151, 56, 64, 26), "取消");
    confirm->setDefault(true);
    QObject::connect(confirm, &QPushButton::clicked, [&session] {
        std::optional<int> size = parsePackageSize(host().controls.text(packageWindow::sizeBox));
        if (!size)
            return host().messages.show(packageSizeRefusedMessage);
        if (!session.setPackageSize(*size))
            return host().messages.show(packageNotWrittenMessage);
        closeStationDialog(StationWindow::packageSetting);
    });
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    box->setFocus();
    runStationDialog(dialog);
}

namespace
{

// The window of setMissingPhotoRoot; true when the photo root was written.
bool askPhotoRoot(const std::string &settings)
{
    auto *dialog =
        new StationDialog(StationWindow::photoRootSetting, "设置相片目录", QSize(480, 170));
    QLabel *message = addLabel(dialog, photoRootWindow::message, QRect(16, 8, 448, 40), "");
    message->setWordWrap(true);
    message->setText(QString::fromUtf8("请工作人员填写相片目录，确定后输入登入密码，写入 ") +
                     QString::fromStdString(settings));
    addLabel(dialog, photoRootWindow::caption, QRect(16, 56, 72, 24), "图片目录：");
    auto *box =
        placeControl(new QLineEdit(dialog), photoRootWindow::photoRootBox, QRect(88, 58, 360, 20));
    QPushButton *confirm =
        addButton(dialog, photoRootWindow::confirmButton, QRect(140, 96, 64, 26), "确定");
    QPushButton *cancel =
        addButton(dialog, photoRootWindow::cancelButton, QRect(260, 96, 64, 26), "退出");
    confirm->setDefault(true);
    bool written = false;
    QObject::connect(confirm, &QPushButton::clicked, [&written] {
        std::string photoRoot = host().controls.text(photoRootWindow::photoRootBox);
        if (photoRoot.empty() || !askStationPassword("设置相片目录"))
            return;
        if (!writePhotoRootSetting(photoRoot)) {
            host().messages.show(photoRootNotWrittenMessage);
            return;
        }
        written = true;
        closeStationDialog(StationWindow::photoRootSetting);
    });
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    box->setFocus();
    runStationDialog(dialog);
    return written;
}

} // namespace

void setMissingPhotoRoot()
{
    const std::string settings = settingsPath();
    host().messages.show("请先设置相片目录\n（" + settings + " 中的 图片目录）");
    if (!askPhotoRoot(settings))
        quitStation();
}
