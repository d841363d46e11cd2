// The overview's thumbnails made ahead into the shared cache: the whole list, those asked for
// first, progressive and unreadable files passed over, a new list making only what is new, the
// station's own thumbnails pruned to the bound (other programs' left alone), and a cache that
// cannot be written stopping the making quietly.
#include "fault_mounts.h"
#include "photo_tree.h"
#include "picture/thumbnail_maker.h"
#include "picture/thumbnail_store.h"
#include "wait.h"

#include <QImageWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

using namespace selvana::picture;

namespace
{

class ThumbnailMakerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        saved_ = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", cache_.path().toUtf8());
        tree.makeFolder("甲");
    }
    void TearDown() override { qputenv("XDG_CACHE_HOME", saved_); }

    // Photo `name` in 甲, a noisy picture so that its thumbnail has a size of its own.
    std::string writePhoto(const std::string &name, bool progressive = false)
    {
        QImage image(600, 400, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y,
                               qRgb((x * 7 + y * 3) % 256, (x * y + int(name.size())) % 256,
                                    int(std::hash<std::string>()(name) % 256)));
        std::string path = tree.path("甲/" + name);
        QImageWriter writer(QString::fromStdString(path), "jpeg");
        writer.setProgressiveScanWrite(progressive);
        EXPECT_TRUE(writer.write(image));
        return path;
    }

    // When the thumbnail of `photo` was written (ns), or -1 when there is none.
    int64_t madeAt(const std::string &photo) const
    {
        struct stat s {
        };
        if (::stat(ThumbnailStore().thumbnailPath(photo, 256).c_str(), &s) != 0)
            return -1;
        return int64_t(s.st_mtim.tv_sec) * 1'000'000'000 + s.st_mtim.tv_nsec;
    }

    PhotoTree tree;
    QTemporaryDir cache_;

  private:
    QByteArray saved_;
};

} // namespace

TEST_F(ThumbnailMakerTest, MakesTheWholeListThoseAskedForFirst)
{
    std::vector<std::string> photos;
    for (int i = 0; i < 8; ++i)
        photos.push_back(writePhoto("IMG_" + std::to_string(i) + ".jpg", i == 3));
    tree.writeFile("甲/notes.jpg", "no JPEG");
    photos.push_back(tree.path("甲/notes.jpg"));

    // One worker, so that the order is the one asked for.
    ThumbnailMaker maker(tree.root(), 1LL << 30, 1);
    // Each thumbnail kept, made or found, is announced on the maker's thread, and the maker is
    // idle only once all are: a look between the two would find nothing made and nothing to make.
    std::set<std::string> kept;
    QObject receiver;
    QObject::connect(&maker, &ThumbnailMaker::thumbnailKept, &receiver,
                     [&](const std::string &path, int flavour) {
                         if (flavour == 256)
                             kept.insert(path);
                     });
    maker.setPhotos(photos, 256, {6, 5});
    ASSERT_TRUE(waitUntil([&] { return maker.idle(); }, 30000));
    EXPECT_EQ(kept.size(), 7u);
    ThumbnailMaker::Progress progress = maker.progress();
    EXPECT_EQ(progress.listed, 9);
    EXPECT_EQ(progress.settled, 9);
    EXPECT_EQ(progress.made, 7); // not the progressive photo, nor the file that is no JPEG
    EXPECT_FALSE(progress.stopped);
    ThumbnailStore store(tree.root());
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(store.has(photos[size_t(i)], 256), i != 3 && i != 8) << i;
        EXPECT_EQ(kept.count(photos[size_t(i)]), store.has(photos[size_t(i)], 256)) << i;
    }
    std::vector<int> order = {6, 5, 0, 1, 2, 4, 7};
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_LT(madeAt(photos[size_t(order[i - 1])]), madeAt(photos[size_t(order[i])]))
            << order[i];

    // Another list: only the new photo is made; what is made stays.
    photos.push_back(writePhoto("IMG_8.jpg"));
    int64_t before = madeAt(photos[0]);
    kept.clear();
    maker.setPhotos(photos, 256);
    ASSERT_TRUE(waitUntil([&] { return maker.idle() && kept.size() >= 8; }, 30000));
    EXPECT_EQ(kept.size(), 8u) << "the thumbnails found, and the one made";
    EXPECT_EQ(maker.progress().made, 1);
    EXPECT_TRUE(store.has(photos.back(), 256));
    EXPECT_EQ(madeAt(photos[0]), before);
}

