// The ways the process ends: at once, with its exit code, after the clean-up ran once.
#include "app/program_start.h"
#include "host/settings.h"
#include "ui/host_services.h"
#include "ui/startup.h"
#include "ui/station_commands.h"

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
            stationSession().setPhotoRoot("/srv/photos");
            host().process.setExitCleanUp([] {
                cleanUpAtExit();
                std::fprintf(stderr, "clean-up ran, %zu left\n",
                             stationSession().photoRoot().size());
            });
            quitStation();
        },
        ::testing::ExitedWithCode(0), "clean-up ran, 0 left\n$");
}

TEST(ProgramStart, CleanUpRunsOnceWhicheverWayTheProcessEnds)
{
    EXPECT_EXIT(
        {
            host().process.setExitCleanUp([] {
                static int runs = 0;
                std::fprintf(stderr, "clean-up %d\n", ++runs);
            });
            host().process.runExitCleanUp(); // the message loop ended
            host().process.end(0);
        },
        ::testing::ExitedWithCode(0), "clean-up 1\n$");
}

// The run directory is the executable's folder as Qt finds it, whatever the working directory.
TEST(ProgramStart, SettingsLiveBesideTheExecutable)
{
    std::string executableFolder = QCoreApplication::applicationDirPath().toStdString();
    EXPECT_EQ(host().files.runDirectory(), executableFolder);
    EXPECT_EQ(settingsPath(), executableFolder + "/cif.ini");
}
