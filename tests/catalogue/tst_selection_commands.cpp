// Paging, select and delete through real photo trees.
#include "catalogue/photo_catalogue.h"
#include "catalogue/selection_commands.h"
#include "fault_mounts.h"
#include "host/station_widgets.h"
#include "station_fixture.h"

#include <QColor>
#include <sys/stat.h>

namespace
{

// The fixture builds 张三's folder in the tree and drives the station through the list-filling and
// refresh steps that a login performs.
class Selection : public StationTest
{
  protected:
    // 张三 with `count` photos in the originals and the sub-folders 入库 and 精修.
    void makeCustomer(int count, const std::vector<std::string> &subFolders = {"入库", "精修"})
    {
        tree.makeFolder(customer);
        for (const std::string &folder : subFolders)
            tree.makeFolder(customer + "/" + folder);
        // Each photo gets its own hue, i × 30 mod 360, so neighbouring photos differ in their
        // bytes.
        for (int i = 1; i <= count; ++i)
            tree.writePhoto(customer + "/p" + std::to_string(i) + ".jpg", QSize(40, 30),
                            QColor::fromHsv(i * 30 % 360, 200, 200));
    }

    // Logged in with `project` chosen as the project folder (when given).
    void start(const std::string &project = "入库")
    {
        // The lists are filled and the counts refreshed before a project is chosen. The choice is
        // skipped when 组合框1 has no entries or the project name is empty.
        fillSourceList();
        fillProjectList();
        refreshTotal();
        refreshSelectedCount();
        if (host().listItemCount(StationWindow::main, "组合框1") > 0 && !project.empty())
            choose("组合框1", customer + "/" + project);
        // Messages raised while starting are set aside and cleared, so each test sees only what
        // its own commands produce.
        startMessages = messages;
        EXPECT_TRUE(waitForShownPicture());
        messages.clear();
    }
    std::vector<std::string> startMessages;

    PhotoCanvas *canvas() const
    {
        return qobject_cast<PhotoCanvas *>(host().control(StationWindow::main, "画板1"));
    }
};

} // namespace

// The customer folder plus three sub-folders yields three entries, so the dot-named folder is not
// offered. The customer folder itself comes first, and its first photo is shown at index 1.
TEST_F(Selection, SourceListStartsWithTheOriginals)
{
    makeCustomer(2, {"入库", ".cache", "精修"});
    start();
    ASSERT_EQ(host().listItemCount(StationWindow::main, "组合框2"), 3);
    EXPECT_EQ(text("组合框2"), customer);
    EXPECT_EQ(station().photoList, tree.photosIn(customer));
    EXPECT_EQ(station().currentIndex, 1);
    EXPECT_TRUE(canvas()->hasPicture());
    EXPECT_EQ(text("标签7"), position(1, 2));
    EXPECT_EQ(text("标签1"), "共2张");
    EXPECT_TRUE(startMessages.empty());
}

// Indices are 1-based: next from 3 of 3 returns to 1, and previous from 1 goes to 3.
TEST_F(Selection, PagingWrapsAroundBothWays)
{
    makeCustomer(3);
    start();
    showNext();
    showNext();
    EXPECT_EQ(text("标签7"), position(3, 3));
    showNext();
    EXPECT_EQ(station().currentIndex, 1);
    showPrevious();
    EXPECT_EQ(station().currentIndex, 3);
    EXPECT_EQ(text("标签7"), position(3, 3));
}

// With one photo, next and previous both land on the same photo, and each reloads the picture.
TEST_F(Selection, SinglePhotoIsShownAgain)
{
    makeCustomer(1);
    start();
    quint64 before = canvas()->pictureSerial();
    showNext();
    showPrevious();
    EXPECT_EQ(station().currentIndex, 1);
    EXPECT_EQ(canvas()->pictureSerial(), before + 2); // read and set afresh each time
}

// Choosing an empty source reports 没有发现相片 once, resets the index to 0 and clears the position
// text.
TEST_F(Selection, EmptySourceShowsNoPictureAndNoPosition)
{
    makeCustomer(2);
    start();
    choose("组合框2", customer + "/精修");
    EXPECT_EQ(messages, std::vector<std::string>{"没有发现相片"});
    EXPECT_EQ(text("标签1"), "共0张");
    EXPECT_EQ(station().currentIndex, 0);
    EXPECT_FALSE(canvas()->hasPicture()); // the previous folder's photo is gone
    EXPECT_EQ(text("标签7"), "");

    // Each of the four commands on the empty list adds one message, which makes five with the
    // first.
    for (auto command : {selectCurrent, deleteCurrent, showNext, showPrevious})
        command();
    EXPECT_EQ(messages.size(), 5u);
}

