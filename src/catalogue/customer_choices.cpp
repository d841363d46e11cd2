#include "catalogue/customer_choices.h"

#include "files/codepage.h"
#include "files/durable_write.h"
#include "files/file_descriptor.h"
#include "files/ini_file.h"
#include "files/whole_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace selvana::catalogue
{

namespace
{

std::string inFolder(const std::string &folder, const std::string &name)
{
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + name;
}

enum class FileState { missing, read, unreadable };

struct ChoicesFile {
    FileState state = FileState::unreadable;
    std::string bytes;
    mode_t mode = 0;
    gid_t group = 0;
};

ChoicesFile readChoicesFile(const std::string &customerFolder)
{
    ChoicesFile file;
    // Not through a link: one could reach another customer's file, or any file of the system.
    // Not blocking, so that a FIFO under the name cannot hang the login.
    files::FileDescriptor fd = files::FileDescriptor::open(
        inFolder(customerFolder, customerChoicesFileName), O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
    if (!fd.valid()) {
        if (errno == ENOENT)
            file.state = FileState::missing;
        return file;
    }
    struct stat status {
    };
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size > largestChoicesFileBytes ||
        !files::readWholeFile(fd.get(), file.bytes).complete() ||
        file.bytes.size() > static_cast<size_t>(largestChoicesFileBytes))
        return file;
    file.state = FileState::read;
    file.mode = status.st_mode & 0777;
    file.group = status.st_gid;
    return file;
}

bool writeChoice(const std::string &customerFolder, const char *key, const std::string &value)
{
    ChoicesFile file = readChoicesFile(customerFolder);
    if (file.state == FileState::unreadable)
        return false; // never replace a file that could not be read: its other lines would go
    bool exists = file.state == FileState::read;
    if (exists && (file.mode & 0222) == 0)
        return false; // the studio made it read-only
    std::optional<std::string> updated =
        files::iniTextWithValue(file.bytes, customerChoicesSection, key, value);
    if (!updated)
        return false;
    if (exists && *updated == file.bytes)
        return true; // nothing to write: each pick asks to keep the folder again
    return files::writeFileDurably(inFolder(customerFolder, customerChoicesFileName), [&](int fd) {
        // The studio's group where the station may give it (another station account of the
        // group must still write the file); a failure leaves the station's own group.
        if (exists && ::fchown(fd, static_cast<uid_t>(-1), file.group) != 0) {
        }
        return ::fchmod(fd, exists ? file.mode : files::sharedMode(customerFolder, 0644)) == 0 &&
               files::writeAll(fd, *updated);
    });
}

std::optional<std::string> inCodePage936(const std::string &text)
{
    return files::convertText(text, "UTF-8", "CP936", files::Unconvertible::fail);
}

// The folder's name as it lies on disk, from the text kept for it: its UTF-8 spelling, or its
// code page 936 one when only that folder is there.
std::string folderNameOnDisk(const std::string &customerFolder, const std::string &text)
{
    std::optional<std::string> cp936 = inCodePage936(text);
    if (!cp936 || *cp936 == text)
        return text;
    struct stat status {
    };
    if (::lstat(inFolder(customerFolder, text).c_str(), &status) != 0 &&
        ::lstat(inFolder(customerFolder, *cp936).c_str(), &status) == 0)
        return *cp936;
    return text;
}

} // namespace

std::optional<int> parsePackageSize(const std::string &text)
{
    if (text.empty() || text.size() > 6)
        return std::nullopt;
    int size = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        size = size * 10 + (c - '0');
    }
    if (size < 1 || size > largestPackageSize)
        return std::nullopt;
    return size;
}

CustomerChoices readCustomerChoices(const std::string &customerFolder)
{
    ChoicesFile file = readChoicesFile(customerFolder);
    if (file.state != FileState::read)
        return {};
    CustomerChoices choices;
    choices.packageSize = parsePackageSize(
        files::iniValueFromText(file.bytes, customerChoicesSection, packageSizeKey, ""));
    choices.lastProjectFolder =
        folderNameOnDisk(customerFolder, files::iniValueFromText(file.bytes, customerChoicesSection,
                                                                 lastProjectFolderKey, ""));
    return choices;
}

bool writePackageSize(const std::string &customerFolder, int packageSize)
{
    return writeChoice(customerFolder, packageSizeKey, std::to_string(packageSize));
}

bool writeLastProjectFolder(const std::string &customerFolder, const std::string &subFolder)
{
    std::optional<std::string> text = files::nameAsUtf8(subFolder);
    // Kept only when the text read back names the same bytes: else the folder is not found again.
    if (!text || (*text != subFolder && inCodePage936(*text) != subFolder))
        return false;
    return writeChoice(customerFolder, lastProjectFolderKey, *text);
}

} // namespace selvana::catalogue
