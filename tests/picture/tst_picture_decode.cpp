// The canvas picture: placement, DCT scale choice, and decoding real JPEG files made by the
// photo-making tool (baseline, progressive, CMYK, greyscale, EXIF-turned, damaged, forged).
#include "files/files.h"
#include "photo_tree.h"
#include "picture/colour_management.h"
#include "picture/exif_orientation.h"
#include "picture/jpeg_dc_decoder.h"
#include "picture/jpeg_decoder.h"
#include "picture/picture_decode.h"

#include <QImageReader>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace selvana::picture;

namespace
{

struct PlacementCase {
    QSize picture, area, expected;
};

class Placement : public ::testing::TestWithParam<PlacementCase>
{
};

TEST_P(Placement, CentredNeverEnlargedRoundedDown)
{
    const PlacementCase &c = GetParam();
    EXPECT_EQ(placedPictureSize(c.picture, c.area), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Placement,
    ::testing::Values(PlacementCase{{800, 600}, {1918, 1046}, {800, 600}},     // fits
                      PlacementCase{{1918, 1046}, {1918, 1046}, {1918, 1046}}, // exact fit
                      PlacementCase{{6000, 4000}, {1918, 1046}, {1569, 1046}}, // camera photo
                      PlacementCase{{4000, 6000}, {1918, 1046}, {697, 1046}},  // portrait
                      PlacementCase{{4000, 1000}, {1000, 1000}, {1000, 250}},  // wide
                      PlacementCase{{1000, 3000}, {1000, 1000}, {333, 1000}},  // tall
                      PlacementCase{{2000, 1046}, {1918, 1046}, {1918, 1003}}, // one side over
                      // 69 × 84 / 92 is exactly 63; a floating ratio gives 62.99999…
                      PlacementCase{{92, 69}, {84, 1000}, {84, 63}},
                      PlacementCase{{800, 600}, {0, 0}, {0, 0}}));

TEST(DctScale, SmallestScaleThatStillCoversTheDrawnSize)
{
    struct Case {
        QSize stored, drawn;
        int denominator;
    } cases[] = {
        {{6000, 4000}, {1569, 1046}, 2}, // 1/4 would be 1500 × 1000, short of 1046
        {{8192, 5464}, {1568, 1046}, 4}, {{800, 600}, {800, 600}, 1}, {{8000, 8000}, {100, 100}, 8},
        {{6001, 4001}, {3001, 2001}, 2}, // libjpeg rounds the scaled size up
        {{6000, 4000}, {3001, 1000}, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(jpegScaleDenominator(c.stored, c.drawn), c.denominator)
            << c.stored.width() << "x" << c.stored.height();
    // The placement and the scale together: the photo of the first row on a full-HD canvas.
    EXPECT_EQ(jpegScaleDenominator({6000, 4000}, placedPictureSize({6000, 4000}, {1918, 1046})), 2);
}

TEST(ExifOrientation, ReadsTheTagInBothByteOrdersAndSurvivesDamage)
{
    const std::string little("Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0", 28);
    const std::string big("Exif\0\0MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x08\0\0", 28);
    auto read = [](const std::string &s) {
        return exifOrientation(reinterpret_cast<const unsigned char *>(s.data()), s.size());
    };
    EXPECT_EQ(read(little), 6);
    EXPECT_EQ(read(big), 8);
    for (size_t cut = 0; cut < little.size(); ++cut)
        EXPECT_EQ(read(little.substr(0, cut)), 1) << cut;
    std::string outOfRange = little;
    outOfRange[24] = 9;
    EXPECT_EQ(read(outOfRange), 1);
    std::string farDirectory = little;
    farDirectory[10] = '\xff';
    farDirectory[13] = '\x7f';
    EXPECT_EQ(read(farDirectory), 1);
}

// ---- decoding real files ----

class PictureDecode : public ::testing::Test
{
  protected:
    PhotoTree tree;

    std::string photo(const std::string &name, int w, int h, std::vector<std::string> options = {})
    {
        std::vector<std::string> args{"photo", tree.path(name), std::to_string(w),
                                      std::to_string(h)};
        args.insert(args.end(), options.begin(), options.end());
        EXPECT_TRUE(runMakePhotos(args)) << name;
        return tree.path(name);
    }
};

QColor at(const QImage &image, double fx, double fy)
{
    return image.pixelColor(int(fx * image.width()), int(fy * image.height()));
}

// The tool's scene seen upright: sky at the top, dark ground at the bottom, a red kite at the
// top left.
void expectUprightScene(const QImage &image, const std::string &what)
{
    ASSERT_FALSE(image.isNull()) << what;
    QColor kite = at(image, 0.065, 0.06), sky = at(image, 0.5, 0.02), ground = at(image, 0.5, 0.97);
    EXPECT_GT(kite.red(), 150) << what;
    EXPECT_LT(kite.green(), 100) << what;
    EXPECT_GT(sky.blue(), sky.red() + 60) << what;
    EXPECT_LT(ground.value(), 90) << what;
}

// Mean absolute difference per channel of two pictures of the same size.
double difference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 1e9;
    QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(qRed(p[col]) - qRed(q[col])) +
                   std::abs(qGreen(p[col]) - qGreen(q[col])) +
                   std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    return sum / (3.0 * x.width() * x.height());
}

TEST_F(PictureDecode, ScalesToThePlacedSizeLikeASmoothScaleOfTheWholePhoto)
{
    std::string path = photo("a.jpg", 900, 600);
    QImage whole(QString::fromStdString(path));
    for (QSize area : {QSize(900, 600), QSize(450, 300), QSize(333, 250), QSize(100, 1000)}) {
        CanvasPicture p = decodeCanvasPictureFile(path, area);
        QSize placed = placedPictureSize({900, 600}, area);
        ASSERT_EQ(p.image.size(), placed);
        EXPECT_EQ(p.fullSize, QSize(900, 600));
        QImage expected = whole.scaled(placed, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // DCT scaling and Qt's filter differ a little on the noise; a wrong weight or a
        // shifted row differs a lot.
        EXPECT_LT(difference(p.image, expected), 4.0) << area.width();
        expectUprightScene(p.image, "area " + std::to_string(area.width()));
    }
}

TEST_F(PictureDecode, CameraPhotoIsDecodedAtHalfScaleForAFullHdCanvas)
{
    std::string path = photo("big.jpg", 6000, 4000);
    std::string bytes = tree.readFile("big.jpg");
    QSize scaled;
    JpegDecodeSteps steps;
    steps.chooseScale = [](const JpegHeader &h) {
        return jpegScaleDenominator(h.size, placedPictureSize(h.size, {1918, 1046}));
    };
    steps.begin = [&](QSize size) {
        scaled = size;
        return false; // the size is all this test wants
    };
    steps.rows = [](const unsigned char *const *, int, int) {};
    decodeJpeg(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), steps);
    EXPECT_EQ(scaled, QSize(3000, 2000));

    CanvasPicture p = decodeCanvasPictureFile(path, {1918, 1046});
    EXPECT_EQ(p.image.size(), QSize(1569, 1046));
    EXPECT_EQ(p.fullSize, QSize(6000, 4000));
    expectUprightScene(p.image, "6000x4000");
}

TEST_F(PictureDecode, ProgressiveCmykAndGreyscaleLookLikeTheBaselinePhoto)
{
    const QSize area(450, 300);
    CanvasPicture baseline = decodeCanvasPictureFile(photo("rgb.jpg", 900, 600), area);
    CanvasPicture progressive =
        decodeCanvasPictureFile(photo("prog.jpg", 900, 600, {"--progressive"}), area);
    CanvasPicture cmyk = decodeCanvasPictureFile(photo("cmyk.jpg", 900, 600, {"--cmyk"}), area);
    CanvasPicture gray = decodeCanvasPictureFile(photo("gray.jpg", 900, 600, {"--gray"}), area);
    expectUprightScene(baseline.image, "baseline");
    EXPECT_LT(difference(progressive.image, baseline.image), 1.5);
    EXPECT_LT(difference(cmyk.image, baseline.image), 4.0); // Adobe's inverted CMYK
    expectUprightScene(cmyk.image, "cmyk");
    ASSERT_EQ(gray.image.size(), baseline.image.size());
    for (double f : {0.06, 0.5, 0.9}) {
        QColor g = at(gray.image, f, f), c = at(baseline.image, f, f);
        EXPECT_EQ(g.red(), g.green());
        EXPECT_EQ(g.green(), g.blue());
        EXPECT_NEAR(g.red(), qGray(c.rgb()), 12);
    }
}

// Every EXIF orientation is shown upright; Qt's own reader, turning by the tag, agrees.
TEST_F(PictureDecode, ExifOrientationShowsThePhotoUpright)
{
    for (int orientation = 1; orientation <= 8; ++orientation) {
        std::string name = "o" + std::to_string(orientation) + ".jpg";
        std::string path = photo(name, 600, 400, {"--orientation", std::to_string(orientation)});
        bool turned = orientation >= 5;
        QSize upright = turned ? QSize(400, 600) : QSize(600, 400);
        CanvasPicture full = decodeCanvasPictureFile(path, {2000, 2000});
        EXPECT_EQ(full.fullSize, upright) << orientation;
        EXPECT_EQ(full.image.size(), upright) << orientation;
        expectUprightScene(full.image, "orientation " + std::to_string(orientation));
        // Placement uses the upright size: a portrait photo in a landscape area.
        CanvasPicture small = decodeCanvasPictureFile(path, {300, 300});
        EXPECT_EQ(small.image.size(), placedPictureSize(upright, {300, 300})) << orientation;
        expectUprightScene(small.image, "small, orientation " + std::to_string(orientation));

        QImageReader qt(QString::fromStdString(path));
        qt.setAutoTransform(true);
        QImage reference = qt.read();
        EXPECT_EQ(reference.size(), upright) << orientation;
        EXPECT_LT(difference(full.image, reference), 2.0) << orientation;
    }
}

// The same bytes with the orientation tag that make_photos writes set to 1: the stored picture
// shown as stored.
std::string untagged(std::string bytes, int orientation)
{
    const std::string entry("\x12\x01\x03\x00\x01\x00\x00\x00", 8);
    size_t at = bytes.find(entry + char(orientation) + '\0');
    EXPECT_NE(at, std::string::npos) << orientation;
    if (at != std::string::npos)
        bytes[at + entry.size()] = '\x01';
    return bytes;
}

// A turned photo is its stored picture moved pixel for pixel: every orientation, at sizes off any
// block the turn may work in (a picture narrower or lower than one), whole and scaled down,
// and cut short (libjpeg fills in what never arrived).
TEST_F(PictureDecode, TurnedPictureIsTheStoredPictureMovedPixelForPixel)
{
    struct Case {
        int width, height; // as stored
        QSize area;        // upright
        bool truncated;
    } cases[] = {
        {37, 23, {2000, 2000}, false}, {5, 40, {2000, 2000}, false}, {40, 5, {2000, 2000}, false},
        {1, 1, {2000, 2000}, false},   {613, 389, {101, 77}, false}, {613, 389, {2000, 2000}, true},
        {300, 13, {31, 31}, false},    {613, 389, {300, 300}, true},
    };
    for (const Case &c : cases) {
        for (int orientation = 2; orientation <= 8; ++orientation) {
            std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " in " +
                               std::to_string(c.area.width()) + "x" +
                               std::to_string(c.area.height()) + (c.truncated ? " cut" : "") +
                               ", orientation " + std::to_string(orientation);
            SCOPED_TRACE(what);
            std::string name = "turn.jpg";
            photo(name, c.width, c.height, {"--orientation", std::to_string(orientation)});
            std::string tagged = tree.readFile(name);
            std::string stored = untagged(tagged, orientation);
            if (c.truncated) {
                tagged.resize(tagged.size() * 2 / 3);
                stored.resize(tagged.size());
            }
            bool turned = orientation >= 5;
            CanvasPicture picture = decodeCanvasPicture(
                reinterpret_cast<const unsigned char *>(tagged.data()), tagged.size(), c.area);
            QImage reference =
                decodeCanvasPicture(reinterpret_cast<const unsigned char *>(stored.data()),
                                    stored.size(), turned ? c.area.transposed() : c.area)
                    .image;
            ASSERT_FALSE(reference.isNull());
            QSize upright = turned ? reference.size().transposed() : reference.size();
            ASSERT_EQ(picture.image.size(), upright);
            int wrong = 0;
            for (int y = 0; y < reference.height(); ++y)
                for (int x = 0; x < reference.width(); ++x) {
                    int ux, uy;
                    uprightPosition(orientation, x, y, reference.width(), reference.height(), ux,
                                    uy);
                    wrong += picture.image.pixel(ux, uy) != reference.pixel(x, y);
                }
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST_F(PictureDecode, StandInIsTheUprightExifThumbnailAtThePhotosPlace)
{
    for (int orientation : {1, 3, 6, 8}) {
        std::string name = "t" + std::to_string(orientation) + ".jpg";
        std::string path =
            photo(name, 3000, 2000, {"--thumbnail", "--orientation", std::to_string(orientation)});
        QSize upright = orientation >= 5 ? QSize(2000, 3000) : QSize(3000, 2000);
        CanvasPicture standIn = decodeStandInPicture(path, {1918, 1046});
        EXPECT_EQ(standIn.fullSize, upright) << orientation;
        EXPECT_LE(std::max(standIn.image.width(), standIn.image.height()), 160) << orientation;
        ASSERT_FALSE(standIn.image.isNull()) << orientation;
        // Upright: the red kite at the top left, under the sky.
        QColor kite = at(standIn.image, 0.065, 0.06), sky = at(standIn.image, 0.5, 0.02);
        EXPECT_GT(kite.red(), 150) << orientation;
        EXPECT_LT(kite.green(), 100) << orientation;
        EXPECT_GT(sky.blue(), sky.red() + 60) << orientation;
        // Other readers find the same photo in the file.
        QImageReader qt(QString::fromStdString(path));
        qt.setAutoTransform(true);
        EXPECT_EQ(qt.read().size(), upright) << orientation;
    }
    EXPECT_TRUE(decodeStandInPicture(photo("plain.jpg", 600, 400), {800, 600}).image.isNull());
    EXPECT_TRUE(decodeStandInPicture(tree.path("missing.jpg"), {800, 600}).image.isNull());
}

TEST_F(PictureDecode, CancelledDecodeGivesNoPicture)
{
    std::string path = photo("c.jpg", 1200, 800, {"--progressive"});
    std::string bytes = selvana::files::HostFiles().readWholeFile(path);
    auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    std::atomic<bool> cancelled{true};
    EXPECT_TRUE(decodeCanvasPicture(data, bytes.size(), {800, 600}, &cancelled).image.isNull());
    cancelled = false;
    EXPECT_FALSE(decodeCanvasPicture(data, bytes.size(), {800, 600}, &cancelled).image.isNull());
}

TEST_F(PictureDecode, BadEmptyAndUnreadableFilesGiveNoPicture)
{
    const QSize area(800, 600);
    tree.writeFile("empty.jpg", "");
    tree.writeFile("text.jpg", "this is not a photo at all, just some words");
    tree.writeFile("soi.jpg", std::string("\xff\xd8\xff\xd9", 4));
    tree.makeFolder("folder.jpg");
    for (const char *name : {"empty.jpg", "text.jpg", "soi.jpg", "folder.jpg", "missing.jpg"})
        EXPECT_TRUE(decodeCanvasPictureFile(tree.path(name), area).image.isNull()) << name;
    EXPECT_TRUE(decodeCanvasPicture(nullptr, 0, area).image.isNull());

    // A FIFO under a photo's name is no photo, and reading it must not wait for a writer.
    ASSERT_EQ(::mkfifo(tree.path("pipe.jpg").c_str(), 0644), 0);
    EXPECT_TRUE(decodeCanvasPictureFile(tree.path("pipe.jpg"), area).image.isNull());

    // Over 512 MiB counts as unreadable (a sparse file: no disk needed).
    int fd = ::open(tree.path("huge.jpg").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    std::string small = jpegBytes({16, 16}, Qt::red);
    ASSERT_EQ(::write(fd, small.data(), small.size()), ssize_t(small.size()));
    ASSERT_EQ(::ftruncate(fd, 513LL * 1024 * 1024), 0);
    ::close(fd);
    EXPECT_TRUE(decodeCanvasPictureFile(tree.path("huge.jpg"), area).image.isNull());
}

// How many rows from the top look as the intact photo's do.
int rowsLikeIntact(const QImage &picture, const QImage &intact)
{
    int rows = 0;
    while (rows < picture.height() && difference(picture.copy(0, rows, picture.width(), 1),
                                                 intact.copy(0, rows, intact.width(), 1)) < 3)
        ++rows;
    return rows;
}

bool isFlatGrey(const QImage &picture, int fromRow)
{
    for (int y = fromRow; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if ((picture.pixel(x, y) & 0xffffff) != 0x808080)
                return false;
    return true;
}

// A photo cut short at any byte shows the part that arrived as the intact photo shows it, and
// nothing made up: a baseline photo its top rows, in proportion to the bytes, over a flat grey; a
// progressive one, once its first scan is in, the whole photo at the detail that arrived (a
// refinement scan cut part-way may blur it a little, as libjpeg draws it). Cut inside the
// header: no picture.
TEST_F(PictureDecode, TruncatedPhotoShowsWhatArrivedOfTheIntactPhoto)
{
    const QSize area(450, 300);
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        std::vector<std::string> options;
        if (progressive)
            options.push_back("--progressive");
        std::string path = photo("whole.jpg", 900, 600, options);
        std::string bytes = tree.readFile("whole.jpg");
        QImage intact = decodeCanvasPictureFile(path, area).image;
        ASSERT_EQ(intact.size(), area);
        const size_t scanData = firstScanData(bytes);
        ASSERT_NE(scanData, std::string::npos);
        const size_t secondScan = bytes.find("\xFF\xDA", scanData);
        int rowsBefore = 0;
        double differenceLast = 1e9;
        for (size_t cut = 1; cut < bytes.size(); cut += cut < 700 ? 37 : 4999) {
            SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(bytes.size()));
            QImage picture = decodeCanvasPicture(
                                 reinterpret_cast<const unsigned char *>(bytes.data()), cut, area)
                                 .image;
            if (cut < scanData - 2) {
                EXPECT_TRUE(picture.isNull());
                continue;
            }
            if (cut <= scanData)
                continue; // the scan header itself: either
            ASSERT_EQ(picture.size(), area);
            if (!progressive) {
                int rows = rowsLikeIntact(picture, intact);
                EXPECT_GE(rows, rowsBefore);
                EXPECT_NEAR(double(rows) / area.height(), double(cut) / bytes.size(), 0.1);
                // Below the last whole row of blocks (8 rows at this scale), libjpeg's grey.
                EXPECT_TRUE(isFlatGrey(picture, std::min(rows + 8, area.height())));
                rowsBefore = rows;
            } else if (cut > secondScan) { // the first scan, every block's DC, is in
                differenceLast = difference(picture, intact);
                EXPECT_LT(differenceLast, 5.0);
            }
        }
        if (progressive)
            EXPECT_LT(differenceLast, 0.5) << "the last cut, one scan short";
    }
}

TEST(PictureDecodeLimits, ForgedHugeHeaderIsRefusedBeforeAnyPictureIsMade)
{
    std::string bytes = jpegBytes({64, 48}, Qt::blue);
    // Find the frame header (SOF0/SOF2) and claim 65500 × 65500 pixels.
    size_t sof = std::string::npos;
    for (size_t i = 2; i + 9 < bytes.size(); ++i)
        if (uint8_t(bytes[i]) == 0xff &&
            (uint8_t(bytes[i + 1]) == 0xc0 || uint8_t(bytes[i + 1]) == 0xc2)) {
            sof = i;
            break;
        }
    ASSERT_NE(sof, std::string::npos);
    bytes[sof + 5] = bytes[sof + 7] = char(0xff);
    bytes[sof + 6] = bytes[sof + 8] = char(0xdc);

    bool begun = false;
    JpegDecodeSteps steps;
    steps.chooseScale = [](const JpegHeader &) { return 8; };
    steps.begin = [&](QSize) { return begun = true; };
    steps.rows = [](const unsigned char *const *, int, int) {};
    JpegDecodeResult result =
        decodeJpeg(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), steps);
    EXPECT_EQ(result.outcome, JpegOutcome::refused);
    EXPECT_EQ(result.header.size, QSize(65500, 65500));
    EXPECT_FALSE(begun);
    EXPECT_TRUE(decodeCanvasPicture(reinterpret_cast<const unsigned char *>(bytes.data()),
                                    bytes.size(), {1918, 1046})
                    .image.isNull());
}

// A progressive photo whose coefficients pass libjpeg's memory bound is drawn at 1/8 from its DC
// coefficients: the same picture as libjpeg's own 1/8 decode of a smaller photo (colour at
// 4:2:0, grey), and no cut of the stream breaks the reader.
TEST_F(PictureDecode, DcOnlyDecodeMatchesLibjpegsEighthScale)
{
    auto decodeEighth = [](const std::string &bytes, bool dcOnly, JpegOutcome *outcome = nullptr) {
        QImage image;
        JpegDecodeSteps steps;
        steps.chooseScale = [](const JpegHeader &) { return 8; };
        steps.begin = [&](QSize size) {
            image = QImage(size, QImage::Format_RGB32);
            image.fill(Qt::black);
            return true;
        };
        steps.rows = [&](const unsigned char *const *rows, int first, int count) {
            for (int r = 0; r < count; ++r)
                std::memcpy(image.scanLine(first + r), rows[r], size_t(image.width()) * 4);
        };
        auto data = reinterpret_cast<const unsigned char *>(bytes.data());
        JpegDecodeResult result = dcOnly ? decodeJpegDcOnly(data, bytes.size(), steps)
                                         : decodeJpeg(data, bytes.size(), steps);
        if (outcome)
            *outcome = result.outcome;
        return image;
    };
    for (const char *option : {"--progressive", "--gray"}) {
        photo("p.jpg", 901, 603, {"--progressive", option});
        std::string bytes = tree.readFile("p.jpg");
        JpegOutcome outcome{};
        QImage mine = decodeEighth(bytes, true, &outcome), libjpegs = decodeEighth(bytes, false);
        EXPECT_EQ(outcome, JpegOutcome::complete) << option;
        ASSERT_EQ(mine.size(), QSize(113, 76)) << option;
        // libjpeg smooths the chroma between blocks where this repeats it.
        EXPECT_LT(difference(mine, libjpegs), 2.5) << option;
        for (size_t cut = 1; cut < bytes.size(); cut += cut < 700 ? 37 : 997)
            decodeEighth(bytes.substr(0, cut), true);
    }
    // Another kind of JPEG is left to libjpeg.
    std::string baseline = jpegBytes({64, 48}, Qt::blue);
    JpegOutcome outcome{};
    EXPECT_TRUE(decodeEighth(baseline, true, &outcome).isNull());
    EXPECT_EQ(outcome, JpegOutcome::failed);
}

// A 200 MP progressive photo (17320 × 11548) keeps 600 MB of coefficients in libjpeg, past its
// bound: it is shown at a reduced scale, in a few megabytes, not as a damaged file. One cut
// before its first scan is still no picture.
TEST_F(PictureDecode, HugeProgressivePhotoIsShownReduced)
{
    std::string path = photo("huge.jpg", 17320, 11548, {"--progressive", "--plain"});
    std::string bytes = tree.readFile("huge.jpg");
    JpegHeader header =
        readJpegHeader(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
    ASSERT_TRUE(exceedsJpegMemory(header));

    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    CanvasPicture picture = decodeCanvasPictureFile(path, {1918, 1046});
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    ASSERT_FALSE(picture.image.isNull());
    EXPECT_EQ(picture.fullSize, QSize(17320, 11548));
    EXPECT_EQ(picture.image.size(), placedPictureSize({17320, 11548}, {1918, 1046}));
    QColor centre = at(picture.image, 0.5, 0.5), corner = at(picture.image, 0.99, 0.99);
    for (QColor colour : {centre, corner})
        for (int channel : {colour.red(), colour.green(), colour.blue()})
            EXPECT_NEAR(channel, 150, 2); // the tool's plain grey
    // The peak grew by far less than libjpeg's coefficients would take (ru_maxrss in KiB).
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 128L * 1024);

    size_t firstScan = bytes.find("\xff\xda");
    ASSERT_NE(firstScan, std::string::npos);
    EXPECT_TRUE(decodeCanvasPicture(reinterpret_cast<const unsigned char *>(bytes.data()),
                                    firstScan, {1918, 1046})
                    .image.isNull());
}

// Pictures are drawn from a pool of reused memory: one still held by the canvas or the cache
// must never be overwritten by the next decode, on any thread.
TEST_F(PictureDecode, HeldPicturesStayIntactWhileOthersAreDecodedOnOtherThreads)
{
    const QSize area(300, 200);
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i)
        paths.push_back(
            photo("p" + std::to_string(i) + ".jpg", 600, 400, {"--seed", std::to_string(i + 7)}));
    std::vector<QImage> expected;
    for (const std::string &path : paths)
        expected.push_back(decodeCanvasPictureFile(path, area).image.copy());

    std::vector<QImage> held(paths.size());
    for (size_t i = 0; i < paths.size(); ++i)
        held[i] = decodeCanvasPictureFile(paths[i], area).image;
    std::vector<std::thread> threads;
    std::vector<double> worst(2, 0);
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 6; ++round)
                for (size_t i = 0; i < paths.size(); ++i) {
                    QImage image =
                        decodeCanvasPictureFile(paths[(i + size_t(t)) % paths.size()], area).image;
                    worst[size_t(t)] =
                        std::max(worst[size_t(t)],
                                 difference(image, expected[(i + size_t(t)) % paths.size()]));
                }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(worst[0], 0.0);
    EXPECT_EQ(worst[1], 0.0);
    for (size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(difference(held[i], expected[i]), 0.0) << i;
}

} // namespace

TEST(PictureDecodeColour, EmbeddedProfileIsConvertedToTheDisplayColours)
{
    std::string plain = jpegBytes({64, 48}, QColor(40, 160, 60));
    std::string tagged = withIccProfile(plain, adobeRgbIccProfile());
    auto centre = [](const std::string &bytes) {
        CanvasPicture p = decodeCanvasPicture(reinterpret_cast<const unsigned char *>(bytes.data()),
                                              bytes.size(), {64, 48});
        return p.image.isNull() ? QColor() : p.image.pixelColor(32, 24);
    };
    QColor untouched = centre(plain), converted = centre(tagged);
    ASSERT_TRUE(untouched.isValid());
    ASSERT_TRUE(converted.isValid());
    // Adobe RGB's green is wider than sRGB's: the same numbers mean a more saturated green.
    EXPECT_GT(untouched.red() - converted.red() + converted.green() - untouched.green(), 10)
        << untouched.name().toStdString() << " " << converted.name().toStdString();
}
