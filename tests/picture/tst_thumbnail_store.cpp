// The shared thumbnail cache: names as file managers compute them, fresh thumbnails read back,
// stale ones ignored, files private to their owner, and never a file inside the photo tree.
#include "photo_tree.h"
#include "picture/thumbnail_store.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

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
