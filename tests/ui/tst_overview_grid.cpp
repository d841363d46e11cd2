// The overview grid as the customer sees it: flat-coloured photos drawn in the order given, the
// outline where the keys put it, a click naming its cell, the grid following a changed list, and
// the shared thumbnail cache used when fresh and passed over when stale. Pixels of the grabbed
// widget, real JPEG files.
#include "colour_near.h"
#include "photo_tree.h"
#include "picture/thumbnail_loader.h"
#include "picture/thumbnail_store.h"
#include "ui/overview/overview_grid.h"
#include "wait.h"

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace selvana::picture;
using namespace selvana::ui;

namespace
{

QColor photoColour(int index)
{
    return QColor::fromHsv(index * 360 / 14 % 360, 255, 220);
}

class OverviewGridTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        savedCache_ = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", cache_.path().toUtf8()); // never the tester's own cache
    }
    void TearDown() override
    {
        grid.reset();
        qputenv("XDG_CACHE_HOME", savedCache_);
    }

    // `count` flat-coloured photos, landscape and portrait in turn, named so that their order
    // by name is not the order given.
    void writePhotos(int count)
    {
        for (int i = 0; i < count; ++i) {
            QImage image(i % 2 ? QSize(400, 600) : QSize(600, 400), QImage::Format_RGB32);
            image.fill(photoColour(i));
            std::string path = tree.path("shot_" + std::to_string(count - i) + ".jpg");
            ASSERT_TRUE(image.save(QString::fromStdString(path), "JPG", 95));
            photos.push_back({path, i == 3});
        }
    }

    // The grid at 1280x720 (six columns of 213 pixels, five rows fill it), every cell sharp.
    void showGrid()
    {
        grid = std::make_unique<OverviewGrid>(tree.root());
        grid->resize(1280, 720);
        grid->setPhotos(photos);
        grid->show();
        ASSERT_TRUE(allSharp());
    }

    bool allSharp()
    {
        return waitUntil(
            [&] {
                for (int i : grid->visibleCells()) {
                    ThumbnailLoader::Thumbnail t = grid->thumbnails().thumbnail(i);
                    if (!t.sharp && !t.unshowable)
                        return false;
                }
                return true;
            },
            30000);
    }

    QImage shot() const { return grid->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // The colour in the middle of cell `index`, and on its outline's band.
    QColor middleOf(const QImage &image, int index) const
    {
        return image.pixelColor(grid->cellRect(index).center());
    }
    QColor outlineOf(const QImage &image, int index) const
    {
        QRect cell = grid->cellRect(index);
        return image.pixelColor(cell.left() + 3, cell.center().y());
    }
    // The cells whose outline band is drawn.
    std::vector<int> outlined() const
    {
        QImage image = shot();
        std::vector<int> cells;
        for (int i : grid->visibleCells())
            if (near(outlineOf(image, i), OverviewGrid::outlineColour(), 10))
                cells.push_back(i);
        return cells;
    }

    PhotoTree tree;
    std::vector<OverviewPhoto> photos;
    std::unique_ptr<OverviewGrid> grid;

  private:
    QTemporaryDir cache_;
    QByteArray savedCache_;
};

} // namespace

