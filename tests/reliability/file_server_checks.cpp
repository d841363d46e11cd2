// The station's file operations on a studio file server: a real Samba share mounted with FUSE,
// whose names ignore case, which refuses names that are not UTF-8 and whose server may die in the
// middle of a copy. Run by test_file_server.sh once it has started the share, with
//   SELVANA_TREE_BASE      a folder on the mounted share
//   SELVANA_SHARE_BACKING  the same folder as the server keeps it on its own disk
//   SMBT_DIR               the share's state folder (for killing and restarting the server)
#include "catalogue/photo_catalogue.h"
#include "catalogue/pick_record.h"
#include "fault_mounts.h"
#include "station_fixture.h"
#include "ui/station_commands.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace selvana::catalogue;
using namespace selvana::ui;

namespace
{

std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

int runShareTool(const std::string &command)
{
    std::string line = "bash '" SELVANA_SOURCE_DIR "/tests/support/smbshare.sh' " + command;
    return std::system(line.c_str());
}

// Calls `visit` with the relative name and the bytes of every file under `folder` (hidden ones
// too, links to folders followed).
void forEachFile(const std::string &folder, const std::string &prefix,
                 const std::function<void(const std::string &, const std::string &)> &visit)
{
    selvana::files::FileSearch files(folder, "*", false);
    for (std::string name = files.next(); !name.empty(); name = files.next())
        visit(prefix + name, selvana::files::HostFiles().readWholeFile(folder + "/" + name));
    selvana::files::FileSearch folders(folder, "*", true);
    for (std::string name = folders.next(); !name.empty(); name = folders.next())
        if (name != "." && name != "..")
            forEachFile(folder + "/" + name, prefix + name + "/", visit);
}

// Every file's bytes under `folder`.
void collectFileContents(const std::string &folder, std::multiset<std::string> &contents)
{
    forEachFile(folder, "",
                [&](const std::string &, const std::string &bytes) { contents.insert(bytes); });
}

bool allKept(const std::multiset<std::string> &before, const std::multiset<std::string> &after)
{
    for (const std::string &bytes : before)
        if (after.count(bytes) == 0)
            return false;
    return true;
}

// Every name under `folder` with a hash of its bytes: two trees compare equal only with every
// name and every content the same.
void collectTree(const std::string &folder, const std::string &prefix,
                 std::map<std::string, std::string> &files)
{
    forEachFile(folder, prefix, [&](const std::string &name, const std::string &bytes) {
        files[name] =
            QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
                .toHex()
                .toStdString();
    });
}

std::map<std::string, std::string> treeOf(const PhotoTree &photoTree, const std::string &prefix)
{
    std::map<std::string, std::string> files;
    std::string root = photoTree.root();
    collectTree(root.substr(0, root.size() - 1), prefix, files);
    return files;
}

// A station whose photo tree lies on the share, or on the local disk beside a folder on the
// share.
class FileServer : public StationTest
{
  protected:
    void SetUp() override
    {
        ASSERT_FALSE(environment("SELVANA_TREE_BASE").empty())
            << "run by test_file_server.sh, which starts the share";
        StationTest::SetUp();
        // A name the server refused fails the next call on the mount too: try again a while.
        for (int attempt = 0; attempt < 50 && (!share || share->root() == "/"); ++attempt) {
            share = std::make_unique<PhotoTree>(environment("SELVANA_TREE_BASE"));
            if (share->root() == "/")
                ::usleep(100000);
        }
        ASSERT_NE(share->root(), "/") << "no folder could be made on the share";
    }

    void start(const std::string &root, const std::string &project)
    {
        session.setPhotoRoot(root);
        commands.showCustomer(customer);
        choose(mainWindow::projectList, customer + "/" + project);
        messages.clear();
    }

    // The same file as the server keeps it on its own disk: readable while the server is away.
    std::string backing(const std::string &relative) const
    {
        std::string base = environment("SELVANA_TREE_BASE");
        return environment("SELVANA_SHARE_BACKING") + share->path(relative).substr(base.size());
    }

    // The local tree and the share's, by name.
    std::map<std::string, std::string> bothDisks() const
    {
        std::map<std::string, std::string> files = treeOf(tree, "local/");
        files.merge(treeOf(*share, "share/"));
        return files;
    }

