#include "ui/command_hotkeys.h"

#include "host/global_hotkeys.h"
#include "host/station_keys.h"
#include "ui/compare/compare_view.h"
#include "ui/host_services.h"
#include "ui/main_window.h"
#include "ui/overview/overview_view.h"
#include "ui/station_commands.h"

namespace
{

struct CommandKey {
    int virtualKey;
    void (*command)(const ui::MainWindow &window);
};

const CommandKey commandKeys[] = {
    {virtualKeyEnter, [](const ui::MainWindow &window) { selectCurrent(window.session()); }},
    {virtualKeyDelete, [](const ui::MainWindow &window) { deleteCurrent(window.session()); }},
    // In the overview the arrows move the outline cell by cell, picks included; in the compare
    // view they page the right-hand photo.
    {virtualKeyLeft,
     [](const ui::MainWindow &window) {
         if (!stepInOverview(window, -1) && !pageInCompare(window, -1))
             showPrevious(window.session());
     }},
    {virtualKeyRight,
     [](const ui::MainWindow &window) {
         if (!stepInOverview(window, 1) && !pageInCompare(window, 1))
             showNext(window.session());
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
    ui::MainWindow *window = ui::stationMainWindow();
    if (host().messages.isOpen() || !window)
        return;
    for (const CommandKey &key : commandKeys) {
        if (key.virtualKey == virtualKey) {
            window->returnToFittedView();
            key.command(*window);
            return;
        }
    }
    qFatal("no command for key %d", virtualKey); // the key table and the grabs disagree
}
