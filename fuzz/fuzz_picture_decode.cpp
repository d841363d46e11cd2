// The canvas picture decoder on arbitrary bytes (JPEG with EXIF, progressive, damaged, huge
// declared sizes): no crash, no sanitizer report, and never a picture larger than the photo.
// The zoom's region decode on the same bytes: a region off the MCU grid and running past the
// photo's edges (libjpeg's crop and skip, every orientation the bytes declare).
#include "picture/picture_decode.h"
#include "picture/picture_region.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace selvana::picture;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QSize area(848, 408);
    CanvasPicture picture = decodeCanvasPicture(data, size, area);
    if (!picture.image.isNull() && (picture.image.width() > picture.fullSize.width() ||
                                    picture.image.height() > picture.fullSize.height()))
        std::abort();
    if (!picture.image.isNull()) {
        QSize full = picture.fullSize;
        QRect region(full.width() / 3 + 5, full.height() / 4 - 3, full.width(), 200);
        QImage part = decodePhotoRegionImage(data, size, region);
        if (!part.isNull() && (part.width() > region.width() || part.height() > region.height()))
            std::abort();
    }
    return 0;
}