    std::unique_ptr<PhotoTree> share;
};

} // namespace

TEST_F(FileServer, NamesOfAnotherCaseAreKeptNotReplaced)
{
    share->makeFolder(customer + "/入库");
    share->makeFolder(customer + "/精修");
    share->makeFolder(customer + "/.回收站");
    share->writePhoto(customer + "/IMG_1.jpg", QSize(20, 20), Qt::red);
    share->writePhoto(customer + "/精修/IMG_1.JPG", QSize(20, 20), Qt::blue);
    share->writePhoto(customer + "/.回收站/img_1.JPG", QSize(20, 20), Qt::green);
    share->writePhoto(customer + "/入库/IMG_2.JPG", QSize(20, 20), Qt::yellow);
    share->writePhoto(customer + "/IMG_2.jpg", QSize(20, 20), Qt::cyan);
    std::string original = share->readFile(customer + "/IMG_1.jpg");
    std::multiset<std::string> before, after;
    collectFileContents(share->path(customer), before);
    start(share->root(), "精修");
    while (shownName() != "IMG_1.jpg")
        commands.showNext();

    selvana::files::FileMoves moves = commands.selectCurrent();
    ASSERT_EQ(moves.size(), 2u);
    // Kept under the name it has (IMG_1.JPG), not the selected photo's spelling of it.
    EXPECT_EQ(moves[0].from, share->path(customer + "/精修/IMG_1.JPG"));
    EXPECT_EQ(moves[0].to, share->path(customer + "/.回收站/IMG_1 (2).JPG"));
    EXPECT_EQ(share->readFile(customer + "/精修/IMG_1.jpg"), original);

    choose(mainWindow::sourceList, customer + "/入库");
    EXPECT_EQ(commands.deleteCurrent().size(),
              2u); // back onto IMG_2.jpg of the other case: kept first
    choose(mainWindow::sourceList, customer + "/精修");
    EXPECT_EQ(commands.deleteCurrent().size(),
              1u); // IMG_1.jpg, found nowhere else: back into the shoot
    EXPECT_EQ(share->readFile(customer + "/IMG_1.jpg"), original);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), replacedKeptMessage), 2);
    collectFileContents(share->path(customer), after);
    EXPECT_TRUE(allKept(before, after));
    EXPECT_EQ(share->photosIn(customer + "/.回收站").size(), 3u);
}

// On a server that ignores case, "A.JPG" in the project folder answers for "a.jpg": only the
// same bytes make it the photo's pick.
TEST_F(FileServer, ACaseTwinInTheProjectFolderIsNoPick)
{
    share->makeFolder(customer + "/入库");
    share->makeFolder(customer + "/精修");
    share->writePhoto(customer + "/入库/a.jpg", QSize(20, 20), Qt::red);
    share->writePhoto(customer + "/精修/A.JPG", QSize(30, 20), Qt::blue);
    start(share->root(), "精修");
    choose(mainWindow::sourceList, customer + "/入库");
    ASSERT_EQ(shownName(), "a.jpg");
    EXPECT_EQ(text(mainWindow::selectedMarker), "");
    share->writeFile(customer + "/精修/A.JPG", share->readFile(customer + "/入库/a.jpg"));
    // The mount keeps what it last heard of "a.jpg" there for a moment (FUSE's attribute cache,
    // one per spelling): the next page turns see the new file.
    EXPECT_TRUE(waitUntil(
        [&] {
            commands.showNext();
            return text(mainWindow::selectedMarker) == "已选";
        },
        5000));
}

