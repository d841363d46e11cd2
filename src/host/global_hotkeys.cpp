// Chooses the back-end for the global keys and decides where a grabbed press goes. A global
// Delete must never remove a photo by accident: the owner's command runs only while the owner is
// the active window; a dialog of the station gets the key as typed; another program, nothing.
#include "host/global_hotkeys.h"

#include "host/desktop_key_grab.h"
#include "host/fallback/application_key_catch.h"
#include "host/station_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <set>
#include <utility>

namespace selvana::host
{

namespace
{

// Types the key into `target` as the keyboard would have: press, then release.
void typeKey(QPointer<QWidget> target, Qt::Key key, Qt::KeyboardModifiers modifiers,
             const QString &text)
{
    if (!target)
        return;
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(target, &press);
    // The press may have closed the dialog (Enter on its default button).
    if (!target)
        return;
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(target, &release);
}

// The station's window that had the keyboard at the press, or null for another program. A
// message box that has just taken the keyboard may not be Qt's active window yet: the desktop's
// own account, in the order of its events, decides when there is one.
QWidget *windowWithFocus(FocusAtPress focus)
{
    if (!focus)
        return QApplication::activeWindow();
    QWidget *widget = *focus ? QWidget::find(static_cast<WId>(*focus)) : nullptr;
    return widget ? widget->window() : nullptr;
}

// Runs inside X event processing: decides by the window active at the press, and queues the
// work so a command (which may open a message box) runs as its own event.
void deliverGrabbedPress(const QPointer<QWidget> &owner, const StationKey &key, bool keypad,
                         FocusAtPress focus, Qt::KeyboardModifiers modifiers,
                         const std::function<void()> &onPress)
{
    if (!owner)
        return;
    // An open popup menu has the keyboard, whichever window has the focus.
    QWidget *active = QApplication::activePopupWidget();
    if (!active)
        active = windowWithFocus(focus);
    if (!active)
        return; // another program has the keyboard
    if (active == owner->window()) {
        // A modal dialog of the station blocks the owner even if the desktop activates it.
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == active) {
            QMetaObject::invokeMethod(qApp, onPress, Qt::QueuedConnection);
            return;
        }
        active = modal;
    }
    QPointer<QWidget> target = active->focusWidget() ? active->focusWidget() : active;
    Qt::Key qtKey = keypad ? key.qtKeypadKey : key.qtKey;
    if (keypad)
        modifiers |= Qt::KeypadModifier;
    QString text = QString::fromLatin1(key.text);
    QMetaObject::invokeMethod(
        qApp, [target, qtKey, modifiers, text] { typeKey(target, qtKey, modifiers, text); },
        Qt::QueuedConnection);
}

} // namespace

bool grabGlobalKey(QWidget *owner, int virtualKey, int modifiers, std::function<void()> onPress)
{
    const StationKey *key = findStationKey(virtualKey);
    if (!owner || !key)
        return false;
    // Like the desktop's own hot keys, one key combination has one registration: a second one
    // would run two commands on one press.
    static std::set<std::pair<int, int>> taken;
    if (taken.count({virtualKey, modifiers}))
        return false;

    QPointer<QWidget> guardedOwner(owner);
    Qt::KeyboardModifiers qtModifierSet = qtModifiers(modifiers);
    bool grabbed;
    if (desktopKeyGrabAvailable()) {
        grabbed = grabDesktopKey(
            *key, modifiers,
            [guardedOwner, key, qtModifierSet, onPress](bool keypad, FocusAtPress focus) {
                deliverGrabbedPress(guardedOwner, *key, keypad, focus, qtModifierSet, onPress);
            });
    } else {
        catchApplicationKey(owner, *key, qtModifierSet, std::move(onPress));
        grabbed = true;
    }
    if (grabbed)
        taken.insert({virtualKey, modifiers});
    return grabbed;
}

} // namespace selvana::host
