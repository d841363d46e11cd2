#include "app/program_start.h"

#include "host/display_profile.h"
#include "host/screen_scale.h"
#include "host/station_display.h"
#include "picture/colour_management.h"
#include "ui/host_services.h"
#include "ui/main_window.h"
#include "ui/startup.h"
#include "ui/station_commands.h"
#include "web/fetch_url.h"

#include <QApplication>
#include <QDir>
#include <QFont>

#include <cstdio>
#include <unistd.h>

namespace selvana::app
{

void initialiseHost()
{
    // The captions are designed for 宋体; fontconfig maps that family to the installed Song face.
    QFont::insertSubstitution(QStringLiteral("宋体"), QStringLiteral("AR PL UMing CN"));
    std::string runDirectory = ui::host().files.runDirectory();
    if (::chdir(runDirectory.c_str()) != 0) {
        // Nothing depends on the current folder: every path the station builds is absolute.
    }
}

void cleanUpAtExit()
{
    web::stopWebWorkers(); // none may race the end of the process
    ui::releaseStationSession();
}

void programStart(int argc, char **argv)
{
    host::scaleWithScreen();                          // read by Qt as the application starts
    auto *application = new QApplication(argc, argv); // lives until the process ends
    initialiseHost();
    if (!host::claimStationDisplay()) { // the session's log says it too
        std::fprintf(stderr, "selvana: %s\n", stationAlreadyRunningMessage);
        ui::host().messages.show(stationAlreadyRunningMessage);
        ui::host().process.end(stationAlreadyRunningExitCode);
    }
    web::initWebAccess(); // before any thread
    host::loadDisplayColourProfile();
    ui::resetStationSession();
    ui::host().process.setExitCleanUp(cleanUpAtExit);
    auto *window = new ui::MainWindow(ui::stationSession()); // lives until the process ends
    ui::startStation(*window);                               // the main window's creation event
    int code = application->exec();
    ui::host().process.end(code);
}

} // namespace selvana::app
