#pragma once
// A view of the main window: what covers the canvas area while it is open (the overview, the
// compare view; the review of the picks covers the strip too; a group view, a help screen are
// added the same way).
//
// The contract of a view:
// - The main window makes each view once, holds it as a typed member, and hands it what it uses
//   (the session, the picture presenter, its parent); a view never looks anything up by name
//   and never calls into the window.
// - A view observes the session's signals itself and shows the session while it is open; it
//   changes the session only through the session's own display commands (which photo is shown).
// - What only the window does (closing a view, the station menu, a command whose messages the
//   customer must see) a view asks for with a signal of its own, which the window connects.
// - At most one view is open: the window's active view. The window hands it each command key
//   (commandKey) and Z (toggleZoom); one key, one dispatch. A key the view does not take
//   (false) runs the window's own command for it, as on the full view.
// - open() covers the canvas area and takes the focus, or refuses (false) when there is nothing
//   to show; close() uncovers it, and says whether the session's shown photo changed (the
//   window then shows it through the session's signal, else shows it itself).

#include <QRect>

class QWidget;

namespace selvana::ui
{

// The command keys: the first four taken for the whole desktop once a customer has logged in,
// then the window's own F (mark the shown photo for the shortlist) and V (the overview shows
// only the shortlisted photos, or all again).
enum class CommandKey { select, remove, previous, next, mark, markedOnly };

class StationView
{
  public:
    virtual ~StationView() = default;

    // True while the view covers the canvas area of a shown window.
    virtual bool isOpen() const = 0;
    virtual bool open(QRect area) = 0;
    virtual bool close() = 0;
    // The canvas area moved or changed size (it need not be open).
    virtual void setArea(QRect area) = 0;
    // A command key while the view is open; false: the window's own command runs.
    virtual bool commandKey(CommandKey key) = 0;
    // Z while the view is open: its photo zooms in or back out (none: nothing happens).
    virtual void toggleZoom() {}
    // Every command starts from the fitted view: the view's photos fit again.
    virtual void fitPictures() {}
};

} // namespace selvana::ui
