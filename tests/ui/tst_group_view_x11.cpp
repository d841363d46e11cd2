// Look-alike shots in the full-screen station under a real X server: generated bursts on disk,
// grouped from the overview's cells, joined there by a band; S shows the shown photo's burst side
// by side (names, focus, pick and take-back, the sharpest mark, zoom and pan in step) and says
// so when a photo has no look-alikes.
#include "burst_scenes.h"
#include "colour_near.h"
#include "host/station_keys.h"
#include "picture/look_alike_grouper.h"
#include "station_fixture.h"
#include "ui/canvas/photo_canvas.h"
#include "ui/command_hotkeys.h"
#include "ui/group/group_view.h"
#include "ui/main_window_controls.h"
#include "ui/overview/overview_grid.h"
#include "ui/overview/overview_view.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <set>

using namespace selvana::host;
using namespace selvana::picture;
using namespace selvana::ui;

namespace
{

// IMG_1–4 one pose (IMG_1 the only sharp shot), IMG_5–10 another, IMG_11 a scene of its own.
struct Shot {
    uint32_t scene;
    int blur;
};
const Shot shots[] = {{11, 0}, {11, 3}, {11, 3}, {11, 3}, {12, 0}, {12, 0},
                      {12, 0}, {12, 0}, {12, 0}, {12, 0}, {13, 0}};
constexpr int shotCount = int(std::size(shots));

const std::vector<LookAlikeGroup> bursts = {{0, 4}, {4, 6}};

// The shoot on disk and the customer logged in; the overview not opened.
class BurstStation : public StationTest
{
  protected:
    void SetUp() override
    {
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8()); // never the tester's own cache
        StationTest::SetUp();
        tree.makeFolder(customer + "/精修");
        for (int i = 0; i < shotCount; ++i) {
            QImage shot = BurstScene(shots[i].scene, QSize(640, 427))
                              .shot(QPoint(i % 3 - 1, i % 2 + 1), 0.95 + 0.02 * (i % 5),
                                    uint32_t(i), shots[i].blur);
            std::string path = tree.path(customer + "/IMG_" + std::to_string(i + 1) + ".jpg");
            ASSERT_TRUE(shot.save(QString::fromStdString(path), "JPG", 92));
        }
        commands.showCustomer(customer);
        window->showFullScreenOnPrimary();
        ASSERT_TRUE(waitUntil([this] { return window->isVisible() && window->isActiveWindow(); }));
    }

    bool groupsMade() const
    {
        return waitUntil(
            [&] { return !window->lookAlikes().busy() && window->lookAlikes().groups() == bursts; },
            30000);
    }

    QLabel *note() const
    {
        return window->findChild<QLabel *>(QString::fromUtf8(mainWindow::groupNote.name));
    }

    GroupView &group() const { return window->group(); }
    OverviewGrid *grid() const { return window->overview().grid(); }

    std::string tileName(int i) const { return group().tileName(i)->text().toStdString(); }

    QTemporaryDir cache;
};

// The overview open, its cells' pictures handed to the grouper too.
class GroupStation : public BurstStation
{
  protected:
    void SetUp() override
    {
        BurstStation::SetUp();
        QTest::keyClick(window, Qt::Key_G);
        ASSERT_TRUE(groupsMade()) << "groups: " << window->lookAlikes().groups().size();
    }
};

} // namespace

TEST_F(GroupStation, TheOverviewJoinsAGroupsCellsByABand)
{
    ASSERT_TRUE(waitUntil([&] { return grid()->groups().size() == 2; }));
    QApplication::processEvents();
    QImage shot = grid()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    auto bandAt = [&](int cell, int x) {
        QRect rect = grid()->cellRect(cell);
        return near(shot.pixelColor(rect.left() + x, rect.top() + 3),
                    OverviewGrid::groupBandColour(), 8);
    };
    // Across cells 1–3 and the gaps between them; not past the group's last cell, nor on a
    // photo alone (cell 0 bears the outline).
    for (int cell : {1, 2, 3, 5, 6})
        for (int x : {1, grid()->cellRect(cell).width() / 2})
            EXPECT_TRUE(bandAt(cell, x)) << "cell " << cell << " at " << x;
    EXPECT_FALSE(bandAt(3, grid()->cellRect(3).width() - 2)) << "the band ran into the next group";
    EXPECT_FALSE(bandAt(10, grid()->cellRect(10).width() / 2)) << "a photo alone is banded";
    // The size tag in the first cell's bottom-right corner, on the band's colour.
    auto tagPixels = [&](int cell) {
        QRect rect = grid()->cellRect(cell);
        int count = 0;
        for (int y = rect.bottom() - 40; y < rect.bottom(); ++y)
            for (int x = rect.right() - 80; x < rect.right(); ++x)
                count += near(shot.pixelColor(x, y), OverviewGrid::groupBandColour(), 8);
        return count;
    };
    EXPECT_GT(tagPixels(4), 200);
    EXPECT_EQ(tagPixels(5), 0);
    EXPECT_EQ(OverviewGrid::groupTag(3), QString::fromUtf8("3张"));
}

