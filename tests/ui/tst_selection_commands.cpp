// Paging, select and delete through the main window on real photo trees: what the window shows
// (texts, marker, picture) and the file-system faults; the plain session tests hold the rest.
#include "catalogue/photo_catalogue.h"
#include "fault_mounts.h"
#include "station_fixture.h"
#include "ui/canvas/photo_canvas.h"
#include "ui/main_window_controls.h"
#include "ui/station_commands.h"

#include <QColor>
#include <fcntl.h>
#include <functional>
#include <set>
#include <sys/stat.h>

using namespace selvana::catalogue;
using namespace selvana::ui;

namespace
{

class Selection : public StationTest
{
  protected:
    // 张三 with `count` photos in the originals and the sub-folders 入库 and 精修.
    void makeCustomer(int count, const std::vector<std::string> &subFolders = {"入库", "精修"})
    {
        tree.makeFolder(customer);
        for (const std::string &folder : subFolders)
            tree.makeFolder(customer + "/" + folder);
        for (int i = 1; i <= count; ++i)
            tree.writePhoto(customer + "/p" + std::to_string(i) + ".jpg", QSize(40, 30),
                            QColor::fromHsv(i * 30 % 360, 200, 200));
    }

    // Logged in with `project` chosen as the project folder (when given).
    void start(const std::string &project = "入库")
    {
        commands.showCustomer(customer);
        if (screenControls.itemCount(mainWindow::projectList) > 0 && !project.empty())
            choose(mainWindow::projectList, customer + "/" + project);
        startMessages = messages;
        EXPECT_TRUE(waitForShownPicture());
        messages.clear();
    }
    std::vector<std::string> startMessages;

    PhotoCanvas *canvas() const
    {
        return qobject_cast<PhotoCanvas *>(screenControls.widget(mainWindow::canvas));
    }
};

} // namespace

TEST_F(Selection, SourceListStartsWithTheOriginals)
{
    makeCustomer(2, {"入库", ".cache", "精修"});
    start();
    ASSERT_EQ(screenControls.itemCount(mainWindow::sourceList), 3);
    EXPECT_EQ(text(mainWindow::sourceList), customer);
    EXPECT_EQ(session.photoList(), tree.photosIn(customer));
    EXPECT_EQ(session.position(), 1);
    EXPECT_TRUE(canvas()->hasPicture());
    EXPECT_EQ(text(mainWindow::positionStrip), position(1, 2));
    EXPECT_EQ(text(mainWindow::totalLabel), "共2张");
    EXPECT_TRUE(startMessages.empty());
}

TEST_F(Selection, PagingWrapsAroundBothWays)
{
    makeCustomer(3);
    start();
    commands.showNext();
    commands.showNext();
    EXPECT_EQ(text(mainWindow::positionStrip), position(3, 3));
    commands.showNext();
    EXPECT_EQ(session.position(), 1);
    commands.showPrevious();
    EXPECT_EQ(session.position(), 3);
    EXPECT_EQ(text(mainWindow::positionStrip), position(3, 3));
}

TEST_F(Selection, SinglePhotoIsShownAgain)
{
    makeCustomer(1);
    start();
    quint64 before = canvas()->pictureSerial();
    commands.showNext();
    commands.showPrevious();
    EXPECT_EQ(session.position(), 1);
    EXPECT_EQ(canvas()->pictureSerial(), before + 2); // read and set afresh each time
}

TEST_F(Selection, EmptySourceShowsNoPictureAndNoPosition)
{
    makeCustomer(2);
    start();
    choose(mainWindow::sourceList, customer + "/精修");
    EXPECT_EQ(messages, std::vector<std::string>{"没有发现相片"});
    EXPECT_EQ(text(mainWindow::totalLabel), "共0张");
    EXPECT_EQ(session.position(), 0);
    EXPECT_FALSE(canvas()->hasPicture()); // the previous folder's photo is gone
    EXPECT_EQ(text(mainWindow::positionStrip), "");

    commands.selectCurrent();
    commands.deleteCurrent();
    commands.showNext();
    commands.showPrevious();
    EXPECT_EQ(messages.size(), 5u);
}

