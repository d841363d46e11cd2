// dat.ini on disk: missing, empty, written by the station, damaged, unreadable, unwritable.
#include "access/password_cipher.h"
#include "access/password_file.h"
#include "fault_mounts.h"
#include "files/durable_write.h"
#include "files/files.h"

#include <QTemporaryDir>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace selvana::files;
using namespace selvana::access;

namespace
{

// Each test gets its own temporary folder as the home of dat.ini; TearDown hands the path back to
// the run directory, so no later test reads or writes into a deleted folder.
class PasswordFile : public ::testing::Test
{
  protected:
    QTemporaryDir dir;
    std::string folder;
    std::string path;

    void SetUp() override
    {
        folder = dir.path().toStdString();
        ::chmod(folder.c_str(), 0755);
        path = folder + "/dat.ini";
        setPasswordFolderForTests(folder);
    }
    void TearDown() override { setPasswordFolderForTests(""); }

    void write(const std::string &bytes) const
    {
        // Binary and truncating, so stray bytes such as a zero byte, 0x1A or a Windows line break
        // land in the file unchanged.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string read() const
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    // Used after each store to prove the replacement left only dat.ini behind; a folder that
    // cannot be opened gives an empty list.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        DIR *d = ::opendir(folder.c_str());
        while (dirent *e = d ? ::readdir(d) : nullptr)
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        if (d)
            ::closedir(d);
        return names;
    }
};

} // namespace

TEST_F(PasswordFile, LivesInTheRunDirectory)
{
    setPasswordFolderForTests("");
    EXPECT_EQ(passwordFilePath(), selvana::files::HostFiles().runDirectory() + "/dat.ini");
    setPasswordFolderForTests(folder);
    EXPECT_EQ(passwordFilePath(), path);
}

TEST_F(PasswordFile, MissingFileIsTheEmptyPasswordAndStaysMissing)
{
    // Absent means the empty string, not std::nullopt, and the load must not create the file.
    EXPECT_EQ(loadStationPassword(), std::string());
    EXPECT_FALSE(selvana::files::HostFiles().exists(path));
}

TEST_F(PasswordFile, StoredPasswordsReadBackAndTheEmptyOneIsAZeroByteFile)
{
    const std::string passwords[] = {"1234", "\xC3\xDC\xC2\xEB", "Ab\x80\xFF", "", "x"};
    for (const std::string &password : passwords) {
        ASSERT_TRUE(storeStationPassword(password));
        EXPECT_EQ(read(), encipher(password, stationKey));
        EXPECT_EQ(read().size(), 3 * password.size());
        EXPECT_EQ(loadStationPassword(), password);
        EXPECT_EQ(entries(), std::vector<std::string>{"dat.ini"}) << "no temporary file left";
    }
    // A zero-byte file written from outside reads the same as one the station stored for the empty
    // password.
    write("");
    EXPECT_EQ(loadStationPassword(), std::string());
}

TEST_F(PasswordFile, ReadingEndsAtAZeroByteOrTheEndOfFileMark)
{
    std::string text = encipher("ab", stationKey);
    for (char end : {'\0', '\x1A'}) {
        // For example "XX,YY," then the end byte then the second group of "cd": everything after
        // the byte is ignored.
        write(text + end + encipher("cd", stationKey).substr(3));
        EXPECT_EQ(loadStationPassword(), "ab");
    }
    // A mark before any text ends reading at once: an empty password, not a failure.
    write(std::string("\x1A", 1) + text);
    EXPECT_EQ(loadStationPassword(), std::string());
}

TEST_F(PasswordFile, WindowsLineBreakAfterTheTextIsOneMoreByte)
{
    // The two bytes count -2 each as a pair, which is 0xDE once masked to a byte, so a third
    // deciphered byte follows "ab".
    write(encipher("ab", stationKey) + "\r\n");
    std::optional<std::string> password = loadStationPassword();
    ASSERT_TRUE(password);
    EXPECT_EQ(*password, decipher(encipher("ab", stationKey) + "DE,", stationKey));
    EXPECT_EQ(password->size(), 3u);
}

