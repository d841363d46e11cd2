#include "picture/picture_region.h"

#include "picture/colour_management.h"
#include "picture/exif_orientation.h"
#include "picture/jpeg_decoder.h"
#include "picture/picture_decode.h"
#include "picture/turned_blocks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace selvana::picture
{

namespace
{

// Stored rows gathered before they are converted to the display colours and reported together:
// the colour transform and the caller's repainting cost something per call.
constexpr int chunkRows = 128;
// Rows of a turned photo gathered before they are written: each stored row is a column of the
// upright picture, and writing 16 of them side by side (4 × 4 blocks turned in registers) fills
// a cache line of every upright row at once instead of touching a line (and a page) for every
// single pixel.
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

// Writes the rows libjpeg decodes into the request's upright pixels: turned by the photo's
// orientation, the kept part left alone, finished chunks converted to the display colours and
// reported.
class RegionWriter
{
  public:
    RegionWriter(const PhotoRegionRequest &request, PhotoRegionResult &result)
        : request_(request), result_(result)
    {
    }

    // The scale to decode at, or 0 to refuse the photo (another size than expected, or a
    // cancelled wait for the turn at decoding a whole progressive picture).
    int chooseScale(const JpegHeader &header)
    {
        result_.orientation = header.orientation;
        icc_ = header.iccProfile;
        result_.photoSize = turned(header.orientation) ? header.size.transposed() : header.size;
        if (request_.expectedSize.isValid() && result_.photoSize != request_.expectedSize) {
            wrongSize_ = true;
            return 0;
        }
        if (header.coefficientBytes > 0) {
            waitForWholePictureDecodeTurn(wholePictureTurn_, request_.cancel);
            if (!wholePictureTurn_.owns_lock())
                return 0;
        }
        return request_.scale;
    }

    // The picture is `scaled` as stored: false when the requested region lies outside it.
    bool begin(QSize scaled)
    {
        stored_ = scaled;
        result_.pictureSize = turned(result_.orientation) ? stored_.transposed() : stored_;
        QRect clipped = request_.region & QRect(QPoint(0, 0), result_.pictureSize);
        if (clipped.isEmpty())
            return false;
        wanted_ = storedRegion(result_.orientation, clipped, stored_);
        QRect keep = request_.keep & clipped;
        if (!keep.isEmpty())
            kept_ = storedRegion(result_.orientation, keep, stored_);
        return true;
    }

    QRect wanted() const { return wanted_; } // in the stored picture
    bool wrongSize() const { return wrongSize_; }

    void takeRows(const unsigned char *const *rows, int firstRow, int count)
    {
        if (turned(result_.orientation))
            gatherTurnedRows(rows, firstRow, count);
        else
            writeRows(rows, firstRow, count);
        if (chunkTop_ < 0)
            chunkTop_ = firstRow;
        chunkBottom_ = firstRow + count;
        if (chunkBottom_ - chunkTop_ >= chunkRows)
            finishChunk();
    }

    // Writes what is gathered, converts the rows written since the last chunk and reports them.
    void finishChunk()
    {
        writePending();
        if (chunkTop_ < 0)
            return;
        QRect done = turnedRect(
            result_.orientation,
            QRect(wanted_.left(), chunkTop_, wanted_.width(), chunkBottom_ - chunkTop_), stored_);
        if (!icc_.empty()) {
            for (QRect written : QRegion(done) - request_.keep) {
                QImage part(pixel(written.left(), written.top()), written.width(), written.height(),
                            request_.bytesPerLine, QImage::Format_RGB32);
                convertToDisplayColours(part, icc_);
            }
        }
        chunkTop_ = -1;
        if (request_.progress)
            request_.progress(done);
    }

  private:
    const PhotoRegionRequest &request_;
    PhotoRegionResult &result_;
    QSize stored_;
    QRect wanted_; // in the stored picture
    QRect kept_;   // in the stored picture: pixels decoded already, not written again
    std::string icc_;
    bool wrongSize_ = false;
    int chunkTop_ = -1, chunkBottom_ = -1; // stored rows written but not yet finished
    std::vector<uint32_t> pending_;        // rows of a turned photo not yet written
    int pendingTop_ = 0, pendingCount_ = 0;
    std::unique_lock<std::timed_mutex> wholePictureTurn_; // released when the decode is done

    unsigned char *pixel(int ux, int uy) const
    {
        return request_.bits + (uy - request_.origin.y()) * request_.bytesPerLine +
               (ux - request_.origin.x()) * 4;
    }

    // Of the stored rows [top, top + count), the kept ones: [from, to).
    bool keptRows(int top, int count, int &from, int &to) const
    {
        from = std::clamp(kept_.top(), top, top + count);
        to = std::clamp(kept_.bottom() + 1, from, top + count);
        return !kept_.isEmpty() && to > from;
    }

    // Stored columns [x0, x1) of stored row y, from `from` (the row's pixel at x0).
    void writeRowSpan(const unsigned char *from, int y, int x0, int x1)
    {
        if (x1 <= x0)
            return;
        int ux, uy, nx, ny;
        uprightPosition(result_.orientation, x0, y, stored_.width(), stored_.height(), ux, uy);
        uprightPosition(result_.orientation, x0 + 1, y, stored_.width(), stored_.height(), nx, ny);
        unsigned char *to = pixel(ux, uy);
        if (x1 - x0 == 1 || (ny == uy && nx == ux + 1)) {
            std::memcpy(to, from, size_t(x1 - x0) * 4);
        } else {
            qsizetype step = (ny - uy) * request_.bytesPerLine + (nx - ux) * 4;
            for (int x = x0; x < x1; ++x, to += step, from += 4)
                std::memcpy(to, from, 4);
        }
    }

    // Rows of a photo that is not turned go straight to their place, around the kept part.
    void writeRows(const unsigned char *const *rows, int firstRow, int count)
    {
        for (int r = 0; r < count; ++r) {
            int y = firstRow + r, keptFrom = 0, keptTo = 0;
            if (keptRows(y, 1, keptFrom, keptTo)) {
                writeRowSpan(rows[r], y, wanted_.left(), kept_.left());
                writeRowSpan(rows[r] + (kept_.right() + 1 - wanted_.left()) * 4, y,
                             kept_.right() + 1, wanted_.right() + 1);
            } else {
                writeRowSpan(rows[r], y, wanted_.left(), wanted_.right() + 1);
            }
        }
    }

    void gatherTurnedRows(const unsigned char *const *rows, int firstRow, int count)
    {
        for (int r = 0; r < count; ++r) {
            if (pendingCount_ == 0) {
                pendingTop_ = firstRow + r;
                pending_.resize(size_t(turnedRows) * size_t(wanted_.width()));
            }
            std::memcpy(&pending_[size_t(pendingCount_) * size_t(wanted_.width())], rows[r],
                        size_t(wanted_.width()) * 4);
            if (++pendingCount_ == turnedRows)
                writePending();
        }
    }

    // The gathered band, written across a block at a time, around the kept part.
    void writePending()
    {
        if (pendingCount_ == 0)
            return;
        int keptFrom = 0, keptTo = 0;
        if (keptRows(pendingTop_, pendingCount_, keptFrom, keptTo)) {
            int k0 = kept_.left() - wanted_.left(), k1 = kept_.right() + 1 - wanted_.left();
            writeAcross(0, k0, 0, pendingCount_);
            writeAcross(k0, k1, 0, keptFrom - pendingTop_);
            writeAcross(k0, k1, keptTo - pendingTop_, pendingCount_);
            writeAcross(k1, wanted_.width(), 0, pendingCount_);
        } else {
            writeAcross(0, wanted_.width(), 0, pendingCount_);
        }
        pendingCount_ = 0;
    }

    // Columns [x0, x1) of the gathered rows [r0, r1). Along a stored row the upright picture
    // goes down or up a row; down the band, right or left. Each upright row takes a run of
    // pixels, one from every band row, written from its lowest address: the band's rows in
    // order when it goes right, reversed when it goes left.
    void writeAcross(int x0, int x1, int r0, int r1)
    {
        if (x1 <= x0 || r1 <= r0)
            return;
        const int o = result_.orientation, w = stored_.width(), h = stored_.height();
        const int sx = wanted_.left() + x0, sy = pendingTop_ + r0, count = r1 - r0;
        int ux, uy, nx, ny, dx, dy;
        uprightPosition(o, sx, sy, w, h, ux, uy);
        uprightPosition(o, sx + 1, sy, w, h, nx, ny);
        uprightPosition(o, sx, sy + 1, w, h, dx, dy);
        const bool leftwards = dx < ux;
        // Whole pixels: the pixels are aligned and the lines whole pixels apart.
        const ptrdiff_t along = (ny - uy) * (request_.bytesPerLine / 4) + (nx - ux);
        auto *runs = reinterpret_cast<uint32_t *>(pixel(leftwards ? ux - (count - 1) : ux, uy));
        const size_t width = size_t(wanted_.width());
        const uint32_t *rows[turnedRows];
        for (int i = 0; i < count; ++i)
            rows[i] = pending_.data() + size_t(leftwards ? r1 - 1 - i : r0 + i) * width + x0;
        turned_blocks::writeAcross(rows, count, x1 - x0, runs, along);
    }
};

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
    RegionWriter writer(request, result);
    JpegDecodeSteps steps;
    steps.chooseScale = [&](const JpegHeader &header) { return writer.chooseScale(header); };
    steps.begin = [&](QSize scaled) { return writer.begin(scaled); };
    steps.chooseRegion = [&](QSize) { return writer.wanted(); };
    steps.rows = [&](const unsigned char *const *rows, int firstRow, int count) {
        writer.takeRows(rows, firstRow, count);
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
        writer.finishChunk();
        result.outcome = PhotoRegionOutcome::complete;
        break;
    case JpegOutcome::partial:
        writer.finishChunk();
        result.outcome = PhotoRegionOutcome::failed;
        break;
    case JpegOutcome::refused:
        result.outcome = writer.wanted().isEmpty() || writer.wrongSize()
                             ? PhotoRegionOutcome::refused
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

} // namespace selvana::picture
