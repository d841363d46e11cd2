// Trees a hostile world makes, on a local disk, on a second file system (a tmpfs) and on the
// studio's Samba share: names a file server reads as paths, a bin that is a link or a file, a
// folder under a photo's name, and a photo with two names. Each case compares the whole world
// afterwards (every name, every content by hash, every link) with what it must be, so that no
// write outside the customer's folders goes unseen. The share cases run when
// test_file_server.sh has started the share (SELVANA_TREE_BASE, SELVANA_SHARE_BACKING); the
// others run as root (the tmpfs mount).
#include "catalogue/customer_choices.h"
#include "fault_mounts.h"
#include "photo_tree.h"
#include "reliability_station.h"
#include "wait.h"

#include <QCryptographicHash>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace selvana::catalogue;

using namespace reliability;

namespace
{

const std::string unstorableNameMessage =
    "相片名含 \\ : * ? \" < > | 或以点、空格结尾，文件服务器不能保存，相片仍在原处";
const std::string unstorableFolderMessage =
    "文件夹名含 \\ : * ? \" < > | 或以点、空格结尾，文件服务器不能保存，相片仍在原处";
const std::string binNotAFolderMessage = ".回收站是链接或文件，不是文件夹，相片仍在原处";
const std::string folderInTheWayMessage = "同名的是文件夹，不是相片，相片仍在原处";
const std::string customer = "张三";

enum class Disk { local, tmpfs, share };

std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

// The share when test_file_server.sh started it; otherwise the two disks of this machine.
std::vector<Disk> disksToTest()
{
    if (!environment("SELVANA_TREE_BASE").empty())
        return {Disk::share};
    return {Disk::local, Disk::tmpfs};
}

// Every entry under `folder` (links not followed) as relative name -> what it is: a folder, a
// link and where it leads, or a file and its content's hash.
void describeTree(const std::string &folder, const std::string &relative,
                  std::map<std::string, std::string> &world)
{
    std::unique_ptr<DIR, decltype(&::closedir)> dir(::opendir(folder.c_str()), &::closedir);
    ASSERT_TRUE(dir) << folder << ": " << std::strerror(errno);
    while (dirent *entry = ::readdir(dir.get())) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path = folder + "/" + name, key = relative + name;
        struct stat s {
        };
        ASSERT_EQ(::lstat(path.c_str(), &s), 0) << path;
        if (S_ISDIR(s.st_mode)) {
            world[key + "/"] = "folder";
            describeTree(path, key + "/", world);
        } else if (S_ISLNK(s.st_mode)) {
            char target[4096];
            ssize_t size = ::readlink(path.c_str(), target, sizeof target);
            world[key] =
                "link to " + std::string(target, static_cast<size_t>(std::max<ssize_t>(size, 0)));
        } else {
            std::string bytes = selvana::files::HostFiles().readWholeFile(path);
            world[key] = "file " + QCryptographicHash::hash(QByteArray::fromStdString(bytes),
                                                            QCryptographicHash::Sha256)
                                       .toHex()
                                       .toStdString();
        }
    }
}

class HostileTrees : public ::testing::TestWithParam<Disk>
{
  protected:
    void SetUp() override
    {
        if (GetParam() == Disk::share) {
            // A name the server refused fails the next call on the mount too: try again a while.
            for (int attempt = 0; attempt < 50 && (!target || target->root() == "/"); ++attempt) {
                target = std::make_unique<PhotoTree>(environment("SELVANA_TREE_BASE"));
                if (target->root() == "/")
                    ::usleep(100000);
            }
        } else if (GetParam() == Disk::tmpfs) {
            disk = std::make_unique<SmallDisk>(local.path("disk"), 64L << 20);
            ASSERT_TRUE(disk->active()) << "mounting a tmpfs needs root";
            target = std::make_unique<PhotoTree>(local.path("disk"));
        } else {
            local.makeFolder("disk");
            target = std::make_unique<PhotoTree>(local.path("disk"));
        }
        ASSERT_NE(target->root(), "/") << "no folder could be made on the target";
    }

