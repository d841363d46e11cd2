// The overview grid on a shoot of camera photos: from showing the grid to every visible cell
// showing the camera's embedded thumbnail, and to every visible cell sharp; the first opening
// (nothing cached), the grid shown again (pictures kept in memory) and a new grid in a new
// session (the shared thumbnail cache on disk); the longest repaint while the wheel runs through
// the whole shoot; beside them the floor (the visible cells' decodes at the same scale on two
// threads, and djpeg at 1/8 scale: one photo, and one screen of cells on the machine's cores) and
// the peak memory (VmHWM). Then the thumbnails made ahead (ThumbnailMaker, as the station starts
// it when a source is listed): a fresh cache, the grid opened right after the listing while the
// maker runs, how long the maker takes for the whole shoot, and a new grid once it is done.
// Prints figures; passes nothing.
//
//   bench_overview [--count N (300)] [--distinct D (30)] [--size WxH (1920x1048)] [--link]
// The photos are D distinct 24 MP camera-like photos (quality 92, an Exif thumbnail) made by
// make_photos, copied under N names: making 300 distinct ones would take a quarter of an hour.
// --link (the default above 1000 photos) hard-links them instead of copying (5000 copies would
// take 50 GB); the decodes then read files the system holds in memory, as copies of 30 would be.
#include "bench_measure.h"
#include "picture/picture_decode.h"
#include "picture/thumbnail_loader.h"
#include "picture/thumbnail_maker.h"
#include "picture/thumbnail_store.h"
#include "ui/overview/overview_grid.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QWheelEvent>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace selvana::picture;
using namespace selvana::ui;

