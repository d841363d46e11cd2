// What a customer sees under a real X server and window manager, checked on drawn pixels: the
// folder lists closed and opened, the message box, and which window stays on top while a
// message is open.
#include "access/password_cipher.h"
#include "access_window_fixture.h"
#include "catalogue/photo_catalogue.h"
#include "host/station_keys.h"
#include "ui/command_hotkeys.h"
#include "ui/login_window.h"
#include "ui/main_window.h"
#include "ui/main_window_controls.h"
#include "ui/password_window.h"
#include "ui/station_colours.h"
#include "ui/station_commands.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace selvana::host;
using namespace selvana::catalogue;
using namespace selvana::access;
using namespace selvana::ui;

namespace
{

bool near(QColor a, QColor b, int tolerance = 8)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Shares of the pixels of `area` in `image`: the strip's blue; white or a blend of white into
// that blue (its red rises); and anything else, which neither white nor blue text on the
// strip's blue can give (dark text, a grey gradient: their blue falls).
struct Shares {
    double blue = 0, white = 0, other = 0;
};
Shares colourShares(const QImage &image, QRect area)
{
    int blue = 0, white = 0, other = 0, all = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            QColor c = image.pixelColor(x, y);
            blue += near(c, stripBlue);
            white += c.red() >= 128;
            other += c.blue() < stripBlue.blue() - 16;
            ++all;
        }
    return {double(blue) / all, double(white) / all, double(other) / all};
}

// Saves a picture of what was checked beside the test's output, for a person to look at.
void keep(const QImage &image, const char *name)
{
    if (const char *folder = std::getenv("SELVANA_SHOTS"))
        image.save(QString::fromUtf8(folder) + "/" + QString::fromUtf8(name) + ".png");
}

// The X server's own stacking order of the top-level (window manager frame) windows.
class Stacking
{
  public:
    Stacking() : connection_(xcb_connect(nullptr, nullptr)) {}
    ~Stacking() { xcb_disconnect(connection_); }
    Stacking(const Stacking &) = delete;
    Stacking &operator=(const Stacking &) = delete;

    // Position from the bottom of the frame holding `widget`'s window; -1 when not found.
    int level(QWidget *widget) const
    {
        xcb_window_t top = frameOf(static_cast<xcb_window_t>(widget->winId()));
        std::vector<xcb_window_t> order = children(root());
        auto at = std::find(order.begin(), order.end(), top);
        return at == order.end() ? -1 : int(at - order.begin());
    }

    // Whether the window of `widget` is mapped (viewable) on the server.
    bool viewable(QWidget *widget) const
    {
        auto cookie = xcb_get_window_attributes(connection_, xcb_window_t(widget->winId()));
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
            xcb_get_window_attributes_reply(connection_, cookie, nullptr), &std::free);
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }

  private:
    xcb_connection_t *connection_;

    xcb_window_t root() const
    {
        return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }

    std::vector<xcb_window_t> children(xcb_window_t window) const
    {
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr),
            &std::free);
        if (!tree)
            return {};
        xcb_window_t *first = xcb_query_tree_children(tree.get());
        return {first, first + xcb_query_tree_children_length(tree.get())};
    }

    xcb_window_t frameOf(xcb_window_t window) const
    {
        for (;;) {
            std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
                xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr),
                &std::free);
            if (!tree || tree->parent == tree->root || tree->parent == XCB_NONE)
                return window;
            window = tree->parent;
        }
    }
};

QDialog *openMessageBox()
{
    return qobject_cast<QDialog *>(QApplication::activeModalWidget()) &&
                   QApplication::activeModalWidget()->objectName() ==
                       QString::fromUtf8(messageBoxName)
               ? qobject_cast<QDialog *>(QApplication::activeModalWidget())
               : nullptr;
}

// Runs `action` on the station's message box once it is shown and active.
void whenMessageShown(std::function<void(QDialog *)> action)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, action] {
        QDialog *box = openMessageBox();
        if (!box || !box->isVisible() || QApplication::activeWindow() != box)
            return;
        poll->stop();
        poll->deleteLater();
        QPointer<QDialog> guard(box);
        action(box);
        if (guard && guard->isVisible())
            guard->reject();
    });
    poll->start(10);
}

