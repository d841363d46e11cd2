#pragma once
// The four command keys, taken for the whole desktop once the customer has logged in: Enter
// selects, Delete deletes, Left shows the previous photo and Right the next.

namespace selvana::ui
{

class MainWindow;

// Takes the four keys, each bound to its command in `window` (which lives until the process
// ends); a key another program holds is left to it. Returns how many were taken. Called once;
// the keys stay taken until the process ends.
int registerCommandHotkeys(MainWindow &window);
// How many command keys this process has taken.
int takenCommandKeys();
// What a press of the command key `virtualKey` (host/station_keys.h) does in `window`.
void runCommandKey(MainWindow &window, int virtualKey);

} // namespace selvana::ui
