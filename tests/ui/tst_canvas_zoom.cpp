// Zooming the canvas in the main window: the wheel at the pointer, the Z key, dragging to pan,
// the drawn pixels against a full decode of the photo, and every command going back to the
// fitted view first. Real photos, real widgets, pixels of the grabbed canvas.
#include "catalogue/photo_catalogue.h"
#include "host/station_keys.h"
#include "picture/picture_decode.h"
#include "station_fixture.h"
#include "ui/canvas/photo_canvas.h"
#include "ui/command_hotkeys.h"
#include "ui/main_window_controls.h"
#include "ui/station_commands.h"

#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

using namespace selvana::picture;
using namespace selvana::host;
using namespace selvana::catalogue;
using namespace selvana::ui;

namespace
{

class CanvasZoom : public StationTest
{
  protected:
    PhotoCanvas *canvas() const
    {
        return qobject_cast<PhotoCanvas *>(screenControls.widget(mainWindow::canvas));
    }

    // Three camera-like photos stored turned (EXIF orientation 6), the station on the first.
    void startWithPhotos()
    {
        tree.makeFolder(customer);
        for (int i = 1; i <= 3; ++i)
            ASSERT_TRUE(
                runMakePhotos({"photo", tree.path(customer + "/p" + std::to_string(i) + ".jpg"),
                               "2400", "1600", "--orientation", "6", "--seed", std::to_string(i)}));
        window->show();
        window->resize(1024, 768); // inner canvas 1022 × 734; the photo 1600 × 2400 upright
        commands.showCustomer(customer);
        ASSERT_TRUE(waitForShownPicture());
        ASSERT_TRUE(canvas()->hasPicture());
    }

    QImage photoAsDecoded() const
    {
        std::string bytes = services.files.readWholeFile(tree.path(customer + "/" + shownName()));
        return decodeCanvasPicture(reinterpret_cast<const unsigned char *>(bytes.data()),
                                   bytes.size(), QSize(1 << 20, 1 << 20))
            .image;
    }

    // Where the zoom level and locator cover the photo, in innerShot()'s pixels.
    QRect locator() const
    {
        return canvas()->zoomLocatorRect().translated(-canvas()->contentsRect().topLeft());
    }

    QImage innerShot() const
    {
        return canvas()
            ->grab()
            .toImage()
            .convertToFormat(QImage::Format_RGB32)
            .copy(canvas()->contentsRect());
    }

    void turnWheel(QPoint at, int notches)
    {
        QWheelEvent wheel(at, canvas()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas(), &wheel);
    }

    void drag(QPoint from, QPoint to)
    {
        QTest::mousePress(canvas(), Qt::LeftButton, {}, from);
        QTest::mouseMove(canvas(), (from + to) / 2);
        QTest::mouseMove(canvas(), to);
        QTest::mouseRelease(canvas(), Qt::LeftButton, {}, to);
    }
};

// The zoomed view at `percent` shows exactly the photo's own pixels of `shown`, each one
// `percent` / 100 screen pixels wide (at 200% the view may begin half-way into a pixel), but
// where the zoom's locator covers it.
void expectPhotoPixels(QImage shot, const QImage &photo, QRect shown, int percent, QRect locator)
{
    int scale = percent / 100;
    QImage expected = photo.copy(shown).scaled(shown.size() * scale, Qt::IgnoreAspectRatio,
                                               Qt::FastTransformation);
    QPainter(&shot).fillRect(locator, Qt::magenta);
    bool found = false;
    for (int dy = 0; dy < scale && !found; ++dy)
        for (int dx = 0; dx < scale && !found; ++dx) {
            QImage part = expected.copy(QRect(QPoint(dx, dy), shot.size()));
            QPainter(&part).fillRect(locator, Qt::magenta);
            found = part == shot;
        }
    EXPECT_TRUE(found) << percent << "% view of " << shown.x() << "," << shown.y() << " "
                       << shown.width() << "x" << shown.height();
}

} // namespace

