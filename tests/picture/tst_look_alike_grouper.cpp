// The groups of the photos shown, made in the background as their small pictures come.
#include "burst_scenes.h"
#include "photo_tree.h"
#include "picture/look_alike_grouper.h"
#include "wait.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace selvana::picture;

namespace
{

const QSize thumbnail(256, 171);
using Source = LookAlikeGrouper::Source;

struct Shot {
    const char *name;
    uint32_t scene;
    const char *taken; // nullptr: the photo carries no capture time
    int blur;
};

} // namespace

TEST(LookAlikeGrouper, GroupsComeAsPicturesArrive)
{
    // Two bursts of one scene a minute apart, a burst of another, and a photo of a third scene
    // without Exif data.
    const Shot shots[] = {
        {"IMG_0001.jpg", 1, "2024:05:01 10:00:00", 2},
        {"IMG_0002.jpg", 1, "2024:05:01 10:00:01", 0},
        {"IMG_0003.jpg", 1, "2024:05:01 10:00:02", 1},
        {"IMG_0004.jpg", 1, "2024:05:01 10:01:02", 0},
        {"IMG_0005.jpg", 1, "2024:05:01 10:01:03", 0},
        {"IMG_0006.jpg", 2, "2024:05:01 10:03:00", 0},
        {"IMG_0007.jpg", 2, "2024:05:01 10:03:01", 0},
        {"IMG_0008.jpg", 2, "2024:05:01 10:03:01", 0},
        {"IMG_0009.jpg", 3, nullptr, 0},
    };
    PhotoTree tree;
    std::vector<std::string> paths;
    std::vector<QImage> pictures;
    for (const Shot &shot : shots) {
        std::string jpeg = jpegBytes(QSize(64, 48), Qt::darkCyan);
        tree.writeFile(shot.name, shot.taken ? withCaptureTime(jpeg, shot.taken) : jpeg);
        paths.push_back(tree.path(shot.name));
        int i = int(pictures.size());
        pictures.push_back(
            BurstScene(shot.scene, thumbnail)
                .shot(QPoint(i % 3 - 1, i % 2 + 1), 0.95 + 0.02 * (i % 5), uint32_t(i), shot.blur));
    }

    LookAlikeGrouper grouper;
    QSignalSpy changed(&grouper, &LookAlikeGrouper::groupsChanged);
    grouper.setPhotos(paths);
    // The visible cells first, as the overview asks for them.
    for (int index : {5, 6, 7, 8})
        grouper.addPicture(index, pictures[size_t(index)], Source::thumbnail);
    ASSERT_TRUE(waitUntil([&] { return !grouper.busy(); }));
    EXPECT_EQ(grouper.groups(), (std::vector<LookAlikeGroup>{{5, 3}}));
    EXPECT_GE(changed.count(), 1);
    EXPECT_TRUE(grouper.settledAround(6));
    EXPECT_FALSE(grouper.settledAround(5)) << "photo 4 is not measured";
    // A picture that cannot be read counts for nothing.
    grouper.addPictureFrom(4, [] { return QImage(); });
    ASSERT_TRUE(waitUntil([&] { return !grouper.busy(); }));
    EXPECT_FALSE(grouper.settledAround(5));
    // A camera's small thumbnail first: the groups, but no sharpest shot from stand-ins.
    for (int index : {0, 1, 2, 3, 4})
        grouper.addPicture(index, pictures[size_t(index)].scaled(160, 107), Source::cell);
    ASSERT_TRUE(waitUntil([&] { return !grouper.busy(); }));
    EXPECT_TRUE(grouper.settledAround(5));
    EXPECT_EQ(grouper.groups(), (std::vector<LookAlikeGroup>{{0, 3}, {3, 2}, {5, 3}}));
    EXPECT_EQ(grouper.sharpestOf({0, 3}), -1) << "weighed on stand-ins";
    // The sharp ones later, read on the worker (from the cache).
    for (int index : {0, 1, 2, 3, 4})
        grouper.addPictureFrom(index, [&pictures, index] { return pictures[size_t(index)]; });
    ASSERT_TRUE(waitUntil([&] { return !grouper.busy(); }));

    EXPECT_EQ(grouper.groups(), (std::vector<LookAlikeGroup>{{0, 3}, {3, 2}, {5, 3}}));
    EXPECT_EQ(grouper.groupOf(4), (LookAlikeGroup{3, 2}));
    EXPECT_EQ(grouper.groupOf(8), std::nullopt);
    EXPECT_EQ(grouper.sharpestOf({0, 3}), 1);  // the others blurred
    EXPECT_EQ(grouper.sharpestOf({5, 3}), -1); // all as sharp

    // Another folder: nothing of the first is kept, late results included.
    grouper.addPicture(0, pictures[0], Source::thumbnail);
    grouper.setPhotos({paths[5], paths[6]});
    EXPECT_TRUE(grouper.groups().empty());
    grouper.addPicture(0, pictures[5], Source::thumbnail);
    grouper.addPicture(1, pictures[6], Source::thumbnail);
    ASSERT_TRUE(waitUntil([&] { return !grouper.busy(); }));
    EXPECT_EQ(grouper.groups(), (std::vector<LookAlikeGroup>{{0, 2}}));
}

