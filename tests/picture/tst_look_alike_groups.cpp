// Bursts told from their small pictures and capture times; the sharpest of a burst.
#include "burst_scenes.h"
#include "photo_tree.h"
#include "picture/capture_time.h"
#include "picture/look_alike_groups.h"
#include "picture/picture_sharpness.h"

#include <gtest/gtest.h>

using namespace selvana::picture;

namespace
{

// The groups a shoot's bursts should give: each burst one group.
std::vector<LookAlikeGroup> burstRanges(const BurstShoot &shoot)
{
    std::vector<LookAlikeGroup> groups;
    int first = 0;
    for (int size : shoot.burstSizes) {
        groups.push_back({first, size});
        first += size;
    }
    return groups;
}

std::vector<ShotFacts> factsOf(const std::vector<QImage> &pictures)
{
    std::vector<ShotFacts> facts;
    for (const QImage &picture : pictures)
        facts.push_back({lookSignature(picture), std::nullopt});
    return facts;
}

const QSize thumbnail(256, 171);

} // namespace

// The sizes a small picture comes in: the overview's sharp thumbnail, a camera's embedded one
// and a smaller grid's. The smaller the picture, the more a move of a few pixels changes it.
TEST(LookAlikeGroups, GeneratedBurstsGroupExactly)
{
    for (QSize size : {QSize(256, 171), QSize(160, 107), QSize(128, 85)})
        for (uint32_t seed : {11u, 12u, 13u}) {
            SCOPED_TRACE(testing::Message() << size.width() << " px, seed " << seed);
            BurstShoot shoot = makeBurstShoot(10, seed, size);
            EXPECT_EQ(groupLookAlikes(factsOf(shoot.pictures)), burstRanges(shoot));
        }
}

