#include "picture/thumbnail_store.h"

#include "files/durable_write.h"
#include "files/files.h"
#include "files/whole_file.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageWriter>
#include <array>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace selvana::picture
{

namespace
{

constexpr char uriKey[] = "Thumb::URI";
constexpr char modifiedKey[] = "Thumb::MTime";
constexpr char sizeKey[] = "Thumb::Size";

struct Flavour {
    int longestSide;
    const char *folder;
};
constexpr std::array<Flavour, 4> flavours{
    {{128, "normal"}, {256, "large"}, {512, "x-large"}, {1024, "xx-large"}}};

const char *flavourFolder(int flavour)
{
    for (const Flavour &f : flavours)
        if (f.longestSide == flavour)
            return f.folder;
    return nullptr;
}

// Characters a file URI carries as they are (the others are percent-encoded, upper-case hex).
bool keptInUri(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    for (char kept : std::string_view("!$&'()*+,-./:=@_~"))
        if (c == static_cast<unsigned char>(kept))
            return true;
    return false;
}

// `path` with symbolic links resolved as far as it exists (the rest appended as written).
std::string resolvedPath(const std::string &path)
{
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved))
        return resolved;
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return path;
    return resolvedPath(path.substr(0, slash)) + path.substr(slash);
}

bool isInside(const std::string &path, const std::string &folder)
{
    std::string base = folder;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return path == base || path.starts_with(base == "/" ? base : base + "/");
}

std::string cacheFolder()
{
    // Only an absolute XDG_CACHE_HOME counts; a relative one is ignored, as the convention says.
    if (const char *cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/')
        return std::string(cache) + "/thumbnails";
    if (const char *home = std::getenv("HOME"); home && home[0] == '/')
        return std::string(home) + "/.cache/thumbnails";
    return {};
}

// Makes `path` and its missing parents, new ones readable by the owner only.
bool makeFolders(const std::string &path)
{
    struct stat s {
    };
    if (::stat(path.c_str(), &s) == 0)
        return S_ISDIR(s.st_mode);
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(path.substr(0, slash)))
        return false;
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(80); // zlib's fastest level: a few ms against tens at the default
    for (const QString &key : image.textKeys())
        writer.setText(key, image.text(key));
    return writer.write(image) ? bytes : QByteArray();
}

} // namespace

QByteArray fileUri(const std::string &absolutePath)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    QByteArray uri("file://");
    for (unsigned char c : absolutePath) {
        if (keptInUri(c)) {
            uri.append(static_cast<char>(c));
        } else {
            uri.append('%');
            uri.append(hex[c >> 4]);
            uri.append(hex[c & 15]);
        }
    }
    return uri;
}

ThumbnailStore::ThumbnailStore(const std::string &photoRoot)
{
    std::string folder = cacheFolder();
    if (folder.empty())
        return;
    if (!photoRoot.empty() && isInside(resolvedPath(folder), resolvedPath(photoRoot)))
        return; // a cache inside the photo tree would put files among the customers' photos
    folder_ = folder;
}

int ThumbnailStore::flavourFor(int longestSide)
{
    for (const Flavour &f : flavours)
        if (longestSide <= f.longestSide)
            return f.longestSide;
    return flavours.back().longestSide;
}

std::string ThumbnailStore::thumbnailPath(const std::string &photoPath, int flavour) const
{
    const char *sizeFolder = flavourFolder(flavour);
    if (!enabled() || !sizeFolder || !photoPath.starts_with('/'))
        return {};
    QByteArray md5 = QCryptographicHash::hash(fileUri(photoPath), QCryptographicHash::Md5);
    return folder_ + "/" + sizeFolder + "/" + md5.toHex().toStdString() + ".png";
}

QImage ThumbnailStore::load(const std::string &photoPath, int flavour) const
{
    std::string path = thumbnailPath(photoPath, flavour);
    files::FileIdentity photo = files::regularFileIdentity(photoPath);
    if (path.empty() || !photo.present)
        return {};
    std::string bytes;
    if (!files::readWholeFile(path, bytes).complete())
        return {};
    QImage thumbnail = QImage::fromData(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    int64_t modifiedSeconds = photo.modifiedNanoseconds / 1'000'000'000;
    if (thumbnail.isNull() || thumbnail.text(uriKey).toUtf8() != fileUri(photoPath) ||
        thumbnail.text(modifiedKey) != QString::number(modifiedSeconds) ||
        std::max(thumbnail.width(), thumbnail.height()) > flavour)
        return {};
    return thumbnail;
}

bool ThumbnailStore::save(const std::string &photoPath, int flavour, const QImage &thumbnail,
                          int64_t photoModifiedSeconds) const
{
    std::string path = thumbnailPath(photoPath, flavour);
    if (path.empty() || thumbnail.isNull() ||
        std::max(thumbnail.width(), thumbnail.height()) > flavour)
        return false;
    QImage tagged = thumbnail;
    // The URI is ASCII (percent-encoded), so it survives the PNG text chunk as it is.
    tagged.setText(uriKey, QString::fromLatin1(fileUri(photoPath)));
    tagged.setText(modifiedKey, QString::number(photoModifiedSeconds));
    if (files::FileIdentity photo = files::regularFileIdentity(photoPath); photo.present)
        tagged.setText(sizeKey, QString::number(photo.size));
    QByteArray png = pngBytes(tagged);
    std::string folder = path.substr(0, path.find_last_of('/'));
    if (png.isEmpty() || !makeFolders(folder))
        return false;
    // The temporary file is made 0600 (mkstemp), the mode the thumbnail convention asks for.
    return files::replaceCacheFile(path, [&png](int fd) {
        return files::writeAll(fd, std::string_view(png.constData(), size_t(png.size())));
    });
}

} // namespace selvana::picture
