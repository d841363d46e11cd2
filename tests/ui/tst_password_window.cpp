// The password-change window with real widgets: the old password's check, the store, the ways out.
#include "access/password_cipher.h"
#include "access_window_fixture.h"
#include "fault_mounts.h"
#include "ui/login_window.h"
#include "ui/password_window.h"
#include "ui/password_window_controls.h"

#include <QGroupBox>
#include <QPushButton>
#include <QStyle>
#include <sys/stat.h>

using namespace selvana::access;
using namespace selvana::ui;

namespace
{

// Every control lookup in the layout table is keyed by this window together with the control's
// object name.
const StationWindow change = StationWindow::passwordChange;

class PasswordWindowTest : public AccessWindowTest
{
  protected:
    // Hands showAndRun the window kind, the code that opens the password change window with the
    // services' message sink, and the test's action, which receives the dialog while it is shown.
    void show(std::function<void(QDialog *)> action)
    {
        showAndRun(
            change, [this] { showPasswordChangeWindow(services.messages); }, action);
    }
    // Types both passwords and presses Enter, as the user does.
    void changePassword(const std::string &oldPassword, const std::string &newPassword)
    {
        // Old, new and repeat are typed in that order and Return is pressed, so each test goes
        // through the keyboard path rather than clicking the confirm button.
        show([&](QDialog *) {
            type(passwordWindow::oldPasswordBox, oldPassword);
            type(passwordWindow::newPasswordBox, newPassword);
            type(passwordWindow::repeatBox, newPassword);
            press(Qt::Key_Return);
        });
    }
    // Whether the login window lets `password` in now.
    bool logsIn(const std::string &password)
    {
        // Made on every call, and one test calls logsIn twice, so it relies on makeFolder
        // accepting a folder that already exists.
        tree.makeFolder("张三");
        // The typing is registered before showLoginWindow is called, because it has to run while
        // that call is under way.
        whenShown(StationWindow::login, [&](QDialog *) {
            type(loginWindow::passwordBox, password);
            press(Qt::Key_Return);
        });
        // A login that lets the password in returns a value; a refused one returns none.
        return showLoginWindow(session, services).has_value();
    }
};

} // namespace

TEST_F(PasswordWindowTest, ControlsAsDesigned)
{
    show([&](QDialog *dialog) {
        EXPECT_EQ(dialog->windowTitle(), "密码修改");
        EXPECT_TRUE(dialog->isModal());
        // frameGeometry includes the window frame, so 280 × 172 is the outer size on screen.
        EXPECT_EQ(dialog->frameGeometry().size(), QSize(280, 172));
        // A minimum size equal to the maximum keeps the dialog from being resized.
        EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
        EXPECT_TRUE(dialog->windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint);
        // Object name, geometry inside the group box and text of each label, box and button. The
        // edit boxes' numbers do not follow their top-to-bottom order, so each box's row is
        // decided by its rect, not its name.
        struct Control {
            const char *name;
            QRect rect;
            const char *text;
        } table[] = {
            {"标签1", {16, 10, 64, 24}, "旧密码："},   {"编辑框2", {80, 12, 144, 20}, ""},
            {"标签2", {16, 36, 64, 24}, "新密码："},   {"编辑框1", {80, 38, 144, 20}, ""},
            {"标签3", {16, 62, 64, 24}, "确认密码："}, {"编辑框3", {80, 64, 144, 20}, ""},
            {"登入按钮", {51, 90, 64, 26}, "确定"},    {"退出按钮", {151, 90, 64, 26}, "取消"},
        };
        auto *frame = control<QGroupBox>(passwordWindow::frame);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->geometry(), QRect(8, 8, 256, 120));
        EXPECT_TRUE(frame->title().isEmpty());
        for (const Control &c : table) {
            QWidget *w = screenControls.widget({change, c.name});
            ASSERT_NE(w, nullptr) << c.name;
            EXPECT_EQ(w->parentWidget(), frame) << c.name;
            EXPECT_EQ(w->geometry(), c.rect) << c.name;
            EXPECT_EQ(text(change, c.name), c.text) << c.name;
        }
        // Each of the three password boxes must hide its input and draw it with '*'.
        for (selvana::ui::Control password :
             {passwordWindow::newPasswordBox, passwordWindow::oldPasswordBox,
              passwordWindow::repeatBox}) {
            auto *box = control<QLineEdit>(password);
            EXPECT_EQ(box->echoMode(), QLineEdit::Password);
            EXPECT_EQ(box->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, box),
                      '*');
        }
        // Focus starts in the old password box. Five Tabs visit new, repeat, confirm and cancel,
        // then wrap back to the old box.
        EXPECT_EQ(QApplication::focusWidget(),
                  screenControls.widget(passwordWindow::oldPasswordBox));
        for (selvana::ui::Control next :
             {passwordWindow::newPasswordBox, passwordWindow::repeatBox,
              passwordWindow::confirmButton, passwordWindow::cancelButton,
              passwordWindow::oldPasswordBox}) {
            press(Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), screenControls.widget(next)) << next.name;
        }
    });
}

