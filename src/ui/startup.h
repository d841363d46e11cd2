#pragma once
// From the created main window to the first photo on the screen: the photo root, the login, the
// command keys, the window full-screen.

namespace selvana::ui
{

class MainWindow;

// Starts the station on the session `window` shows, through the services it was handed.
void startStation(MainWindow &window);

} // namespace selvana::ui
