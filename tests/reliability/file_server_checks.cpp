// The station's file operations on a studio file server: a real Samba share mounted with FUSE,
// whose names ignore case, which refuses names that are not UTF-8 and whose server may die in the
// middle of a copy. Run by test_file_server.sh once it has started the share, with
//   SELVANA_TREE_BASE      a folder on the mounted share
//   SELVANA_SHARE_BACKING  the same folder as the server keeps it on its own disk
//   SMBT_DIR               the share's state folder (for killing and restarting the server)
#include "catalogue/photo_catalogue.h"
#include "station_fixture.h"
#include "ui/station_commands.h"

#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{

std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

const std::string moveFailedMessage = "相片未能移入项目文件夹，仍在原处";
const std::string replacedKeptMessage = "同名的另一张相片已先存入.回收站";

int runShareTool(const std::string &command)
{
    std::string line = "bash '" SELVANA_SOURCE_DIR "/tests/support/smbshare.sh' " + command;
    return std::system(line.c_str());
}

// Every regular file's bytes under `folder`, hidden ones included.
void collectContents(const std::string &folder, std::multiset<std::string> &contents)
{
    FileSearch files(folder, "*", false);
    for (std::string name = files.next(); !name.empty(); name = files.next())
        contents.insert(host().files.readWholeFile(folder + "/" + name));
    FileSearch folders(folder, "*", true);
    for (std::string name = folders.next(); !name.empty(); name = folders.next())
        if (name != "." && name != "..")
            collectContents(folder + "/" + name, contents);
}

bool allKept(const std::multiset<std::string> &before, const std::multiset<std::string> &after)
{
    for (const std::string &bytes : before)
        if (after.count(bytes) == 0)
            return false;
    return true;
}

// A station whose photo tree, or only its project folder 精修, lies on the share->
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
        stationSession().setPhotoRoot(root);
        showCustomer(customer);
        choose("组合框1", customer + "/" + project);
        messages.clear();
    }

    // 张三 on the local disk with 精修 a folder on the share->
    void projectOnTheShare()
    {
        tree.makeFolder(customer + "/入库");
        ASSERT_EQ(::symlink(share->path("精修").c_str(), tree.path(customer + "/精修").c_str()), 0);
        share->makeFolder("精修");
    }

    std::string backing(const std::string &relative) const
    {
        std::string base = environment("SELVANA_TREE_BASE");
        return environment("SELVANA_SHARE_BACKING") + share->path(relative).substr(base.size());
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
    collectContents(share->path(customer), before);
    start(share->root(), "精修");
    while (shownName() != "IMG_1.jpg")
        showNext();

    FileMoves moves = selectCurrent();
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].to, share->path(customer + "/.回收站/IMG_1 (2).jpg"));
    EXPECT_EQ(share->readFile(customer + "/精修/IMG_1.jpg"), original);

    choose("组合框2", customer + "/入库");
    EXPECT_EQ(deleteCurrent().size(), 2u); // back onto IMG_2.jpg of the other case: kept first
    choose("组合框2", customer + "/精修");
    EXPECT_EQ(deleteCurrent().size(), 1u); // IMG_1.jpg: a third of that name in .回收站
    EXPECT_EQ(std::count(messages.begin(), messages.end(), replacedKeptMessage), 2);
    collectContents(share->path(customer), after);
    EXPECT_TRUE(allKept(before, after));
    EXPECT_EQ(share->photosIn(customer + "/.回收站").size(), 4u);
}

TEST_F(FileServer, ANameTheServerRefusesLeavesThePhotoWithAMessage)
{
    projectOnTheShare();
    std::string name = "\xD5\xC5\xC8\xFD.jpg"; // code page 936, not UTF-8
    tree.writePhoto(customer + "/" + name, QSize(30, 20), Qt::red);
    std::string bytes = tree.readFile(customer + "/" + name);
    start(tree.root(), "精修");

    EXPECT_TRUE(selectCurrent().empty());
    EXPECT_EQ(messages, std::vector<std::string>{moveFailedMessage});
    EXPECT_EQ(tree.readFile(customer + "/" + name), bytes);
    EXPECT_EQ(stationSession().photoList(), std::vector<std::string>{name});
    EXPECT_TRUE(share->photosIn("精修").empty());
}

TEST_F(FileServer, ServerKilledInTheMiddleOfASelectLosesNothing)
{
    ASSERT_FALSE(environment("SMBT_DIR").empty());
    projectOnTheShare();
    // Big enough that its copy onto the share takes a while.
    std::string bytes(24 << 20, '\0');
    QRandomGenerator random(17);
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    tree.writeFile(customer + "/big.jpg", bytes);
    start(tree.root(), "精修");

    // The server dies once the copy has begun, as the server's own disk shows.
    std::atomic<bool> killed = false;
    std::thread killer([&] {
        for (int wait = 0; wait < 6000 && !killed; ++wait) {
            FileSearch search(backing("精修"), ".selvana-*.tmp", false);
            for (std::string temporary = search.next(); !temporary.empty();
                 temporary = search.next()) {
                struct stat s {
                };
                if (::stat((backing("精修") + "/" + temporary).c_str(), &s) == 0 && s.st_size > 0) {
                    killed = runShareTool("kill-server") == 0;
                    return;
                }
            }
            ::usleep(5000);
        }
    });
    FileMoves moves = selectCurrent();
    killer.join();
    ASSERT_TRUE(killed) << "the copy was over before the server could be killed";
    EXPECT_TRUE(moves.empty());
    EXPECT_EQ(messages, std::vector<std::string>{moveFailedMessage});
    EXPECT_EQ(tree.readFile(customer + "/big.jpg"), bytes);
    EXPECT_EQ(stationSession().photoList(), std::vector<std::string>{"big.jpg"});
    selectCurrent(); // the server still away: refused again, still nothing lost
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(tree.readFile(customer + "/big.jpg"), bytes);

    ASSERT_EQ(runShareTool("start-server"), 0);
    EXPECT_FALSE(host().files.exists(backing("精修/big.jpg"))) << "half a photo under its name";
    // The mount serves again once the server is back.
    for (int wait = 0; wait < 300 && !host().files.exists(share->path("精修")); ++wait)
        ::usleep(100000);
    messages.clear();
    EXPECT_EQ(selectCurrent().size(), 1u);
    EXPECT_EQ(share->readFile("精修/big.jpg"), bytes);
    EXPECT_FALSE(tree.exists(customer + "/big.jpg"));
}
