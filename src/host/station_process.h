#pragma once
// How the station ends, and the shell: one of the services the program hands its windows.

#include <functional>
#include <string>

namespace selvana::host
{

class StationProcess
{
  public:
    // Ends the process at once with `code`; the exit clean-up runs exactly once first.
    [[noreturn]] void end(int code);
    void setExitCleanUp(std::function<void()> cleanUp);
    // Runs the exit clean-up if it has not run yet (also called when the message loop ends).
    void runExitCleanUp();
    // Stops the workers that must finish what they write before the process ends (the picture
    // decoders); runs at every end, after the exit clean-up.
    void setStopWorkers(std::function<void()> stopWorkers);

    // Opens `path` with the desktop's program for it.
    void shellOpen(const std::string &path);
    // Whether shellOpen can open `path` for editing: xdg-open is there and a program is chosen for
    // the file's type (or for plain text). Never in the station session (SELVANA_SESSION set),
    // whose only program is the station.
    bool canOpenForEditing(const std::string &path) const;

  private:
    std::function<void()> exitCleanUp_;
    bool exitCleanUpDone_ = false;
    std::function<void()> stopWorkers_;
};

} // namespace selvana::host
