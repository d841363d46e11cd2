// The compare view in the full-screen station under a real X server, checked on the grabbed
// screen: flat-coloured photos, which photo on which half after each key and click, the outline,
// the commands acting on the outlined photo, and the zoom of both halves in step.
#include "coloured_photos.h"
#include "host/station_keys.h"
#include "station_fixture.h"
#include "ui/canvas/photo_canvas.h"
#include "ui/command_hotkeys.h"
#include "ui/compare/compare_view.h"
#include "ui/main_window_controls.h"
#include "ui/overview/overview_grid.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>

using namespace selvana::host;
using namespace selvana::ui;

namespace
{

constexpr int photoCount = 6;
const ColouredPhotos photos{photoCount};

class CompareStation : public StationTest
{
  protected:
    void SetUp() override
    {
        StationTest::SetUp();
        tree.makeFolder(customer + "/精修");
        photos.write(tree, customer, QSize(1600, 1200));
        commands.showCustomer(customer);
        window->showFullScreenOnPrimary();
        ASSERT_TRUE(waitUntil([this] { return window->isVisible() && window->isActiveWindow(); }));
        commands.showNext(); // IMG_2
        ASSERT_TRUE(waitForShownPicture());
    }

    static QImage screen()
    {
        return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
            QImage::Format_RGB32);
    }

    PhotoCanvas *half(bool left) const { return window->compare().half(left); }

    // The photo numbers the halves show on the screen (0: none of the photos), left then right.
    std::pair<int, int> shownHalves() const
    {
        QImage shot = screen();
        auto numberOn = [&](bool left) {
            // Left of the middle: the test photos' lines meet there.
            QPoint inside = half(left)->rect().center() - QPoint(half(left)->width() / 5, 0);
            return photos.numberOf(shot.pixelColor(half(left)->mapToGlobal(inside)));
        };
        return {numberOn(true), numberOn(false)};
    }

    // Whether the screen shows photos `left` and `right` on the halves, and the outline around
    // the half named by `leftOutlined` alone (waiting for them to be drawn).
    ::testing::AssertionResult halvesShow(int left, int right, bool leftOutlined) const
    {
        auto outlined = [&](bool side) {
            QPoint band = half(side)->mapToGlobal(QPoint(-2, half(side)->height() / 2));
            return near(screen().pixelColor(band), OverviewGrid::outlineColour(), 10);
        };
        if (waitUntil([&] {
                return window->compare().isOpen() && shownHalves() == std::make_pair(left, right) &&
                       outlined(true) == leftOutlined && outlined(false) == !leftOutlined;
            }))
            return ::testing::AssertionSuccess();
        auto [seenLeft, seenRight] = shownHalves();
        return ::testing::AssertionFailure()
               << "the halves show " << seenLeft << " and " << seenRight << ", outlined "
               << (outlined(true) ? "left " : "") << (outlined(false) ? "right" : "")
               << (window->compare().isOpen() ? "" : " (closed)");
    }

    bool fullViewShows(int number) const
    {
        QWidget *canvas = screenControls.widget(mainWindow::canvas);
        return waitUntil([&] {
            return !window->compare().isOpen() &&
                   near(screen().pixelColor(
                            canvas->mapToGlobal(canvas->rect().center() - QPoint(100, 0))),
                        photos.colour(number));
        });
    }

    void clickHalf(bool left) const
    {
        QTest::mouseClick(half(left), Qt::LeftButton, {}, half(left)->rect().center());
    }
};

} // namespace

TEST_F(CompareStation, TheKeysPageTheRightHalfAndTheCommandsActOnTheOutlinedPhoto)
{
    QTest::keyClick(window, Qt::Key_C);
    ASSERT_TRUE(window->compare().isOpen());
    EXPECT_TRUE(halvesShow(2, 3, false)) << "the shown photo and the next, the right outlined";

    runCommandKey(*window, virtualKeyRight);
    EXPECT_TRUE(halvesShow(2, 4, false));
    runCommandKey(*window, virtualKeyLeft);
    runCommandKey(*window, virtualKeyLeft); // past the left-hand photo: never the same photo twice
    EXPECT_TRUE(halvesShow(2, 1, false));
    runCommandKey(*window, virtualKeyRight);
    runCommandKey(*window, virtualKeyRight);
    EXPECT_TRUE(halvesShow(2, 4, false));

    runCommandKey(*window,
                  virtualKeyEnter); // the right-hand photo is picked; the next takes its half
    EXPECT_TRUE(tree.exists(customer + "/精修/IMG_4.jpg"));
    EXPECT_TRUE(halvesShow(2, 5, false));
    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(tree.exists(customer + "/IMG_4.jpg"));
    EXPECT_TRUE(halvesShow(2, 4, false));

    clickHalf(true);
    EXPECT_TRUE(halvesShow(2, 4, true));
    runCommandKey(*window, virtualKeyRight); // the right half still pages with the left outlined
    EXPECT_TRUE(halvesShow(2, 5, true));
    runCommandKey(*window, virtualKeyEnter);
    EXPECT_TRUE(tree.exists(customer + "/精修/IMG_2.jpg"));
    EXPECT_TRUE(halvesShow(3, 5, true)) << "the next photo takes the left half";
    runCommandKey(*window, virtualKeyDelete);
    EXPECT_EQ(messages, std::vector<std::string>{"原相片禁止删除"});

    QTest::keyClick(window, Qt::Key_C);
    EXPECT_TRUE(fullViewShows(3)) << "C returns to the full view of the left-hand photo";
    QPushButton *button =
        qobject_cast<QPushButton *>(screenControls.widget(mainWindow::compareButton));
    button->click();
    EXPECT_TRUE(halvesShow(3, 4, false));
    QTest::keyClick(&window->compare(), Qt::Key_Escape);
    EXPECT_TRUE(fullViewShows(3));
}

