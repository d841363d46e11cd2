// Searches of folders: the listing by pattern, a name as its folder spells it, and the sweep of
// what interrupted copies and keepings left. Each directory stream is held by an owner that
// closes it.

#include "files/files.h"

#include "files/busy_retry.h"
#include "files/durable_write.h"
#include "files/file_descriptor.h"
#include "files/name_claim.h"

#include <algorithm>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace selvana::files
{

namespace
{

// Names of a file server or a pattern that ignore case do so for ASCII letters.
unsigned char asciiLower(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

// An open directory stream, closed when it goes.
struct CloseFolder {
    void operator()(DIR *dir) const { ::closedir(dir); }
};
using OpenFolder = std::unique_ptr<DIR, CloseFolder>;

// Removes the regular files in `folder` whose name matches `pattern` and that `isLeftover` (given
// the open folder and the name) recognises, when older than 10 minutes, so that another station's
// work in progress is never touched. Neither the folder nor its entries are followed as links.
void removeStaleFiles(const std::string &folder, const std::string &pattern,
                      const std::function<bool(int, const std::string &)> &isLeftover)
{
    constexpr time_t staleAfterSeconds = 600;
    FileDescriptor fd = FileDescriptor::open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (!fd.valid())
        return;
    OpenFolder dir(::fdopendir(fd.get()));
    if (!dir)
        return;
    const int at = fd.release(); // the directory stream owns it now
    time_t now = ::time(nullptr);
    while (dirent *entry = ::readdir(dir.get())) {
        std::string name = entry->d_name;
        struct stat s {
        };
        if (matchesPattern(name, pattern) &&
            ::fstatat(at, name.c_str(), &s, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(s.st_mode) &&
            now - s.st_mtim.tv_sec > staleAfterSeconds && isLeftover(at, name))
            unlinkAtRetrying(at, name.c_str());
    }
}

} // namespace

void HostFiles::removeStaleTemporaryFiles(const std::string &folder)
{
    removeStaleFiles(folder, std::string(temporaryFilePrefix) + "*" + temporaryFileSuffix,
                     [](int, const std::string &) { return true; });
}

void HostFiles::removeStalePlaceholders(const std::string &folder)
{
    removeStaleFiles(folder, "*", isPlaceholder);
}

bool HostFiles::canListFolder(const std::string &path) const
{
    return OpenFolder(::opendir(path.c_str())) != nullptr;
}

std::string listedPath(const std::string &path)
{
    auto sameIgnoringCase = [](const std::string &a, const std::string &b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return asciiLower(static_cast<unsigned char>(x)) ==
                   asciiLower(static_cast<unsigned char>(y));
        });
    };
    const std::string folder = folderOf(path), name = nameOf(path);
    FileSearch search(folder, "*", false);
    std::string found;
    for (std::string entry = search.next(); !entry.empty(); entry = search.next()) {
        if (entry == name)
            return path;
        if (found.empty() && sameIgnoringCase(entry, name))
            found = entry;
    }
    return found.empty() ? path : folder + "/" + found;
}

bool matchesPattern(const std::string &name, const std::string &pattern)
{
    size_t n = 0, p = 0, starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || asciiLower(static_cast<unsigned char>(pattern[p])) ==
                                             asciiLower(static_cast<unsigned char>(name[n])))) {
            ++p;
            ++n;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

struct FileSearch::Stream {
    OpenFolder dir;
};

FileSearch::FileSearch(const std::string &folder, const std::string &pattern, bool foldersOnly)
    : dir_(std::make_unique<Stream>(
          Stream{OpenFolder(::opendir(folder.empty() ? "." : folder.c_str()))})),
      folder_(folder), pattern_(pattern), foldersOnly_(foldersOnly)
{
    if (!folder_.empty() && folder_.back() != '/')
        folder_ += '/';
}

std::string FileSearch::next()
{
    if (!dir_ || !dir_->dir)
        return {};
    while (dirent *entry = ::readdir(dir_->dir.get())) {
        std::string name = entry->d_name;
        if (!matchesPattern(name, pattern_))
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat s {
            };
            isFolder = ::stat((folder_ + name).c_str(), &s) == 0 && S_ISDIR(s.st_mode);
        }
        if (isFolder == foldersOnly_)
            return name;
    }
    return {};
}

FileSearch::~FileSearch() = default;
FileSearch::FileSearch(FileSearch &&) noexcept = default;
FileSearch &FileSearch::operator=(FileSearch &&) noexcept = default;

} // namespace selvana::files
