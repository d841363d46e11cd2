#pragma once
// A small photo tree in a temporary folder, with real JPEG files, for one test.

#include <QColor>
#include <QSize>
#include <QTemporaryDir>
#include <map>
#include <set>
#include <string>
#include <vector>

class PhotoTree
{
  public:
    explicit PhotoTree(const std::string &base = {}); // base: a folder to create it under
    // The root as the station's photo root, ending with "/".
    std::string root() const;
    std::string path(const std::string &relative) const { return root() + relative; }
    void makeFolder(const std::string &relative) const;
    // A real JPEG of the given size; the colour tells photos apart.
    void writePhoto(const std::string &relative, QSize size = QSize(64, 48),
                    QColor colour = Qt::darkCyan) const;
    void writeFile(const std::string &relative, const std::string &bytes) const;
    std::string readFile(const std::string &relative) const;
    bool exists(const std::string &relative) const;
    // Entry names of a folder in shoot order, filtered like the station's searches.
    std::vector<std::string> photosIn(const std::string &relativeFolder) const;
    std::vector<std::string> foldersIn(const std::string &relativeFolder) const;
    // `customer` with four photos in the originals (o1.jpg ...), three in 入库 (s1.jpg ...) and
    // two in 精修 (r1.jpg, r2.jpg), each of a colour of its own.
    void writeSmallShoot(const std::string &customer) const;
    // Every file under a folder (hidden ones too) but the station's pick records, by path relative
    // to it, with its bytes; a link as "link -> target", so that a link and a file never compare
    // equal.
    std::map<std::string, std::string> contentsOf(const std::string &relativeFolder) const;

  private:
    QTemporaryDir dir_;
};

// Runs the photo-making tool with `arguments`; true when it succeeded.
bool runMakePhotos(const std::vector<std::string> &arguments);
// The bytes of a small real JPEG of the given colour.
std::string jpegBytes(QSize size, QColor colour);
// The JPEG with `profile` embedded as its ICC profile (one APP2 segment, under 64 KiB).
std::string withIccProfile(const std::string &jpeg, const std::string &profile);

// Where the entropy-coded data of a JPEG's first scan begins (after its SOS segment);
// std::string::npos when there is no scan.
size_t firstScanData(const std::string &jpeg);

// The bytes of every regular file under `folder` (links not followed), hidden folders included.
void collectContents(const std::string &folder, std::multiset<std::string> &contents);
// Photo contents present before and missing afterwards.
std::vector<std::string> lostContents(const std::multiset<std::string> &before,
                                      const std::multiset<std::string> &after);
