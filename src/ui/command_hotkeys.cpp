#include "ui/command_hotkeys.h"

#include "catalogue/selection_commands.h"
#include "catalogue/station_state.h"
#include "host/host_services.h"
#include "host/main_window_controls.h"
#include "host/station_keys.h"
#include "ui/main_window.h"

namespace
{

struct CommandKey {
    int virtualKey;
    void (*command)();
};

// In the order of the slots of hotkeyIds.
const CommandKey commandKeys[4] = {
    {virtualKeyEnter, [] { selectCurrent(); }},
    {virtualKeyDelete, [] { deleteCurrent(); }},
    {virtualKeyLeft, showPrevious},
    {virtualKeyRight, showNext},
};

} // namespace

void registerCommandHotkeys()
{
    for (int slot = 0; slot < 4; ++slot)
        station().hotkeyIds[slot] =
            host().controls.registerHotkey(mainWindow::totalLabel, 0, commandKeys[slot].virtualKey);
}

void dispatchHotkey(int32_t identifier, int32_t)
{
    // A refused key's slot holds 0, which no press carries: it must never match. While a
    // station message is open a key changes nothing (it may arrive before the box has the
    // keyboard, as a held key does).
    if (identifier == 0 || host().messages.isOpen())
        return;
    for (int slot = 0; slot < 4; ++slot) {
        if (station().hotkeyIds[slot] == identifier) {
            returnToFittedView();
            commandKeys[slot].command();
        }
    }
}
