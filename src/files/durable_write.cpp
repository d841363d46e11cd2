/*
 * Writes files through a uniquely named hidden temporary in the target's folder:
 * writeTemporaryFile runs the caller's writer on it, syncs it unless told not to, closes it and
 * removes it on any failure. writeFileDurably and replaceCacheFile then rename it over the target
 * and remove it when the rename fails; only the durable path syncs the file and then the folder.
 * writeAll serves writers, looping over short writes and interruptions.
 */
#include "files/durable_write.h"

#include "files/busy_retry.h"
#include "files/file_descriptor.h"
#include "files/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace selvana::files
{

std::string writeTemporaryFile(const std::string &folder, const FileWriter &writer, Syncing syncing)
{
    std::string temporary = folder + "/" + temporaryFilePrefix + "XXXXXX" + temporaryFileSuffix;
    // The suffix length leaves out the terminating NUL (".tmp" gives 4), so mkostemps fills the
    // six X's just before it.
    FileDescriptor fd(::mkostemps(temporary.data(), sizeof temporaryFileSuffix - 1, O_CLOEXEC));
    if (!fd.valid())
        return {};
    bool ok = writer(fd.get());
    // A file server that died mid-write fails only the write (fsync and close succeed): every
    // step's result counts.
    ok = ok && (syncing == Syncing::unsynced || ::fsync(fd.get()) == 0);
    // close runs before `&& ok` so the descriptor is closed even after a failed write, and its own
    // error still fails the file.
    ok = fd.close() && ok;
    if (!ok) {
        unlinkRetrying(temporary.c_str());
        return {};
    }
    return temporary;
}

bool writeFileDurably(const std::string &target, const FileWriter &writer)
{
    std::string folder = folderOf(target);
    std::string temporary = writeTemporaryFile(folder, writer);
    if (temporary.empty())
        return false;
    if (renameRetrying(temporary.c_str(), target.c_str()) != 0) {
        unlinkRetrying(temporary.c_str());
        return false;
    }
    // A failure to sync the folder no longer endangers the target: it holds either file whole.
    syncFolder(folder);
    return true;
}

bool replaceCacheFile(const std::string &target, const FileWriter &writer)
{
    std::string temporary = writeTemporaryFile(folderOf(target), writer, Syncing::unsynced);
    if (temporary.empty())
        return false;
    if (renameRetrying(temporary.c_str(), target.c_str()) != 0) {
        unlinkRetrying(temporary.c_str());
        return false;
    }
    return true;
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

} // namespace selvana::files
