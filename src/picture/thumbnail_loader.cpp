#include "picture/thumbnail_loader.h"

#include "files/files.h"
#include "picture/picture_decode.h"
#include "picture/thumbnail_store.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace selvana::picture
{

namespace
{

// Pictures kept in memory across openings: about 600 cells of 1920x1080's grid, 150 of a grid
// drawn at twice the pixels; the least recently drawn go first.
constexpr qsizetype memoryBudgetBytes = 160LL * 1024 * 1024;
constexpr unsigned workerCount = 2;
// Sharp pictures waiting to be written to the shared cache until the workers have nothing else
// to do (writing costs about as much as a third of a decode); beyond these, written at once.
constexpr size_t maxWaitingSaves = 48; // written before the workers stop: ~0.1 s at most

} // namespace

struct ThumbnailLoader::State {
    enum class Step { quick, sharp };
    struct Job {
        Step step;
        int index;
    };
    struct Entry {
        files::FileIdentity identity; // of the file the pictures were made from
        QImage standIn, sharp;        // sharp: fitted into `sharpArea`
        QSize sharpArea;
        bool unshowable = false;
        quint64 checkedIn = 0; // the photo list in which the file was last checked
        quint64 used = 0;
        qsizetype bytes() const { return standIn.sizeInBytes() + sharp.sizeInBytes(); }
    };
    struct Save {
        std::string path;
        int flavour;
        QImage picture;
        int64_t modifiedSeconds;
        int64_t size;
    };
    struct Running {
        std::string path;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };

    ThumbnailLoader *loader;
    ThumbnailStore store;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> paths;
    QSize area;
    quint64 generation = 1;
    std::deque<Job> queue;
    std::map<std::string, Entry> entries; // by path, across photo lists
    std::vector<Running> running;         // one per worker
    std::set<std::string> checking;       // paths whose quick picture is being made
    std::deque<Save> saves;               // for the shared cache, once the queue is empty
    std::vector<std::thread> workers;
    quint64 clock = 0;
    bool stopping = false;

    State(ThumbnailLoader *owner, const std::string &photoRoot)
        : loader(owner), store(photoRoot), running(workerCount)
    {
    }

    int flavour() const
    {
        return ThumbnailStore::flavourFor(std::max(area.width(), area.height()));
    }

    bool sharpFor(const Entry &entry) const
    {
        return entry.checkedIn == generation &&
               ((!entry.sharp.isNull() && entry.sharpArea == area) || entry.unshowable);
    }

    void keepWithinBudget()
    {
        qsizetype total = 0;
        for (const auto &[path, entry] : entries)
            total += entry.bytes();
        while (total > memoryBudgetBytes && !entries.empty()) {
            auto oldest = std::min_element(entries.begin(), entries.end(), [](auto &a, auto &b) {
                return a.second.used < b.second.used;
            });
            total -= oldest->second.bytes();
            entries.erase(oldest);
        }
    }

    // Tells the GUI thread about the photo at `path` in the list as it is now (it may have
    // changed while the picture was made).
    void made(const std::string &path)
    {
        auto it = std::find(paths.begin(), paths.end(), path);
        if (it != paths.end())
            emit loader->pictureMade(generation, int(it - paths.begin()), QPrivateSignal());
    }

    // The embedded thumbnail, or the sharp picture when the shared cache has a fresh one; first
    // checks that a picture kept from before is still of the file as it is.
    void makeQuick(std::unique_lock<std::mutex> &lock, const std::string &path)
    {
        checking.insert(path);
        makeQuickChecked(lock, path);
        checking.erase(path);
        changed.notify_all();
    }

    void makeQuickChecked(std::unique_lock<std::mutex> &lock, const std::string &path)
    {
        lock.unlock();
        files::FileIdentity now = files::regularFileIdentity(path);
        lock.lock();
        Entry &entry = entries[path];
        entry.used = ++clock;
        if (entry.identity == now &&
            (!entry.sharp.isNull() || !entry.standIn.isNull() || entry.unshowable)) {
            entry.checkedIn = generation; // the same file: what is kept stands
            return;
        }
        if (!(entry.identity == now))
            entry = Entry{now, {}, {}, {}, false, 0, clock};
        QSize wanted = area;
        int size = flavour();
        lock.unlock();
        QImage picture = store.load(path, size);
        bool sharp = !picture.isNull();
        if (sharp) {
            picture = fittedInto(picture, picture.size(), wanted);
        } else {
            CanvasPicture standIn = decodeStandInPicture(path, wanted);
            if (!standIn.image.isNull())
                picture = fittedInto(standIn.image, standIn.fullSize, wanted, true);
        }
        lock.lock();
        Entry &updated = entries[path];
        updated.identity = now;
        updated.checkedIn = generation;
        if (sharp) {
            updated.sharp = picture;
            updated.sharpArea = wanted;
            updated.standIn = QImage();
        } else {
            updated.standIn = picture;
        }
        keepWithinBudget();
        made(path);
    }

    // The photo decoded at the scale that fits, kept in memory and in the shared cache.
    void makeSharp(std::unique_lock<std::mutex> &lock, const std::string &path, Running &slot)
    {
        // The other worker may be finding the picture in the shared cache right now.
        changed.wait(lock, [&] { return stopping || !checking.count(path); });
        if (stopping)
            return;
        if (auto it = entries.find(path); it != entries.end() && sharpFor(it->second))
            return; // found in the shared cache meanwhile
        for (const Running &other : running)
            if (other.path == path && other.cancelled && !other.cancelled->load())
                return; // the other worker is decoding it (asked for again by a new list)
        QSize wanted = area;
        int size = flavour();
        slot = {path, std::make_shared<std::atomic<bool>>(false)};
        std::shared_ptr<std::atomic<bool>> cancelled = slot.cancelled;
        lock.unlock();
        files::FileIdentity identity;
        CanvasPicture decoded =
            decodeCanvasPictureFile(path, QSize(size, size), cancelled.get(), &identity);
        QImage picture;
        if (!decoded.image.isNull())
            picture = fittedInto(decoded.image, decoded.fullSize, wanted);
        lock.lock();
        slot = {};
        if (cancelled->load() || stopping)
            return;
        if (wanted != area)
            return; // made for cells of another size
        Entry &entry = entries[path];
        // Checked now: the identity is that of the very descriptor the decode read.
        entry = Entry{identity, {}, picture, wanted, picture.isNull(), generation, ++clock};
        keepWithinBudget();
        made(path);
        if (decoded.image.isNull() || !identity.present)
            return;
        saves.push_back({path, size, decoded.image, identity.modifiedNanoseconds / 1'000'000'000,
                         identity.size});
        if (saves.size() > maxWaitingSaves)
            saveOne(lock);
    }

    void saveOne(std::unique_lock<std::mutex> &lock)
    {
        Save save = std::move(saves.front());
        saves.pop_front();
        lock.unlock();
        store.save(save.path, save.flavour, save.picture, save.modifiedSeconds, save.size);
        lock.lock();
    }

    void work(Running &slot)
    {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return stopping || !queue.empty() || !saves.empty(); });
            if (stopping && saves.empty())
                return;
            if (stopping || queue.empty()) {
                saveOne(lock);
                continue;
            }
            Job job = queue.front();
            queue.pop_front();
            if (job.index < 0 || size_t(job.index) >= paths.size())
                continue;
            std::string path = paths[size_t(job.index)];
            if (job.step == Step::quick)
                makeQuick(lock, path);
            else
                makeSharp(lock, path, slot);
        }
    }
};

