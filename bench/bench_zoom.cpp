// Zoom speed: from the wheel turned over the full-screen canvas to the zoomed region of the photo
// at full resolution on the canvas, and the time until the rest of the photo is filled in behind
// it for panning; beside them the floor (libjpeg-turbo decoding that region alone, from memory)
// and a whole-photo decode at full size, which a zoom without region decoding would wait for.
// Prints medians; passes or fails nothing.
//
//   bench_zoom [--count N] [--progressive]     (N photos of each kind; progressive 45 MP too)
#include "app/program_start.h"
#include "bench_events.h"
#include "picture/picture_decode.h"
#include "picture/picture_region.h"
#include "ui/canvas/photo_canvas.h"
#include "ui/main_window.h"
#include "ui/main_window_controls.h"
#include "ui/station_commands.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

using namespace selvana::picture;
using namespace selvana::ui;
using namespace selvana::app;

namespace
{

// One shape of photo to generate. The options are passed through as they stand to the make_photos
// tool, after the size and seed.
struct Kind {
    const char *name;
    int width, height;
    std::vector<QString> options;
};

const Kind kinds[] = {
    {"24MP-baseline", 6000, 4000, {}},
    {"24MP-turned", 6000, 4000, {"--orientation", "6"}}, // a portrait as the camera stores it
    {"45MP-baseline", 8192, 5464, {}},
    {"45MP-turned", 8192, 5464, {"--orientation", "6"}}, // a portrait as the camera stores it
    {"45MP-progressive", 8192, 5464, {"--progressive"}},
};

// Runs the make_photos tool's "photo" command for one file and waits up to 600000 ms. It returns
// false on a timeout or a nonzero exit, and does not check that the file exists.
bool makePhoto(const std::string &path, const Kind &kind, int seed)
{
    QStringList args{"photo",
                     QFile::decodeName(path.c_str()),
                     QString::number(kind.width),
                     QString::number(kind.height),
                     "--seed",
                     QString::number(seed)};
    for (const QString &option : kind.options)
        args << option;
    QProcess tool;
    tool.start(QStringLiteral(SELVANA_MAKE_PHOTOS), args);
    return tool.waitForFinished(600000) && tool.exitCode() == 0;
}

// Sends one wheel notch (angle delta 120 upward) straight to the canvas with sendEvent, so the
// canvas handles it before this returns. The global position is mapped so the event is consistent
// wherever the window sits.
void turnWheel(PhotoCanvas *canvas, QPoint at)
{
    QWheelEvent wheel(at, canvas->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &wheel);
}

// CPU time of the calling thread: what a decode costs whatever else the machine runs.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

// The samples for one kind, in ms, each summarised as a median when its row is printed. failures
// counts zooms that did not show or finish, and decodes that returned a null image.
struct Figures {
    std::vector<double> floor, floorCpu, wheel, fill, whole, pan, pageWhileFilling;
    int failures = 0;
};

} // namespace

