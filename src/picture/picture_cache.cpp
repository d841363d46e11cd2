#include "picture/picture_cache.h"

#include "files/files.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace selvana::picture
{

namespace
{

// A few screen-sized pictures: the shown one and its neighbours, or the group view's six tiles
// (with five, the tile asked for first was always the oldest, dropped before it was shown).
constexpr size_t maxPictures = 7;

// Decodes the file and tells which file it was, from the very descriptor that was read.
CanvasPicture decodeIdentified(const std::string &path, QSize area, files::FileIdentity &identity,
                               const std::atomic<bool> *cancelled = nullptr)
{
    CanvasPicture picture = decodeCanvasPictureFile(path, area, cancelled, &identity);
    // Unreadable or gone: no picture, for this file as it stands, so that asking again finds the
    // answer instead of decoding again and again.
    if (!identity.present)
        identity = files::regularFileIdentity(path);
    return picture;
}

} // namespace

struct PictureCache::State {
    enum class Stage { queued, decoding, ready };
    struct Entry {
        Stage stage = Stage::queued;
        QSize area;
        CanvasPicture picture;
        files::FileIdentity identity;
        quint64 age = 0;
        // Set when the entry is dropped: its decode in progress stops early.
        std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, Entry> entries;
    std::deque<std::string> queue;
    std::vector<std::thread> workers;
    quint64 clock = 0;
    QSize fittedArea; // alsoFitInto
    bool stopping = false;
    bool enabled = true;
    std::function<void(const std::string &)> readyHandler;

    std::map<std::string, Entry>::iterator drop(std::map<std::string, Entry>::iterator it)
    {
        it->second.cancelled->store(true);
        return entries.erase(it);
    }

    void dropAll()
    {
        queue.clear();
        for (auto it = entries.begin(); it != entries.end();)
            it = drop(it);
    }

    void work()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return stopping || !queue.empty(); });
            if (stopping)
                return;
            std::string path = queue.front();
            queue.pop_front();
            auto it = entries.find(path);
            if (it == entries.end() || it->second.stage != Stage::queued)
                continue;
            it->second.stage = Stage::decoding;
            QSize area = it->second.area;
            std::shared_ptr<std::atomic<bool>> cancelled = it->second.cancelled;
            lock.unlock();
            files::FileIdentity identity;
            CanvasPicture picture = decodeIdentified(path, area, identity, cancelled.get());
            lock.lock();
            it = entries.find(path); // it may have been dropped meanwhile: the result goes too
            bool stored = it != entries.end() && it->second.cancelled == cancelled &&
                          !cancelled->load() && it->second.stage == Stage::decoding &&
                          it->second.area == area;
            if (stored) {
                it->second.picture = std::move(picture);
                it->second.identity = identity;
                it->second.stage = Stage::ready;
            }
            changed.notify_all();
            if (stored && readyHandler) {
                std::function<void(const std::string &)> handler = readyHandler;
                lock.unlock();
                handler(path);
                lock.lock();
            }
            if (stored)
                addFitted(lock, path, cancelled);
        }
    }

    // After the picture is ready (a page turn never waits for this): the picture as the smaller
    // canvas of alsoFitInto draws it, kept beside it while the entry is still that decode's.
    void addFitted(std::unique_lock<std::mutex> &lock, const std::string &path,
                   const std::shared_ptr<std::atomic<bool>> &cancelled)
    {
        auto it = entries.find(path);
        if (fittedArea.isEmpty() || it == entries.end() || it->second.cancelled != cancelled)
            return;
        CanvasPicture picture = it->second.picture;
        QSize area = fittedArea;
        lock.unlock();
        QImage fitted = fittedInto(picture.image, picture.fullSize, area);
        lock.lock();
        it = entries.find(path);
        if (it != entries.end() && it->second.cancelled == cancelled && !cancelled->load() &&
            fitted.size() != picture.image.size())
            it->second.picture.fitted = fitted;
    }

    void dropOldest()
    {
        while (entries.size() > maxPictures) {
            auto oldest = entries.begin();
            for (auto it = entries.begin(); it != entries.end(); ++it)
                if (it->second.age < oldest->second.age)
                    oldest = it;
            drop(oldest);
        }
    }
};

PictureCache::PictureCache() : state_(std::make_shared<State>())
{
    // Two decodes run side by side on the two cores without slowing each other.
    unsigned count = std::max(1u, std::min(2u, std::thread::hardware_concurrency()));
    for (unsigned i = 0; i < count; ++i)
        state_->workers.emplace_back([state = state_] { state->work(); });
}

