// Undoing selects and deletes through the main window on real photo trees: every file back where
// it was (the whole customer folder compared byte for byte) and the window's view as before. The
// undos the session refuses are plain session tests (tst_session_undo.cpp).
#include "catalogue/photo_catalogue.h"
#include "station_fixture.h"
#include "ui/station_commands.h"

#include <QTest>
#include <map>

using namespace selvana::catalogue;
using namespace selvana::ui;

namespace
{

using TreeContents = std::map<std::string, std::string>;

// Fixture for every test below: builds the photo tree, shows the customer with the 入库 project
// chosen and a picture shown, then clears the messages so that setup output never counts against
// the tests' checks for an empty message list.
class Undo : public StationTest
{
  protected:
    // 张三's small shoot (PhotoTree::writeSmallShoot).
    void SetUp() override
    {
        StationTest::SetUp();
        tree.writeSmallShoot(customer);
        commands.showCustomer(customer);
        choose(mainWindow::projectList, customer + "/入库");
        EXPECT_TRUE(waitForShownPicture());
        messages.clear();
    }

    TreeContents contents() const { return tree.contentsOf(customer); }

    // The view as the customer sees it: folder, photo, position, counters, marker.
    std::vector<std::string> view() const
    {
        return {text(mainWindow::sourceList),         shownName(),
                text(mainWindow::positionStrip),      text(mainWindow::totalLabel),
                text(mainWindow::selectedCountLabel), text(mainWindow::selectedMarker)};
    }

    // The view without the position text: a folder listed afresh has the file system's order.
    std::vector<std::string> viewInAnyOrder() const
    {
        std::vector<std::string> shown = view();
        // Index 2 is the position strip in view()'s order; reordering view() must move this index
        // with it.
        shown.erase(shown.begin() + 2);
        return shown;
    }

    // Chooses the source only when it is not already listed, then steps forward until the session
    // reports the requested position. A position the folder never reaches keeps the loop running,
    // so callers pass positions the folder has.
    void goTo(const std::string &source, int position)
    {
        if (text(mainWindow::sourceList) != customer + source)
            choose(mainWindow::sourceList, customer + source);
        while (session.position() != position)
            commands.showNext();
        // A failed ASSERT here returns only from goTo, and the calling test goes on.
        ASSERT_TRUE(waitForShownPicture());
    }
};

enum class Command { select, remove };

// One parameterised undo scenario; source, project and clashFolder are appended to the customer
// folder, so an empty string means the customer folder itself.
struct UndoCase {
    const char *what;
    const char *source;  // under the customer folder
    const char *project; // under the customer folder
    Command command;
    // Puts a different photo under the shown photo's name where the command will meet it.
    const char *clashFolder;
    // The size of the FileMoves the command must return.
    size_t moves;
};

// Makes gtest show the case's description when a parameterised test fails.
void PrintTo(const UndoCase &c, std::ostream *out)
{
    *out << c.what;
}

class UndoEveryCase : public Undo, public ::testing::WithParamInterface<UndoCase>
{
};

const UndoCase undoCases[] = {
    {"select moves from the originals", "", "入库", Command::select, nullptr, 1},
    {"select keeps the photo it would replace", "", "入库", Command::select, "/入库", 2},
    {"select copies from 入库", "/入库", "精修", Command::select, nullptr, 1},
    {"select copies over a kept photo", "/入库", "精修", Command::select, "/精修", 2},
    {"delete in 入库 moves back", "/入库", "入库", Command::remove, nullptr, 1},
    {"delete in 入库 keeps the original it would replace", "/入库", "入库", Command::remove, "", 2},
    {"delete elsewhere keeps in .回收站", "/精修", "入库", Command::remove, nullptr, 1},
    {"delete elsewhere under a number in .回收站", "/精修", "入库", Command::remove, "/.回收站", 1},
};

} // namespace

