// Placing photos (files.h): a select's move or copy, a delete's keeping in the customer's bin, a
// take-back's move that replaces nothing. A photo is moved by a rename where it can be, else by a
// synced copy (copy_file.h) after which the source goes; a file in the way is kept first. Every
// operation completes or leaves every photo where it was.

#include "files/files.h"

#include "files/busy_retry.h"
#include "files/copy_file.h"
#include "files/file_descriptor.h"
#include "files/name_claim.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace selvana::files
{

namespace
{

bool sourceGone(const std::string &path)
{
    struct stat s {
    };
    return ::lstat(path.c_str(), &s) != 0 && errno == ENOENT;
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

} // namespace selvana::files
