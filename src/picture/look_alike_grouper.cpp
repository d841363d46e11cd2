/*
 * Keeps each photo's measures and the look-alike groups built from them up to date. A picture goes
 * through measureInBackground, which queues a job on the single worker; the job loads and measures
 * it and posts the result back to this object, to takeMeasures or to dropWaiting when the picture
 * is null. takeMeasures stores the measures, re-judges the two joins that touch that photo, and
 * regroup rebuilds the groups from joinedToNext_, emitting groupsChanged only when something
 * differs. setPhotos must come before any picture, since the index checks run against its list,
 * and its generation number makes late results of an earlier list count for nothing.
 */
#include "picture/look_alike_grouper.h"

#include "picture/capture_time.h"
#include "picture/lowest_priority.h"
#include "picture/picture_sharpness.h"

#include <algorithm>

namespace selvana::picture
{

LookAlikeGrouper::LookAlikeGrouper(QObject *parent) : QObject(parent)
{
    // One thread, at the thumbnail maker's idle priority (set by each job, so the disk's class
    // too): the groups may come late, the pictures the customer looks at may not.
    worker_.setMaxThreadCount(1);
}

LookAlikeGrouper::~LookAlikeGrouper()
{
    // Clearing first means queued jobs never start, so waitForDone waits only for the one already
    // running, and no job outlives the members it posts back to.
    worker_.clear();
    worker_.waitForDone();
}

void LookAlikeGrouper::setPhotos(const std::vector<std::string> &paths)
{
    worker_.clear();
    // A job already running still posts its result; the new generation makes takeMeasures and
    // dropWaiting ignore it without decrementing waiting_, which is why waiting_ can simply be
    // reset to 0 here.
    ++generation_;
    waiting_ = 0;
    paths_ = paths;
    measured_.assign(paths.size(), {});
    joinedToNext_.assign(paths.size(), false);
    bool hadGroups = !groups_.empty();
    groups_.clear();
    sharpest_.clear();
    if (hadGroups)
        emit groupsChanged();
}

void LookAlikeGrouper::addPicture(int index, const QImage &picture, Source source)
{
    if (!picture.isNull())
        measureInBackground(index, source, [picture] { return picture; });
}

void LookAlikeGrouper::addPictureFrom(int index, std::function<QImage()> load)
{
    measureInBackground(index, Source::thumbnail, std::move(load));
}

void LookAlikeGrouper::measureInBackground(int index, Source source, std::function<QImage()> load)
{
    if (index < 0 || size_t(index) >= paths_.size())
        return;
    // Which picture of a photo comes first depends on the timing: a cell's picture gives way
    // to the thumbnail made ahead, so that a burst's sharpness is weighed on pictures of one
    // size and detail.
    Measured &known = measured_[size_t(index)];
    // Example: a cell's picture is pending and the thumbnail arrives, so it passes and pending
    // becomes thumbnail. The cell's result is still stored when it lands, but the thumbnail's
    // result overwrites it later.
    if (known.measuredFrom == Source::thumbnail || known.pending == Source::thumbnail ||
        (source == Source::cell && (known.measuredFrom || known.pending)))
        return;
    known.pending = source;
    // An empty path tells the job to skip the file once the capture time is known. The flag is
    // read here on the GUI thread, so two jobs in flight may both read it.
    std::string path =
        measured_[size_t(index)].captureTimeRead ? std::string() : paths_[size_t(index)];
    quint64 generation = generation_;
    ++waiting_;
    worker_.start([this, generation, index, source, load = std::move(load), path] {
        // Lowered before `load`, so reading from the cache also runs at idle priority.
        takeLowestPriority();
        QImage picture = load();
        Measured measured;
        if (picture.isNull()) {
            QMetaObject::invokeMethod(
                this, [this, generation, index, source] { dropWaiting(generation, index, source); },
                Qt::QueuedConnection);
            return;
        }
        measured.look = lookSignature(picture);
        measured.sharpness = pictureSharpness(picture);
        if (!path.empty()) {
            measured.captureSeconds = captureTime(path);
            measured.captureTimeRead = true;
        }
        // Queued to this object: the destructor waits for this job before the object goes,
        // and a call still queued then is dropped with the object.
        QMetaObject::invokeMethod(
            this,
            [this, generation, index, source, measured] {
                takeMeasures(generation, index, source, measured);
            },
            Qt::QueuedConnection);
    });
}

void LookAlikeGrouper::takeMeasures(quint64 generation, int index, Source source,
                                    const Measured &measured)
{
    // Not decremented: setPhotos already reset waiting_ for the new list.
    if (generation != generation_)
        return;
    --waiting_;
    Measured &known = measured_[size_t(index)];
    if (known.pending == source)
        known.pending.reset();
    // A cell's result that lands after the thumbnail's is discarded, so thumbnail measures win
    // whatever order the jobs finish in.
    if (known.measuredFrom == Source::thumbnail && source == Source::cell)
        return;
    known.measuredFrom = source;
    known.look = measured.look;
    known.sharpness = measured.sharpness;
    if (measured.captureTimeRead) {
        known.captureSeconds = measured.captureSeconds;
        known.captureTimeRead = true;
    }
    // Only the joins index-1→index and index→index+1 depend on this photo; joinNeighbours ignores
    // the ones that fall outside the list.
    joinNeighbours(index - 1);
    joinNeighbours(index);
    regroup();
}

void LookAlikeGrouper::dropWaiting(quint64 generation, int index, Source source)
{
    if (generation != generation_)
        return;
    --waiting_;
    Measured &known = measured_[size_t(index)];
    if (known.pending == source)
        known.pending.reset(); // another picture of it may still come
}

bool LookAlikeGrouper::settledAround(int index) const
{
    if (index < 0 || size_t(index) >= measured_.size())
        return true;
    for (int i = std::max(0, index - 1); i <= index + 1 && size_t(i) < measured_.size(); ++i)
        if (!measured_[size_t(i)].measuredFrom)
            return false;
    return true;
}

void LookAlikeGrouper::joinNeighbours(int index)
{
    // The last photo has no next one, so its entry in joinedToNext_ stays false.
    if (index < 0 || size_t(index) + 1 >= measured_.size())
        return;
    const Measured &a = measured_[size_t(index)], &b = measured_[size_t(index) + 1];
    joinedToNext_[size_t(index)] =
        neighboursInOneBurst({a.look, a.captureSeconds}, {b.look, b.captureSeconds});
}

void LookAlikeGrouper::regroup()
{
    std::vector<LookAlikeGroup> groups = groupsOfJoins(joinedToNext_);
    std::vector<int> sharpest;
    sharpest.reserve(groups.size());
    for (const LookAlikeGroup &group : groups) {
        std::vector<double> sharpness;
        for (int i = group.first; i < group.first + group.count; ++i) {
            const Measured &shot = measured_[size_t(i)];
            // 0: not known yet
            sharpness.push_back(shot.measuredFrom == Source::thumbnail ? shot.sharpness : 0);
        }
        int best = picture::sharpestOf(sharpness);
        // `best` counts within the group: a group starting at photo 5 with best 2 gives photo 7.
        sharpest.push_back(best < 0 ? -1 : group.first + best);
    }
    // regroup runs on every result, so this comparison keeps groupsChanged from firing when
    // nothing moved.
    if (groups == groups_ && sharpest == sharpest_)
        return;
    groups_ = std::move(groups);
    sharpest_ = std::move(sharpest);
    emit groupsChanged();
}

std::optional<LookAlikeGroup> LookAlikeGrouper::groupOf(int index) const
{
    for (const LookAlikeGroup &group : groups_)
        if (group.holds(index))
            return group;
    return std::nullopt;
}

int LookAlikeGrouper::sharpestOf(const LookAlikeGroup &group) const
{
    // Matched by equality, so a group that is no longer current gives -1.
    for (size_t i = 0; i < groups_.size(); ++i)
        if (groups_[i] == group)
            return sharpest_[i];
    return -1;
}

} // namespace selvana::picture