TEST_F(Selection, SelectFromOriginalsMovesAndShowsTheNext)
{
    makeCustomer(10);
    start();
    for (int i = 0; i < 4; ++i)
        commands.showNext();
    std::string fifth = shownName();
    std::string sixth = session.photoList()[5];
    std::string bytes = tree.readFile(customer + "/" + fifth);

    commands.selectCurrent();

    EXPECT_FALSE(tree.exists(customer + "/" + fifth));
    EXPECT_EQ(tree.readFile(customer + "/入库/" + fifth), bytes);
    EXPECT_EQ(shownName(), sixth);
    // The pick keeps its number in the shoot: the next photo is the sixth of ten.
    EXPECT_EQ(text(mainWindow::positionStrip), position(6, 10));
    EXPECT_EQ(text(mainWindow::totalLabel), "共10张");
    EXPECT_EQ(text(mainWindow::selectedCountLabel), "已选1张");
}

TEST_F(Selection, SelectingTheLastWrapsAndTheOnlyEmptiesTheList)
{
    makeCustomer(2);
    start();
    commands.showNext();
    commands.selectCurrent();
    EXPECT_EQ(text(mainWindow::positionStrip), position(1, 2));

    commands.selectCurrent();
    EXPECT_EQ(messages, std::vector<std::string>{"没有发现相片"});
    EXPECT_EQ(text(mainWindow::totalLabel), "共2张"); // both picks stay in the shoot
    EXPECT_EQ(text(mainWindow::selectedCountLabel), "已选2张");
    EXPECT_EQ(text(mainWindow::positionStrip), ""); // the photo that left is not shown any more
    EXPECT_FALSE(canvas()->hasPicture());
}

TEST_F(Selection, SelectFromSubFolderCopiesAndKeepsTheList)
{
    makeCustomer(0);
    tree.writePhoto(customer + "/入库/a.jpg", QSize(20, 20), Qt::red);
    tree.writePhoto(customer + "/入库/b.jpg", QSize(20, 20), Qt::blue);
    start();
    choose(mainWindow::sourceList, customer + "/入库");
    choose(mainWindow::projectList, customer + "/精修");
    std::string first = shownName();

    commands.selectCurrent();
    EXPECT_EQ(tree.readFile(customer + "/精修/" + first),
              tree.readFile(customer + "/入库/" + first));
    EXPECT_EQ(session.photoList().size(), 2u);
    EXPECT_EQ(session.position(), 2);
    EXPECT_EQ(text(mainWindow::selectedCountLabel), "已选1张");

    commands.showPrevious();
    EXPECT_EQ(text(mainWindow::selectedMarker), "已选");
    commands.selectCurrent(); // again: replaces the copy, the count stays
    EXPECT_EQ(text(mainWindow::selectedCountLabel), "已选1张");
    EXPECT_TRUE(messages.empty());
}

TEST_F(Selection, DeleteInStockInMovesBackReplacingTheOriginal)
{
    makeCustomer(0);
    tree.writePhoto(customer + "/p1.jpg", QSize(8, 8), Qt::black);
    tree.writePhoto(customer + "/入库/p1.jpg", QSize(30, 30), Qt::green);
    tree.writePhoto(customer + "/入库/p2.jpg", QSize(30, 30), Qt::yellow);
    std::string stockIn = tree.readFile(customer + "/入库/p1.jpg");
    start();
    choose(mainWindow::sourceList, customer + "/入库");
    while (shownName() != "p1.jpg")
        commands.showNext();

    commands.deleteCurrent();

    EXPECT_FALSE(tree.exists(customer + "/入库/p1.jpg"));
    EXPECT_EQ(tree.readFile(customer + "/p1.jpg"), stockIn);
    EXPECT_EQ(session.photoList(), std::vector<std::string>{"p2.jpg"});
    EXPECT_EQ(text(mainWindow::totalLabel), "共1张");
}

TEST_F(Selection, DeleteElsewhereKeepsThePhotoInTheDeletedPhotosFolder)
{
    makeCustomer(0);
    tree.writePhoto(customer + "/精修/a.jpg", QSize(10, 10), Qt::red);
    start();
    choose(mainWindow::sourceList, customer + "/精修");
    std::string first = tree.readFile(customer + "/精修/a.jpg");
    commands.deleteCurrent();
    EXPECT_FALSE(tree.exists(customer + "/精修/a.jpg"));
    EXPECT_EQ(tree.readFile(customer + "/.回收站/a.jpg"), first);

    // A second photo of that name never replaces the first one kept.
    tree.writePhoto(customer + "/精修/a.jpg", QSize(12, 12), Qt::blue);
    std::string second = tree.readFile(customer + "/精修/a.jpg");
    choose(mainWindow::sourceList, customer + "/精修");
    commands.deleteCurrent();
    EXPECT_EQ(tree.readFile(customer + "/.回收站/a.jpg"), first);
    EXPECT_EQ(tree.readFile(customer + "/.回收站/a (2).jpg"), second);
    EXPECT_EQ(messages, (std::vector<std::string>{"没有发现相片", "没有发现相片"}));
    // The deleted-photos folder is never offered as a folder.
    EXPECT_EQ(screenControls.itemCount(mainWindow::sourceList), 3);
}