// A customer on the local disk whose project folder leads onto the share through a link: not the
// customer's own folder (it could as well be another customer's there), so it is not offered,
// and one put in its place after the customer was opened is never written. A select of a photo
// whose name the server could not store, a delete from that folder and the undo of a pick made
// before are each refused with a message, and no file changes on either disk.
TEST_F(FileServer, AProjectFolderLinkedToTheShareIsNeverWritten)
{
    const std::string name = "\xD5\xC5\xC8\xFD.jpg"; // code page 936, not UTF-8
    tree.makeFolder(customer + "/入库");
    tree.makeFolder(customer + "/精修");
    tree.writePhoto(customer + "/a.jpg", QSize(30, 20), Qt::red);
    tree.writePhoto(customer + "/" + name, QSize(30, 20), Qt::green);
    share->makeFolder("精修");
    share->writePhoto("精修/a.jpg", QSize(30, 20), Qt::blue);
    start(tree.root(), "精修");
    for (size_t i = 0; i < 2 && shownName() != "a.jpg"; ++i)
        commands.showNext();
    ASSERT_EQ(commands.selectCurrent().size(), 1u); // a real pick, to undo later
    choose(mainWindow::sourceList, customer + "/精修");
    ASSERT_EQ(shownName(), "a.jpg");

    // The real folder put aside, a link to the share's in its place.
    ASSERT_EQ(::rename(tree.path(customer + "/精修").c_str(), tree.path(".aside").c_str()), 0);
    ASSERT_EQ(::symlink(share->path("精修").c_str(), tree.path(customer + "/精修").c_str()), 0);
    const auto before = bothDisks();
    messages.clear();

    EXPECT_TRUE(commands.deleteCurrent().empty()); // would take the share's a.jpg back
    choose(mainWindow::sourceList, customer);
    ASSERT_EQ(shownName(), name);
    EXPECT_TRUE(commands.selectCurrent().empty());
    EXPECT_FALSE(commands.undoLast());
    EXPECT_EQ(messages, std::vector<std::string>(3, foreignFolderMessage));
    // The pick mark is still looked up through the link, so the server heard the name it cannot
    // store, and its client fails the next calls for a moment: a file written would stay changed.
    waitUntil([&] { return bothDisks() == before; }, 5000);
    EXPECT_EQ(bothDisks(), before);
    EXPECT_EQ(session.photoList(), std::vector<std::string>{name});

    // Opened afresh, the linked folder is not offered, and says why.
    messages.clear();
    commands.showCustomer(customer);
    EXPECT_EQ(session.projectFolders(), std::vector<std::string>{customer + "/入库"});
    EXPECT_EQ(messages, std::vector<std::string>{foldersLeftOutMessage({"精修"})});
    EXPECT_EQ(bothDisks(), before);
    // Left for the temporary tree's removal, these two would stay: a link whose folder goes
    // first, a name its removal cannot spell.
    ::unlink(tree.path(customer + "/精修").c_str());
    ::unlink(tree.path(customer + "/" + name).c_str());
}

// The server refuses to rename or remove a file that is still open (EBUSY), and through FUSE it
// hears of a close only after close() returns: a photo shown, compared or checksummed just before
// a command is closed, but maybe not yet for the server. A select, an undo and a delete of a
// photo held open for a moment wait that out instead of failing.
TEST_F(FileServer, APhotoHeldOpenForAMomentIsStillMoved)
{
    share->makeFolder(customer + "/精修");
    share->makeFolder(customer + "/初修");
    share->writePhoto(customer + "/a.jpg", QSize(30, 20), Qt::red);
    const std::string bytes = share->readFile(customer + "/a.jpg");
    start(share->root(), "精修");
    auto heldOpenFor200ms = [&](const std::string &relative) {
        int fd = ::open(share->path(relative).c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0) << relative;
        return std::thread([fd] {
            ::usleep(200000);
            ::close(fd);
        });
    };

    std::thread holder = heldOpenFor200ms(customer + "/a.jpg");
    EXPECT_EQ(commands.selectCurrent().size(), 1u) << ::testing::PrintToString(messages);
    holder.join();
    EXPECT_EQ(share->readFile(customer + "/精修/a.jpg"), bytes);

    holder = heldOpenFor200ms(customer + "/精修/a.jpg");
    EXPECT_TRUE(commands.undoLast()) << ::testing::PrintToString(messages);
    holder.join();
    EXPECT_EQ(share->readFile(customer + "/a.jpg"), bytes);

    share->writeFile(customer + "/初修/a.jpg", bytes); // Delete there sends it to the bin
    choose(mainWindow::sourceList, customer + "/初修");
    holder = heldOpenFor200ms(customer + "/初修/a.jpg");
    EXPECT_EQ(commands.deleteCurrent().size(), 1u) << ::testing::PrintToString(messages);
    holder.join();
    EXPECT_TRUE(share->photosIn(customer + "/初修").empty());
    EXPECT_EQ(share->readFile(customer + "/.回收站/a.jpg"), bytes);
    EXPECT_EQ(share->readFile(customer + "/a.jpg"), bytes);
}

