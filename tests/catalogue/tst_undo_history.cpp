// Undoing selects and deletes through real photo trees: every file back where it was (the whole
// customer folder compared byte for byte), the photo back in its list and shown, and the undos
// that must change nothing because another station changed the files.
#include "catalogue/photo_catalogue.h"
#include "station_fixture.h"
#include "ui/station_commands.h"

#include <QDir>
#include <QDirIterator>
#include <QTest>
#include <functional>
#include <map>
#include <tuple>

namespace
{

// Every file under a folder (hidden ones too), by relative path, with its bytes; links are
// listed as "link -> target" so that a link and a file never compare equal.
using TreeContents = std::map<std::string, std::string>;

class Undo : public StationTest
{
  protected:
    // 张三 with four photos in the originals (o1.jpg ...), three in 入库 (s1.jpg ...) and two
    // in 精修 (r1.jpg, r2.jpg).
    void SetUp() override
    {
        // The base set-up runs first because everything below uses `tree`, `customer` and the
        // session it prepares.
        StationTest::SetUp();
        tree.makeFolder(customer + "/入库");
        tree.makeFolder(customer + "/精修");
        // Each row names a folder under the customer, a name prefix and a count. "" is the
        // customer folder itself, so `{"/入库", "s", 3}` writes s1.jpg, s2.jpg and s3.jpg under 入库.
        const std::tuple<const char *, const char *, int> folders[] = {
            {"", "o", 4}, {"/入库", "s", 3}, {"/精修", "r", 2}};
        // The hue steps 35 for each of the nine photos (35, 70, … 315) and stays under 360. Every
        // photo therefore has its own bytes, and a photo put back in the wrong place fails the
        // byte comparison.
        int hue = 0;
        for (const auto &[folder, prefix, count] : folders)
            for (int i = 1; i <= count; ++i)
                tree.writePhoto(customer + folder + "/" + prefix + std::to_string(i) + ".jpg",
                                QSize(40, 30), QColor::fromHsv(hue += 35, 200, 200));
        // Opens the customer, chooses 入库 in 组合框1 and waits for the first picture. Clearing
        // `messages` lets each test check only what its own steps reported.
        showCustomer(stationSession(), customer);
        choose("组合框1", customer + "/入库");
        EXPECT_TRUE(waitForShownPicture());
        messages.clear();
    }

    // Only files are listed, not folders, so a folder a command created and an undo emptied again
    // (such as .回收站) leaves the snapshot equal to the one taken before.
    TreeContents contents() const
    {
        TreeContents files;
        QString top = QString::fromStdString(tree.path(customer));
        QDirIterator it(top, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFileInfo file(it.next());
            // Keys are relative to the customer folder, for example "入库/s1.jpg", so the same
            // layout compares equal whatever the temporary root is.
            std::string relative = QDir(top).relativeFilePath(file.filePath()).toStdString();
            files[relative] = file.isSymLink() ? "link -> " + file.symLinkTarget().toStdString()
                                               : tree.readFile(customer + "/" + relative);
        }
        return files;
    }

    // The view as the customer sees it: folder, photo, position, counters, marker.
    std::vector<std::string> view() const
    {
        // The order matters: `viewInAnyOrder` drops the entry at index 2, which is 标签7.
        return {text("组合框2"), shownName(),   text("标签7"),
                text("标签1"),   text("标签2"), text("透明标签1")};
    }

    // The view without the position text: a folder listed afresh has the file system's order.
    std::vector<std::string> viewInAnyOrder() const
    {
        std::vector<std::string> shown = view();
        // Removes the third entry, 标签7, and keeps the folder, photo, counters and marker.
        shown.erase(shown.begin() + 2);
        return shown;
    }