TEST_F(Selection, DeleteRefreshesTheSelectedCount)
{
    makeCustomer(0);
    tree.writePhoto(customer + "/入库/a.jpg");
    tree.writePhoto(customer + "/入库/b.jpg");
    start();
    choose(mainWindow::sourceList, customer + "/入库");
    choose(mainWindow::projectList, customer + "/入库");
    EXPECT_EQ(text(mainWindow::selectedCountLabel), "已选2张");
    commands.deleteCurrent();
    EXPECT_EQ(text(mainWindow::selectedCountLabel), "已选1张");
}

TEST_F(Selection, FailedMoveOrDeleteKeepsThePhotoAndItsEntry)
{
    ASSERT_EQ(geteuid(), 0u) << "needs root to make a read-only mount"
                             << " (the test command runs as root)";
    makeCustomer(3);
    tree.writePhoto(customer + "/精修/a.jpg");
    start();
    std::string shown = shownName();
    {
        // The whole photo root read-only: a mount over one of the customer's folders would be
        // refused as a folder that may lead elsewhere, before any move is tried.
        ReadOnlyFolder locked(tree.root());
        ASSERT_TRUE(locked.active());
        commands.selectCurrent(); // a move out of a read-only folder cannot complete
        EXPECT_TRUE(tree.exists(customer + "/" + shown));
        EXPECT_EQ(shownName(), shown);
        EXPECT_EQ(session.photoList().size(), 3u);
        EXPECT_EQ(text(mainWindow::totalLabel), "共3张");
        ASSERT_EQ(messages.size(), 1u);

        choose(mainWindow::sourceList, customer + "/精修");
        commands.deleteCurrent();
        EXPECT_TRUE(tree.exists(customer + "/精修/a.jpg"));
        EXPECT_EQ(session.photoList().size(), 1u);
        EXPECT_EQ(messages.size(), 2u);
    }
}

TEST_F(Selection, MissingPhotoShowsNoPictureButUpdatesTheTexts)
{
    makeCustomer(2);
    start();
    std::string next = session.photoList()[1];
    ::unlink(tree.path(customer + "/" + next).c_str());
    commands.showNext();
    EXPECT_FALSE(canvas()->hasPicture());
    EXPECT_EQ(text(mainWindow::positionStrip), position(2, 2));
}

TEST_F(Selection, MarkerFollowsTheProjectFolderWhenShown)
{
    makeCustomer(0);
    tree.writePhoto(customer + "/精修/a.jpg");
    tree.writePhoto(customer + "/入库/a.jpg");
    start();
    choose(mainWindow::sourceList, customer + "/精修");
    choose(mainWindow::projectList, customer + "/入库");
    commands.showNext();
    EXPECT_EQ(text(mainWindow::selectedMarker), "已选");
    choose(mainWindow::projectList, customer + "/精修");
    EXPECT_EQ(text(mainWindow::selectedMarker), "已选"); // only refreshed when a photo is shown
    ::unlink(tree.path(customer + "/入库/a.jpg").c_str());
    choose(mainWindow::projectList, customer + "/入库");
    commands.showNext();
    EXPECT_EQ(text(mainWindow::selectedMarker), "");
}