// The server dies while a pick is copied from 入库 into the project folder, both on the share:
// the select fails and says so, 入库 keeps the photo, and nothing stands under its name in the
// project folder, not even half of it; once the server is back the same select goes through.
TEST_F(FileServer, ServerKilledInTheMiddleOfASelectLosesNothing)
{
    ASSERT_FALSE(environment("SMBT_DIR").empty());
    share->makeFolder(customer + "/入库");
    share->makeFolder(customer + "/精修");
    // Big enough that its copy on the share takes a while.
    std::string bytes(24 << 20, '\0');
    QRandomGenerator random(17);
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    share->writeFile(customer + "/入库/big.jpg", bytes);
    start(share->root(), "精修");
    choose(mainWindow::sourceList, customer + "/入库");
    ASSERT_EQ(shownName(), "big.jpg");
    // While the server is away the mount answers nothing: what it keeps is read on its own disk.
    auto kept = [&](const std::string &relative) {
        return services.files.readWholeFile(backing(relative));
    };

    // The server dies once the copy has begun, as the server's own disk shows.
    std::atomic<bool> killed = false;
    std::thread killer([&] {
        const std::string project = backing(customer + "/精修");
        for (int wait = 0; wait < 6000 && !killed; ++wait) {
            selvana::files::FileSearch search(project, ".selvana-*.tmp", false);
            for (std::string temporary = search.next(); !temporary.empty();
                 temporary = search.next()) {
                struct stat s {
                };
                if (::stat((project + "/" + temporary).c_str(), &s) == 0 && s.st_size > 0) {
                    killed = runShareTool("kill-server") == 0;
                    return;
                }
            }
            ::usleep(5000);
        }
    });
    selvana::files::FileMoves moves = commands.selectCurrent();
    killer.join();
    ASSERT_TRUE(killed) << "the copy was over before the server could be killed";
    EXPECT_TRUE(moves.empty());
    EXPECT_EQ(messages, std::vector<std::string>{copyFailedMessage});
    EXPECT_EQ(kept(customer + "/入库/big.jpg"), bytes);
    EXPECT_EQ(session.photoList(), std::vector<std::string>{"big.jpg"});
    commands.selectCurrent(); // the server still away: refused again, still nothing lost
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(kept(customer + "/入库/big.jpg"), bytes);

    ASSERT_EQ(runShareTool("start-server"), 0);
    EXPECT_FALSE(services.files.exists(backing(customer + "/精修/big.jpg")))
        << "half a photo under its name";
    // The mount serves again once the server is back.
    for (int wait = 0; wait < 300 && !services.files.exists(share->path(customer + "/精修"));
         ++wait)
        ::usleep(100000);
    messages.clear();
    EXPECT_EQ(commands.selectCurrent().size(), 1u) << ::testing::PrintToString(messages);
    EXPECT_EQ(share->readFile(customer + "/精修/big.jpg"), bytes);
    EXPECT_EQ(share->readFile(customer + "/入库/big.jpg"), bytes); // a copy: 入库 keeps its own
}

namespace
{

// Where the whole photo tree lies. A customer's folders all lie on one file system (a folder
// linked or mounted from another is never written), so a disk of its own holds the photo root.
enum class TreeOn { localDisk, ownDisk, share };

struct RoundTrip {
    const char *what;
    TreeOn treeOn;
    const char *original;  // the photo in the originals
    const char *stocked;   // its different namesake in 入库
    bool changedMeanwhile; // another program rewrote the project's photo before the last undo
};

void PrintTo(const RoundTrip &c, std::ostream *out)
{
    *out << c.what;
}

class UndoRoundTrip : public FileServer, public ::testing::WithParamInterface<RoundTrip>
{
  protected:
    void goTo(const std::string &name)
    {
        for (size_t i = 0; i < session.photoList().size() && shownName() != name; ++i)
            commands.showNext();
        ASSERT_EQ(shownName(), name);
    }
};

const RoundTrip roundTrips[] = {
    {"local disk", TreeOn::localDisk, "a.jpg", "a.jpg", false},
    {"a disk of its own (tmpfs)", TreeOn::ownDisk, "a.jpg", "a.jpg", false},
    {"the share", TreeOn::share, "a.jpg", "a.jpg", false},
    {"the share, names of another case", TreeOn::share, "img_0001.jpg", "IMG_0001.JPG", false},
    {"local disk, changed meanwhile", TreeOn::localDisk, "a.jpg", "a.jpg", true},
    {"a disk of its own (tmpfs), changed meanwhile", TreeOn::ownDisk, "a.jpg", "a.jpg", true},
    {"the share, changed meanwhile", TreeOn::share, "a.jpg", "a.jpg", true},
};

} // namespace

