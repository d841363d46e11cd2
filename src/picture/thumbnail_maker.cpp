#include "picture/thumbnail_maker.h"

#include "files/files.h"
#include "picture/lowest_priority.h"
#include "picture/picture_decode.h"
#include "picture/thumbnail_store.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unordered_map>

namespace selvana::picture
{

namespace
{

// Thumbnails made between two prunes: a few tens of megabytes over the bound at most.
constexpr int madeBetweenPrunes = 64;

int64_t fileBytes(const std::string &path)
{
    struct stat s {
    };
    return ::stat(path.c_str(), &s) == 0 ? int64_t(s.st_size) : 0;
}

} // namespace

struct ThumbnailMaker::State {
    struct Running {
        std::string path;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };

    ThumbnailStore store;
    int64_t maxBytes;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> paths;
    std::unordered_map<std::string, int> places; // paths' places on the list
    std::vector<char> settled;                   // by place
    int flavour = 0;
    std::deque<int> queue;
    // What was made or found made, by path and flavour: passed over while the file is the same.
    std::map<std::pair<std::string, int>, files::FileIdentity> known;
    std::vector<Running> running; // one per worker
    std::vector<std::thread> workers;
    Progress progress;
    int64_t listBytes = 0; // the list's thumbnails in the cache, made or found
    int madeSincePrune = 0;
    bool pruneWanted = true; // once at the start: a cache left over the bound shrinks
    bool pruning = false;
    bool prunedAfterList = false;
    bool stopping = false;
    // Told of every thumbnail made or found fresh, on the worker (no lock held).
    std::function<void(const std::string &, int)> kept;
    // Kept thumbnails announced by a worker and not yet told on the maker's own thread: the
    // maker is not idle while one is on its way, or a look at that moment would find no
    // thumbnail made and nothing left to make.
    int announcing = 0;

    State(const std::string &photoRoot, int64_t bound, unsigned count)
        : store(photoRoot), maxBytes(bound), running(count)
    {
    }

    bool anyRunning() const
    {
        return std::any_of(running.begin(), running.end(),
                           [](const Running &r) { return r.cancelled != nullptr; });
    }

    bool hasWork() const
    {
        return stopping || (!queue.empty() && !progress.stopped) || (pruneWanted && !pruning);
    }

    void settle(const std::string &path, bool made)
    {
        auto it = places.find(path);
        if (it == places.end() || settled[size_t(it->second)])
            return;
        settled[size_t(it->second)] = 1;
        ++progress.settled;
        if (made) {
            ++progress.made;
            if (++madeSincePrune >= madeBetweenPrunes)
                pruneWanted = true;
        }
    }

    // Makes the thumbnail of `path` unless it is kept already (found).
    enum class Outcome { made, found, passed, cancelled, unwritable };
    Outcome make(const std::string &path, int size, const std::atomic<bool> &cancelled,
                 files::FileIdentity &made)
    {
        files::FileIdentity now = files::regularFileIdentity(path);
        if (!now.present)
            return Outcome::passed;
        {
            std::lock_guard lock(mutex);
            auto it = known.find({path, size});
            if (it != known.end() && it->second == now)
                return Outcome::found;
        }
        if (store.has(path, size)) {
            made = now;
            return Outcome::found;
        }
        std::string head = readPhotoHead(path, photoHeadBytes);
        JpegHeader header =
            readJpegHeader(reinterpret_cast<const unsigned char *>(head.data()), head.size());
        if (header.size.isEmpty() || header.coefficientBytes > 0)
            return Outcome::passed;
        files::FileIdentity identity;
        CanvasPicture decoded =
            decodeCanvasPictureFile(path, QSize(size, size), &cancelled, &identity);
        if (cancelled.load())
            return Outcome::cancelled;
        if (decoded.image.isNull() || !identity.present)
            return Outcome::passed;
        if (!store.save(path, size, decoded.image, identity.modifiedNanoseconds / 1'000'000'000,
                        identity.size))
            return Outcome::unwritable;
        made = identity;
        return Outcome::made;
    }