    // Switches 组合框2 only when it shows another folder, then steps with `showNext` until the
    // session reports `position`. That position must be one `showNext` can reach, because the loop
    // has no other exit.
    void goTo(const std::string &source, int position)
    {
        if (text("组合框2") != customer + source)
            choose("组合框2", customer + source);
        while (stationSession().position() != position)
            showNext(stationSession());
        // A fatal assertion in a helper returns only from `goTo`. The calling test goes on, but it
        // is already marked failed.
        ASSERT_TRUE(waitForShownPicture());
    }
};

enum class Command { select, remove };

// One row of the parameterised undo test: where the shown photo lies, which project is chosen,
// which command runs, and how many file moves the command must report.
struct UndoCase {
    const char *what;
    const char *source;  // under the customer folder
    const char *project; // under the customer folder
    Command command;
    // Puts a different photo under the shown photo's name where the command will meet it.
    const char *clashFolder;
    // The number of moves the command reports: 1 for a plain move or copy, 2 when a clashing photo
    // is kept out of the way first.
    size_t moves;
};

// Googletest prints a parameter through this overload, so a failure names the case by `what`
// instead of dumping its bytes.
void PrintTo(const UndoCase &c, std::ostream *out)
{
    *out << c.what;
}

class UndoEveryCase : public Undo, public ::testing::WithParamInterface<UndoCase>
{
};

// `source` and `clashFolder` are appended to the customer folder: "" means the originals
// themselves and nullptr means no clash. The clash in .回收站 still counts 1 move, because the kept
// file takes a numbered name (see the `keepFile` test with "a (2).jpg") instead of moving the
// other one away.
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
    // Steps: choose the project, show the second photo of the source folder, optionally plant a
    // clash, snapshot the tree and view, run the command, undo it, and require both snapshots
    // back.
    const UndoCase &c = GetParam();
    choose("组合框1", customer + "/" + c.project);
    goTo(c.source, 2);
    std::string name = shownName();
    if (c.clashFolder) {
        tree.makeFolder(customer + c.clashFolder);
        // An 8×8 black picture differs from all nine coloured photos, so the comparison can tell
        // it apart from the photo under the same name.
        tree.writePhoto(customer + c.clashFolder + "/" + name, QSize(8, 8), Qt::black);
        choose("组合框1", customer + "/" + c.project); // counted and marked afresh
    }
    TreeContents before = contents();
    std::vector<std::string> viewBefore = view();

    FileMoves moves = c.command == Command::select ? selectCurrent(stationSession())
                                                   : deleteCurrent(stationSession());
    ASSERT_EQ(moves.size(), c.moves);
    // Proves the command changed the tree, so that the equality after the undo is not trivially
    // true.
    ASSERT_NE(contents(), before);
    // Cleared so that the emptiness check below covers only what the undo said.
    messages.clear();

    EXPECT_TRUE(undoLast(stationSession()));
    EXPECT_EQ(contents(), before);
    // The whole view, position text included, must match: the undo shows the same photo in the
    // same place of the list.
    EXPECT_EQ(view(), viewBefore);
    EXPECT_TRUE(waitForShownPicture());
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    // A successful undo removes its command from the history, leaving none from this case.
    EXPECT_EQ(stationSession().undoableCommands(), 0u);
}

// Test names use the row index because the `what` texts contain spaces and non-ASCII, which
// googletest does not allow in parameter names.
INSTANTIATE_TEST_SUITE_P(Commands, UndoEveryCase, ::testing::ValuesIn(undoCases),
                         [](const auto &info) { return std::to_string(info.index); });

TEST_F(Undo, GoesBackThroughTheWholeSessionOneCommandAPress)
{
    TreeContents start = contents();
    std::vector<std::string> viewAtStart = view();
    // `after[i]` is the tree after command i + 1, and `viewsBefore[i]` the view just before that
    // command.
    std::vector<TreeContents> after;
    std::vector<std::vector<std::string>> viewsBefore;
    auto run = [&](const std::string &source, int position, Command command) {
        goTo(source, position);
        // Compared without the position text, because an undo lists the folder afresh in the file
        // system's order.
        viewsBefore.push_back(viewInAnyOrder());
        if (command == Command::select)
            selectCurrent(stationSession());
        else
            deleteCurrent(stationSession());
        after.push_back(contents());
    };
    // After the photo at position 3 is selected, the originals keep three photos, so position 1 is
    // still reachable for the second select.
    run("", 3, Command::select);
    run("", 1, Command::select);
    run("/入库", 2, Command::remove);
    run("/精修", 1, Command::remove);
    EXPECT_EQ(stationSession().undoableCommands(), 4u);

    // `i-- > 0` counts an unsigned index down without wrapping: with four commands, i takes 3, 2,
    // 1, 0, undoing the newest command first.
    for (size_t i = after.size(); i-- > 0;) {
        EXPECT_TRUE(undoLast(stationSession()));
        // After undoing command i + 1, the tree must be as it was after command i, or as at the
        // start once i is 0.
        EXPECT_EQ(contents(), i == 0 ? start : after[i - 1]) << "undo of command " << i + 1;
        EXPECT_EQ(viewInAnyOrder(), viewsBefore[i]) << "undo of command " << i + 1;
    }
    EXPECT_EQ(contents(), start);
    EXPECT_EQ(view()[0], viewAtStart[0]);
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    // With the history empty, undo returns false and reports `nothingToUndoMessage` exactly once.
    EXPECT_FALSE(undoLast(stationSession()));
    EXPECT_EQ(messages, std::vector<std::string>{catalogue::nothingToUndoMessage});
}

