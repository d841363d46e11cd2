#pragma once
// From the created main window to the first photo on the screen, and the two menu operations
// that reopen the access windows.

namespace catalogue
{
class StationSession;
}

namespace ui
{
class MainWindow;
}

// Starts the station on the session `window` shows.
void startStation(ui::MainWindow &window);
void changePassword();
void changeCustomer(catalogue::StationSession &session);

// Ends the process with exit code 0; the exit clean-up runs first.
[[noreturn]] void quitStation();

// Shown right after the login of a customer whose folder has no project folder.
inline constexpr const char *noProjectFolderAtLoginMessage = "没有项目文件夹，请联系工作人员";
