#pragma once
// The process frame: start, the message loop, and the ways the process ends. The start makes
// the station's services and its session and hands them to the main window.

#include <memory>

namespace selvana::catalogue
{
class StationSession;
}

namespace selvana::app
{

// Starts the station and runs its message loop; never returns (the process ends through
// quitStation's path with the loop's exit code).
[[noreturn]] void programStart(int argc, char **argv);
// Stops the web workers and releases `session`; runs exactly once when the process ends.
void cleanUpAtExit(std::unique_ptr<catalogue::StationSession> &session);
// Host initialisation shared by the station and the tests: application attributes, fonts.
void initialiseHost();
// GUI thread, once at start: hands the display profile the platform publishes to the picture
// pipeline (none: the display is taken to show sRGB).
void loadDisplayColourProfile();

// Shown by a station started on a display where another station runs (and holds the command
// keys); it then ends with the code below instead of opening its login window.
inline constexpr const char *stationAlreadyRunningMessage =
    "相片选片已在此屏幕上运行，请使用已打开的窗口";
inline constexpr int stationAlreadyRunningExitCode = 3;

} // namespace selvana::app