// The main window full-screen, on a logged-in customer with real messages (no recording seam).
class StationLook : public AccessWindowTest
{
  protected:
    selvana::ui::MainWindow *window = nullptr;

    void SetUp() override
    {
        AccessWindowTest::SetUp();
        services.messages.setHandler(nullptr);
        screenControls.setThemedDrawing(1);
        window = new selvana::ui::MainWindow(session, services);
        for (const char *folder : {"张三/入库", "张三/精修"})
            tree.makeFolder(folder);
        tree.writePhoto("张三/a.jpg", QSize(400, 300), Qt::darkGreen);
        tree.writePhoto("张三/b.jpg", QSize(400, 300), Qt::darkGreen);
    }

    void TearDown() override
    {
        delete window;
        screenControls.setThemedDrawing(0);
        AccessWindowTest::TearDown();
    }

    void showStation()
    {
        window->commands().showCustomer("张三");
        window->showFullScreenOnPrimary();
        ASSERT_TRUE(waitUntil([this] { return window->isVisible() && window->isActiveWindow(); }));
    }

    QComboBox *list(Control control) const
    {
        return qobject_cast<QComboBox *>(screenControls.widget(control));
    }
};

} // namespace

TEST_F(StationLook, FolderListsAreWhiteOnTheStripBlueClosedAndOpened)
{
    showStation();
    QImage shot = window->grab().toImage();
    keep(shot, "main-window");
    for (Control folders : {mainWindow::sourceList, mainWindow::projectList}) {
        const char *name = folders.name;
        QComboBox *combo = list(folders);
        ASSERT_NE(combo, nullptr);
        ASSERT_GE(combo->currentIndex(), 0) << name;
        // The text area: inside the border, left of the drop-down button.
        QRect text =
            QRect(combo->mapTo(window, QPoint(0, 0)), combo->size()).adjusted(1, 1, -20, -1);
        Shares closed = colourShares(shot, text);
        EXPECT_GT(closed.blue, 0.7) << name << ": the background is the solid strip blue";
        EXPECT_GT(closed.white, 0.005) << name << ": the chosen folder is written";
        EXPECT_EQ(closed.other, 0) << name << ": in white, on nothing but the blue";

        combo->showPopup();
        QWidget *popup = combo->view()->window();
        ASSERT_TRUE(waitUntil([popup] { return popup->isVisible(); })) << name;
        QImage opened = popup->grab().toImage();
        keep(opened, name);
        Shares all = colourShares(opened, opened.rect());
        EXPECT_GT(all.blue, 0.4) << name << ": the opened list is the strip blue, not white";
        // The chosen item is marked in reverse: its row is white across most of the list.
        QRect chosen = combo->view()->visualRect(combo->view()->currentIndex());
        chosen.translate(combo->view()->viewport()->mapTo(popup, QPoint(0, 0)));
        Shares row = colourShares(opened, chosen.intersected(opened.rect()));
        EXPECT_GT(row.white, 0.6) << name << ": the chosen item is marked";
        EXPECT_LT(row.white, 0.99) << name << ": its text is drawn on the white";
        combo->hidePopup();
        ASSERT_TRUE(waitUntil([popup] { return !popup->isVisible(); }));
    }
}

TEST_F(StationLook, MessageBoxShowsItsTitleWholeAndOneButtonThatEnterOrEscCloses)
{
    showStation();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        bool shown = false;
        whenMessageShown([&](QDialog *box) {
            shown = true;
            keep(box->grab().toImage(), "message-box");
            EXPECT_EQ(box->windowTitle(), QString::fromUtf8("信息："));
            QList<QPushButton *> buttons = box->findChildren<QPushButton *>();
            ASSERT_EQ(buttons.size(), 1);
            EXPECT_EQ(buttons[0]->text(), QString::fromUtf8("确定"));
            EXPECT_TRUE(buttons[0]->icon().isNull());
            for (QLabel *label : box->findChildren<QLabel *>())
                EXPECT_TRUE(label->pixmap().isNull()) << "no icon in the box";
            // Room for the title beside the window manager's buttons, and for the text.
            QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
            EXPECT_GE(box->width(), 240);
            EXPECT_GE(box->width(), title.horizontalAdvance(box->windowTitle()) + 3 * 24);
            // Centred as Qt knows the box's frame: the window manager frames it in its own time,
            // and Qt does not always hear of the frame while the box is open.
            EXPECT_TRUE(waitUntil(
                [&] {
                    QPoint offCentre = box->frameGeometry().center() - window->geometry().center();
                    return offCentre.manhattanLength() <= 2;
                },
                20000))
                << "the box is centred over the main window";
            QTest::keyClick(QApplication::focusWidget(), key);
            EXPECT_TRUE(waitUntil([box] { return !box->isVisible(); })) << key;
        });
        window->commands().deleteCurrent(); // in the originals: "原相片禁止删除"
        EXPECT_TRUE(shown);
    }
}

