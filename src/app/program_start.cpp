#include "app/program_start.h"

#include "catalogue/station_session.h"
#include "host/display_profile.h"
#include "host/screen_scale.h"
#include "host/station_display.h"
#include "picture/colour_management.h"
#include "ui/main_window.h"
#include "ui/startup.h"
#include "ui/station_services.h"
#include "web/fetch_url.h"

#include <QApplication>
#include <QFont>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace selvana::app
{

namespace
{

// What the process owns from its start to its end: the services before the session that uses
// their files, the session before the window that shows it.
struct Station {
    ui::StationServices services;
    std::unique_ptr<catalogue::StationSession> session;
};

} // namespace

void initialiseHost()
{
    // The photo tree is shared by the studio's station accounts through one group: what the
    // station makes there (.回收站, copies) must stay writable for the group's other accounts.
    ::umask(002);
    // The captions are designed for 宋体; fontconfig maps that family to the installed Song face.
    QFont::insertSubstitution(QStringLiteral("宋体"), QStringLiteral("AR PL UMing CN"));
    std::string runDirectory = files::runDirectory();
    if (::chdir(runDirectory.c_str()) != 0) {
        // Nothing depends on the current folder: every path the station builds is absolute.
    }
}

void loadDisplayColourProfile()
{
    picture::setDisplayColourProfile(host::readDisplayIccProfile());
}

void cleanUpAtExit(std::unique_ptr<catalogue::StationSession> &session)
{
    web::stopWebWorkers(); // none may race the end of the process
    session.reset();
}

void programStart(int argc, char **argv)
{
    host::scaleWithScreen();                          // read by Qt as the application starts
    auto *application = new QApplication(argc, argv); // lives until the process ends
    initialiseHost();
    web::initWebAccess(); // before any thread
    loadDisplayColourProfile();
    auto *station = new Station;        // lives until the process ends
    if (!host::claimStationDisplay()) { // the session's log says it too
        std::fprintf(stderr, "selvana: %s\n", stationAlreadyRunningMessage);
        station->services.messages.show(stationAlreadyRunningMessage);
        station->services.process.end(stationAlreadyRunningExitCode);
    }
    station->session = std::make_unique<catalogue::StationSession>(station->services.files);
    station->services.process.setExitCleanUp([station] { cleanUpAtExit(station->session); });
    // Lives until the process ends.
    auto *window = new ui::MainWindow(*station->session, station->services);
    ui::startStation(*window); // the main window's creation event
    int code = application->exec();
    station->services.process.end(code);
}

} // namespace selvana::app
