// The four command keys on a real photo tree: which command each key runs, and the keys
// caught application-wide where no X11 display exists (this test runs on the offscreen platform).
#include "command_hotkeys_fixture.h"
#include "host/station_keys.h"
#include "ui/command_hotkeys.h"
#include "wait.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWindow>

using namespace selvana::host;
using namespace selvana::ui;

namespace
{

// Typed into the main window as the platform delivers keys: to the window, which passes the
// key to its focused widget unless something catches it first.
void typeInto(QWidget *window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(window->windowHandle(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(window->windowHandle(), &release);
}

} // namespace

struct SlotCase {
    int key;
    int index, count; // the position shown afterwards
    std::string message;
    bool firstStaysInOriginals;
};

class CommandSlot : public CommandHotkeys, public ::testing::WithParamInterface<SlotCase>
{
};

TEST_P(CommandSlot, RunsItsCommand)
{
    const SlotCase &c = GetParam();
    runCommandKey(*window, c.key);
    EXPECT_EQ(text(mainWindow::positionStrip), position(c.index, c.count));
    EXPECT_EQ(messages,
              c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    EXPECT_EQ(tree.exists(customer + "/" + first), c.firstStaysInOriginals);
    EXPECT_EQ(tree.exists(customer + "/入库/" + first), !c.firstStaysInOriginals);
}

INSTANTIATE_TEST_SUITE_P(
    EnterDeleteLeftRight, CommandSlot,
    ::testing::Values(SlotCase{virtualKeyEnter, 2, 3, "", false}, // selects: moved into 入库
                      SlotCase{virtualKeyDelete, 1, 3, "原相片禁止删除", true}, // originals kept
                      SlotCase{virtualKeyLeft, 3, 3, "", true},    // previous, wrapping
                      SlotCase{virtualKeyRight, 2, 3, "", true})); // next

// Registers the keys, so it must be the only test of this program that does: a key is taken
// once in a process.
TEST_F(CommandHotkeys, KeysAreCaughtBeforeTheFocusedListWithoutX11)
{
    EXPECT_EQ(registerCommandHotkeys(*window), 4);

    QComboBox *sourceList = showWithSourceListFocused();
    ASSERT_NE(sourceList, nullptr);

    typeInto(window, Qt::Key_Right);
    EXPECT_TRUE(waitUntil([&] { return text(mainWindow::positionStrip) == position(2, 3); }))
        << text(mainWindow::positionStrip);
    typeInto(window, Qt::Key_Left, Qt::KeypadModifier);
    EXPECT_TRUE(waitUntil([&] { return text(mainWindow::positionStrip) == position(1, 3); }))
        << text(mainWindow::positionStrip);
    EXPECT_EQ(text(mainWindow::sourceList), customer);
    typeInto(window, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(waitUntil([&] { return tree.exists(customer + "/入库/" + first); }));
    // With Shift the key is not the command's.
    typeInto(window, Qt::Key_Right, Qt::ShiftModifier);
    screenControls.processEvents();
    EXPECT_EQ(text(mainWindow::positionStrip), position(2, 3)); // the pick keeps its number

    // A station dialog gets the keys as typed.
    QDialog dialog(window);
    auto *edit = new QLineEdit(QStringLiteral("abc"), &dialog);
    (new QVBoxLayout(&dialog))->addWidget(edit);
    dialog.setModal(true);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &dialog; }));
    edit->setFocus();
    edit->setCursorPosition(3);
    typeInto(&dialog, Qt::Key_Left);
    typeInto(&dialog, Qt::Key_Delete);
    screenControls.processEvents();
    EXPECT_EQ(edit->text(), QStringLiteral("ab"));
    EXPECT_EQ(text(mainWindow::positionStrip), position(2, 3)); // the pick keeps its number
    EXPECT_TRUE(messages.empty());
}
