// File work of the station against the bare system calls: listing a source folder of 10,000
// photos (loadPhotoList) against readdir; a select within one file system (moveFile) against
// rename; a move across file systems (a 20 MB photo, /tmp to /dev/shm) against copy_file_range,
// fdatasync and unlink. Prints medians and ratios; passes or fails nothing.
//
//   bench_files [--rounds R] [--files N] [--cross-target FOLDER]
#include "app/program_start.h"
#include "bench_measure.h"
#include "bench_station.h"
#include "ui/main_window.h"
#include "ui/main_window_controls.h"
#include "ui/station_commands.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace selvana::ui;
using namespace selvana::app;

namespace
{

// Writes `bytes` to `path`, replacing any file already there. The stream is a temporary, so the
// file is closed and flushed when the statement ends, before any timing that follows.
void writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// The peer of listing: names ending in ".jpg", straight from readdir.
size_t bareList(const std::string &folder, std::vector<std::string> &names)
{
    // Cleared first, so the count returned covers this listing only.
    names.clear();
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    // readdir also returns "." and "..", and every other entry; only the suffix filter below
    // decides what counts.
    while (dirent *entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        // The size must be greater than 4, so a name that is just ".jpg" is not counted. The match
        // is case-sensitive: "photo_00001.jpg" is kept, and "IMG_1.JPG" is not.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0)
            names.push_back(std::move(name));
    }
    ::closedir(dir);
    // Returns 0 when the folder cannot be opened, because `names` is already empty.
    return names.size();
}

// The peer of a move across file systems: copy_file_range (read/write where the kernel refuses
// it across these file systems), fdatasync, unlink. Sets `fellBack` when copy_file_range failed.
bool copyRangeMove(const std::string &source, const std::string &target, bool &fellBack)
{
    int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    int to = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (from < 0 || to < 0)
        return false;
    struct stat s {
    };
    ::fstat(from, &s);
    // `left` starts at the source's size from fstat and counts down the bytes still to copy.
    off_t left = s.st_size;
    while (left > 0) {
        // Null offsets make the kernel advance both files' positions. copy_file_range may copy
        // less than asked, hence the loop. A return of 0 or an error ends it with bytes still
        // left.
        ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, size_t(left), 0);
        if (n <= 0)
            break;
        left -= n;
    }
    // Picks up where copy_file_range stopped. For a 20 MB file with 4 MB copied, the source is
    // sought to 4 MB, and the target is already there. The rest is copied in 1 MiB reads and
    // writes.
    if (left > 0) {
        fellBack = true;
        std::vector<char> buffer(1 << 20);
        ::lseek(from, s.st_size - left, SEEK_SET);
        for (ssize_t n; (n = ::read(from, buffer.data(), buffer.size())) > 0;)
            if (::write(to, buffer.data(), size_t(n)) != n)
                return false;
    }
    // The data reaches the device before the source is unlinked, so the peer pays for a durable
    // copy.
    bool ok = ::fdatasync(to) == 0;
    ::close(from);
    ok = ::close(to) == 0 && ok;
    // The source is unlinked only when the sync and both closes succeeded.
    return ok && ::unlink(source.c_str()) == 0;
}