TEST_F(GroupStation, SShowsTheBurstSideBySideFocusPickAndZoomInStep)
{
    QTest::keyClick(grid(), Qt::Key_Escape);
    ASSERT_EQ(window->openView(), nullptr);
    commands.showNext(); // IMG_2
    QTest::keyClick(window, Qt::Key_S);
    ASSERT_TRUE(group().isVisible());
    ASSERT_EQ(group().tileCount(), 4);
    EXPECT_EQ(group().focused(), 1);
    std::vector<QRect> placed;
    for (int i = 0; i < 4; ++i) {
        std::string name = "IMG_" + std::to_string(i + 1) + ".jpg";
        EXPECT_EQ(tileName(i), name);
        EXPECT_EQ(group().tileName(i)->accessibleName().toStdString(), name);
        QRect tile = group().tile(i)->geometry();
        EXPECT_TRUE(group().rect().contains(tile)) << "tile " << i << " off the screen";
        for (QRect other : placed)
            EXPECT_FALSE(other.intersects(tile)) << "tile " << i << " overlaps another";
        placed.push_back(tile);
        EXPECT_TRUE(waitUntil([&] {
            return window->services().pictures.showsPhotoOn(group().tile(i),
                                                            tree.path(customer + "/" + name));
        }));
    }
    // The sharp shot alone bears the mark (once every shot's thumbnail made ahead is measured,
    // not the overview's cell pictures: it may come while the view is open).
    EXPECT_TRUE(waitUntil([&] { return group().tileSharpestMark(0)->isVisible(); }));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(group().tileSharpestMark(i)->isVisible(), i == 0) << "tile " << i;

    // The station's command keys: the focus moves (the shown photo with it), stopping at the end.
    for (int i = 0; i < 3; ++i)
        runCommandKey(*window, virtualKeyRight);
    EXPECT_EQ(group().focused(), 3);
    runCommandKey(*window, virtualKeyLeft);
    EXPECT_EQ(group().focused(), 2);
    EXPECT_EQ(shownName(), "IMG_3.jpg");

    // Return picks the focused shot; the view stays on it, its tile marked.
    runCommandKey(*window, virtualKeyEnter);
    EXPECT_TRUE(tree.exists(customer + "/精修/IMG_3.jpg"));
    EXPECT_FALSE(tree.exists(customer + "/IMG_3.jpg"));
    EXPECT_TRUE(group().isVisible());
    EXPECT_EQ(group().focused(), 2);
    EXPECT_EQ(shownName(), "IMG_3.jpg");
    EXPECT_EQ(tileName(2), "IMG_3.jpg  已选");
    EXPECT_EQ(tileName(1), "IMG_2.jpg");
    // Delete on a shot not picked deletes nothing; on the pick it takes it back.
    runCommandKey(*window, virtualKeyLeft);
    runCommandKey(*window, virtualKeyDelete);
    EXPECT_TRUE(tree.exists(customer + "/IMG_2.jpg"));
    runCommandKey(*window, virtualKeyRight);
    runCommandKey(*window, virtualKeyDelete);
    EXPECT_TRUE(tree.exists(customer + "/IMG_3.jpg"));
    EXPECT_FALSE(tree.exists(customer + "/精修/IMG_3.jpg"));
    EXPECT_EQ(tileName(2), "IMG_3.jpg");
    EXPECT_EQ(group().focused(), 2);

    // Z: every tile at 100 % on the same place; a drag on one pans them all. (A tile zooms its
    // decoded picture, not the cell's stand-in: wait for them, as a customer would see them.)
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(waitUntil([&] {
            return window->services().pictures.showsPhotoOn(
                group().tile(i), tree.path(customer + "/IMG_" + std::to_string(i + 1) + ".jpg"));
        }));
    QTest::keyClick(window, Qt::Key_Z);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(group().tile(i)->zoomPercent(), 100) << "tile " << i;
        EXPECT_EQ(group().tile(i)->visiblePhotoRect(), group().tile(2)->visiblePhotoRect());
    }
    PhotoCanvas *dragged = group().tile(0);
    QRect before = dragged->visiblePhotoRect();
    QPoint from = dragged->rect().center();
    QTest::mousePress(dragged, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(90, 60)),
                     dragged->mapToGlobal(QPointF(from + QPoint(90, 60))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dragged, &move);
    QTest::mouseRelease(dragged, Qt::LeftButton, {}, from + QPoint(90, 60));
    EXPECT_NE(dragged->visiblePhotoRect(), before) << "the drag panned";
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(group().tile(i)->visiblePhotoRect(), dragged->visiblePhotoRect()) << i;
    EXPECT_EQ(group().focused(), 2) << "a drag moves no focus";

    // S again: the full view of the focused shot.
    QTest::keyClick(window, Qt::Key_S);
    EXPECT_FALSE(group().isVisible());
    EXPECT_EQ(window->openView(), nullptr);
    EXPECT_EQ(shownName(), "IMG_3.jpg");
    EXPECT_TRUE(waitForShownPicture());
    EXPECT_TRUE(messages.empty());
}

