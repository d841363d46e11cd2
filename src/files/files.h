#pragma once
// The station's file layer (`StationServices::files`): every file operation the station makes on
// the studio's photo tree, and the searches of its folders. Photos are the studio's livelihood: an
// operation either completes or leaves every photo where it was, never half a photo under a
// final name, never a file replaced unkept. Texts are byte strings end to end.

#include "files/folder_beneath.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct stat;

namespace selvana::files
{

// What `to` held before a move put the photo there. When it held the photo already (another name
// of the same file, or a file of the same bytes), the move only took the name `from` away, and
// taking the move back gives that name back while `to` keeps its photo.
enum class PlacedOnto { freeName, secondName, twin };

// What tells one file from another under the same name: where it lives, its size and when it
// was last written. `present` is false when nothing has the name.
struct FileIdentity {
    bool present = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedNanoseconds = 0;
    bool operator==(const FileIdentity &) const = default;
};

// One file that a file operation put in a new place, for the record of what a command did.
struct FileMove {
    std::string from;
    std::string to;
    bool copied = false;   // `from` is still there
    bool fromLink = false; // `from` was a symbolic link; its photo's content is now at `to`
    PlacedOnto onto = PlacedOnto::freeName;
    // What had the name `from` just before the move (as fileIdentity gives it), so that an undo
    // recognises the file it puts back there as the one an earlier command left, even where the
    // way back gave it a new inode (across file systems).
    FileIdentity was;
};
using FileMoves = std::vector<FileMove>;

// The identity of the file a stat call described.
FileIdentity identityOf(const struct stat &status);
// The identity of the regular file at `path`, a symbolic link followed; not present when there
// is none (gone, a folder, a FIFO).
FileIdentity regularFileIdentity(const std::string &path);

enum class Placing { move, copy };
// Refusals move nothing: `nameRefused` for a name a file server cannot store as one name,
// `keepFolderRefused` for a keeping folder that is a link, a mount or a file instead of a real
// folder of its parent,
// `notAPhoto` for a folder (or another non-file) under the name a photo would take or be kept as,
// `nameTaken` for a target name that something has already where nothing may be replaced.
enum class FileOutcome {
    done,
    sourceGone,
    failed,
    nameRefused,
    keepFolderRefused,
    notAPhoto,
    nameTaken
};

// A file operation's outcome and, when done, the moves it made in order (a kept file first).
struct FileResult {
    FileOutcome outcome = FileOutcome::failed;
    FileMoves moves;
    bool done() const { return outcome == FileOutcome::done; }
};

// The n-th name for `name` in a keeping folder: the name itself, then "stem (n).ext", the stem
// shortened (never inside a UTF-8 character) so the name fits the file system's 255 bytes.
std::string numberedName(const std::string &name, int n);

// `path` spelt as its folder lists it: on a file system that ignores case (a Windows file
// server), "IMG_1.JPG" finds the entry "img_1.jpg", and this gives the folder + "/img_1.jpg".
// `path` itself when the folder lists that very name or nothing matches.
std::string listedPath(const std::string &path);

// Whether every file system, a file server's share included, stores `name` as one name. A share's
// client reads a backslash as a folder separator and the server refuses : * ? " < > | and a
// trailing dot or space, so such a name could land in another folder there. The station refuses
// these names on every disk: a local folder may be a link onto a share, and a FUSE client does not
// say how its server will read a name.
bool storableName(const std::string &name);

// The content of the placeholder by which a keeping claims a name on a file server: no photo
// starts with it, so the sweep at opening a customer knows an interrupted keeping's leftover.
inline constexpr char placeholderContent[] = "selvana: name held for a photo being kept\n";

// The folder part of `path` ("." for a bare name, "/" at the root).
std::string folderOf(const std::string &path);
// The name part of `path`: all of it when it holds no "/".
std::string nameOf(const std::string &path);
// Syncs `folder` itself, so that a rename or removal in it lasts through a power cut.
void syncFolder(const std::string &folder);

// The mode for a file or folder the station creates in `folder`: `mode`, and group-writable as
// well where `mode` lets the owner write and `folder` is group-writable, so that every station
// account of the studio's group can move and keep photos there.
unsigned sharedMode(const std::string &folder, unsigned mode);
// Makes the folder open at `fd`, just made in `parent`, group-writable where `parent` is, its
// set-group-id bit kept: made under another umask it would shut the group's other accounts out.
void shareFolderWithGroup(int fd, const std::string &parent);

// The executable's folder, no trailing "/": where cif.ini and dat.ini are.
std::string runDirectory();

class HostFiles
{
  public:
    std::string runDirectory() const; // the executable's folder, no trailing "/"
    // Puts the photo `source` at `target`, moved or copied. A different file already at `target`
    // is first kept in `keepFolder` under a name that replaces nothing there (identical content
    // needs no keeping); an empty `keepFolder` replaces it. A symbolic link counts as the photo it
    // points to: its content arrives as a real file and the file it points to stays. A move whose
    // source cannot be removed takes its copy back and puts the kept file back: all or nothing.
    FileResult placeFile(const std::string &source, const std::string &target, Placing placing,
                         const std::string &keepFolder);
    // Moves `path` into `folder` (made when missing) under its own name, or "name (n).ext" when
    // that is taken: never replaces a file there.
    FileResult keepFile(const std::string &path, const std::string &folder);
    // Moves the photo `source` to `target` only while nothing has that name (nor, on a server
    // that ignores case, another spelling of it): `nameTaken` and nothing moved otherwise.
    FileResult placeFileUnlessTaken(const std::string &source, const std::string &target);
    // As placeFile without keeping: the target is replaced unkept (tools and benchmarks only).
    bool copyFile(const std::string &source, const std::string &target);
    bool moveFile(const std::string &source, const std::string &target);
    // As moveFile, but never replaces an existing target: false when the name is taken.
    bool moveFileNoReplace(const std::string &source, const std::string &target);
    // Removes the name `path` (a link, not what it points to).
    bool deleteFile(const std::string &path);
    // Gives the photo at `photo` the further name `name` again, never replacing a file there: a
    // hard link when `sameFile` and the file system allows one, otherwise a synced copy.
    bool addName(const std::string &photo, const std::string &name, bool sameFile);
    // The identity of what has the name `path` (a symbolic link counts as itself).
    FileIdentity fileIdentity(const std::string &path) const;
    // Both regular files (links followed) with the same bytes.
    bool sameContent(const std::string &a, const std::string &b) const;
    // True when the folder exists afterwards; one it makes is shared as shareFolderWithGroup says.
    bool makeFolder(const std::string &path);
    // Removes temporary files that an interrupted copy left in `folder` (older than 10 minutes,
    // so another station's copy in progress is never touched). Neither `folder` nor an entry in
    // it is followed when it is a symbolic link: the sweep removes only the station's own files
    // (temporaryFilePrefix...temporaryFileSuffix), and only where the station put them.
    void removeStaleTemporaryFiles(const std::string &folder);
    // Removes the placeholders that a keeping interrupted on a file server left in `folder` (files
    // holding just placeholderContent, older than 10 minutes), following no link, as above.
    void removeStalePlaceholders(const std::string &folder);
    bool exists(const std::string &path) const;
    bool canListFolder(const std::string &path) const; // a folder this process can open
    // Whether `relative` is a real folder beneath `base` on its mount (folder_beneath.h).
    FolderStanding folderStanding(const std::string &base, const std::string &relative) const;

    // The bytes of a regular file; empty when unreadable, not a regular file, or over the
    // whole-file limit (whole_file.h).
    std::string readWholeFile(const std::string &path) const;
};

// A directory search: one entry name per call of next(), "" at the end, in the file system's own
// order, hidden entries included. `pattern` matches with "*" and "?" without regard to ASCII
// case. The folder filter delivers directories ("." and ".." too), the file filter every other
// entry (symbolic links resolved).
class FileSearch
{
  public:
    FileSearch(const std::string &folder, const std::string &pattern, bool foldersOnly);
    ~FileSearch();
    FileSearch(FileSearch &&) noexcept;
    FileSearch &operator=(FileSearch &&) noexcept;
    std::string next();

  private:
    struct Stream; // the open directory stream, closed when the search goes
    std::unique_ptr<Stream> dir_;
    std::string folder_;
    std::string pattern_;
    bool foldersOnly_;
};

// "*" and "?" wildcards, ASCII letters compared without regard to case, other bytes exactly.
bool matchesPattern(const std::string &name, const std::string &pattern);

} // namespace selvana::files
