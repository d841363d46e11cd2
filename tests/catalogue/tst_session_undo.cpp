// Undos the session must refuse, on a real photo tree with no window: another station or the
// staff changed the files since the command, so the undo changes nothing and says so.
#include "catalogue/station_session.h"
#include "photo_tree.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace selvana::catalogue;

namespace
{

class SessionUndo : public ::testing::Test
{
  protected:
    PhotoTree tree;
    selvana::files::HostFiles files;
    StationSession session{files};
    const std::string customer = "张三";

    // 张三's small shoot (PhotoTree::writeSmallShoot).
    void SetUp() override
    {
        // The root has to be set before the customer is opened under it.
        session.setPhotoRoot(tree.root());
        tree.writeSmallShoot(customer);
        // Stops the test when opening the customer reports any message.
        ASSERT_TRUE(session.openCustomer(customer).messages.empty());
        session.chooseProject(customer + "/入库");
    }

    // The photo at `position` of the folder `source` (under the customer folder) shown.
    void goTo(const std::string &source, int position)
    {
        // An empty source means the customer folder itself; the source is changed only when it
        // differs.
        if (session.sourceFolder() != customer + source)
            session.chooseSource(customer + source);
        // Paging wraps, so the position must lie between 1 and the list size, or this loop never
        // ends.
        while (session.position() != position)
            session.showNext();
    }
};

enum class Command { select, remove };

struct RefusedCase {
    const char *what;
    const char *source;
    const char *project;
    Command command;
    // What another station or program did to the files after the command (name: the photo).
    std::function<void(const PhotoTree &, const std::string &customer, const std::string &name)>
        meanwhile;
};

// gtest finds this through argument-dependent lookup and prints the row's text instead of its raw
// bytes.
void PrintTo(const RefusedCase &c, std::ostream *out)
{
    *out << c.what;
}

class UndoRefused : public SessionUndo, public ::testing::WithParamInterface<RefusedCase>
{
};

const RefusedCase refusedCases[] = {
    {"the selected photo moved on by another station", "", "入库", Command::select,
     [](const PhotoTree &tree, const std::string &customer, const std::string &name) {
         // The photo that was selected into 入库 is moved on into 精修, so the undo no longer finds it
         // in 入库.
         QDir().rename(QString::fromStdString(tree.path(customer + "/入库/" + name)),
                       QString::fromStdString(tree.path(customer + "/精修/" + name)));
     }},
    {"the originals' name taken by another photo", "", "入库", Command::select,
     [](const PhotoTree &tree, const std::string &customer, const std::string &name) {
         // A new photo takes the originals' name that the undo would move the selected photo back
         // to.
         tree.writePhoto(customer + "/" + name, QSize(9, 9), Qt::white);
     }},
    {"the copy replaced by another photo", "/入库", "精修", Command::select,
     [](const PhotoTree &tree, const std::string &customer, const std::string &name) {
         // With 入库 as the source and 精修 as the project, the select copies, so this overwrites that
         // copy.
         tree.writePhoto(customer + "/精修/" + name, QSize(9, 9), Qt::white);
     }},
    {"the copy's photo changed in 入库", "/入库", "精修", Command::select,
     [](const PhotoTree &tree, const std::string &customer, const std::string &name) {
         tree.writePhoto(customer + "/入库/" + name, QSize(9, 9), Qt::white);
     }},
    {"the copy's photo gone from 入库", "/入库", "精修", Command::select,
     [](const PhotoTree &tree, const std::string &customer, const std::string &name) {
         QFile::remove(QString::fromStdString(tree.path(customer + "/入库/" + name)));
     }},
    {"the photo taken out of .回收站 by the staff", "/精修", "入库", Command::remove,
     [](const PhotoTree &tree, const std::string &customer, const std::string &name) {
         // The deleted photo leaves .回收站 for the customer folder, so the undo no longer finds it
         // in the bin.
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
    session.chooseProject(customer + "/" + c.project);
    goTo(c.source, 1);
    // The name is taken before the command, because the command moves the view on to another
    // photo.
    std::string name = session.currentName();
    if (c.command == Command::select)
        session.selectCurrent();
    else
        session.deleteCurrent();
    c.meanwhile(tree, customer, name);
    // Taken after the meddling, so an equal tree afterwards shows the refused undo changed
    // nothing.
    auto before = tree.contentsOf(customer);

    EXPECT_EQ(session.undoLast().messages, std::vector<std::string>{undoRefusedMessage});
    EXPECT_EQ(tree.contentsOf(customer), before);
    // The press after this one undoes the command before.
    EXPECT_EQ(session.undoableCommands(), 0u);
}

INSTANTIATE_TEST_SUITE_P(FilesChangedSince, UndoRefused, ::testing::ValuesIn(refusedCases),
                         [](const auto &info) { return std::to_string(info.index); });

TEST_F(SessionUndo, ARefusedCommandLetsTheOneBeforeBeUndone)
{
    goTo("", 1);
    std::string first = session.currentName();
    std::string firstBytes = tree.readFile(customer + "/" + first);
    // Moves the first photo into 入库 and shows the next one, so second names a different photo.
    session.selectCurrent();
    std::string second = session.currentName();
    session.selectCurrent();
    // Occupies the originals' name of the second pick, so undoing that pick is refused.
    tree.writePhoto(customer + "/" + second, QSize(9, 9), Qt::white); // its name taken
    std::string intruder = tree.readFile(customer + "/" + second);

    EXPECT_EQ(session.undoLast().messages, std::vector<std::string>{undoRefusedMessage});
    // The refused command has left the history, so this press undoes the first select.
    EXPECT_TRUE(session.undoLast().messages.empty());
    EXPECT_EQ(tree.readFile(customer + "/" + first), firstBytes);
    EXPECT_FALSE(tree.exists(customer + "/入库/" + first));
    EXPECT_EQ(tree.readFile(customer + "/" + second), intruder);
    EXPECT_TRUE(tree.exists(customer + "/入库/" + second));
    EXPECT_EQ(session.currentName(), first);
}

TEST_F(SessionUndo, TheSameCustomerOpenedAgainHasNothingToUndo)
{
    session.selectCurrent();
    ASSERT_EQ(session.undoableCommands(), 1u);
    // Reopening the same customer clears the history that held one command.
    session.openCustomer(customer); // the customer opened again after 更改客户
    EXPECT_EQ(session.undoLast().messages, std::vector<std::string>{nothingToUndoMessage});
}
