#pragma once
// What the benchmarks that drive a window share: camera-sized photos made by make_photos (the
// including target defines SELVANA_MAKE_PHOTOS), the event loop run until something is done,
// the --count argument, and the main window opened on a customer at a screen's size.

#include "bench_measure.h"
#include "bench_station.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <cstdlib>
#include <string>

// A 24 MP photo (6000x4000) at `path`, its content chosen by `seed`.
inline bool makeCameraPhoto(const std::string &path, int seed)
{
    QProcess tool;
    tool.start(QStringLiteral(SELVANA_MAKE_PHOTOS),
               {"photo", QFile::decodeName(path.c_str()), "6000", "4000", "--seed",
                QString::number(seed)});
    return tool.waitForFinished(600000) && tool.exitCode() == 0;
}

// Runs the event loop (and lets the workers run) until `done` or `limitMs` has passed.
template <typename Done> bool runEventsUntil(Done done, double limitMs)
{
    double end = nowMs() + limitMs;
    while (!done()) {
        if (nowMs() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(200);
    }
    return true;
}

// The N of "--count N" among the arguments, at least 1; `fallback` without it.
inline int countArgument(int argc, char **argv, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--count")
            return std::max(1, std::atoi(argv[i + 1]));
    return fallback;
}

// The main window at 1920x1080, shown, on `customer` of the photo root `root`.
inline selvana::ui::MainWindow *openBenchWindow(const std::string &root,
                                                const std::string &customer)
{
    auto *window = new selvana::ui::MainWindow(benchStation().session, benchStation().services);
    window->resize(1920, 1080);
    window->layOutControls();
    window->show();
    benchStation().session.setPhotoRoot(root);
    benchStation().services.messages.setHandler([](const std::string &) {});
    benchStation().commands.showCustomer(customer);
    return window;
}
