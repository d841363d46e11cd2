/*
 * Builds photo folders for one test inside a QTemporaryDir, removed together with the PhotoTree,
 * and reads them back. Photos and raw files are written by path relative to root(); folders are
 * listed straight from readdir, sorted with sortNaturally; trees are captured as bytes for
 * before-and-after comparisons. Free functions make JPEG bytes, splice an ICC segment in, find
 * scan data and run the photo-making tool as a separate process.
 */
#include "photo_tree.h"

#include "catalogue/natural_order.h"
#include "catalogue/pick_record.h"
#include "files/files.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <dirent.h>
#include <fnmatch.h>
#include <fstream>
#include <sys/stat.h>
#include <tuple>

using namespace selvana::catalogue;

namespace
{
QString qpath(const std::string &path)
{
    // decodeName here and encodeName in root() are inverses, so path bytes that are not valid text
    // still round-trip.
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}
} // namespace

PhotoTree::PhotoTree(const std::string &base)
    : dir_(base.empty() ? QDir::tempPath() + "/selvana-XXXXXX" : qpath(base) + "/selvana-XXXXXX")
{
}

std::string PhotoTree::root() const
{
    QByteArray p = QFile::encodeName(dir_.path());
    return std::string(p.constData(), static_cast<size_t>(p.size())) + "/";
}

void PhotoTree::makeFolder(const std::string &relative) const
{
    std::string full = path(relative);
    // Creates each parent in turn, ignoring folders that already exist: "anna/入库" makes root/anna,
    // then root/anna/入库.
    for (size_t slash = root().size(); slash != std::string::npos;
         slash = full.find('/', slash + 1))
        ::mkdir(full.substr(0, slash).c_str(), 0755);
    ::mkdir(full.c_str(), 0755);
}