// An upper-case .JPG file counts as a photo, but a folder named x.jpg does not.
TEST_F(Selection, UppercaseJpgIsAPhotoAndFolderIsNot)
{
    makeCustomer(0);
    tree.writePhoto(customer + "/A.JPG");
    tree.makeFolder(customer + "/x.jpg");
    start();
    EXPECT_EQ(station().photoList, std::vector<std::string>{"A.JPG"});
}

// Selecting from the originals moves the file into the project, so it leaves the list. The photo
// shown at 5 of 10 goes, its successor takes 5 of 9, and the selected count rises.
TEST_F(Selection, SelectFromOriginalsMovesAndShowsTheNext)
{
    makeCustomer(10);
    start();
    for (int i = 0; i < 4; ++i)
        showNext();
    std::string fifth = shownName();
    // currentIndex counts from 1 while photoList counts from 0, so photoList[5] is the photo after
    // the one shown at index 5.
    std::string sixth = station().photoList[5];
    std::string bytes = tree.readFile(customer + "/" + fifth);

    selectCurrent();

    EXPECT_FALSE(tree.exists(customer + "/" + fifth));
    EXPECT_EQ(tree.readFile(customer + "/入库/" + fifth), bytes);
    EXPECT_EQ(shownName(), sixth);
    EXPECT_EQ(text("标签7"), position(5, 9));
    EXPECT_EQ(text("标签1"), "共9张");
    EXPECT_EQ(text("标签2"), "已选1张");
}

// Selecting the second of two wraps back to the first; selecting the last one left empties the
// list and the picture.
TEST_F(Selection, SelectingTheLastWrapsAndTheOnlyEmptiesTheList)
{
    makeCustomer(2);
    start();
    showNext();
    selectCurrent();
    EXPECT_EQ(text("标签7"), position(1, 1));

    selectCurrent();
    EXPECT_EQ(messages, std::vector<std::string>{"没有发现相片"});
    EXPECT_EQ(text("标签1"), "共0张");
    EXPECT_EQ(text("标签2"), "已选2张");
    EXPECT_EQ(text("标签7"), ""); // the photo that left is not shown any more
    EXPECT_FALSE(canvas()->hasPicture());
}

// The move overwrites a same-named file already in the project folder.
TEST_F(Selection, SelectFromOriginalsReplacesSameNameInProject)
{
    makeCustomer(1);
    tree.writePhoto(customer + "/入库/p1.jpg", QSize(8, 8), Qt::black);
    std::string original = tree.readFile(customer + "/p1.jpg");
    start();
    selectCurrent();
    EXPECT_EQ(tree.readFile(customer + "/入库/p1.jpg"), original);
    EXPECT_FALSE(tree.exists(customer + "/p1.jpg"));
}

// Selecting from a sub-folder copies rather than moves, so both photos stay listed and paging
// moves on from index 1 to 2.
TEST_F(Selection, SelectFromSubFolderCopiesAndKeepsTheList)
{
    makeCustomer(0);
    tree.writePhoto(customer + "/入库/a.jpg", QSize(20, 20), Qt::red);
    tree.writePhoto(customer + "/入库/b.jpg", QSize(20, 20), Qt::blue);
    start();
    choose("组合框2", customer + "/入库");
    choose("组合框1", customer + "/精修");
    std::string first = shownName();

    selectCurrent();
    EXPECT_EQ(tree.readFile(customer + "/精修/" + first),
              tree.readFile(customer + "/入库/" + first));
    EXPECT_EQ(station().photoList.size(), 2u);
    EXPECT_EQ(station().currentIndex, 2);
    EXPECT_EQ(text("标签2"), "已选1张");

    // 透明标签1 shows 已选 when the shown photo already exists in the project folder. Selecting it again
    // replaces the copy without counting it twice.
    showPrevious();
    EXPECT_EQ(text("透明标签1"), "已选");
    selectCurrent(); // again: replaces the copy, the count stays
    EXPECT_EQ(text("标签2"), "已选1张");
    EXPECT_TRUE(messages.empty());
}