    void TearDown() override { station.reset(); }

    // The station logged in as 张三 on `root`, with the project folder 精修 chosen.
    void open(const std::string &root)
    {
        station =
            openStation(root, customer, [this](const std::string &m) { messages.push_back(m); });
        ASSERT_TRUE(chooseItem(mainWindow::projectList, customer + "/精修"));
    }

    std::map<std::string, std::string> world() const
    {
        std::map<std::string, std::string> all;
        describeTree(local.path("").substr(0, local.root().size() - 1), "local/", all);
        if (GetParam() == Disk::share)
            describeTree(target->root().substr(0, target->root().size() - 1), "share/", all);
        // The customer's 选片.ini keeps the project folder chosen in open(), and the pick record
        // the picks: no photos.
        std::erase_if(all, [](const auto &entry) {
            return entry.first.ends_with(std::string("/") + customerChoicesFileName) ||
                   entry.first.ends_with(std::string("/") + pickRecordFileName);
        });
        return all;
    }

    // The same folder as the file server keeps it on its own disk (where links can be made).
    std::string backing(const std::string &relative) const
    {
        std::string base = environment("SELVANA_TREE_BASE");
        return environment("SELVANA_SHARE_BACKING") + target->path(relative).substr(base.size());
    }

    // Pages through the photo list to `name`; false when it is not there.
    bool showPhoto(const std::string &name)
    {
        auto current = [this] { return station->session.currentName(); };
        for (size_t i = 0; i < station->session.photoList().size() && current() != name; ++i)
            station->commands.showNext();
        return current() == name;
    }

    void makeLink(const std::string &to, const std::string &name) const
    {
        ASSERT_EQ(::symlink(to.c_str(), name.c_str()), 0) << name;
    }

    PhotoTree local;
    std::unique_ptr<SmallDisk> disk;   // the tmpfs, unmounted after the tree on it is gone
    std::unique_ptr<PhotoTree> target; // the tree on the disk under test
    std::unique_ptr<OpenedStation> station;
    std::vector<std::string> messages;
};

// A photo whose name a file server reads as a path, where another customer's photo lies where
// the name leads; names with the server's forbidden characters; and project folders whose names
// have them. Each photo shows, and every select or delete of it is refused, as is every pick
// into such a folder: nothing anywhere changes. (The share's client cannot make these names, and
// a customer's folders all lie on one file system, so on the share there is nothing to try.)
TEST_P(HostileTrees, NamesAServerReadsAsPathsAreRefused)
{
    if (GetParam() == Disk::share) {
        // The rule's premise on the share: the server cannot keep such a name at all.
        std::string probe = target->path("b:c.jpg");
        int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.c_str());
        }
        EXPECT_LT(fd, 0) << "the share kept a name with ':'";
        return;
    }
    const std::vector<std::string> names = {"a\\..\\..\\乙\\x.jpg",
                                            "b:c.jpg",
                                            "d*.jpg",
                                            "e?.jpg",
                                            "f\".jpg",
                                            "g<.jpg",
                                            "h>.jpg",
                                            "i|.jpg"};
    const std::vector<std::string> folders = {"精:修", "精?修", "精修.", "精修 ", "精\\修"};
    target->makeFolder(customer + "/入库");
    target->makeFolder(customer + "/精修");
    for (const std::string &folder : folders)
        target->makeFolder(customer + "/" + folder);
    for (size_t i = 0; i < names.size(); ++i)
        target->writePhoto(customer + "/" + names[i], QSize(40, 30),
                           QColor::fromHsv(int(i) * 40, 200, 200));
    target->writePhoto(customer + "/入库/" + names[0], QSize(40, 30), Qt::magenta);
    target->writePhoto(customer + "/入库/z.jpg", QSize(40, 30), Qt::darkGreen);
    target->makeFolder("乙");
    target->writePhoto("乙/x.jpg", QSize(40, 30), Qt::blue);
    auto before = world();
    open(target->root());

    ASSERT_EQ(station->session.photoList().size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        // Still a photo a customer can page to and see.
        std::string shown =
            station->session.photoRoot() + customer + "/" + station->session.photoList()[i];
        EXPECT_TRUE(waitUntil([&] { return station->services.pictures.showsPhoto(shown); }, 20000))
            << shown;
        EXPECT_TRUE(station->commands.selectCurrent().empty()) << shown;
        station->commands.showNext();
    }
    ASSERT_TRUE(chooseItem(mainWindow::sourceList, customer + "/入库"));
    ASSERT_EQ(station->session.currentName(), names[0]);
    EXPECT_TRUE(station->commands.selectCurrent().empty()); // a copy
    EXPECT_TRUE(station->commands.deleteCurrent().empty()); // back to the originals
    station->commands.showNext();
    ASSERT_EQ(station->session.currentName(), "z.jpg");
    for (const std::string &folder : folders) {
        ASSERT_TRUE(chooseItem(mainWindow::projectList, customer + "/" + folder)) << folder;
        EXPECT_TRUE(station->commands.selectCurrent().empty()) << folder;
    }
    std::vector<std::string> expected(names.size() + 2, unstorableNameMessage);
    expected.insert(expected.end(), folders.size(), unstorableFolderMessage);
    EXPECT_EQ(messages, expected);
    EXPECT_EQ(world(), before);
    EXPECT_EQ(station->session.undoableCommands(), 0u);
}

