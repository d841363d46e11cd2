#include "picture/thumbnail_store.h"

#include "files/durable_write.h"
#include "files/file_descriptor.h"
#include "files/whole_file.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageWriter>
#include <QRandomGenerator>
#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <tuple>
#include <unistd.h>

namespace selvana::picture
{

namespace
{

using files::FileDescriptor;

constexpr char uriKey[] = "Thumb::URI";
constexpr char modifiedKey[] = "Thumb::MTime";
constexpr char sizeKey[] = "Thumb::Size";
constexpr char softwareKey[] = "Thumb::Software";
constexpr char thumbnailsFolder[] = "thumbnails";
// A thumbnail's head holds its text chunks (written before the picture data); a longer head is
// read whole, in case another program put them after it.
constexpr size_t headBytes = 16 * 1024;
constexpr int64_t maxThumbnailBytes = 16LL * 1024 * 1024;
constexpr time_t staleTemporarySeconds = 3600;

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

std::string cacheBase()
{
    // Only an absolute XDG_CACHE_HOME counts; a relative one is ignored, as the convention says.
    if (const char *cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/')
        return cache;
    if (const char *home = std::getenv("HOME"); home && home[0] == '/')
        return std::string(home) + "/.cache";
    return {};
}

// Makes `path` and its missing parents, new ones readable by the owner only. The cache folder
// itself is where the user put it: links on the way there are theirs.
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

// Opens `name` (one level, no "/") inside the folder open at `folder` with `flags`, never through
// a symbolic link and never onto another mount (a bind mount over a customer's folder).
FileDescriptor openBeneath(int folder, const char *name, int flags)
{
    open_how how{};
    how.flags = uint64_t(flags | O_CLOEXEC | O_NOFOLLOW);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV | RESOLVE_NO_MAGICLINKS;
    if (flags & O_CREAT)
        how.mode = 0600;
    long fd = ::syscall(SYS_openat2, folder, name, &how, sizeof how);
    if (fd >= 0 || errno != ENOSYS)
        return FileDescriptor(int(fd));
    // A kernel before openat2: no link followed, and the device must be the folder's.
    FileDescriptor opened(::openat(folder, name, flags | O_CLOEXEC | O_NOFOLLOW, 0600));
    struct stat inside {
    }, outside{};
    if (opened.valid() && (::fstat(opened.get(), &inside) != 0 || ::fstat(folder, &outside) != 0 ||
                           inside.st_dev != outside.st_dev)) {
        errno = EXDEV;
        return {};
    }
    return opened;
}

// The folder `name` inside the folder open at `folder`, made (owner only) when missing and `make`.
FileDescriptor folderBeneath(int folder, const char *name, bool make)
{
    FileDescriptor fd = openBeneath(folder, name, O_RDONLY | O_DIRECTORY);
    if (fd.valid() || errno != ENOENT || !make)
        return fd;
    if (::mkdirat(folder, name, 0700) != 0 && errno != EEXIST)
        return {};
    return openBeneath(folder, name, O_RDONLY | O_DIRECTORY);
}

// The text chunks a thumbnail is judged by, read from its PNG bytes (tEXt, and iTXt when not
// compressed) up to the picture data, or to the end when they come after it.
struct Facts {
    std::string uri, modified, size, software;
    bool found() const { return !uri.empty(); }
};

uint32_t bigEndian(const char *p)
{
    auto *b = reinterpret_cast<const unsigned char *>(p);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

// The text of a compressed chunk (zlib), or "" when it does not inflate.
std::string inflated(std::string_view compressed)
{
    // qUncompress wants the size first; it is a hint only, grown when short.
    QByteArray framed(4, '\0');
    uint32_t hint = uint32_t(std::max<size_t>(4096, compressed.size() * 8));
    for (int i = 0; i < 4; ++i)
        framed[i] = char(hint >> (24 - 8 * i));
    framed.append(compressed.data(), qsizetype(compressed.size()));
    QByteArray text = qUncompress(framed);
    return text.toStdString();
}

Facts factsOf(std::string_view png)
{
    Facts facts;
    if (!png.starts_with("\x89PNG\r\n\x1a\n"))
        return facts;
    size_t at = 8;
    while (at + 8 <= png.size()) {
        size_t length = bigEndian(png.data() + at);
        std::string_view type = png.substr(at + 4, 4);
        if (length > png.size() - at - 8)
            break;
        std::string_view data = png.substr(at + 8, length);
        at += 12 + length;
        size_t nul = data.find('\0');
        if (nul == std::string_view::npos)
            continue;
        std::string_view key = data.substr(0, nul);
        std::string *fact = key == uriKey        ? &facts.uri
                            : key == modifiedKey ? &facts.modified
                            : key == sizeKey     ? &facts.size
                            : key == softwareKey ? &facts.software
                                                 : nullptr;
        if (!fact)
            continue;
        if (type == "tEXt") {
            *fact = std::string(data.substr(nul + 1));
        } else if (type == "zTXt" && nul + 2 <= data.size()) {
            *fact = inflated(data.substr(nul + 2));
        } else if (type == "iTXt" && nul + 3 <= data.size()) {
            // A compression flag and method, then a language tag and a translated keyword, each
            // ended by a NUL, then the text.
            bool compressed = data[nul + 1] != 0;
            size_t language = data.find('\0', nul + 3);
            size_t translated =
                language == std::string_view::npos ? language : data.find('\0', language + 1);
            if (translated == std::string_view::npos)
                continue;
            std::string_view text = data.substr(translated + 1);
            *fact = compressed ? inflated(text) : std::string(text);
        }
    }
    return facts;
}

// The same facts from a decoded thumbnail (Qt reads every kind of text chunk).
Facts factsOf(const QImage &thumbnail)
{
    return {thumbnail.text(uriKey).toStdString(), thumbnail.text(modifiedKey).toStdString(),
            thumbnail.text(sizeKey).toStdString(), thumbnail.text(softwareKey).toStdString()};
}

bool freshFor(const Facts &facts, const std::string &photoPath, const files::FileIdentity &photo)
{
    return photo.present && facts.uri == fileUri(photoPath).toStdString() &&
           facts.modified == std::to_string(photo.modifiedNanoseconds / 1'000'000'000) &&
           facts.size == std::to_string(photo.size);
}

bool isOwn(const Facts &facts)
{
    return facts.software == thumbnailSoftware;
}

// At most `limit` bytes from the start of the file open at `fd`.
std::string head(int fd, size_t limit)
{
    std::string bytes(limit, '\0');
    size_t got = 0;
    while (got < limit) {
        ssize_t n = ::pread(fd, bytes.data() + got, limit - got, off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    bytes.resize(got);
    return bytes;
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

// A name for a temporary file that no other writer picks at the same time.
std::string temporaryName()
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = files::temporaryFilePrefix;
    for (int i = 0; i < 8; ++i)
        name += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return name + files::temporaryFileSuffix;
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
    std::string base = cacheBase();
    if (base.empty())
        return;
    std::string folder = base + "/" + thumbnailsFolder;
    if (!photoRoot.empty() && isInside(resolvedPath(folder), resolvedPath(photoRoot)))
        return; // a cache inside the photo tree would put files among the customers' photos
    base_ = base;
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

namespace
{

// The flavour's folder of the cache at `base`, opened level by level below it (made when
// `make`), and the thumbnail's file name in it.
struct Place {
    FileDescriptor folder;
    std::string name;
};

Place placeOf(const std::string &base, const std::string &path, bool make)
{
    size_t slash = path.find_last_of('/');
    size_t flavourSlash = path.find_last_of('/', slash - 1);
    std::string flavour = path.substr(flavourSlash + 1, slash - flavourSlash - 1);
    if (make && !makeFolders(base))
        return {};
    FileDescriptor top = FileDescriptor::open(base, O_RDONLY | O_DIRECTORY);
    if (!top.valid())
        return {};
    FileDescriptor thumbnails = folderBeneath(top.get(), thumbnailsFolder, make);
    if (!thumbnails.valid())
        return {};
    return {folderBeneath(thumbnails.get(), flavour.c_str(), make), path.substr(slash + 1)};
}

} // namespace

QImage ThumbnailStore::load(const std::string &photoPath, int flavour) const
{
    std::string path = thumbnailPath(photoPath, flavour);
    if (path.empty())
        return {};
    files::FileIdentity photo = files::regularFileIdentity(photoPath);
    if (!photo.present)
        return {};
    Place place = placeOf(base_, path, false);
    if (!place.folder.valid())
        return {};
    FileDescriptor file =
        openBeneath(place.folder.get(), place.name.c_str(), O_RDONLY | O_NONBLOCK);
    struct stat s {
    };
    if (!file.valid() || ::fstat(file.get(), &s) != 0 || !S_ISREG(s.st_mode) ||
        s.st_size > maxThumbnailBytes)
        return {};
    std::string bytes;
    if (!files::readWholeFile(file.get(), bytes).complete())
        return {};
    QImage thumbnail = QImage::fromData(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    Facts facts = factsOf(thumbnail);
    if (thumbnail.isNull() || !freshFor(facts, photoPath, photo) ||
        std::max(thumbnail.width(), thumbnail.height()) > flavour)
        return {};
    if (isOwn(facts)) {
        // Used now: the last to go when the station's thumbnails are pruned.
        timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
        ::futimens(file.get(), times);
    }
    return thumbnail;
}

bool ThumbnailStore::has(const std::string &photoPath, int flavour) const
{
    std::string path = thumbnailPath(photoPath, flavour);
    if (path.empty())
        return false;
    files::FileIdentity photo = files::regularFileIdentity(photoPath);
    Place place = placeOf(base_, path, false);
    if (!photo.present || !place.folder.valid())
        return false;
    FileDescriptor file =
        openBeneath(place.folder.get(), place.name.c_str(), O_RDONLY | O_NONBLOCK);
    struct stat s {
    };
    if (!file.valid() || ::fstat(file.get(), &s) != 0 || !S_ISREG(s.st_mode) ||
        s.st_size > maxThumbnailBytes)
        return false;
    Facts facts = factsOf(head(file.get(), headBytes));
    if (!facts.found() && size_t(s.st_size) > headBytes)
        facts = factsOf(head(file.get(), size_t(s.st_size)));
    return freshFor(facts, photoPath, photo);
}

bool ThumbnailStore::save(const std::string &photoPath, int flavour, const QImage &thumbnail,
                          int64_t photoModifiedSeconds, int64_t photoSize) const
{
    std::string path = thumbnailPath(photoPath, flavour);
    if (path.empty() || thumbnail.isNull() ||
        std::max(thumbnail.width(), thumbnail.height()) > flavour)
        return false;
    if (photoSize < 0) {
        files::FileIdentity photo = files::regularFileIdentity(photoPath);
        if (!photo.present)
            return false;
        photoSize = photo.size;
    }
    QImage tagged = thumbnail;
    // The URI is ASCII (percent-encoded), so it survives the PNG text chunk as it is.
    tagged.setText(uriKey, QString::fromLatin1(fileUri(photoPath)));
    tagged.setText(modifiedKey, QString::number(photoModifiedSeconds));
    tagged.setText(sizeKey, QString::number(photoSize));
    tagged.setText(softwareKey, QString::fromLatin1(thumbnailSoftware));
    QByteArray png = pngBytes(tagged);
    if (png.isEmpty())
        return false;
    Place place = placeOf(base_, path, true);
    if (!place.folder.valid())
        return false;
    int folder = place.folder.get();
    // Written to a temporary name in the very folder checked, then renamed there: the rename
    // replaces whatever has the final name (a link included) without following it. The file is
    // made 0600, the mode the thumbnail convention asks for.
    std::string temporary;
    FileDescriptor file;
    for (int attempt = 0; attempt < 4 && !file.valid(); ++attempt) {
        temporary = temporaryName();
        file = openBeneath(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL);
        if (!file.valid() && errno != EEXIST)
            return false;
    }
    bool ok = file.valid() &&
              files::writeAll(file.get(), std::string_view(png.constData(), size_t(png.size())));
    ok = file.close() && ok;
    ok = ok && ::renameat(folder, temporary.c_str(), folder, place.name.c_str()) == 0;
    if (!ok)
        ::unlinkat(folder, temporary.c_str(), 0);
    return ok;
}

ThumbnailStore::Pruned ThumbnailStore::prune(int64_t maxBytes) const
{
    Pruned pruned;
    if (!enabled())
        return pruned;
    FileDescriptor top = FileDescriptor::open(base_, O_RDONLY | O_DIRECTORY);
    if (!top.valid())
        return pruned;
    FileDescriptor thumbnails = folderBeneath(top.get(), thumbnailsFolder, false);
    if (!thumbnails.valid())
        return pruned;
    struct Own {
        size_t folder;
        std::string name;
        int64_t bytes;
        timespec used;
    };
    std::vector<Own> own;
    std::vector<FileDescriptor> folders;
    time_t now = ::time(nullptr);
    for (const Flavour &f : flavours) {
        FileDescriptor folder = folderBeneath(thumbnails.get(), f.folder, false);
        if (!folder.valid())
            continue;
        int listing = ::dup(folder.get());
        DIR *dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
        if (!dir) {
            if (listing >= 0)
                ::close(listing);
            continue;
        }
        while (dirent *entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            struct stat s {
            };
            if (::fstatat(folder.get(), name.c_str(), &s, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(s.st_mode))
                continue;
            if (name.starts_with(files::temporaryFilePrefix) &&
                name.ends_with(files::temporaryFileSuffix)) {
                if (now - s.st_mtim.tv_sec > staleTemporarySeconds)
                    ::unlinkat(folder.get(), name.c_str(), 0);
                continue;
            }
            if (!name.ends_with(".png"))
                continue;
            FileDescriptor file = openBeneath(folder.get(), name.c_str(), O_RDONLY | O_NONBLOCK);
            if (!file.valid())
                continue;
            Facts facts = factsOf(head(file.get(), headBytes));
            if (!facts.found() && s.st_size > int64_t(headBytes) && s.st_size < maxThumbnailBytes)
                facts = factsOf(head(file.get(), size_t(s.st_size)));
            if (isOwn(facts))
                own.push_back({folders.size(), name, int64_t(s.st_size), s.st_atim});
        }
        ::closedir(dir);
        folders.push_back(std::move(folder));
    }
    for (const Own &o : own)
        pruned.keptBytes += o.bytes;
    std::sort(own.begin(), own.end(), [](const Own &a, const Own &b) {
        return std::tie(a.used.tv_sec, a.used.tv_nsec) < std::tie(b.used.tv_sec, b.used.tv_nsec);
    });
    for (const Own &o : own) {
        if (pruned.keptBytes <= maxBytes)
            break;
        if (::unlinkat(folders[o.folder].get(), o.name.c_str(), 0) == 0) {
            pruned.keptBytes -= o.bytes;
            ++pruned.removed;
        }
    }
    return pruned;
}

} // namespace selvana::picture
