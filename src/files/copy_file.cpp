// Copies of photos for the file layer's moves, and their byte comparisons (copy_file.h). A copy
// never stands half-written under a final name, and never costs the photo its last file.

#include "files/copy_file.h"

#include "files/busy_retry.h"
#include "files/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace selvana::files
{

namespace
{

// Both loops use the descriptors' own offsets (null offset pointers), so when copy_file_range
// stops with EXDEV, ENOSYS, EOPNOTSUPP or EINVAL after moving some bytes, the read and write loop
// resumes where it stopped; any other error fails the copy.
bool copyContents(int from, int to)
{
    for (;;) {
        // Asks for up to 1 GiB per call; a return of 0 means the source's end was reached.
        ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
        if (n == 0)
            return true;
        if (n > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL)
            return false;
        break; // fall back to plain reads and writes
    }
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (!writeAll(to, std::string_view(buffer, static_cast<size_t>(n))))
            return false;
    }
}

} // namespace

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

CopySource::CopySource(const std::string &source)
    : fd(FileDescriptor::open(source, O_RDONLY | O_NONBLOCK))
{
    // O_NONBLOCK keeps the open from waiting on a FIFO; the open follows a symbolic link, so
    // `status` describes the file it points to, and anything not regular closes `fd`, which
    // stageCopy and durableCopy test before copying.
    if (fd.valid() && (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)))
        fd.close();
}

FileWriter CopySource::writer(const std::string &folder) const
{
    mode_t mode = sharedMode(folder, status.st_mode & 07777);
    // The writer captures `this`: it reads `fd` and `status` when called, so the CopySource must
    // outlive it, as it does in stageCopy and durableCopy.
    return [this, mode](int to) {
        // Studios sort by modification time: the copy keeps the photo's.
        timespec times[2] = {status.st_atim, status.st_mtim};
        return copyContents(fd.get(), to) && ::fchmod(to, mode) == 0 && ::futimens(to, times) == 0;
    };
}

std::string stageCopy(const std::string &source, const std::string &folder)
{
    CopySource from(source);
    return from.fd.valid() ? writeTemporaryFile(folder, from.writer(folder)) : std::string();
}

bool durableCopy(const std::string &source, const std::string &target)
{
    CopySource from(source);
    return from.fd.valid() && writeFileDurably(target, from.writer(folderOf(target)));
}

FileDescriptor openWithoutBlocking(const std::string &path, int flags, mode_t mode)
{
    return FileDescriptor::open(path, flags | O_NONBLOCK, mode);
}

bool readFully(int fd, char *buffer, size_t size)
{
    for (size_t done = 0; done < size;) {
        ssize_t n = ::read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool sameContent(const std::string &a, const std::string &b)
{
    FileDescriptor first = openWithoutBlocking(a), second = openWithoutBlocking(b);
    struct stat s {
    }, t{};
    if (!first.valid() || !second.valid() || ::fstat(first.get(), &s) != 0 ||
        ::fstat(second.get(), &t) != 0 || !S_ISREG(s.st_mode) || !S_ISREG(t.st_mode) ||
        s.st_size != t.st_size)
        return false;
    // 128 KiB of buffers kept off the stack, one pair per thread so parallel comparisons never
    // share them.
    static thread_local char one[1 << 16], other[1 << 16];
    for (off_t left = s.st_size; left > 0;) {
        // Chunks of at most 64 KiB: two 100000-byte files compare 65536 bytes, then 34464.
        auto size = static_cast<size_t>(std::min<off_t>(left, sizeof one));
        if (!readFully(first.get(), one, size) || !readFully(second.get(), other, size) ||
            std::memcmp(one, other, size) != 0)
            return false;
        left -= static_cast<off_t>(size);
    }
    return true;
}

bool HostFiles::sameContent(const std::string &a, const std::string &b) const
{
    return files::sameContent(a, b);
}

bool removeCopiedSource(const std::string &source, const struct stat &copiedEntry,
                        const std::string &target, const struct stat &copy)
{
    struct stat sourceNow {
    }, placed{};
    // The target is checked first: when the source turns out gone or replaced, the result still
    // says whether the copy holds the photo under `target`.
    bool copyInPlace = ::lstat(target.c_str(), &placed) == 0 && sameFile(placed, copy);
    if (::lstat(source.c_str(), &sourceNow) != 0 || !sameFile(sourceNow, copiedEntry))
        return copyInPlace; // taken or replaced by another station: nothing to remove
    if (!copyInPlace)
        return false;
    if (unlinkRetrying(source.c_str()) != 0) {
        if (errno == ENOENT)
            return true; // taken by another station meanwhile: the copy stays, maybe the last
        unlinkRetrying(target.c_str()); // the source stays, so its copy goes
        syncFolder(folderOf(target));
        return false;
    }
    // Synced so that the removal of the source lasts through a power cut once the copy is in
    // place.
    syncFolder(folderOf(source));
    return true;
}

} // namespace selvana::files