// .回收站 in the customer's folder that is no real folder: a link to a folder outside the photo
// tree, a link to another customer's folder, or a file. Opening the customer sweeps nothing
// there; a select that must keep a photo and a delete are refused, and nothing changes.
TEST_P(HostileTrees, ABinThatIsNoRealFolderIsRefused)
{
    struct Case {
        const char *name;
        std::string binLinksTo; // "" for a file in the bin's place
    };
    // The share's client cannot make symbolic links; a file in the bin's place it can.
    std::vector<Case> cases = {{"file", ""}};
    if (GetParam() != Disk::share)
        cases.insert(cases.end(), {{"outside", "../../outside"}, {"another", "../乙"}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string root = std::string(c.name) + "/photos/";
        target->makeFolder(root + customer + "/精修");
        target->makeFolder(root + "乙");
        target->makeFolder(std::string(c.name) + "/outside");
        target->writePhoto(root + customer + "/a.jpg", QSize(40, 30), Qt::red);
        target->writePhoto(root + customer + "/精修/a.jpg", QSize(40, 30), Qt::blue);
        target->writePhoto(root + customer + "/精修/b.jpg", QSize(40, 30), Qt::green);
        target->writePhoto(root + "乙/y.jpg", QSize(40, 30), Qt::yellow);
        // What an old sweep took for leftovers: old empty files and an old temporary file.
        for (const std::string &folder : {std::string(c.name) + "/outside/", root + "乙/"}) {
            target->writeFile(folder + "empty.jpg", "");
            target->writeFile(folder + ".selvana-abc123.tmp", "a studio's file");
            timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
            ::utimensat(AT_FDCWD, target->path(folder + "empty.jpg").c_str(), old, 0);
            ::utimensat(AT_FDCWD, target->path(folder + ".selvana-abc123.tmp").c_str(), old, 0);
        }
        std::string bin = target->path(root + customer + "/.回收站");
        if (c.binLinksTo.empty())
            target->writeFile(root + customer + "/.回收站", "not a folder");
        else
            makeLink(c.binLinksTo, bin);
        auto before = world();
        messages.clear();
        open(target->path(root));

        EXPECT_TRUE(
            station->commands.selectCurrent().empty()); // 精修/a.jpg would have to be kept first
        ASSERT_TRUE(chooseItem(mainWindow::sourceList, customer + "/精修"));
        EXPECT_TRUE(station->commands.deleteCurrent().empty());
        EXPECT_EQ(messages, std::vector<std::string>(2, binNotAFolderMessage));
        EXPECT_EQ(world(), before);
        station.reset();
    }
}

// The sweep at opening a customer removes only the station's own leftovers from its real bin:
// an old temporary copy and an old placeholder of an interrupted keeping, never a studio's
// empty file, nor anything in a linked folder.
TEST_P(HostileTrees, TheSweepRemovesOnlyTheStationsOwnLeftovers)
{
    target->makeFolder(customer + "/精修");
    target->makeFolder(customer + "/.回收站");
    target->writePhoto(customer + "/a.jpg");
    const std::string bin = customer + "/.回收站/";
    target->writeFile(bin + "empty.jpg", "");
    target->writeFile(bin + "held.jpg", selvana::files::placeholderContent);
    target->writeFile(bin + ".selvana-abc123.tmp", "half a photo");
    target->writeFile(bin + "fresh.jpg",
                      selvana::files::placeholderContent); // another station's, in progress
    for (const char *name : {"empty.jpg", "held.jpg", ".selvana-abc123.tmp"}) {
        timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, target->path(bin + name).c_str(), old, 0), 0);
    }
    auto expected = world();
    std::string prefix = GetParam() == Disk::share
                             ? "share/" + target->path(bin).substr(target->root().size())
                             : "local/" + target->path(bin).substr(local.root().size());
    ASSERT_EQ(expected.erase(prefix + "held.jpg"), 1u);
    ASSERT_EQ(expected.erase(prefix + ".selvana-abc123.tmp"), 1u);

    open(target->root());
    EXPECT_EQ(world(), expected);
    EXPECT_TRUE(messages.empty());
}

