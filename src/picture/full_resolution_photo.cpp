#include "picture/full_resolution_photo.h"

#include "picture/picture_decode.h"
#include "picture/picture_region.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

struct FullResolutionPhoto::State {
    std::string path;
    QSize size;
    std::function<void()> changed;
    std::unique_ptr<unsigned char[]> bits;
    std::atomic<bool> cancel{false};
    std::thread workers[2];

    mutable std::mutex mutex;
    std::condition_variable firstDecoded;
    std::string bytes; // the file, read once by the first worker
    bool firstDone = false;
    bool failed = false;
    QRegion ready;
    std::vector<QRect> rest[2]; // what each worker fills in after the first part

    qsizetype bytesPerLine() const { return qsizetype(size.width()) * 4; }

    // Decodes `region` into the picture; false when the file did not give it.
    bool decode(QRect region)
    {
        PhotoRegionRequest request;
        request.region = region;
        request.bits = bits.get();
        request.bytesPerLine = bytesPerLine();
        request.expectedSize = size;
        request.cancel = &cancel;
        request.progress = [this](QRect done) {
            {
                std::lock_guard lock(mutex);
                ready += done;
            }
            changed();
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
        changed();
    }

    void decodeFirst(QRect first)
    {
        bytes = readPhotoBytes(path);
        if (cancel)
            return; // the owner is going; it wakes the other worker itself
        if (bytes.empty() || !decode(first))
            return cancel ? void() : fail();
        // The rest of the photo around the first part: above and left of it for one worker,
        // right of and below it for the other.
        QRect whole(QPoint(0, 0), size);
        first &= whole;
        rest[0] = {QRect(0, 0, size.width(), first.top()),
                   QRect(0, first.top(), first.left(), first.height())};
        rest[1] = {
            QRect(first.right() + 1, first.top(), size.width() - first.right() - 1, first.height()),
            QRect(0, first.bottom() + 1, size.width(), size.height() - first.bottom() - 1)};
        {
            std::lock_guard lock(mutex);
            firstDone = true;
        }
        firstDecoded.notify_all();
        fill(0);
    }

    void waitAndFill()
    {
        {
            std::unique_lock lock(mutex);
            firstDecoded.wait(lock, [this] { return firstDone; });
            if (failed || cancel)
                return;
        }
        fill(1);
    }

    void fill(int worker)
    {
        for (const QRect &part : rest[worker])
            if (!part.isEmpty() && !cancel && !decode(part) && !cancel)
                return fail();
    }
};

FullResolutionPhoto::FullResolutionPhoto(const std::string &path, QSize photoSize,
                                         std::function<void()> changed)
    : state_(std::make_unique<State>())
{
    state_->path = path;
    state_->size = photoSize;
    state_->changed = std::move(changed);
    long long pixels = static_cast<long long>(photoSize.width()) * photoSize.height();
    if (photoSize.isEmpty() || pixels > maxZoomPixels)
        state_->failed = true;
    else // not touched here: only the pages the decoded parts fill are ever mapped
        state_->bits.reset(new (std::nothrow) unsigned char[size_t(pixels) * 4]);
    if (!state_->bits)
        state_->failed = true;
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
}

void FullResolutionPhoto::start(QRect first)
{
    if (state_->failed || state_->workers[0].joinable())
        return;
    State *state = state_.get();
    state->workers[0] = std::thread([state, first] { state->decodeFirst(first); });
    state->workers[1] = std::thread([state] { state->waitAndFill(); });
}

QSize FullResolutionPhoto::size() const
{
    return state_->size;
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
