// The customer's shortlist and the lock of a confirmed choice: kept in the customer's folder, so
// that every station on the tree sees the same.

#include "catalogue/choice_lock.h"
#include "catalogue/shortlist.h"
#include "files/codepage.h"
#include "files/files.h"
#include "photo_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace selvana;
using namespace selvana::catalogue;

namespace
{

std::string baseName(const std::string &path)
{
    return path.substr(path.rfind('/') + 1);
}

TEST(Shortlist, EveryByteNameSurvivesTheFile)
{
    for (const std::string name :
         {"IMG_0001.jpg", "张三 婚纱 01.jpg", "back\\slash.jpg", "line\nbreak.jpg", "cr\r.jpg",
          "\xD5\xC5\xC8\xFD.jpg" /* 张三 in code page 936 */, "\xFF\xFE.jpg", "\xED\xA0\x80.jpg",
          "literal\\x41.jpg", "\x7F.jpg"}) {
        std::string line = shortlistLine(name);
        EXPECT_TRUE(files::isValidUtf8(line)) << line;
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        EXPECT_EQ(nameFromShortlistLine(line), name) << line;
    }
    EXPECT_EQ(shortlistLine("张三\\.jpg"), "张三\\\\.jpg");
    EXPECT_EQ(shortlistLine("\xFF.jpg"), "\\xff.jpg");
    for (const char *notOurs : {"", "bad\\q.jpg", "short\\x4", "hex\\xzz.jpg", "end\\"})
        EXPECT_EQ(nameFromShortlistLine(notOurs), std::nullopt) << notOurs;
}

TEST(Shortlist, MarksAreTheCustomersOnEveryStation)
{
    PhotoTree tree;
    tree.makeFolder("张三/精修");
    std::string gbkName = "\xD5\xC5.jpg";
    Shortlist first;
    first.open(tree.path("张三"));
    EXPECT_TRUE(first.marks().empty());
    ASSERT_TRUE(first.mark("IMG_10.jpg"));
    ASSERT_TRUE(first.toggle(gbkName));
    ASSERT_TRUE(first.mark("gone.jpg"));

    // Another station, or the next day: a new model on the same tree.
    Shortlist second;
    second.open(tree.path("张三/"));
    EXPECT_EQ(second.marks(), first.marks());
    const std::vector<std::string> shoot = {"IMG_2.jpg", gbkName, "IMG_9.jpg", "IMG_10.jpg"};
    EXPECT_EQ(second.markedAmong(shoot), (std::vector<std::string>{gbkName, "IMG_10.jpg"}));
    EXPECT_EQ(second.countAmong(shoot), 2); // gone.jpg is no photo of the list

    // Each change reads what the other station did meanwhile and keeps it.
    ASSERT_TRUE(second.unmark("IMG_10.jpg"));
    ASSERT_TRUE(first.toggle("IMG_2.jpg"));
    EXPECT_FALSE(first.isMarked("IMG_10.jpg"));
    second.reload();
    EXPECT_EQ(second.markedAmong(shoot), (std::vector<std::string>{"IMG_2.jpg", gbkName}));
    EXPECT_TRUE(files::isValidUtf8(tree.readFile("张三/" + std::string(shortlistFileName))));

    // Toggling what the customer sees as unmarked marks it.
    ASSERT_TRUE(first.toggle("IMG_2.jpg"));
    EXPECT_FALSE(first.isMarked("IMG_2.jpg"));
}

TEST(Shortlist, AMarkFollowsItsPhotoToANewName)
{
    PhotoTree tree;
    tree.makeFolder("张三/精修");
    tree.writePhoto("张三/a.jpg", QSize(64, 48), Qt::red);
    tree.writePhoto("张三/精修/a.jpg", QSize(64, 48), Qt::blue);
    Shortlist shortlist;
    shortlist.open(tree.path("张三"));
    ASSERT_TRUE(shortlist.mark("a.jpg"));
    ASSERT_TRUE(shortlist.mark("b.jpg"));

    // The name is taken in the project folder: the photo arrives under a free name.
    files::HostFiles files;
    files::FileResult moved = files.keepFile(tree.path("张三/a.jpg"), tree.path("张三/精修"));
    ASSERT_TRUE(moved.done());
    ASSERT_EQ(moved.moves.size(), 1u);
    std::string newName = baseName(moved.moves[0].to);
    ASSERT_NE(newName, "a.jpg");
    ASSERT_TRUE(shortlist.photoRenamed("a.jpg", newName));
    ASSERT_TRUE(shortlist.photoRenamed("c.jpg", "d.jpg")); // not marked: nothing to follow

    Shortlist nextDay;
    nextDay.open(tree.path("张三"));
    EXPECT_EQ(nextDay.marks(), (std::set<std::string>{newName, "b.jpg"}));
    EXPECT_EQ(nextDay.markedAmong(tree.photosIn("张三/精修")), std::vector<std::string>{newName});
}

TEST(Shortlist, AFileThatCannotBeReadIsNeverReplaced)
{
    PhotoTree tree;
    tree.makeFolder("张三/" + std::string(shortlistFileName)); // a folder in the file's place
    Shortlist shortlist;
    shortlist.open(tree.path("张三"));
    EXPECT_FALSE(shortlist.mark("a.jpg"));
    EXPECT_FALSE(shortlist.isMarked("a.jpg"));
    struct stat status {
    };
    ASSERT_EQ(::lstat(tree.path("张三/" + std::string(shortlistFileName)).c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));

    // Lines a person typed with Windows line ends, a byte-order mark, a line that is not ours.
    tree.makeFolder("李四");
    tree.writeFile("李四/" + std::string(shortlistFileName), "\xEF\xBB\xBF"
                                                             "a.jpg\r\nbad\\q.jpg\r\n\r\nb.jpg");
    shortlist.open(tree.path("李四"));
    EXPECT_EQ(shortlist.marks(), (std::set<std::string>{"a.jpg", "b.jpg"}));
}

TEST(ChoiceLock, LocksTheChoiceForEveryStationUntilTheStaffReopenIt)
{
    PhotoTree tree;
    tree.makeFolder("张三");
    std::string customer = tree.path("张三");
    EXPECT_FALSE(isChoiceLocked(customer));
    EXPECT_TRUE(unlockChoice(customer)); // open already

    ASSERT_TRUE(lockChoice(customer, QDateTime(QDate(2026, 5, 1), QTime(14, 30, 5))));
    EXPECT_TRUE(isChoiceLocked(tree.path("张三/")));
    EXPECT_EQ(tree.readFile("张三/" + std::string(choiceLockFileName)),
              "确认时间=2026-05-01 14:30:05\n");
    ASSERT_TRUE(unlockChoice(customer));
    EXPECT_FALSE(isChoiceLocked(customer));

    // Something else under the lock's name still counts as a lock, and cannot be lifted.
    tree.makeFolder("张三/" + std::string(choiceLockFileName));
    EXPECT_TRUE(isChoiceLocked(customer));
    EXPECT_FALSE(unlockChoice(customer));
    // A customer folder that is gone cannot be locked.
    EXPECT_FALSE(lockChoice(tree.path("nobody"), QDateTime::currentDateTime()));
}

} // namespace