TEST_F(ThumbnailMakerTest, KeepsItsOwnThumbnailsUnderTheBound)
{
    std::vector<std::string> photos;
    for (int i = 0; i < 6; ++i)
        photos.push_back(writePhoto("IMG_" + std::to_string(i) + ".jpg"));
    // Another program's thumbnail of one of them, larger than the bound on its own.
    std::string foreignPhoto = writePhoto("foreign.jpg");
    ThumbnailStore store(tree.root());
    QImage foreign(256, 171, QImage::Format_RGB32);
    for (int y = 0; y < foreign.height(); ++y)
        for (int x = 0; x < foreign.width(); ++x)
            foreign.setPixel(x, y, qRgb(x * y % 256, x % 256, y % 256));
    foreign.setText("Thumb::URI", QString::fromLatin1(fileUri(foreignPhoto)));
    foreign.setText("Thumb::Software", "Another viewer");
    std::string foreignFile = store.thumbnailPath(foreignPhoto, 256);
    ASSERT_TRUE(store.save(photos[0], 256, foreign, 0)); // makes the folders
    ASSERT_TRUE(foreign.save(QString::fromStdString(foreignFile)));
    QFileInfo foreignBefore(QString::fromStdString(foreignFile));
    ::unlink(store.thumbnailPath(photos[0], 256).c_str());

    int64_t all = 0;
    {
        ThumbnailMaker maker(tree.root(), 1LL << 30, 2);
        maker.setPhotos(photos, 256);
        ASSERT_TRUE(waitUntil([&] { return maker.idle(); }, 30000));
        EXPECT_EQ(maker.progress().made, 6);
        all = store.prune(1LL << 30).keptBytes;
    }
    // The next station run, with room for half of them: the least recently used go.
    int64_t bound = all / 2;
    ThumbnailMaker maker(tree.root(), bound, 2);
    maker.setPhotos(photos, 256);
    ASSERT_TRUE(waitUntil([&] { return maker.idle(); }, 30000));
    ThumbnailStore::Pruned kept = store.prune(bound); // nothing more to remove: only counts
    EXPECT_EQ(kept.removed, 0);
    EXPECT_LE(kept.keptBytes, bound);
    EXPECT_GT(kept.keptBytes, 0);
    QFileInfo foreignAfter(QString::fromStdString(foreignFile));
    EXPECT_TRUE(foreignAfter.exists());
    EXPECT_EQ(foreignAfter.size(), foreignBefore.size());
}

TEST_F(ThumbnailMakerTest, ACacheThatCannotBeWrittenStopsTheMakingQuietly)
{
    std::vector<std::string> photos;
    for (int i = 0; i < 4; ++i)
        photos.push_back(writePhoto("IMG_" + std::to_string(i) + ".jpg"));
    ReadOnlyFolder readOnly(cache_.path().toStdString());
    ASSERT_TRUE(readOnly.active()) << "needs root to mount the cache read-only"
                                   << " (the test command runs as root)";
    ThumbnailMaker maker(tree.root(), 1LL << 30, 2);
    maker.setPhotos(photos, 256);
    ASSERT_TRUE(waitUntil([&] { return maker.idle(); }, 30000));
    EXPECT_TRUE(maker.progress().stopped);
    EXPECT_EQ(maker.progress().made, 0);
    EXPECT_EQ(tree.contentsOf("甲").size(), photos.size());
}