// When source and project are the same folder, select leaves the file alone, with the same inode
// and bytes. It only pages to the other photo: index 1 goes to 2, and 2 wraps to 1.
TEST_F(Selection, SelectIntoTheSameFolderLeavesTheFileAndPagesOn)
{
    makeCustomer(0);
    tree.writePhoto(customer + "/入库/a.jpg");
    tree.writePhoto(customer + "/入库/b.jpg");
    start();
    choose("组合框2", customer + "/入库");
    std::string bytes = tree.readFile(customer + "/入库/a.jpg");
    struct stat before {
    };
    ::stat(tree.path(customer + "/入库/a.jpg").c_str(), &before);
    while (shownName() != "a.jpg")
        showNext();
    int index = station().currentIndex;

    selectCurrent();

    struct stat after {
    };
    ::stat(tree.path(customer + "/入库/a.jpg").c_str(), &after);
    EXPECT_EQ(tree.readFile(customer + "/入库/a.jpg"), bytes);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(station().currentIndex, index % 2 + 1);
    EXPECT_TRUE(messages.empty());
}

// With no sub-folders there is no project to choose, so select reports a message other than the
// empty-list one and moves nothing.
TEST_F(Selection, SelectIsRefusedWithoutAProjectFolder)
{
    makeCustomer(2, {});
    start();
    selectCurrent();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0], "没有发现相片");
    EXPECT_EQ(tree.photosIn(customer).size(), 2u);
    EXPECT_TRUE(tree.photosIn("").empty()); // nothing landed in the shared photo root
}

// Deleting in the originals reports 原相片禁止删除, and both the file and its list entry remain.
TEST_F(Selection, DeleteInTheOriginalsIsRefused)
{
    makeCustomer(2);
    start();
    deleteCurrent();
    EXPECT_EQ(messages, std::vector<std::string>{"原相片禁止删除"});
    EXPECT_EQ(tree.photosIn(customer).size(), 2u);
    EXPECT_EQ(station().photoList.size(), 2u);
}

// Deleting from 入库 moves the photo back to the customer folder, overwriting the same-named
// original there.
TEST_F(Selection, DeleteInStockInMovesBackReplacingTheOriginal)
{
    makeCustomer(0);
    tree.writePhoto(customer + "/p1.jpg", QSize(8, 8), Qt::black);
    tree.writePhoto(customer + "/入库/p1.jpg", QSize(30, 30), Qt::green);
    tree.writePhoto(customer + "/入库/p2.jpg", QSize(30, 30), Qt::yellow);
    std::string stockIn = tree.readFile(customer + "/入库/p1.jpg");
    start();
    choose("组合框2", customer + "/入库");
    while (shownName() != "p1.jpg")
        showNext();

    deleteCurrent();

    EXPECT_FALSE(tree.exists(customer + "/入库/p1.jpg"));
    EXPECT_EQ(tree.readFile(customer + "/p1.jpg"), stockIn);
    EXPECT_EQ(station().photoList, std::vector<std::string>{"p2.jpg"});
    EXPECT_EQ(text("标签1"), "共1张");
}

// Deleting from this raw-byte folder name behaves as deleting from 入库, so the photo returns to the
// customer folder.
TEST_F(Selection, StockInNamedInCodePage936IsStockIn)
{
    makeCustomer(0, {});
    std::string cp936StockIn = customer + "/\xC8\xEB\xBF\xE2";
    tree.makeFolder(cp936StockIn);
    tree.writePhoto(cp936StockIn + "/a.jpg");
    // The empty project argument makes start skip choosing a project.
    start("");
    choose("组合框2", cp936StockIn);
    deleteCurrent();
    EXPECT_TRUE(tree.exists(customer + "/a.jpg"));
}

