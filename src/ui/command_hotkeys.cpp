/*
 * Binds the station's command keys to the window's commands for the whole desktop.
 * registerCommandHotkeys grabs each key of one shared table with a callback into
 * MainWindow::runCommandKey, and adds up what the grabs return. runCommandKey maps a key through
 * the same table, so a grabbed key and a key press always reach the same command.
 */
#include "ui/command_hotkeys.h"

#include "host/global_hotkeys.h"
#include "host/station_keys.h"
#include "ui/main_window.h"

namespace selvana::ui
{

namespace
{

struct KeyCommand {
    int virtualKey;
    CommandKey command;
};

// The one table behind both the grabs and runCommandKey, so they cannot disagree about a key.
const KeyCommand keyCommands[] = {
    {host::virtualKeyEnter, CommandKey::select},
    {host::virtualKeyDelete, CommandKey::remove},
    {host::virtualKeyLeft, CommandKey::previous},
    {host::virtualKeyRight, CommandKey::next},
};

// Kept across calls so that takenCommandKeys still reports the total later.
int takenKeys = 0;

} // namespace

int registerCommandHotkeys(MainWindow &window)
{
    int taken = 0;
    for (const KeyCommand &key : keyCommands)
        taken += host::grabGlobalKey(&window, key.virtualKey, 0, [&window, command = key.command] {
            window.runCommandKey(command);
        });
    takenKeys += taken;
    return taken;
}

int takenCommandKeys()
{
    return takenKeys;
}

void runCommandKey(MainWindow &window, int virtualKey)
{
    for (const KeyCommand &key : keyCommands) {
        if (key.virtualKey == virtualKey) {
            window.runCommandKey(key.command);
            return;
        }
    }
    // qFatal ends the process.
    qFatal("no command for key %d", virtualKey); // the key table and the grabs disagree
}

} // namespace selvana::ui
