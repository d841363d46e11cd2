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
    selvana::files::OpenFolder dir(::opendir(folder.c_str()));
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
        ASSERT_TRUE(chooseItem("组合框1", customer + "/精修"));
    }

    std::map<std::string, std::string> world() const
    {
        std::map<std::string, std::string> all;
        describeTree(local.path("").substr(0, local.root().size() - 1), "local/", all);
        if (GetParam() == Disk::share)
            describeTree(target->root().substr(0, target->root().size() - 1), "share/", all);
        // The customer's 选片.ini keeps the project folder chosen in open(): no photo.
        std::erase_if(all, [](const auto &entry) {
            return entry.first.ends_with(std::string("/") + customerChoicesFileName);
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

// A photo whose name a file server reads as a path, on the local originals, selected onto the
// project folder on the disk under test, where another customer's photo lies where the name
// leads; and names with the server's forbidden characters. Each shows as a photo, and every
// select or delete of it is refused: nothing anywhere changes.
TEST_P(HostileTrees, NamesAServerReadsAsPathsAreRefused)
{
    const std::vector<std::string> names = {"a\\..\\..\\乙\\x.jpg",
                                            "b:c.jpg",
                                            "d*.jpg",
                                            "e?.jpg",
                                            "f\".jpg",
                                            "g<.jpg",
                                            "h>.jpg",
                                            "i|.jpg"};
    local.makeFolder(customer + "/入库");
    for (size_t i = 0; i < names.size(); ++i)
        local.writePhoto(customer + "/" + names[i], QSize(40, 30),
                         QColor::fromHsv(int(i) * 40, 200, 200));
    local.writePhoto(customer + "/入库/" + names[0], QSize(40, 30), Qt::magenta);
    // 精修 on the disk under test, one level below the folder that holds 乙's photos.
    target->makeFolder("张三精修");
    target->makeFolder("乙");
    target->writePhoto("乙/x.jpg", QSize(40, 30), Qt::blue);
    makeLink(target->path("张三精修"), local.path(customer + "/精修"));
    auto before = world();
    open(local.root());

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
    ASSERT_TRUE(chooseItem("组合框2", customer + "/入库"));
    EXPECT_TRUE(station->commands.selectCurrent().empty()); // a copy
    EXPECT_TRUE(station->commands.deleteCurrent().empty()); // back to the originals
    EXPECT_EQ(messages, std::vector<std::string>(names.size() + 2, unstorableNameMessage));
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
        ASSERT_TRUE(chooseItem("组合框2", customer + "/精修"));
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
    ASSERT_TRUE(chooseItem("组合框2", customer + "/入库"));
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