// A folder (with the studio's files in it) under the name a photo would take: a select from the
// originals, a select from 入库 (a copy) and a delete from 入库 back onto the originals are
// refused; the folder is never kept or replaced as if it were a photo.
TEST_P(HostileTrees, AFolderUnderAPhotosNameIsNeverMoved)
{
    target->makeFolder(customer + "/精修/y.jpg/sub");
    target->makeFolder(customer + "/入库");
    target->writeFile(customer + "/精修/y.jpg/note.txt", "the studio's notes");
    target->writePhoto(customer + "/精修/y.jpg/sub/z.jpg", QSize(30, 30), Qt::cyan);
    target->writePhoto(customer + "/y.jpg", QSize(40, 30), Qt::red);
    target->writePhoto(customer + "/入库/y.jpg", QSize(40, 30), Qt::green);
    target->writePhoto(customer + "/入库/w.jpg", QSize(40, 30), Qt::blue);
    target->makeFolder(customer + "/w.jpg");
    target->writeFile(customer + "/w.jpg/keep.txt", "x");
    auto before = world();
    open(target->root());

    EXPECT_TRUE(station->commands.selectCurrent().empty());
    ASSERT_TRUE(chooseItem(mainWindow::sourceList, customer + "/入库"));
    ASSERT_EQ(station->session.photoList(), (std::vector<std::string>{"w.jpg", "y.jpg"}));
    EXPECT_TRUE(station->commands.deleteCurrent().empty()); // w.jpg back onto the folder w.jpg
    station->commands.showNext();
    EXPECT_TRUE(
        station->commands.selectCurrent().empty()); // y.jpg copied onto the folder 精修/y.jpg
    EXPECT_EQ(messages, std::vector<std::string>(3, folderInTheWayMessage));
    EXPECT_EQ(world(), before);
}

