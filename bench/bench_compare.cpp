// Compare speed on a 1920x1080 screen with 24 MP photos: C pressed on a photo the customer has
// looked at (its neighbours decoded ahead) until both halves are sharp, beside a page turn of the
// full view; a page turn of the right half until it is sharp; Z until both halves show their
// zoomed region at full resolution. Prints medians; passes or fails nothing.
//
//   bench_compare [--count N]
#include "app/program_start.h"
#include "bench_events.h"
#include "host/station_keys.h"
#include "ui/canvas/photo_canvas.h"
#include "ui/command_hotkeys.h"
#include "ui/compare/compare_view.h"
#include "ui/main_window.h"
#include "ui/main_window_controls.h"
#include "ui/station_commands.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace selvana::host;
using namespace selvana::ui;
using namespace selvana::app;

namespace
{

void settle()
{
    double until = nowMs() + 2500; // the customer looks at the photo: neighbours decoded ahead
    runEventsUntil([&] { return nowMs() > until; }, 3000);
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initialiseHost();
    int count = countArgument(argc, argv, 4);

    QTemporaryDir dir(QDir::tempPath() + "/selvana-bench-compare-XXXXXX");
    const std::string root = QFile::encodeName(dir.path()).toStdString() + "/";
    const std::string customer = "bench";
    QDir().mkpath(QFile::decodeName((root + customer).c_str()));
    for (int i = 0; i < count + 3; ++i)
        if (!makeCameraPhoto(root + customer + "/IMG_" + std::to_string(i + 1) + ".jpg", i + 3)) {
            std::fprintf(stderr, "make_photos failed\n");
            return 1;
        }
    MainWindow *window = openBenchWindow(root, customer);

    auto sharpOn = [&](PhotoCanvas *canvas, const std::string &name) {
        return benchStation().services.pictures.showsPhotoOn(
            canvas, benchStation().session.photoRoot() + customer + "/" + name);
    };
    std::vector<double> fullTurn, open, rightTurn, zoomAtOnce, zoomAfterLook;
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        settle();
        double t = nowMs();
        benchStation().commands.showNext();
        std::string shown = benchStation().session.currentName();
        if (!runEventsUntil([&] { return sharpOn(window->canvas(), shown); }, 20000))
            ++failures;
        window->canvas()->repaint(); // the sharp picture drawn, not only set
        fullTurn.push_back(nowMs() - t);

        settle();
        const std::string left = benchStation().session.currentName();
        t = nowMs();
        window->toggleView(window->compare());
        const std::string right = benchStation().session.currentName();
        bool sharp = runEventsUntil(
            [&] {
                return sharpOn(window->compare().half(true), left) &&
                       sharpOn(window->compare().half(false), right);
            },
            20000);
        CompareView *view = &window->compare();
        view->half(true)->repaint();
        view->half(false)->repaint();
        open.push_back(nowMs() - t);

        settle();
        t = nowMs();
        runCommandKey(*window, virtualKeyRight);
        const std::string paged = benchStation().session.currentName();
        sharp =
            runEventsUntil([&] { return sharpOn(window->compare().half(false), paged); }, 20000) &&
            sharp;
        view->half(false)->repaint();
        rightTurn.push_back(nowMs() - t);

        // Alternately the moment the right half is sharp, and after looking at both halves
        // (their full resolution decoded ahead meanwhile).
        bool look = i % 2 == 1;
        if (look)
            settle();
        t = nowMs();
        view->half(false)->toggleZoom();
        sharp = runEventsUntil(
                    [&] {
                        return view->half(true)->zoomedPixelsReady() &&
                               view->half(false)->zoomedPixelsReady();
                    },
                    20000) &&
                sharp;
        view->half(true)->repaint();
        view->half(false)->repaint();
        (look ? zoomAfterLook : zoomAtOnce).push_back(nowMs() - t);
        if (!sharp)
            ++failures;
        window->closeView();
    }
    std::printf(
        "\nCompare on a 1920x1080 screen, %d times on 24 MP photos (6000x4000), each step "
        "after 2.5 s of looking; each until its sharp pictures are drawn. Median (max) ms.\n",
        count);
    auto row = [](const char *what, const std::vector<double> &v) {
        std::printf("  %-44s %7.1f (%7.1f)\n", what, median(v),
                    *std::max_element(v.begin(), v.end()));
    };
    row("page turn of the full view, to sharp", fullTurn);
    row("C, to both halves sharp", open);
    row("Right in compare, to the right half sharp", rightTurn);
    row("Z in compare at once, to both regions at 100%", zoomAtOnce);
    row("Z in compare after a look, the same", zoomAfterLook);
    std::printf("%s Targets: C within one page turn of the full view; Z within 150 ms.\n",
                failures ? "(!: a step did not finish.)" : "");
    delete window;
    return 0;
}
