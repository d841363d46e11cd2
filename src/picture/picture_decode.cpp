#include "picture/picture_decode.h"

#include "picture/exif_orientation.h"

#include "picture/colour_management.h"
#include "picture/jpeg_dc_decoder.h"
#include "picture/jpeg_decoder.h"
#include "picture/scaler_kernels.h"
#include "picture/turned_blocks.h"

#include "files/file_descriptor.h"
#include "files/whole_file.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace selvana::picture
{

// Memory touched for the first time is expensive (a page fault per page, megabytes per picture),
// so everything sized like a picture is reused: the file's bytes go into a per-thread buffer, the
// photo is scaled while libjpeg hands out its rows (no full-size intermediate picture), and the
// finished pictures come from a pool of those nobody holds any more.

QSize placedPictureSize(QSize pictureSize, QSize area)
{
    long long pw = pictureSize.width(), ph = pictureSize.height();
    long long aw = std::max(0, area.width()), ah = std::max(0, area.height());
    if (pw <= 0 || ph <= 0)
        return QSize(0, 0);
    if (pw <= aw && ph <= ah)
        return pictureSize;
    // Compare aw / pw with ah / ph in integers: a floating ratio can land a hair below an exact
    // quotient and lose a pixel to the rounding down.
    if (aw * ph <= ah * pw)
        return QSize(static_cast<int>(aw), static_cast<int>(ph * aw / pw));
    return QSize(static_cast<int>(pw * ah / ph), static_cast<int>(ah));
}

QImage fittedInto(const QImage &picture, QSize fullSize, QSize area, bool enlarge)
{
    QSize drawn = placedPictureSize(fullSize, area);
    if (!enlarge)
        drawn = drawn.boundedTo(picture.size());
    if (drawn.isEmpty() || drawn == picture.size())
        return picture;
    return picture.scaled(drawn, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

int jpegScaleDenominator(QSize storedSize, QSize drawnSize)
{
    for (int denominator : {8, 4, 2}) {
        // libjpeg's scaled size is the stored size divided and rounded up.
        int w = (storedSize.width() + denominator - 1) / denominator;
        int h = (storedSize.height() + denominator - 1) / denominator;
        if (w >= drawnSize.width() && h >= drawnSize.height())
            return denominator;
    }
    return 1;
}

namespace
{

constexpr size_t maxKeptFileBuffer = 64u * 1024 * 1024;

// Finished pictures, kept so that one the canvas and the prefetch cache have let go of can take
// the next picture of the same size without fresh memory. A picture is reused only while the
// pool holds its only reference (QImage's shared data counts them atomically).
class PicturePool
{
  public:
    QImage take(QSize size)
    {
        {
            std::lock_guard lock(mutex_);
            for (auto it = images_.begin(); it != images_.end(); ++it) {
                if (it->size() == size && it->isDetached()) {
                    QImage image = std::move(*it);
                    images_.erase(it);
                    return image;
                }
            }
        }
        return QImage(size, QImage::Format_RGB32);
    }

    void keep(const QImage &image)
    {
        std::lock_guard lock(mutex_);
        images_.push_back(image);
        // Two spare pictures of the current size are enough for paging on; others are freed.
        int spare = 0;
        for (auto it = images_.end(); it != images_.begin();) {
            --it;
            if (it->isDetached() && (it->size() != image.size() || ++spare > 2))
                it = images_.erase(it);
        }
        while (images_.size() > maxTracked)
            images_.pop_front();
    }

  private:
    static constexpr size_t maxTracked = 12;
    std::mutex mutex_;
    std::deque<QImage> images_;
};

PicturePool &picturePool()
{
    // Never destroyed: worker threads may still decode while the process ends.
    static PicturePool *pool = new PicturePool;
    return *pool;
}

// Which source pixels make up each output pixel along one axis, and how much of each: exact area
// averaging, the weights of every output pixel summing to exactly `total`.
struct AxisWeights {
    std::vector<int> first; // first source pixel of each output pixel
    std::vector<int> count; // how many source pixels
    std::vector<int> at;    // where its weights start in `weights`
    std::vector<uint16_t> weights;

    void build(int source, int target, int total)
    {
        first.resize(target);
        count.resize(target);
        at.resize(target);
        weights.clear();
        for (int i = 0; i < target; ++i) {
            // In units of 1/target source pixels, output i covers [lo, hi) and source j covers
            // [j * target, (j + 1) * target).
            long long lo = static_cast<long long>(i) * source, hi = lo + source;
            int j0 = static_cast<int>(lo / target), j1 = static_cast<int>((hi - 1) / target);
            first[i] = j0;
            count[i] = j1 - j0 + 1;
            at[i] = static_cast<int>(weights.size());
            long long before = 0;
            for (int j = j0; j <= j1; ++j) {
                long long covered = std::min(hi, static_cast<long long>(j + 1) * target) - lo;
                long long upTo = (covered * total + source / 2) / source;
                weights.push_back(static_cast<uint16_t>(upTo - before));
                before = upTo;
            }
        }
    }
};

// Where the rows of the stored picture go in the upright picture. A mirrored or upside-down
// photo's rows stay rows. A turned photo's rows (orientations 5-8) are columns of the upright
// picture: written one at a time, each pixel would land a whole picture row from the last and
// miss the cache. So its rows are gathered a band at a time and written across, each upright row
// taking a run of pixels, one from every row of the band. Rows come in order (one out of order
// only ends a band early); the picture is whole after finish().
class UprightWriter
{
  public:
    void start(QImage *image, QSize stored, int orientation)
    {
        image_ = image;
        stored_ = stored;
        orientation_ = orientation;
        stride_ = image->bytesPerLine() / 4;
        bits_ = reinterpret_cast<uint32_t *>(image->bits());
        bandRows_ = 0;
        if (orientation >= 5)
            band_.resize(size_t(stored.width()) * bandHeight);
    }

    void writeRow(int y, const uint32_t *pixels)
    {
        const size_t width = size_t(stored_.width());
        if (orientation_ >= 5) {
            if (bandRows_ > 0 && y != bandTop_ + bandRows_)
                flushBand();
            if (bandRows_ == 0)
                bandTop_ = y;
            std::memcpy(band_.data() + size_t(bandRows_) * width, pixels, width * 4);
            if (++bandRows_ == bandHeight)
                flushBand();
            return;
        }
        if (orientation_ == 2 || orientation_ == 3) // mirrored: the last pixel comes first
            std::reverse_copy(pixels, pixels + width, bits_ + offset(stored_.width() - 1, y));
        else
            std::memcpy(bits_ + offset(0, y), pixels, width * 4);
    }

    void finish() { flushBand(); }

  private:
    // Runs of 32 pixels (128 bytes, mostly whole cache lines) in the upright rows, while reading
    // a band across keeps only 32 of its cache lines in use.
    static constexpr int bandHeight = 32;

    void flushBand()
    {
        if (bandRows_ == 0)
            return;
        const int width = stored_.width();
        // Along a stored row the upright picture goes down or up a row; down the band, right or
        // left. Each upright row takes a run of pixels, one from every band row, written from its
        // lowest address: band rows in order when the band goes right, reversed when it goes left.
        const ptrdiff_t first = offset(0, bandTop_);
        const ptrdiff_t along = offset(1, bandTop_) - first;
        const bool leftwards = offset(0, bandTop_ + 1) < first;
        uint32_t *runs = bits_ + first - (leftwards ? bandRows_ - 1 : 0);
        const uint32_t *rows[bandHeight];
        for (int i = 0; i < bandRows_; ++i)
            rows[i] = band_.data() + size_t(leftwards ? bandRows_ - 1 - i : i) * size_t(width);
        turned_blocks::writeAcross(rows, bandRows_, width, runs, along);
        bandRows_ = 0;
    }

    ptrdiff_t offset(int x, int y) const
    {
        int ux, uy;
        uprightPosition(orientation_, x, y, stored_.width(), stored_.height(), ux, uy);
        return static_cast<ptrdiff_t>(uy) * stride_ + ux;
    }

    QImage *image_ = nullptr;
    uint32_t *bits_ = nullptr;
    QSize stored_;
    int orientation_ = 1;
    ptrdiff_t stride_ = 0;
    std::vector<uint32_t> band_; // per thread (the scaler is), reused
    int bandTop_ = 0, bandRows_ = 0;
};

// Scales rows down as they arrive from the decoder (area averaging) and writes finished rows
// upright into the picture. Each source row is first added, weighted, into one row of sums at
// the source width (a plain loop the compiler vectorises); a finished output row is then
// narrowed across. Buffers are per thread and reused.
class RowScaler
{
  public:
    void start(QSize source, QSize target, QImage *image, int orientation)
    {
        source_ = source;
        target_ = target;
        identity_ = source == target;
        nextRow_ = 0;
        fresh_ = true;
        writer_.start(image, target, orientation);
        out_.resize(static_cast<size_t>(target.width()));
        if (identity_)
            return;
        columns_.build(source.width(), target.width(), 256);
        // Weights of one output row sum to 128, so a sum (at most 255 × 128) fits a signed
        // 16-bit lane for the narrowing across. One pixel more: the narrowing reads in pairs.
        rows_.build(source.height(), target.height(), 128);
        sums_.assign(size_t(source.width() + 1) * 4, 0);
    }

    void addRows(const unsigned char *const *rows, int firstRow, int count)
    {
        for (int r = 0; r < count; ++r) {
            if (identity_) {
                writer_.writeRow(firstRow + r, reinterpret_cast<const uint32_t *>(rows[r]));
                nextRow_ = firstRow + r + 1;
            } else {
                addRow(firstRow + r, rows[r]);
            }
        }
    }

    // Rows never finished (the data broke off) are black. The picture is whole only after this.
    void finishBlack()
    {
        std::fill(out_.begin(), out_.end(), 0xff000000u);
        for (; nextRow_ < target_.height(); ++nextRow_)
            writer_.writeRow(nextRow_, out_.data());
        writer_.finish();
    }

  private:
    void addRow(int sourceRow, const unsigned char *pixels)
    {
        // A source row can fall into two output rows: finish the first, then start the next.
        while (nextRow_ < target_.height()) {
            int y = nextRow_, first = rows_.first[y];
            if (sourceRow < first || sourceRow >= first + rows_.count[y])
                return;
            const uint16_t w = rows_.weights[size_t(rows_.at[y] + sourceRow - first)];
            scaler_kernels::addWeighted(sums_.data(), pixels, sums_.size() - 4, w, fresh_);
            fresh_ = false;
            if (sourceRow != first + rows_.count[y] - 1)
                return;
            emitRow(y);
            fresh_ = true;
        }
    }

    void emitRow(int y)
    {
        const uint16_t *sums = sums_.data();
        for (int x = 0; x < target_.width(); ++x)
            out_[size_t(x)] = scaler_kernels::narrowPixel(sums + size_t(columns_.first[x]) * 4,
                                                          columns_.weights.data() + columns_.at[x],
                                                          columns_.count[x]);
        writer_.writeRow(y, out_.data());
        nextRow_ = y + 1;
    }

    QSize source_, target_;
    bool identity_ = false, fresh_ = true;
    int nextRow_ = 0;
    UprightWriter writer_;
    AxisWeights columns_, rows_;
    std::vector<uint16_t> sums_;
    std::vector<uint32_t> out_;
};

// Where a photo file's bytes are read to: a buffer kept per thread, grown in whole MiB, so that
// paging on reuses memory already touched; a rare huge file gets one of its own that goes with it.
class FileBuffer
{
  public:
    char *take(size_t size)
    {
        thread_local Bytes kept;
        Bytes &bytes = size > maxKeptFileBuffer ? once_ : kept;
        if (bytes.capacity < size) {
            bytes.capacity = (size + (1u << 20) - 1) & ~size_t((1u << 20) - 1);
            bytes.data.reset(new char[bytes.capacity]);
        }
        data_ = bytes.data.get();
        return data_;
    }
    const unsigned char *data() const { return reinterpret_cast<const unsigned char *>(data_); }

  private:
    struct Bytes {
        std::unique_ptr<char[]> data;
        size_t capacity = 0;
    };
    Bytes once_;
    char *data_ = nullptr;
};

} // namespace

namespace
{

std::timed_mutex &wholePictureDecodeTurn()
{
    static auto *turn = new std::timed_mutex; // never destroyed: workers may outlive main
    return *turn;
}

} // namespace

void waitForWholePictureDecodeTurn(std::unique_lock<std::timed_mutex> &turn,
                                   const std::atomic<bool> *cancelled)
{
    turn = std::unique_lock(wholePictureDecodeTurn(), std::defer_lock);
    // Polled, so that a decode nobody wants any more (a photo paged past) ends at once instead
    // of after the other photo's decode.
    while (!turn.try_lock_for(std::chrono::milliseconds(5)))
        if (cancelled && cancelled->load())
            return;
}

namespace
{

// `standInOrientation` 0 decodes a photo; 1-8 decodes a thumbnail stand-in with the orientation
// of the photo it belongs to (it carries no Exif of its own) into a picture of its own, so the
// pool keeps its photo-sized pictures.
CanvasPicture decodePicture(const unsigned char *data, size_t size, QSize area,
                            const std::atomic<bool> *cancelled, int standInOrientation)
{
    thread_local RowScaler scaler;
    CanvasPicture picture;
    std::unique_lock<std::timed_mutex> wholePictureTurn; // released when the decode is done
    QImage image;
    QSize drawn; // in the stored orientation
    int orientation = 1;
    std::string icc;
    JpegDecodeSteps steps;
    if (cancelled)
        steps.cancelled = [cancelled] { return cancelled->load(std::memory_order_relaxed); };
    bool dcOnly = false; // decoded at 1/8 from its DC coefficients instead, after libjpeg's try
    steps.chooseScale = [&](const JpegHeader &header) {
        orientation = standInOrientation ? standInOrientation : header.orientation;
        icc = header.iccProfile;
        bool turned = orientation >= 5;
        picture.fullSize = turned ? header.size.transposed() : header.size;
        QSize placed = placedPictureSize(picture.fullSize, area).expandedTo(QSize(1, 1));
        drawn = turned ? placed.transposed() : placed;
        // A photo whose coefficients alone would pass libjpeg's memory bound (a progressive
        // 200 MP one) is no damaged file: it is shown smaller, from a few bytes a block.
        if (header.progressive && exceedsJpegMemory(header)) {
            dcOnly = true;
            return 0;
        }
        if (header.coefficientBytes > 0) {
            waitForWholePictureDecodeTurn(wholePictureTurn, cancelled);
            if (!wholePictureTurn.owns_lock())
                return 0;
        }
        return jpegScaleDenominator(header.size, drawn);
    };
    steps.begin = [&](QSize scaled) {
        drawn = drawn.boundedTo(scaled); // never enlarged, even if libjpeg rounds differently
        QSize upright = orientation >= 5 ? drawn.transposed() : drawn;
        image = standInOrientation ? QImage(upright, QImage::Format_RGB32)
                                   : picturePool().take(upright);
        if (image.isNull())
            return false;
        scaler.start(scaled, drawn, &image, orientation);
        return true;
    };
    steps.rows = [&](const unsigned char *const *rows, int firstRow, int count) {
        scaler.addRows(rows, firstRow, count);
    };
    JpegDecodeResult result = decodeJpeg(data, size, steps);
    if (dcOnly)
        result = decodeJpegDcOnly(data, size, steps);
    if (result.outcome == JpegOutcome::failed || result.outcome == JpegOutcome::refused)
        return {};
    scaler.finishBlack();
    if (!icc.empty()) // after scaling: only the drawn pixels are converted
        convertToDisplayColours(image, icc);
    if (!standInOrientation)
        picturePool().keep(image);
    picture.image = std::move(image);
    return picture;
}

} // namespace

CanvasPicture decodeCanvasPicture(const unsigned char *data, size_t size, QSize area,
                                  const std::atomic<bool> *cancelled)
{
    return decodePicture(data, size, area, cancelled, 0);
}

CanvasPicture decodeStandInPicture(const std::string &path, QSize area)
{
    // The Exif segment is at most 64 KiB and comes first; an ICC profile may come before it.
    std::string headBytes = readPhotoHead(path, photoHeadBytes);
    auto head = reinterpret_cast<const unsigned char *>(headBytes.data());
    size_t offset = 0, length = 0;
    if (!findExifThumbnail(head, headBytes.size(), offset, length))
        return {};
    JpegHeader photo = readJpegHeader(head, headBytes.size());
    if (photo.size.isEmpty())
        return {};
    CanvasPicture thumbnail =
        decodePicture(head + offset, length, area, nullptr, photo.orientation);
    if (!thumbnail.image.isNull())
        thumbnail.fullSize = photo.orientation >= 5 ? photo.size.transposed() : photo.size;
    return thumbnail;
}

std::string readPhotoHead(const std::string &path, size_t maxBytes, long long *fileSize)
{
    files::FileDescriptor fd = files::FileDescriptor::open(path, O_RDONLY | O_NONBLOCK);
    struct stat s {
    };
    std::string head;
    if (fd.valid() && ::fstat(fd.get(), &s) == 0 && S_ISREG(s.st_mode)) {
        head.resize(maxBytes);
        ssize_t n = ::pread(fd.get(), head.data(), head.size(), 0);
        head.resize(n > 0 ? size_t(n) : 0);
        if (fileSize)
            *fileSize = s.st_size;
    }
    return head;
}

JpegHeader readJpegHeader(const unsigned char *data, size_t size)
{
    JpegDecodeSteps headerOnly;
    headerOnly.chooseScale = [](const JpegHeader &) { return 0; };
    return decodeJpeg(data, size, headerOnly).header;
}

CanvasPicture decodeCanvasPictureFile(const std::string &path, QSize area,
                                      const std::atomic<bool> *cancelled,
                                      files::FileIdentity *identity)
{
    FileBuffer buffer;
    files::WholeFileRead read =
        files::readWholeFile(path, [&buffer](size_t size) { return buffer.take(size); });
    if (identity)
        *identity = read.identity;
    if (read.read == 0)
        return {};
    // A file that shrank while read is decoded as far as it was read: a truncated photo.
    return decodeCanvasPicture(buffer.data(), read.read, area, cancelled);
}

std::string readPhotoBytes(const std::string &path)
{
    std::string bytes;
    files::readWholeFile(path, bytes);
    return bytes;
}

} // namespace selvana::picture
