#pragma once
// The thumbnail cache that file managers share: ~/.cache/thumbnails/<size>/<md5 of the file
// URI>.png (or under $XDG_CACHE_HOME), each PNG naming its photo (Thumb::URI), the photo's
// modification time (Thumb::MTime) and size in bytes (Thumb::Size), and the program that made it
// (Thumb::Software). A thumbnail counts only while both the time and the size are the photo's: a
// photo replaced by another of the same name and second (a copy that kept its time) is made anew.
//
// Nothing is ever written or removed through a link: below the cache folder ($XDG_CACHE_HOME or
// ~/.cache, as the user set it) every folder and file is opened one level at a time from the
// level above, refusing symbolic links and other mounts, and a thumbnail is written to a
// temporary name and renamed within that very folder. A cache that cannot be written (a link, a
// full disk, read-only) only fails to keep thumbnails. The store never writes inside the studio's
// photo tree: when the cache folder lies in it, the store is off. The thumbnails the station made
// itself are kept under a bound (prune), the least recently used removed first; other programs'
// are never touched. Safe to use from several threads at once (it holds no state after
// construction).

#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <string>

namespace selvana::picture
{

// The file URI of an absolute path: "file://" and the path's bytes, those outside the unreserved
// characters percent-encoded (the way file managers spell it, so they find our thumbnails).
QByteArray fileUri(const std::string &absolutePath);

// What the station writes as Thumb::Software: the thumbnails it may remove to keep its bound.
inline constexpr char thumbnailSoftware[] = "Selvana";

class ThumbnailStore
{
  public:
    // The store under $XDG_CACHE_HOME/thumbnails, else $HOME/.cache/thumbnails; off when that
    // folder lies inside `photoRoot` (when given) or no cache folder is known.
    explicit ThumbnailStore(const std::string &photoRoot = {});

    // The longest side of the thumbnails kept for pictures drawn `longestSide` device pixels
    // wide or high: 128 (normal), 256 (large), 512 (x-large) or 1024 (xx-large).
    static int flavourFor(int longestSide);

    bool enabled() const { return !folder_.empty(); }
    // Where the thumbnail of the photo at the absolute `photoPath` with the longest side `flavour`
    // lives ("" when off, or for a relative path).
    std::string thumbnailPath(const std::string &photoPath, int flavour) const;
    // The thumbnail of the photo as it is now (its modification time in seconds and its size);
    // null when there is none, it is stale or unreadable. A thumbnail of the station's own is
    // marked used (its access time), for the bound.
    QImage load(const std::string &photoPath, int flavour) const;
    // Whether a fresh thumbnail of the photo is kept, read from the PNG's head only.
    bool has(const std::string &photoPath, int flavour) const;
    // Keeps `thumbnail` (longest side at most `flavour`) of the photo last modified at
    // `photoModifiedSeconds` and `photoSize` bytes long (-1: its size now); false when it could
    // not be written (nothing is left then).
    bool save(const std::string &photoPath, int flavour, const QImage &thumbnail,
              int64_t photoModifiedSeconds, int64_t photoSize = -1) const;

    struct Pruned {
        int64_t keptBytes = 0; // of the station's own thumbnails, after pruning
        int removed = 0;
    };
    // Removes the station's own thumbnails, least recently used first, until they take at most
    // `maxBytes`; temporary files it left (a killed process) go too once an hour old. Other
    // programs' thumbnails are left as they are. Reads every thumbnail's head: run it off the
    // GUI thread.
    Pruned prune(int64_t maxBytes) const;

  private:
    std::string base_;   // the cache folder the user set ($XDG_CACHE_HOME or ~/.cache)
    std::string folder_; // base_ + "/thumbnails"
};

} // namespace selvana::picture