TEST_F(OverviewGridTest, DrawsThePhotosInTheOrderGivenWithNumbersAndBadges)
{
    writePhotos(14);
    showGrid();
    EXPECT_EQ(grid->columnCount(), 6);
    QImage image = shot();
    for (int i = 0; i < 14; ++i)
        EXPECT_TRUE(near(middleOf(image, i), photoColour(i)))
            << "cell " << i << " shows " << middleOf(image, i).name().toStdString();
    // The number sits on a dark backing in the picture's bottom-left corner: light strokes on
    // dark, where the photo's own colour would be (the only light grey in the cell).
    for (int i : {0, 1, 13}) {
        QRect cell = grid->cellRect(i);
        int light = 0, dark = 0;
        for (int y = cell.top(); y < cell.bottom(); ++y)
            for (int x = cell.left(); x < cell.right(); ++x) {
                QColor c = image.pixelColor(x, y);
                light += c.lightness() > 200 && c.saturation() < 40;
                dark += c.lightness() < 40 && !near(c, Qt::black, 2);
            }
        EXPECT_GT(light, 15) << "no number drawn in cell " << i;
        EXPECT_GT(dark, 30) << "no backing under the number of cell " << i;
    }
    // The 已选 badge: its red backing on the marked photo's cell only.
    auto redPixels = [&](int index) {
        QRect cell = grid->cellRect(index);
        int red = 0;
        for (int y = cell.top(); y < cell.top() + cell.height() / 3; ++y)
            for (int x = cell.center().x(); x < cell.right(); ++x)
                red += near(image.pixelColor(x, y), QColor(200, 20, 20), 12);
        return red;
    };
    EXPECT_GT(redPixels(3), 100);
    EXPECT_EQ(redPixels(2), 0);
    EXPECT_EQ(redPixels(4), 0);
    EXPECT_EQ(outlined(), std::vector<int>{0});
}