// The original a.jpg and 精修/a.jpg two names of one file (a hard link; on the share made on the
// server's disk, where the client sees two files of the same bytes), and b.jpg with a twin of the
// same bytes in 精修: select, then undo, leaves every name with its content.
TEST_P(HostileTrees, SelectAndUndoOntoTheSamePhotoLeavesTheTree)
{
    target->makeFolder(customer + "/精修");
    target->writePhoto(customer + "/a.jpg", QSize(40, 30), Qt::red);
    if (GetParam() == Disk::share)
        ASSERT_EQ(
            ::link(backing(customer + "/a.jpg").c_str(), backing(customer + "/精修/a.jpg").c_str()),
            0);
    else
        ASSERT_EQ(::link(target->path(customer + "/a.jpg").c_str(),
                         target->path(customer + "/精修/a.jpg").c_str()),
                  0);
    target->writePhoto(customer + "/b.jpg", QSize(40, 30), Qt::green);
    target->writeFile(customer + "/精修/b.jpg", target->readFile(customer + "/b.jpg"));
    auto before = world();
    open(target->root());

    for (const std::string name : {"a.jpg", "b.jpg"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(showPhoto(name));
        EXPECT_EQ(station->commands.selectCurrent().size(), 1u);
        EXPECT_FALSE(target->exists(customer + "/" + name));
        EXPECT_TRUE(station->commands.undoLast());
        EXPECT_EQ(world(), before);
    }
    if (GetParam() != Disk::share) {
        struct stat original {
        }, refined{};
        ::stat(target->path(customer + "/a.jpg").c_str(), &original);
        ::stat(target->path(customer + "/精修/a.jpg").c_str(), &refined);
        EXPECT_EQ(original.st_ino, refined.st_ino) << "no longer two names of one file";
    }
    EXPECT_TRUE(messages.empty());
}

// A folder of 甲's replaced, after the customer was opened, by a way into another customer's
// folders or onto another file system: a link to 乙's project folder, a link in place of 甲's
// whole folder, a link from 甲's project folder to 乙's whole folder (where a pick would land
// among 乙's originals), a bind mount of 乙's project folder, another disk. Select, delete with
// that folder as source, take-back and undo are each refused and every file stays as it was;
// set right again, the undo goes through. Opened afresh, the folder (or the customer) is not
// offered.
TEST(HostileFolders, ALinkOrMountInACustomersPlaceIsNeverWritten)
{
    enum class Way { link, bindMount, otherDisk };
    struct Case {
        const char *name;
        std::string replaced; // the folder of 甲's, from the photo root
        Way way;
        std::string leadsTo; // from the photo root; for a link or a bind mount
    };
    const std::vector<Case> cases = {
        {"project folder linked to another customer's", "甲/精修", Way::link, "乙/精修"},
        {"customer linked to another customer", "甲", Way::link, "乙"},
        {"project folder linked to another customer's whole folder", "甲/精修", Way::link, "乙"},
        {"project folder bind-mounted from another customer's", "甲/精修", Way::bindMount,
         "乙/精修"},
        {"project folder on another disk", "甲/精修", Way::otherDisk, ""},
    };
    const std::string notRoot = "needs root to mount (the test command runs as root)";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.way != Way::link && ::geteuid() != 0) {
            ADD_FAILURE() << c.name << ": " << notRoot;
            continue;
        }
        PhotoTree tree;
        // 乙 holds photos of the names 甲's commands act on, so that any write through the
        // replaced folder would show as a changed file of 乙's.
        int hue = 0;
        for (const std::string &customerName : {std::string("甲"), std::string("乙")}) {
            tree.makeFolder(customerName + "/精修");
            for (const char *name : {"a.jpg", "b.jpg", "精修/a.jpg"})
                tree.writePhoto(customerName + "/" + name, QSize(30, 20),
                                QColor::fromHsv(hue += 50, 200, 200));
        }
        ::unlink(tree.path("甲/精修/a.jpg").c_str());
        selvana::files::HostFiles files;
        StationSession session(files);
        session.setPhotoRoot(tree.root());
        session.openCustomer("甲");
        ASSERT_EQ(session.projectFolder(), "甲/精修");
        ASSERT_EQ(session.currentName(), "a.jpg");
        ASSERT_EQ(session.selectCurrent().moves.size(), 1u); // a real pick, to undo later
        session.chooseSource("甲/精修");
        ASSERT_EQ(session.currentName(), "a.jpg");

        // The folder replaced; the real one kept aside under a hidden name.
        const std::string replaced = tree.path(c.replaced), aside = tree.path(".aside");
        ASSERT_EQ(::rename(replaced.c_str(), aside.c_str()), 0);
        std::unique_ptr<BoundFolder> bound;
        std::unique_ptr<SmallDisk> disk;
        if (c.way == Way::link) {
            ASSERT_EQ(::symlink(tree.path(c.leadsTo).c_str(), replaced.c_str()), 0);
        } else if (c.way == Way::bindMount) {
            bound = std::make_unique<BoundFolder>(tree.path(c.leadsTo), replaced);
            ASSERT_TRUE(bound->active()) << notRoot;
        } else {
            disk = std::make_unique<SmallDisk>(replaced, 8L << 20);
            ASSERT_TRUE(disk->active()) << notRoot;
            tree.writePhoto(c.replaced + "/a.jpg", QSize(30, 20), Qt::black);
        }
        std::map<std::string, std::string> before;
        describeTree(tree.root() + ".", "", before);

        std::vector<std::string> said;
        auto add = [&](const CommandResult &result) {
            EXPECT_TRUE(result.moves.empty());
            said.insert(said.end(), result.messages.begin(), result.messages.end());
        };
        add(session.deleteCurrent()); // 甲/精修 as the source: a.jpg back to the originals
        session.chooseSource("甲");
        add(session.selectCurrent()); // b.jpg into the project folder
        add(session.takeBackPick("a.jpg"));
        add(session.undoLast());
        EXPECT_EQ(said, std::vector<std::string>(4, foreignFolderMessage));
        std::map<std::string, std::string> after;
        describeTree(tree.root() + ".", "", after);
        EXPECT_EQ(after, before);
        EXPECT_EQ(session.undoableCommands(), 1u);

        // Opened afresh: the folder (or the whole customer) is not offered.
        std::vector<std::string> customers = session.customers();
        CommandResult opened = session.openCustomer("甲");
        if (c.replaced == "甲") {
            EXPECT_EQ(customers, std::vector<std::string>{"乙"});
            EXPECT_TRUE(session.sourceFolders().empty());
            EXPECT_TRUE(session.photoList().empty());
        } else {
            EXPECT_EQ(customers.size(), 2u);
            EXPECT_EQ(session.projectFolders(), std::vector<std::string>{});
            EXPECT_EQ(opened.messages.front(),
                      foldersLeftOutMessage({c.replaced.substr(std::string("甲/").size())}));
        }
        EXPECT_EQ(session.selectCurrent().moves.size(), 0u);
        after.clear();
        describeTree(tree.root() + ".", "", after);
        EXPECT_EQ(after, before);

        // Set right, the pick made before can be taken back: nothing was lost on the way.
        bound.reset();
        disk.reset();
        if (c.way == Way::link)
            ::unlink(replaced.c_str());
        else
            ::rmdir(replaced.c_str());
        ASSERT_EQ(::rename(aside.c_str(), replaced.c_str()), 0);
        session.openCustomer("甲");
        EXPECT_EQ(session.takeBackPick("a.jpg").moves.size(), 1u);
        EXPECT_EQ(tree.photosIn("甲"), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Disks, HostileTrees, ::testing::ValuesIn(disksToTest()),
                         [](const ::testing::TestParamInfo<Disk> &info) {
                             switch (info.param) {
                             case Disk::local:
                                 return "localDisk";
                             case Disk::tmpfs:
                                 return "tmpfs";
                             case Disk::share:
                                 return "sambaShare";
                             }
                             return "unknown";
                         });

} // namespace