TEST_F(CanvasZoom, WheelZoomsInAtThePointerTo100Then200AndBackOutToTheFittedView)
{
    startWithPhotos();
    QImage photo = photoAsDecoded();
    ASSERT_EQ(photo.size(), QSize(1600, 2400));
    QImage fitted = innerShot();
    QRect drawn = canvas()->pictureRect();
    QPoint pointer = drawn.topLeft() + QPoint(drawn.width() / 3, drawn.height() / 2);
    QPointF underPointer = QPointF(pointer - drawn.topLeft()) * (1600.0 / drawn.width());

    turnWheel(pointer, 1);
    EXPECT_EQ(canvas()->zoomPercent(), 100);
    ASSERT_TRUE(waitUntil([&] { return canvas()->zoomedPixelsReady(); }, 20000));
    QRect shown = canvas()->visiblePhotoRect();
    EXPECT_EQ(shown.size(), canvas()->contentsRect().size());
    QPointF nowUnder = shown.topLeft() + (pointer - canvas()->contentsRect().topLeft());
    EXPECT_LE((nowUnder - underPointer).manhattanLength(), 2.0);
    expectPhotoPixels(innerShot(), photo, shown, 100, locator());

    turnWheel(pointer, 1);
    EXPECT_EQ(canvas()->zoomPercent(), 200);
    ASSERT_TRUE(waitUntil([&] { return canvas()->zoomedPixelsReady(); }, 20000));
    QRect closer = canvas()->visiblePhotoRect();
    EXPECT_TRUE(shown.contains(closer)); // zoomed further in around the same point
    expectPhotoPixels(innerShot(), photo, closer, 200, locator());
    turnWheel(pointer, 1);
    EXPECT_EQ(canvas()->zoomPercent(), 200); // 200% is the closest

    turnWheel(pointer, -1);
    EXPECT_EQ(canvas()->zoomPercent(), 100);
    turnWheel(pointer, -1);
    EXPECT_EQ(canvas()->zoomPercent(), 0);
    EXPECT_EQ(innerShot(), fitted);
    // The rest of the photo is filled in behind the view, so panning finds it ready.
    ASSERT_TRUE(waitUntil([&] { return canvas()->zoomFilled(); }, 30000));
}

TEST_F(CanvasZoom, ZoomedPressPansInsteadOfPagingAndZTogglesAtTheCentre)
{
    startWithPhotos();
    QImage photo = photoAsDecoded();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    QTest::keyClick(window, Qt::Key_Z);
    ASSERT_EQ(canvas()->zoomPercent(), 100);
    QRect shown = canvas()->visiblePhotoRect();
    // The photo point at the canvas centre stays there, to within one pixel of the fitted view
    // (about 3.3 photo pixels here).
    QPoint offCentre = shown.center() - QPoint(800, 1200);
    EXPECT_LE(std::abs(offCentre.x()), 4) << "not zoomed at the centre";
    EXPECT_LE(std::abs(offCentre.y()), 4) << "not zoomed at the centre";

    drag(QPoint(600, 400), QPoint(500, 350));
    EXPECT_EQ(session.position(), 1); // the press panned, it did not page
    EXPECT_EQ(canvas()->visiblePhotoRect(), shown.translated(100, 50));
    ASSERT_TRUE(waitUntil([&] { return canvas()->zoomedPixelsReady(); }, 20000));
    expectPhotoPixels(innerShot(), photo, canvas()->visiblePhotoRect(), 100, locator());
    drag(QPoint(500, 400), QPoint(-3000, -3000)); // far past the edge: the photo still covers
    EXPECT_EQ(canvas()->visiblePhotoRect().bottomRight(), QPoint(1599, 2399));

    QTest::keyClick(window, Qt::Key_Z);
    EXPECT_EQ(canvas()->zoomPercent(), 0);
    // Fitted again, the press halves page as always.
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, QPoint(800, 300));
    EXPECT_EQ(session.position(), 2);
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, QPoint(200, 300));
    EXPECT_EQ(session.position(), 1);
}