TEST_F(PasswordWindowTest, WithoutAPasswordFileTheEmptyOldPasswordCreatesIt)
{
    // With no password file, the empty old password is accepted as correct.
    changePassword("", "7");
    EXPECT_EQ(messages, std::vector<std::string>{"密码修改成功"});
    EXPECT_EQ(passwordFileBytes(), encipher("7", stationKey));
    // The length is checked as well as the equality, so a change in how long encipher's output is
    // would still fail the test.
    EXPECT_EQ(passwordFileBytes().size(), 3u);
    // Once the file is written, the empty password no longer logs in; only the new one does.
    EXPECT_FALSE(logsIn(""));
    EXPECT_TRUE(logsIn("7"));
}

TEST_F(PasswordWindowTest, TheRightOldPasswordReplacesItAndTheEmptyOneEmptiesTheFile)
{
    writePasswordFile(encipher("old", stationKey));
    changePassword("old", "密码"); // stored as its code page 936 bytes, as on Windows
    EXPECT_EQ(passwordFileBytes(), "26,36,16,1A,");
    // An empty new password leaves the file with no bytes, and from then on the empty password
    // logs in.
    changePassword("密码", "");
    EXPECT_EQ(passwordFileBytes(), "");
    EXPECT_EQ(messages, (std::vector<std::string>{"密码修改成功", "密码修改成功"}));
    EXPECT_TRUE(logsIn(""));
}

TEST_F(PasswordWindowTest, AWrongOldPasswordChangesNothing)
{
    // The stored password is "Old". The wrong attempts differ by case, by being empty and by a
    // trailing space, and each one must be refused.
    std::string before = encipher("Old", stationKey);
    writePasswordFile(before);
    show([&](QDialog *dialog) {
        // All three attempts are made in one open dialog, so each refusal must leave the window
        // open and ready for the next try.
        for (const char *wrong : {"old", "", "Old "}) {
            messages.clear();
            type(passwordWindow::oldPasswordBox, wrong);
            type(passwordWindow::newPasswordBox, "new");
            type(passwordWindow::repeatBox, "new");
            press(Qt::Key_Return);
            EXPECT_EQ(messages, std::vector<std::string>{"旧密码错误请重新输入"}) << wrong;
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(text(passwordWindow::oldPasswordBox), "") << "typing again must not append";
            EXPECT_EQ(QApplication::focusWidget(),
                      control<QLineEdit>(passwordWindow::oldPasswordBox));
            // Only the old password box is cleared; the new password stays typed.
            EXPECT_EQ(text(passwordWindow::newPasswordBox), "new");
        }
    });
    EXPECT_EQ(passwordFileBytes(), before);
}