// 已选 says the photo was picked: the project folder holds these very bytes, not merely a file of
// that name. Decided afresh when a file changed since it was last compared.
TEST_F(Selection, MarkerIsDecidedByContentNotByName)
{
    const std::string photo = customer + "/精修/a.jpg", placed = customer + "/入库/a.jpg";
    auto sameSizeOtherBytes = [&] {
        std::string bytes = tree.readFile(photo);
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x55);
        return bytes;
    };
    const struct {
        const char *what;
        std::function<void()> makeProjectFile;
        const char *marker;
    } cases[] = {
        {"the same bytes", [&] { tree.writeFile(placed, tree.readFile(photo)); }, "已选"},
        {"a different photo of that name", [&] { tree.writePhoto(placed, QSize(8, 8), Qt::black); },
         ""},
        {"a different photo of that name and size",
         [&] { tree.writeFile(placed, sameSizeOtherBytes()); }, ""},
        {"a link to the photo",
         [&] { ::symlink(tree.path(photo).c_str(), tree.path(placed).c_str()); }, "已选"},
        {"nothing", [] {}, ""},
    };
    makeCustomer(0);
    tree.writePhoto(photo, QSize(40, 30), Qt::red);
    start("精修");
    choose(mainWindow::sourceList, customer + "/精修");
    EXPECT_EQ(text(mainWindow::selectedMarker), "已选") << "the project folder is the source";
    choose(mainWindow::projectList, customer + "/入库");
    // Each case's file gets a time of its own: a file made within one tick of the kernel's clock
    // of the one it replaced, with its inode number and size, would look like it.
    auto ownTime = [&](time_t seconds) {
        timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
        ::utimensat(AT_FDCWD, tree.path(placed).c_str(), times, AT_SYMLINK_NOFOLLOW);
    };
    time_t tick = 1'000'000'000;
    for (const auto &c : cases) {
        ::unlink(tree.path(placed).c_str());
        c.makeProjectFile();
        ownTime(++tick);
        commands.showNext();
        EXPECT_EQ(text(mainWindow::selectedMarker), c.marker) << c.what;
    }
    // A comparison is not taken for the file rewritten since (same name, size and inode).
    tree.writeFile(placed, tree.readFile(photo));
    ownTime(++tick);
    commands.showNext();
    ASSERT_EQ(text(mainWindow::selectedMarker), "已选");
    tree.writeFile(placed, sameSizeOtherBytes());
    ownTime(++tick);
    commands.showNext();
    EXPECT_EQ(text(mainWindow::selectedMarker), "");
}

TEST_F(Selection, PhotoTakenByAnotherStationLeavesTheListWithAMessage)
{
    makeCustomer(3);
    tree.writePhoto(customer + "/精修/a.jpg");
    tree.writePhoto(customer + "/精修/b.jpg");
    start("精修");
    std::string first = shownName(), second = session.photoList()[1];
    ::unlink(tree.path(customer + "/" + first).c_str());

    selvana::files::FileMoves moves = commands.selectCurrent();
    EXPECT_TRUE(moves.empty());
    EXPECT_EQ(session.photoList().size(), 2u);
    EXPECT_EQ(shownName(), second);
    EXPECT_EQ(text(mainWindow::totalLabel), "共4张"); // the two picks in 精修 count in the shoot

    choose(mainWindow::sourceList, customer + "/精修");
    ::unlink(tree.path(customer + "/精修/" + shownName()).c_str());
    commands.deleteCurrent();
    EXPECT_EQ(session.photoList().size(), 1u);
    EXPECT_EQ(text(mainWindow::totalLabel), "共1张");
    EXPECT_EQ(messages, std::vector<std::string>(2, "相片已不在原处，已从列表中去掉"));
    EXPECT_FALSE(tree.exists(customer + "/.回收站"));
}

// A project folder on another disk is not the customer's own folder (it may be mounted from
// anywhere): a pick into it is refused before anything is copied.
TEST_F(Selection, MoveToAnotherDiskIsRefusedAndCopiesNothing)
{
    ASSERT_EQ(geteuid(), 0u) << "needs root to mount a second disk"
                             << " (the test command runs as root)";
    makeCustomer(2);
    start("精修");
    while (shownName() != "p1.jpg")
        commands.showNext();
    // Mounted once the customer was opened: a listing made afterwards would not offer it.
    SmallDisk project(tree.path(customer + "/精修"), 8L << 20);
    ASSERT_TRUE(project.active());
    tree.writePhoto(customer + "/精修/p1.jpg", QSize(9, 9), Qt::blue);
    std::multiset<std::string> before, after;
    collectContents(tree.path(customer), before);
    commands.selectCurrent();
    commands.selectCurrent(); // again: still nothing copied
    collectContents(tree.path(customer), after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(tree.photosIn(customer + "/精修"), std::vector<std::string>{"p1.jpg"});
    EXPECT_EQ(messages, std::vector<std::string>(
                            2, "文件夹是链接或挂载的，不是本客户自己的文件夹，相片仍在原处"));
    EXPECT_EQ(shownName(), "p1.jpg");
    EXPECT_EQ(session.photoList().size(), 2u);
}
