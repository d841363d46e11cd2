#include "catalogue/choice_lock.h"

#include "files/busy_retry.h"
#include "files/durable_write.h"
#include "files/files.h"

#include <cerrno>
#include <sys/stat.h>

namespace selvana::catalogue
{

namespace
{

std::string lockPath(const std::string &customerFolder)
{
    std::string path = customerFolder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + choiceLockFileName;
}

} // namespace

bool lockChoice(const std::string &customerFolder, const QDateTime &confirmedAt)
{
    std::string text =
        "确认时间=" + confirmedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() +
        "\n";
    return files::writeFileDurably(lockPath(customerFolder), [&](int fd) {
        return ::fchmod(fd, files::sharedMode(customerFolder, 0644)) == 0 &&
               files::writeAll(fd, text);
    });
}

bool unlockChoice(const std::string &customerFolder)
{
    std::string path = lockPath(customerFolder);
    if (files::unlinkRetrying(path.c_str()) != 0 && errno != ENOENT)
        return false;
    files::syncFolder(files::folderOf(path));
    return true;
}

bool isChoiceLocked(const std::string &customerFolder)
{
    struct stat status {
    };
    // Only a lock that is there locks: a folder that cannot be read now (a file server away) is
    // met by the command itself, which says so; asking for the password would not help.
    return ::lstat(lockPath(customerFolder).c_str(), &status) == 0;
}

} // namespace selvana::catalogue
