#pragma once
// The overview's thumbnails made ahead: as soon as a photo list is handed over, the photos'
// thumbnails of the size the overview will draw are made into the shared thumbnail cache in the
// background, the photos asked for first (the overview's first screen, those around the shown
// photo), then the rest in the list's order. The workers run at the lowest priority the system
// has (SCHED_IDLE for the processor, the idle class for the disk): any other work of the
// station, paging above all, takes their processor the moment it needs it. A new list stops the
// decodes of photos no longer listed; what was made is kept, and a photo already made (a fresh
// thumbnail in the cache) is passed over. Every so often, and when a list is done, the station's
// own thumbnails are pruned to the bound. A cache that cannot be written stops the making for
// that list (it would only cost time), and so does a list whose thumbnails take half the bound
// (the rest would push out the first ones made). Each thumbnail made or found is announced, for
// whatever else is made from the thumbnails (the look-alike groups). Progressive photos are left to
// the overview itself: their decodes take turns with paging's, which an idle worker must never hold
// up.
//
// Handed what it needs (the photo root, the bound, the lists); it knows no widget and no session.
// setPhotos and the queries from one thread (the GUI thread); the workers are owned and joined.

#include <QObject>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace selvana::picture
{

class ThumbnailMaker : public QObject
{
    Q_OBJECT
  public:
    // `photoRoot`: where no thumbnail is ever written (ThumbnailStore); `maxCacheBytes`: the bound
    // of the station's own thumbnails; `workers`: 0 for one a processor core.
    ThumbnailMaker(const std::string &photoRoot, int64_t maxCacheBytes, unsigned workers = 0,
                   QObject *parent = nullptr);
    // Cancels the decodes in progress and joins the workers.
    ~ThumbnailMaker() override;
    ThumbnailMaker(const ThumbnailMaker &) = delete;
    ThumbnailMaker &operator=(const ThumbnailMaker &) = delete;

    // The photos by their absolute paths in shoot order, the thumbnail size to make (a
    // ThumbnailStore flavour) and the places to make first, in that order. The same list again
    // only reorders what is left.
    void setPhotos(const std::vector<std::string> &paths, int flavour,
                   const std::vector<int> &first = {});

    struct Progress {
        int listed = 0;  // photos on the list
        int settled = 0; // of them: made, found made, or passed over (progressive, unreadable)
        int made = 0;    // of them: made by this maker
        // The cache could not be written, or the list's thumbnails took half the bound.
        bool stopped = false;
    };
    Progress progress() const;
    // Whether every photo of the list is settled (or the making stopped), every kept thumbnail
    // announced and no prune runs.
    bool idle() const;

  signals:
    // The thumbnail of the photo at `path` of the size `flavour` is in the cache, made now or
    // found there fresh. Emitted on the maker's own thread, once per thumbnail; until it is,
    // the maker does not count as idle.
    void thumbnailKept(const std::string &path, int flavour);

  private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace selvana::picture