// Every pair of different scenes, not only neighbours, and each scene shot lighter and darker:
// the generated scenes, and the demo shoot's photos, different poses before one backdrop (the
// same sky, ground, sun and kite, different shapes before them).
TEST(LookAlikeGroups, DifferentScenesNeverLookAlike)
{
    std::vector<LookSignature> looks;
    std::vector<int> sceneOf;
    for (uint32_t seed = 100; seed < 140; ++seed) {
        BurstScene scene(seed, thumbnail);
        for (double exposure : {0.9, 1.1}) {
            looks.push_back(lookSignature(scene.shot(QPoint(0, 0), exposure, seed)));
            sceneOf.push_back(int(seed));
        }
    }
    PhotoTree tree;
    for (int seed : {1, 2, 3, 4, 5, 11, 21, 22, 31, 32, 100, 101, 102, 103, 104, 105}) {
        std::string path = tree.path("demo_" + std::to_string(seed) + ".jpg");
        ASSERT_TRUE(runMakePhotos({"photo", path, "1200", "800", "--seed", std::to_string(seed)}));
        QImage shot = QImage(QString::fromStdString(path))
                          .scaled(thumbnail, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        for (double exposure : {0.9, 1.1}) {
            QImage exposed = shot.convertToFormat(QImage::Format_RGB32);
            for (int y = 0; y < exposed.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(exposed.scanLine(y));
                for (int x = 0; x < exposed.width(); ++x)
                    line[x] = qRgb(std::min(255, int(qRed(line[x]) * exposure)),
                                   std::min(255, int(qGreen(line[x]) * exposure)),
                                   std::min(255, int(qBlue(line[x]) * exposure)));
            }
            looks.push_back(lookSignature(exposed));
            sceneOf.push_back(-seed);
        }
    }
    for (size_t i = 0; i < looks.size(); ++i)
        for (size_t j = i + 1; j < looks.size(); ++j) {
            SCOPED_TRACE(testing::Message() << "scenes " << sceneOf[i] << " and " << sceneOf[j]);
            EXPECT_EQ(looksAlike(looks[i], looks[j]), sceneOf[i] == sceneOf[j]);
        }
}

TEST(LookAlikeGroups, SignatureDoesNotDependOnThePictureSize)
{
    // A camera's embedded thumbnail first, the sharp one later: the same look.
    BurstScene scene(7, QSize(480, 320));
    QImage shot = scene.shot(QPoint(2, -1), 1.0, 1);
    EXPECT_TRUE(
        looksAlike(lookSignature(shot.scaled(160, 107)), lookSignature(shot.scaled(256, 171))));
}

TEST(LookAlikeGroups, PictureMissingOrBlankParts)
{
    BurstScene scene(3, thumbnail);
    QImage blank(thumbnail, QImage::Format_RGB32);
    blank.fill(Qt::gray);
    std::vector<QImage> pictures = {scene.shot({1, 0}, 1.0, 1),
                                    scene.shot({0, 1}, 1.0, 2),
                                    QImage(),
                                    scene.shot({1, 1}, 1.0, 3),
                                    scene.shot({2, 1}, 1.0, 4),
                                    blank,
                                    blank};
    // Not there yet, or nothing to compare (a blank frame): the photo is alone, and the run on
    // either side of it stays apart.
    EXPECT_EQ(groupLookAlikes(factsOf(pictures)), (std::vector<LookAlikeGroup>{{0, 2}, {3, 2}}));
    EXPECT_FALSE(looksAlike(LookSignature{}, LookSignature{}));
}

TEST(CaptureTime, ExifDateTimeText)
{
    const int64_t may1st2024 = 19844LL * 86400;
    struct Case {
        const char *text;
        std::optional<int64_t> seconds;
    } cases[] = {
        {"2024:05:01 14:03:59", may1st2024 + 14 * 3600 + 3 * 60 + 59},
        {"2024:05:01 00:00:00", may1st2024},
        {"2024-05-01 00:00:00", may1st2024},
        {"1970:01:01 00:00:01", 1},
        {"2000:03:01 00:00:00", 11017LL * 86400}, // after a leap day of a century's year
        {"0000:00:00 00:00:00", std::nullopt},    // a camera whose clock was never set
        {"    :  :     :  :  ", std::nullopt},
        {"2024:13:01 00:00:00", std::nullopt},
        {"2024:05:01 24:00:00", std::nullopt},
        {"2024:05:01", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(exifDateTimeSeconds(c.text), c.seconds) << c.text;
}

TEST(CaptureTime, ReadFromThePhotoFile)
{
    PhotoTree tree;
    std::string plain = jpegBytes(QSize(64, 48), Qt::darkCyan);
    tree.writeFile("taken.jpg", withCaptureTime(plain, "2024:05:01 14:03:59"));
    tree.writeFile("unset.jpg", withCaptureTime(plain, "0000:00:00 00:00:00"));
    tree.writeFile("plain.jpg", plain);
    tree.writeFile("text.jpg", "2024:05:01 14:03:59");
    EXPECT_EQ(captureTime(tree.path("taken.jpg")), exifDateTimeSeconds("2024:05:01 14:03:59"));
    for (const char *name : {"unset.jpg", "plain.jpg", "text.jpg", "missing.jpg"})
        EXPECT_EQ(captureTime(tree.path(name)), std::nullopt) << name;
}

// One scene shot on and on: the pauses in the capture times tell its bursts apart.
TEST(CaptureTime, ShootSplitsAtTheGap)
{
    BurstScene scene(21, thumbnail);
    std::vector<std::optional<int64_t>> times = {
        100,          101, 101, 105, // a gap of exactly the limit still joins
        110,          109, 111, // 5 seconds: a new burst; a second camera's clock a second behind
        std::nullopt, 112,      // a photo without a time is judged by its look
        200,          201};
    std::vector<ShotFacts> facts;
    for (size_t i = 0; i < times.size(); ++i)
        facts.push_back(
            {lookSignature(scene.shot(QPoint(int(i % 5) - 2, 1), 1.0, uint32_t(i))), times[i]});
    EXPECT_EQ(groupLookAlikes(facts), (std::vector<LookAlikeGroup>{{0, 4}, {4, 5}, {9, 2}}));
}

TEST(PictureSharpness, SharpestOfABlurredTrio)
{
    for (uint32_t seed : {31u, 32u, 33u}) {
        SCOPED_TRACE(testing::Message() << "scene " << seed);
        BurstScene scene(seed, thumbnail);
        // The sharp shot is the darkest: the measure must not favour the lighter ones.
        std::vector<double> sharpness = {
            pictureSharpness(scene.shot({1, 0}, 1.1, 1, 2)),
            pictureSharpness(scene.shot({0, 2}, 0.9, 2, 0)),
            pictureSharpness(scene.shot({-2, 1}, 1.05, 3, 1)),
        };
        EXPECT_EQ(sharpestOf(sharpness), 1);
        // The camera's smaller thumbnail of the sharp shot still measures as sharper.
        sharpness[1] = pictureSharpness(scene.shot({0, 2}, 0.9, 2, 0).scaled(160, 107));
        EXPECT_EQ(sharpestOf(sharpness), 1);
    }
}

TEST(PictureSharpness, NoMarkWhereNoneStandsOut)
{
    BurstScene scene(41, thumbnail);
    // Equally sharp shots, told apart by grain, a move and the exposure only.
    std::vector<double> alike = {pictureSharpness(scene.shot({1, 0}, 1.0, 1)),
                                 pictureSharpness(scene.shot({0, 3}, 0.92, 2)),
                                 pictureSharpness(scene.shot({-3, 1}, 1.08, 3))};
    EXPECT_EQ(sharpestOf(alike), -1);
    // A shot not measured yet: no mark until it is.
    EXPECT_EQ(sharpestOf({pictureSharpness(scene.shot({}, 1.0, 1)), 0.0}), -1);
    EXPECT_EQ(pictureSharpness(QImage()), 0.0);
}