// Ours over peer, so above 1 means ours is slower. For example, 3.0 ms against 2.0 ms gives
// "1.50x". A peer time of 0 prints "0.00x" instead of dividing by zero.
std::string ratio(double ours, double peer)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2fx", peer > 0 ? ours / peer : 0.0);
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    // Uses the offscreen platform unless the caller chose one, so the benchmark runs without a
    // display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initialiseHost();
    int rounds = 9, fileCount = 10000;
    std::string crossTarget = "/dev/shm";
    // Each value flag consumes the next argument. A non-number gives 0 from atoi, which is raised
    // to 1. Unknown arguments are ignored.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--files" && i + 1 < argc)
            fileCount = std::max(1, std::atoi(argv[++i]));
        else if (a == "--cross-target" && i + 1 < argc)
            crossTarget = argv[++i];
    }

    // Every file made below lives under this folder. It is removed when `dir` is destroyed as main
    // returns.
    QTemporaryDir dir(QDir::tempPath() + "/selvana-bench-files-XXXXXX");
    const std::string root = QFile::encodeName(dir.path()).toStdString() + "/";
    const std::string customer = "bench";
    const std::string folder = root + customer + "/many";
    QDir().mkpath(QFile::decodeName(folder.c_str()));

    // Small real photos: listing reads names only, and the first one is shown.
    QImage small(64, 48, QImage::Format_RGB32);
    small.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // One JPEG is encoded in memory at quality 92 and written `fileCount` times.
    small.save(&buffer, "JPG", 92);
    const std::string bytes(jpeg.constData(), size_t(jpeg.size()));
    for (int n = 1; n <= fileCount; ++n) {
        char name[32];
        // The zero-padding keeps names in number order up to 99999. For example, n = 7 gives
        // "/photo_00007.jpg".
        std::snprintf(name, sizeof name, "/photo_%05d.jpg", n);
        writeFile(folder + name, bytes);
    }

    // The window is sized but never shown. Only the session's commands and file services are timed
    // here.
    auto *window = new selvana::ui::MainWindow(benchStation().session, benchStation().services);
    window->resize(1920, 1080);
    window->layOutControls();
    benchStation().session.setPhotoRoot(root);
    benchStation().services.messages.setHandler([](const std::string &) {});
    benchStation().session.openCustomer(customer);
    // Makes "bench/many" the source, so loadPhotoList lists the generated files.
    benchStation().session.chooseSource(customer + "/many");

    std::printf("\nFile work (medians of %d runs, the listing %d, alternating with the peer; "
                "page cache warm: nothing is read from disk)\n",
                rounds, 3 * rounds);
    std::printf("%-46s %12s %12s %8s\n", "", "ours ms", "peer ms", "ratio");

    // Listing.
    std::vector<double> listing, bare;
    std::vector<std::string> names;
    size_t listed = 0, bareCount = 0;
    // An untimed first pass, so neither side pays for a cold directory cache.
    bareList(folder, names);               // warm the directory cache for both
    // Ours and the peer alternate within each run, so drift on the machine affects both alike.
    for (int r = 0; r < 3 * rounds; ++r) { // quick: more runs against the noise
        double start = nowMs();
        benchStation().commands.loadPhotoList();
        listing.push_back(nowMs() - start);
        // The counts shown are from the last run. They let the row show whether both sides saw
        // every file.
        listed = benchStation().session.photoList().size();
        start = nowMs();
        bareCount = bareList(folder, names);
        bare.push_back(nowMs() - start);
    }
    char label[96];
    std::snprintf(label, sizeof label, "loadPhotoList / readdir, %zu/%zu photos", listed,
                  bareCount);
    std::printf("%-46s %12.2f %12.2f %8s\n", label, median(listing), median(bare),
                ratio(median(listing), median(bare)).c_str());
    std::fflush(stdout);

    // A select within one file system: moveFile against rename (and rename + folder fsync).
    const std::string photo(20 << 20, '\x5a');
    const std::string a = root + "a", b = root + "b";
    QDir().mkpath(QFile::decodeName(a.c_str()));
    QDir().mkpath(QFile::decodeName(b.c_str()));
    writeFile(a + "/p.jpg", photo);
    std::vector<double> ours, plain, durable;
    int failures = 0;
    // Each round moves a to b with moveFile, moves b back to a with a timed rename, moves it to b
    // again untimed, then moves b to a with a rename plus a folder sync. The round ends with p.jpg
    // in a, ready for the next.
    for (int r = 0; r < rounds; ++r) {
        double start = nowMs();
        // Counts every call that returned false or failed.
        failures += benchStation().services.files.moveFile(a + "/p.jpg", b + "/p.jpg") ? 0 : 1;
        ours.push_back(nowMs() - start);
        start = nowMs();
        failures += ::rename((b + "/p.jpg").c_str(), (a + "/p.jpg").c_str()) == 0 ? 0 : 1;
        plain.push_back(nowMs() - start);
        ::rename((a + "/p.jpg").c_str(), (b + "/p.jpg").c_str());
        start = nowMs();
        failures += ::rename((b + "/p.jpg").c_str(), (a + "/p.jpg").c_str()) == 0 ? 0 : 1;
        selvana::files::syncFolder(a);
        durable.push_back(nowMs() - start);
    }
    std::printf("%-46s %12.3f %12.3f %8s%s\n", "select, same file system: moveFile / rename",
                median(ours), median(plain), ratio(median(ours), median(plain)).c_str(),
                failures ? " (failures!)" : "");
    std::printf("%-46s %12.3f %12.3f %8s\n", "  moveFile / rename + fsync(target folder)",
                median(ours), median(durable), ratio(median(ours), median(durable)).c_str());
    std::fflush(stdout);

    // Across file systems: a 20 MB photo from the temporary folder to crossTarget.
    struct stat rootStat {
    }, targetStat{};
    ::stat(root.c_str(), &rootStat);
    // Runs only when crossTarget exists on a device other than the temporary root's. If both
    // report the same st_dev, the test is skipped.
    if (::stat(crossTarget.c_str(), &targetStat) != 0 || rootStat.st_dev == targetStat.st_dev) {
        std::printf("%-46s skipped: %s is not another file system\n", "select across file systems",
                    crossTarget.c_str());
    } else {
        const std::string source = a + "/big.jpg";
        // The process id keeps concurrent runs from sharing a target file.
        const std::string target =
            crossTarget + "/selvana-bench-" + std::to_string(::getpid()) + ".jpg";
        std::vector<double> cross, peer, peerSynced;
        bool fellBack = false;
        // Reset, so this row's failure mark reflects only the cross moves.
        failures = 0;
        // Rewrites the source and fsyncs it, then removes the target. Each timed move starts with
        // no writeback pending and no target in the way.
        auto place = [&] { // a fresh source, written back so no writeback is pending
            writeFile(source, photo);
            int fd = ::open(source.c_str(), O_RDONLY);
            ::fsync(fd);
            ::close(fd);
            ::unlink(target.c_str());
        };
        // Three timed moves per round, each from a fresh source: moveFile, the bare peer, and the
        // peer plus syncs of both folders.
        for (int r = 0; r < rounds; ++r) {
            place();
            double start = nowMs();
            failures += benchStation().services.files.moveFile(source, target) ? 0 : 1;
            cross.push_back(nowMs() - start);
            place();
            start = nowMs();
            failures += copyRangeMove(source, target, fellBack) ? 0 : 1;
            peer.push_back(nowMs() - start);
            place();
            start = nowMs();
            failures += copyRangeMove(source, target, fellBack) ? 0 : 1;
            selvana::files::syncFolder(crossTarget);
            selvana::files::syncFolder(a);
            peerSynced.push_back(nowMs() - start);
        }
        ::unlink(target.c_str());
        std::snprintf(label, sizeof label, "select, %s -> %s, 20 MB", "/tmp", crossTarget.c_str());
        std::printf("%-46s %12.2f %12.2f %8s%s\n", label, median(cross), median(peer),
                    ratio(median(cross), median(peer)).c_str(), failures ? " (failures!)" : "");
        std::printf("%-46s %12.2f %12.2f %8s\n", "  moveFile / the same + fsync of both folders",
                    median(cross), median(peerSynced),
                    ratio(median(cross), median(peerSynced)).c_str());
        // `fellBack` stays set once any peer run fell back, so a single refusal marks the whole
        // row.
        std::printf("  peer: copy_file_range%s + fdatasync + unlink\n",
                    fellBack ? " (refused across these file systems: read/write)" : "");
    }
    std::printf("Targets: listing within 1.5x of readdir; a select within 1.2x of rename, or of "
                "the durable copy across file systems.\n");

    // The handler set above is cleared before the window is deleted.
    benchStation().services.messages.setHandler(nullptr);
    delete window;
    return 0;
}