    void work(Running &slot)
    {
        takeLowestPriority();
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return hasWork(); });
            if (stopping)
                return;
            if (pruneWanted && !pruning) {
                pruneWanted = false;
                pruning = true;
                madeSincePrune = 0;
                lock.unlock();
                store.prune(maxBytes);
                lock.lock();
                pruning = false;
                changed.notify_all();
                continue;
            }
            int place = queue.front();
            queue.pop_front();
            std::string path = paths[size_t(place)];
            int size = flavour;
            slot = {path, std::make_shared<std::atomic<bool>>(false)};
            std::shared_ptr<std::atomic<bool>> cancelled = slot.cancelled;
            lock.unlock();
            files::FileIdentity made;
            Outcome outcome = make(path, size, *cancelled, made);
            bool keptNow = outcome == Outcome::made || outcome == Outcome::found;
            lock.lock();
            if (keptNow) {
                ++announcing;
                kept(path, size);
            }
            slot = {};
            if (made.present)
                known[{path, size}] = made;
            if (made.present && size == flavour && places.count(path))
                listBytes += fileBytes(store.thumbnailPath(path, size));
            // A list whose thumbnails would take most of the bound is made only in part: making
            // the rest would prune the first ones made, those wanted first.
            if (outcome == Outcome::unwritable || listBytes > maxBytes / 2) {
                progress.stopped = true;
                queue.clear();
            } else if (outcome != Outcome::cancelled && size == flavour) {
                settle(path, outcome == Outcome::made);
            }
            if (queue.empty() && !anyRunning() && !prunedAfterList) {
                prunedAfterList = true;
                pruneWanted = true;
            }
            changed.notify_all();
        }
    }
};

ThumbnailMaker::ThumbnailMaker(const std::string &photoRoot, int64_t maxCacheBytes,
                               unsigned workers, QObject *parent)
    : QObject(parent)
{
    if (workers == 0)
        workers = std::max(1u, std::thread::hardware_concurrency());
    state_ = std::make_shared<State>(photoRoot, maxCacheBytes, workers);
    // The workers are joined before this object goes.
    state_->kept = [this](const std::string &path, int flavour) {
        // Told on the maker's thread, where the count goes down as the signal goes out.
        QMetaObject::invokeMethod(
            this,
            [this, path, flavour] {
                {
                    std::lock_guard lock(state_->mutex);
                    --state_->announcing;
                }
                emit thumbnailKept(path, flavour);
            },
            Qt::QueuedConnection);
    };
    if (!state_->store.enabled())
        return; // nothing could be kept: no worker
    for (unsigned i = 0; i < workers; ++i)
        state_->workers.emplace_back([state = state_.get(), i] { state->work(state->running[i]); });
}

ThumbnailMaker::~ThumbnailMaker()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        for (State::Running &running : state_->running)
            if (running.cancelled)
                running.cancelled->store(true);
    }
    state_->changed.notify_all();
    for (std::thread &worker : state_->workers)
        worker.join();
}

void ThumbnailMaker::setPhotos(const std::vector<std::string> &paths, int flavour,
                               const std::vector<int> &first)
{
    {
        std::lock_guard lock(state_->mutex);
        State &state = *state_;
        if (paths != state.paths || flavour != state.flavour) {
            state.places.clear();
            for (size_t i = 0; i < paths.size(); ++i)
                state.places.emplace(paths[i], int(i));
            // Decodes of photos still listed at the same size go on; the others stop.
            for (State::Running &running : state.running)
                if (running.cancelled &&
                    (flavour != state.flavour || !state.places.count(running.path)))
                    running.cancelled->store(true);
            state.paths = paths;
            state.flavour = flavour;
            state.settled.assign(paths.size(), 0);
            state.progress = {int(paths.size()), 0, 0, false};
            state.listBytes = 0;
            state.prunedAfterList = false;
        }
        std::vector<char> queued(paths.size(), 0);
        for (const State::Running &running : state.running)
            if (running.cancelled && !running.cancelled->load())
                if (auto it = state.places.find(running.path); it != state.places.end())
                    queued[size_t(it->second)] = 1;
        state.queue.clear();
        auto add = [&](int place) {
            if (place >= 0 && size_t(place) < paths.size() && !queued[size_t(place)] &&
                !state.settled[size_t(place)]) {
                queued[size_t(place)] = 1;
                state.queue.push_back(place);
            }
        };
        for (int place : first)
            add(place);
        for (int place = 0; place < int(paths.size()); ++place)
            add(place);
    }
    state_->changed.notify_all();
}

ThumbnailMaker::Progress ThumbnailMaker::progress() const
{
    std::lock_guard lock(state_->mutex);
    return state_->progress;
}

bool ThumbnailMaker::idle() const
{
    std::lock_guard lock(state_->mutex);
    const State &state = *state_;
    if (state.workers.empty())
        return true;
    return (state.queue.empty() || state.progress.stopped) && !state.anyRunning() &&
           !state.pruning && !state.pruneWanted && state.announcing == 0;
}

} // namespace selvana::picture
