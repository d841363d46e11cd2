#include "picture/full_resolution_photo.h"

#include "picture/picture_decode.h"
#include "picture/picture_region.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace selvana::picture
{

namespace
{

// The rest of the photo is filled in behind the view: on a two-core machine the GUI thread
// drawing the view and the display server showing it must not wait behind two decoders, so
// the filling threads run at a lower priority (Linux gives each thread its own nice value).
void lowerThreadPriority()
{
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
}

// libjpeg's memory for one decode beyond the coefficients: rows and their upsampling, at most a
// few MB for the widest photo.
constexpr long long decodeAllowance = 8LL * 1024 * 1024;

// The machine's load over the last minute leaves a core to spare.
bool aCoreIsIdle()
{
    double load = 0;
    return getloadavg(&load, 1) == 1 &&
           load + 1 <= double(std::max(1u, std::thread::hardware_concurrency()));
}

// What a decoded pixel costs against a pixel libjpeg only skips (reads its codes, no transform,
// no colours), roughly, measured with libjpeg-turbo on camera-like photos.
constexpr int decodeToSkipCost = 10;

// Where the first part's stored rows [top, bottom) are split for two threads that decode at
// once, each from the top of the file: the lower one skips more rows, so it gets fewer, and
// both end together. `width` is the stored row's, `columns` the part's.
int balancedSplitRow(int top, int bottom, int width, int columns)
{
    long long skip = width, decode = (long long)columns * decodeToSkipCost;
    long long row = (bottom * skip + (long long)(top + bottom) * decode) / (skip + 2 * decode);
    return int(std::clamp<long long>(row, top, bottom));
}

} // namespace

ZoomPlan planZoom(const JpegHeader &header, long long fileBytes)
{
    if (header.size.isEmpty())
        return {};
    for (int scale : {1, 2, 4, 8}) {
        long long w = (header.size.width() + scale - 1) / scale;
        long long h = (header.size.height() + scale - 1) / scale;
        long long held = w * h * 4 + fileBytes;
        long long decode = header.coefficientBytes + decodeAllowance;
        // Files that keep their coefficients decode one at a time (the decoders take turns).
        if (header.coefficientBytes == 0 && held + 2 * decode <= zoomMemoryBudget)
            return {scale, 2, held + 2 * decode};
        if (held + decode <= zoomMemoryBudget)
            return {scale, header.coefficientBytes > 0 ? 2 : 1, held + decode};
    }
    return {};
}

struct FullResolutionPhoto::State {
    std::string path;
    QSize photoSize; // the photo's own
    QSize size;      // the picture's, at the scale
    int scale = 1;
    int workerCount = 2; // decoding side by side once the first part is done
    std::function<void(const QRegion &)> changed;
    std::unique_ptr<unsigned char[]> bits;
    std::atomic<bool> cancel{false};
    std::thread workers[2];

    mutable std::mutex mutex;
    std::condition_variable firstDecoded;
    std::string bytes;       // the file, read once by the first worker
    bool bytesReady = false; // the file is read and the first part split
    int firstPartsLeft = 1;
    QRect firstLower; // the first part's band the second worker decodes (empty: none)
    bool firstDone = false;
    bool failed = false;
    QRegion ready;
    int orientation = 1;
    bool coefficients = false;  // the file keeps them all: its decodes take turns
    bool twoBands = false;      // the first part is decoded in two bands at once
    QSize storedSize;           // at the scale
    QRect first;                // decoded first
    std::vector<QRect> rest[2]; // what each worker fills in after the first part

    qsizetype bytesPerLine() const { return qsizetype(size.width()) * 4; }

    // Decodes `region` but `keep` into the picture; false when the file did not give it.
    bool decode(QRect region, QRect keep = {})
    {
        PhotoRegionRequest request;
        request.scale = scale;
        request.region = region;
        request.keep = keep;
        request.bits = bits.get();
        request.bytesPerLine = bytesPerLine();
        request.expectedSize = photoSize;
        request.cancel = &cancel;
        request.progress = [this](QRect done) {
            QRegion fresh;
            {
                std::lock_guard lock(mutex);
                fresh = QRegion(done) - ready;
                ready += done;
            }
            changed(fresh);
        };
        auto data = reinterpret_cast<const unsigned char *>(bytes.data());
        return decodePhotoRegion(data, bytes.size(), request).outcome ==
               PhotoRegionOutcome::complete;
    }

    void fail()
    {
        {
            std::lock_guard lock(mutex);
            failed = true;
            firstDone = true;
        }
        firstDecoded.notify_all();
        changed(QRegion());
    }

    // The first part is split in two bands of stored rows when two workers decode: each decodes
    // one band at once (the view's pixels come on both cores), then fills in its share of the
    // rest once both bands are done.
    void decodeFirst(QRect first)
    {
        if (bytes.empty()) // not read whole for the header already
            bytes = readPhotoBytes(path);
        if (cancel)
            return; // the owner is going; it wakes the other worker itself
        if (bytes.empty())
            return fail();
        first &= QRect(QPoint(0, 0), size);
        this->first = first;
        QRect storedFirst = storedRegion(orientation, first, storedSize);
        QRect upper = first, lower;
        if (twoBands && workerCount == 2 && !coefficients && storedFirst.height() > 1) {
            int split = balancedSplitRow(storedFirst.top() + 1, storedFirst.bottom() + 1,
                                         storedSize.width(), storedFirst.width());
            QRect storedUpper(storedFirst.topLeft(), QPoint(storedFirst.right(), split - 1));
            QRect storedLower(QPoint(storedFirst.left(), split), storedFirst.bottomRight());
            upper = uprightRegion(orientation, storedUpper, storedSize);
            if (!storedLower.isEmpty())
                lower = uprightRegion(orientation, storedLower, storedSize);
        }
        // The rest in as few passes over the file as the workers allow: libjpeg decodes every
        // row above a region's end, and a progressive file's every scan, for each region. With
        // two workers the picture is split where the first part ends in the file's own row
        // order: one decodes the rows down to there, the other those below.
        QRect above(0, 0, storedSize.width(), storedFirst.bottom() + 1);
        QRect below(0, storedFirst.bottom() + 1, storedSize.width(),
                    storedSize.height() - storedFirst.bottom() - 1);
        if (workerCount == 1 || coefficients) {
            rest[0] = {QRect(QPoint(0, 0), size)};
        } else {
            rest[0] = {uprightRegion(orientation, above, storedSize)};
            rest[1] = {uprightRegion(orientation, below, storedSize)};
        }
        {
            std::lock_guard lock(mutex);
            firstLower = lower;
            firstPartsLeft = lower.isEmpty() ? 1 : 2;
            bytesReady = true;
        }
        firstDecoded.notify_all();
        if (decodeFirstPart(upper))
            fill(0);
    }

    void waitAndFill()
    {
        QRect lower;
        {
            std::unique_lock lock(mutex);
            firstDecoded.wait(lock, [this] { return bytesReady || firstDone; });
            if (failed || cancel)
                return;
            lower = firstLower;
            if (lower.isEmpty()) // one band only: the fill waits for it
                firstDecoded.wait(lock, [this] { return firstDone; });
            if (failed || cancel)
                return;
        }
        if (lower.isEmpty() || decodeFirstPart(lower))
            fill(1);
    }

    // Decodes a band of the first part; waits for the other band. False: no fill (failed or
    // the owner is going).
    bool decodeFirstPart(QRect band)
    {
        if (!decode(band)) {
            if (!cancel)
                fail();
            return false;
        }
        std::unique_lock lock(mutex);
        if (--firstPartsLeft == 0) {
            firstDone = true;
            firstDecoded.notify_all();
        }
        firstDecoded.wait(lock, [this] { return firstDone; });
        return !failed && !cancel;
    }

    void fill(int worker)
    {
        lowerThreadPriority();
        for (const QRect &part : rest[worker])
            if (!part.isEmpty() && !cancel && !decode(part, first) && !cancel)
                return fail();
    }
};

FullResolutionPhoto::FullResolutionPhoto(const std::string &path, QSize photoSize,
                                         std::function<void(const QRegion &)> changed,
                                         FirstPartBands bands)
    : state_(std::make_unique<State>())
{
    State &state = *state_;
    state.twoBands = bands == FirstPartBands::two ||
                     (bands == FirstPartBands::whileACoreIsIdle && aCoreIsIdle());
    state.path = path;
    state.photoSize = photoSize;
    state.changed = std::move(changed);
    long long fileBytes = 0;
    std::string head = readPhotoHead(path, photoHeadBytes, &fileBytes);
    JpegHeader header =
        readJpegHeader(reinterpret_cast<const unsigned char *>(head.data()), head.size());
    if (header.size.isEmpty() && fileBytes > static_cast<long long>(head.size())) {
        // Segments longer than a camera writes before the picture data: the header is read from
        // the whole file, which the first worker then decodes.
        state.bytes = readPhotoBytes(path);
        header = readJpegHeader(reinterpret_cast<const unsigned char *>(state.bytes.data()),
                                state.bytes.size());
    }
    bool turned = header.orientation >= 5;
    ZoomPlan plan = planZoom(header, fileBytes);
    if (photoSize.isEmpty() || (turned ? header.size.transposed() : header.size) != photoSize ||
        plan.scale == 0) {
        state.failed = true;
        return;
    }
    state.scale = plan.scale;
    state.workerCount = header.coefficientBytes > 0 ? 1 : plan.workers;
    state.orientation = header.orientation;
    state.coefficients = header.coefficientBytes > 0;
    state.storedSize = QSize((header.size.width() + plan.scale - 1) / plan.scale,
                             (header.size.height() + plan.scale - 1) / plan.scale);
    state.size = QSize((photoSize.width() + plan.scale - 1) / plan.scale,
                       (photoSize.height() + plan.scale - 1) / plan.scale);
    // Not touched here: only the pages the decoded parts fill are ever mapped.
    state.bits.reset(new (
        std::nothrow) unsigned char[size_t(state.size.width()) * size_t(state.size.height()) * 4]);
    if (!state.bits)
        state.failed = true;
}

FullResolutionPhoto::~FullResolutionPhoto()
{
    state_->cancel = true;
    {
        std::lock_guard lock(state_->mutex);
        state_->firstDone = true; // a worker still waiting for the first part ends
    }
    state_->firstDecoded.notify_all();
    for (std::thread &worker : state_->workers)
        if (worker.joinable())
            worker.join();
    // Handing a photo's pixels back to the system takes about 10 ms for 24 MP (every page is
    // unmapped), and a canvas lets go of them on the page turn or the compare step after a look:
    // that is done beside the GUI thread, which only waits for the workers (within a batch).
    try {
        std::thread([released = std::move(state_)]() mutable {
            lowerThreadPriority(); // the window's thread goes first on a two-core machine
            released.reset();
        }).detach();
    } catch (const std::system_error &) {
        // No thread to be had: the pixels went with the thread's function, here.
    }
}

void FullResolutionPhoto::start(QRect first)
{
    if (state_->failed || state_->workers[0].joinable())
        return;
    State *state = state_.get();
    state->workers[0] = std::thread([state, first] { state->decodeFirst(first); });
    if (state->workerCount == 2)
        state->workers[1] = std::thread([state] { state->waitAndFill(); });
}

QSize FullResolutionPhoto::size() const
{
    return state_->size;
}

int FullResolutionPhoto::scale() const
{
    return state_->scale;
}

QRegion FullResolutionPhoto::ready() const
{
    std::lock_guard lock(state_->mutex);
    return state_->ready;
}

QImage FullResolutionPhoto::pixels() const
{
    if (!state_->bits)
        return {};
    const uchar *bits = state_->bits.get();
    return QImage(bits, state_->size.width(), state_->size.height(), state_->bytesPerLine(),
                  QImage::Format_RGB32);
}

bool FullResolutionPhoto::failed() const
{
    std::lock_guard lock(state_->mutex);
    return state_->failed;
}

bool FullResolutionPhoto::complete() const
{
    std::lock_guard lock(state_->mutex);
    return !state_->failed &&
           (QRegion(QRect(QPoint(0, 0), state_->size)) - state_->ready).isEmpty();
}

} // namespace selvana::picture
