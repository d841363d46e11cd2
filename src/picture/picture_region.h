#pragma once
// Full-resolution parts of a photo, for the zoomed canvas: any rectangle of the upright photo,
// decoded from only the rows and columns of the file it needs (libjpeg skips the rows above it
// and crops the columns), turned by the EXIF orientation and converted to the display colours
// like the fitted picture. Safe to call from any thread.

#include <QImage>
#include <QRect>
#include <QSize>
#include <atomic>
#include <cstddef>
#include <functional>

namespace selvana::picture
{

struct PhotoRegionRequest {
    // libjpeg's scale denominator (1, 2, 4 or 8): `region`, `origin` and the pixels written are
    // those of the upright photo decoded at 1/scale of its size (a side of n pixels has
    // ⌈n / scale⌉).
    int scale = 1;
    QRect region; // in the upright picture's pixels; clipped to the picture
    // Upright pixel (x, y) is written, in QImage::Format_RGB32, at
    // bits + (y - origin.y) × bytesPerLine + (x - origin.x) × 4.
    unsigned char *bits = nullptr;
    qsizetype bytesPerLine = 0;
    QPoint origin;
    // When valid, a photo of another upright size (its own, not scaled) is refused before
    // anything is written (the file changed since the caller sized `bits`).
    QSize expectedSize;
    // Optional: upright pixels of the region inside it are decoded already and left as they
    // are (not written, not converted again); they count as finished with the rest.
    QRect keep;
    // Optional, on the decoding thread: this upright part is written and in display colours.
    std::function<void(QRect finished)> progress;
    const std::atomic<bool> *cancel = nullptr; // set: the decode stops between batches of rows
};

enum class PhotoRegionOutcome { failed, refused, cancelled, complete };

struct PhotoRegionResult {
    PhotoRegionOutcome outcome = PhotoRegionOutcome::failed;
    QSize photoSize;     // upright; empty when the header could not be read
    QSize pictureSize;   // upright, at the request's scale; empty when nothing was decoded
    int orientation = 1; // the EXIF orientation the photo was turned by
};

// Decodes `request.region` of the JPEG in `data`. Broken data gives `failed` (parts reported
// finished before the break stay valid); an empty region or another size than expected gives
// `refused`, before anything is written.
PhotoRegionResult decodePhotoRegion(const unsigned char *data, size_t size,
                                    const PhotoRegionRequest &request);

// The region as a picture of its own (the clipped size); null when it could not be decoded.
QImage decodePhotoRegionImage(const unsigned char *data, size_t size, QRect region, int scale = 1);

// Which rectangle of the picture as stored holds `upright` of the photo turned by orientation
// `o` (1–8); `storedSize` is the size as stored.
QRect storedRegion(int o, QRect upright, QSize storedSize);
// The other way: which upright rectangle shows `stored`.
QRect uprightRegion(int o, QRect stored, QSize storedSize);

} // namespace selvana::picture
