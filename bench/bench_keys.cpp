// Paging as a person at the screen feels it: the station's own main window, full-screen on the X
// server it runs under, takes the command keys, and two X clients of ours (tools/measure) press
// Right with XTEST and watch the server's damage reports, from outside the process:
//   keylat  single presses 400 ms apart (the neighbours decoded ahead): key to the last repaint
//   keyhold a held key, 25 presses/s for 3 s: the longest time without a new picture on screen,
//           the time from release to the last repaint, the pictures shown
// then the final position against the number of presses, whether the last photo's full picture
// is on the canvas, and the station's peak memory (VmHWM); then the zoom: Z pressed on a photo
// just paged to, the moment it is sharp (Z now) or after a second of looking (Z look: its
// neighbours and its own full resolution decoded ahead), key to the last repaint of the sharp
// 100% view, and the peak after the zooms. The overview's thumbnails are made ahead meanwhile,
// as the station does (a thumbnail cache of each process's own, so that there is work to do):
// a line under each row says how far the maker got during the presses. Prints figures, passes
// nothing.
//
//   bench_keys <root> <keylat> <keyhold> <kind>...
//   (each <kind> a folder of photos under <root>/bench; run it under scripts/with-x11.sh with a
//   window manager; every kind runs in a station process of its own)
//
// The overview, with --overview: G pressed by keylat on a shoot, nothing cached (a thumbnail
// cache of its own), the key to the end of the first burst of repaints (every visible cell's
// camera thumbnail: the sharp pictures take a decode each, so they come after a pause) and, in a
// second station process, to the last repaint of the screen (every visible cell sharp); then G
// closes it and G opens it again, timed the same way; the peak memory (VmHWM).
//
//   bench_keys --overview <root> <keylat> <kind>
#include "app/program_start.h"
#include "bench_measure.h"
#include "bench_station.h"
#include "picture/picture_decode.h"
#include "picture/thumbnail_loader.h"
#include "picture/thumbnail_maker.h"
#include "picture/thumbnail_store.h"
#include "ui/canvas/photo_canvas.h"
#include "ui/command_hotkeys.h"
#include "ui/main_window.h"
#include "ui/main_window_controls.h"
#include "ui/overview/overview_grid.h"
#include "ui/overview/overview_view.h"
#include "ui/station_commands.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <cstdio>
#include <string>
#include <thread>

using namespace selvana::picture;
using namespace selvana::ui;
using namespace selvana::app;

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

std::string loadAverage()
{
    QFile load("/proc/loadavg");
    load.open(QIODevice::ReadOnly);
    return load.readLine(40).trimmed().toStdString();
}

std::string currentPath()
{
    return benchStation().session.currentPhotoPath();
}

