// The group view's speed on a 1920x1080 screen with 24 MP photos: a burst of six, grouped from
// the overview's cells first; then S until every tile shows a picture, and until every tile is
// sharp (each drawn). Prints medians; passes or fails nothing.
//
//   bench_group_view [--count N]
#include "app/program_start.h"
#include "bench_events.h"
#include "picture/look_alike_grouper.h"
#include "ui/canvas/photo_canvas.h"
#include "ui/group/group_view.h"
#include "ui/main_window.h"
#include "ui/overview/overview_view.h"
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

using namespace selvana::ui;
using namespace selvana::app;

namespace
{

// IMG_1 to IMG_6 form the burst, and the index loop below relies on that count.
constexpr int burst = 6;

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initialiseHost();
    int count = countArgument(argc, argv, 4);

    QTemporaryDir dir(QDir::tempPath() + "/selvana-bench-group-XXXXXX");
    const std::string root = QFile::encodeName(dir.path()).toStdString() + "/";
    const std::string customer = "bench";
    const std::string folder = root + customer + "/";
    QDir().mkpath(QFile::decodeName(folder.c_str()));
    // One shot copied: a burst whose shots look alike beyond doubt.
    if (!makeCameraPhoto(folder + "IMG_1.jpg", 5) || !makeCameraPhoto(folder + "IMG_7.jpg", 9)) {
        std::fprintf(stderr, "make_photos failed\n");
        return 1;
    }
    // IMG_2 to IMG_6 are byte copies of IMG_1.
    for (int i = 2; i <= burst; ++i)
        QFile::copy(QFile::decodeName((folder + "IMG_1.jpg").c_str()),
                    QFile::decodeName((folder + "IMG_" + std::to_string(i) + ".jpg").c_str()));
    MainWindow *window = openBenchWindow(root, customer);

    // Times the overview opening until the grouper is idle and photo 0's group has exactly six
    // members, within 60 s.
    double t = nowMs();
    window->toggleView(window->overview());
    bool grouped = runEventsUntil(
        [&] {
            auto group = window->lookAlikes().groupOf(0);
            return !window->lookAlikes().busy() && group && group->count == burst;
        },
        60000);
    double grouping = nowMs() - t;
    window->closeView();

    GroupView &view = window->group();
    std::vector<double> drawn, sharp;
    // If grouping failed, the loop never runs and both rows stay empty.
    int failures = grouped ? 0 : 1;
    for (int i = 0; i < count && grouped; ++i) {
        // The condition is never true, so this runs the event loop for a full second. Work left
        // from the last step can finish before timing starts.
        runEventsUntil([] { return false; }, 1000);
        t = nowMs();
        window->toggleView(view);
        bool all = runEventsUntil(
            [&] {
                for (int tile = 0; tile < view.tileCount(); ++tile)
                    if (!view.tile(tile)->hasPicture())
                        return false;
                // The count is checked after the loop, so a view with no tiles yet does not pass.
                return view.tileCount() == burst;
            },
            20000);
        view.repaint();
        drawn.push_back(nowMs() - t);
        all = runEventsUntil(
                  [&] {
                      // Tile i must show IMG_(i+1) at full sharpness: tile 0 shows IMG_1.jpg. This
                      // second time is measured from the same start, so it includes the first.
                      for (int tile = 0; tile < view.tileCount(); ++tile)
                          if (!benchStation().services.pictures.showsPhotoOn(
                                  view.tile(tile),
                                  folder + "IMG_" + std::to_string(tile + 1) + ".jpg"))
                              return false;
                      return true;
                  },
                  20000) &&
              all;
        view.repaint();
        sharp.push_back(nowMs() - t);
        // `all` holds both waits' results, because the second wait is combined with the first.
        failures += !all;
        window->closeView();
        benchStation().commands.showNext(); // another shot focused, the same burst
        // A step that lands past the burst's positions steps back, so the next round still opens
        // on the same group.
        if (benchStation().session.position() > burst)
            benchStation().commands.showPrevious();
    }
    std::printf("\nGroup view on a 1920x1080 screen, a burst of %d 24 MP photos (6000x4000), %d "
                "times. Overview open to the burst grouped: %.1f ms. Median (max) ms.\n",
                burst, count, grouping);
    auto row = [](const char *what, const std::vector<double> &v) {
        // Empty rows are skipped. This happens when grouping failed, and an empty vector has no
        // median or maximum to read.
        if (!v.empty())
            std::printf("  %-44s %7.1f (%7.1f)\n", what, median(v),
                        *std::max_element(v.begin(), v.end()));
    };
    row("S, to every tile with a picture drawn", drawn);
    row("S, to every tile sharp and drawn", sharp);
    std::printf("%s Target: S complete within 300 ms once the thumbnails are made.\n",
                failures ? "(!: a step did not finish.)" : "");
    delete window;
    return 0;
}
