// Claims of free names for photos (name_claim.h), and the names a keeping folder and a file server
// accept (files.h).

#include "files/name_claim.h"

#include "files/busy_retry.h"
#include "files/copy_file.h"
#include "files/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace selvana::files
{

namespace
{

enum class Claim { claimed, taken, failed };

// Claims the free name `path` by creating it exclusively, as an empty placeholder that a rename
// then replaces. Renaming without replacing and hard links are refused on SMB shares; an exclusive
// create works everywhere and, on a share that ignores case, also finds "X.JPG" taken for "x.jpg".
// The placeholder holds placeholderContent, so that the sweep tells an interrupted claim from a
// studio's file under the same kind of name.
Claim claimName(const std::string &path)
{
    FileDescriptor placeholder =
        openWithoutBlocking(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
    if (!placeholder.valid())
        return errno == EEXIST ? Claim::taken : Claim::failed;
    // A marker that could not be written leaves an empty placeholder: still replaced at once.
    writeAll(placeholder.get(), placeholderContent);
    return Claim::claimed;
}

// Gives up a claimed name whose placeholder was never filled.
void releaseClaim(const std::string &path)
{
    struct stat s {
    };
    bool unfilled = ::lstat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode) &&
                    (s.st_size == 0 || isPlaceholder(AT_FDCWD, path));
    if (!unfilled)
        return;
    // Beyond the passing EBUSY of a share (busy_retry.h), its client may report the refusal
    // otherwise: every error but ENOENT is retried for up to 3 s. No other station writes under a
    // claimed name, so what is removed is still this placeholder.
    retryWhile([&] { return ::unlink(path.c_str()); }, [](int error) { return error != ENOENT; });
}

} // namespace

bool isPlaceholder(int folder, const std::string &name)
{
    FileDescriptor fd(
        ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat s {
    };
    constexpr size_t size = sizeof placeholderContent - 1;
    if (!fd.valid() || ::fstat(fd.get(), &s) != 0 || !S_ISREG(s.st_mode) ||
        static_cast<size_t>(s.st_size) != size)
        return false;
    char bytes[size];
    return readFully(fd.get(), bytes, size) && std::memcmp(bytes, placeholderContent, size) == 0;
}

bool claimedByAnotherStation(const std::string &path, const struct stat &entry)
{
    return S_ISREG(entry.st_mode) &&
           static_cast<size_t>(entry.st_size) == sizeof placeholderContent - 1 &&
           isPlaceholder(AT_FDCWD, path);
}

bool movedAnotherStationsClaim(const std::string &target)
{
    struct stat arrived {
    };
    if (::lstat(target.c_str(), &arrived) != 0 || !claimedByAnotherStation(target, arrived))
        return false;
    unlinkRetrying(target.c_str());
    return true;
}

std::string moveToFreeName(const std::string &source,
                           const std::function<std::string(int)> &candidate, int candidates)
{
    struct stat entry {
    }, file{};
    if (::lstat(source.c_str(), &entry) != 0 || claimedByAnotherStation(source, entry))
        return {};
    bool copy = S_ISLNK(entry.st_mode) && ::stat(source.c_str(), &file) == 0;
    int n = 1;
    for (; !copy && n <= candidates; ++n) {
        std::string target = candidate(n);
        if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) ==
            0) {
            syncFolder(folderOf(target));
            return target;
        }
        int error = errno;
        struct stat taken {
        };
        if (error == EEXIST && ::lstat(target.c_str(), &taken) == 0)
            continue;
        if (error == EXDEV)
            copy = true;
        else if (error != EINVAL && error != EEXIST && error != ENOSYS)
            return {};
        break; // claim this name by an exclusive create instead
    }
    if (n > candidates)
        return {};
    std::string staged;
    if (copy && (staged = stageCopy(source, folderOf(candidate(n)))).empty())
        return {};
    const std::string &from = copy ? staged : source;
    struct stat stagedFile {
    };
    if (copy && ::lstat(staged.c_str(), &stagedFile) != 0) {
        unlinkRetrying(staged.c_str());
        return {};
    }
    // A staged copy on a local disk still takes its name by a rename-without-replace: a claimed
    // placeholder would stand under a photo's name until the rename fills it.
    bool claimNames = !copy;
    for (; n <= candidates; ++n) {
        std::string target = candidate(n);
        if (!claimNames) {
            if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) ==
                0) {
                syncFolder(folderOf(target));
                return removeCopiedSource(source, entry, target, stagedFile) ? target
                                                                             : std::string();
            }
            if (errno == EEXIST)
                continue;
            if (errno != EINVAL && errno != ENOSYS)
                break;
            claimNames = true;
        }
        Claim claim = claimName(target);
        if (claim == Claim::taken)
            continue;
        if (claim == Claim::failed)
            break;
        if (renameRetrying(from.c_str(), target.c_str()) != 0) {
            releaseClaim(target);
            break;
        }
        if (movedAnotherStationsClaim(target))
            break;
        syncFolder(folderOf(target));
        if (copy && !removeCopiedSource(source, entry, target, stagedFile))
            return {};
        return target;
    }
    if (!staged.empty())
        unlinkRetrying(staged.c_str());
    return {};
}

bool moveWithoutReplacing(const std::string &source, const std::string &target)
{
    return !moveToFreeName(
                source, [&](int) { return target; }, 1)
                .empty();
}

bool storableName(const std::string &name)
{
    if (name.empty() || name.find_first_of("\\/:*?\"<>|") != std::string::npos)
        return false;
    return name.back() != '.' && name.back() != ' ';
}

std::string numberedName(const std::string &name, int n)
{
    if (n == 1)
        return name;
    std::string stem = name, extension;
    if (size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
        stem = name.substr(0, dot);
        extension = name.substr(dot);
    }
    std::string suffix = " (" + std::to_string(n) + ")" + extension;
    constexpr size_t maxName = 255;
    if (stem.size() + suffix.size() > maxName) {
        size_t keep = suffix.size() < maxName ? maxName - suffix.size() : 0;
        while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80)
            --keep;
        stem.resize(keep);
    }
    return stem + suffix;
}

} // namespace selvana::files