// One station process on one folder: prints the row of figures.
int stationChild(const std::string &root, const std::string &kind, const QString &keylat,
                 const QString &keyhold)
{
    QTemporaryDir cache; // the thumbnails made ahead while paging: nothing made before
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    auto *window = new selvana::ui::MainWindow(benchStation().session, benchStation().services);
    benchStation().session.setPhotoRoot(root);
    benchStation().services.messages.setHandler([](const std::string &) {});
    benchStation().session.openCustomer(customer);
    benchStation().session.chooseSource(std::string(customer) + "/" + kind);
    registerCommandHotkeys(*window);
    window->showFullScreenOnPrimary();
    window->activateWindow();
    benchStation().commands.loadPhotoList();
    bool ready =
        waitFor([&] { return window->isActiveWindow(); }, 10000) &&
        waitFor([] { return benchStation().services.pictures.showsPhoto(currentPath()); }, 30000);
    runEventsFor(1000); // the neighbours decoded ahead
    if (!ready) {
        std::printf("%s: the station did not come up\n", kind.c_str());
        return 1;
    }
    auto count = static_cast<int>(benchStation().session.photoList().size());
    auto makerProgress = [window] {
        selvana::picture::ThumbnailMaker *maker = window->overview().maker();
        return maker ? maker->progress() : selvana::picture::ThumbnailMaker::Progress{};
    };
    selvana::picture::ThumbnailMaker::Progress makerBefore = makerProgress();
    QString single = runTool(keylat, {"Right", QString::number(singlePresses), "400", "60"});
    QString held =
        runTool(keyhold, {"Right", QString::number(heldPresses), QString::number(heldGapMs)});
    bool sharp =
        waitFor([] { return benchStation().services.pictures.showsPhoto(currentPath()); }, 30000);
    int expected = (singlePresses + heldPresses) % count + 1;
    double frozen = 0, settle = 0;
    int updates = 0;
    std::sscanf(held.toUtf8().constData(), "frozen %lf settle %lf updates %d", &frozen, &settle,
                &updates);
    QString position = QString("%1/%2").arg(benchStation().session.position()).arg(expected);
    selvana::picture::ThumbnailMaker::Progress makerAfter = makerProgress();
    long pagingPeakKb = statusKb("VmHWM:");

    auto *canvas = window->canvas();
    // Z on each photo paged to, alternately the moment it is sharp on the screen and after a
    // second of looking at it (its neighbours, then its own full resolution decoded ahead).
    std::vector<double> zoomAtOnceMs, zoomAfterLookMs;
    int sharpZooms = 0;
    for (int i = 0; i < 2 * zooms; ++i) {
        bool look = i % 2 == 1;
        // keylat returns 60 ms after the page turn's last repaint (and its gap after that): Z
        // "now" comes well within the half second after which the decode ahead begins.
        runTool(keylat, {"Right", "1", look ? "400" : "0", "60"});
        waitFor([] { return benchStation().services.pictures.showsPhoto(currentPath()); }, 30000);
        if (look)
            runEventsFor(1000);
        QString line = runTool(keylat, {"z", "1", "0", zoomQuietMs});
        (look ? zoomAfterLookMs : zoomAtOnceMs)
            .push_back(line.section(' ', 1, 1).toDouble()); // "median <ms> p95 <ms>"
        sharpZooms += canvas->zoomPercent() == 100 && canvas->zoomedPixelsReady() ? 1 : 0;
        runTool(keylat, {"z", "1", "400", "60"}); // back to the fitted view
    }
    std::printf(
        "%-10s %-18s %22s %8.0f %8.0f %5d/%-3d %9s %5s %6ld MB %7.1f %7.1f %3d/%-3d %6ld MB\n",
        qPrintable(QString("%1x%2").arg(window->width()).arg(window->height())), kind.c_str(),
        qPrintable(single.isEmpty() ? "no figure" : single), frozen, settle, updates, heldPresses,
        qPrintable(position), sharp ? "yes" : "NO", pagingPeakKb / 1024, median(zoomAtOnceMs),
        median(zoomAfterLookMs), sharpZooms, 2 * zooms, statusKb("VmHWM:") / 1024);
    std::printf("%-10s the overview's thumbnails made ahead: %d of %d before the presses, %d "
                "after them (load average %s)\n",
                "", makerBefore.settled, makerBefore.listed, makerAfter.settled,
                loadAverage().c_str());
    std::fflush(stdout);
    benchStation().services.messages.setHandler(nullptr);
    return 0;
}

// The burst of the camera thumbnails ends with the first pause: shorter than a decode.
constexpr const char *thumbnailsQuietMs = "50";
// The sharp pictures come one decode after another: a pause this long ends the screen's burst.
constexpr const char *sharpQuietMs = "600";

bool everyVisibleSharp(const OverviewGrid *grid)
{
    if (!grid)
        return false;
    for (int i : grid->visibleCells()) {
        ThumbnailLoader::Thumbnail t = grid->thumbnails().thumbnail(i);
        if (!t.sharp && !t.unshowable)
            return false;
    }
    return true;
}

// G pressed once: ms from the key to the end of its burst of repaints ending after `quietMs`.
double timedG(const QString &keylat, const char *quietMs)
{
    return runTool(keylat, {"g", "1", "400", quietMs}).section(' ', 1, 1).toDouble();
}

