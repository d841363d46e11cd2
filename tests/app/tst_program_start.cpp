// The ways the process ends: at once, with its exit code, after the clean-up ran once.
#include "app/program_start.h"
#include "catalogue/settings.h"
#include "catalogue/station_session.h"
#include "ui/station_services.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace selvana::host;
using namespace selvana::catalogue;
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

// Each way the process ends, in a process of its own: the clean-up leaves one line in a file per
// run, read once the process is gone.
TEST(ProgramStart, CleanUpRunsOnceWhicheverWayTheProcessEnds)
{
    // A death test's process runs this test again from its start: it must find the parent's file.
    QTemporaryDir folder;
    if (!std::getenv("SELVANA_CLEAN_UP_RECORD"))
        ::setenv("SELVANA_CLEAN_UP_RECORD", QFile::encodeName(folder.filePath("runs")).constData(),
                 1);
    const std::string record = std::getenv("SELVANA_CLEAN_UP_RECORD");
    struct Way {
        const char *name;
        int code;
        bool endInCleanUp; // the clean-up itself ends the process (a worker's failure, say)
        void (*end)(StationServices &);
    } ways[] = {
        {"quit before the message loop", 0, false,
         [](StationServices &services) { quitStation(services); }},
        {"the message loop ended", 7, false,
         [](StationServices &services) {
             services.process.runExitCleanUp();
             services.process.end(7);
         }},
        {"a second station, before any clean-up was set", 3, false,
         [](StationServices &services) { services.process.end(3); }},
        {"ended again from inside the clean-up", 5, true,
         [](StationServices &services) { services.process.end(0); }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        std::remove(record.c_str());
        EXPECT_EXIT(
            {
                StationServices services;
                services.process.setExitCleanUp([&] {
                    std::FILE *file = std::fopen(record.c_str(), "a");
                    std::fputs("clean-up\n", file);
                    std::fclose(file);
                    if (way.endInCleanUp)
                        services.process.end(way.code);
                });
                way.end(services);
            },
            ::testing::ExitedWithCode(way.code), "");
        QFile runs(QString::fromStdString(record));
        // No ASSERT: the death tests' own processes pass through here, and must go on to theirs.
        EXPECT_TRUE(runs.open(QIODevice::ReadOnly)) << "the clean-up never ran";
        EXPECT_EQ(runs.readAll(), "clean-up\n");
    }
}

// The run directory is the executable's folder as Qt finds it, whatever the working directory.
TEST(ProgramStart, SettingsLiveBesideTheExecutable)
{
    std::string executableFolder = QCoreApplication::applicationDirPath().toStdString();
    EXPECT_EQ(selvana::files::runDirectory(), executableFolder);
    EXPECT_EQ(settingsPath(), executableFolder + "/cif.ini");
}