// Deleting outside the originals and 入库 moves the photo into .回收站 under the customer folder.
TEST_F(Selection, DeleteElsewhereKeepsThePhotoInTheDeletedPhotosFolder)
{
    makeCustomer(0);
    tree.writePhoto(customer + "/精修/a.jpg", QSize(10, 10), Qt::red);
    start();
    choose("组合框2", customer + "/精修");
    std::string first = tree.readFile(customer + "/精修/a.jpg");
    deleteCurrent();
    EXPECT_FALSE(tree.exists(customer + "/精修/a.jpg"));
    EXPECT_EQ(tree.readFile(customer + "/.回收站/a.jpg"), first);

    // A second photo of that name never replaces the first one kept.
    tree.writePhoto(customer + "/精修/a.jpg", QSize(12, 12), Qt::blue);
    std::string second = tree.readFile(customer + "/精修/a.jpg");
    choose("组合框2", customer + "/精修");
    deleteCurrent();
    EXPECT_EQ(tree.readFile(customer + "/.回收站/a.jpg"), first);
    // A name already present in .回收站 gets " (2)" before its extension.
    EXPECT_EQ(tree.readFile(customer + "/.回收站/a (2).jpg"), second);
    // Each delete empties 精修, so each reports 没有发现相片.
    EXPECT_EQ(messages, (std::vector<std::string>{"没有发现相片", "没有发现相片"}));
    // The deleted-photos folder is never offered as a folder.
    EXPECT_EQ(host().listItemCount(StationWindow::main, "组合框2"), 3);
}

TEST_F(Selection, DeleteRefreshesTheSelectedCount)
{
    makeCustomer(0);
    tree.writePhoto(customer + "/入库/a.jpg");
    tree.writePhoto(customer + "/入库/b.jpg");
    start();
    choose("组合框2", customer + "/入库");
    choose("组合框1", customer + "/入库");
    EXPECT_EQ(text("标签2"), "已选2张");
    deleteCurrent();
    EXPECT_EQ(text("标签2"), "已选1张");
}

// ReadOnlyFolder makes a read-only mount, which needs root. While it is active, the failed move
// and the failed delete each add one message and leave the file, the list and the count as they
// were.
TEST_F(Selection, FailedMoveOrDeleteKeepsThePhotoAndItsEntry)
{
    ASSERT_EQ(geteuid(), 0u) << "needs root to make a read-only mount"
                             << " (the test command runs as root)";
    makeCustomer(3);
    tree.writePhoto(customer + "/精修/a.jpg");
    start();
    std::string shown = shownName();
    {
        ReadOnlyFolder locked(tree.path(customer));
        ASSERT_TRUE(locked.active());
        selectCurrent(); // a move out of a read-only folder cannot complete
        EXPECT_TRUE(tree.exists(customer + "/" + shown));
        EXPECT_EQ(shownName(), shown);
        EXPECT_EQ(station().photoList.size(), 3u);
        EXPECT_EQ(text("标签1"), "共3张");
        ASSERT_EQ(messages.size(), 1u);

        choose("组合框2", customer + "/精修");
        ReadOnlyFolder lockedProject(tree.path(customer + "/精修"));
        deleteCurrent();
        EXPECT_TRUE(tree.exists(customer + "/精修/a.jpg"));
        EXPECT_EQ(station().photoList.size(), 1u);
        EXPECT_EQ(messages.size(), 2u);
    }
}

// A photo removed from disk without the station knowing shows no picture, yet the position text
// still advances.
TEST_F(Selection, MissingPhotoShowsNoPictureButUpdatesTheTexts)
{
    makeCustomer(2);
    start();
    std::string next = station().photoList[1];
    ::unlink(tree.path(customer + "/" + next).c_str());
    showNext();
    EXPECT_FALSE(canvas()->hasPicture());
    EXPECT_EQ(text("标签7"), position(2, 2));
}

// The marker compares the shown photo with the current project folder only when a photo is shown.
// Switching projects alone leaves the marker as it was, and it clears only after the project copy
// is deleted and the photo is shown again.
TEST_F(Selection, MarkerFollowsTheProjectFolderWhenShown)
{
    makeCustomer(0);
    tree.writePhoto(customer + "/精修/a.jpg");
    tree.writePhoto(customer + "/入库/a.jpg");
    start();
    choose("组合框2", customer + "/精修");
    choose("组合框1", customer + "/入库");
    showNext();
    EXPECT_EQ(text("透明标签1"), "已选");
    choose("组合框1", customer + "/精修");
    EXPECT_EQ(text("透明标签1"), "已选"); // only refreshed when a photo is shown
    ::unlink(tree.path(customer + "/入库/a.jpg").c_str());
    choose("组合框1", customer + "/入库");
    showNext();
    EXPECT_EQ(text("透明标签1"), "");
}
