#pragma once

namespace selvana::ui
{

// The four command keys, taken for the whole desktop once the customer has logged in: Enter
// selects, Delete deletes, Left shows the previous photo and Right the next.

// Takes the four keys for the main window, each bound to its command; a key another program
// holds is left to it. Returns how many were taken. Called once; the keys stay taken until the
// process ends.
int registerCommandHotkeys();
// How many command keys this process has taken.
int takenCommandKeys();
// What a press of the command key `virtualKey` (host/station_keys.h) does in the registered main
// window (stationMainWindow(); none: nothing):
// its command runs on the fitted view, unless a station message is open.
void runCommandKey(int virtualKey);

} // namespace selvana::ui