TEST_F(GroupStation, APhotoAloneGetsANoteAndNoView)
{
    QTest::keyClick(grid(), Qt::Key_End); // IMG_11, a scene of its own
    QTest::keyClick(grid(), Qt::Key_Escape);
    ASSERT_EQ(shownName(), "IMG_11.jpg");
    ASSERT_TRUE(waitUntil([&] { return window->lookAlikes().settledAround(10); }, 30000));
    QTest::keyClick(window, Qt::Key_S);
    EXPECT_FALSE(group().isVisible());
    EXPECT_EQ(window->openView(), nullptr);
    QLabel *note = this->note();
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text().toStdString(), GroupView::noGroupNote);
    EXPECT_TRUE(waitUntil([&] { return !note->isVisible(); }, 5000)) << "the note stays";

    // Six tiles, every one of them sharp in the end (none starved by the pictures' budget); Esc
    // from the side-by-side view goes back to the full view of the focused shot.
    commands.showPrevious(); // IMG_10
    QTest::keyClick(window, Qt::Key_S);
    ASSERT_TRUE(group().isVisible());
    ASSERT_EQ(group().tileCount(), 6);
    EXPECT_EQ(group().focused(), 5);
    for (int i = 0; i < 6; ++i) {
        EXPECT_FALSE(group().tileSharpestMark(i)->isVisible()) << "all as sharp: no mark";
        std::string path = tree.path(customer + "/IMG_" + std::to_string(i + 5) + ".jpg");
        EXPECT_TRUE(waitUntil(
            [&] { return window->services().pictures.showsPhotoOn(group().tile(i), path); }, 15000))
            << "tile " << i << " never sharp";
    }
    runCommandKey(*window, virtualKeyLeft);
    QTest::keyClick(group().focusWidget() ? group().focusWidget() : &group(), Qt::Key_Escape);
    EXPECT_FALSE(group().isVisible());
    EXPECT_EQ(shownName(), "IMG_9.jpg");
}

// The thumbnails made ahead make the groups: S right after the login finds the burst, the
// overview never opened. Until they are made, the note says the look-alikes are still being
// found, never that there are none.
TEST_F(BurstStation, SFindsTheBurstWithoutTheOverview)
{
    ASSERT_EQ(shownName(), "IMG_1.jpg");
    QTest::keyClick(window, Qt::Key_S);
    if (!group().isVisible())
        EXPECT_EQ(note()->text().toStdString(), GroupView::stillGroupingNote);
    else
        QTest::keyClick(window, Qt::Key_S);
    ASSERT_TRUE(groupsMade()) << "groups: " << window->lookAlikes().groups().size();
    EXPECT_EQ(window->overview().grid(), nullptr) << "the overview was opened";
    QTest::keyClick(window, Qt::Key_S);
    ASSERT_TRUE(group().isVisible());
    EXPECT_EQ(group().tileCount(), 4);
    EXPECT_EQ(group().focused(), 0);
    EXPECT_EQ(group().tileSharpestMark(0)->isVisible(), true);
    // Measured and alone: the note says so. The bursts may be known before the maker reaches
    // the last photo, which is then still being looked at.
    QTest::keyClick(window, Qt::Key_S);
    ASSERT_TRUE(waitUntil([&] { return window->lookAlikes().settledAround(10); }, 30000));
    session.showOverviewEntry(10); // IMG_11, a scene of its own
    QTest::keyClick(window, Qt::Key_S);
    EXPECT_FALSE(group().isVisible());
    EXPECT_EQ(note()->text().toStdString(), GroupView::noGroupNote);
}

