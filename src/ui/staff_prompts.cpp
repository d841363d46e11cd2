/*
 * StaffPrompt turns a StaffPromptDesign into a modal dialog. 确定 passes the box to a check, which
 * either accepts and closes the prompt or keeps it open. run reads the result while the dialog
 * finishes, because the prompt is destroyed when it closes. Three fixed designs (password, package
 * size, photo root) serve the actions below. Each action first gets the staff's consent through
 * askStationPassword or staffConfirms, and staffConfirms skips the question when the stored
 * password is empty.
 */
#include "ui/staff_prompts.h"

#include "access/password_file.h"
#include "catalogue/customer_choices.h"
#include "catalogue/settings.h"
#include "catalogue/station_session.h"
#include "ui/control_placing.h"
#include "ui/prompt_window_controls.h"
#include "ui/station_services.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace selvana::ui
{

StaffPrompt::StaffPrompt(const StaffPromptDesign &design, Check check)
    : StationDialog(design.window, design.title, design.outerSize), check_(std::move(check))
{
    addLabel(this, design.caption, design.captionPlace, design.captionText);
    // A box that hides typing is used for the password; the other prompts get a plain line edit.
    box_ = design.hidesTyping ? addPasswordBox(this, design.box, design.boxPlace)
                              : placeControl(new QLineEdit(this), design.box, design.boxPlace);
    QPushButton *confirm = addButton(this, design.confirmButton, design.confirmPlace, "确定");
    QPushButton *cancel =
        addButton(this, design.cancelButton, design.cancelPlace, design.cancelText);
    // The confirm button is the default, so Enter in the box runs the check.
    confirm->setDefault(true);
    connect(confirm, &QPushButton::clicked, this, [this] {
        // A refused check returns before accept(), so the prompt stays open for another try.
        if (!check_(box_))
            return;
        // confirmed_ is set before accept(), so the finished handler in run() already sees true.
        // Cancel, Esc and the close box never set it.
        confirmed_ = true;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    box_->setFocus();
}

bool StaffPrompt::run(StaffPrompt *prompt)
{
    bool confirmed = false;
    // The prompt is destroyed when it closes: its result is taken as it closes.
    connect(prompt, &QDialog::finished, [prompt, &confirmed] { confirmed = prompt->confirmed_; });
    runStationDialog(prompt);
    return confirmed;
}

namespace
{

// The title is left null here because askStationPassword sets it on a copy for each call.
const StaffPromptDesign passwordPromptDesign{StationWindow::passwordPrompt,
                                             nullptr,
                                             QSize(280, 124),
                                             passwordPrompt::caption,
                                             QRect(24, 20, 64, 24),
                                             "登入密码：",
                                             passwordPrompt::passwordBox,
                                             QRect(88, 22, 144, 20),
                                             true,
                                             passwordPrompt::confirmButton,
                                             QRect(51, 56, 64, 26),
                                             passwordPrompt::cancelButton,
                                             QRect(151, 56, 64, 26),
                                             "取消"};

const StaffPromptDesign packageDesign{StationWindow::packageSetting,
                                      "套餐张数",
                                      QSize(280, 124),
                                      packageWindow::caption,
                                      QRect(24, 20, 72, 24),
                                      "套餐张数：",
                                      packageWindow::sizeBox,
                                      QRect(96, 22, 136, 20),
                                      false,
                                      packageWindow::confirmButton,
                                      QRect(51, 56, 64, 26),
                                      packageWindow::cancelButton,
                                      QRect(151, 56, 64, 26),
                                      "取消"};

const StaffPromptDesign photoRootDesign{StationWindow::photoRootSetting,
                                        "设置相片目录",
                                        QSize(480, 170),
                                        photoRootWindow::caption,
                                        QRect(16, 56, 72, 24),
                                        "图片目录：",
                                        photoRootWindow::photoRootBox,
                                        QRect(88, 58, 360, 20),
                                        false,
                                        photoRootWindow::confirmButton,
                                        QRect(140, 96, 64, 26),
                                        photoRootWindow::cancelButton,
                                        QRect(260, 96, 64, 26),
                                        "退出"};

// The staff's word for `title`: an empty password protects nothing, and asking for it would only
// be one more click.
bool staffConfirms(const char *title, StationMessages &messages)
{
    // Only a password that was loaded and is empty skips the question; a password that could not
    // be loaded (nullopt) is still asked for.
    if (std::optional<std::string> password = access::loadStationPassword();
        password && password->empty())
        return true;
    return askStationPassword(title, messages);
}

std::string typedText(const QLineEdit *box)
{
    QByteArray bytes = box->text().toUtf8();
    // The box's text becomes UTF-8 bytes of the exact length.
    return std::string(bytes.constData(), size_t(bytes.size()));
}

} // namespace

bool askStationPassword(const char *title, StationMessages &messages)
{
    // The shared design is copied, so setting the title does not change it for later prompts.
    StaffPromptDesign design = passwordPromptDesign;
    design.title = title;
    return StaffPrompt::run(new StaffPrompt(design, [&messages](QLineEdit *box) {
        return typedPasswordMatches(box, "密码错误请重新输入", messages);
    }));
}

void requestQuit(const catalogue::StationSession &session, StationServices &services)
{
    // The || stops early: without a customer the station quits without asking anything.
    if (session.customer().empty() || staffConfirms("退出", services.messages))
        quitStation(services);
}

bool requestPackageSize(catalogue::StationSession &session, StationMessages &messages)
{
    // Without a customer, or when the staff do not confirm, the package window never opens and the
    // result is false.
    if (session.customer().empty() || !staffConfirms("套餐张数", messages))
        return false;
    auto *prompt = new StaffPrompt(packageDesign, [&session, &messages](QLineEdit *box) {
        std::optional<int> size = catalogue::parsePackageSize(typedText(box));
        // Both refusals show a message and return false, which keeps the window open with the
        // typed text.
        if (!size) {
            messages.show(packageSizeRefusedMessage);
            return false;
        }
        if (!session.setPackageSize(*size)) {
            messages.show(packageNotWrittenMessage);
            return false;
        }
        return true;
    });
    // With no package size set yet, the box starts empty.
    if (std::optional<int> size = session.packageSize())
        prompt->box()->setText(QString::number(*size));
    prompt->box()->selectAll(); // typed digits replace it
    return StaffPrompt::run(prompt);
}

std::string photoRootMissingMessage()
{
    return "请先设置相片目录\n（" + catalogue::settingsPath() + " 中的 图片目录）";
}

void setMissingPhotoRoot(StationServices &services)
{
    // The settings path is read once; it is used for the explanation label below.
    const std::string settings = catalogue::settingsPath();
    services.messages.show(photoRootMissingMessage());
    auto *prompt = new StaffPrompt(photoRootDesign, [&services](QLineEdit *box) {
        std::string photoRoot = typedText(box);
        // An empty entry is refused without a message. The password prompt opens only for a
        // non-empty root and is nested inside this check, so a wrong or cancelled password leaves
        // the photo-root window open.
        if (photoRoot.empty() || !askStationPassword("设置相片目录", services.messages))
            return false;
        // The root is written only after the password was accepted.
        if (!catalogue::writePhotoRootSetting(photoRoot)) {
            services.messages.show(photoRootNotWrittenMessage);
            return false;
        }
        return true;
    });
    // The explanation label is added after construction, above the caption, because the shared
    // design has no place for it.
    QLabel *message = addLabel(prompt, photoRootWindow::message, QRect(16, 8, 448, 40), "");
    message->setWordWrap(true);
    message->setText(QString::fromUtf8("请工作人员填写相片目录，确定后输入登入密码，写入 ") +
                     QString::fromStdString(settings));
    // Closing the window unconfirmed ends the station, because nothing can run without a photo
    // root.
    if (!StaffPrompt::run(prompt))
        quitStation(services);
}

} // namespace selvana::ui