// A photo looked at for a moment is decoded ahead where a zoom at the centre looks: Z then shows
// the photo's own pixels at once. A wheel zoom elsewhere still brings its own view sharp, and
// the overview opened over the photo stops that decode.
TEST_F(CanvasZoom, APhotoLookedAtForAMomentIsReadyForZAtOnce)
{
    startWithPhotos();
    QImage photo = photoAsDecoded();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_TRUE(waitUntil([&] { return canvas()->zoomPrepared(); }, 20000));

    QTest::keyClick(window, Qt::Key_Z);
    ASSERT_EQ(canvas()->zoomPercent(), 100);
    EXPECT_TRUE(canvas()->zoomedPixelsReady());
    expectPhotoPixels(innerShot(), photo, canvas()->visiblePhotoRect(), 100, locator());

    commands.showNext();
    ASSERT_TRUE(waitUntil([&] { return canvas()->zoomPrepared(); }, 20000));
    QRect drawn = canvas()->pictureRect();
    turnWheel(drawn.topLeft() + QPoint(4, 4), 1);
    ASSERT_TRUE(waitUntil([&] { return canvas()->zoomedPixelsReady(); }, 20000));
    expectPhotoPixels(innerShot(), photoAsDecoded(), canvas()->visiblePhotoRect(), 100, locator());

    // The overview opened over the photo stops what was decoded ahead for it.
    QTest::keyClick(window, Qt::Key_Z); // fitted again
    commands.showNext();
    ASSERT_TRUE(waitUntil([&] { return canvas()->zoomPrepared(); }, 20000));
    QTest::keyClick(window, Qt::Key_G);
    EXPECT_FALSE(canvas()->zoomPrepared());
}

// Where am I: the level and a small picture of the whole photo with the view outlined, in the
// corner while zoomed; the outline follows a pan, the level a zoom; gone once fitted again.
TEST_F(CanvasZoom, WhileZoomedTheLevelAndALocatorOfTheViewStandInTheCorner)
{
    startWithPhotos();
    QImage fitted = innerShot();
    EXPECT_TRUE(canvas()->zoomLocatorRect().isEmpty());
    canvas()->toggleZoom();
    ASSERT_TRUE(waitUntil([&] { return canvas()->zoomedPixelsReady(); }, 20000));
    QRect box = locator();
    ASSERT_FALSE(box.isEmpty());
    EXPECT_TRUE(QRect(QPoint(0, 0), canvas()->contentsRect().size()).contains(box));
    QImage atStart = innerShot().copy(box);
    int dark = 0, light = 0;
    for (int y = 0; y < atStart.height(); ++y)
        for (int x = 0; x < atStart.width(); ++x) {
            int grey = qGray(atStart.pixel(x, y));
            dark += grey < 20;
            light += grey > 235;
        }
    EXPECT_GT(dark, 2 * box.width()) << "a dark backing";
    EXPECT_GT(light, 20) << "the level and the outline, in white";

    drag(QPoint(600, 400), QPoint(300, 100)); // to the lower right of the photo
    QImage panned = innerShot().copy(box);
    EXPECT_NE(panned, atStart) << "the outline follows the view";
    QRect levelBand(0, 0, box.width(), 24);
    EXPECT_EQ(panned.copy(levelBand), atStart.copy(levelBand)) << "the level stays";
    turnWheel(canvas()->contentsRect().center(), 1);
    ASSERT_EQ(canvas()->zoomPercent(), 200);
    EXPECT_NE(innerShot().copy(box).copy(levelBand), atStart.copy(levelBand)) << "200%";

    canvas()->fitPicture();
    EXPECT_TRUE(canvas()->zoomLocatorRect().isEmpty());
    EXPECT_EQ(innerShot(), fitted);
}