TEST_F(Undo, AnotherFolderChosenSinceGoesBackToThePhotosFolder)
{
    // Selects the second original, then shows another folder before undoing. The undo must show
    // the photo's own folder again, not the one chosen last.
    goTo("", 2);
    std::vector<std::string> viewBefore = viewInAnyOrder();
    selectCurrent(stationSession());
    choose("组合框2", customer + "/精修");
    EXPECT_TRUE(undoLast(stationSession()));
    EXPECT_EQ(viewInAnyOrder(), viewBefore);
    EXPECT_TRUE(waitForShownPicture());
}

TEST_F(Undo, ANewCustomerSessionHasNothingToUndo)
{
    selectCurrent(stationSession());
    ASSERT_EQ(stationSession().undoableCommands(), 1u);
    // Opening the customer again starts a new session, whose history is empty even though a select
    // was done before.
    showCustomer(stationSession(), customer); // the customer opened again after 更改客户
    EXPECT_FALSE(undoLast(stationSession()));
    EXPECT_EQ(messages, std::vector<std::string>{catalogue::nothingToUndoMessage});
}

namespace
{

// Like `UndoCase`, but `meanwhile` changes the files between the command and the undo, so that the
// undo would have to overwrite or lose a file.
struct RefusedCase {
    const char *what;
    const char *source;
    const char *project;
    Command command;
    // What another station or program did to the files after the command (name: the photo).
    std::function<void(const PhotoTree &, const std::string &customer, const std::string &name)>
        meanwhile;
};

void PrintTo(const RefusedCase &c, std::ostream *out)
{
    *out << c.what;
}

class UndoRefused : public Undo, public ::testing::WithParamInterface<RefusedCase>
{
};

const RefusedCase refusedCases[] = {
    {"the selected photo moved on by another station", "", "入库", Command::select,
     [](const PhotoTree &tree, const std::string &customer, const std::string &name) {
         // Moves the selected photo on from 入库 to 精修, so the file the undo would bring back is no
         // longer where the select put it.
         QDir().rename(QString::fromStdString(tree.path(customer + "/入库/" + name)),
                       QString::fromStdString(tree.path(customer + "/精修/" + name)));
     }},
    {"the originals' name taken by another photo", "", "入库", Command::select,
     [](const PhotoTree &tree, const std::string &customer, const std::string &name) {
         // A new 9×9 white photo now stands under the name the undo would move the photo back to.
         tree.writePhoto(customer + "/" + name, QSize(9, 9), Qt::white);
     }},
    {"the copy replaced by another photo", "/入库", "精修", Command::select,
     [](const PhotoTree &tree, const std::string &customer, const std::string &name) {
         tree.writePhoto(customer + "/精修/" + name, QSize(9, 9), Qt::white);
     }},
    {"the copy's photo changed in 入库", "/入库", "精修", Command::select,
     [](const PhotoTree &tree, const std::string &customer, const std::string &name) {
         tree.writePhoto(customer + "/入库/" + name, QSize(9, 9), Qt::white);
     }},
    {"the copy's photo gone from 入库", "/入库", "精修", Command::select,
     [](const PhotoTree &tree, const std::string &customer, const std::string &name) {
         // The photo the copy came from is gone, so undoing the copy would leave the photo nowhere
         // but in 精修.
         QFile::remove(QString::fromStdString(tree.path(customer + "/入库/" + name)));
     }},
    {"the photo taken out of .回收站 by the staff", "/精修", "入库", Command::remove,
     [](const PhotoTree &tree, const std::string &customer, const std::string &name) {
         // The staff put the deleted photo back by hand, so .回收站 no longer holds what the undo
         // would move.
         QDir().rename(QString::fromStdString(tree.path(customer + "/.回收站/" + name)),
                       QString::fromStdString(tree.path(customer + "/" + name)));
     }},
    {"a photo put under the name in 入库", "/入库", "入库", Command::remove,
     [](const PhotoTree &tree, const std::string &customer, const std::string &name) {
         tree.writePhoto(customer + "/入库/" + name, QSize(9, 9), Qt::white);
     }},
};

} // namespace

