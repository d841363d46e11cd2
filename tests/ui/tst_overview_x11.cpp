// The overview in the full-screen station under a real X server, checked on the grabbed screen:
// flat-coloured photos in shoot order with a pick at its place, the outline where the keys put
// it, a click showing that photo in the full view, and Enter, Delete and Ctrl+Z followed by the
// grid.
#include "coloured_photos.h"
#include "host/station_keys.h"
#include "picture/thumbnail_loader.h"
#include "station_fixture.h"
#include "ui/command_hotkeys.h"
#include "ui/main_window_controls.h"
#include "ui/overview/overview_grid.h"
#include "ui/overview/overview_view.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace selvana::picture;
using namespace selvana::host;
using namespace selvana::ui;

namespace
{

constexpr int photoCount = 14;
const ColouredPhotos photos{photoCount};

class OverviewStation : public StationTest
{
  protected:
    void SetUp() override
    {
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8()); // never the tester's own cache
        StationTest::SetUp();
        for (const char *folder : {"/入库", "/精修"})
            tree.makeFolder(customer + folder);
        photos.write(tree, customer, QSize(320, 240));
        commands.showCustomer(customer);
        window->showFullScreenOnPrimary();
        ASSERT_TRUE(waitUntil([this] { return window->isVisible() && window->isActiveWindow(); }));
        ASSERT_TRUE(waitForShownPicture());
    }

    OverviewGrid *grid() const { return window->overview().grid(); }

    // The overview opened by G, every visible cell sharp.
    void openOverview()
    {
        QTest::keyClick(window, Qt::Key_G);
        ASSERT_NE(grid(), nullptr);
        ASSERT_TRUE(grid()->isVisible());
        ASSERT_TRUE(waitUntil(
            [&] {
                for (int i : grid()->visibleCells())
                    if (!grid()->thumbnails().thumbnail(i).sharp)
                        return false;
                return true;
            },
            30000));
        QApplication::processEvents();
    }

    static QImage screen()
    {
        return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
            QImage::Format_RGB32);
    }

    // A point of cell `index`'s photo on the screen, left of the middle: the test photos' lines
    // meet in the middle.
    QPoint inCell(int index) const
    {
        return grid()->mapToGlobal(grid()->cellRect(index).center() - QPoint(60, 0));
    }

    // Whether the screen shows the outline on `cell` alone (waiting for it to be drawn).
    bool outlineOn(int cell) const
    {
        return waitUntil([&] { return outlined() == std::vector<int>{cell}; });
    }

    // The cells whose outline band is drawn on the screen.
    std::vector<int> outlined() const
    {
        QImage shot = screen();
        std::vector<int> cells;
        for (int i : grid()->visibleCells()) {
            QRect cell = grid()->cellRect(i);
            QPoint band = grid()->mapToGlobal(QPoint(cell.left() + 3, cell.center().y()));
            if (near(shot.pixelColor(band), OverviewGrid::outlineColour(), 10))
                cells.push_back(i);
        }
        return cells;
    }

    // Whether the full view shows photo IMG_`number` (waiting for it to be drawn).
    bool fullViewShows(int number) const
    {
        QWidget *canvas = screenControls.widget(mainWindow::canvas);
        QPoint left = canvas->mapToGlobal(canvas->rect().center() - QPoint(100, 0));
        return waitUntil([&] {
            return !grid()->isVisible() && near(screen().pixelColor(left), photos.colour(number));
        });
    }

    QTemporaryDir cache;
};

} // namespace