// A pick stays in the shoot: the photo before it is compared with it, named as a pick, and each
// half's file name is text a screen reader reads.
TEST_F(CompareStation, APickIsComparedWithItsNeighbourAndEachHalfIsNamed)
{
    commands.showNext();
    commands.showNext(); // IMG_4
    commands.selectCurrent();
    ASSERT_TRUE(tree.exists(customer + "/精修/IMG_4.jpg"));
    commands.showPrevious(); // IMG_3
    QTest::keyClick(window, Qt::Key_C);
    EXPECT_TRUE(halvesShow(3, 4, false));
    auto *left = qobject_cast<QLabel *>(screenControls.widget(mainWindow::compareLeftName));
    auto *right = qobject_cast<QLabel *>(screenControls.widget(mainWindow::compareRightName));
    ASSERT_TRUE(left && right);
    EXPECT_EQ(text(mainWindow::compareLeftName), "IMG_3.jpg");
    EXPECT_EQ(text(mainWindow::compareRightName), "IMG_4.jpg  已选");
    EXPECT_EQ(right->accessibleName(), QString::fromUtf8("IMG_4.jpg  已选"));
    for (QLabel *name : {left, right}) {
        EXPECT_TRUE(name->isVisible());
        EXPECT_LE(name->fontMetrics().horizontalAdvance(name->text()), name->width());
    }
    EXPECT_EQ(text(mainWindow::positionStrip), position(4, photoCount)) << "the pick is the shown photo";
    runCommandKey(*window, virtualKeyRight);
    EXPECT_TRUE(halvesShow(3, 5, false));
    EXPECT_EQ(text(mainWindow::compareRightName), "IMG_5.jpg");
}

// C and a page turn of the right half come at once: the halves' pictures are made while the
// photos are decoded ahead, and the left half keeps what it has made when the right one pages.
TEST_F(CompareStation, TheHalvesDrawPicturesMadeAheadAndTheLeftKeepsItsZoomDecode)
{
    // Opened before any paint: the pictures are ready for the halves as they were set.
    EXPECT_TRUE(waitUntil([&] {
        QTest::keyClick(window, Qt::Key_C);
        bool ready = half(true)->fittedPictureReady() && half(false)->fittedPictureReady();
        if (!ready)
            QTest::keyClick(window, Qt::Key_C); // closed again, to try once decoded ahead
        return ready;
    })) << "the halves scale their pictures only as they draw them";
    ASSERT_TRUE(halvesShow(2, 3, false));
    ASSERT_TRUE(waitUntil([&] { return half(true)->zoomPrepared(); }));
    ASSERT_TRUE(waitUntil([&] { return half(false)->fittedPictureReady(); }));
    runCommandKey(*window, virtualKeyRight);
    EXPECT_TRUE(half(true)->zoomPrepared()) << "the left photo's full resolution was dropped";
    EXPECT_TRUE(halvesShow(2, 4, false));
}

TEST_F(CompareStation, BothHalvesZoomAndPanInStep)
{
    QTest::keyClick(window, Qt::Key_C);
    ASSERT_TRUE(halvesShow(2, 3, false));
    QTest::keyClick(window, Qt::Key_Z);
    EXPECT_EQ(half(true)->zoomPercent(), 100);
    EXPECT_EQ(half(false)->zoomPercent(), 100);
    EXPECT_EQ(half(true)->visiblePhotoRect(), half(false)->visiblePhotoRect());

    QRect before = half(false)->visiblePhotoRect();
    QPoint from = half(false)->rect().center();
    QTest::mousePress(half(false), Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(120, 80)),
                     half(false)->mapToGlobal(QPointF(from + QPoint(120, 80))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(half(false), &move);
    QTest::mouseRelease(half(false), Qt::LeftButton, {}, from + QPoint(120, 80));
    EXPECT_NE(half(false)->visiblePhotoRect(), before) << "the drag panned";
    EXPECT_EQ(half(true)->visiblePhotoRect(), half(false)->visiblePhotoRect());
    EXPECT_TRUE(halvesShow(2, 3, false)) << "a drag outlines nothing else";

    // The wheel zooms both at the pointer's place of each photo, and back out together.
    QTest::keyClick(window, Qt::Key_Z);
    EXPECT_EQ(half(true)->zoomPercent(), 0);
    QPoint at = half(true)->rect().center() - QPoint(150, 100);
    QWheelEvent wheel(QPointF(at), half(true)->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(half(true), &wheel);
    EXPECT_EQ(half(false)->zoomPercent(), 100);
    EXPECT_EQ(half(true)->visiblePhotoRect(), half(false)->visiblePhotoRect());
    runCommandKey(*window, virtualKeyRight); // a new right-hand photo: both seen whole first
    EXPECT_EQ(half(true)->zoomPercent(), 0);
    EXPECT_EQ(half(false)->zoomPercent(), 0);
}
