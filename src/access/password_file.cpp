// The password file's own reads and writes. A missing file (the empty password) must be told
// apart from an unreadable one (no login), so the file is opened here and read whole from its
// descriptor; and it is replaced all or nothing, since emptying it first, as a plain rewrite
// does, would leave the empty password behind after a crash or on a full disk.

#include "access/password_file.h"

#include "access/password_cipher.h"
#include "files/durable_write.h"
#include "files/file_descriptor.h"
#include "files/files.h"
#include "files/whole_file.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>

namespace selvana::access
{

namespace
{

std::string passwordFolder;

} // namespace

std::string passwordFilePath()
{
    return (passwordFolder.empty() ? files::runDirectory() : passwordFolder) + "/dat.ini";
}

void setPasswordFolderForTests(const std::string &folder)
{
    passwordFolder = folder;
}

std::optional<std::string> loadPasswordFrom(const std::string &path)
{
    // Non-blocking, so that a FIFO under the file's name cannot hang the login.
    files::FileDescriptor fd = files::FileDescriptor::open(path, O_RDONLY | O_NONBLOCK);
    if (!fd.valid()) {
        // Only a file that is truly absent means the empty password: a link to nothing (say, to
        // an unmounted share) is a password file that cannot be read.
        struct stat entry {
        };
        if (errno == ENOENT && ::lstat(path.c_str(), &entry) != 0 && errno == ENOENT)
            return std::string();
        return std::nullopt;
    }
    std::string text;
    if (!files::readWholeFile(fd.get(), text).complete())
        return std::nullopt;
    // A whole-text read ends at a zero byte or the end-of-file mark 26.
    size_t end = text.find_first_of(std::string_view("\0\x1A", 2));
    return decipher(text.substr(0, end), stationKey);
}

bool storePasswordTo(const std::string &path, const std::string &password)
{
    // The cipher's key is in the program, so the file is for the station's account alone: a new
    // file is owner-only, and a replacement never widens the old file's mode (a narrower one,
    // say owner read-only, is kept).
    constexpr mode_t ownerOnly = 0600;
    struct stat old {
    };
    mode_t mode = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? old.st_mode & ownerOnly
                                                                          : ownerOnly;
    std::string text = encipher(password, stationKey);
    return files::writeFileDurably(
        path, [&](int fd) { return ::fchmod(fd, mode) == 0 && files::writeAll(fd, text); });
}

std::optional<std::string> loadStationPassword()
{
    return loadPasswordFrom(passwordFilePath());
}

bool storeStationPassword(const std::string &password)
{
    return storePasswordTo(passwordFilePath(), password);
}

} // namespace selvana::access
