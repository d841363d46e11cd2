#pragma once
// The one facade through which the station reaches windows and controls, files and the shell.
// Station operations never touch Qt widgets, the file system or the shell except through it.
// Texts are byte strings (std::string) end to end; they become QString only for display.

#include <cstdint>
#include <dirent.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class PictureCache;

enum class StationWindow { main, login, passwordChange };

// The objectName of the station's message box.
inline constexpr char messageBoxName[] = "信息框";

// One file that a file operation put in a new place, for the record of what a command did.
struct FileMove {
    std::string from;
    std::string to;
    bool copied = false;   // `from` is still there
    bool fromLink = false; // `from` was a symbolic link; its photo's content is now at `to`
};
using FileMoves = std::vector<FileMove>;

// What tells one file from another under the same name: where it lives, its size and when it
// was last written. `present` is false when nothing has the name (a link counts as itself).
struct FileIdentity {
    bool present = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedNanoseconds = 0;
    bool operator==(const FileIdentity &) const = default;
};

enum class Placing { move, copy };
enum class FileOutcome { done, sourceGone, failed };

// A file operation's outcome and, when done, the moves it made in order (a kept file first).
struct FileResult {
    FileOutcome outcome = FileOutcome::failed;
    FileMoves moves;
    bool done() const { return outcome == FileOutcome::done; }
};

// The n-th name for `name` in a keeping folder: the name itself, then "stem (n).ext", the stem
// shortened (never inside a UTF-8 character) so the name fits the file system's 255 bytes.
std::string numberedName(const std::string &name, int n);

class HostServices
{
  public:
    // ---- windows and controls (addressed by window + the control's objectName) ----
    void registerWindow(StationWindow window, QWidget *widget);
    void unregisterWindow(StationWindow window, QWidget *widget);
    QWidget *window(StationWindow window) const;
    QWidget *control(StationWindow window, const char *name) const;

    // A drop-down list's text is its chosen item's bytes ("" when none); a label's its caption;
    // an edit box's its text in UTF-8.
    std::string controlText(StationWindow window, const char *name) const;
    void setControlText(StationWindow window, const char *name, const std::string &text);
    int controlIndex(StationWindow window, const char *name) const; // -1 when none chosen
    // Choosing by program raises no item-chosen event; index 0 on an empty list chooses none.
    void setControlIndex(StationWindow window, const char *name, int index);
    int listItemCount(StationWindow window, const char *name) const;
    void addListItem(StationWindow window, const char *name, const std::string &text);
    void clearList(StationWindow window, const char *name);

    // Sets the canvas picture from the photo file at `path` (the file as it is on disk now),
    // waiting for its decode. Unreadable or undecodable data leaves the canvas without a picture.
    void setCanvasPictureFromFile(StationWindow window, const char *name, const std::string &path);
    // Puts the photo file at `path` on the canvas without waiting for a decode: its picture when
    // decoded ahead and the file unchanged since, else at once a quick stand-in (the photo's
    // embedded thumbnail, or none) while the workers decode it, then `neighbours` ahead. The
    // picture replaces the stand-in when ready, unless another photo has been shown meanwhile.
    void showCanvasPhoto(StationWindow window, const char *name, const std::string &path,
                         const std::vector<std::string> &neighbours);
    // Returns once the canvas shows, drawn, the full picture of the photo file at `path`
    // (waiting for its decode, or decoding it now), so a command never acts on an unseen photo.
    void waitForCanvasPhoto(StationWindow window, const char *name, const std::string &path);
    // True while the canvas shows the full picture of `path` (not a stand-in).
    bool canvasShowsPhoto(const std::string &path) const;
    void forgetCanvasPictures(); // the pictures decoded ahead belong to another folder
    void setCanvasPrefetch(bool enabled);

    // Message box: the text, title "信息：", one button "确定", no icon, modal for all station
    // windows, centred over the station window the user sees. While one is open, another
    // message is dropped (a command key repeated before the box took the keyboard).
    void showMessage(const std::string &text);
    bool messageOpen() const;
    // Dispatches all pending window events, then returns.
    void processEvents();

