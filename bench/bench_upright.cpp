// Turned portraits: the time to decode a 24 MP camera photo (6000 × 4000 as stored, quality 92)
// into its canvas picture when it is stored upright, turned right (Exif orientation 6) or turned
// left (8), at the canvas sizes of a full-HD and a 2560 × 1440 station, at libjpeg's 1/8 scale
// and whole (neither smoothed: the turn is a larger part of the work). The bytes are in memory; the
// photos are shown in turn, each `rounds` times. Prints the median ms per photo, wall clock and
// the decoding thread's CPU time (the steadier figure on a machine others use); passes or fails
// nothing.
//
//   bench_upright [--count N] [--rounds R]
#include "bench_measure.h"
#include "picture/picture_decode.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace selvana::picture;

namespace
{

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Kind {
    const char *name;
    const char *orientation; // nullptr: no tag
};

const Kind kinds[] = {{"upright", nullptr}, {"turned right (6)", "6"}, {"turned left (8)", "8"}};

struct Area {
    const char *name;
    QSize size;
};

// The canvases of the two stations; squares that the 1/8 picture (750 × 500 either way) and the
// whole photo just fit.
const Area areas[] = {{"canvas 1918x1046", {1918, 1046}},
                      {"canvas 2558x1406", {2558, 1406}},
                      {"1/8 scale", {750, 750}},
                      {"whole", {6000, 6000}}};

std::vector<std::string> makePhotos(const QString &folder, const Kind &kind, int count)
{
    QStringList args{"set", folder, QString::number(count), "6000", "4000", "--quality", "92"};
    if (kind.orientation)
        args << "--orientation" << kind.orientation;
    QProcess tool;
    tool.start(QStringLiteral(SELVANA_MAKE_PHOTOS), args);
    std::vector<std::string> photos;
    if (!tool.waitForFinished(600000) || tool.exitCode() != 0)
        return photos;
    for (const QString &name : QDir(folder).entryList({"*.jpg"}, QDir::Files, QDir::Name)) {
        std::ifstream in(QFile::encodeName(folder + "/" + name).toStdString(), std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        photos.push_back(all.str());
    }
    return photos;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int count = 3, rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc)
            count = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
    }
    QTemporaryDir dir;
    std::vector<std::vector<std::string>> photos;
    for (const Kind &kind : kinds) {
        photos.push_back(makePhotos(dir.filePath(kind.name), kind, count));
        if (photos.back().empty()) {
            std::fprintf(stderr, "make_photos failed for %s\n", kind.name);
            return 1;
        }
    }
    std::printf("Decode of 24 MP photos into the canvas picture, median ms per photo, wall / CPU "
                "(%d photos of each kind, %d rounds)\n",
                count, rounds);
    std::printf("  %-18s", "");
    for (const Area &area : areas)
        std::printf("  %16s", area.name);
    std::printf("\n");
    for (size_t k = 0; k < std::size(kinds); ++k) {
        std::printf("  %-18s", kinds[k].name);
        for (const Area &area : areas) {
            std::vector<double> wall, cpu;
            for (int r = 0; r < rounds; ++r)
                for (const std::string &bytes : photos[k]) {
                    double start = nowMs(), startCpu = threadCpuMs();
                    CanvasPicture picture =
                        decodeCanvasPicture(reinterpret_cast<const unsigned char *>(bytes.data()),
                                            bytes.size(), area.size);
                    wall.push_back(nowMs() - start);
                    cpu.push_back(threadCpuMs() - startCpu);
                    if (picture.image.isNull())
                        std::printf(" (no picture!)");
                }
            std::printf("  %7.1f / %6.1f", median(wall), median(cpu));
        }
        std::printf("\n");
    }
    return 0;
}