namespace
{

bool makePhotos(const QString &folder, int count)
{
    QProcess tool;
    tool.start(QStringLiteral(SELVANA_MAKE_PHOTOS), {"set", folder, QString::number(count), "6000",
                                                     "4000", "--quality", "92", "--thumbnail"});
    return tool.waitForFinished(3600000) && tool.exitCode() == 0;
}

// Runs the event loop until `done` holds: the ms it took from `start`, or -1 after `limitMs`.
double waitFor(double start, const std::function<bool()> &done, double limitMs = 120000)
{
    while (!done()) {
        if (nowMs() - start > limitMs)
            return -1;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(1); // a spinning loop would take a core from the decode workers
    }
    return nowMs() - start;
}

bool everyVisible(const OverviewGrid &grid, bool sharp)
{
    for (int i : grid.visibleCells()) {
        ThumbnailLoader::Thumbnail t = grid.thumbnails().thumbnail(i);
        if (t.unshowable)
            continue;
        if (t.image.isNull() || (sharp && !t.sharp))
            return false;
    }
    return true;
}

struct Opening {
    double standIns = -1, sharp = -1;
};

Opening open(OverviewGrid &grid, const std::vector<OverviewPhoto> &photos)
{
    Opening o;
    double start = nowMs();
    grid.setPhotos(photos);
    grid.setCurrent(0);
    grid.show();
    o.standIns = waitFor(start, [&] { return everyVisible(grid, false); });
    o.sharp = waitFor(start, [&] { return everyVisible(grid, true); });
    grid.repaint();
    return o;
}

void print(const char *name, const Opening &o)
{
    std::printf("  %-52s %8.0f ms %8.0f ms\n", name, o.standIns, o.sharp);
}

std::string loadAverage()
{
    QFile load("/proc/loadavg");
    load.open(QIODevice::ReadOnly);
    return load.readLine(40).trimmed().toStdString();
}

// djpeg at 1/8 scale on `paths`, `parallel` processes at a time: the ms for all of them.
double djpegMs(const std::vector<std::string> &paths, int parallel)
{
    double start = nowMs();
    std::vector<std::unique_ptr<QProcess>> running;
    size_t next = 0;
    while (next < paths.size() || !running.empty()) {
        while (int(running.size()) < parallel && next < paths.size()) {
            auto process = std::make_unique<QProcess>();
            process->setStandardOutputFile(QProcess::nullDevice());
            process->start("djpeg", {"-scale", "1/8", "-outfile", "/dev/null",
                                     QFile::decodeName(paths[next++].c_str())});
            running.push_back(std::move(process));
        }
        running.front()->waitForFinished(60000);
        running.erase(running.begin());
    }
    return nowMs() - start;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int count = 300, distinct = 30;
    QSize size(1920, 1048);
    for (int i = 1; i + 1 < argc; i += 2) {
        QString option = argv[i], value = argv[i + 1];
        if (option == "--count")
            count = value.toInt();
        else if (option == "--distinct")
            distinct = value.toInt();
        else if (option == "--size")
            size = QSize(value.section('x', 0, 0).toInt(), value.section('x', 1, 1).toInt());
    }
    bool link = count > 1000;
    for (int i = 1; i < argc; ++i)
        link = link || std::string(argv[i]) == "--link";
    distinct = std::clamp(distinct, 1, count);

    QTemporaryDir work;
    qputenv("XDG_CACHE_HOME", (work.path() + "/cache").toUtf8()); // a cold shared cache
    QString made = work.path() + "/made", shoot = work.path() + "/photos/shoot";
    std::printf("Making %d camera-like 24 MP photos (%d distinct)...\n", count, distinct);
    std::fflush(stdout);
    if (!makePhotos(made, distinct) || !QDir().mkpath(shoot)) {
        std::fprintf(stderr, "make_photos failed\n");
        return 1;
    }
    std::vector<OverviewPhoto> photos;
    for (int i = 0; i < count; ++i) {
        QString from =
            QString("%1/photo_%2.jpg").arg(made).arg(i % distinct + 1, 4, 10, QChar('0'));
        QString to = QString("%1/IMG_%2.jpg").arg(shoot).arg(i + 1, 4, 10, QChar('0'));
        bool placed = link ? ::link(QFile::encodeName(from).constData(),
                                    QFile::encodeName(to).constData()) == 0
                           : QFile::copy(from, to);
        if (!placed) {
            std::fprintf(stderr, "cannot copy %s\n", qPrintable(from));
            return 1;
        }
        photos.push_back({QFile::encodeName(to).toStdString(), i % 10 == 3});
    }
    std::string root = QFile::encodeName(work.path() + "/photos/").toStdString();
    long startKb = statusKb("VmRSS:");

    auto grid = std::make_unique<OverviewGrid>(root);
    grid->resize(size);
    grid->setPhotos(photos);
    int visible = int(grid->visibleCells().size());
    // The floor, just before the first opening: the visible cells' photos decoded at the grid's
    // scale by two threads side by side, as the workers do, and by one alone.
    int flavour = ThumbnailStore::flavourFor(size.width() / std::max(6, size.width() / 320));
    auto decodeEvery = [&](int from, int step) {
        for (int i = from; i < visible; i += step)
            decodeCanvasPictureFile(photos[size_t(i)].path, QSize(flavour, flavour));
    };
    double start = nowMs();
    decodeEvery(0, 1);
    double oneThread = nowMs() - start;
    start = nowMs();
    {
        std::jthread other([&] { decodeEvery(1, 2); });
        decodeEvery(0, 2);
    }
    double twoThreads = nowMs() - start;
    std::vector<std::string> screen, one;
    for (int i = 0; i < visible; ++i)
        screen.push_back(photos[size_t(i)].path);
    for (int i = 0; i < std::min(distinct, 10); ++i)
        one.push_back(photos[size_t(i)].path);
    int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    double djpegOne = djpegMs(one, 1) / double(one.size());
    double djpegScreen = djpegMs(screen, cores);
    std::string floorLoad = loadAverage();
    Opening cold = open(*grid, photos);
    std::string coldLoad = loadAverage();

    // The wheel through the whole shoot, a notch every 30 ms: the longest repaint on the way
    // (drawing never waits for a decode; cells not ready yet show what is known).
    std::vector<double> repaints;
    for (bool down : {true, false}) {
        for (int before = -1; before != grid->visibleCells().front();) {
            before = grid->visibleCells().front();
            QPointF at(size.width() / 2.0, size.height() / 2.0);
            QWheelEvent wheel(at, grid->mapToGlobal(at), {}, {0, down ? -120 : 120}, Qt::NoButton,
                              {}, Qt::NoScrollPhase, false);
            QApplication::sendEvent(grid.get(), &wheel);
            double start = nowMs();
            grid->repaint();
            repaints.push_back(nowMs() - start);
            waitFor(
                nowMs(), [] { return false; }, 30);
        }
    }

    grid->hide();
    Opening again = open(*grid, photos);
    grid.reset();
    grid = std::make_unique<OverviewGrid>(root);
    grid->resize(size);
    Opening shared = open(*grid, photos);
    long peakKb = statusKb("VmHWM:");
    grid.reset();

    // Made ahead: a fresh cache, the maker started as the station starts it when the source is
    // listed (the first screen first), the grid opened at once, then again once all is made.
    qputenv("XDG_CACHE_HOME", (work.path() + "/cache-ahead").toUtf8());
    std::vector<std::string> paths;
    for (const OverviewPhoto &photo : photos)
        paths.push_back(photo.path);
    std::vector<int> first;
    for (int i = 0; i < OverviewGrid::cellsPerScreen(size); ++i)
        first.push_back(i);
    std::string aheadLoad = loadAverage();
    double listed = nowMs();
    auto maker = std::make_unique<ThumbnailMaker>(root, 1LL << 40);
    maker->setPhotos(paths, OverviewGrid::thumbnailFlavourFor(size, 1.0), first);
    grid = std::make_unique<OverviewGrid>(root);
    grid->resize(size);
    Opening rightAfter = open(*grid, photos);
    grid.reset();
    double madeMs = waitFor(
        listed, [&] { return maker->idle(); }, 3600000);
    ThumbnailMaker::Progress progress = maker->progress();
    std::string madeLoad = loadAverage();
    grid = std::make_unique<OverviewGrid>(root);
    grid->resize(size);
    Opening onceMade = open(*grid, photos);
    grid.reset();
    maker.reset();
    long aheadPeakKb = statusKb("VmHWM:");

    std::printf("\nOverview of %d photos of 24 MP on a %dx%d grid (%d cells visible), %d cores\n",
                count, size.width(), size.height(), visible, cores);
    std::printf("  %-52s %11s %11s\n", "", "thumbnails", "all sharp");
    print("first opening (nothing cached)", cold);
    print("shown again (pictures kept in memory)", again);
    print("new session (shared thumbnail cache on disk)", shared);
    std::printf("    load average at the first opening: %s\n", coldLoad.c_str());
    print("made ahead: opened right after the listing", rightAfter);
    print("made ahead: a new grid once the shoot is made", onceMade);
    std::string madeIn = madeMs < 0 ? std::string("not done after 600 s")
                                    : "done " + std::to_string(int(madeMs / 1000)) + " s";
    std::printf("    the maker: %d of %d made (%d settled%s), %s after the listing; load "
                "average %s before, %s after\n",
                progress.made, progress.listed, progress.settled,
                progress.stopped ? ", STOPPED" : "", madeIn.c_str(), aheadLoad.c_str(),
                madeLoad.c_str());
    std::printf("  floor: the %d visible photos decoded at the grid's scale on two threads "
                "%.0f ms (one thread %.0f ms); first screen sharp at %.2fx the floor\n",
                visible, twoThreads, oneThread, cold.sharp / twoThreads);
    std::printf("  floor: djpeg -scale 1/8 %.0f ms a photo; the %d visible photos on %d cores "
                "%.0f ms; first screen sharp at %.2fx, right after the listing %.2fx (load "
                "average %s)\n",
                djpegOne, visible, cores, djpegScreen, cold.sharp / djpegScreen,
                rightAfter.sharp / djpegScreen, floorLoad.c_str());
    std::printf("  repaints while the wheel ran through the shoot (%zu notches, 30 ms apart): "
                "median %.1f ms, longest %.1f ms\n",
                repaints.size(), median(repaints),
                *std::max_element(repaints.begin(), repaints.end()));
    std::printf("  peak memory (VmHWM): %ld MB (%ld MB before the grid); %ld MB after the making "
                "ahead\n",
                peakKb / 1024, startKb / 1024, aheadPeakKb / 1024);
    std::printf("Targets: thumbnails within 150 ms, first screen sharp within 1.2x the floor (1.5 "
                "s at 5000 photos), sharp at once when opened again, within 200 ms once made "
                "ahead, peak at most 400 MB.\n");
    return 0;
}
