// File operations of the host. Photos are the studio's livelihood: a copy is written under a
// hidden temporary name, synced and only then renamed over its target (durable_write.h), so a
// crash or a full disk never leaves half a photo under a final name nor destroys the file it
// replaces.

#include "files/files.h"

#include "files/busy_retry.h"
#include "files/durable_write.h"
#include "files/file_descriptor.h"
#include "files/whole_file.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace selvana::files
{

std::string folderOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void syncFolder(const std::string &folder)
{
    FileDescriptor fd = FileDescriptor::open(folder, O_RDONLY | O_DIRECTORY);
    if (fd.valid())
        ::fsync(fd.get());
}

unsigned sharedMode(const std::string &folder, unsigned mode)
{
    struct stat parent {
    };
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

namespace
{

// Names of a file server or a pattern that ignore case do so for ASCII letters.
unsigned char asciiLower(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool copyContents(int from, int to)
{
    for (;;) {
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

// The photo file `source` (a symbolic link: the file it points to) open for copying, or none
// when it is no regular file.
struct CopySource {
    FileDescriptor fd;
    struct stat status {
    };

    explicit CopySource(const std::string &source)
        : fd(FileDescriptor::open(source, O_RDONLY | O_NONBLOCK))
    {
        if (fd.valid() && (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)))
            fd.close();
    }

    // Writes the photo's content, permissions (shared with the group where `folder` is) and
    // times into a copy open at `to` in `folder`.
    FileWriter writer(const std::string &folder) const
    {
        mode_t mode = sharedMode(folder, status.st_mode & 07777);
        return [this, mode](int to) {
            // Studios sort by modification time: the copy keeps the photo's.
            timespec times[2] = {status.st_atim, status.st_mtim};
            return copyContents(fd.get(), to) && ::fchmod(to, mode) == 0 &&
                   ::futimens(to, times) == 0;
        };
    }
};

// Copies `source` into a synced hidden temporary file in `folder`: its path, or "" when the copy
// failed (and left nothing).
std::string stageCopy(const std::string &source, const std::string &folder)
{
    CopySource from(source);
    return from.fd.valid() ? writeTemporaryFile(folder, from.writer(folder)) : std::string();
}

// Copies `source` to `target` through a staged copy renamed over the target only when complete.
bool durableCopy(const std::string &source, const std::string &target)
{
    CopySource from(source);
    return from.fd.valid() && writeFileDurably(target, from.writer(folderOf(target)));
}

FileDescriptor openWithoutBlocking(const std::string &path, int flags = O_RDONLY, mode_t mode = 0)
{
    return FileDescriptor::open(path, flags | O_NONBLOCK, mode);
}

std::string nameOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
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

// Both regular files with the same bytes: replacing one by the other loses nothing.
bool sameContent(const std::string &a, const std::string &b)
{
    FileDescriptor first = openWithoutBlocking(a), second = openWithoutBlocking(b);
    struct stat s {
    }, t{};
    if (!first.valid() || !second.valid() || ::fstat(first.get(), &s) != 0 ||
        ::fstat(second.get(), &t) != 0 || !S_ISREG(s.st_mode) || !S_ISREG(t.st_mode) ||
        s.st_size != t.st_size)
        return false;
    static thread_local char one[1 << 16], other[1 << 16];
    for (off_t left = s.st_size; left > 0;) {
        auto size = static_cast<size_t>(std::min<off_t>(left, sizeof one));
        if (!readFully(first.get(), one, size) || !readFully(second.get(), other, size) ||
            std::memcmp(one, other, size) != 0)
            return false;
        left -= static_cast<off_t>(size);
    }
    return true;
}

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

// Whether the entry `name` of the folder open at `folder` is a station's placeholder: a regular
// file (not followed) holding exactly placeholderContent.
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

// Whether `path` (`entry` as lstat saw it) is a name another station claimed for a photo it is
// placing at this moment. Its placeholder is no photo: moved away as one, it would free the name,
// and that station's rename, which replaces, would then land on whatever took the name meanwhile.
bool claimedByAnotherStation(const std::string &path, const struct stat &entry)
{
    return S_ISREG(entry.st_mode) &&
           static_cast<size_t>(entry.st_size) == sizeof placeholderContent - 1 &&
           isPlaceholder(AT_FDCWD, path);
}

// After a rename to `target`: on a share, the source looked at before may have become another
// station's claimed name meanwhile (that station moved the photo away and is bringing one back
// under that name, by a rename that does not need its placeholder). Then what arrived is that
// placeholder, no photo: it is removed, and the move counts as one whose photo was gone.
bool movedAnotherStationsClaim(const std::string &target)
{
    struct stat arrived {
    };
    if (::lstat(target.c_str(), &arrived) != 0 || !claimedByAnotherStation(target, arrived))
        return false;
    unlinkRetrying(target.c_str());
    return true;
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

bool sourceGone(const std::string &path)
{
    struct stat s {
    };
    return ::lstat(path.c_str(), &s) != 0 && errno == ENOENT;
}

// After a copy of `source` (as `copiedEntry` was) went to `target` (as `copy`): another station
// may work on the same photo meanwhile, so the source goes only while it is still the file copied
// and the copy is still under its new name; otherwise the copy or the source may be the photo's
// last file, and both stay. A source that cannot be removed takes its copy back. True when the
// photo now lives under `target`.
bool removeCopiedSource(const std::string &source, const struct stat &copiedEntry,
                        const std::string &target, const struct stat &copy)
{
    struct stat sourceNow {
    }, placed{};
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
    syncFolder(folderOf(source));
    return true;
}

// Moves the photo `source` to `target`, replacing what is there. Within one file system a rename;
// across file systems, and for a symbolic link (a relative one would dangle in another folder), a
// synced copy of the content, after which the source goes. A source that cannot be removed takes
// its copy back, so the photo stays in exactly one place: where it was.
bool relocate(const std::string &source, const std::string &target)
{
    struct stat entry {
    }, file{};
    if (::lstat(source.c_str(), &entry) != 0)
        return false;
    bool linkToPhoto = S_ISLNK(entry.st_mode) && ::stat(source.c_str(), &file) == 0;
    if (!linkToPhoto) {
        if (renameRetrying(source.c_str(), target.c_str()) == 0) {
            if (movedAnotherStationsClaim(target))
                return false;
            // Between two names of one file rename does nothing and succeeds: the target has the
            // photo, so the source's name goes.
            struct stat left {
            };
            if (::lstat(source.c_str(), &left) == 0 && sameFile(left, entry))
                unlinkRetrying(source.c_str());
            syncFolder(folderOf(target));
            return true;
        }
        if (errno != EXDEV)
            return false;
    }
    // A source that plainly cannot be removed (read-only folder) is not copied in vain.
    if (::access(folderOf(source).c_str(), W_OK) != 0)
        return false;
    CopySource from(source);
    FileWriter write = from.writer(folderOf(target));
    struct stat copied {
    };
    if (!from.fd.valid() ||
        !writeFileDurably(target, [&](int fd) { return write(fd) && ::fstat(fd, &copied) == 0; }))
        return false;
    return removeCopiedSource(source, entry, target, copied);
}

// Moves `source` to the first free one of the names `candidate(1)` ... `candidate(candidates)`,
// never replacing a file: the name taken, or "" when it could not be moved. Local disks claim the
// name with an atomic rename-without-replace. SMB shares refuse that (and hard links), so there
// the name is claimed by an exclusive create and filled at once by one rename, with content that
// must be copied (another file system, a link) staged beforehand: an interruption leaves at most
// an empty placeholder under the name.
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

// Moves `source` to `target` unless something has that name already.
bool moveWithoutReplacing(const std::string &source, const std::string &target)
{
    return !moveToFreeName(
                source, [&](int) { return target; }, 1)
                .empty();
}

// A keeping folder, made when missing and open as itself: a symbolic link, a mount or a file in
// its place is refused, never followed (a mount may be another customer's folder bound there).
// Names in it are reached through the open folder (its /proc/self/fd entry), so a link put in its
// place meanwhile cannot steer a file elsewhere.
struct KeepingFolder {
    FileDescriptor fd;
    FileOutcome refusal = FileOutcome::done;

    explicit KeepingFolder(const std::string &folder)
    {
        bool made = ::mkdir(folder.c_str(), 0777) == 0;
        if (!made && errno != EEXIST) {
            refusal = FileOutcome::failed;
            return;
        }
        FolderStanding standing = folderBeneath(folderOf(folder), nameOf(folder));
        if (standing == FolderStanding::mounted) {
            refusal = FileOutcome::keepFolderRefused;
            return;
        }
        fd = FileDescriptor::open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (!fd.valid())
            refusal = errno == ELOOP || errno == ENOTDIR ? FileOutcome::keepFolderRefused
                                                         : FileOutcome::failed;
        else if (made)
            shareFolderWithGroup(fd.get(), folderOf(folder));
    }
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd.get()); }
};

// Whether the entry `entry` (as lstat saw it) is something a photo may be moved or kept as: a
// regular file, or a symbolic link that leads to none other than a regular file (or nowhere).
bool photoEntry(const std::string &path, const struct stat &entry)
{
    if (S_ISREG(entry.st_mode))
        return true;
    struct stat file {
    };
    return S_ISLNK(entry.st_mode) && (::stat(path.c_str(), &file) != 0 || S_ISREG(file.st_mode));
}

// Puts kept files back where they were, the last kept first.
void putBack(const FileMoves &kept)
{
    for (auto move = kept.rbegin(); move != kept.rend(); ++move)
        moveWithoutReplacing(move->to, move->from);
}

// The photo is at `placed.to` already: the target (or the source) is a link to the other or a
// second name of it. A move leaves one real file at the target; the file a link points to is
// never removed.
FileResult placeOntoItself(FileMove placed, const struct stat &sourceEntry,
                           const struct stat &targetEntry)
{
    FileResult result;
    result.outcome = FileOutcome::done;
    if (placed.copied)
        return result;
    if (S_ISLNK(targetEntry.st_mode)) {
        if (!relocate(placed.from, placed.to))
            result.outcome = FileOutcome::failed;
    } else if (S_ISLNK(sourceEntry.st_mode) || sourceEntry.st_nlink > 1) {
        if (unlinkRetrying(placed.from.c_str()) != 0)
            result.outcome = FileOutcome::failed;
        if (!S_ISLNK(sourceEntry.st_mode))
            placed.onto = PlacedOnto::secondName;
    }
    if (result.done())
        result.moves.push_back(placed);
    return result;
}

} // namespace

std::string listedPath(const std::string &path)
{
    auto sameIgnoringCase = [](const std::string &a, const std::string &b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return asciiLower(static_cast<unsigned char>(x)) ==
                   asciiLower(static_cast<unsigned char>(y));
        });
    };
    const std::string folder = folderOf(path), name = nameOf(path);
    FileSearch search(folder, "*", false);
    std::string found;
    for (std::string entry = search.next(); !entry.empty(); entry = search.next()) {
        if (entry == name)
            return path;
        if (found.empty() && sameIgnoringCase(entry, name))
            found = entry;
    }
    return found.empty() ? path : folder + "/" + found;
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

FileResult HostFiles::placeFile(const std::string &source, const std::string &target,
                                Placing placing, const std::string &keepFolder)
{
    FileResult result;
    if (!storableName(nameOf(target))) {
        result.outcome = FileOutcome::nameRefused;
        return result;
    }
    struct stat sourceEntry {
    }, sourceFile{};
    if (::lstat(source.c_str(), &sourceEntry) != 0) {
        result.outcome = errno == ENOENT ? FileOutcome::sourceGone : FileOutcome::failed;
        return result;
    }
    if (claimedByAnotherStation(source, sourceEntry)) {
        result.outcome = FileOutcome::sourceGone; // that station's photo is on its way there
        return result;
    }
    if (::stat(source.c_str(), &sourceFile) != 0 || !S_ISREG(sourceFile.st_mode))
        return result; // a link to nothing, or no photo file at all
    const bool copying = placing == Placing::copy;
    FileMove placed{source,
                    target,
                    copying,
                    S_ISLNK(sourceEntry.st_mode),
                    PlacedOnto::freeName,
                    identityOf(sourceEntry)};

    struct stat targetEntry {
    }, targetFile{};
    if (::lstat(target.c_str(), &targetEntry) == 0) {
        if (claimedByAnotherStation(target, targetEntry))
            return result; // another station's photo is on its way under this name: ours stays
        if (!photoEntry(target, targetEntry)) {
            // A folder (or another non-file) under the photo's name is the studio's, never a
            // photo to keep or replace.
            result.outcome = FileOutcome::notAPhoto;
            return result;
        }
        bool resolves = ::stat(target.c_str(), &targetFile) == 0;
        if (resolves && sameFile(sourceFile, targetFile))
            return placeOntoItself(placed, sourceEntry, targetEntry);
        bool twin = resolves && sameContent(source, target);
        // The same bytes are there already: nothing to keep, and a copy has nothing to do. A move
        // still goes through below, replacing the twin: removing the source instead would let two
        // stations, each taking the other's file for the twin, remove both.
        if (twin && copying) {
            result.outcome = FileOutcome::done;
            return result;
        }
        if (twin)
            placed.onto = PlacedOnto::twin;
        if (!twin && resolves && !keepFolder.empty()) { // a link to nothing holds no photo to keep
            // Kept (and given back by an undo) under the name it has, not the photo's spelling
            // of it that a server ignoring case found it by.
            FileResult kept = keepFile(listedPath(target), keepFolder);
            if (!kept.done()) {
                if (kept.outcome != FileOutcome::sourceGone)
                    result.outcome = kept.outcome; // a refusal says why
                return result;
            }
            result.moves = std::move(kept.moves);
        }
    }
    if (copying ? durableCopy(source, target) : relocate(source, target)) {
        result.outcome = FileOutcome::done;
        result.moves.push_back(placed);
        return result;
    }
    putBack(result.moves);
    result.moves.clear();
    result.outcome = sourceGone(source) ? FileOutcome::sourceGone : FileOutcome::failed;
    return result;
}

FileResult HostFiles::keepFile(const std::string &path, const std::string &folder)
{
    FileResult result;
    const std::string name = nameOf(path);
    if (!storableName(name)) {
        result.outcome = FileOutcome::nameRefused;
        return result;
    }
    struct stat entry {
    };
    if (::lstat(path.c_str(), &entry) != 0) {
        result.outcome = errno == ENOENT ? FileOutcome::sourceGone : FileOutcome::failed;
        return result;
    }
    if (claimedByAnotherStation(path, entry)) {
        result.outcome = FileOutcome::sourceGone;
        return result;
    }
    if (!photoEntry(path, entry)) {
        result.outcome = FileOutcome::notAPhoto;
        return result;
    }
    KeepingFolder keeping(folder);
    if (!keeping.fd.valid()) {
        result.outcome = keeping.refusal;
        return result;
    }
    const std::string inFolder = keeping.path();
    constexpr int mostNumbers = 9999;
    std::string kept = moveToFreeName(
        path, [&](int n) { return inFolder + "/" + numberedName(name, n); }, mostNumbers);
    if (!kept.empty()) {
        result.outcome = FileOutcome::done;
        result.moves.push_back({path, folder + kept.substr(inFolder.size()), false,
                                S_ISLNK(entry.st_mode), PlacedOnto::freeName, identityOf(entry)});
    } else if (sourceGone(path)) {
        result.outcome = FileOutcome::sourceGone;
    }
    return result;
}

FileResult HostFiles::placeFileUnlessTaken(const std::string &source, const std::string &target)
{
    FileResult result;
    if (!storableName(nameOf(target))) {
        result.outcome = FileOutcome::nameRefused;
        return result;
    }
    struct stat entry {
    }, taken{};
    if (::lstat(source.c_str(), &entry) != 0) {
        result.outcome = errno == ENOENT ? FileOutcome::sourceGone : FileOutcome::failed;
        return result;
    }
    if (claimedByAnotherStation(source, entry)) {
        result.outcome = FileOutcome::sourceGone;
        return result;
    }
    if (!photoEntry(source, entry)) {
        result.outcome = FileOutcome::notAPhoto;
        return result;
    }
    if (::lstat(target.c_str(), &taken) == 0) {
        result.outcome = FileOutcome::nameTaken;
        return result;
    }
    if (moveWithoutReplacing(source, target)) {
        result.outcome = FileOutcome::done;
        result.moves.push_back({source, target, false, S_ISLNK(entry.st_mode), PlacedOnto::freeName,
                                identityOf(entry)});
    } else if (sourceGone(source)) {
        result.outcome = FileOutcome::sourceGone;
    } else if (::lstat(target.c_str(), &taken) == 0 || listedPath(target) != target) {
        result.outcome = FileOutcome::nameTaken; // taken meanwhile, or another spelling of it
    }
    return result;
}

bool HostFiles::copyFile(const std::string &source, const std::string &target)
{
    return placeFile(source, target, Placing::copy, {}).done();
}

bool HostFiles::moveFile(const std::string &source, const std::string &target)
{
    return placeFile(source, target, Placing::move, {}).done();
}

bool HostFiles::moveFileNoReplace(const std::string &source, const std::string &target)
{
    return moveWithoutReplacing(source, target);
}

bool HostFiles::makeFolder(const std::string &path)
{
    if (::mkdir(path.c_str(), 0777) == 0) {
        FileDescriptor made = FileDescriptor::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (made.valid())
            shareFolderWithGroup(made.get(), folderOf(path));
        return true;
    }
    struct stat s {
    };
    return errno == EEXIST && ::stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

bool HostFiles::addName(const std::string &photo, const std::string &name, bool sameFile)
{
    if (sameFile) {
        if (::link(photo.c_str(), name.c_str()) == 0) {
            syncFolder(folderOf(name));
            return true;
        }
        if (errno == EEXIST)
            return false;
    }
    std::string staged = stageCopy(photo, folderOf(name)); // no hard links here (a share)
    if (staged.empty())
        return false;
    if (moveWithoutReplacing(staged, name))
        return true;
    unlinkRetrying(staged.c_str());
    return false;
}

namespace
{

// Removes the regular files in `folder` whose name matches `pattern` and that `isLeftover` (given
// the open folder and the name) recognises, when older than 10 minutes, so that another station's
// work in progress is never touched. Neither the folder nor its entries are followed as links.
void removeStaleFiles(const std::string &folder, const std::string &pattern,
                      const std::function<bool(int, const std::string &)> &isLeftover)
{
    constexpr time_t staleAfterSeconds = 600;
    FileDescriptor fd = FileDescriptor::open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (!fd.valid())
        return;
    OpenFolder dir(::fdopendir(fd.get()));
    if (!dir)
        return;
    const int at = fd.release(); // the directory stream owns it now
    time_t now = ::time(nullptr);
    while (dirent *entry = ::readdir(dir.get())) {
        std::string name = entry->d_name;
        struct stat s {
        };
        if (matchesPattern(name, pattern) &&
            ::fstatat(at, name.c_str(), &s, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(s.st_mode) &&
            now - s.st_mtim.tv_sec > staleAfterSeconds && isLeftover(at, name))
            unlinkAtRetrying(at, name.c_str());
    }
}

} // namespace

void HostFiles::removeStaleTemporaryFiles(const std::string &folder)
{
    removeStaleFiles(folder, std::string(temporaryFilePrefix) + "*" + temporaryFileSuffix,
                     [](int, const std::string &) { return true; });
}

void HostFiles::removeStalePlaceholders(const std::string &folder)
{
    removeStaleFiles(folder, "*", isPlaceholder);
}

bool HostFiles::deleteFile(const std::string &path)
{
    return unlinkRetrying(path.c_str()) == 0;
}

FileIdentity HostFiles::fileIdentity(const std::string &path) const
{
    struct stat s {
    };
    if (::lstat(path.c_str(), &s) != 0)
        return {};
    return identityOf(s);
}

bool HostFiles::sameContent(const std::string &a, const std::string &b) const
{
    return files::sameContent(a, b);
}

bool HostFiles::exists(const std::string &path) const
{
    struct stat s {
    };
    return ::stat(path.c_str(), &s) == 0;
}

bool HostFiles::canListFolder(const std::string &path) const
{
    return OpenFolder(::opendir(path.c_str())) != nullptr;
}

FolderStanding HostFiles::folderStanding(const std::string &base, const std::string &relative) const
{
    return folderBeneath(base, relative);
}

std::string HostFiles::readWholeFile(const std::string &path) const
{
    std::string bytes;
    return files::readWholeFile(path, bytes).complete() ? bytes : std::string();
}

std::string HostFiles::runDirectory() const
{
    return files::runDirectory();
}

std::string runDirectory()
{
    QByteArray dir = QFile::encodeName(QCoreApplication::applicationDirPath());
    std::string path(dir.constData(), static_cast<size_t>(dir.size()));
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool matchesPattern(const std::string &name, const std::string &pattern)
{
    size_t n = 0, p = 0, starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || asciiLower(static_cast<unsigned char>(pattern[p])) ==
                                             asciiLower(static_cast<unsigned char>(name[n])))) {
            ++p;
            ++n;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

FileSearch::FileSearch(const std::string &folder, const std::string &pattern, bool foldersOnly)
    : dir_(::opendir(folder.empty() ? "." : folder.c_str())), folder_(folder), pattern_(pattern),
      foldersOnly_(foldersOnly)
{
    if (!folder_.empty() && folder_.back() != '/')
        folder_ += '/';
}

std::string FileSearch::next()
{
    if (!dir_)
        return {};
    while (dirent *entry = ::readdir(dir_.get())) {
        std::string name = entry->d_name;
        if (!matchesPattern(name, pattern_))
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat s {
            };
            isFolder = ::stat((folder_ + name).c_str(), &s) == 0 && S_ISDIR(s.st_mode);
        }
        if (isFolder == foldersOnly_)
            return name;
    }
    return {};
}

} // namespace selvana::files
