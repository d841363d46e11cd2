#pragma once
// The thumbnail cache that file managers share: ~/.cache/thumbnails/<size>/<md5 of the file
// URI>.png (or under $XDG_CACHE_HOME), each PNG naming its photo (Thumb::URI) and the photo's
// modification time (Thumb::MTime); a thumbnail whose time differs from the photo's is stale and
// never handed out. Written to a temporary name and renamed, readable by the owner only. The
// store never writes inside the studio's photo tree: when the cache folder lies in it, the store
// is off. Safe to use from several threads at once (it holds no state after construction).

#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <string>

namespace selvana::picture
{

// The file URI of an absolute path: "file://" and the path's bytes, those outside the unreserved
// characters percent-encoded (the way file managers spell it, so they find our thumbnails).
QByteArray fileUri(const std::string &absolutePath);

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
    // The thumbnail of the photo as it is now (its modification time in seconds); null when
    // there is none, it is stale or unreadable.
    QImage load(const std::string &photoPath, int flavour) const;
    // Keeps `thumbnail` (longest side at most `flavour`) of the photo last modified at
    // `photoModifiedSeconds`; false when it could not be written (nothing is left then).
    bool save(const std::string &photoPath, int flavour, const QImage &thumbnail,
              int64_t photoModifiedSeconds) const;

  private:
    std::string folder_; // the thumbnails folder, without a trailing "/"
};

} // namespace selvana::picture