TEST_F(OverviewGridTest, KeysMoveTheOutlineAndAskForCommands)
{
    writePhotos(14);
    showGrid();
    struct Step {
        int key;
        Qt::KeyboardModifiers modifiers;
        int outlined;
    };
    // Six columns: 0-5, 6-11, 12-13.
    const Step steps[] = {
        {Qt::Key_Right, {}, 1}, {Qt::Key_Down, {}, 7},   {Qt::Key_Down, {}, 13},
        {Qt::Key_Down, {}, 13}, {Qt::Key_Right, {}, 13}, {Qt::Key_Up, {}, 7},
        {Qt::Key_Left, {}, 6},  {Qt::Key_Left, {}, 5},   {Qt::Key_Up, {}, 5},
        {Qt::Key_Home, {}, 0},  {Qt::Key_Left, {}, 0},   {Qt::Key_End, {}, 13},
    };
    for (const Step &step : steps) {
        QTest::keyClick(grid.get(), Qt::Key(step.key), step.modifiers);
        EXPECT_EQ(grid->current(), step.outlined) << "after key " << step.key;
        EXPECT_EQ(outlined(), std::vector<int>{step.outlined}) << "after key " << step.key;
    }

    QTest::keyClick(grid.get(), Qt::Key_Left);
    QSignalSpy select(grid.get(), &OverviewGrid::selectRequested);
    QSignalSpy remove(grid.get(), &OverviewGrid::deleteRequested);
    QSignalSpy undo(grid.get(), &OverviewGrid::undoRequested);
    QSignalSpy close(grid.get(), &OverviewGrid::closeRequested);
    QTest::keyClick(grid.get(), Qt::Key_Return);
    QTest::keyClick(grid.get(), Qt::Key_Delete);
    QTest::keyClick(grid.get(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(grid.get(), Qt::Key_Z); // Z alone is no undo
    QTest::keyClick(grid.get(), Qt::Key_G);
    QTest::keyClick(grid.get(), Qt::Key_Escape);
    ASSERT_EQ(select.size(), 1);
    EXPECT_EQ(select[0][0].toInt(), 12);
    ASSERT_EQ(remove.size(), 1);
    EXPECT_EQ(remove[0][0].toInt(), 12);
    EXPECT_EQ(undo.size(), 1);
    EXPECT_EQ(close.size(), 2);
}

TEST_F(OverviewGridTest, AClickNamesItsCell)
{
    writePhotos(14);
    showGrid();
    QSignalSpy activated(grid.get(), &OverviewGrid::activated);
    QImage image = shot();
    for (int index : {9, 0, 13}) {
        // Found by its colour on the screen, not by the grid's own geometry.
        QPoint at;
        for (int y = 0; y < image.height() && at.isNull(); y += 7)
            for (int x = 0; x < image.width() && at.isNull(); x += 7)
                if (near(image.pixelColor(x, y), photoColour(index), 6))
                    at = QPoint(x, y);
        ASSERT_FALSE(at.isNull()) << "photo " << index << " not on the screen";
        QTest::mouseClick(grid.get(), Qt::LeftButton, {}, at);
        ASSERT_FALSE(activated.isEmpty());
        EXPECT_EQ(activated.takeLast()[0].toInt(), index);
        EXPECT_EQ(outlined(), std::vector<int>{index});
    }
    QTest::mouseClick(grid.get(), Qt::LeftButton, {}, QPoint(1000, 700)); // below the last row
    EXPECT_TRUE(activated.isEmpty());
}

TEST_F(OverviewGridTest, FollowsAChangedListAndScrolls)
{
    writePhotos(40);
    grid = std::make_unique<OverviewGrid>(tree.root());
    grid->resize(1280, 720);
    grid->setPhotos(photos);
    grid->show();
    grid->setCurrent(4);

    // A photo before the outlined one left the list: the outline stays on its photo.
    std::vector<OverviewPhoto> fewer = photos;
    fewer.erase(fewer.begin() + 2);
    grid->setPhotos(fewer);
    EXPECT_EQ(grid->current(), 3);
    // The outlined photo itself left: the next one takes its place.
    fewer.erase(fewer.begin() + 3);
    grid->setPhotos(fewer);
    EXPECT_EQ(grid->current(), 3);
    EXPECT_EQ(grid->photos()[3].path, photos[5].path);
    // The last photo outlined and then gone: the outline goes to the new last.
    grid->setCurrent(37);
    fewer.pop_back();
    grid->setPhotos(fewer);
    EXPECT_EQ(grid->current(), 36);
    EXPECT_GT(grid->cellRect(0).top(), -1000); // scrolled down to it, within the list
    EXPECT_LT(grid->cellRect(0).top(), 0);

    // Back to the top, then the wheel a notch down: one row scrolls away, and the outline moves
    // onto a row still on the screen.
    grid->setPhotos(photos);
    grid->setCurrent(0);
    ASSERT_EQ(grid->cellRect(0).top(), 0);
    QWheelEvent wheel(QPointF(100, 100), grid->mapToGlobal(QPointF(100, 100)), {}, {0, -120},
                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid.get(), &wheel);
    EXPECT_EQ(grid->cellRect(0).top(), -grid->cellRect(0).height());
    EXPECT_EQ(grid->current(), 6);
    EXPECT_EQ(grid->visibleCells().front(), 6);
    ASSERT_TRUE(allSharp());
    QImage image = shot();
    for (int i : {6, 11, 12, 23})
        EXPECT_TRUE(near(middleOf(image, i), photoColour(i))) << "cell " << i;
}

// The canvas area of full-screen stations: whole cells fill it, no band left black, at least
// as many cells as a 1920 screen showed before (eighteen).
TEST_F(OverviewGridTest, WholeCellsFillTheScreenAtEverySize)
{
    writePhotos(120);
    grid = std::make_unique<OverviewGrid>(tree.root());
    grid->setPhotos(photos);
    grid->show();
    const QSize areas[] = {{1920, 1048}, {1366, 736}, {1024, 736}, {1280, 992}, {3840, 2128}};
    for (QSize area : areas) {
        SCOPED_TRACE(QString("%1x%2").arg(area.width()).arg(area.height()).toStdString());
        grid->resize(area);
        ASSERT_TRUE(waitUntil([&] { return grid->size() == area; }));
        grid->setCurrent(0);
        std::vector<int> visible = grid->visibleCells();
        int whole = 0;
        QRect covered;
        for (int i : visible)
            if (grid->rect().contains(grid->cellRect(i))) {
                ++whole;
                covered |= grid->cellRect(i);
            }
        EXPECT_EQ(whole, int(visible.size())) << "a cell cut by the grid's edge";
        EXPECT_GE(whole, 18);
        // The few pixels a division leaves over, no more, lie outside the cells.
        EXPECT_LE(area.width() - covered.width(), grid->columnCount());
        EXPECT_LE(area.height() - covered.height(), grid->rowsPerScreen());
        QSize cell = grid->cellRect(0).size();
        EXPECT_GT(cell.height() * 10, cell.width() * 6) << "cells too flat for a landscape photo";
        EXPECT_LT(cell.height() * 10, cell.width() * 9) << "cells too tall";
    }
    // Drawn: the bottom row shows its photos, not black.
    grid->resize(1920, 1048);
    grid->setCurrent(0);
    ASSERT_TRUE(allSharp());
    QImage image = shot();
    int last = grid->visibleCells().back();
    for (int i = last - grid->columnCount() + 1; i <= last; ++i)
        EXPECT_TRUE(near(middleOf(image, i), photoColour(i))) << "cell " << i;
    EXPECT_EQ(grid->cellRect(last).bottom(),
              grid->rowsPerScreen() * grid->cellRect(0).height() - 1);
}

// Page Down and Page Up move a screen: the outline a screen's cells on (stopping at the last
// photo), the view a screen of whole rows.
TEST_F(OverviewGridTest, PageKeysMoveAScreen)
{
    writePhotos(80);
    showGrid();
    ASSERT_EQ(grid->columnCount(), 6);
    ASSERT_EQ(grid->rowsPerScreen(), 5); // fourteen rows in all, a screen of thirty cells
    int rowHeight = grid->cellRect(0).height();
    QTest::keyClick(grid.get(), Qt::Key_Right);
    struct Step {
        int key;
        int outlined;
        int firstVisible;
    };
    const Step steps[] = {
        {Qt::Key_PageDown, 31, 30}, {Qt::Key_PageDown, 61, 54}, {Qt::Key_PageDown, 79, 54},
        {Qt::Key_PageUp, 49, 24},   {Qt::Key_PageUp, 19, 0},    {Qt::Key_PageUp, 1, 0},
    };
    for (const Step &step : steps) {
        QTest::keyClick(grid.get(), Qt::Key(step.key));
        EXPECT_EQ(grid->current(), step.outlined) << "after key " << step.key;
        EXPECT_EQ(grid->visibleCells().front(), step.firstVisible) << "after key " << step.key;
        EXPECT_EQ(grid->cellRect(grid->visibleCells().front()).top(), 0) << "a row cut";
        EXPECT_EQ(grid->cellRect(step.outlined).top() % rowHeight, 0);
        EXPECT_EQ(outlined(), std::vector<int>{step.outlined}) << "after key " << step.key;
    }

    // A pick taken back (or made) on the second screen: the grid keeps its place.
    QTest::keyClick(grid.get(), Qt::Key_PageDown);
    ASSERT_EQ(grid->visibleCells().front(), 30);
    std::vector<OverviewPhoto> taken = photos;
    taken[31].marked = !taken[31].marked;
    grid->setPhotos(taken);
    EXPECT_EQ(grid->visibleCells().front(), 30);
    EXPECT_EQ(grid->current(), 31);
}

// The cells are only painted: a screen reader (or a desktop test driver) reads them through the
// grid's accessible interface, the cells on the screen in reading order, named as drawn.
TEST_F(OverviewGridTest, AScreenReaderReadsTheCellsOnTheScreen)
{
    writePhotos(40); // photo 4 (index 3) chosen
    photos[5].favourite = true;
    tree.writeFile("\xb3\xc2.jpg", jpegBytes(QSize(60, 40), Qt::red));
    photos[7].path = tree.path("\xb3\xc2.jpg"); // a name in code page 936: 陈
    showGrid();
    grid->setFocus();
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(grid.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    ASSERT_EQ(list->childCount(), 30) << "a screen of 30 cells";
    auto name = [&](int child) {
        return list->child(child)->text(QAccessible::Name).toStdString();
    };
    EXPECT_EQ(name(0), "1 shot_40.jpg");
    EXPECT_EQ(name(3), "4 shot_37.jpg 已选");
    EXPECT_EQ(name(5), "6 shot_35.jpg 候选");
    EXPECT_EQ(name(7), "8 陈.jpg");
    for (int child : {0, 13, 29}) {
        QAccessibleInterface *cell = list->child(child);
        EXPECT_EQ(list->indexOfChild(cell), child);
        QRect onScreen(grid->mapToGlobal(grid->cellRect(child).topLeft()),
                       grid->cellRect(child).size());
        EXPECT_EQ(cell->rect(), onScreen) << child;
        EXPECT_EQ(list->childAt(onScreen.center().x(), onScreen.center().y()), cell) << child;
        EXPECT_EQ(cell->state().selected, child == 0) << child;
    }

    // The outline and the screen move: the reader follows.
    QTest::keyClick(grid.get(), Qt::Key_PageDown);
    ASSERT_EQ(grid->current(), 30);
    EXPECT_EQ(list->childCount(), 28) << "the last screen: rows 3 to 7";
    EXPECT_EQ(name(0), "13 shot_28.jpg");
    ASSERT_NE(list->focusChild(), nullptr);
    EXPECT_EQ(list->focusChild()->text(QAccessible::Name).toStdString(), "31 shot_10.jpg");
    EXPECT_TRUE(list->focusChild()->state().focused);
}

TEST_F(OverviewGridTest, UsesTheSharedCacheOnlyWhileFresh)
{
    writePhotos(3);
    showGrid();
    ThumbnailStore store(tree.root());
    for (const OverviewPhoto &photo : photos)
        EXPECT_TRUE(waitUntil([&] { return !store.load(photo.path, 256).isNull(); })) << photo.path;

    // Another program left a fresh thumbnail of its own for photo 1: a new grid shows it.
    struct stat photo {
    };
    ::stat(photos[1].path.c_str(), &photo);
    QImage other(256, 171, QImage::Format_RGB32);
    other.fill(Qt::white);
    ASSERT_TRUE(store.save(photos[1].path, 256, other, photo.st_mtim.tv_sec));
    showGrid();
    EXPECT_TRUE(near(middleOf(shot(), 1), Qt::white));

    // The photo changed since: that thumbnail is stale, and the photo itself is shown again.
    timespec later[2] = {{photo.st_mtim.tv_sec + 5, 0}, {photo.st_mtim.tv_sec + 5, 0}};
    ::utimensat(AT_FDCWD, photos[1].path.c_str(), later, 0);
    grid = std::make_unique<OverviewGrid>(tree.root());
    grid->resize(1280, 720);
    grid->setPhotos(photos);
    grid->show();
    ASSERT_TRUE(waitUntil([&] { return near(middleOf(shot(), 1), photoColour(1)); }, 30000));
}

TEST_F(OverviewGridTest, AFileThatIsNoPhotoKeepsItsPlace)
{
    writePhotos(3);
    tree.writeFile("notes.jpg", "not a JPEG at all");
    photos.insert(photos.begin() + 1, {tree.path("notes.jpg"), false});
    showGrid(); // every cell comes to rest, this one without a picture
    EXPECT_TRUE(grid->thumbnails().thumbnail(1).unshowable);
    QImage image = shot();
    EXPECT_TRUE(near(middleOf(image, 0), photoColour(0)));
    EXPECT_TRUE(near(middleOf(image, 2), photoColour(1)));
    for (int i : {0, 1, 2, 3})
        EXPECT_FALSE(near(middleOf(image, 1), photoColour(i)));
}

TEST_F(OverviewGridTest, APhotoChangedSinceIsShownAnewWhenTheGridOpensAgain)
{
    writePhotos(3);
    showGrid();
    grid->hide();
    // Rewritten by another program while the grid was closed (a second later, as a copy would).
    struct stat before {
    };
    ::stat(photos[1].path.c_str(), &before);
    QImage image(600, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    ASSERT_TRUE(image.save(QString::fromStdString(photos[1].path), "JPG", 95));
    timespec later[2] = {{before.st_mtim.tv_sec + 1, 0}, {before.st_mtim.tv_sec + 1, 0}};
    ::utimensat(AT_FDCWD, photos[1].path.c_str(), later, 0);

    grid->setPhotos(photos);
    grid->show();
    ASSERT_TRUE(waitUntil([&] { return near(middleOf(shot(), 1), Qt::white); }, 30000));
    EXPECT_TRUE(near(middleOf(shot(), 0), photoColour(0))); // the others as they were
}
