// The login window with real widgets: choosing the customer, the password check, the ways out.
#include "access/password_cipher.h"
#include "access_window_fixture.h"
#include "ui/login_window.h"
#include "ui/login_window_controls.h"
#include "ui/prompt_window_controls.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <cstdio>
#include <sys/stat.h>

using namespace selvana::access;
using namespace selvana::ui;

namespace
{

// Every test passes this to showAndRun, whenShown and the control lookups, so that they address
// the login window and its controls by design name.
const StationWindow login = StationWindow::login;

class LoginWindowTest : public AccessWindowTest
{
  protected:
    // The customer the window returned; none when it was closed without a login.
    std::optional<std::string> loggedInAs;
    // Runs `action` on the dialog while the modal login window is up. loggedInAs gets the return
    // value of showLoginWindow, so each showing overwrites what an earlier one left.
    void show(std::function<void(QDialog *)> action)
    {
        showAndRun(
            login, [this] { loggedInAs = showLoginWindow(session, services); }, action);
    }
};

} // namespace

TEST_F(LoginWindowTest, ControlsAsDesigned)
{
    tree.makeFolder("张三");
    show([&](QDialog *dialog) {
        EXPECT_EQ(dialog->windowTitle(), "密码登入");
        EXPECT_TRUE(dialog->isModal());
        // The outer size includes the frame the platform reports.
        EXPECT_EQ(dialog->frameGeometry().size(), QSize(287, 208));
        // Equal minimum and maximum sizes keep the dialog from being resized.
        EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
        Qt::WindowFlags flags = dialog->windowFlags();
        EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
        EXPECT_EQ(dialog->windowType(), Qt::Window) << "a window of its own, with a taskbar button";
        QRect screen = dialog->screen()->availableGeometry();
        QPoint offCentre = dialog->frameGeometry().center() - screen.center();
        // The window may be off the screen's centre by up to 2 pixels in x and y together, for
        // example (1, 1), which leaves room for rounding when an odd size is centred.
        EXPECT_LE(offCentre.manhattanLength(), 2);

        // Each row gives the design name, the parent's object name ("" for the dialog itself), the
        // geometry relative to that parent, and the expected text, or nullptr where no text is
        // checked.
        struct Control {
            const char *name;
            const char *parent;
            QRect rect;
            const char *text;
        } table[] = {
            {"图片框1", "", {0, 0, 280, 48}, ""},
            {"分组框1", "", {12, 48, 256, 120}, nullptr},
            {"标签4", "分组框1", {24, 20, 48, 24}, "客  户："},
            {"组合框2", "分组框1", {80, 22, 144, 20}, "张三"},
            {"标签2", "分组框1", {16, 51, 64, 24}, "登入密码："},
            {"编辑框1", "分组框1", {80, 51, 144, 20}, ""},
            {"登入按钮", "分组框1", {44, 80, 64, 26}, "登入"},
            {"退出按钮", "分组框1", {144, 80, 64, 26}, "退出"},
        };
        for (const Control &c : table) {
            QWidget *w = screenControls.widget({login, c.name});
            ASSERT_NE(w, nullptr) << c.name;
            // An empty parent name stands for the dialog, so its object name is compared instead.
            EXPECT_EQ(w->parentWidget()->objectName().toStdString(),
                      *c.parent ? c.parent : dialog->objectName().toStdString())
                << c.name;
            EXPECT_EQ(w->geometry(), c.rect) << c.name;
            if (c.text) { // a group box has no text to ask for
                EXPECT_EQ(text(login, c.name), c.text) << c.name;
            }
        }
        EXPECT_TRUE(control<QGroupBox>(loginWindow::frame)->title().isEmpty());
        EXPECT_FALSE(control<QComboBox>(loginWindow::customerList)->isEditable());
        EXPECT_EQ(control<QLabel>(loginWindow::banner)->pixmap().size(), QSize(280, 48));

        auto *box = control<QLineEdit>(loginWindow::passwordBox);
        EXPECT_EQ(box->echoMode(), QLineEdit::Password);
        EXPECT_EQ(box->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, box),
                  '*');
        // The box must accept any password a person could type, not one cut off at a short limit.
        EXPECT_GT(box->maxLength(), 100000);

        // The focus starts in the password box; Tab goes top to bottom and round again.
        EXPECT_EQ(QApplication::focusWidget(), box);
        // Starting in the password box, four Tab presses visit these controls in turn; the last
        // brings the focus back to where it began.
        const selvana::ui::Control order[] = {loginWindow::loginButton, loginWindow::exitButton,
                                              loginWindow::customerList, loginWindow::passwordBox};
        for (selvana::ui::Control next : order) {
            press(Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), screenControls.widget(next)) << next.name;
        }
    });
}

