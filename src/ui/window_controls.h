#pragma once
// The facade's windows-and-controls part: the station's three windows, and their controls
// addressed by name. A control's text is a byte string (a drop-down list's text is its chosen
// item's bytes, "" when none; a label's its caption; an edit box's its text in UTF-8); it becomes
// a QString only for display.

#include <string>

class QComboBox;
class QWidget;

namespace selvana::ui
{

// passwordPrompt asks for the station password before a staff action (退出 while a customer is
// logged in, setting the photo root); photoRootSetting takes the photo root for cif.ini;
// packageSetting the customer's package size.
enum class StationWindow {
    main,
    login,
    passwordChange,
    passwordPrompt,
    photoRootSetting,
    packageSetting
};
inline constexpr int stationWindowCount = 6;

// A control of a station window: the window and the control's objectName. Every control the
// station addresses is a named constant of its window's header (main_window_controls.h, ...).
struct Control {
    StationWindow window;
    const char *name;
};

class WindowControls
{
  public:
    void registerWindow(StationWindow window, QWidget *widget);
    void unregisterWindow(StationWindow window, QWidget *widget);
    QWidget *window(StationWindow window) const; // nullptr while the window is not open

    // The control's widget; nullptr while its window is not open. A control that its open
    // window lacks, or that is not of the kind an operation needs, is a programming error: the
    // process stops with the control's name rather than doing nothing quietly.
    QWidget *widget(Control control) const;

    std::string text(Control control) const;
    void setText(Control control, const std::string &text);
    // Drop-down lists. Choosing by program raises no item-chosen event; index 0 on an empty
    // list chooses none.
    int index(Control control) const; // -1 when none chosen
    void setIndex(Control control, int index);
    int itemCount(Control control) const;
    void addItem(Control control, const std::string &text);
    void clearItems(Control control);

    // Dispatches all pending window events, then returns.
    void processEvents();
    // Styles 1 to 3: the themed (Fusion) look for every window, present and later; else default.
    void setThemedDrawing(int style);

  private:
    QWidget *windows_[stationWindowCount] = {};
};

// The same texts on a window's typed members, for the windows that hold their controls: a
// label's or a button's text kept as bytes (shown converted), an edit box's in UTF-8. A widget
// without a text is a programming error (false).
bool setControlText(QWidget *widget, const std::string &text);
// The chosen item's bytes; "" when none.
std::string chosenItem(const QComboBox *list);
// Appends an item of `text`'s bytes; a list that was empty stays without a chosen item.
void addListItem(QComboBox *list, const std::string &text);
// Chooses item `index` as the program (raising no item-chosen event); none past the end.
void chooseListItem(QComboBox *list, int index);

} // namespace selvana::ui
