// One station per display, on a real X server: a station started where another runs says so and
// ends, and the first keeps its command keys. Claimants are separate processes (this program run
// again with SELVANA_CLAIMANT set), as stations are; the second station is the real selvana.
#include "app/program_start.h"
#include "host/global_hotkeys.h"
#include "host/station_display.h"
#include "host/station_keys.h"
#include "photo_tree.h"
#include "wait.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

using namespace selvana;

namespace
{

// Starts this program as a claimant: it prints "claimed" or "refused" and, with `hold`, keeps
// its X connection (and the claim) until its input closes.
void startClaimant(QProcess &claimant, bool hold)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("SELVANA_CLAIMANT", hold ? "hold" : "once");
    claimant.setProcessEnvironment(environment);
    claimant.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    claimant.start(QStringLiteral("/proc/self/exe"),
                   {"--gtest_filter=StationDisplayClaimant.DISABLED_Claims",
                    "--gtest_also_run_disabled_tests", "--gtest_brief=1"});
}

// The claimant's answer: "claimed", "refused", or what went wrong.
std::string answerOf(QProcess &claimant)
{
    QByteArray output;
    while (!output.contains('\n')) {
        if (!claimant.waitForReadyRead(30000))
            return "no answer: " + output.toStdString();
        output += claimant.readAllStandardOutput();
    }
    return output.left(output.indexOf('\n')).toStdString();
}

// The ids of the windows whose title is exactly `title`.
QStringList windowsNamed(const QString &title)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {"search", "--name", "^" + title + "$"});
    search.waitForFinished(10000);
    return QString::fromUtf8(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

// Run only as a child process of the tests below (it is disabled in ordinary runs).
TEST(StationDisplayClaimant, DISABLED_Claims)
{
    const char *mode = std::getenv("SELVANA_CLAIMANT");
    ASSERT_NE(mode, nullptr);
    std::printf("%s\n", host::claimStationDisplay() ? "claimed" : "refused");
    std::fflush(stdout);
    if (std::string(mode) == "hold")
        while (std::getchar() != EOF) {
        }
}

// Runs before the test below makes this process a station itself.
TEST(StationDisplay, OneLiveStationHoldsTheDisplayAndItsEndFreesIt)
{
    QProcess first, second, third;
    startClaimant(first, true);
    ASSERT_EQ(answerOf(first), "claimed");
    startClaimant(second, false);
    EXPECT_EQ(answerOf(second), "refused");
    ASSERT_TRUE(second.waitForFinished(10000));

    // Killed, not ended: the X server frees the claim with the connection.
    first.kill();
    ASSERT_TRUE(first.waitForFinished(10000));
    startClaimant(third, false);
    EXPECT_EQ(answerOf(third), "claimed");
    ASSERT_TRUE(third.waitForFinished(10000));
}

TEST(StationDisplay, SecondStationSaysSoAndEndsWhileTheFirstKeepsItsKeys)
{
    // This process is the first station: it holds the display and the Right key.
    ASSERT_TRUE(host::claimStationDisplay());
    ASSERT_TRUE(host::claimStationDisplay()) << "a station's own claim is no other's";
    QWidget first;
    first.resize(300, 200);
    int rightPresses = 0;
    ASSERT_TRUE(host::grabGlobalKey(&first, host::virtualKeyRight, 0, [&] { ++rightPresses; }));
    first.show();
    first.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &first; }));

    // The second: the real station beside a cif.ini naming a photo tree with a customer, so that
    // a station that failed to notice the first would open its login window.
    PhotoTree tree;
    tree.writeSmallShoot("张三");
    QTemporaryDir bin;
    ASSERT_TRUE(QFile::copy(SELVANA_SELVANA_BIN, bin.filePath("selvana")));
    QFile settings(bin.filePath("cif.ini"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[设置]\n图片目录=" + QByteArray::fromStdString(tree.root()) + "\n");
    settings.close();
    QProcess second;
    second.start(bin.filePath("selvana"), {});
    ASSERT_TRUE(second.waitForStarted(10000));

    QStringList boxes;
    ASSERT_TRUE(waitUntil([&] { return !(boxes = windowsNamed("信息：")).isEmpty(); }, 30000))
        << "the second station showed no message";
    EXPECT_TRUE(windowsNamed("密码登入").isEmpty()) << "the second station opened its login";
    // Space presses the box's button (Enter is the first station's key).
    EXPECT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                {"windowactivate", "--sync", boxes.first(), "key", "space"}),
              0);
    ASSERT_TRUE(second.waitForFinished(30000)) << "the second station did not end";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), app::stationAlreadyRunningExitCode);
    EXPECT_TRUE(second.readAllStandardError().contains(app::stationAlreadyRunningMessage));

    // The first still has its key.
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                {"windowactivate", "--sync", QString::number(first.winId())}),
              0);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &first; }));
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {"key", "Right"}), 0);
    EXPECT_TRUE(waitUntil([&] { return rightPresses == 1; }));
}
