// The shared thumbnail cache: names as file managers compute them, fresh thumbnails read back,
// stale ones (another time or size) ignored, files private to their owner, never a file inside
// the photo tree nor through a link in the cache, a cache that cannot be written costing only
// speed, and the station's own thumbnails pruned to their bound.
#include "fault_mounts.h"
#include "photo_tree.h"
#include "picture/thumbnail_loader.h"
#include "picture/thumbnail_store.h"
#include "wait.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace selvana::picture;

namespace
{

// XDG_CACHE_HOME pointed at a folder of the test's own for as long as it lives.
class CacheHome
{
  public:
    explicit CacheHome(const QByteArray &path = {})
        : saved_(qgetenv("XDG_CACHE_HOME")), had_(qEnvironmentVariableIsSet("XDG_CACHE_HOME"))
    {
        qputenv("XDG_CACHE_HOME", path.isEmpty() ? dir_.path().toUtf8() : path);
    }
    ~CacheHome()
    {
        if (had_)
            qputenv("XDG_CACHE_HOME", saved_);
        else
            qunsetenv("XDG_CACHE_HOME");
    }
    std::string path() const { return dir_.path().toStdString(); }

  private:
    QTemporaryDir dir_;
    QByteArray saved_;
    bool had_;
};

QImage flatPicture(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

int64_t modifiedSeconds(const std::string &path)
{
    struct stat s {
    };
    ::stat(path.c_str(), &s);
    return s.st_mtim.tv_sec;
}

void setModifiedSeconds(const std::string &path, time_t seconds)
{
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Every file under `folder`, with its size: what a tree holds.
std::vector<std::string> filesUnder(const std::string &folder)
{
    std::vector<std::string> files;
    QDirIterator it(QString::fromStdString(folder), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        files.push_back(it.filePath().toStdString() + " " + std::to_string(it.fileInfo().size()));
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

TEST(ThumbnailStore, NamesFilesAsFileManagersDo)
{
    // The convention's own example, and the percent-encoding of bytes outside the unreserved set
    // (a name in code page 936 is no UTF-8: its bytes are encoded as they are).
    const std::pair<std::string, QByteArray> uris[] = {
        {"/home/jens/photos/me.png", "file:///home/jens/photos/me.png"},
        {"/相片/a b#1?.jpg", "file:///%E7%9B%B8%E7%89%87/a%20b%231%3F.jpg"},
        {"/x/\xb2\xe2\xca\xd4.jpg", "file:///x/%B2%E2%CA%D4.jpg"},
        {"/k/!$&'()*+,-.:=@_~;%\"", "file:///k/!$&'()*+,-.:=@_~%3B%25%22"},
    };
    for (const auto &[path, uri] : uris)
        EXPECT_EQ(fileUri(path), uri) << path;

    CacheHome cache;
    ThumbnailStore store;
    EXPECT_EQ(store.thumbnailPath("/home/jens/photos/me.png", 128),
              cache.path() + "/thumbnails/normal/c6ee772d9e49320e97ec29a7eb5b1697.png");
    EXPECT_EQ(store.thumbnailPath("/p.jpg", 1024).substr(cache.path().size()),
              "/thumbnails/xx-large/" +
                  store.thumbnailPath("/p.jpg", 128).substr(cache.path().size() + 19));
    EXPECT_EQ(store.thumbnailPath("relative/p.jpg", 128), "");

    const std::pair<int, int> flavours[] = {{1, 128},   {128, 128},  {129, 256},  {300, 512},
                                            {512, 512}, {900, 1024}, {4000, 1024}};
    for (const auto &[side, flavour] : flavours)
        EXPECT_EQ(ThumbnailStore::flavourFor(side), flavour) << side;
}

TEST(ThumbnailStore, KeepsFreshThumbnailsPrivatelyAndIgnoresStaleOnes)
{
    CacheHome cache;
    PhotoTree tree;
    tree.writePhoto("a.jpg", QSize(600, 400), Qt::red);
    std::string photo = tree.path("a.jpg");
    ThumbnailStore store;
    ASSERT_TRUE(store.enabled());
    EXPECT_TRUE(store.load(photo, 512).isNull()); // none yet

    QImage picture = flatPicture(QSize(512, 341), Qt::darkGreen);
    ASSERT_TRUE(store.save(photo, 512, picture, modifiedSeconds(photo)));
    std::string file = store.thumbnailPath(photo, 512);
    struct stat s {
    };
    ASSERT_EQ(::stat(file.c_str(), &s), 0);
    EXPECT_EQ(s.st_mode & 0777, 0600u);
    // Nothing else in the cache: no temporary file left behind, no other size.
    EXPECT_EQ(filesUnder(cache.path()),
              std::vector<std::string>{file + " " + std::to_string(s.st_size)});

    QImage read = store.load(photo, 512);
    ASSERT_FALSE(read.isNull());
    EXPECT_EQ(read.size(), picture.size());
    EXPECT_EQ(read.pixelColor(100, 100), QColor(Qt::darkGreen));
    EXPECT_EQ(read.text("Thumb::URI").toUtf8(), fileUri(photo));
    EXPECT_TRUE(store.load(photo, 256).isNull()); // another size is another file

    // The photo rewritten a second later: the thumbnail is stale.
    setModifiedSeconds(photo, modifiedSeconds(photo) + 1);
    EXPECT_TRUE(store.load(photo, 512).isNull());
    // A thumbnail larger than its size's limit is refused, not written.
    EXPECT_FALSE(store.save(photo, 256, picture, modifiedSeconds(photo)));
}

TEST(ThumbnailStore, NeverWritesInsideThePhotoTree)
{
    PhotoTree tree;
    tree.writePhoto("张三/a.jpg", QSize(64, 48), Qt::blue);
    std::vector<std::string> before = filesUnder(tree.root());
    {
        // A cache folder set (by mistake) inside the studio's photo tree: the store is off.
        CacheHome cache(QByteArray::fromStdString(tree.path("张三/.cache")));
        ThumbnailStore store(tree.root());
        EXPECT_FALSE(store.enabled());
        EXPECT_FALSE(store.save(tree.path("张三/a.jpg"), 128, flatPicture(QSize(64, 48), Qt::red),
                                modifiedSeconds(tree.path("张三/a.jpg"))));
    }
    {
        // A relative XDG_CACHE_HOME is ignored: the cache goes under HOME.
        QTemporaryDir home;
        QByteArray savedHome = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
        CacheHome cache("relative/cache");
        ThumbnailStore store(tree.root());
        EXPECT_EQ(store.thumbnailPath("/p.jpg", 128).substr(0, home.path().size() + 19),
                  home.path().toStdString() + "/.cache/thumbnails/");
        qputenv("HOME", savedHome);
    }
    EXPECT_EQ(filesUnder(tree.root()), before);
}

TEST(ThumbnailStore, CountsAThumbnailOnlyWhileTimeAndSizeAreThePhotos)
{
    CacheHome cache;
    PhotoTree tree;
    ThumbnailStore store;
    QImage picture = flatPicture(QSize(256, 171), Qt::darkGreen);
    // Each case starts from a fresh thumbnail of a.jpg, then changes the photo or the thumbnail.
    const std::pair<const char *, std::function<void(const std::string &)>> cases[] = {
        {"unchanged", [](const std::string &) {}},
        {"replaced by another photo of the same name and second (cp -p, touch -r)",
         [&](const std::string &photo) {
             int64_t seconds = modifiedSeconds(photo);
             tree.writePhoto("a.jpg", QSize(300, 200), Qt::yellow);
             setModifiedSeconds(photo, seconds);
         }},
        {"a second later",
         [](const std::string &photo) { setModifiedSeconds(photo, modifiedSeconds(photo) + 1); }},
        {"a thumbnail naming no size (another program's)",
         [&](const std::string &photo) {
             QImage bare = picture;
             bare.setText("Thumb::URI", QString::fromLatin1(fileUri(photo)));
             bare.setText("Thumb::MTime", QString::number(modifiedSeconds(photo)));
             ASSERT_TRUE(bare.save(QString::fromStdString(store.thumbnailPath(photo, 256))));
         }},
    };
    for (const auto &[name, change] : cases) {
        tree.writePhoto("a.jpg", QSize(600, 400), Qt::red);
        std::string photo = tree.path("a.jpg");
        ASSERT_TRUE(store.save(photo, 256, picture, modifiedSeconds(photo)));
        change(photo);
        bool fresh = std::string(name) == "unchanged";
        EXPECT_EQ(!store.load(photo, 256).isNull(), fresh) << name;
        EXPECT_EQ(store.has(photo, 256), fresh) << name;
    }
}

TEST(ThumbnailStore, NeverWritesNorReadsThroughALinkInTheCache)
{
    PhotoTree tree;
    tree.makeFolder("甲");
    tree.makeFolder("乙/精修");
    tree.writePhoto("乙/精修/b.jpg", QSize(64, 48), Qt::blue);
    tree.writePhoto("甲/a.jpg", QSize(600, 400), Qt::red);
    std::string photo = tree.path("甲/a.jpg");
    std::string customer = tree.path("乙/精修");
    QImage picture = flatPicture(QSize(512, 341), Qt::darkGreen);

    // Where the link is: the thumbnails folder, its x-large folder (a link, or a bind mount).
    const char *layouts[] = {"thumbnails", "thumbnails/x-large", "bind thumbnails/x-large"};
    for (std::string layout : layouts) {
        QTemporaryDir home;
        CacheHome cache(home.path().toUtf8());
        std::string base = home.path().toStdString();
        bool bind = layout.starts_with("bind ");
        if (bind)
            layout = layout.substr(5);
        std::string linked = base + "/" + layout;
        ::mkdir((base + "/thumbnails").c_str(), 0700);
        if (bind) {
            ::mkdir(linked.c_str(), 0700);
            if (::mount(customer.c_str(), linked.c_str(), nullptr, MS_BIND, nullptr) != 0)
                continue; // no mounts here: the links still count
        } else {
            ::rmdir(linked.c_str());
            ASSERT_EQ(::symlink(customer.c_str(), linked.c_str()), 0) << layout;
        }
        ThumbnailStore store(tree.root());
        // A fresh thumbnail planted where the link leads is not read either.
        std::string thumbnail = ThumbnailStore().thumbnailPath(photo, 512);
        std::string planted = customer + (layout == "thumbnails" ? "/x-large/" : "/") +
                              thumbnail.substr(thumbnail.find_last_of('/') + 1);
        QImage fresh = picture;
        fresh.setText("Thumb::URI", QString::fromLatin1(fileUri(photo)));
        fresh.setText("Thumb::MTime", QString::number(modifiedSeconds(photo)));
        fresh.setText("Thumb::Size", QString::number(QFileInfo(photo.c_str()).size()));
        tree.makeFolder("乙/精修/x-large");
        ASSERT_TRUE(fresh.save(QString::fromStdString(planted))) << layout;
        std::map<std::string, std::string> before = tree.contentsOf("乙");

        EXPECT_FALSE(store.save(photo, 512, picture, modifiedSeconds(photo))) << layout;
        EXPECT_TRUE(store.load(photo, 512).isNull()) << layout;
        EXPECT_FALSE(store.has(photo, 512)) << layout;
        store.prune(0);
        EXPECT_EQ(tree.contentsOf("乙"), before) << layout;
        if (bind)
            ::umount2(linked.c_str(), MNT_DETACH);
        ::unlink(planted.c_str());
    }

    // A link under the thumbnail's own name is replaced, never written through.
    CacheHome cache;
    ThumbnailStore store(tree.root());
    std::string thumbnail = store.thumbnailPath(photo, 512);
    ASSERT_TRUE(store.save(photo, 512, picture, modifiedSeconds(photo)));
    ASSERT_EQ(::unlink(thumbnail.c_str()), 0);
    std::string target = tree.path("乙/精修/b.jpg");
    ASSERT_EQ(::symlink(target.c_str(), thumbnail.c_str()), 0);
    std::map<std::string, std::string> before = tree.contentsOf("乙");
    EXPECT_TRUE(store.load(photo, 512).isNull());
    EXPECT_TRUE(store.save(photo, 512, picture, modifiedSeconds(photo)));
    EXPECT_FALSE(QFileInfo(QString::fromStdString(thumbnail)).isSymLink());
    EXPECT_EQ(tree.contentsOf("乙"), before);
}

TEST(ThumbnailStore, ACacheThatCannotBeWrittenCostsOnlySpeed)
{
    PhotoTree tree;
    tree.makeFolder("甲");
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        tree.writePhoto("甲/" + std::to_string(i) + ".jpg", QSize(600, 400),
                        QColor::fromHsv(i * 100, 255, 200));
        paths.push_back(tree.path("甲/" + std::to_string(i) + ".jpg"));
    }
    const char *kinds[] = {"read-only", "full disk", "a link to a folder gone"};
    for (std::string kind : kinds) {
        QTemporaryDir home;
        std::string base = home.path().toStdString() + "/cache";
        std::unique_ptr<ReadOnlyFolder> readOnly;
        std::unique_ptr<SmallDisk> disk;
        if (kind == "read-only") {
            ::mkdir(base.c_str(), 0700);
            readOnly = std::make_unique<ReadOnlyFolder>(base);
            if (!readOnly->active())
                continue;
        } else if (kind == "full disk") {
            disk = std::make_unique<SmallDisk>(base, 64 * 1024);
            if (!disk->active())
                continue;
            ::mkdir((base + "/thumbnails").c_str(), 0700);
            disk->fill();
        } else {
            ::mkdir(base.c_str(), 0700);
            ASSERT_EQ(::symlink((base + "/gone").c_str(), (base + "/thumbnails").c_str()), 0);
        }
        CacheHome cache(QByteArray::fromStdString(base));
        ThumbnailLoader loader(tree.root());
        loader.setPhotos(paths, QSize(300, 300));
        loader.request({0, 1, 2});
        EXPECT_TRUE(waitUntil(
            [&] {
                for (int i = 0; i < 3; ++i)
                    if (!loader.thumbnail(i).sharp)
                        return false;
                return true;
            },
            30000))
            << kind;
        EXPECT_FALSE(ThumbnailStore(tree.root()).has(paths[0], 512)) << kind;
    }
}

TEST(ThumbnailStore, PrunesItsOwnThumbnailsLeastRecentlyUsedFirst)
{
    CacheHome cache;
    PhotoTree tree;
    ThumbnailStore store;
    std::vector<std::string> photos;
    std::vector<int64_t> sizes;
    for (int i = 0; i < 6; ++i) {
        std::string name = std::to_string(i) + ".jpg";
        tree.writePhoto(name, QSize(64, 48), Qt::red);
        photos.push_back(tree.path(name));
        // Noise, so that each PNG has a size of its own: only the bound decides what goes.
        QImage picture(200, 150, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb((x * 7 + y * 13 + i * 31) % 256, (x * y) % 256, i));
        ASSERT_TRUE(store.save(photos.back(), 256, picture, modifiedSeconds(photos.back())));
        sizes.push_back(
            QFileInfo(QString::fromStdString(store.thumbnailPath(photos.back(), 256))).size());
        // Used in the order made, a minute apart.
        std::string file = store.thumbnailPath(photos.back(), 256);
        timespec times[2] = {{1'000'000 + i * 60, 0}, {UTIME_OMIT, UTIME_OMIT}};
        ::utimensat(AT_FDCWD, file.c_str(), times, 0);
    }
    // Photo 0 looked at again: the most recently used now.
    ASSERT_FALSE(store.load(photos[0], 256).isNull());
    // Another program's thumbnail (a larger one), and a temporary file a killed station left.
    tree.writePhoto("foreign.jpg", QSize(64, 48), Qt::blue);
    std::string foreignPhoto = tree.path("foreign.jpg");
    QImage foreign = flatPicture(QSize(256, 200), Qt::white);
    foreign.setText("Thumb::URI", QString::fromLatin1(fileUri(foreignPhoto)));
    foreign.setText("Thumb::MTime", QString::number(modifiedSeconds(foreignPhoto)));
    foreign.setText("Thumb::Software", "Another viewer");
    std::string foreignFile = store.thumbnailPath(foreignPhoto, 256);
    ASSERT_TRUE(foreign.save(QString::fromStdString(foreignFile)));
    std::string leftOver = cache.path() + "/thumbnails/large/.selvana-abcdef.tmp";
    std::string recent = cache.path() + "/thumbnails/large/.selvana-ghijkl.tmp";
    for (const std::string &file : {leftOver, recent}) {
        FILE *f = std::fopen(file.c_str(), "w");
        std::fclose(f);
    }
    setModifiedSeconds(leftOver, ::time(nullptr) - 7200);

    // Room for photo 0 and the two used last: 1, 2 and 3 go, oldest first.
    int64_t bound = sizes[0] + sizes[4] + sizes[5];
    ThumbnailStore::Pruned pruned = store.prune(bound);
    EXPECT_EQ(pruned.removed, 3);
    EXPECT_EQ(pruned.keptBytes, bound);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(QFile::exists(QString::fromStdString(store.thumbnailPath(photos[i], 256))),
                  i == 0 || i >= 4)
            << i;
    EXPECT_TRUE(QFile::exists(QString::fromStdString(foreignFile)));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(leftOver)));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(recent)));
    // Nothing of its own: everything goes but the other program's.
    EXPECT_EQ(store.prune(0).keptBytes, 0);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(foreignFile)));
}