PictureCache::~PictureCache()
{
    stop();
}

void PictureCache::stop()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        state_->dropAll();
    }
    state_->changed.notify_all();
    for (std::thread &worker : state_->workers)
        if (worker.joinable())
            worker.join();
    state_->workers.clear();
}

CanvasPicture PictureCache::picture(const std::string &path, QSize area)
{
    using Stage = State::Stage;
    files::FileIdentity now = files::regularFileIdentity(path);
    bool exists = now.present;
    {
        std::unique_lock lock(state_->mutex);
        auto it = state_->entries.find(path);
        if (it != state_->entries.end() && it->second.area == area) {
            if (it->second.stage == Stage::decoding) {
                // The decode in progress is the quickest way to the picture.
                state_->changed.wait(lock, [&] {
                    auto found = state_->entries.find(path);
                    return state_->stopping || found == state_->entries.end() ||
                           found->second.stage != Stage::decoding;
                });
                it = state_->entries.find(path);
            }
            if (exists && it != state_->entries.end() && it->second.stage == Stage::ready &&
                it->second.identity == now) {
                it->second.age = ++state_->clock;
                return it->second.picture;
            }
        }
        if (it != state_->entries.end())
            state_->drop(it); // stale, queued or for another area: decoded now instead
    }
    files::FileIdentity identity;
    CanvasPicture picture = decodeIdentified(path, area, identity);
    std::lock_guard lock(state_->mutex);
    if (state_->enabled && !state_->stopping && !picture.image.isNull()) {
        state_->entries[path] =
            State::Entry{Stage::ready, area, picture, identity, ++state_->clock};
        state_->dropOldest();
    }
    return picture;
}

void PictureCache::prefetch(const std::vector<std::string> &paths, const std::string &keep,
                            QSize area, bool queueKeep)
{
    using Stage = State::Stage;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->enabled || state_->stopping)
            return;
        state_->queue.clear();
        // Everything else goes, decodes in progress too: a photo paged past is never finished.
        // While `keep` waits for its picture, both cores are its own: a held key pages past the
        // neighbours, and the photo the key rests on is decoded at once.
        for (auto it = state_->entries.begin(); it != state_->entries.end();) {
            bool wanted = it->first == keep && (!queueKeep || it->second.area == area);
            for (const std::string &path : paths)
                wanted = wanted || (it->first == path && it->second.area == area &&
                                    (!queueKeep || it->second.stage == Stage::ready));
            it = wanted ? std::next(it) : state_->drop(it);
        }
        std::vector<std::string> order = queueKeep ? std::vector<std::string>{keep} : paths;
        for (const std::string &path : order) {
            State::Entry &entry = state_->entries[path];
            entry.age = ++state_->clock;
            if (entry.stage == Stage::queued) {
                entry.area = area;
                state_->queue.push_back(path);
            }
        }
        if (auto it = state_->entries.find(keep); it != state_->entries.end())
            it->second.age = ++state_->clock;
        state_->dropOldest();
    }
    state_->changed.notify_all();
}

bool PictureCache::readyPicture(const std::string &path, QSize area, CanvasPicture &picture)
{
    // Not present: gone, or not a regular file.
    files::FileIdentity now = files::regularFileIdentity(path);
    std::lock_guard lock(state_->mutex);
    auto it = state_->entries.find(path);
    if (it == state_->entries.end() || it->second.stage != State::Stage::ready ||
        it->second.area != area)
        return false;
    if (!(it->second.identity == now)) {
        state_->drop(it); // the file changed since: never shown
        return false;
    }
    it->second.age = ++state_->clock;
    picture = it->second.picture;
    return true;
}

void PictureCache::setReadyHandler(std::function<void(const std::string &)> handler)
{
    std::lock_guard lock(state_->mutex);
    state_->readyHandler = std::move(handler);
}

void PictureCache::alsoFitInto(QSize area)
{
    std::lock_guard lock(state_->mutex);
    state_->fittedArea = area;
}

bool PictureCache::enabled() const
{
    std::lock_guard lock(state_->mutex);
    return state_->enabled;
}

void PictureCache::clear()
{
    std::lock_guard lock(state_->mutex);
    state_->dropAll();
    state_->changed.notify_all();
}

void PictureCache::setEnabled(bool enabled)
{
    std::lock_guard lock(state_->mutex);
    state_->enabled = enabled;
    if (!enabled)
        state_->dropAll();
    state_->changed.notify_all();
}

} // namespace selvana::picture
