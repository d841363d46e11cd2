#include "ui/command_hotkeys.h"

#include "host/global_hotkeys.h"
#include "host/station_keys.h"
#include "ui/host_services.h"
#include "ui/main_window.h"
#include "ui/overview/overview_view.h"
#include "ui/station_commands.h"

namespace
{

struct CommandKey {
    int virtualKey;
    void (*command)();
};

const CommandKey commandKeys[] = {
    {virtualKeyEnter, [] { selectCurrent(); }},
    {virtualKeyDelete, [] { deleteCurrent(); }},
    // In the overview the arrows move the outline cell by cell, picks included.
    {virtualKeyLeft,
     [] {
         if (!stepInOverview(-1))
             showPrevious();
     }},
    {virtualKeyRight,
     [] {
         if (!stepInOverview(1))
             showNext();
     }},
};

int takenKeys = 0;

} // namespace

int registerCommandHotkeys()
{
    int taken = 0;
    for (const CommandKey &key : commandKeys)
        taken += grabGlobalKey(host().controls.window(StationWindow::main), key.virtualKey, 0,
                               [virtualKey = key.virtualKey] { runCommandKey(virtualKey); });
    takenKeys += taken;
    return taken;
}

int takenCommandKeys()
{
    return takenKeys;
}

void runCommandKey(int virtualKey)
{
    // While a station message is open a key changes nothing (it may arrive before the box has
    // the keyboard, as a held key does).
    if (host().messages.isOpen())
        return;
    for (const CommandKey &key : commandKeys) {
        if (key.virtualKey == virtualKey) {
            returnToFittedView();
            key.command();
            return;
        }
    }
    qFatal("no command for key %d", virtualKey); // the key table and the grabs disagree
}
