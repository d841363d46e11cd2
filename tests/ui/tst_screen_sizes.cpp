// The station on screens of several sizes, with and without a desktop scale, checked on the
// pixels the X server shows: the strip grows with the screen's height unless the desktop scales
// (then it grows by the desktop's scale) and takes a row more where the screen is too narrow
// for one, every control on it stands inside the screen, alone, its text whole and as large as
// at 1920 × 1080, every text stands out from what is behind it, and the photo is drawn in the
// screen's own pixels, fitted and at 100% (no pixel drawn twice).
#include "host/screen_scale.h"
#include "photo_tree.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

using namespace selvana::host;

namespace
{

// The scale the station asks of Qt, from the screen and the desktop's own settings.
TEST(ScreenScale, FollowsTheScreenHeightUnlessTheDesktopScales)
{
    struct Case {
        int height;
        std::optional<double> xftDpi;
        std::optional<double> scale;
    };
    const Case cases[] = {
        {768, std::nullopt, 1.0},    {1080, std::nullopt, 1.0},
        {1440, std::nullopt, 1.33},  {2160, std::nullopt, 2.0},
        {2160, 96.0, 2.0},           {2160, 192.0, std::nullopt},
        {1080, 144.0, std::nullopt}, {0, std::nullopt, std::nullopt},
    };
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    for (const Case &c : cases)
        EXPECT_EQ(stationScaleFor({c.height, c.xftDpi}), c.scale)
            << c.height << " px high, Xft.dpi " << c.xftDpi.value_or(0);
    for (const char *desktop : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS"}) {
        qputenv(desktop, "1.5");
        EXPECT_EQ(stationScaleFor({2160, std::nullopt}), std::nullopt) << desktop;
        qunsetenv(desktop);
    }
}

struct Screen {
    const char *size;  // as Xvfb takes it
    const char *scale; // QT_SCALE_FACTOR, the desktop's; "" for none
    int stripPixels;   // the strip's height on the screen: 32 a row, scaled
};

class ScreenSizes : public ::testing::TestWithParam<Screen>
{
  protected:
    static void SetUpTestSuite()
    {
        tree = new PhotoTree;
        tree->makeFolder("张三/精修");
        // The strip's long texts: a file name of 24 characters, the count against a package.
        tree->writeFile("张三/选片.ini", "[选片]\n套餐张数=30\n加片单价=30\n");
        const std::string name = "DSC_20260101_1234567.jpg";
        // Fine detail everywhere: neighbouring pixels of the photo differ.
        ASSERT_TRUE(
            runMakePhotos({"photo", tree->path("张三/" + name), "3200", "2400", "--seed", "3"}));
        // Picked: 已选 shows on it.
        ASSERT_TRUE(QFile::copy(QString::fromStdString(tree->path("张三/" + name)),
                                QString::fromStdString(tree->path("张三/精修/" + name))));
    }
    static void TearDownTestSuite()
    {
        delete tree;
        tree = nullptr;
    }
    static PhotoTree *tree;
};
PhotoTree *ScreenSizes::tree = nullptr;

TEST_P(ScreenSizes, StripTextsAndPhotoPixels)
{
    const Screen &screen = GetParam();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SELVANA_X11_SCREEN", QString(screen.size) + "x24");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("QT_SCALE_FACTOR");
    env.remove("QT_SCREEN_SCALE_FACTORS");
    if (*screen.scale)
        env.insert("QT_SCALE_FACTOR", screen.scale);
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(SELVANA_SOURCE_DIR "/scripts/with-x11.sh",
                {SELVANA_SCREEN_PROBE, QString::fromStdString(tree->root())});
    ASSERT_TRUE(probe.waitForFinished(240000));
    QString figures = QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
    ASSERT_EQ(probe.exitCode(), 0) << qPrintable(figures);
    QStringList words = figures.split(' ');
    ASSERT_EQ(words.size(), 14) << qPrintable(figures);
    auto figure = [&](const char *name) { return words.value(words.indexOf(name) + 1).toDouble(); };
    SCOPED_TRACE(qPrintable(figures));
    EXPECT_NEAR(figure("strip"), screen.stripPixels, 1);
    EXPECT_EQ(figure("faults"), 0) << "every strip control inside the screen, whole and alone";
    EXPECT_GE(figure("text"), 4.5) << "the strip's texts";
    EXPECT_GE(figure("marker"), 4.5) << "已选 on the photo";
    // Drawn once per screen pixel, neighbours are mostly unlike; enlarged by two, all alike.
    EXPECT_LT(figure("fitted-alike"), 0.5);
    EXPECT_LT(figure("zoomed-alike"), 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ScreenSizes,
    ::testing::Values(Screen{"1024x768", "", 64}, Screen{"1280x1024", "", 64},
                      Screen{"1366x768", "", 64}, Screen{"1920x1080", "", 32},
                      Screen{"3840x2160", "", 64}, Screen{"1366x768", "2", 256},
                      Screen{"1920x1080", "2", 128}, Screen{"3840x2160", "2", 64},
                      Screen{"2560x1440", "", 43}, Screen{"3840x2160", "1.5", 48}),
    [](const auto &info) {
        std::string name = std::string(info.param.size) + "_scale_" +
                           (*info.param.scale ? info.param.scale : "none");
        for (char &c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

} // namespace