TEST_P(UndoEveryCase, PutsEveryFileBackAndShowsThePhotoAgain)
{
    const UndoCase &c = GetParam();
    choose(mainWindow::projectList, customer + "/" + c.project);
    goTo(c.source, 2);
    std::string name = shownName();
    // The clash photo is an 8×8 black picture under the shown photo's name, so its bytes differ
    // from the shown photo while the name collides.
    if (c.clashFolder) {
        tree.makeFolder(customer + c.clashFolder);
        tree.writePhoto(customer + c.clashFolder + "/" + name, QSize(8, 8), Qt::black);
        // Choosing the project again makes the counters and marker take in the new photo before
        // the view is recorded.
        choose(mainWindow::projectList, customer + "/" + c.project); // counted and marked afresh
    }
    // Taken after the clash is written, so the clashing photo is part of the state undo must
    // restore.
    TreeContents before = contents();
    std::vector<std::string> viewBefore = view();

    selvana::files::FileMoves moves =
        c.command == Command::select ? commands.selectCurrent() : commands.deleteCurrent();
    ASSERT_EQ(moves.size(), c.moves);
    // Guarantees the command changed the tree, so the equality after undo proves something.
    ASSERT_NE(contents(), before);
    // Only messages raised by the undo are checked below.
    messages.clear();

    EXPECT_TRUE(commands.undoLast());
    EXPECT_EQ(contents(), before);
    EXPECT_EQ(view(), viewBefore);
    EXPECT_TRUE(waitForShownPicture());
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    // One command, one undo: nothing may remain on the undo stack.
    EXPECT_EQ(session.undoableCommands(), 0u);
}

// Cases are named by index because gtest parameter names accept only letters, digits and
// underscores, which the descriptions do not meet.
INSTANTIATE_TEST_SUITE_P(Commands, UndoEveryCase, ::testing::ValuesIn(undoCases),
                         [](const auto &info) { return std::to_string(info.index); });

TEST_F(Undo, GoesBackThroughTheWholeSessionOneCommandAPress)
{
    TreeContents start = contents();
    std::vector<std::string> viewAtStart = view();
    std::vector<TreeContents> after;
    std::vector<std::vector<std::string>> viewsBefore;
    // Records the view just before each command and the tree just after it, so every undo can be
    // checked against its neighbours.
    auto run = [&](const std::string &source, int position, Command command) {
        goTo(source, position);
        viewsBefore.push_back(viewInAnyOrder());
        if (command == Command::select)
            commands.selectCurrent();
        else
            commands.deleteCurrent();
        after.push_back(contents());
    };
    run("", 3, Command::select);
    run("", 1, Command::select);
    run("/入库", 2, Command::remove);
    run("/精修", 1, Command::remove);
    EXPECT_EQ(session.undoableCommands(), 4u);

    // Runs i from 3 down to 0; undoing command i+1 must leave the tree as it was after command i,
    // e.g. i=3 undoes the fourth command and expects after[2], while i=0 expects the starting
    // tree.
    for (size_t i = after.size(); i-- > 0;) {
        EXPECT_TRUE(commands.undoLast());
        EXPECT_EQ(contents(), i == 0 ? start : after[i - 1]) << "undo of command " << i + 1;
        EXPECT_EQ(viewInAnyOrder(), viewsBefore[i]) << "undo of command " << i + 1;
    }
    EXPECT_EQ(contents(), start);
    EXPECT_EQ(view()[0], viewAtStart[0]);
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    // The stack is empty now: undo returns false and the nothing-to-undo message is the only one
    // raised, since the list was empty just before.
    EXPECT_FALSE(commands.undoLast());
    EXPECT_EQ(messages, std::vector<std::string>{selvana::catalogue::nothingToUndoMessage});
}

TEST_F(Undo, AnotherFolderChosenSinceGoesBackToThePhotosFolder)
{
    goTo("", 2);
    std::vector<std::string> viewBefore = viewInAnyOrder();
    commands.selectCurrent();
    // Switching folders after the command; undo must bring back the photos folder and its photo.
    choose(mainWindow::sourceList, customer + "/精修");
    EXPECT_TRUE(commands.undoLast());
    EXPECT_EQ(viewInAnyOrder(), viewBefore);
    EXPECT_TRUE(waitForShownPicture());
}

TEST_F(Undo, CtrlZAndBackspaceAreKeysOfTheMainWindow)
{
    window->show();
    window->activateWindow();
    // Key clicks reach the window's shortcuts only once it is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    TreeContents start = contents();
    commands.selectCurrent();
    commands.selectCurrent();
    // Two selects are on the stack; Backspace undoes one and Ctrl+Z the other.
    QTest::keyClick(window, Qt::Key_Backspace);
    EXPECT_EQ(session.undoableCommands(), 1u);
    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(session.undoableCommands(), 0u);
    EXPECT_EQ(contents(), start);
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
}
