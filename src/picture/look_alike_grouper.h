#pragma once
// The look-alike groups of the photos listed, kept up to date in the background as their small
// pictures arrive (the thumbnails made ahead, read from the cache, and the overview's cells).
// Each picture handed in is read and measured (its look, its sharpness, and the photo's capture
// time read once) on one worker thread of the lowest priority (SCHED_IDLE), owned and joined; the
// groups are then made again on the GUI thread (one comparison per photo) and announced when they
// changed. GUI thread only, apart from the worker, which touches nothing but the picture it was
// handed and the photo's file. A picture that arrives compares its photo with its two neighbours
// only, so the whole shoot costs one comparison per photo and picture, not per photo and group
// announcement.

#include "picture/look_alike_groups.h"

#include <QImage>
#include <QObject>
#include <QThreadPool>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace selvana::picture
{

class LookAlikeGrouper : public QObject
{
    Q_OBJECT
  public:
    explicit LookAlikeGrouper(QObject *parent = nullptr);
    // Drops the pictures still waiting and waits for the one being measured.
    ~LookAlikeGrouper() override;
    LookAlikeGrouper(const LookAlikeGrouper &) = delete;
    LookAlikeGrouper &operator=(const LookAlikeGrouper &) = delete;

    // The photos by their absolute paths, in shoot order. Forgets everything measured before
    // and drops the pictures still waiting; no groups until pictures come.
    void setPhotos(const std::vector<std::string> &paths);
    // Where a small picture comes from. An overview cell's picture is sized to the cell and may
    // be a quick stand-in (the camera's thumbnail, a decode at an eighth) before the sharp one:
    // it places the photo in a group until the thumbnail made ahead comes. The thumbnails made
    // ahead are one size for the whole shoot: sharpness is weighed only between them, since the
    // measure changes with a picture's size and detail.
    enum class Source { cell, thumbnail };
    // The small picture of photo `index`, measured in the background. A photo is measured once
    // from its thumbnail made ahead; from a cell's picture only while no thumbnail of it is known
    // or on its way.
    void addPicture(int index, const QImage &picture, Source source);
    // A thumbnail made ahead, read by `load` on the worker (from the cache); a null picture read
    // counts for nothing.
    void addPictureFrom(int index, std::function<QImage()> load);

    // The groups known now, in shoot order.
    const std::vector<LookAlikeGroup> &groups() const { return groups_; }
    // The group that holds photo `index`; none when the photo is alone (so far).
    std::optional<LookAlikeGroup> groupOf(int index) const;
    // The photo of `group` whose picture stands out as the sharpest; -1 when none does, or
    // while a photo of it is known only from an overview cell.
    int sharpestOf(const LookAlikeGroup &group) const;
    // True while pictures handed in are still being measured.
    bool busy() const { return waiting_ > 0; }
    // Whether photo `index` and its neighbours have all been measured: its group is known as far
    // as their pictures tell it.
    bool settledAround(int index) const;

  signals:
    // The groups changed (photos joined or parted, or the sharpest of a group moved).
    void groupsChanged();

  private:
    struct Measured {
        LookSignature look;
        double sharpness = 0;
        std::optional<int64_t> captureSeconds;
        bool captureTimeRead = false;
        std::optional<Source> measuredFrom; // the picture the measures above come from
        std::optional<Source> pending;      // the best picture of it being measured
    };
    void measureInBackground(int index, Source source, std::function<QImage()> load);
    void takeMeasures(quint64 generation, int index, Source source, const Measured &measured);
    // A picture that could not be read.
    void dropWaiting(quint64 generation, int index, Source source);
    // Whether photos `index` and `index + 1` are one burst, from what is known of them now.
    void joinNeighbours(int index);
    void regroup();

    std::vector<std::string> paths_;
    std::vector<Measured> measured_;
    std::vector<bool> joinedToNext_; // per photo
    std::vector<LookAlikeGroup> groups_;
    std::vector<int> sharpest_; // per group
    quint64 generation_ = 0;    // of the photo list: a late result of another list is dropped
    int waiting_ = 0;
    QThreadPool worker_; // last: joined before the state above goes
};

} // namespace selvana::picture
