/*
 * Builds real file-system faults from Linux mounts: a folder made read-only by a bind mount over
 * itself, a size-limited tmpfs that can be filled, and one folder bind-mounted onto another. Each
 * constructor sets active_ only when its mounts took; each destructor detaches only then.
 */
#include "fault_mounts.h"

#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

ReadOnlyFolder::ReadOnlyFolder(const std::string &folder) : folder_(folder)
{
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return;
    // A new bind mount ignores MS_RDONLY, so read-only needs this remount; on failure the bind is
    // detached again, leaving the folder writable.
    if (::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        ::umount2(folder.c_str(), MNT_DETACH);
        return;
    }
    active_ = true;
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    // MNT_DETACH unmounts lazily, so files still open below do not make the unmount fail.
    if (active_)
        ::umount2(folder_.c_str(), MNT_DETACH);
}

SmallDisk::SmallDisk(const std::string &folder, long bytes) : folder_(folder)
{
    ::mkdir(folder.c_str(), 0755);
    std::string options = "size=" + std::to_string(bytes);
    active_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallDisk::~SmallDisk()
{
    if (active_)
        ::umount2(folder_.c_str(), MNT_DETACH);
}

void SmallDisk::fill() const
{
    std::string filler = folder_ + "/.filler";
    int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return;
    // Whole blocks until one no longer fits, then single bytes fill the rest; O_APPEND lets a
    // later call carry on.
    char block[4096] = {};
    while (::write(fd, block, sizeof block) > 0) {
    }
    while (::write(fd, block, 1) > 0) {
    }
    ::close(fd);
}

BoundFolder::BoundFolder(const std::string &source, const std::string &folder) : folder_(folder)
{
    ::mkdir(folder.c_str(), 0755);
    active_ = ::mount(source.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

BoundFolder::~BoundFolder()
{
    if (active_)
        ::umount2(folder_.c_str(), MNT_DETACH);
}
