// Look-alike grouping of a 300-photo shoot once its thumbnails exist (256-pixel overview
// thumbnails of generated bursts, each photo carrying its capture time): the CPU time to measure
// the pictures (look and sharpness), to read the capture times, to group, and the background
// grouper's whole run from the first picture handed in to the last group announced (wall and
// CPU time of the process). Prints medians; passes or fails nothing.
//
//   bench_look_alike [--rounds R]
#include "bench_measure.h"
#include "burst_scenes.h"
#include "picture/capture_time.h"
#include "picture/look_alike_grouper.h"
#include "picture/look_alike_groups.h"
#include "picture/picture_sharpness.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

using namespace selvana::picture;

namespace
{

double cpuMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

constexpr int photoCount = 300;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rounds = 5;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));

    BurstShoot shoot = makeBurstShoot(70, 1, QSize(256, 171));
    shoot.pictures.resize(photoCount);
    // Files with a capture time in their Exif segment and as many bytes after it as a camera
    // photo's head, so that reading the time reads what it would read of a real photo.
    QTemporaryDir folder;
    std::vector<std::string> paths;
    for (int i = 0; i < photoCount; ++i) {
        char name[64], taken[32];
        std::snprintf(name, sizeof name, "/IMG_%04d.jpg", i + 1);
        std::snprintf(taken, sizeof taken, "2024:05:01 10:%02d:%02d", i * 2 / 60, i * 2 % 60);
        paths.push_back(folder.path().toStdString() + name);
        std::string bytes =
            withCaptureTime(std::string("\xff\xd8", 2), taken) + std::string(256 * 1024, '\0');
        std::ofstream(paths.back(), std::ios::binary)
            .write(bytes.data(), std::streamsize(bytes.size()));
    }

    std::vector<double> measureMs, timesMs, groupMs, wallMs, processMs, guiMs;
    size_t groupCount = 0;
    for (int round = 0; round < rounds; ++round) {
        double start = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        std::vector<ShotFacts> facts(photoCount);
        std::vector<double> sharpness(photoCount);
        for (int i = 0; i < photoCount; ++i) {
            facts[size_t(i)].look = lookSignature(shoot.pictures[size_t(i)]);
            sharpness[size_t(i)] = pictureSharpness(shoot.pictures[size_t(i)]);
        }
        double measured = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        for (int i = 0; i < photoCount; ++i)
            facts[size_t(i)].captureSeconds = captureTime(paths[size_t(i)]);
        double read = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        groupCount = groupLookAlikes(facts).size();
        double grouped = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        measureMs.push_back(measured - start);
        timesMs.push_back(read - measured);
        groupMs.push_back(grouped - read);

        LookAlikeGrouper grouper;
        grouper.setPhotos(paths);
        double wallStart = nowMs(), processStart = cpuMs(CLOCK_PROCESS_CPUTIME_ID),
               guiStart = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        for (int i = 0; i < photoCount; ++i)
            grouper.addPicture(i, shoot.pictures[size_t(i)], LookAlikeGrouper::Source::thumbnail);
        while (grouper.busy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        wallMs.push_back(nowMs() - wallStart);
        processMs.push_back(cpuMs(CLOCK_PROCESS_CPUTIME_ID) - processStart);
        guiMs.push_back(cpuMs(CLOCK_THREAD_CPUTIME_ID) - guiStart);
    }

    std::printf("Look-alike grouping of %d photos (256-pixel thumbnails, %zu groups), median of "
                "%d rounds, ms:\n",
                photoCount, groupCount, rounds);
    std::printf("  %-52s %7.1f\n", "measure the pictures (look, sharpness), CPU",
                median(measureMs));
    std::printf("  %-52s %7.1f\n", "read the capture times (libexif), CPU", median(timesMs));
    std::printf("  %-52s %7.1f\n", "group the neighbours, CPU", median(groupMs));
    std::printf("  %-52s %7.1f\n", "background grouper, first picture to last group, wall",
                median(wallMs));
    std::printf("  %-52s %7.1f\n", "background grouper, the same, process CPU", median(processMs));
    std::printf("  %-52s %7.1f\n", "  of which the GUI thread (handing in, regrouping)",
                median(guiMs));
    std::printf("Target: well under 1000 ms of CPU for the whole.\n");
    return 0;
}