    // Global hot key; returns 33000 + its sequence number in the process, 0 when refused. A press
    // raises the feedback event of the receiving control with (identifier, 0).
    int registerHotkey(StationWindow window, const char *receiver, int modifiers, int virtualKey);

    // Ends the process at once with `code`; the exit clean-up runs exactly once first.
    [[noreturn]] void endProcess(int code);
    void setExitCleanUp(std::function<void()> cleanUp);
    // Runs the exit clean-up if it has not run yet (also called when the message loop ends).
    void runExitCleanUp();

    // Styles 1 to 3: the themed (Fusion) look for every window, present and later; else default.
    void setThemedDrawing(int style);

    // ---- files ----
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
    // As placeFile without keeping: the target is replaced unkept (tools and benchmarks only).
    bool copyFile(const std::string &source, const std::string &target);
    bool moveFile(const std::string &source, const std::string &target);
    // As moveFile, but never replaces an existing target: false when the name is taken.
    bool moveFileNoReplace(const std::string &source, const std::string &target);
    bool deleteFile(const std::string &path);
    FileIdentity fileIdentity(const std::string &path) const;
    // Both regular files (links followed) with the same bytes.
    bool sameContent(const std::string &a, const std::string &b) const;
    bool makeFolder(const std::string &path); // true when it exists afterwards
    // Removes temporary files that an interrupted copy left in `folder` (older than 10 minutes,
    // so another station's copy in progress is never touched).
    void removeStaleTemporaryFiles(const std::string &folder);
    // Removes the empty placeholders that a keeping interrupted on a file server left in `folder`
    // (empty files older than 10 minutes: an empty file holds no photo).
    void removeStalePlaceholders(const std::string &folder);
    bool exists(const std::string &path) const;
    bool canListFolder(const std::string &path) const; // a folder this process can open

    // The bytes of a regular file; empty when unreadable, not a regular file, or over 512 MiB.
    std::string readWholeFile(const std::string &path) const;

    // ---- shell ----
    void shellOpen(const std::string &path);

    // ---- time ----
    uint32_t uptimeMilliseconds() const;

    // ---- seams for tests (never used by the station itself) ----
    // When set, messages go to the handler instead of a modal box.
    void setMessageHandler(std::function<void(const std::string &)> handler);

  private:
    std::function<void(const std::string &)> messageHandler_;
    std::function<void()> exitCleanUp_;
    bool exitCleanUpDone_ = false;
    bool messageOpen_ = false;
    QWidget *windows_[3] = {nullptr, nullptr, nullptr};
    PictureCache *pictures_ = nullptr;
    PictureCache &pictures();
    // What the canvas shows: the photo of `canvasPath_`, its full picture when `canvasSharp_`.
    struct CanvasShown {
        StationWindow window = StationWindow::main;
        std::string name;
        std::string path;
        std::vector<std::string> neighbours;
        bool sharp = false;
    } canvasShown_;
    void showReadyPicture(const std::string &path);
};

HostServices &host();

// A directory search: one entry name per call of next(), "" at the end, in the file system's own
// order, hidden entries included. `pattern` matches with "*" and "?" without regard to ASCII
// case. The folder filter delivers directories ("." and ".." too), the file filter every other
// entry (symbolic links resolved).
class FileSearch
{
  public:
    FileSearch(const std::string &folder, const std::string &pattern, bool foldersOnly);
    std::string next();

  private:
    struct CloseDir {
        void operator()(DIR *dir) const { ::closedir(dir); }
    };
    std::unique_ptr<DIR, CloseDir> dir_;
    std::string folder_;
    std::string pattern_;
    bool foldersOnly_;
};

// "*" and "?" wildcards, ASCII letters compared without regard to case, other bytes exactly.
bool matchesPattern(const std::string &name, const std::string &pattern);