TEST_P(UndoRefused, ChangesNothingAndSaysSo)
{
    const RefusedCase &c = GetParam();
    choose("组合框1", customer + "/" + c.project);
    // Each case works on the first photo of its source folder and keeps its name to pass to
    // `meanwhile`.
    goTo(c.source, 1);
    std::string name = shownName();
    if (c.command == Command::select)
        selectCurrent(stationSession());
    else
        deleteCurrent(stationSession());
    c.meanwhile(tree, customer, name);
    // The snapshot is taken after `meanwhile`, so the comparison checks only what the refused undo
    // did.
    TreeContents before = contents();
    messages.clear();

    EXPECT_FALSE(undoLast(stationSession()));
    EXPECT_EQ(contents(), before);
    EXPECT_EQ(messages, std::vector<std::string>{catalogue::undoRefusedMessage});
    EXPECT_EQ(stationSession().undoableCommands(),
              0u); // the press after this one undoes the command before
}

INSTANTIATE_TEST_SUITE_P(FilesChangedSince, UndoRefused, ::testing::ValuesIn(refusedCases),
                         [](const auto &info) { return std::to_string(info.index); });

TEST_F(Undo, ARefusedCommandLetsTheOneBeforeBeUndone)
{
    goTo("", 1);
    // The first original and its bytes. After a select the next photo is shown, which gives
    // `second`.
    std::string first = shownName();
    std::string firstBytes = tree.readFile(customer + "/" + first);
    selectCurrent(stationSession());
    std::string second = shownName();
    selectCurrent(stationSession());
    // Another photo now takes the second photo's original name, so undoing the second select must
    // be refused.
    tree.writePhoto(customer + "/" + second, QSize(9, 9), Qt::white); // its name taken
    std::string intruder = tree.readFile(customer + "/" + second);

    // The first press refuses and drops the second select. The second press undoes the first
    // select, bringing its photo back from 入库 while the second photo stays in 入库.
    EXPECT_FALSE(undoLast(stationSession()));
    EXPECT_TRUE(undoLast(stationSession()));
    EXPECT_EQ(tree.readFile(customer + "/" + first), firstBytes);
    EXPECT_FALSE(tree.exists(customer + "/入库/" + first));
    EXPECT_EQ(tree.readFile(customer + "/" + second), intruder);
    EXPECT_TRUE(tree.exists(customer + "/入库/" + second));
    EXPECT_EQ(shownName(), first);
    // Only one message, the refusal; the successful undo adds none.
    EXPECT_EQ(messages, std::vector<std::string>{catalogue::undoRefusedMessage});
}

TEST_F(Undo, CtrlZAndBackspaceAreKeysOfTheMainWindow)
{
    // Shortcuts of a window fire only while it is the active window, hence the show, activate and
    // wait before any key is sent.
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    TreeContents start = contents();
    selectCurrent(stationSession());
    selectCurrent(stationSession());
    QTest::keyClick(window, Qt::Key_Backspace);
    EXPECT_EQ(stationSession().undoableCommands(), 1u);
    // After Backspace undid the second select, Ctrl+Z undoes the first, and the tree must be back
    // at its start.
    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(stationSession().undoableCommands(), 0u);
    EXPECT_EQ(contents(), start);
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
}
