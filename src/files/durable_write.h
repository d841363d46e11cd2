#pragma once
// Files written all or nothing. The content goes to a hidden temporary file in the target's
// folder, is synced, and only then is renamed over the target, and the folder is synced so the
// rename lasts: a crash, a full disk or a file server that goes away never leaves a half-written
// file under the final name nor destroys the file it would replace. A temporary file is removed
// on every failure; one that a killed process left behind carries the temporary name below,
// which HostFiles::removeStaleTemporaryFiles sweeps once it is old.

#include <functional>
#include <string>
#include <string_view>

namespace selvana::files
{

// Temporary files are named prefix + six random characters + suffix.
inline constexpr char temporaryFilePrefix[] = ".selvana-";
inline constexpr char temporaryFileSuffix[] = ".tmp";

// Writes the content into the temporary file open at `fd` (and may set its mode and times);
// false when that failed.
using FileWriter = std::function<bool(int fd)>;

// Whether a written file is synced before it takes its name: always for the studio's files; a
// cache may skip it, since a file lost in a power cut is simply made again.
enum class Syncing { synced, unsynced };

// Writes a temporary file in `folder` through `writer`: its path, or "" when anything failed
// (and nothing is left).
std::string writeTemporaryFile(const std::string &folder, const FileWriter &writer,
                               Syncing syncing = Syncing::synced);

// Replaces `target` by the file `writer` writes, all or nothing. False when that failed: `target`
// is then as it was and no temporary file is left.
bool writeFileDurably(const std::string &target, const FileWriter &writer);
// The same for a cache file: never seen half-written, but not synced.
bool replaceCacheFile(const std::string &target, const FileWriter &writer);

// Writes all of `bytes` to `fd`; false when a write failed.
bool writeAll(int fd, std::string_view bytes);

} // namespace selvana::files
