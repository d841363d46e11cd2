#pragma once
// The station's windows and the names of their controls, and the texts on controls as byte
// strings (a drop-down list's text is its chosen item's bytes, "" when none; a label's its
// caption; an edit box's its text in UTF-8); a text becomes a QString only for display.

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

// Marks `widget` as the station window `window`: the message box finds the window it belongs
// to by this mark (a dialog over the main window), as the window manager would.
void markStationWindow(QWidget *widget, StationWindow window);
// The visible top-level window marked `window`; nullptr when none is shown.
QWidget *shownStationWindow(StationWindow window);

// Styles 1 to 3: the themed (Fusion) look for every window, present and later; else default.
void setThemedDrawing(int style);

// The texts on a window's typed members: a label's or a button's text kept as bytes (shown
// converted), an edit box's in UTF-8. A widget without a text is a programming error (false).
bool setControlText(QWidget *widget, const std::string &text);
// The chosen item's bytes; "" when none.
std::string chosenItem(const QComboBox *list);
// Appends an item of `text`'s bytes; a list that was empty stays without a chosen item.
void addListItem(QComboBox *list, const std::string &text);
// Chooses item `index` as the program (raising no item-chosen event); none past the end.
void chooseListItem(QComboBox *list, int index);

} // namespace selvana::ui
