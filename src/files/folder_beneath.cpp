// Resolution of a folder beneath a base without following links or crossing mounts. openat2
// does it in the kernel in one call; the walk opens one name at a time with O_NOFOLLOW and
// compares each folder's device and mount with its parent's, since a bind mount of a folder of
// the same file system shows only in the mount (its id, or the mount-root attribute).

#include "files/folder_beneath.h"

#include "files/file_descriptor.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace selvana::files
{

namespace
{

bool safeNames(const std::string &relative)
{
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        std::string name = relative.substr(start, end - start);
        if (name.empty() || name == "." || name == "..")
            return false;
        start = end + 1;
    }
    return true;
}

FolderStanding standingOfError(int error)
{
    switch (error) {
    case ELOOP:
        return FolderStanding::linked;
    case EXDEV:
        return FolderStanding::mounted;
    case ENOTDIR:
        return FolderStanding::notAFolder;
    case ENOENT:
        return FolderStanding::missing;
    default:
        return FolderStanding::failed;
    }
}

// The result of openat2, or nothing when this kernel (or a sandbox) does not offer it.
struct Resolved {
    bool offered = true;
    FolderStanding standing = FolderStanding::failed;
};

Resolved resolveInKernel(int base, const std::string &relative)
{
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
    // EAGAIN: a rename or mount elsewhere raced the lookup; the kernel asks for another try.
    for (int attempt = 0; attempt < 16; ++attempt) {
        long fd = ::syscall(SYS_openat2, base, relative.c_str(), &how, sizeof how);
        if (fd >= 0) {
            FileDescriptor owned(static_cast<int>(fd));
            return {true, FolderStanding::real};
        }
        if (errno == EAGAIN)
            continue;
        if (errno == ENOSYS || errno == EPERM || errno == E2BIG)
            return {false, FolderStanding::failed};
        return {true, standingOfError(errno)};
    }
    return {true, FolderStanding::failed};
}

struct FolderPlace {
    bool known = false;
    dev_t device = 0;
    uint64_t mount = 0;
    bool mountRoot = false;
};

FolderPlace placeOf(int fd)
{
    struct statx s {
    };
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_MNT_ID, &s) != 0 || !S_ISDIR(s.stx_mode))
        return {};
    FolderPlace place;
    place.known = true;
    place.device = makedev(s.stx_dev_major, s.stx_dev_minor);
    place.mount = (s.stx_mask & STATX_MNT_ID) ? s.stx_mnt_id : 0;
    place.mountRoot = (s.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
                      (s.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    return place;
}

FolderStanding resolveByWalk(FileDescriptor folder, const std::string &relative)
{
    FolderPlace parent = placeOf(folder.get());
    if (!parent.known)
        return FolderStanding::failed;
    size_t start = 0;
    while (start < relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        std::string name = relative.substr(start, end - start);
        start = end + 1;
        FileDescriptor next(
            ::openat(folder.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) {
            // O_PATH with O_NOFOLLOW opens a link itself, failing only on O_DIRECTORY.
            struct stat entry {
            };
            if (errno == ENOTDIR &&
                ::fstatat(folder.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(entry.st_mode))
                return FolderStanding::linked;
            return standingOfError(errno);
        }
        FolderPlace place = placeOf(next.get());
        if (!place.known)
            return FolderStanding::failed;
        if (place.device != parent.device || place.mountRoot ||
            (place.mount && parent.mount && place.mount != parent.mount))
            return FolderStanding::mounted;
        folder = std::move(next);
        parent = place;
    }
    return FolderStanding::real;
}

} // namespace

FolderStanding folderBeneath(const std::string &base, const std::string &relative,
                             FolderResolver resolver)
{
    FileDescriptor folder = FileDescriptor::open(base.empty() ? "." : base, O_PATH | O_DIRECTORY);
    if (!folder.valid())
        return standingOfError(errno) == FolderStanding::missing ? FolderStanding::missing
                                                                 : FolderStanding::failed;
    if (relative.empty())
        return FolderStanding::real;
    if (!safeNames(relative))
        return FolderStanding::linked; // ".." or "." leads out of or back to the base
    if (resolver == FolderResolver::automatic) {
        Resolved resolved = resolveInKernel(folder.get(), relative);
        if (resolved.offered)
            return resolved.standing;
    }
    return resolveByWalk(std::move(folder), relative);
}

} // namespace selvana::files