int main(int argc, char **argv)
{
    // Uses Qt's offscreen platform unless the caller chose one, so the benchmark runs without a
    // display. It must be set before QApplication is made.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initialiseHost();
    int count = 3;
    bool progressive = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--count" && i + 1 < argc)
            count = std::max(1, std::atoi(argv[++i]));
        else if (a == "--progressive")
            progressive = true;
    }

    // The photos live under this folder, which is removed when dir goes out of scope at the end of
    // main.
    QTemporaryDir dir(QDir::tempPath() + "/selvana-bench-zoom-XXXXXX");
    const std::string root = QFile::encodeName(dir.path()).toStdString() + "/";
    const std::string customer = "bench";
    // The window is sized to a full-HD screen and laid out before it is shown, so the canvas inner
    // area printed below has its final size.
    auto *window = new selvana::ui::MainWindow(benchStation().session, benchStation().services);
    window->resize(1920, 1080);
    window->layOutControls();
    window->show();
    benchStation().session.setPhotoRoot(root);
    // Messages are swallowed so that none of them interrupts the timed loops.
    benchStation().services.messages.setHandler([](const std::string &) {});
    auto *canvas = window->canvas();

    std::printf("\nZoom on a 1920x1080 screen (canvas inner area %dx%d): the wheel turned at a "
                "third of the canvas width, %d photos of each kind, each zoomed once after its "
                "neighbours were decoded ahead. Medians (max) in ms.\n",
                canvas->contentsRect().width(), canvas->contentsRect().height(), count);
    std::printf("%-17s %20s %20s %18s %16s %10s %16s\n", "photos", "region floor (CPU)",
                "wheel to on screen", "rest filled in", "whole decode 1/1", "pan frame",
                "page at once");
    for (const Kind &kind : kinds) {
        if (!progressive && kind.options == std::vector<QString>{"--progressive"})
            continue;
        std::string sub = kind.name;
        QDir().mkpath(QFile::decodeName((root + customer + "/" + sub).c_str()));
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            names.push_back("zoom_" + std::to_string(i + 1) + ".jpg");
            if (!makePhoto(root + customer + "/" + sub + "/" + names.back(), kind, i + 7)) {
                std::fprintf(stderr, "make_photos failed\n");
                return 1;
            }
        }
        benchStation().session.openCustomer(customer);
        benchStation().session.chooseSource(customer + "/" + sub);
        // Forgets decoded pictures of the previous kind, so each kind starts without cached
        // pictures.
        benchStation().services.pictures.forgetPictures();

        Figures f;
        for (int i = 0; i < count; ++i) {
            benchStation().commands.showNext();
            // The customer looks at the photo first: the neighbours are decoded ahead by then.
            double settle = nowMs() + 2500;
            // Runs events for about 2500 ms, capped at 3000, so the decoding ahead of the
            // neighbours is done before the timing starts.
            runEventsUntil([&] { return nowMs() > settle; }, 3000);
            QRect inner = canvas->contentsRect();
            QPoint pointer(inner.left() + inner.width() / 3, inner.center().y());
            // The floor: the same region decoded alone from the file's bytes in memory.
            std::string bytes = benchStation().services.files.readWholeFile(root + customer + "/" +
                                                                            sub + "/" + names[i]);
            auto data = reinterpret_cast<const unsigned char *>(bytes.data());
            QSize photo = canvas->pictureFullSize();
            // Maps the pointer's canvas x to a photo column, and uses the photo's middle row. For
            // example, with a picture rect at left 100 and 1800 wide, a 6000-wide photo and the
            // pointer at x 700, the column is 600 * 6000 / 1800 = 2000. The integer division
            // truncates.
            QPoint centre((pointer.x() - canvas->pictureRect().left()) * photo.width() /
                              canvas->pictureRect().width(),
                          photo.height() / 2);
            // A rect the size of the canvas inner area in photo pixels, placed so its centre falls
            // near centre. This is the region a full-resolution zoom would show there.
            QRect visible(centre - inner.center() + inner.topLeft(), inner.size());
            double t = nowMs(), cpu = threadCpuMs();
            QImage region = decodePhotoRegionImage(data, bytes.size(), visible);
            f.floor.push_back(nowMs() - t);
            f.floorCpu.push_back(threadCpuMs() - cpu);

            double start = nowMs();
            turnWheel(canvas, pointer);
            // The wheel time stops only after the zoomed pixels are ready and a synchronous
            // repaint has finished. The fill time is also measured from the wheel, so it includes
            // the wheel time.
            bool shown = runEventsUntil([&] { return canvas->zoomedPixelsReady(); }, 20000);
            canvas->repaint();
            double onScreen = nowMs();
            bool filled = runEventsUntil([&] { return canvas->zoomFilled(); }, 60000);
            double done = nowMs();
            // A failed zoom skips its remaining samples and the whole decode, but its floor
            // samples are already recorded.
            if (!shown || !filled) {
                ++f.failures;
                continue;
            }
            f.wheel.push_back(onScreen - start);
            f.fill.push_back(done - start);
            // Panning over filled pixels: one repaint a step of 40 pixels.
            for (int step = 0; step < 20; ++step) {
                QPoint from = inner.center(), to = from - QPoint(40, 20);
                QMouseEvent press(QEvent::MouseButtonPress, from, canvas->mapToGlobal(from),
                                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(canvas, &press);
                QMouseEvent move(QEvent::MouseMove, to, canvas->mapToGlobal(to), Qt::NoButton,
                                 Qt::LeftButton, Qt::NoModifier);
                double t = nowMs();
                QApplication::sendEvent(canvas, &move);
                canvas->repaint();
                f.pan.push_back(nowMs() - t);
                QMouseEvent release(QEvent::MouseButtonRelease, to, canvas->mapToGlobal(to),
                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(canvas, &release);
            }
            // Returns to the fitted view, so the next photo's wheel starts from the same fitted
            // state.
            window->returnToFittedView();

            t = nowMs();
            // A 65536 × 65536 canvas is larger than every kind, so the photo is decoded whole at
            // full size.
            QImage whole = decodeCanvasPicture(data, bytes.size(), QSize(1 << 16, 1 << 16)).image;
            f.whole.push_back(nowMs() - t);
            if (region.isNull() || whole.isNull())
                ++f.failures;
        }
        // Paging on while the rest is still being filled in: the fill is stopped first.
        for (int i = 0; i < count; ++i) {
            double settle = nowMs() + 2500;
            runEventsUntil([&] { return nowMs() > settle; }, 3000);
            QRect inner = canvas->contentsRect();
            // Waits only until the zoomed region is ready, not for the fill, so showNext below is
            // timed while the fill is still running.
            turnWheel(canvas, inner.center());
            if (!runEventsUntil([&] { return canvas->zoomedPixelsReady(); }, 20000)) {
                ++f.failures;
                continue;
            }
            double t = nowMs();
            benchStation().commands.showNext();
            f.pageWhileFilling.push_back(nowMs() - t);
        }
        // Formats a median with its maximum in brackets. The maximum is 0 for an empty vector.
        auto cell = [](const std::vector<double> &v) {
            char text[40];
            std::snprintf(text, sizeof text, "%6.1f (%6.1f)", median(v),
                          v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()));
            return std::string(text);
        };
        std::printf("%-17s %10.1f (%6.1f) %20s %18s %16.1f %10.2f %16s%s\n", kind.name,
                    median(f.floor), median(f.floorCpu), cell(f.wheel).c_str(),
                    cell(f.fill).c_str(), median(f.whole), median(f.pan),
                    cell(f.pageWhileFilling).c_str(), f.failures ? "  (!)" : "");
        // Flushes so each row appears as soon as its kind finishes, since one kind can take
        // minutes.
        std::fflush(stdout);
    }
    std::printf("(!: a zoom that did not finish.) Target: the zoomed region of a 45 MP baseline "
                "photo on screen within 150 ms of the wheel. The rest is filled in by two threads; "
                "until then a part not yet decoded shows the fitted picture enlarged. Page at "
                "once: showNext right after the zoomed region is on screen, the fill still "
                "running (it is stopped first).\n");
    // Deletes the window while the application still exists. The station's decoders are stopped
    // later by the post routine when the application ends.
    delete window;
    return 0;
}
