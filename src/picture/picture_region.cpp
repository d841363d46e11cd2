#include "picture/picture_region.h"

#include "picture/colour_management.h"
#include "picture/exif_orientation.h"
#include "picture/jpeg_decoder.h"
#include "picture/picture_decode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Stored rows gathered before they are converted to the display colours and reported together:
// the colour transform and the caller's repainting cost something per call.
constexpr int chunkRows = 128;
// Rows of a turned photo gathered before they are written: each stored row is a column of the
// upright picture, and writing 16 of them side by side fills a cache line of every upright row
// at once instead of touching a line (and a page) for every single pixel.
constexpr int turnedRows = 16;

bool turned(int o)
{
    return o >= 5 && o <= 8;
}

// The bounding rectangle of where `r` of a picture of `size` lands under orientation `o`.
QRect turnedRect(int o, QRect r, QSize size)
{
    int x0, y0, x1, y1;
    uprightPosition(o, r.left(), r.top(), size.width(), size.height(), x0, y0);
    uprightPosition(o, r.right(), r.bottom(), size.width(), size.height(), x1, y1);
    return QRect(QPoint(std::min(x0, x1), std::min(y0, y1)),
                 QPoint(std::max(x0, x1), std::max(y0, y1)));
}

} // namespace

QRect storedRegion(int o, QRect upright, QSize storedSize)
{
    // Turning the upright picture back: every orientation undoes itself but 6 and 8, which
    // undo each other.
    int back = o == 6 ? 8 : o == 8 ? 6 : o;
    return turnedRect(back, upright, turned(o) ? storedSize.transposed() : storedSize);
}

QRect uprightRegion(int o, QRect stored, QSize storedSize)
{
    return turnedRect(o, stored, storedSize);
}