TEST_F(OverviewStation, ShowsTheShootInOrderWithThePickInPlaceAndAClickShowsThatPhoto)
{
    commands.showNext();
    commands.selectCurrent(); // IMG_2 into 精修; IMG_3 shown
    openOverview();

    ASSERT_EQ(grid()->photos().size(), size_t(photoCount));
    auto cellsOutOfOrder = [&] {
        QImage shot = screen();
        std::vector<int> wrong;
        for (int i = 0; i < photoCount; ++i)
            if (!near(shot.pixelColor(inCell(i)), photos.colour(i + 1)))
                wrong.push_back(i);
        return wrong;
    };
    EXPECT_TRUE(waitUntil([&] { return cellsOutOfOrder().empty(); }))
        << "cells not showing their photo: " << ::testing::PrintToString(cellsOutOfOrder());
    EXPECT_TRUE(grid()->photos()[1].marked);
    EXPECT_TRUE(outlineOn(2));
    EXPECT_EQ(text(mainWindow::fileNameLabel), "IMG_3.jpg");

    // The keys move the outline and the session with it.
    QTest::keyClick(grid(), Qt::Key_Down);
    int below = 2 + grid()->columnCount();
    EXPECT_TRUE(outlineOn(below));
    EXPECT_EQ(shownName(), "IMG_" + std::to_string(below + 1) + ".jpg");

    // A click on the pick shows it in the full view, marked, and leaves it where it is.
    QTest::mouseClick(grid(), Qt::LeftButton, {}, grid()->cellRect(1).center());
    EXPECT_FALSE(grid()->isVisible());
    EXPECT_TRUE(fullViewShows(2));
    EXPECT_EQ(text(mainWindow::selectedMarker), "已选");
    EXPECT_EQ(text(mainWindow::fileNameLabel), "IMG_2.jpg");
    commands.selectCurrent();
    EXPECT_TRUE(tree.exists(customer + "/精修/IMG_2.jpg"));

    // G back, the outline on the pick; Esc returns to the full view of the outlined photo.
    openOverview();
    EXPECT_TRUE(outlineOn(1));
    // The station's desktop keys step cell by cell too: from IMG_3 Left reaches the pick.
    runCommandKey(*window, virtualKeyRight);
    runCommandKey(*window, virtualKeyLeft);
    EXPECT_TRUE(outlineOn(1));
    QTest::keyClick(grid(), Qt::Key_Right);
    QTest::keyClick(grid(), Qt::Key_Escape);
    EXPECT_FALSE(grid()->isVisible());
    EXPECT_TRUE(fullViewShows(3));
}

TEST_F(OverviewStation, EnterDeleteAndUndoActOnTheOutlinedPhotoAndTheGridFollows)
{
    openOverview();
    QTest::keyClick(grid(), Qt::Key_End);
    QTest::keyClick(grid(), Qt::Key_Left); // IMG_13
    QTest::keyClick(grid(), Qt::Key_Return);
    EXPECT_TRUE(tree.exists(customer + "/精修/IMG_13.jpg"));
    EXPECT_FALSE(tree.exists(customer + "/IMG_13.jpg"));
    // The pick keeps its place, marked; the outline goes on to the next photo.
    ASSERT_TRUE(waitUntil([&] { return grid()->photos()[12].marked; }));
    EXPECT_TRUE(outlineOn(13));
    EXPECT_EQ(shownName(), "IMG_14.jpg");

    // Delete on the pick takes it back into the shoot, outlined at its place.
    QTest::keyClick(grid(), Qt::Key_Left);
    QTest::keyClick(grid(), Qt::Key_Delete);
    EXPECT_TRUE(tree.exists(customer + "/IMG_13.jpg"));
    EXPECT_FALSE(tree.exists(customer + "/精修/IMG_13.jpg"));
    EXPECT_FALSE(grid()->photos()[12].marked);
    EXPECT_TRUE(outlineOn(12));

    // Undone twice: picked again, then back in the shoot.
    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(tree.exists(customer + "/精修/IMG_13.jpg"));
    EXPECT_TRUE(grid()->photos()[12].marked);
    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(tree.exists(customer + "/IMG_13.jpg"));
    EXPECT_FALSE(grid()->photos()[12].marked);
    EXPECT_TRUE(outlineOn(12));

    QTest::keyClick(window, Qt::Key_G);
    EXPECT_FALSE(grid()->isVisible());
    EXPECT_TRUE(fullViewShows(13));
    EXPECT_TRUE(messages.empty());
}
