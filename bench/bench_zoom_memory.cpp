// Peak memory of the station zooming very large photos: for each kind of photo a station process
// of its own (VmHWM is the process's) on a 1920x1080 canvas pages onto the second of three such
// photos, zooms in with the wheel at the middle, waits until the whole photo is filled in, pans,
// zooms to 200% and back out, and pages on. Prints the peak before and after the zoom, the scale
// the zoom showed the photo at and how long it took. Passes or fails nothing.
//
//   bench_zoom_memory [--count N]     (N photos of each kind, 3)
#include "app/program_start.h"
#include "bench_measure.h"
#include "bench_station.h"
#include "ui/canvas/photo_canvas.h"
#include "ui/main_window.h"
#include "ui/main_window_controls.h"
#include "ui/station_commands.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QWheelEvent>
#include <cstdio>
#include <string>
#include <vector>

using namespace selvana::ui;
using namespace selvana::app;

namespace
{

// One kind of test photo: `name` is both its folder under the customer and its row label, `width`
// and `height` are the pixel size asked of the photo maker, and `options` are extra maker
// arguments.
struct Kind {
    const char *name;
    int width, height;
    QStringList options;
};

// Each entry is measured in a station process of its own, in this order; for example, 6000 x 4000
// is 24,000,000 pixels.
const Kind kinds[] = {
    {"24MP-baseline", 6000, 4000, {}},
    {"45MP-progressive", 8192, 5464, {"--progressive"}},
    {"100MP-baseline", 12240, 8160, {}},
    {"110MP-progressive", 12800, 8600, {"--progressive"}},
    {"120MP-grey-progr", 10950, 10950, {"--gray", "--progressive"}},
};

// The customer folder: photos live at `<root>/bench/<kind>`, and the child opens this customer and
// chooses the source `bench/<kind>`.
const char *const customer = "bench";

// Polls `done` until it holds, and returns false once `limitMs` has passed first. `done` is
// checked before any events run, so a condition that already holds returns true at once.
bool runEventsUntil(const std::function<bool()> &done, double limitMs)
{
    double end = nowMs() + limitMs;
    while (!done()) {
        if (nowMs() > end)
            return false;
        // Each round runs pending events for at most 5 ms, then sleeps 0.5 ms, so the loop does
        // not spin while decoding threads work.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
    return true;
}

void runEventsFor(double ms)
{
    double end = nowMs() + ms;
    // The extra 1000 ms keeps the outer limit from firing first, so the wait ends by its own
    // deadline; the result is ignored.
    runEventsUntil([end] { return nowMs() > end; }, ms + 1000);
}

void turnWheel(PhotoCanvas *canvas, QPoint at, int notches)
{
    // An angle delta of 120 per notch is one ordinary wheel step; positive `notches` turn away
    // from the user, negative ones towards.
    QWheelEvent wheel(at, canvas->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &wheel);
}

void drag(PhotoCanvas *canvas, QPoint from, QPoint to)
{
    QMouseEvent press(QEvent::MouseButtonPress, from, canvas->mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &press);
    QMouseEvent move(QEvent::MouseMove, to, canvas->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
    // Paints the moved view before the release, so each drag's step is drawn as a user's would be.
    canvas->repaint();
    QMouseEvent release(QEvent::MouseButtonRelease, to, canvas->mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &release);
}

std::string currentPath()
{
    return benchStation().session.currentPhotoPath();
}

// One station process on one folder of photos: prints its row.
int stationChild(const std::string &root, const std::string &kind)
{
    auto *window = new selvana::ui::MainWindow(benchStation().session, benchStation().services);
    window->resize(1920, 1080);
    window->layOutControls();
    window->show();
    benchStation().session.setPhotoRoot(root);
    benchStation().services.messages.setHandler([](const std::string &) {});
    benchStation().session.openCustomer(customer);
    benchStation().session.chooseSource(std::string(customer) + "/" + kind);
    auto *canvas = window->canvas();
    // Holds once the picture service shows the session's current photo.
    auto sharp = [] { return benchStation().services.pictures.showsPhoto(currentPath()); };
    bool ok = runEventsUntil(sharp, 60000);
    benchStation().commands.showNext();
    // `ok && ...` skips every later wait once one has timed out, so a stuck step does not cost a
    // further timeout each.
    ok = ok && runEventsUntil(sharp, 60000);
    runEventsFor(3000); // the neighbours decoded ahead
    long pagingKb = statusKb("VmHWM:");

    QPoint middle = canvas->contentsRect().center();
    double start = nowMs();
    turnWheel(canvas, middle, 1);
    // The zoom part runs only if one notch brought the canvas to 100%; otherwise `view` and
    // `filled` stay 0 and the row reads "no zoom".
    bool zoomed = canvas->zoomPercent() == 100;
    double view = 0, filled = 0;
    if (zoomed) {
        ok = ok && runEventsUntil([&] { return canvas->zoomedPixelsReady(); }, 60000);
        canvas->repaint();
        view = nowMs() - start;
        // Filling the whole photo may take far longer than the first view, hence the five-minute
        // limit.
        ok = ok && runEventsUntil([&] { return canvas->zoomFilled(); }, 300000);
        filled = nowMs() - start;
        // Ten drags of (-300, -200) from the middle each pan the zoomed photo further.
        for (int step = 0; step < 10; ++step)
            drag(canvas, middle, middle - QPoint(300, 200));
        turnWheel(canvas, middle, 1);
        canvas->repaint();
        turnWheel(canvas, middle, -2);
    }
    // Read before paging on, while the zoom's scale still applies; it is printed as "1/scale".
    int scale = canvas->zoomScale();
    benchStation().commands.showNext();
    ok = ok && runEventsUntil(sharp, 60000);
    runEventsFor(1000);
    // The paging peak was taken before the zoom, and the second VmHWM after everything; both are
    // kB divided by 1024.
    std::printf("%-18s %9s %9.0f %11.0f %9ld MB %9ld MB%s\n", kind.c_str(),
                zoomed ? qPrintable(QString("1/%1").arg(scale)) : "no zoom", view, filled,
                pagingKb / 1024, statusKb("VmHWM:") / 1024, ok ? "" : "  (!)");
    std::fflush(stdout);
    // The message handler is cleared before the window goes.
    benchStation().services.messages.setHandler(nullptr);
    delete window;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Exactly four arguments make the child: program, "--station", the root ending in "/", and the
    // kind.
    if (argc == 4 && std::string(argv[1]) == "--station") {
        QApplication app(argc, argv);
        initialiseHost();
        return stationChild(argv[2], argv[3]);
    }
    QCoreApplication app(argc, argv);
    int count = 3;
    // `i + 1 < argc` ignores a trailing "--count" without a value; a non-number reads 0 and is
    // raised to 1.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--count")
            count = std::max(1, std::atoi(argv[++i]));
    QTemporaryDir dir(QDir::tempPath() + "/selvana-bench-zoom-memory-XXXXXX");
    std::printf("\nPeak memory zooming very large photos (1920x1080 canvas, %d photos of each "
                "kind, a station process each): the zoom's scale, ms from the wheel to the "
                "view and to the whole photo filled in, VmHWM after paging and at the end.\n",
                count);
    std::printf("%-18s %9s %9s %11s %12s %12s\n", "photos", "zoom", "view ms", "filled ms",
                "paging peak", "zoomed peak");
    std::fflush(stdout);
    for (const Kind &kind : kinds) {
        QString folder = dir.path() + "/" + customer + "/" + kind.name;
        QStringList args{"set", folder, QString::number(count), QString::number(kind.width),
                         QString::number(kind.height)};
        QProcess maker;
        maker.start(QStringLiteral(SELVANA_MAKE_PHOTOS), args + kind.options);
        // A failed or hung maker ends the whole run with 1, after up to 20 minutes.
        if (!maker.waitForFinished(1200000) || maker.exitCode() != 0) {
            std::fprintf(stderr, "make_photos failed for %s\n", kind.name);
            return 1;
        }
        QProcess child;
        // The child prints its row straight to this process's output, so rows follow the header in
        // kind order.
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--station", dir.path() + "/", QString::fromUtf8(kind.name)});
        // The child's exit code and a timeout are not checked; a failed child just leaves its row
        // out.
        child.waitForFinished(1200000);
        // Removed after each kind, so only one kind's photos are on disk at a time.
        QDir(folder).removeRecursively(); // gigabytes of photos are not kept about
    }
    std::printf("(!: a step that did not finish.) Target: a peak of at most 600 MB for any "
                "photo.\n");
    return 0;
}