// A file that exists but cannot be read is never the empty password.
TEST_F(PasswordFile, ExistingButUnreadableFileGivesNoPassword)
{
    // Each of the three cases below exists under the file's name yet cannot be read, so each must
    // give std::nullopt and never the empty password.
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); // a folder under the file's name
    EXPECT_EQ(loadStationPassword(), std::nullopt);
    ::rmdir(path.c_str());

    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); // a pipe: must neither hang nor count as empty
    EXPECT_EQ(loadStationPassword(), std::nullopt);
    ::unlink(path.c_str());

    // A link to nothing, as to a share that is not mounted: not the empty password either.
    ASSERT_EQ(::symlink((folder + "/unmounted/dat.ini").c_str(), path.c_str()), 0);
    EXPECT_EQ(loadStationPassword(), std::nullopt);
    ::unlink(path.c_str());
}

TEST_F(PasswordFile, FileWithoutReadPermissionGivesNoPassword)
{
    write(encipher("secret", stationKey));
    ::chmod(path.c_str(), 0600);
    // The tests run as root, whom permissions never stop: the read is made as another user
    // (file-system identity only, in a child process).
    EXPECT_EXIT(
        {
            ::setfsuid(65534);
            ::setfsgid(65534);
            std::_Exit(loadStationPassword() == std::nullopt ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Back in the parent, run as root, the same file still reads, so the child's failure came from
    // the permission alone.
    EXPECT_EQ(loadStationPassword(), "secret");
}

// The cipher's key is in the program: whoever can read dat.ini can read the password.
TEST_F(PasswordFile, IsWrittenOwnerOnlyAndAReplacementNeverWidensTheMode)
{
    auto mode = [&] {
        struct stat s {
        };
        // 07777 stands for a file that cannot be stat'ed, a mode no case expects, so a missing
        // dat.ini fails the check.
        return ::stat(path.c_str(), &s) == 0 ? s.st_mode & 07777 : 07777;
    };
    const struct {
        mode_t before; // 0: no dat.ini yet
        mode_t after;
    } cases[] = {{0, 0600}, {0644, 0600}, {0666, 0600}, {0600, 0600}, {0400, 0400}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.before);
        ::unlink(path.c_str());
        if (c.before != 0) {
            write(encipher("old", stationKey));
            ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
        }
        ASSERT_TRUE(storeStationPassword("new"));
        EXPECT_EQ(mode(), c.after);
        EXPECT_EQ(loadStationPassword(), "new");
    }
}

TEST_F(PasswordFile, StoreIntoAReadOnlyFolderFailsAndKeepsTheOldPassword)
{
    ASSERT_TRUE(storeStationPassword("old"));
    ReadOnlyFolder readOnly(folder); // a real read-only bind mount: writes fail with EROFS
    ASSERT_TRUE(readOnly.active());
    EXPECT_FALSE(storeStationPassword("new"));
    // Even the empty password, which leaves a zero-byte file, needs a write and fails the same
    // way.
    EXPECT_FALSE(storeStationPassword(""));
    EXPECT_EQ(loadStationPassword(), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"dat.ini"});
}

TEST_F(PasswordFile, StoreOnAFullDiskFailsAndKeepsTheOldPassword)
{
    std::string disk = folder + "/disk";
    // 64 KiB is far below the 300000 text bytes the 100000-byte password needs, so that store must
    // fail part way.
    SmallDisk small(disk, 64 * 1024);
    ASSERT_TRUE(small.active());
    setPasswordFolderForTests(disk);
    ASSERT_TRUE(storeStationPassword("old"));
    small.fill();
    EXPECT_FALSE(storeStationPassword(std::string(100000, 'n')));
    EXPECT_EQ(loadStationPassword(), "old");
    struct stat s {
    };
    DIR *d = ::opendir(disk.c_str());
    int temporaries = 0;
    while (dirent *e = d ? ::readdir(d) : nullptr)
        temporaries += std::string(e->d_name).rfind(temporaryFilePrefix, 0) == 0;
    if (d)
        ::closedir(d);
    EXPECT_EQ(temporaries, 0);
    // The failed replacement must leave the old dat.ini in place, not merely readable through some
    // other file.
    EXPECT_EQ(::stat((disk + "/dat.ini").c_str(), &s), 0);
}
