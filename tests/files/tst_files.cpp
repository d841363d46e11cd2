// The host's file operations on real file systems: nothing lost, nothing half written.
#include "fault_mounts.h"
#include "files/durable_write.h"
#include "files/files.h"
#include "files/whole_file.h"
#include "photo_tree.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace selvana::files;

namespace
{

// Names in a folder that a photo listing would never show, such as temporary files.
std::vector<std::string> leftovers(const PhotoTree &tree, const std::string &folder)
{
    // Lists files only (`false`; the search test shows `true` listing folders), not recursively.
    // Any name containing ".tmp" counts, such as ".selvana-x.tmp" or "a.jpg.tmp".
    std::vector<std::string> names;
    FileSearch search(tree.path(folder), "*", false);
    for (std::string name = search.next(); !name.empty(); name = search.next())
        if (name.find(".tmp") != std::string::npos)
            names.push_back(name);
    return names;
}

timespec modificationTime(const std::string &path)
{
    // `s` starts zeroed, so a failed `stat` gives time 0 instead of garbage.
    struct stat s {
    };
    ::stat(path.c_str(), &s);
    return s.st_mtim;
}

// Two listings with the same names, whatever their order.
std::vector<std::string> sorted(std::vector<std::string> names)
{
    // Sorts a copy, so callers compare listings whose order follows the disk.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(Files, CopyReplacesTheTargetAndKeepsTheModificationTime)
{
    PhotoTree tree;
    tree.writePhoto("a.jpg", QSize(30, 20), Qt::red);
    tree.writePhoto("b.jpg", QSize(10, 10), Qt::blue);
    // A fixed old time far from now. Both entries of `times` are set, access first and
    // modification second, as `utimensat` takes them.
    timespec old{1000000000, 0};
    timespec times[2] = {old, old};
    ::utimensat(AT_FDCWD, tree.path("a.jpg").c_str(), times, 0);

    // b.jpg exists with other size and colour, so the copy must replace it, not fail on it.
    ASSERT_TRUE(HostFiles().copyFile(tree.path("a.jpg"), tree.path("b.jpg")));
    EXPECT_EQ(tree.readFile("a.jpg"), tree.readFile("b.jpg"));
    // Only the seconds are compared, so the check does not depend on how finely the target's file
    // system stores time.
    EXPECT_EQ(modificationTime(tree.path("b.jpg")).tv_sec, old.tv_sec);
    EXPECT_TRUE(leftovers(tree, "").empty());
}

TEST(Files, CopyOntoItselfLeavesTheFileUntouched)
{
    PhotoTree tree;
    tree.writePhoto("a.jpg");
    std::string bytes = tree.readFile("a.jpg");
    struct stat before {
    };
    ::stat(tree.path("a.jpg").c_str(), &before);
    EXPECT_TRUE(HostFiles().copyFile(tree.path("a.jpg"), tree.path("a.jpg")));
    // `root()` ends in a separator, so `root() + "./a.jpg"` is the same file spelled another way.
    EXPECT_TRUE(HostFiles().copyFile(tree.path("a.jpg"), tree.root() + "./a.jpg"));
    struct stat after {
    };
    ::stat(tree.path("a.jpg").c_str(), &after);
    // An unchanged inode shows the file was not replaced by a new one, as a write-and-rename over
    // it would do.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(tree.readFile("a.jpg"), bytes);
}

TEST(Files, MoveAcrossFileSystemsCopiesThenRemovesTheSource)
{
    PhotoTree onDisk;               // /tmp
    // /dev/shm is a memory file system, separate from /tmp. A rename between them fails with
    // EXDEV, so the move must copy and then remove the source.
    PhotoTree inMemory("/dev/shm"); // another file system
    onDisk.writePhoto("a.jpg", QSize(300, 200));
    inMemory.writePhoto("a.jpg", QSize(5, 5)); // replaced by the move
    std::string bytes = onDisk.readFile("a.jpg");

    ASSERT_TRUE(HostFiles().moveFile(onDisk.path("a.jpg"), inMemory.path("a.jpg")));
    EXPECT_FALSE(onDisk.exists("a.jpg"));
    EXPECT_EQ(inMemory.readFile("a.jpg"), bytes);
    EXPECT_TRUE(leftovers(inMemory, "").empty());

    // The way back, from memory to disk under a new name, needs the same copy-then-remove.
    ASSERT_TRUE(HostFiles().moveFile(inMemory.path("a.jpg"), onDisk.path("back.jpg")));
    EXPECT_EQ(onDisk.readFile("back.jpg"), bytes);
}

TEST(Files, MoveOrCopyIntoAMissingFolderKeepsTheSource)
{
    PhotoTree tree;
    tree.writePhoto("a.jpg");
    std::string bytes = tree.readFile("a.jpg");
    // The missing folder fails both on one file system and, below, across two. The source must
    // survive all three attempts.
    EXPECT_FALSE(HostFiles().moveFile(tree.path("a.jpg"), tree.path("gone/a.jpg")));
    EXPECT_FALSE(HostFiles().copyFile(tree.path("a.jpg"), tree.path("gone/a.jpg")));
    PhotoTree other("/dev/shm");
    EXPECT_FALSE(HostFiles().moveFile(tree.path("a.jpg"), other.path("gone/a.jpg")));
    EXPECT_EQ(tree.readFile("a.jpg"), bytes);
}

TEST(Files, MoveOrCopyIntoAReadOnlyFolderKeepsBothFiles)
{
    // Making a folder read-only by mount needs root. The assertion stops the test with its reason
    // instead of a misleading failure.
    ASSERT_EQ(geteuid(), 0u) << "needs root to make a read-only mount"
                             << " (the test command runs as root)";
    PhotoTree tree;
    PhotoTree other("/dev/shm");
    tree.writePhoto("a.jpg", QSize(30, 30), Qt::red);
    tree.makeFolder("locked");
    tree.writePhoto("locked/a.jpg", QSize(8, 8), Qt::blue);
    other.writePhoto("a.jpg", QSize(9, 9), Qt::green);
    std::string source = tree.readFile("a.jpg");
    std::string lockedTarget = tree.readFile("locked/a.jpg");
    std::string otherTarget = other.readFile("a.jpg");
    {
        // Both objects live only in this block, for the three attempts. The files are read back
        // after the block ends.
        ReadOnlyFolder locked(tree.path("locked"));
        ReadOnlyFolder lockedOther(other.root());
        ASSERT_TRUE(locked.active() && lockedOther.active());
        EXPECT_FALSE(HostFiles().moveFile(tree.path("a.jpg"), tree.path("locked/a.jpg")));
        EXPECT_FALSE(HostFiles().copyFile(tree.path("a.jpg"), tree.path("locked/a.jpg")));
        EXPECT_FALSE(HostFiles().moveFile(tree.path("a.jpg"), other.path("a.jpg")));
    }
    EXPECT_EQ(tree.readFile("a.jpg"), source);
    EXPECT_EQ(tree.readFile("locked/a.jpg"), lockedTarget);
    EXPECT_EQ(other.readFile("a.jpg"), otherTarget);
}

TEST(Files, MoveOntoAFullDiskLeavesNoPartialFile)
{
    ASSERT_EQ(geteuid(), 0u) << "needs root to mount a small disk"
                             << " (the test command runs as root)";
    PhotoTree tree;
    tree.writePhoto("a.jpg", QSize(800, 600));
    tree.makeFolder("small");
    // A 256 KiB disk (256 × 1024 = 262144 bytes) mounted on `small`. Its old target is written
    // before `fill()`, so afterwards no new bytes fit.
    SmallDisk disk(tree.path("small"), 256 * 1024);
    ASSERT_TRUE(disk.active());
    tree.writePhoto("small/a.jpg", QSize(8, 8), Qt::blue);
    std::string old = tree.readFile("small/a.jpg");
    disk.fill();
    std::string bytes = tree.readFile("a.jpg");

    EXPECT_FALSE(HostFiles().moveFile(tree.path("a.jpg"), tree.path("small/a.jpg")));
    // The copy must fail like the move and leave `small/a.jpg` with its old bytes and no temporary
    // next to it.
    EXPECT_FALSE(HostFiles().copyFile(tree.path("a.jpg"), tree.path("small/a.jpg")));
    EXPECT_EQ(tree.readFile("a.jpg"), bytes);
    EXPECT_EQ(tree.readFile("small/a.jpg"), old);
    EXPECT_TRUE(leftovers(tree, "small").empty());
}

TEST(Files, MoveNoReplaceKeepsAnExistingTarget)
{
    PhotoTree tree;
    PhotoTree other("/dev/shm");
    tree.writePhoto("a.jpg", QSize(10, 10), Qt::red);
    tree.writePhoto("b.jpg", QSize(12, 12), Qt::blue);
    other.writePhoto("a.jpg", QSize(14, 14), Qt::green);
    std::string a = tree.readFile("a.jpg"), b = tree.readFile("b.jpg"), o = other.readFile("a.jpg");
    // Refused on one file system and across two. The cross-file-system try must leave no temporary
    // in `other`.
    EXPECT_FALSE(HostFiles().moveFileNoReplace(tree.path("a.jpg"), tree.path("b.jpg")));
    EXPECT_FALSE(HostFiles().moveFileNoReplace(tree.path("a.jpg"), other.path("a.jpg")));
    EXPECT_EQ(tree.readFile("a.jpg"), a);
    EXPECT_EQ(tree.readFile("b.jpg"), b);
    EXPECT_EQ(other.readFile("a.jpg"), o);
    EXPECT_TRUE(leftovers(other, "").empty());
    // A free name is taken; across file systems the source is then gone.
    EXPECT_TRUE(HostFiles().moveFileNoReplace(tree.path("a.jpg"), other.path("c.jpg")));
    EXPECT_EQ(other.readFile("c.jpg"), a);
    EXPECT_FALSE(tree.exists("a.jpg"));
}

TEST(Files, ReadingOnlyTakesRegularFiles)
{
    PhotoTree tree;
    tree.writePhoto("a.jpg");
    ::mkfifo(tree.path("p.jpg").c_str(), 0644); // nobody ever writes: a blocking open would hang
    tree.makeFolder("x.jpg");
    EXPECT_FALSE(tree.readFile("a.jpg").empty());
    // A pipe, a folder and a missing file all read as "". An empty regular file also reads as "",
    // so these checks only show that nothing was read.
    EXPECT_EQ(HostFiles().readWholeFile(tree.path("p.jpg")), "");
    EXPECT_EQ(HostFiles().readWholeFile(tree.path("x.jpg")), "");
    EXPECT_EQ(HostFiles().readWholeFile(tree.path("missing.jpg")), "");
}

// The one reader behind photos, cif.ini and dat.ini: the limit, and the identity of the very file
// it read (the picture cache hands a picture out only while its file is still that one).
TEST(Files, WholeFileReaderTellsWhatItReadAndRefusesAFileOverTheLimit)
{
    PhotoTree tree;
    tree.writeFile("a.jpg", "some bytes");
    std::string bytes;
    // `read` reports whether the file was regular and complete, together with the identity of the
    // file it read, so the caller can later check whether the same file still stands there.
    WholeFileRead read = readWholeFile(tree.path("a.jpg"), bytes);
    EXPECT_TRUE(read.complete());
    EXPECT_EQ(bytes, "some bytes");
    EXPECT_EQ(read.identity, regularFileIdentity(tree.path("a.jpg")));
    EXPECT_EQ(read.identity, HostFiles().fileIdentity(tree.path("a.jpg")));

    // One byte over the limit (sparse: no disk needed) is refused before anything is read.
    tree.writeFile("huge.jpg", "");
    // Truncating an empty file up to `maxWholeFileBytes + 1` makes a sparse file of that size
    // without using disk space.
    ASSERT_EQ(::truncate(tree.path("huge.jpg").c_str(), maxWholeFileBytes + 1), 0);
    bool storageAsked = false;
    // The callback is asked for storage of the file's size. `storageAsked` staying false proves
    // the size was refused before any buffer was requested.
    read = readWholeFile(tree.path("huge.jpg"), [&](size_t) {
        storageAsked = true;
        return nullptr;
    });
    EXPECT_FALSE(read.regular || read.complete() || storageAsked);
    EXPECT_EQ(HostFiles().readWholeFile(tree.path("huge.jpg")), "");
}

// Whatever step of a replace-by-rename fails, the target keeps its old content and no temporary
// file is left behind: the content cannot be written, or the name is a folder and the rename
// over it fails.
TEST(Files, FailedDurableWriteLeavesTheTargetAndNoTemporary)
{
    PhotoTree tree;
    tree.writeFile("dat.ini", "old");
    tree.makeFolder("folder.jpg");
    tree.writeFile("folder.jpg/inside.jpg", "inside");
    // `partly` really writes "half" and then fails, so the temporary has content when the write is
    // abandoned.
    auto partly = [](int fd) { return writeAll(fd, "half") && false; };
    auto whole = [](int fd) { return writeAll(fd, "new"); };
    EXPECT_FALSE(writeFileDurably(tree.path("dat.ini"), partly));
    // A rename cannot replace a folder holding a file, so this fails at the last step. The line
    // below checks the folder's content survived.
    EXPECT_FALSE(writeFileDurably(tree.path("folder.jpg"), whole));
    // In a missing folder not even the temporary can be made.
    EXPECT_FALSE(writeFileDurably(tree.path("missing/dat.ini"), whole));
    EXPECT_EQ(tree.readFile("dat.ini"), "old");
    EXPECT_EQ(tree.readFile("folder.jpg/inside.jpg"), "inside");
    EXPECT_TRUE(leftovers(tree, "").empty());

    EXPECT_TRUE(writeFileDurably(tree.path("dat.ini"), whole));
    EXPECT_EQ(tree.readFile("dat.ini"), "new");
    EXPECT_TRUE(leftovers(tree, "").empty());
}

TEST(Files, SearchFiltersAndMatchesWithoutCase)
{
    PhotoTree tree;
    tree.writePhoto("a.jpg");
    tree.writePhoto("B.JPG");
    tree.writeFile(".hidden.jpg", "x");
    tree.writeFile("c.jpeg", "x");
    tree.makeFolder("x.jpg");
    ::symlink(tree.path("a.jpg").c_str(), tree.path("link.jpg").c_str());
    ::symlink(tree.path("x.jpg").c_str(), tree.path("dirlink.jpg").c_str());

    std::vector<std::string> files;
    // `*.jpg` matches without case (B.JPG), takes hidden names and links to files, and leaves out
    // c.jpeg, the folder x.jpg and the link to it.
    FileSearch photos(tree.root(), "*.jpg", false);
    for (std::string name = photos.next(); !name.empty(); name = photos.next())
        files.push_back(name);
    EXPECT_EQ(sorted(files), sorted(tree.photosIn(""))); // a search keeps the disk's order
    EXPECT_EQ(files.size(), 4u);                         // a, B, .hidden, link

    std::vector<std::string> folders;
    // With `true` the search returns folders, "." and ".." included, and counts a link to a folder
    // as one.
    FileSearch all(tree.root(), "*", true);
    for (std::string name = all.next(); !name.empty(); name = all.next())
        folders.push_back(name);
    EXPECT_EQ(sorted(folders), sorted(tree.foldersIn("")));
    EXPECT_EQ(folders.size(), 4u); // ".", "..", x.jpg, dirlink.jpg
}

TEST(Files, PatternTable)
{
    struct Case {
        const char *name, *pattern;
        bool matches;
    } cases[] = {
        {"a.jpg", "*.jpg", true}, {"A.JPG", "*.jpg", true},      {"a.jpeg", "*.jpg", false},
        {".jpg", "*.jpg", true},  {"a.jpg.tmp", "*.jpg", false}, {"\xC8\xEB.jpg", "*.jpg", true},
        {"ab", "a?", true},       {"abc", "a*c", true},          {"", "*", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(matchesPattern(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
}

TEST(Files, OnlyStaleTemporaryFilesAreSwept)
{
    PhotoTree tree;
    tree.writeFile(".selvana-old123.tmp", "half a photo");
    tree.writeFile(".selvana-new456.tmp", "a copy in progress");
    tree.writeFile("keep.jpg", "x");
    // One hour old, 3600 s before now. keep.jpg gets the same age, to show that age alone does not
    // get a file swept.
    timespec old{::time(nullptr) - 3600, 0};
    timespec times[2] = {old, old};
    ::utimensat(AT_FDCWD, tree.path(".selvana-old123.tmp").c_str(), times, 0);
    ::utimensat(AT_FDCWD, tree.path("keep.jpg").c_str(), times, 0);
    std::string folder = tree.root();
    // `root()` ends in a separator, which is stripped before the folder is passed.
    folder.pop_back();
    HostFiles().removeStaleTemporaryFiles(folder);
    EXPECT_FALSE(tree.exists(".selvana-old123.tmp"));
    EXPECT_TRUE(tree.exists(".selvana-new456.tmp"));
    EXPECT_TRUE(tree.exists("keep.jpg"));
}

// What a later undo relies on: each placement reports the files it moved, the kept one first.
TEST(Files, PlacementsReportEveryMoveTheKeptFileFirst)
{
    PhotoTree tree;
    tree.makeFolder("project");
    tree.writePhoto("a.jpg", QSize(30, 20), Qt::red);
    tree.writePhoto("project/a.jpg", QSize(20, 20), Qt::blue);
    tree.writePhoto("b.jpg", QSize(30, 20), Qt::green);
    // A relative link: "b.jpg" is resolved next to link.jpg, inside the tree.
    ASSERT_EQ(::symlink("b.jpg", tree.path("link.jpg").c_str()), 0);
    std::string a = tree.readFile("a.jpg"), kept = tree.readFile("project/a.jpg");
    const std::string keep = tree.path(".kept");

    // Moving onto an occupied name reports two moves: first the occupant into the keeping folder,
    // then the photo itself, which on one file system is renamed, not copied.
    FileResult moved =
        HostFiles().placeFile(tree.path("a.jpg"), tree.path("project/a.jpg"), Placing::move, keep);
    ASSERT_TRUE(moved.done());
    ASSERT_EQ(moved.moves.size(), 2u);
    EXPECT_EQ(moved.moves[0].from, tree.path("project/a.jpg"));
    EXPECT_EQ(moved.moves[0].to, keep + "/a.jpg");
    EXPECT_EQ(moved.moves[1].from, tree.path("a.jpg"));
    EXPECT_EQ(moved.moves[1].to, tree.path("project/a.jpg"));
    EXPECT_FALSE(moved.moves[1].copied);
    EXPECT_EQ(tree.readFile(".kept/a.jpg"), kept);
    EXPECT_EQ(tree.readFile("project/a.jpg"), a);

    // Copying through a link reports one move marked as a copy whose source was a link.
    FileResult copied = HostFiles().placeFile(tree.path("link.jpg"), tree.path("project/link.jpg"),
                                              Placing::copy, keep);
    ASSERT_EQ(copied.moves.size(), 1u);
    EXPECT_TRUE(copied.moves[0].copied && copied.moves[0].fromLink);

    // .kept/a.jpg is already taken, so the second kept file gets the name "a (2).jpg".
    FileResult second = HostFiles().keepFile(tree.path("project/a.jpg"), keep);
    ASSERT_EQ(second.moves.size(), 1u);
    EXPECT_EQ(second.moves[0].to, keep + "/a (2).jpg");
    // a.jpg was moved above, so placing it again reports `sourceGone` and moves nothing.
    EXPECT_EQ(HostFiles()
                  .placeFile(tree.path("a.jpg"), tree.path("project/a.jpg"), Placing::move, keep)
                  .outcome,
              FileOutcome::sourceGone);
    EXPECT_TRUE(leftovers(tree, "project").empty());
    EXPECT_TRUE(leftovers(tree, ".kept").empty());
}

// A name another station has claimed (its placeholder stands there until its rename fills it)
// is neither a photo to move or keep nor a name to take: each command leaves every file as it was.
TEST(Files, AnotherStationsClaimedNameIsNoPhotoAndNotFree)
{
    struct Case {
        const char *what;
        const char *source;
        const char *target; // empty: keep the source in the keeping folder
        Placing placing;
        FileOutcome outcome;
    };
    const Case cases[] = {
        {"move of the placeholder", "claimed.jpg", "project/claimed.jpg", Placing::move,
         FileOutcome::sourceGone},
        {"copy of the placeholder", "claimed.jpg", "project/claimed.jpg", Placing::copy,
         FileOutcome::sourceGone},
        {"keeping the placeholder", "claimed.jpg", "", Placing::move, FileOutcome::sourceGone},
        {"move onto the claimed name", "a.jpg", "claimed.jpg", Placing::move, FileOutcome::failed},
        {"copy onto the claimed name", "a.jpg", "claimed.jpg", Placing::copy, FileOutcome::failed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PhotoTree tree;
        tree.makeFolder("project");
        tree.writePhoto("a.jpg", QSize(30, 20), Qt::red);
        tree.writeFile("claimed.jpg", placeholderContent);
        const std::string keep = tree.path(".kept");
        // An empty `target` selects `keepFile`, otherwise `placeFile` with the row's way of
        // placing.
        FileResult result = *c.target ? HostFiles().placeFile(tree.path(c.source),
                                                              tree.path(c.target), c.placing, keep)
                                      : HostFiles().keepFile(tree.path(c.source), keep);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_TRUE(result.moves.empty());
        EXPECT_EQ(tree.readFile("claimed.jpg"), placeholderContent);
        // Two photos at the top, a.jpg and the placeholder, both still there and unchanged.
        EXPECT_EQ(tree.photosIn("").size(), 2u);
        EXPECT_TRUE(tree.photosIn("project").empty());
        EXPECT_TRUE(tree.photosIn(".kept").empty());
    }
}

// Names a file server cannot store as one name, the trailing dot and space among them (which no
// photo listing shows): placing and keeping refuse them, and nothing moves or appears.
TEST(Files, NamesAFileServerCannotStoreAreRefused)
{
    // Backslashes, a colon, a pipe, a trailing dot and a trailing space, each tried in a fresh
    // tree.
    for (const std::string name : {"a\\..\\b.jpg", "c:d.jpg", "e|f.jpg", "g.jpg.", "h.jpg "}) {
        SCOPED_TRACE(name);
        PhotoTree tree;
        tree.makeFolder("project");
        tree.writePhoto(name);
        std::string bytes = tree.readFile(name);
        FileResult placed = HostFiles().placeFile(tree.path(name), tree.path("project/" + name),
                                                  Placing::move, tree.path(".kept"));
        EXPECT_EQ(placed.outcome, FileOutcome::nameRefused);
        EXPECT_EQ(HostFiles().keepFile(tree.path(name), tree.path(".kept")).outcome,
                  FileOutcome::nameRefused);
        EXPECT_EQ(tree.readFile(name), bytes);
        EXPECT_TRUE(tree.photosIn("project").empty());
        // Refusing comes before anything is made: not even the keeping folder appears.
        EXPECT_FALSE(tree.exists(".kept"));
    }
}

namespace
{

// Two station accounts of one group, made for a test and removed after it (root only).
class StationAccounts
{
  public:
    // Names carry the process id, so runs side by side do not collide. Any failure, or not being
    // root, returns early and leaves `ready_` false.
    StationAccounts()
    {
        std::string suffix = std::to_string(::getpid());
        group_ = "selvgrp" + suffix;
        names_ = {"selva" + suffix, "selvb" + suffix};
        if (::geteuid() != 0 || !run("groupadd " + group_))
            return;
        for (const std::string &name : names_)
            if (!run("useradd -M -N -g " + group_ + " -s /usr/sbin/nologin " + name))
                return;
        ready_ = true;
    }
    ~StationAccounts()
    {
        // Removal runs whether or not set-up finished, with errors hidden for accounts that were
        // never made.
        for (const std::string &name : names_)
            run("userdel " + name + " 2>/dev/null");
        run("groupdel " + group_ + " 2>/dev/null");
    }
    bool ready() const { return ready_; }
    gid_t group() const
    {
        const struct group *found = ::getgrnam(group_.c_str());
        // `gid_t(-1)` when the group is not found.
        return found ? found->gr_gid : gid_t(-1);
    }
    uid_t user(int which) const
    {
        const struct passwd *found = ::getpwnam(names_[size_t(which)].c_str());
        return found ? found->pw_uid : uid_t(-1);
    }
    // Runs `action` in a child process as account `which` under umask 022 (another program's,
    // not the station's 002): true when it succeeded.
    bool runAs(int which, const std::function<bool()> &action) const
    {
        // Both ids are looked up in the parent before the fork.
        gid_t gid = group();
        uid_t uid = user(which);
        pid_t child = ::fork();
        if (child == 0) {
            ::umask(022);
            // The order is needed: once `setresuid` gives up root, `setgroups` and `setresgid`
            // would no longer be allowed. `_exit` leaves the child without running the parent's
            // exit handlers or destructors.
            bool ok = ::setgroups(1, &gid) == 0 && ::setresgid(gid, gid, gid) == 0 &&
                      ::setresuid(uid, uid, uid) == 0 && action();
            ::_exit(ok ? 0 : 1);
        }
        int status = 0;
        // True only when the fork succeeded, the child was reaped, and it exited with 0.
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }

  private:
    static bool run(const std::string &command) { return std::system(command.c_str()) == 0; }
    std::string group_;
    std::vector<std::string> names_;
    bool ready_ = false;
};

} // namespace

// The studio's group set-up (chgrp, g+rwX, g+s on folders): .回收站, made by the first account
// that deletes, takes the second account's photos too.
TEST(Files, ABinOneStationAccountMadeTakesAnotherAccountsPhotos)
{
    StationAccounts accounts;
    ASSERT_TRUE(accounts.ready()) << "needs root to add two accounts of one group (useradd, "
                                     "groupadd); the test command runs as root";
    // The temporary base is opened to 0755 so that both accounts can reach the tree under it.
    char base[] = "/tmp/selvana-accounts-XXXXXX";
    ASSERT_NE(::mkdtemp(base), nullptr);
    ASSERT_EQ(::chmod(base, 0755), 0);
    // Declared before `tree`, so its `rmdir` runs after `tree` is destroyed.
    struct RemovedLast {
        const char *folder;
        ~RemovedLast() { ::rmdir(folder); }
    } removedLast{base};
    PhotoTree tree(base);
    tree.makeFolder("张三/精修");
    for (const char *name : {"a.jpg", "b.jpg"})
        tree.writeFile(std::string("张三/精修/") + name, name);
    // Everything is owned by root and the test group. Folders get 02775 (group-writable,
    // set-group-id) and files 0664.
    for (const char *path : {"张三", "张三/精修", "张三/精修/a.jpg", "张三/精修/b.jpg"}) {
        struct stat s {
        };
        std::string full = tree.path(path);
        ASSERT_EQ(::chown(full.c_str(), 0, accounts.group()), 0);
        ASSERT_EQ(::stat(full.c_str(), &s), 0);
        ASSERT_EQ(::chmod(full.c_str(), S_ISDIR(s.st_mode) ? 02775 : 0664), 0);
    }
    ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
    const std::string bin = tree.path("张三/.回收站");
    auto keep = [&](const char *name) {
        // `name` is captured by value because it is a parameter of the outer lambda. `tree` and
        // `bin` are captured by reference, which holds because `runAs` calls the action before
        // returning.
        return [&, name] {
            return HostFiles().keepFile(tree.path(std::string("张三/精修/") + name), bin).done();
        };
    };

    // The first account makes .回收站 while keeping a.jpg.
    ASSERT_TRUE(accounts.runAs(0, keep("a.jpg")));
    struct stat made {
    };
    ASSERT_EQ(::stat(bin.c_str(), &made), 0);
    EXPECT_EQ(made.st_uid, accounts.user(0));
    EXPECT_EQ(made.st_gid, accounts.group());
    // The child's umask 022 would clear group write on a new folder, so 02775 shows the bin was
    // given its group mode in spite of it.
    EXPECT_EQ(made.st_mode & 07777, 02775u) << "group-writable, set-group-id kept";

    // The second account does not own the bin and can move b.jpg into it only through the group
    // write bit.
    EXPECT_TRUE(accounts.runAs(1, keep("b.jpg")));
    EXPECT_EQ(tree.readFile("张三/.回收站/a.jpg"), "a.jpg");
    EXPECT_EQ(tree.readFile("张三/.回收站/b.jpg"), "b.jpg");
}