// One station process on the shoot, the overview not yet opened: `sharpToo` times the first
// opening to the sharp screen and a second opening, else the first to the camera thumbnails.
int overviewChild(const std::string &root, const std::string &kind, const QString &keylat,
                  bool sharpToo)
{
    QTemporaryDir cache; // nothing cached: a thumbnail cache of this process's own
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    auto *window = new selvana::ui::MainWindow(benchStation().session, benchStation().services);
    benchStation().session.setPhotoRoot(root);
    benchStation().services.messages.setHandler([](const std::string &) {});
    benchStation().session.openCustomer(customer);
    benchStation().session.chooseSource(std::string(customer) + "/" + kind);
    registerCommandHotkeys(*window);
    window->showFullScreenOnPrimary();
    window->activateWindow();
    bool ready =
        waitFor([&] { return window->isActiveWindow(); }, 10000) &&
        waitFor([] { return benchStation().services.pictures.showsPhoto(currentPath()); }, 30000);
    runEventsFor(1500); // the neighbours decoded ahead: a station at rest
    if (!ready) {
        std::printf("%s: the station did not come up\n", kind.c_str());
        return 1;
    }
    auto grid = [window] { return window->overview().grid(); };
    if (!sharpToo) {
        std::printf("  %-22s G to every visible cell's camera thumbnail: %7.0f ms\n", kind.c_str(),
                    timedG(keylat, thumbnailsQuietMs));
        std::fflush(stdout);
        return 0;
    }
    double first = timedG(keylat, sharpQuietMs);
    // Under load a pause between two decodes can outlast the quiet time: the figure then ends
    // early, and says so.
    bool sharpAtBurstEnd = everyVisibleSharp(grid());
    bool sharp = waitFor([&] { return everyVisibleSharp(grid()); }, 60000);
    std::vector<std::string> visible;
    if (grid())
        for (int i : grid()->visibleCells())
            visible.push_back(grid()->photos()[size_t(i)].path);
    runTool(keylat, {"g", "1", "400", "60"}); // back to the full view
    runEventsFor(1000);
    double again = timedG(keylat, "200");
    long peakMb = statusKb("VmHWM:") / 1024;
    // The floor, after the openings: the visible cells' photos decoded at the grid's scale by
    // two threads side by side, as the workers do.
    int flavour = ThumbnailStore::flavourFor(grid() ? grid()->cellRect(0).width() : 320);
    auto decodeEvery = [&](size_t from) {
        for (size_t i = from; i < visible.size(); i += 2)
            decodeCanvasPictureFile(visible[i], QSize(flavour, flavour));
    };
    double start = nowMs();
    {
        std::jthread other([&] { decodeEvery(1); });
        decodeEvery(0);
    }
    double floorMs = nowMs() - start;
    std::printf("  %-22s G to the first screen sharp (%zu cells): %7.0f ms%s, %.2fx the floor "
                "(%.0f ms); opened again: %.0f ms; peak %ld MB\n",
                kind.c_str(), visible.size(), first,
                !sharp            ? " (NOT sharp)"
                : sharpAtBurstEnd ? ""
                                  : " (ended before sharp)",
                first / floorMs, floorMs, again, peakMb);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 6 && std::string(argv[1]) == "--overview-station") {
        QApplication app(argc, argv);
        initialiseHost();
        return overviewChild(argv[2], argv[3], argv[4], std::string(argv[5]) == "sharp");
    }
    if (argc == 5 && std::string(argv[1]) == "--overview") {
        QCoreApplication app(argc, argv);
        for (const char *part : {"thumbnails", "sharp"}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        {"--overview-station", QFile::decodeName(argv[2]),
                         QFile::decodeName(argv[4]), QFile::decodeName(argv[3]), part});
            child.waitForFinished(600000);
        }
        return 0;
    }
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
    std::printf("%-10s %-18s %22s %8s %8s %9s %9s %5s %9s %7s %7s %7s %9s\n", "screen", "photos",
                "single: median p95 ms", "frozen", "settle", "shown", "at/want", "sharp", "peak",
                "Z now", "Z look", "sharp", "peak");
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
