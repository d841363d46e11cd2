#pragma once
// The station a benchmark drives, owned as the program's start owns it: the services, the session
// on their files and its commands; the benchmark makes the main window on them, sized as it
// measures, and notes it here. Made at first use, it lives until the process ends; its decoders
// stop with the application.

#include "catalogue/station_session.h"
#include "ui/main_window.h"
#include "ui/station_commands.h"
#include "ui/station_services.h"

#include <QCoreApplication>

struct BenchStation {
    selvana::ui::StationServices services;
    selvana::catalogue::StationSession session{services.files};
    selvana::ui::StationCommands commands{session, services.messages};
    selvana::ui::MainWindow *window = nullptr; // the one the benchmark made last
};

inline BenchStation &benchStation()
{
    static BenchStation *station = [] {
        auto *made = new BenchStation;
        qAddPostRoutine([] { benchStation().services.pictures.stop(); });
        return made;
    }();
    return *station;
}
