#pragma once
// Keys taken for the whole desktop: the platform back-end of the global keys. The X11 build
// makes passive grabs on the root window (x11/x11_key_grab.cpp), on Qt's own X connection so the
// presses arrive in Qt's event stream; a build without X11 has no such grabs (fallback/).

#include <cstdint>
#include <functional>
#include <optional>

namespace selvana::host
{

struct StationKey;

// True when keys can be taken for the whole desktop here (an X11 display in the X11 build;
// never on Wayland, offscreen or in a build without X11).
bool desktopKeyGrabAvailable();

// The keyboard focus at a press, in the order the desktop's events came: the native window that
// held it (0 when it had left the station's windows), or nothing while no focus event has come
// yet. Qt applies the focus events it reads together with a press only after the press, so its
// own active window may still be the one before.
using FocusAtPress = std::optional<std::uintptr_t>;

// Takes `key` with `modifierBits` (ModifierBit) for the whole desktop, under every combination
// of NumLock, CapsLock and ScrollLock, the keypad's key included. False when another client holds
// the plain key (nothing stays taken then) or the keyboard has no such key. `onPress` runs inside
// the platform's event processing for every press, with `keypad` true for the keypad's key: it
// must only decide and queue, never block or open a window.
bool grabDesktopKey(const StationKey &key, int modifierBits,
                    std::function<void(bool keypad, FocusAtPress focus)> onPress);

} // namespace selvana::host
