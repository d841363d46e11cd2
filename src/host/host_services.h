#pragma once
// The one facade through which the station reaches windows and controls, files and the shell.
// Station operations never touch Qt widgets, the file system or the shell except through it.
// Texts are byte strings (std::string) end to end; they become QString only for display.

#include "host/files.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class PictureCache;

enum class StationWindow { main, login, passwordChange };

// The objectName of the station's message box.
inline constexpr char messageBoxName[] = "信息框";

// Modifier bits of a hot key, as the station's key table gives them.
enum HotkeyModifier { hotkeyCtrl = 1, hotkeyShift = 2, hotkeyAlt = 4 };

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
    HostFiles files;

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
