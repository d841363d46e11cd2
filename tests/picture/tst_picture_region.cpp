// Full-resolution regions of a photo for the zoomed canvas, checked pixel for pixel against a
// full decode of the same photo: every EXIF orientation, regions at the edges and corners and
// off the MCU grid, at full and reduced scales, progressive, greyscale and CMYK files, an
// embedded colour profile, damage; and the memory a zoom of a very large photo may take.
#include "files/files.h"
#include "photo_tree.h"
#include "picture/colour_management.h"
#include "picture/full_resolution_photo.h"
#include "picture/picture_decode.h"
#include "picture/picture_region.h"
#include "wait.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>

using namespace selvana::picture;

namespace
{

std::string fileBytes(const std::string &path)
{
    return selvana::files::HostFiles().readWholeFile(path);
}

const unsigned char *bytesOf(const std::string &s)
{
    return reinterpret_cast<const unsigned char *>(s.data());
}

// The whole upright photo at its own size, through the canvas decoder.
QImage fullDecode(const std::string &jpeg)
{
    return decodeCanvasPicture(bytesOf(jpeg), jpeg.size(), QSize(1 << 20, 1 << 20)).image;
}

// The whole upright photo at 1/scale of its size, each side rounded up as libjpeg does: at full
// scale the canvas decoder's, else the whole picture as one region, which is decoded without
// any skipping or cropping.
QImage fullDecode(const std::string &jpeg, int scale)
{
    if (scale == 1)
        return fullDecode(jpeg);
    QSize photo = decodeCanvasPicture(bytesOf(jpeg), jpeg.size(), QSize(1, 1)).fullSize;
    QSize scaled((photo.width() + scale - 1) / scale, (photo.height() + scale - 1) / scale);
    QImage whole =
        decodePhotoRegionImage(bytesOf(jpeg), jpeg.size(), QRect(QPoint(), photo), scale);
    EXPECT_EQ(whole.size(), scaled);
    return whole;
}

// Where two pictures first differ, or "" when they are equal pixel for pixel.
std::string firstDifference(const QImage &region, const QImage &expected)
{
    if (region.size() != expected.size())
        return "size " + std::to_string(region.width()) + "x" + std::to_string(region.height()) +
               " instead of " + std::to_string(expected.width()) + "x" +
               std::to_string(expected.height());
    for (int y = 0; y < region.height(); ++y)
        for (int x = 0; x < region.width(); ++x)
            if (region.pixel(x, y) != expected.pixel(x, y))
                return "pixel " + std::to_string(x) + "," + std::to_string(y);
    return {};
}

// Regions of an upright photo of size w × h: inside but off the 16-pixel MCU grid, in each
// corner (running past the edges), a one-pixel row and column, and the whole photo.
std::vector<QRect> regionsOf(int w, int h)
{
    return {QRect(13, 7, 301, 157),          QRect(-5, -9, 40, 33),
            QRect(w - 50, h - 33, 90, 90),   QRect(w - 17, -1, 60, 21),
            QRect(-3, h - 19, 23, 50),       QRect(w / 2 + 3, 17, 1, h - 30),
            QRect(31, h / 2 - 1, w - 40, 1), QRect(0, 0, w, h)};
}

struct Variant {
    const char *name;
    std::vector<std::string> options;
};

class PictureRegion : public ::testing::TestWithParam<Variant>
{
  protected:
    PhotoTree tree;
};

TEST_P(PictureRegion, EveryRegionEqualsTheSamePixelsOfAFullDecode)
{
    // Stored 613 × 389: neither side a multiple of the MCU, so the last MCUs are partial.
    std::vector<std::string> args{"photo", tree.path("p.jpg"), "613", "389"};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    ASSERT_TRUE(runMakePhotos(args));
    std::string jpeg = fileBytes(tree.path("p.jpg"));
    // A reduced scale is what the zoom shows of a photo too large for its memory.
    for (int scale : {1, 2, 8}) {
        QImage full = fullDecode(jpeg, scale);
        ASSERT_FALSE(full.isNull());
        for (const QRect &region : regionsOf(full.width(), full.height())) {
            QImage part = decodePhotoRegionImage(bytesOf(jpeg), jpeg.size(), region, scale);
            QRect clipped = region & full.rect();
            EXPECT_EQ(firstDifference(part, full.copy(clipped)), "")
                << GetParam().name << " at 1/" << scale << " region " << region.x() << ","
                << region.y() << " " << region.width() << "x" << region.height();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, PictureRegion,
    ::testing::Values(Variant{"upright", {}}, Variant{"mirrored", {"--orientation", "2"}},
                      Variant{"upside-down", {"--orientation", "3"}},
                      Variant{"flipped", {"--orientation", "4"}},
                      Variant{"transposed", {"--orientation", "5"}},
                      Variant{"turned right", {"--orientation", "6"}},
                      Variant{"transversed", {"--orientation", "7"}},
                      Variant{"turned left", {"--orientation", "8"}},
                      Variant{"progressive turned", {"--progressive", "--orientation", "6"}},
                      Variant{"greyscale", {"--gray", "--orientation", "3"}},
                      Variant{"cmyk", {"--cmyk"}}),
    [](const ::testing::TestParamInfo<Variant> &info) {
        std::string name;
        for (char c : std::string(info.param.name))
            name += c == ' ' || c == '-' ? '_' : c;
        return name;
    });

// The zoom's photo: its first part decoded in one band or in two at once (split where the
// lower band's rows begin in the file), then the rest filled in, gives the full decode's pixels
// for every orientation, the first part off the MCU grid.
TEST(FullResolution, OneOrTwoBandsGiveTheFullDecodesPixels)
{
    PhotoTree tree;
    for (const char *orientation : {"1", "6", "8", "3"}) {
        std::string path = tree.path(std::string("p") + orientation + ".jpg");
        ASSERT_TRUE(runMakePhotos({"photo", path, "613", "389", "--orientation", orientation}));
        QImage full = fullDecode(fileBytes(path));
        for (FirstPartBands bands : {FirstPartBands::one, FirstPartBands::two}) {
            FullResolutionPhoto photo(
                path, full.size(), [](const QRegion &) {}, bands);
            photo.start(QRect(37, 21, 250, 171));
            ASSERT_TRUE(waitUntil([&] { return photo.complete() || photo.failed(); }, 20000));
            ASSERT_FALSE(photo.failed());
            EXPECT_EQ(firstDifference(photo.pixels(), full), "")
                << "orientation " << orientation << ", bands "
                << (bands == FirstPartBands::two ? 2 : 1);
        }
    }
}

TEST(PictureRegionColour, EmbeddedProfileIsConvertedLikeTheFullPicture)
{
    PhotoTree tree;
    ASSERT_TRUE(runMakePhotos({"photo", tree.path("p.jpg"), "300", "200", "--orientation", "8"}));
    std::string plain = fileBytes(tree.path("p.jpg"));
    std::string tagged = withIccProfile(plain, adobeRgbIccProfile());
    QRect region(21, 37, 150, 99);
    QImage converted = decodePhotoRegionImage(bytesOf(tagged), tagged.size(), region);
    EXPECT_EQ(firstDifference(converted, fullDecode(tagged).copy(region)), "");
    // The conversion did happen: the untagged photo's pixels differ.
    EXPECT_NE(firstDifference(converted, fullDecode(plain).copy(region)), "");
}

TEST(PictureRegionRequest, ProgressCoversTheRegionAndWrongSizeOrCancelWritesNothing)
{
    PhotoTree tree;
    ASSERT_TRUE(runMakePhotos({"photo", tree.path("p.jpg"), "900", "700", "--orientation", "6"}));
    std::string jpeg = fileBytes(tree.path("p.jpg"));
    QImage target(700, 900, QImage::Format_RGB32); // upright size of the turned photo
    auto request = [&](QRect region) {
        target.fill(Qt::magenta);
        PhotoRegionRequest r;
        r.region = region;
        r.bits = target.bits();
        r.bytesPerLine = target.bytesPerLine();
        r.expectedSize = target.size();
        return r;
    };

    PhotoRegionRequest whole = request(target.rect());
    QRegion reported;
    whole.progress = [&](QRect done) { reported += done; };
    PhotoRegionResult result = decodePhotoRegion(bytesOf(jpeg), jpeg.size(), whole);
    EXPECT_EQ(result.outcome, PhotoRegionOutcome::complete);
    EXPECT_EQ(result.photoSize, QSize(700, 900));
    EXPECT_EQ(result.orientation, 6);
    EXPECT_EQ(reported, QRegion(target.rect()));
    EXPECT_EQ(firstDifference(target, fullDecode(jpeg)), "");

    QImage untouched(target.size(), QImage::Format_RGB32);
    untouched.fill(Qt::magenta);
    PhotoRegionRequest other = request(target.rect());
    other.expectedSize = QSize(900, 700); // the file is no longer the one the caller sized for
    EXPECT_EQ(decodePhotoRegion(bytesOf(jpeg), jpeg.size(), other).outcome,
              PhotoRegionOutcome::refused);
    EXPECT_EQ(firstDifference(target, untouched), "");

    std::atomic<bool> cancel{true};
    PhotoRegionRequest stopped = request(target.rect());
    stopped.cancel = &cancel;
    stopped.progress = [](QRect) { ADD_FAILURE() << "a cancelled decode reported progress"; };
    EXPECT_EQ(decodePhotoRegion(bytesOf(jpeg), jpeg.size(), stopped).outcome,
              PhotoRegionOutcome::cancelled);

    EXPECT_EQ(decodePhotoRegion(bytesOf(jpeg), jpeg.size(), request(QRect(800, 0, 50, 50))).outcome,
              PhotoRegionOutcome::refused); // wholly outside the photo
}

TEST(PictureRegionRequest, PixelsAlreadyDecodedAreLeftAsTheyAre)
{
    // The fill around a zoomed view decodes the whole picture but the view: upright and turned
    // either way, with a colour profile (converting a kept pixel twice would change it).
    PhotoTree tree;
    for (const char *orientation : {"1", "6", "8", "3"}) {
        ASSERT_TRUE(runMakePhotos(
            {"photo", tree.path("p.jpg"), "500", "300", "--orientation", orientation}));
        std::string jpeg = withIccProfile(fileBytes(tree.path("p.jpg")), adobeRgbIccProfile());
        QImage full = fullDecode(jpeg);
        QImage target(full.size(), QImage::Format_RGB32);
        target.fill(Qt::magenta);
        PhotoRegionRequest r;
        r.region = target.rect();
        r.keep = QRect(37, 61, 101, 99);
        r.bits = target.bits();
        r.bytesPerLine = target.bytesPerLine();
        QRegion reported;
        r.progress = [&](QRect done) { reported += done; };
        ASSERT_EQ(decodePhotoRegion(bytesOf(jpeg), jpeg.size(), r).outcome,
                  PhotoRegionOutcome::complete);
        EXPECT_EQ(reported, QRegion(target.rect())) << orientation;
        QImage expected = full;
        QImage kept(r.keep.size(), QImage::Format_RGB32);
        kept.fill(Qt::magenta);
        for (int y = 0; y < kept.height(); ++y)
            std::memcpy(expected.scanLine(r.keep.top() + y) + r.keep.left() * 4,
                        kept.constScanLine(y), size_t(kept.width()) * 4);
        EXPECT_EQ(firstDifference(target, expected), "") << "orientation " << orientation;
    }
}

// A zoomed region of a cut photo shows what the fitted view shows of it: the rows that arrived as
// the intact photo has them, libjpeg's flat grey below, and the region reported finished only
// once it is written. A cut before the picture data writes and reports nothing.
TEST(PictureRegionDamage, TruncatedPhotoShowsTheRowsThatArrivedAndNothingElse)
{
    PhotoTree tree;
    ASSERT_TRUE(runMakePhotos({"photo", tree.path("p.jpg"), "640", "480"}));
    const std::string jpeg = fileBytes(tree.path("p.jpg"));
    const QImage intact = fullDecode(jpeg);
    const QRect region(100, 100, 400, 300);
    const size_t scanData = firstScanData(jpeg);
    ASSERT_NE(scanData, std::string::npos);
    struct Case {
        size_t cut;
        bool shown;      // written and reported finished
        int arrivedRows; // of the photo's 480, about: the region is grey below them
    } cases[] = {{0, false, 0},
                 {20, false, 0},
                 {scanData - 4, false, 0}, // inside the scan header
                 {jpeg.size() / 3, true, 480 / 3},
                 {jpeg.size() * 2 / 3, true, 480 * 2 / 3},
                 {jpeg.size() - 2, true, 480}}; // only the end marker missing
    for (const Case &c : cases) {
        SCOPED_TRACE("cut at " + std::to_string(c.cut) + " of " + std::to_string(jpeg.size()));
        std::string broken = jpeg.substr(0, c.cut);
        QImage target(640, 480, QImage::Format_RGB32);
        target.fill(Qt::magenta);
        PhotoRegionRequest r;
        r.region = region;
        r.bits = target.bits();
        r.bytesPerLine = target.bytesPerLine();
        QRegion reported;
        r.progress = [&](QRect done) { reported += done; };
        PhotoRegionResult result = decodePhotoRegion(bytesOf(broken), broken.size(), r);
        if (!c.shown) {
            EXPECT_EQ(result.outcome, PhotoRegionOutcome::failed);
            EXPECT_TRUE(reported.isEmpty());
            EXPECT_EQ(target.pixel(region.center()), QColor(Qt::magenta).rgb());
            continue;
        }
        EXPECT_EQ(result.outcome, PhotoRegionOutcome::complete);
        EXPECT_EQ(reported, QRegion(region));
        // The bytes cover the photo's rows in proportion, give or take a row of blocks.
        const int intactEnd = std::clamp(c.arrivedRows - 24, region.top(), region.bottom() + 1);
        const int greyFrom = std::clamp(c.arrivedRows + 24, region.top(), region.bottom() + 1);
        QRect asIntact(region.left(), region.top(), region.width(), intactEnd - region.top());
        EXPECT_EQ(firstDifference(target.copy(asIntact), intact.copy(asIntact)), "");
        for (int y = greyFrom; y <= region.bottom(); ++y)
            for (int x = region.left(); x <= region.right(); ++x)
                ASSERT_EQ(target.pixel(x, y) & 0xffffff, 0x808080u) << x << "," << y;
    }
    std::string text = "not a photo at all";
    EXPECT_TRUE(decodePhotoRegionImage(bytesOf(text), text.size(), QRect(0, 0, 10, 10)).isNull());
}

TEST(ZoomMemory, CoefficientsAProgressiveDecodeKeepsAreCountedFromTheHeader)
{
    PhotoTree tree;
    // 613 × 389 in 8-pixel blocks: 77 × 49; colour photos keep their chroma at half size, in
    // whole 16-pixel units, so the luma blocks are rounded up to 78 × 50 and each chroma has
    // 39 × 25. 128 bytes a block.
    struct Case {
        std::vector<std::string> options;
        long long bytes;
    } cases[] = {{{}, 0},
                 {{"--progressive"}, (78 * 50 + 2 * 39 * 25) * 128LL},
                 {{"--progressive", "--gray"}, 77 * 49 * 128LL}};
    for (const Case &c : cases) {
        std::vector<std::string> args{"photo", tree.path("p.jpg"), "613", "389"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_TRUE(runMakePhotos(args));
        std::string jpeg = fileBytes(tree.path("p.jpg"));
        EXPECT_EQ(readJpegHeader(bytesOf(jpeg), jpeg.size()).coefficientBytes, c.bytes)
            << c.options.size();
    }
}

TEST(ZoomMemory, PhotosTooLargeForTheBudgetZoomAtAReducedScaleOrNotAtAll)
{
    // Camera-like files: colour at 4:2:0 keeps 1.5 coefficients a pixel when progressive.
    auto header = [](int w, int h, bool progressive, bool grey = false) {
        JpegHeader header;
        header.size = QSize(w, h);
        header.progressive = progressive;
        double perPixel = grey ? 1 : 1.5;
        header.coefficientBytes = progressive ? (long long)(double(w) * h * perPixel * 2) : 0;
        return header;
    };
    struct Case {
        const char *photo;
        JpegHeader header;
        long long fileBytes;
        int scale, workers;
    } cases[] = {
        {"24 MP", header(6000, 4000, false), 12 << 20, 1, 2},
        {"45 MP progressive", header(8192, 5464, true), 20 << 20, 1, 2},
        {"100 MP", header(12240, 8160, false), 30 << 20, 1, 2},
        {"100 MP, a larger file", header(12240, 8160, false), 40 << 20, 1, 1},
        {"110 MP progressive", header(12800, 8600, true), 40 << 20, 4, 2},
        {"120 MP grey progressive", header(10950, 10950, true, true), 1 << 20, 2, 2},
        {"300 MP progressive", header(20000, 15000, true), 100 << 20, 0, 0},
        {"no header", JpegHeader(), 0, 0, 0},
    };
    for (const Case &c : cases) {
        ZoomPlan plan = planZoom(c.header, c.fileBytes);
        EXPECT_EQ(plan.scale, c.scale) << c.photo;
        EXPECT_EQ(plan.workers, c.workers) << c.photo;
        EXPECT_LE(plan.bytes, zoomMemoryBudget) << c.photo;
    }
}

} // namespace