std::string jpegBytes(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setPen(colour.lighter(160));
    // The diagonal lines in a lighter shade give the encoder detail, so the photo is no single
    // flat block while its average colour stays near `colour`.
    for (int x = 0; x < size.width(); x += 8)
        painter.drawLine(x, 0, size.width() - x, size.height());
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

size_t firstScanData(const std::string &jpeg)
{
    size_t sos = jpeg.find("\xFF\xDA");
    if (sos == std::string::npos || sos + 4 > jpeg.size())
        return std::string::npos;
    // The two length bytes count themselves, so a length of 12 puts the scan data at sos + 14.
    return sos + 2 + (uint8_t(jpeg[sos + 2]) << 8 | uint8_t(jpeg[sos + 3]));
}

std::string withIccProfile(const std::string &jpeg, const std::string &profile)
{
    // The 12-byte "ICC_PROFILE\0" name plus sequence number 1 of 1 total 14 bytes; the segment
    // length adds its own 2 bytes, so a 100-byte profile gives 116, written 0x00 0x74.
    std::string payload = std::string("ICC_PROFILE\0\x01\x01", 14) + profile;
    size_t length = payload.size() + 2;
    std::string segment = std::string("\xff\xe2", 2) + char(length >> 8) + char(length & 0xff);
    // Placed right after the two-byte start-of-image marker, ahead of every other segment.
    return jpeg.substr(0, 2) + segment + payload + jpeg.substr(2);
}

void PhotoTree::writePhoto(const std::string &relative, QSize size, QColor colour) const
{
    writeFile(relative, jpegBytes(size, colour));
}

void PhotoTree::writeFile(const std::string &relative, const std::string &bytes) const
{
    std::ofstream out(path(relative), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string PhotoTree::readFile(const std::string &relative) const
{
    return selvana::files::HostFiles().readWholeFile(path(relative));
}

bool PhotoTree::exists(const std::string &relative) const
{
    struct stat s {
    };
    // lstat, so a link counts as existing even when its target does not.
    return ::lstat(path(relative).c_str(), &s) == 0;
}

namespace
{
// The entries come from readdir itself, never from the code under test; their order is shoot
// order, whose comparator has explicit expectations of its own (tst_natural_order).
std::vector<std::string> rawListing(const std::string &folder, bool folders, bool jpgOnly)
{
    std::vector<std::string> names;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (dirent *entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        struct stat s {
        };
        // stat follows links, so a link to a folder counts as a folder here.
        bool isFolder = ::stat((folder + "/" + name).c_str(), &s) == 0 && S_ISDIR(s.st_mode);
        if (isFolder != folders)
            continue;
        // FNM_CASEFOLD lets "IMG_1.JPG" pass as well as "img_1.jpg".
        if (jpgOnly && ::fnmatch("*.jpg", name.c_str(), FNM_CASEFOLD) != 0)
            continue;
        names.push_back(name);
    }
    ::closedir(dir);
    sortNaturally(names);
    return names;
}
} // namespace

std::vector<std::string> PhotoTree::photosIn(const std::string &relativeFolder) const
{
    return rawListing(path(relativeFolder), false, true);
}

std::vector<std::string> PhotoTree::foldersIn(const std::string &relativeFolder) const
{
    return rawListing(path(relativeFolder), true, false);
}

bool runMakePhotos(const std::vector<std::string> &arguments)
{
    QStringList args;
    for (const auto &a : arguments)
        args << qpath(a);
    QProcess tool;
    tool.start(QStringLiteral(SELVANA_MAKE_PHOTOS), args);
    // A crash, a nonzero exit code or taking longer than 120000 ms (two minutes) all give false.
    return tool.waitForFinished(120000) && tool.exitStatus() == QProcess::NormalExit &&
           tool.exitCode() == 0;
}

void PhotoTree::writeSmallShoot(const std::string &customer) const
{
    makeFolder(customer + "/入库");
    makeFolder(customer + "/精修");
    const std::tuple<const char *, const char *, int> folders[] = {
        {"", "o", 4}, {"/入库", "s", 3}, {"/精修", "r", 2}};
    int hue = 0;
    for (const auto &[folder, prefix, count] : folders)
        for (int i = 1; i <= count; ++i)
            writePhoto(customer + folder + "/" + prefix + std::to_string(i) + ".jpg", QSize(40, 30),
                       QColor::fromHsv(hue += 35, 200, 200));
}

std::map<std::string, std::string> PhotoTree::contentsOf(const std::string &relativeFolder) const
{
    std::map<std::string, std::string> files;
    QString top = QString::fromStdString(path(relativeFolder));
    // Hidden and system files are included; Files also returns links to files, which are told
    // apart below.
    QDirIterator it(top, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFileInfo file(it.next());
        std::string relative = QDir(top).relativeFilePath(file.filePath()).toStdString();
        // A pick record is skipped at any depth, not only at the top.
        if (file.fileName().toStdString() == selvana::catalogue::pickRecordFileName)
            continue; // the station's record of the picks, no photo
        // A link is given by its target, so a link and a file holding the same bytes never compare
        // equal.
        files[relative] = file.isSymLink() ? "link -> " + file.symLinkTarget().toStdString()
                                           : readFile(relativeFolder + "/" + relative);
    }
    return files;
}

// The bytes of every regular file under `folder` (links not followed), hidden folders included.
void collectContents(const std::string &folder, std::multiset<std::string> &contents)
{
    selvana::files::FileSearch files(folder, "*", false);
    for (std::string name = files.next(); !name.empty(); name = files.next()) {
        struct stat s {
        };
        std::string path = folder + "/" + name;
        // lstat, so links are neither read nor followed; a multiset keeps two identical files as
        // two entries.
        if (::lstat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode))
            contents.insert(selvana::files::HostFiles().readWholeFile(path));
    }
    selvana::files::FileSearch folders(folder, "*", true);
    for (std::string name = folders.next(); !name.empty(); name = folders.next()) {
        struct stat s {
        };
        std::string path = folder + "/" + name;
        // The "." and ".." entries are skipped, or the recursion would never end.
        if (name != "." && name != ".." && ::lstat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode))
            collectContents(path, contents);
    }
}

// Photo contents present before and missing afterwards.
std::vector<std::string> lostContents(const std::multiset<std::string> &before,
                                      const std::multiset<std::string> &after)
{
    std::vector<std::string> lost;
    for (const std::string &bytes : before)
        if (after.count(bytes) == 0)
            lost.push_back(std::to_string(bytes.size()) + " bytes");
    return lost;
}
