#pragma once
// The station's keys, written once: the virtual-key codes of its command keys with what Qt and
// the X server call each of them, and the modifier bits that go with a hot key or a mouse report
// (Ctrl 1, Shift 2, Alt 4), with their Qt flags both ways. Every back-end reads this table.

#include <Qt>
#include <cstdint>

namespace selvana::host
{

// Virtual-key codes (the Windows codes) of the keys the station takes.
enum VirtualKey : int {
    virtualKeyEnter = 13,
    virtualKeyLeft = 37,
    virtualKeyRight = 39,
    virtualKeyDelete = 46,
};

// Modifier bits of a hot key and of the key state a mouse report carries.
enum ModifierBit : int {
    modifierCtrl = 1,
    modifierShift = 2,
    modifierAlt = 4,
};

struct StationKey {
    int virtualKey;
    Qt::Key qtKey;
    Qt::Key qtKeypadKey; // the keypad's twin, which Qt reports with Qt::KeypadModifier
    const char *text;    // what a press types into a text box
    // X keysyms of the key and its keypad twin: values fixed by the X protocol, so that this
    // header needs no X11 headers (the X11 back-end checks them against <X11/keysym.h>).
    uint32_t keysym;
    uint32_t keypadKeysym;
    // The keypad's Delete and arrows type digits with NumLock on: taken only with it off.
    bool keypadNeedsNumLockOff;
};

inline constexpr StationKey stationKeys[] = {
    {virtualKeyEnter, Qt::Key_Return, Qt::Key_Enter, "\r", 0xff0d, 0xff8d, false},
    {virtualKeyDelete, Qt::Key_Delete, Qt::Key_Delete, "", 0xffff, 0xff9f, true},
    {virtualKeyLeft, Qt::Key_Left, Qt::Key_Left, "", 0xff51, 0xff96, true},
    {virtualKeyRight, Qt::Key_Right, Qt::Key_Right, "", 0xff53, 0xff98, true},
};

// The key with this virtual-key code; null for a key the station does not take.
constexpr const StationKey *findStationKey(int virtualKey)
{
    for (const StationKey &key : stationKeys)
        if (key.virtualKey == virtualKey)
            return &key;
    return nullptr;
}

inline Qt::KeyboardModifiers qtModifiers(int modifierBits)
{
    Qt::KeyboardModifiers result;
    if (modifierBits & modifierCtrl)
        result |= Qt::ControlModifier;
    if (modifierBits & modifierShift)
        result |= Qt::ShiftModifier;
    if (modifierBits & modifierAlt)
        result |= Qt::AltModifier;
    return result;
}

// Other Qt modifiers (Meta, the keypad flag) have no bit and are left out.
inline int modifierBits(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & Qt::ControlModifier ? modifierCtrl : 0) |
           (modifiers & Qt::ShiftModifier ? modifierShift : 0) |
           (modifiers & Qt::AltModifier ? modifierAlt : 0);
}

} // namespace selvana::host
