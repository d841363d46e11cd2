// Paging as a person at the screen feels it: the station's own main window, full-screen on the X
// server it runs under, takes the command keys, and two X clients of ours (tools/measure) press
// Right with XTEST and watch the server's damage reports, from outside the process:
//   keylat  single presses 400 ms apart (the neighbours decoded ahead): key to the last repaint
//   keyhold a held key, 25 presses/s for 3 s: the longest time without a new picture on screen,
//           the time from release to the last repaint, the pictures shown
// then the final position against the number of presses, whether the last photo's full picture
// is on the canvas, and the station's peak memory (VmHWM); then the zoom: Z pressed on a photo
// just paged to (its neighbours decoded ahead), key to the last repaint of the sharp 100% view,
// and the peak after the zooms. Prints figures, passes nothing.
//
//   bench_keys <root> <keylat> <keyhold> <kind>...
//   (each <kind> a folder of photos under <root>/bench; run it under scripts/with-x11.sh with a
//   window manager; every kind runs in a station process of its own)
#include "app/program_start.h"
#include "bench_measure.h"
#include "ui/canvas/station_widgets.h"
#include "ui/command_hotkeys.h"
#include "ui/host_services.h"
#include "ui/main_window.h"
#include "ui/main_window_controls.h"
#include "ui/station_commands.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QWidget>
#include <cstdio>
#include <string>

namespace
{

const char *const customer = "bench";
constexpr int singlePresses = 20, heldPresses = 75, heldGapMs = 40, zooms = 8;
// The zoomed view is drawn in parts as they are decoded: a burst of repaints ends after this
// long without one (longer than a part takes).
constexpr const char *zoomQuietMs = "300";

void runEventsFor(double ms)
{
    double until = nowMs() + ms;
    while (nowMs() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
}

bool waitFor(const std::function<bool()> &condition, double ms)
{
    double until = nowMs() + ms;
    while (!condition()) {
        if (nowMs() > until)
            return false;
        runEventsFor(5);
    }
    return true;
}

// Runs a measuring tool while the station's event loop goes on; its last output line.
QString runTool(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(tool, arguments);
    waitFor([&] { return process.state() == QProcess::NotRunning; }, 120000);
    QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).trimmed().split('\n');
    return lines.isEmpty() ? QString() : lines.last().trimmed();
}

std::string currentPath()
{
    return stationSession().currentPhotoPath();
}

// One station process on one folder: prints the row of figures.
int stationChild(const std::string &root, const std::string &kind, const QString &keylat,
                 const QString &keyhold)
{
    QWidget *window = createMainWindow();
    catalogue::StationSession &session = stationSession();
    session.setPhotoRoot(root);
    host().messages.setHandler([](const std::string &) {});
    session.openCustomer(customer);
    session.chooseSource(std::string(customer) + "/" + kind);
    registerCommandHotkeys();
    showMainWindowFullScreen();
    window->activateWindow();
    loadPhotoList();
    bool ready = waitFor([&] { return window->isActiveWindow(); }, 10000) &&
                 waitFor([] { return host().canvas.showsPhoto(currentPath()); }, 30000);
    runEventsFor(1000); // the neighbours decoded ahead
    if (!ready) {
        std::printf("%s: the station did not come up\n", kind.c_str());
        return 1;
    }
    auto count = static_cast<int>(session.photoList().size());
    QString single = runTool(keylat, {"Right", QString::number(singlePresses), "400", "60"});
    QString held =
        runTool(keyhold, {"Right", QString::number(heldPresses), QString::number(heldGapMs)});
    bool sharp = waitFor([] { return host().canvas.showsPhoto(currentPath()); }, 30000);
    int expected = (singlePresses + heldPresses) % count + 1;
    double frozen = 0, settle = 0;
    int updates = 0;
    std::sscanf(held.toUtf8().constData(), "frozen %lf settle %lf updates %d", &frozen, &settle,
                &updates);
    QString position = QString("%1/%2").arg(session.position()).arg(expected);
    long pagingPeakKb = statusKb("VmHWM:");

    auto *canvas = qobject_cast<PhotoCanvas *>(host().controls.widget(mainWindow::canvas));
    std::vector<double> zoomMs;
    int sharpZooms = 0;
    for (int i = 0; i < zooms; ++i) {
        runTool(keylat, {"Right", "1", "400", "60"});
        waitFor([] { return host().canvas.showsPhoto(currentPath()); }, 30000);
        runEventsFor(1000); // the neighbours decoded ahead
        QString line = runTool(keylat, {"z", "1", "400", zoomQuietMs});
        zoomMs.push_back(line.section(' ', 1, 1).toDouble()); // "median <ms> p95 <ms>"
        sharpZooms += canvas->zoomPercent() == 100 && canvas->zoomedPixelsReady() ? 1 : 0;
        runTool(keylat, {"z", "1", "400", "60"}); // back to the fitted view
    }
    std::printf("%-10s %-18s %22s %8.0f %8.0f %5d/%-3d %9s %5s %6ld MB %7.1f %3d/%-3d %6ld MB\n",
                qPrintable(QString("%1x%2").arg(window->width()).arg(window->height())),
                kind.c_str(), qPrintable(single.isEmpty() ? "no figure" : single), frozen, settle,
                updates, heldPresses, qPrintable(position), sharp ? "yes" : "NO",
                pagingPeakKb / 1024, median(zoomMs), sharpZooms, zooms, statusKb("VmHWM:") / 1024);
    std::fflush(stdout);
    host().messages.setHandler(nullptr);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 6 && std::string(argv[1]) == "--station") {
        QApplication app(argc, argv);
        initialiseHost();
        return stationChild(argv[2], argv[3], argv[4], argv[5]);
    }
    if (argc < 5) {
        std::fprintf(stderr, "usage: bench_keys <root> <keylat> <keyhold> <kind>...\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    std::printf("%-10s %-18s %22s %8s %8s %9s %9s %5s %9s %7s %7s %9s\n", "screen", "photos",
                "single: median p95 ms", "frozen", "settle", "shown", "at/want", "sharp", "peak",
                "zoom ms", "sharp", "peak");
    std::fflush(stdout);
    for (int i = 4; i < argc; ++i) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--station", QFile::decodeName(argv[1]), QFile::decodeName(argv[i]),
                     QFile::decodeName(argv[2]), QFile::decodeName(argv[3])});
        child.waitForFinished(600000);
    }
    return 0;
}
