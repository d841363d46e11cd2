// The ways the process ends: at once, with its exit code, after the clean-up ran once.
#include "app/program_start.h"
#include "catalogue/station_session.h"
#include "host/settings.h"
#include "ui/station_services.h"

#include <QCoreApplication>
#include <cstdio>
#include <gtest/gtest.h>

using namespace selvana::host;
using namespace selvana::ui;
using namespace selvana::app;

TEST(ProgramStart, QuitBeforeTheMessageLoopEndsWithCodeZeroAfterTheCleanUp)
{
    EXPECT_EXIT(
        {
            StationServices services;
            auto session = std::make_unique<selvana::catalogue::StationSession>(services.files);
            session->setPhotoRoot("/srv/photos");
            services.process.setExitCleanUp([&session] {
                cleanUpAtExit(session);
                std::fprintf(stderr, "clean-up ran, session %s\n", session ? "kept" : "released");
            });
            quitStation(services);
        },
        ::testing::ExitedWithCode(0), "clean-up ran, session released\n$");
}

TEST(ProgramStart, CleanUpRunsOnceWhicheverWayTheProcessEnds)
{
    EXPECT_EXIT(
        {
            selvana::host::StationProcess process;
            process.setExitCleanUp([] {
                static int runs = 0;
                std::fprintf(stderr, "clean-up %d\n", ++runs);
            });
            process.runExitCleanUp(); // the message loop ended
            process.end(0);
        },
        ::testing::ExitedWithCode(0), "clean-up 1\n$");
}

// The run directory is the executable's folder as Qt finds it, whatever the working directory.
TEST(ProgramStart, SettingsLiveBesideTheExecutable)
{
    std::string executableFolder = QCoreApplication::applicationDirPath().toStdString();
    EXPECT_EQ(selvana::files::runDirectory(), executableFolder);
    EXPECT_EQ(settingsPath(), executableFolder + "/cif.ini");
}