// A photo selected from the originals, then its different namesake from 入库 (the first kept in
// .回收站), then two undos: the tree is as before, every name and every content, wherever the
// photo tree lies, since each of the station's own moves is recognised even where the server
// gives a file a new inode number on the way back. A file someone else rewrote meanwhile is not
// undone.
TEST_P(UndoRoundTrip, TwoUndosGiveTheTreeBack)
{
    const RoundTrip &c = GetParam();
    std::unique_ptr<SmallDisk> ownDisk;
    std::unique_ptr<PhotoTree> onOwnDisk;
    const PhotoTree *photos = &tree;
    if (c.treeOn == TreeOn::share) {
        photos = share.get();
    } else if (c.treeOn == TreeOn::ownDisk) {
        ownDisk = std::make_unique<SmallDisk>(tree.path("disk"), 16 << 20);
        ASSERT_TRUE(ownDisk->active());
        onOwnDisk = std::make_unique<PhotoTree>(tree.path("disk"));
        photos = onOwnDisk.get();
    }
    // The customer's pick record follows the picks and their undos as the station's own note, not
    // a photo: the round trip is judged on everything else.
    auto trees = [&] {
        auto tree = treeOf(*photos, "");
        tree.erase(customer + "/" + selvana::catalogue::pickRecordFileName);
        return tree;
    };
    photos->makeFolder(customer + "/入库");
    photos->makeFolder(customer + "/精修");
    photos->writePhoto(customer + "/" + c.original, QSize(30, 20), Qt::red);
    photos->writePhoto(customer + "/b.jpg", QSize(30, 20), Qt::green);
    photos->writePhoto(customer + "/入库/" + c.stocked, QSize(40, 20), Qt::blue);
    start(photos->root(), "精修");
    const auto before = trees();

    goTo(c.original);
    ASSERT_EQ(commands.selectCurrent().size(), 1u);
    const auto afterFirst = trees();
    choose(mainWindow::sourceList, customer + "/入库");
    goTo(c.stocked);
    ASSERT_EQ(commands.selectCurrent().size(), 2u);
    ASSERT_EQ(messages, std::vector<std::string>{replacedKeptMessage});
    messages.clear();

    ASSERT_TRUE(commands.undoLast()) << ::testing::PrintToString(messages);
    EXPECT_EQ(trees(), afterFirst);
    const std::string placed = photos->path(customer + "/精修/" + c.original);
    if (c.changedMeanwhile) {
        ASSERT_TRUE(services.files.deleteFile(placed));
        photos->writePhoto(customer + "/精修/" + c.original, QSize(30, 20), Qt::black);
        const auto changed = trees();
        EXPECT_FALSE(commands.undoLast());
        EXPECT_EQ(messages, std::vector<std::string>{selvana::catalogue::undoRefusedMessage});
        EXPECT_EQ(trees(), changed);
        return;
    }
    EXPECT_TRUE(commands.undoLast()) << ::testing::PrintToString(messages);
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    // The first pick remembered the project folder in the customer's choices file; that is the
    // customer's choice, not a file move, and stays.
    auto expected = before;
    const std::string choices = customer + "/选片.ini";
    if (afterFirst.count(choices))
        expected[choices] = afterFirst.at(choices);
    EXPECT_EQ(trees(), expected);
}

INSTANTIATE_TEST_SUITE_P(LocalOwnDiskAndShare, UndoRoundTrip, ::testing::ValuesIn(roundTrips));