ThumbnailLoader::ThumbnailLoader(const std::string &photoRoot, QObject *parent)
    : QObject(parent), state_(std::make_shared<State>(this, photoRoot))
{
    connect(
        this, &ThumbnailLoader::pictureMade, this,
        [this](quint64 generation, int index) {
            bool current;
            {
                std::lock_guard lock(state_->mutex);
                current = generation == state_->generation;
            }
            if (current)
                emit thumbnailReady(index);
        },
        Qt::QueuedConnection);
    for (unsigned i = 0; i < workerCount; ++i)
        state_->workers.emplace_back([state = state_.get(), i] { state->work(state->running[i]); });
}

ThumbnailLoader::~ThumbnailLoader()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        state_->queue.clear();
        for (State::Running &running : state_->running)
            if (running.cancelled)
                running.cancelled->store(true);
    }
    state_->changed.notify_all();
    for (std::thread &worker : state_->workers)
        worker.join();
}

void ThumbnailLoader::setPhotos(const std::vector<std::string> &paths, QSize pictureArea)
{
    std::lock_guard lock(state_->mutex);
    // A decode of a photo still listed at the same size (the list changed after a select) goes
    // on; the others stop.
    for (State::Running &running : state_->running)
        if (running.cancelled &&
            (pictureArea != state_->area ||
             std::find(paths.begin(), paths.end(), running.path) == paths.end()))
            running.cancelled->store(true);
    state_->paths = paths;
    state_->area = pictureArea;
    ++state_->generation;
    state_->queue.clear();
}

void ThumbnailLoader::request(const std::vector<int> &visible, const std::vector<int> &ahead)
{
    {
        std::lock_guard lock(state_->mutex);
        State &state = *state_;
        state.queue.clear();
        std::set<int> wanted;
        std::set<std::string> wantedPaths;
        // Each group's quick pictures first (a few milliseconds each, against ~90 for a decode),
        // then its decodes; the visible cells complete before any work on those ahead.
        for (const std::vector<int> *group : {&visible, &ahead}) {
            std::vector<State::Job> sharp;
            for (int index : *group) {
                if (index < 0 || size_t(index) >= state.paths.size() ||
                    !wanted.insert(index).second)
                    continue;
                wantedPaths.insert(state.paths[size_t(index)]);
                auto it = state.entries.find(state.paths[size_t(index)]);
                if (it == state.entries.end() || it->second.checkedIn != state.generation)
                    state.queue.push_back({State::Step::quick, index});
                if (it == state.entries.end() || !state.sharpFor(it->second))
                    sharp.push_back({State::Step::sharp, index});
            }
            state.queue.insert(state.queue.end(), sharp.begin(), sharp.end());
        }
        for (State::Running &running : state.running)
            if (running.cancelled && !wantedPaths.count(running.path))
                running.cancelled->store(true);
    }
    state_->changed.notify_all();
}

ThumbnailLoader::Thumbnail ThumbnailLoader::thumbnail(int index) const
{
    std::lock_guard lock(state_->mutex);
    const State &state = *state_;
    if (index < 0 || size_t(index) >= state.paths.size())
        return {};
    auto it = state_->entries.find(state.paths[size_t(index)]);
    if (it == state_->entries.end())
        return {};
    it->second.used = ++state_->clock;
    const State::Entry &entry = it->second;
    bool sharp = !entry.sharp.isNull() && entry.sharpArea == state.area;
    return {entry.sharp.isNull() ? entry.standIn : entry.sharp, sharp, entry.unshowable};
}

} // namespace selvana::picture
