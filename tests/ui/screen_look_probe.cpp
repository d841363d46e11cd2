// The station as it starts on the X server it is given (scaled with the screen as the station
// scales itself), measured on the server's own pixels: prints one line of figures for
// tst_screen_sizes, which runs it on screens of several sizes. Not a test by itself.
//
//   screen_look_probe <photo root>   (a customer 张三 with one photo, picked: in 精修 too)
//
// Its figures: the strip's height, the weakest contrast of its texts, of 已选 on the photo, how
// alike neighbouring pixels are fitted and zoomed, the scale, and the strip's faults (controls
// outside the screen, over each other, texts cut short or small; each also told on stderr).
#include "app/program_start.h"
#include "catalogue/station_session.h"
#include "contrast_ratio.h"
#include "host/screen_scale.h"
#include "strip_geometry.h"
#include "ui/canvas/photo_canvas.h"
#include "ui/main_window.h"
#include "ui/main_window_controls.h"
#include "ui/station_commands.h"
#include "ui/station_services.h"
#include "wait.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

using namespace selvana::host;
using namespace selvana::ui;
using namespace selvana::app;

namespace
{

// The contrast of a control's text as drawn: its most common colour is what the text stands
// on, and the pixel that stands out most from it is the text's own colour.
double textContrast(const QImage &screen, QRect area)
{
    std::map<QRgb, int> counts;
    area &= screen.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[screen.pixel(x, y)];
    if (counts.empty())
        return 0;
    QColor background = std::max_element(counts.begin(), counts.end(), [](auto &a, auto &b) {
                            return a.second < b.second;
                        })->first;
    double best = 1;
    for (const auto &[rgb, count] : counts)
        best = std::max(best, contrastRatio(QColor(rgb), background));
    return best;
}

// The share of neighbouring pixel pairs of `area` that are alike, across and down (the larger):
// a picture drawn enlarged by two has all of them alike.
double alikeNeighbours(const QImage &screen, QRect area)
{
    int across = 0, down = 0, pairs = 0;
    for (int y = area.top(); y + 1 <= area.bottom(); y += 2)
        for (int x = area.left(); x + 1 <= area.right(); x += 2) {
            across += screen.pixel(x, y) == screen.pixel(x + 1, y);
            down += screen.pixel(x, y) == screen.pixel(x, y + 1);
            ++pairs;
        }
    return pairs ? double(std::max(across, down)) / pairs : 1;
}

QImage grabScreen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
        QImage::Format_RGB32);
}

// A widget's place on the grabbed screen, in its pixels.
QRect onScreen(QWidget *widget)
{
    qreal ratio = widget->devicePixelRatioF();
    QRectF logical(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    return QRectF(logical.topLeft() * ratio, logical.size() * ratio).toRect();
}

} // namespace

// A control of the main window by its design name.
QWidget *controlOf(QWidget *window, Control control)
{
    return window->findChild<QWidget *>(QString::fromUtf8(control.name));
}

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    scaleWithScreen();
    QApplication app(argc, argv);
    initialiseHost();
    StationServices services;
    services.messages.setHandler([](const std::string &) {});
    selvana::catalogue::StationSession session(services.files);
    auto *window = new selvana::ui::MainWindow(session, services);
    session.setPhotoRoot(argv[1]);
    window->commands().showCustomer("张三");
    window->showFullScreenOnPrimary();
    PhotoCanvas *canvas = window->canvas();
    if (!waitUntil([&] { return window->isActiveWindow() && canvas->hasPicture(); }, 30000))
        return 3;
    if (controlOf(window, mainWindow::selectedMarker)
            ->property("selvanaBytes")
            .toByteArray()
            .isEmpty()) {
        std::fprintf(stderr, "no 已选 on %s (project folder %s)\n",
                     session.currentPhotoPath().c_str(), session.projectFolder().c_str());
        return 4;
    } // the photo is in the project folder too: 已选 shows on it
    window->repaint();
    QApplication::processEvents();
    QImage fitted = grabScreen();
    std::vector<std::string> faults = stripFaults(window);
    for (const std::string &fault : faults)
        std::fprintf(stderr, "strip: %s\n", fault.c_str());

    int stripHeight = 0;
    QColor stripColour = fitted.pixelColor(1, 0);
    while (stripHeight < fitted.height() && fitted.pixelColor(1, stripHeight) == stripColour)
        ++stripHeight;
    double weakestText = 100;
    for (Control text :
         {mainWindow::positionStrip, mainWindow::sourceCaption, mainWindow::projectCaption,
          mainWindow::totalLabel, mainWindow::selectedCountLabel, mainWindow::sourceList,
          mainWindow::projectList, mainWindow::fileNameLabel}) {
        QRect area = onScreen(controlOf(window, text));
        weakestText = std::min(weakestText, textContrast(fitted, area));
    }
    double marker = textContrast(fitted, onScreen(controlOf(window, mainWindow::selectedMarker)));
    QRect picture = onScreen(canvas);
    QRect middle(picture.center() - QPoint(128, 128), QSize(256, 256));
    double fittedAlike = alikeNeighbours(fitted, middle);

    canvas->toggleZoom();
    if (!waitUntil([&] { return canvas->zoomedPixelsReady(); }, 30000))
        return 5;
    canvas->repaint();
    QApplication::processEvents();
    double zoomedAlike = alikeNeighbours(grabScreen(), middle);

    std::printf("strip %d text %.2f marker %.2f fitted-alike %.3f zoomed-alike %.3f ratio %.2f "
                "faults %zu\n",
                stripHeight, weakestText, marker, fittedAlike, zoomedAlike,
                window->devicePixelRatioF(), faults.size());
    delete window;
    return 0;
}
