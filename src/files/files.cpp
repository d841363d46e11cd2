// The file layer's plain parts (files.h): paths, the identity of a file, folders shared with the
// studio's group, and the file operations too small for a file of their own.

#include "files/files.h"

#include "files/busy_retry.h"
#include "files/file_descriptor.h"
#include "files/whole_file.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace selvana::files
{

std::string folderOf(const std::string &path)
{
    // Examples: "a/b.jpg" gives "a", "/b.jpg" gives "/", "b.jpg" gives ".".
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    // A path ending in "/" gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void syncFolder(const std::string &folder)
{
    FileDescriptor fd = FileDescriptor::open(folder, O_RDONLY | O_DIRECTORY);
    // An fsync failure is ignored: the caller gets no result.
    if (fd.valid())
        ::fsync(fd.get());
}

unsigned sharedMode(const std::string &folder, unsigned mode)
{
    struct stat parent {
    };
    // Example: mode 0644 in a 0775 folder becomes 0664; 0444 stays as it is, since the owner
    // cannot write.
    if ((mode & S_IWUSR) && ::stat(folder.c_str(), &parent) == 0 && (parent.st_mode & S_IWGRP))
        mode |= S_IWGRP;
    return mode;
}

void shareFolderWithGroup(int fd, const std::string &parent)
{
    struct stat made {
    };
    if (::fstat(fd, &made) != 0 || !S_ISDIR(made.st_mode))
        return;
    mode_t mode = made.st_mode & 07777; // S_ISGID inherited from a set-group-id parent stays
    mode_t shared = sharedMode(parent, mode);
    if (shared != mode)
        ::fchmod(fd, shared);
}

FileIdentity identityOf(const struct stat &s)
{
    // The modification time as one count: 2 s and 5 ns give 2000000005.
    return {true, static_cast<uint64_t>(s.st_dev), static_cast<uint64_t>(s.st_ino), s.st_size,
            static_cast<int64_t>(s.st_mtim.tv_sec) * 1'000'000'000 + s.st_mtim.tv_nsec};
}

FileIdentity regularFileIdentity(const std::string &path)
{
    struct stat s {
    };
    if (::stat(path.c_str(), &s) != 0 || !S_ISREG(s.st_mode))
        return {};
    return identityOf(s);
}

bool HostFiles::makeFolder(const std::string &path)
{
    // mkdir's 0777 is cut by the umask; shareFolderWithGroup then adds group write where the
    // parent has it. A failure to open or share the new folder still counts as made.
    if (::mkdir(path.c_str(), 0777) == 0) {
        FileDescriptor made = FileDescriptor::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (made.valid())
            shareFolderWithGroup(made.get(), folderOf(path));
        return true;
    }
    struct stat s {
    };
    // An existing name counts only when stat, following links, finds a folder there.
    return errno == EEXIST && ::stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

bool HostFiles::deleteFile(const std::string &path)
{
    return unlinkRetrying(path.c_str()) == 0;
}

FileIdentity HostFiles::fileIdentity(const std::string &path) const
{
    struct stat s {
    };
    // lstat, unlike regularFileIdentity's stat, describes a symbolic link itself.
    if (::lstat(path.c_str(), &s) != 0)
        return {};
    return identityOf(s);
}

bool HostFiles::exists(const std::string &path) const
{
    struct stat s {
    };
    return ::stat(path.c_str(), &s) == 0;
}

FolderStanding HostFiles::folderStanding(const std::string &base, const std::string &relative) const
{
    return folderBeneath(base, relative);
}

std::string HostFiles::readWholeFile(const std::string &path) const
{
    std::string bytes;
    // Any read that is not complete gives an empty string, which cannot be told apart from an
    // empty file.
    return files::readWholeFile(path, bytes).complete() ? bytes : std::string();
}

std::string HostFiles::runDirectory() const
{
    return files::runDirectory();
}

std::string runDirectory()
{
    // encodeName gives the path's bytes in the local file-name encoding; trailing slashes are then
    // dropped, leaving "/" alone as the root.
    QByteArray dir = QFile::encodeName(QCoreApplication::applicationDirPath());
    std::string path(dir.constData(), static_cast<size_t>(dir.size()));
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace selvana::files