// S in the overview: the photos marked 候选 side by side, whatever groups they are in.
TEST_F(GroupStation, SInTheOverviewShowsThePhotosMarked)
{
    struct Case {
        std::vector<int> marked; // photo numbers
        int outlined;            // the overview's outline
        int focus;               // the tile focused; -1: no view, the note
    } cases[] = {
        {{3, 7, 11}, 7, 1}, // the outline among them
        {{2, 9}, 1, 0},     // not among them: the first
        {{1, 2, 5, 6, 10, 11}, 11, 5},
        {{4}, 4, -1},                   // too few
        {{1, 2, 3, 4, 5, 6, 7}, 1, -1}, // too many
    };
    auto name = [](int number) { return "IMG_" + std::to_string(number) + ".jpg"; };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.marked.size() << " marked, outline on " << c.outlined);
        for (const std::string &mark : std::set<std::string>(session.shortlist().marks()))
            session.shortlist().unmark(mark);
        for (int number : c.marked)
            session.shortlist().mark(name(number));
        ASSERT_TRUE(window->overview().isOpen());
        session.showOverviewEntry(c.outlined - 1);
        ASSERT_EQ(shownName(), name(c.outlined));
        QTest::keyClick(window, Qt::Key_S);
        if (c.focus < 0) {
            EXPECT_FALSE(group().isVisible());
            EXPECT_TRUE(window->overview().isOpen());
            EXPECT_TRUE(note()->isVisible());
            EXPECT_EQ(note()->text().toStdString(), GroupView::chooseNote);
            continue;
        }
        ASSERT_TRUE(group().isVisible());
        EXPECT_TRUE(group().showsChosen());
        ASSERT_EQ(group().tileCount(), int(c.marked.size()));
        for (size_t i = 0; i < c.marked.size(); ++i) {
            EXPECT_EQ(tileName(int(i)), name(c.marked[i]));
            EXPECT_FALSE(group().tileSharpestMark(int(i))->isVisible());
        }
        EXPECT_EQ(group().focused(), c.focus);
        EXPECT_EQ(shownName(), name(c.marked[size_t(c.focus)]));
        // Right moves the focus; S goes back to the overview, outlined on the focused photo.
        runCommandKey(*window, virtualKeyRight);
        int focused = group().focused();
        QTest::keyClick(window, Qt::Key_S);
        EXPECT_FALSE(group().isVisible());
        ASSERT_TRUE(window->overview().isOpen());
        EXPECT_EQ(grid()->current(), c.marked[size_t(focused)] - 1);
    }
}

// The commands of the side-by-side view act on the chosen photos as on a burst; Esc goes back to
// the overview.
TEST_F(GroupStation, ChosenPhotosPickMarkAndZoomAsABurst)
{
    for (const char *mark : {"IMG_2.jpg", "IMG_6.jpg", "IMG_11.jpg"})
        session.shortlist().mark(mark);
    session.showOverviewEntry(5); // IMG_6
    QTest::keyClick(window, Qt::Key_S);
    ASSERT_TRUE(group().isVisible());
    ASSERT_EQ(group().focused(), 1);
    runCommandKey(*window, virtualKeyEnter);
    EXPECT_TRUE(tree.exists(customer + "/精修/IMG_6.jpg"));
    EXPECT_EQ(tileName(1), "IMG_6.jpg  已选");
    EXPECT_TRUE(group().isVisible());
    runCommandKey(*window, virtualKeyDelete);
    EXPECT_TRUE(tree.exists(customer + "/IMG_6.jpg"));
    runCommandKey(*window, virtualKeyRight); // IMG_11
    QTest::keyClick(window, Qt::Key_F);
    EXPECT_FALSE(session.shortlist().isMarked("IMG_11.jpg"));
    EXPECT_TRUE(group().isVisible());
    EXPECT_EQ(group().tileCount(), 3) << "a tile unmarked stays until the view closes";
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(waitUntil([&] {
            return window->services().pictures.showsPhotoOn(
                group().tile(i), tree.path(customer + "/" + tileName(i)));
        }));
    QTest::keyClick(window, Qt::Key_Z);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(group().tile(i)->zoomPercent(), 100) << "tile " << i;
        EXPECT_EQ(group().tile(i)->visiblePhotoRect(), group().tile(2)->visiblePhotoRect());
    }
    QTest::keyClick(group().focusWidget() ? group().focusWidget() : &group(), Qt::Key_Escape);
    EXPECT_FALSE(group().isVisible());
    ASSERT_TRUE(window->overview().isOpen());
    EXPECT_EQ(grid()->current(), 10);
    EXPECT_EQ(shownName(), "IMG_11.jpg");
    EXPECT_TRUE(messages.empty());
}