TEST_F(LoginWindowTest, OneCustomerIsChosenAtOnceAndEnterLogsInWithAChinesePassword)
{
    tree.makeFolder("张三");
    writePasswordFile("26,36,16,1A,"); // 密码, as a Windows station writes it
    show([&](QDialog *) {
        // With a single customer folder, that customer is current without any click, so Enter
        // alone logs in.
        EXPECT_EQ(screenControls.index(loginWindow::customerList), 0);
        type(loginWindow::passwordBox, "密码");
        press(Qt::Key_Return);
    });
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(loggedInAs, std::optional<std::string>("张三"));
}

TEST_F(LoginWindowTest, CustomersAppearAsListedAndTheChosenOneIsStored)
{
    // The folders are made out of order, along with a dot folder and a plain file. expected keeps
    // the order of tree.foldersIn and drops dot names, so the list must follow that order and
    // leave out the hidden folder and the file.
    for (const char *folder : {"李四", "张三", ".隐藏", "王五"})
        tree.makeFolder(folder);
    tree.writeFile("文件", "not a folder");
    std::string root = tree.root();
    session.setPhotoRoot(root.substr(0, root.size() - 1)); // as cif.ini may give it
    std::vector<std::string> expected;
    for (const std::string &name : tree.foldersIn(""))
        if (name[0] != '.')
            expected.push_back(name);
    ASSERT_EQ(expected.size(), 3u);

    show([&](QDialog *) {
        auto *list = control<QComboBox>(loginWindow::customerList);
        ASSERT_EQ(list->count(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(list->itemData(i).toByteArray().toStdString(), expected[size_t(i)]);
        EXPECT_EQ(list->currentIndex(), 0);
        list->setCurrentIndex(2);
        control<QPushButton>(loginWindow::loginButton)->click(); // no dat.ini: the empty password
    });
    EXPECT_EQ(session.photoRoot(), root);
    EXPECT_EQ(loggedInAs, std::optional<std::string>(expected[2]));
}

TEST_F(LoginWindowTest, AWrongPasswordKeepsTheWindowOpenWithAnEmptyFocusedBox)
{
    tree.makeFolder("张三");
    writePasswordFile(encipher("Secret", stationKey));
    show([&](QDialog *dialog) {
        // A change of case, a missing letter, a trailing space and an empty entry are all refused,
        // so only the exact text matches.
        for (const char *wrong : {"secret", "SECRET", "Secre", "Secret ", ""}) {
            messages.clear();
            type(loginWindow::passwordBox, wrong);
            press(Qt::Key_Return);
            EXPECT_EQ(messages, std::vector<std::string>{"密码错误请重新输入"}) << wrong;
            EXPECT_TRUE(dialog->isVisible()) << wrong;
            EXPECT_EQ(text(loginWindow::passwordBox), "") << "typing again must not append";
            EXPECT_EQ(QApplication::focusWidget(), control<QLineEdit>(loginWindow::passwordBox));
            EXPECT_FALSE(loggedInAs);
        }
        messages.clear();
        // After five refusals the right password still logs in.
        QTest::keyClicks(QApplication::focusWidget(), "Secret"); // no limit on attempts
        press(Qt::Key_Return);
    });
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(loggedInAs, std::optional<std::string>("张三"));
}

TEST_F(LoginWindowTest, NoCustomerToChooseIsRefusedBeforeThePasswordIsRead)
{
    // An unreadable dat.ini would give a message of its own: it must not even be read.
    ::mkdir(passwordPath.c_str(), 0755);
    // A directory stands where dat.ini should be, so reading it would fail with a message of its
    // own. The only message seen is the one about choosing a customer, which shows that check runs
    // first.
    show([&](QDialog *dialog) {
        // Index -1: with no customer folders, the list is empty.
        EXPECT_EQ(screenControls.index(loginWindow::customerList), -1);
        control<QPushButton>(loginWindow::loginButton)->click();
        EXPECT_EQ(messages, std::vector<std::string>{"选择客户再登陆"});
        EXPECT_TRUE(dialog->isVisible());
    });
    EXPECT_FALSE(loggedInAs);
}

TEST_F(LoginWindowTest, AnUnreadablePasswordFileLetsNobodyIn)
{
    tree.makeFolder("张三");
    ::mkdir(passwordPath.c_str(), 0755); // exists, but is no file that can be read
    show([&](QDialog *dialog) {
        // Both an empty and a typed password get the unreadable-file message, and nobody gets in.
        for (const char *typed : {"", "x"}) {
            messages.clear();
            type(loginWindow::passwordBox, typed);
            press(Qt::Key_Return);
            EXPECT_EQ(messages, std::vector<std::string>{passwordFileUnreadableMessage});
            EXPECT_TRUE(dialog->isVisible());
        }
    });
    EXPECT_FALSE(loggedInAs);
}

TEST_F(LoginWindowTest, EscAndTheCloseBoxCloseWithoutLoggingIn)
{
    tree.makeFolder("张三");
    // These are the two ways out, with Esc on the dialog and close() as the close box sends it;
    // each runs in a fresh showing.
    std::function<void(QDialog *)> ways[] = {
        [](QDialog *) { press(Qt::Key_Escape); },
        [](QDialog *dialog) { dialog->close(); }, // what the close box sends
    };
    for (auto &way : ways) {
        // The visibility is recorded inside the action because the dialog is gone once show
        // returns.
        bool closedByTheWay = false;
        show([&](QDialog *dialog) {
            type(loginWindow::passwordBox, "x");
            way(dialog);
            closedByTheWay = !dialog->isVisible();
        });
        EXPECT_TRUE(closedByTheWay);
        // A closed window returns no customer, and loggedInAs stays empty after each way out.
        EXPECT_FALSE(loggedInAs);
        EXPECT_TRUE(messages.empty());
    }
}

TEST_F(LoginWindowTest, EveryShowingStartsAfresh)
{
    tree.makeFolder("张三");
    // The first showing leaves typed text behind. The second must show an empty box and both
    // customers, so the list is read from disk again each time.
    show([&](QDialog *) { type(loginWindow::passwordBox, "typed"); });
    tree.makeFolder("李四");
    show([&](QDialog *) {
        EXPECT_EQ(text(loginWindow::passwordBox), "");
        EXPECT_EQ(screenControls.itemCount(loginWindow::customerList), 2);
    });
}

TEST_F(LoginWindowTest, TheExitButtonEndsTheProcessWithCodeZeroThroughTheCleanUp)
{
    tree.makeFolder("张三");
    // The block runs in a child process. If showLoginWindow returns instead of exiting,
    // std::_Exit(3) gives code 3, and "clean-up ran" on stderr shows that the exit went through
    // the clean-up hook.
    EXPECT_EXIT(
        {
            services.process.setExitCleanUp([] { std::fprintf(stderr, "clean-up ran\n"); });
            whenShown(login,
                      [](QDialog *) { control<QPushButton>(loginWindow::exitButton)->click(); });
            showLoginWindow(session, services);
            std::fprintf(stderr, "the window returned\n");
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "clean-up ran");
}

// During 更改客户 a customer is logged in: 退出 asks for the station password first.
TEST_F(LoginWindowTest, TheExitButtonAsksForThePasswordWhileACustomerIsLoggedIn)
{
    tree.makeFolder("张三");
    writePasswordFile(encipher("staff", stationKey));
    // With a customer open, the exit button first asks for the station password.
    session.openCustomer("张三"); // logged in
    const StationWindow prompt = StationWindow::passwordPrompt;
    show([&](QDialog *dialog) {
        bool asked = false;
        // The handler is registered before the click that opens the prompt. The wrong password
        // "customer" leaves the prompt up with a message, and 取消 returns to a login window that is
        // still shown.
        whenShown(prompt, [&](QDialog *passwordWindow) {
            asked = true;
            EXPECT_EQ(passwordWindow->windowTitle(), "退出");
            type(passwordPrompt::passwordBox, "customer");
            press(Qt::Key_Return);
            EXPECT_EQ(messages, std::vector<std::string>{"密码错误请重新输入"});
            EXPECT_TRUE(passwordWindow->isVisible());
            control<QPushButton>(passwordPrompt::cancelButton)->click(); // 取消
        });
        control<QPushButton>(loginWindow::exitButton)->click();
        EXPECT_TRUE(asked);
        EXPECT_TRUE(dialog->isVisible()) << "the station goes on";
    });
    // The second half runs in a child process because the right password ends it: the prompt
    // accepts "staff", and the process exits with code 0 through the clean-up.
    EXPECT_EXIT(
        {
            services.process.setExitCleanUp([] { std::fprintf(stderr, "clean-up ran\n"); });
            whenShown(login, [](QDialog *) {
                // The prompt's handler is set inside the login window's handler, so it is ready
                // before the exit click opens the prompt.
                whenShown(StationWindow::passwordPrompt, [](QDialog *) {
                    type(passwordPrompt::passwordBox, "staff");
                    press(Qt::Key_Return);
                });
                control<QPushButton>(loginWindow::exitButton)->click();
            });
            showLoginWindow(session, services);
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "clean-up ran");
}