PhotoRegionResult decodePhotoRegion(const unsigned char *data, size_t size,
                                    const PhotoRegionRequest &request)
{
    PhotoRegionResult result;
    QSize stored;
    QRect wanted; // in the stored picture
    std::string icc;
    bool wrongSize = false;
    int chunkTop = -1, chunkBottom = -1; // stored rows written but not yet finished

    auto pixel = [&](int ux, int uy) {
        return request.bits + (uy - request.origin.y()) * request.bytesPerLine +
               (ux - request.origin.x()) * 4;
    };
    QRect kept; // in the stored picture: pixels decoded already, not written again
    auto keptRows = [&](int top, int count, int &from, int &to) { // of these, the kept ones
        from = std::clamp(kept.top(), top, top + count);
        to = std::clamp(kept.bottom() + 1, from, top + count);
        return !kept.isEmpty() && to > from;
    };
    // Stored columns [x0, x1) of stored row y, from `from` (the row's pixel at x0).
    auto writeRowSpan = [&](const unsigned char *from, int y, int x0, int x1) {
        if (x1 <= x0)
            return;
        int ux, uy, nx, ny;
        uprightPosition(result.orientation, x0, y, stored.width(), stored.height(), ux, uy);
        uprightPosition(result.orientation, x0 + 1, y, stored.width(), stored.height(), nx, ny);
        unsigned char *to = pixel(ux, uy);
        if (x1 - x0 == 1 || (ny == uy && nx == ux + 1)) {
            std::memcpy(to, from, size_t(x1 - x0) * 4);
        } else {
            qsizetype step = (ny - uy) * request.bytesPerLine + (nx - ux) * 4;
            for (int x = x0; x < x1; ++x, to += step, from += 4)
                std::memcpy(to, from, 4);
        }
    };
    std::vector<uint32_t> pending; // rows of a turned photo not yet written
    int pendingTop = 0, pendingCount = 0;
    auto writePending = [&] {
        int keptFrom = 0, keptTo = 0;
        bool someKept = keptRows(pendingTop, pendingCount, keptFrom, keptTo);
        for (int x = 0; x < wanted.width() && pendingCount > 0; ++x) {
            int sx = wanted.left() + x, ux, uy, nx, ny;
            uprightPosition(result.orientation, sx, pendingTop, stored.width(), stored.height(), ux,
                            uy);
            uprightPosition(result.orientation, sx, pendingTop + 1, stored.width(), stored.height(),
                            nx, ny);
            unsigned char *to = pixel(ux, uy);
            qsizetype step = (ny - uy) * request.bytesPerLine + (nx - ux) * 4;
            bool column = someKept && sx >= kept.left() && sx <= kept.right();
            for (int r = 0; r < pendingCount; ++r, to += step)
                if (!column || pendingTop + r < keptFrom || pendingTop + r >= keptTo)
                    std::memcpy(to, &pending[size_t(r) * size_t(wanted.width()) + size_t(x)], 4);
        }
        pendingCount = 0;
    };
    auto finishChunk = [&] {
        writePending();
        if (chunkTop < 0)
            return;
        QRect done = turnedRect(
            result.orientation,
            QRect(wanted.left(), chunkTop, wanted.width(), chunkBottom - chunkTop), stored);
        if (!icc.empty()) {
            for (QRect written : QRegion(done) - request.keep) {
                QImage part(pixel(written.left(), written.top()), written.width(), written.height(),
                            request.bytesPerLine, QImage::Format_RGB32);
                convertToDisplayColours(part, icc);
            }
        }
        chunkTop = -1;
        if (request.progress)
            request.progress(done);
    };

    std::unique_lock<std::timed_mutex> wholePictureTurn; // released when the decode is done
    JpegDecodeSteps steps;
    steps.chooseScale = [&](const JpegHeader &header) {
        result.orientation = header.orientation;
        icc = header.iccProfile;
        result.photoSize = turned(header.orientation) ? header.size.transposed() : header.size;
        if (request.expectedSize.isValid() && result.photoSize != request.expectedSize) {
            wrongSize = true;
            return 0;
        }
        if (header.coefficientBytes > 0) {
            waitForWholePictureDecodeTurn(wholePictureTurn, request.cancel);
            if (!wholePictureTurn.owns_lock())
                return 0;
        }
        return request.scale;
    };
    steps.begin = [&](QSize scaled) {
        stored = scaled;
        result.pictureSize = turned(result.orientation) ? stored.transposed() : stored;
        QRect clipped = request.region & QRect(QPoint(0, 0), result.pictureSize);
        if (clipped.isEmpty())
            return false;
        wanted = storedRegion(result.orientation, clipped, stored);
        QRect keep = request.keep & clipped;
        if (!keep.isEmpty())
            kept = storedRegion(result.orientation, keep, stored);
        return true;
    };
    steps.chooseRegion = [&](QSize) { return wanted; };
    steps.rows = [&](const unsigned char *const *rows, int firstRow, int count) {
        for (int r = 0; r < count && turned(result.orientation); ++r) {
            if (pendingCount == 0) {
                pendingTop = firstRow + r;
                pending.resize(size_t(turnedRows) * size_t(wanted.width()));
            }
            std::memcpy(&pending[size_t(pendingCount) * size_t(wanted.width())], rows[r],
                        size_t(wanted.width()) * 4);
            if (++pendingCount == turnedRows)
                writePending();
        }
        for (int r = 0; r < count && !turned(result.orientation); ++r) {
            int y = firstRow + r, keptFrom = 0, keptTo = 0;
            if (keptRows(y, 1, keptFrom, keptTo)) {
                writeRowSpan(rows[r], y, wanted.left(), kept.left());
                writeRowSpan(rows[r] + (kept.right() + 1 - wanted.left()) * 4, y, kept.right() + 1,
                             wanted.right() + 1);
            } else {
                writeRowSpan(rows[r], y, wanted.left(), wanted.right() + 1);
            }
        }
        if (chunkTop < 0)
            chunkTop = firstRow;
        chunkBottom = firstRow + count;
        if (chunkBottom - chunkTop >= chunkRows)
            finishChunk();
    };
    steps.cancelled = [&] { return request.cancel && request.cancel->load(); };

    JpegDecodeResult decoded = decodeJpeg(data, size, steps);
    bool complete =
        decoded.outcome == JpegOutcome::complete || decoded.outcome == JpegOutcome::repaired;
    if (!complete && request.cancel && request.cancel->load()) {
        result.outcome = PhotoRegionOutcome::cancelled; // wherever libjpeg was when it stopped
        return result;
    }
    switch (decoded.outcome) {
    case JpegOutcome::complete:
    case JpegOutcome::repaired: // libjpeg filled in what the file lacked, as on the fitted view
        finishChunk();
        result.outcome = PhotoRegionOutcome::complete;
        break;
    case JpegOutcome::partial:
        finishChunk();
        result.outcome = PhotoRegionOutcome::failed;
        break;
    case JpegOutcome::refused:
        result.outcome = wanted.isEmpty() || wrongSize ? PhotoRegionOutcome::refused
                                                       : PhotoRegionOutcome::failed;
        break;
    case JpegOutcome::failed:
        result.outcome = PhotoRegionOutcome::failed;
        break;
    }
    return result;
}

QImage decodePhotoRegionImage(const unsigned char *data, size_t size, QRect region, int scale)
{
    QImage image(region.size(), QImage::Format_RGB32);
    if (image.isNull())
        return {};
    image.fill(Qt::black);
    PhotoRegionRequest request;
    request.region = region;
    request.bits = image.bits();
    request.bytesPerLine = image.bytesPerLine();
    request.origin = region.topLeft();
    request.scale = scale;
    PhotoRegionResult result = decodePhotoRegion(data, size, request);
    if (result.outcome != PhotoRegionOutcome::complete)
        return {};
    QRect clipped = region & QRect(QPoint(0, 0), result.pictureSize);
    return image.copy(clipped.translated(-region.topLeft()));
}