// A typo in the new password would lock the staff out: the two must agree.
TEST_F(PasswordWindowTest, TwoDifferentNewPasswordsChangeNothing)
{
    std::string before = encipher("old", stationKey);
    writePasswordFile(before);
    show([&](QDialog *dialog) {
        type(passwordWindow::oldPasswordBox, "old");
        type(passwordWindow::newPasswordBox, "new1");
        type(passwordWindow::repeatBox, "new2");
        press(Qt::Key_Return);
        // When the new and repeat boxes differ, both are cleared, focus goes back to the new
        // password box and the file keeps its bytes.
        EXPECT_EQ(messages, std::vector<std::string>{newPasswordsDifferMessage});
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(text(passwordWindow::newPasswordBox), "") << "both are typed again";
        EXPECT_EQ(text(passwordWindow::repeatBox), "");
        EXPECT_EQ(QApplication::focusWidget(), control<QLineEdit>(passwordWindow::newPasswordBox));
    });
    EXPECT_EQ(passwordFileBytes(), before);
}

TEST_F(PasswordWindowTest, AFailedStoreIsReportedAndKeepsTheWindowAndTheOldPassword)
{
    std::string before = encipher("old", stationKey);
    writePasswordFile(before);
    ReadOnlyFolder readOnly(passwordFolder); // a real read-only mount: dat.ini reads, no write
    ASSERT_TRUE(readOnly.active());
    show([&](QDialog *dialog) {
        type(passwordWindow::oldPasswordBox, "old");
        type(passwordWindow::newPasswordBox, "new");
        type(passwordWindow::repeatBox, "new");
        press(Qt::Key_Return);
        // The failed write is reported, the dialog stays open and the file keeps the old password.
        EXPECT_EQ(messages, std::vector<std::string>{passwordNotStoredMessage});
        EXPECT_TRUE(dialog->isVisible());
    });
    EXPECT_EQ(passwordFileBytes(), before);
}

TEST_F(PasswordWindowTest, AnUnreadablePasswordFileCannotBeReplaced)
{
    ::mkdir(passwordPath.c_str(), 0755); // exists, but is no file that can be read
    show([&](QDialog *dialog) {
        // The repeat box is left empty, which would not match "mine". The unreadable-file message
        // is still expected, so this check comes before the two new passwords are compared.
        type(passwordWindow::oldPasswordBox, "");
        type(passwordWindow::newPasswordBox, "mine");
        press(Qt::Key_Return);
        EXPECT_EQ(messages, std::vector<std::string>{passwordFileUnreadableMessage});
        EXPECT_TRUE(dialog->isVisible());
    });
    struct stat s {
    };
    // The directory is still there, unchanged: nothing was written in its place.
    ASSERT_EQ(::stat(passwordPath.c_str(), &s), 0);
    EXPECT_TRUE(S_ISDIR(s.st_mode));
}

TEST_F(PasswordWindowTest, CancelEscAndTheCloseBoxChangeNothing)
{
    // The three ways out are Cancel, Esc and closing the window. Each is tried in a dialog opened
    // afresh.
    std::function<void(QDialog *)> ways[] = {
        [](QDialog *) { control<QPushButton>(passwordWindow::cancelButton)->click(); },
        [](QDialog *) { press(Qt::Key_Escape); },
        [](QDialog *dialog) { dialog->close(); },
    };
    for (auto &way : ways) {
        bool closedByTheWay = false;
        show([&](QDialog *dialog) {
            // A new password is typed first, so a way out that stored it anyway would leave a
            // password file behind.
            type(passwordWindow::newPasswordBox, "new");
            way(dialog);
            // Visibility is read inside the action, while the dialog is still at hand.
            closedByTheWay = !dialog->isVisible();
        });
        EXPECT_TRUE(closedByTheWay);
    }
    EXPECT_TRUE(messages.empty());
    // No password file exists after any of the three ways out.
    EXPECT_FALSE(services.files.exists(passwordPath));
}
