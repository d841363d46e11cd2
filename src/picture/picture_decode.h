#pragma once
// Decoding of photo files for the canvas: the upright picture at the size it is drawn. Safe to
// call from any thread (the prefetch workers call it side by side).

#include "picture/jpeg_decoder.h"

#include <QImage>
#include <QSize>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>

namespace selvana::files
{
struct FileIdentity;
}

namespace selvana::picture
{

// The size at which a picture of `pictureSize` is drawn in an area of `area`: its own size when
// it fits, else scaled by the smaller of the two ratios, each side rounded down.
QSize placedPictureSize(QSize pictureSize, QSize area);

// A picture of a photo of `fullSize` at the size it is drawn in `area` (smoothed), so that drawing
// it is a plain copy; a smaller one (a stand-in) is brought up to that size only with `enlarge`.
// Everything that draws a picture smaller scales it here, so all give the same pixels.
QImage fittedInto(const QImage &picture, QSize fullSize, QSize area, bool enlarge = false);

// The libjpeg scale denominator (8, 4, 2 or 1) to decode a photo stored at `storedSize` so that
// it still covers `drawnSize` (both in the stored orientation): the smallest picture that does.
int jpegScaleDenominator(QSize storedSize, QSize drawnSize);

struct CanvasPicture {
    QImage image;   // null when the data is no picture that can be shown
    QSize fullSize; // the upright photo's own size
    // The picture already scaled to fit a second, smaller area (PictureCache::alsoFitInto);
    // null when none was asked for.
    QImage fitted;
};

// Decodes JPEG bytes into the upright picture at the size it is drawn in `area`. Bad data gives
// no picture; a truncated photo gives what could be decoded; a decode cancelled through
// `cancelled` gives no picture. Progressive photos take their turn (waitForWholePictureDecodeTurn).
CanvasPicture decodeCanvasPicture(const unsigned char *data, size_t size, QSize area,
                                  const std::atomic<bool> *cancelled = nullptr);

// Decodes the photo file at `path`, read whole (whole_file.h: only a regular file within the
// limit, opened without blocking, so a FIFO under a photo's name cannot hang the caller); anything
// else is no picture. A file that shrank while read is decoded as a truncated photo. `identity`,
// when given, tells which file was read, from the very descriptor read (not present when none).
CanvasPicture decodeCanvasPictureFile(const std::string &path, QSize area,
                                      const std::atomic<bool> *cancelled = nullptr,
                                      files::FileIdentity *identity = nullptr);

// The bytes of the photo file at `path`, read as decodeCanvasPictureFile reads them; empty when
// unreadable.
std::string readPhotoBytes(const std::string &path);

// The first `maxBytes` of the photo file at `path` (a regular file, opened without blocking), and
// in `fileSize` its whole size; empty when unreadable.
std::string readPhotoHead(const std::string &path, size_t maxBytes, long long *fileSize = nullptr);
// What a JPEG's header says (size, orientation, coefficients); nothing decoded. An empty size
// when the data holds no readable header.
JpegHeader readJpegHeader(const unsigned char *data, size_t size);
// The segments before a camera photo's picture data (Exif with its thumbnail, an ICC profile)
// fit in this.
constexpr size_t photoHeadBytes = 256 * 1024;

// Decodes of files that keep all their coefficients (header.coefficientBytes) take turns, in the
// whole process: two at once would hold two photos' coefficients (134 MB each at 45 MP, 330 MB
// at 110 MP). Waits for the turn; gives up (an unlocked `turn`) once `cancelled` is set.
void waitForWholePictureDecodeTurn(std::unique_lock<std::timed_mutex> &turn,
                                   const std::atomic<bool> *cancelled);

// A quick stand-in for the photo file at `path` while its picture is decoded: the thumbnail that
// cameras embed, upright, with `fullSize` the photo's own so it is drawn at the photo's place and
// size. Reads only the file's first segments. No picture when the file carries no thumbnail.
CanvasPicture decodeStandInPicture(const std::string &path, QSize area);

} // namespace selvana::picture