// Which picture of a photo comes first depends on the timing (the overview's cell picture or
// the thumbnail made ahead); the sharpest shot must not.
TEST(LookAlikeGrouper, SharpnessIsWeighedOnThumbnailsMadeAheadOnly)
{
    std::vector<std::string> paths(3, "/nonexistent/photo.jpg");
    BurstScene scene(7, thumbnail);
    std::vector<QImage> sharp, standIn;
    for (int i = 0; i < 3; ++i) {
        sharp.push_back(scene.shot(QPoint(i, 1), 1.0, uint32_t(i)));
        standIn.push_back(
            sharp.back().scaled(80, 53, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    LookAlikeGrouper grouper;
    grouper.setPhotos(paths);
    grouper.addPicture(0, sharp[0], Source::thumbnail);
    grouper.addPicture(1, standIn[1], Source::cell);
    grouper.addPicture(2, standIn[2], Source::cell);
    ASSERT_TRUE(waitUntil([&] { return !grouper.busy(); }));
    ASSERT_EQ(grouper.groups(), (std::vector<LookAlikeGroup>{{0, 3}}));
    EXPECT_EQ(grouper.sharpestOf({0, 3}), -1) << "the sharp picture beside two stand-ins";

    // The sharp pictures replace the stand-ins, queued behind them or not; a stand-in that comes
    // after a photo's sharp picture changes nothing.
    grouper.addPicture(1, sharp[1], Source::thumbnail);
    grouper.addPicture(2, standIn[2], Source::cell);
    grouper.addPicture(2, sharp[2], Source::thumbnail);
    grouper.addPicture(0, standIn[0], Source::cell);
    ASSERT_TRUE(waitUntil([&] { return !grouper.busy(); }));
    EXPECT_EQ(grouper.groups(), (std::vector<LookAlikeGroup>{{0, 3}}));
    EXPECT_EQ(grouper.sharpestOf({0, 3}), -1) << "all as sharp";
}

TEST(LookAlikeGrouper, GoesWithPicturesStillWaiting)
{
    // Destroyed while its worker is busy: it waits for the picture being measured and drops the
    // rest (under the sanitizers, nothing touched after it is gone).
    BurstScene scene(5, thumbnail);
    std::vector<std::string> paths(40, "/nonexistent/photo.jpg");
    auto grouper = std::make_unique<LookAlikeGrouper>();
    grouper->setPhotos(paths);
    for (int i = 0; i < 40; ++i)
        grouper->addPicture(i, scene.shot({}, 1.0, uint32_t(i)), Source::thumbnail);
    grouper.reset();
    QCoreApplication::processEvents();
}