TEST_F(StationLook, AKeyRepeatedWhileAMessageIsOpenOpensNoSecondOneAndChangesNothing)
{
    showStation();
    registerCommandHotkeys(*window);
    int boxesSeen = 0;
    std::string shownBefore;
    whenMessageShown([&](QDialog *box) {
        shownBefore = session.photoList()[size_t(session.position() - 1)];
        // Presses that arrive before the box has the keyboard, as from a held Delete key.
        for (int i = 0; i < 8; ++i) {
            runCommandKey(*window, virtualKeyDelete); // Delete
            runCommandKey(*window, virtualKeyRight);  // Right
        }
        screenControls.processEvents();
        for (QWidget *w : QApplication::topLevelWidgets())
            boxesSeen += w->isVisible() && w->objectName() == QString::fromUtf8(messageBoxName);
        box->accept();
    });
    window->commands().deleteCurrent();
    EXPECT_EQ(boxesSeen, 1);
    EXPECT_EQ(session.photoList()[size_t(session.position() - 1)], shownBefore);
    EXPECT_TRUE(tree.exists("张三/a.jpg") && tree.exists("张三/b.jpg"));
}

TEST_F(StationLook, AMessageKeepsItsDialogVisibleAboveTheMainWindowAndTheBoxCentredOnIt)
{
    showStation();
    writePasswordFile(encipher("Secret", stationKey));
    struct Case {
        StationWindow window;
        std::function<void()> showIt;
        Control box;
        Control submit;
    } cases[] = {
        {StationWindow::login, [this] { showLoginWindow(session, services); },
         loginWindow::passwordBox, loginWindow::loginButton},
        {StationWindow::passwordChange, [this] { showPasswordChangeWindow(services.messages); },
         passwordWindow::oldPasswordBox, passwordWindow::confirmButton},
    };
    Stacking stacking;
    for (const Case &c : cases) {
        bool checked = false;
        whenShown(c.window, [&](QDialog *dialog) {
            type(c.box, "wrong");
            whenMessageShown([&](QDialog *box) {
                checked = true;
                keep(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), "dialog-message");
                EXPECT_TRUE(dialog->isVisible());
                EXPECT_TRUE(stacking.viewable(dialog));
                // The window manager restacks in its own time (once, in a loaded run, the box
                // was read on screen before the dialog had been raised over the main window).
                waitUntil([&] {
                    return stacking.level(dialog) > stacking.level(window) &&
                           stacking.level(box) > stacking.level(dialog);
                });
                int main = stacking.level(window);
                int below = stacking.level(dialog);
                int above = stacking.level(box);
                EXPECT_GE(main, 0);
                EXPECT_GT(below, main) << "the dialog stays above the main window";
                EXPECT_GT(above, below) << "the box is above the dialog";
                EXPECT_TRUE(waitUntil([&] {
                    QPoint offCentre =
                        box->frameGeometry().center() - dialog->frameGeometry().center();
                    return offCentre.manhattanLength() <= 2;
                })) << "the box is centred over the dialog";
                press(Qt::Key_Return);
            });
            control<QPushButton>(c.submit)->click();
            EXPECT_TRUE(checked);
            // Typing again starts afresh in the emptied box, which has the focus.
            QLineEdit *edit = control<QLineEdit>(c.box);
            EXPECT_EQ(edit->text(), QString());
            EXPECT_TRUE(waitUntil([edit] { return edit->hasFocus(); }));
            dialog->reject();
        });
        c.showIt();
        EXPECT_TRUE(checked);
    }
}