TEST_F(CanvasZoom, EveryCommandReturnsToTheFittedViewFirstAndThenActsAsAlways)
{
    startWithPhotos();
    auto *remove = qobject_cast<QPushButton *>(screenControls.widget(mainWindow::deleteButton));
    QPoint middle = canvas()->contentsRect().center();

    turnWheel(middle, 1);
    ASSERT_EQ(canvas()->zoomPercent(), 100);
    runCommandKey(*window, virtualKeyRight); // Right
    EXPECT_EQ(canvas()->zoomPercent(), 0);
    EXPECT_EQ(session.position(), 2);
    ASSERT_TRUE(waitForShownPicture());

    turnWheel(middle, 2);
    ASSERT_EQ(canvas()->zoomPercent(), 200);
    remove->click(); // refused in the originals: the photo stays, shown fitted
    EXPECT_EQ(canvas()->zoomPercent(), 0);
    EXPECT_EQ(messages, std::vector<std::string>{"原相片禁止删除"});
    EXPECT_EQ(session.position(), 2);

    turnWheel(middle, 1);
    runCommandKey(*window, virtualKeyLeft); // Left
    EXPECT_EQ(canvas()->zoomPercent(), 0);
    EXPECT_EQ(session.position(), 1);
}

TEST_F(CanvasZoom, PhotoFileReplacedOrEmptiedSinceShownGoesBackToTheFittedView)
{
    startWithPhotos();
    QImage fitted = innerShot();
    QPoint middle = canvas()->contentsRect().center();
    // Another station put a different photo under the name (another size).
    ASSERT_TRUE(runMakePhotos({"photo", tree.path(customer + "/" + shownName()), "800", "600"}));
    turnWheel(middle, 1);
    EXPECT_TRUE(waitUntil([&] { return canvas()->zoomPercent() == 0; }, 20000));
    EXPECT_EQ(innerShot(), fitted); // still the photo that was shown, never the other one

    runCommandKey(*window, virtualKeyRight);
    ASSERT_EQ(session.position(), 2);
    ASSERT_TRUE(waitForShownPicture());
    tree.writeFile(customer + "/" + shownName(), ""); // emptied while shown
    turnWheel(middle, 1);
    EXPECT_TRUE(waitUntil([&] { return canvas()->zoomPercent() == 0; }, 20000));
}

TEST_F(CanvasZoom, PhotoTooLargeForTheMemoryZoomsAtAReducedScaleWithANote)
{
    // 120 MP, grey and progressive (a flat grey, so it is made in seconds): at full resolution
    // its picture and the coefficients libjpeg keeps would take 690 MB.
    tree.makeFolder(customer);
    ASSERT_TRUE(runMakePhotos({"photo", tree.path(customer + "/huge.jpg"), "10950", "10950",
                               "--gray", "--progressive", "--plain"}));
    window->show();
    window->resize(1024, 768);
    commands.showCustomer(customer);
    ASSERT_TRUE(waitForShownPicture());
    QPoint middle = canvas()->contentsRect().center();
    turnWheel(middle, 1);
    ASSERT_EQ(canvas()->zoomPercent(), 100);
    EXPECT_EQ(canvas()->zoomScale(), 2);
    ASSERT_TRUE(waitUntil([&] { return canvas()->zoomedPixelsReady(); }, 30000));
    // Half the photo's own size: the view covers twice as many photo pixels as it has.
    EXPECT_EQ(canvas()->visiblePhotoRect().size(), canvas()->contentsRect().size());

    // The note at the top, white on a dark backing; the flat grey photo everywhere else.
    QImage shot = innerShot();
    auto count = [&](QRect part, auto test) {
        int n = 0;
        for (int y = part.top(); y <= part.bottom(); ++y)
            for (int x = part.left(); x <= part.right(); ++x)
                n += !locator().contains(x, y) && test(qGray(shot.pixel(x, y))) ? 1 : 0;
        return n;
    };
    QRect top(0, 0, shot.width(), 60), rest(0, 60, shot.width(), shot.height() - 60);
    EXPECT_GT(count(top, [](int g) { return g > 220; }), 100); // the text
    EXPECT_GT(count(top, [](int g) { return g < 60; }), 1000); // its backing
    EXPECT_EQ(count(rest, [](int g) { return g < 130 || g > 170; }), 0);

    turnWheel(middle, -1);
    EXPECT_EQ(canvas()->zoomPercent(), 0);
    shot = innerShot();
    EXPECT_EQ(count(canvas()->pictureRect().translated(-canvas()->contentsRect().topLeft()),
                    [](int g) { return g < 130 || g > 170; }),
              0); // no note on the fitted view
}
