#pragma once
// Copies and byte comparisons of photos, for the file layer's own moves: a copy is written under a
// hidden temporary name, synced and only then takes a name (durable_write.h), and the source it
// replaces as a move goes only while it is still the file copied. Placing (place_file.cpp) and the
// claims of free names (name_claim.cpp) build on it; callers outside the file layer use HostFiles
// (files.h).

#include "files/durable_write.h"
#include "files/file_descriptor.h"

#include <cstddef>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

namespace selvana::files
{

// Whether two stat calls described one file.
bool sameFile(const struct stat &a, const struct stat &b);

FileDescriptor openWithoutBlocking(const std::string &path, int flags = O_RDONLY, mode_t mode = 0);

// Reads exactly `size` bytes; false at an error or a short file.
bool readFully(int fd, char *buffer, size_t size);

// The photo file `source` (a symbolic link: the file it points to) open for copying, or none
// when it is no regular file.
struct CopySource {
    FileDescriptor fd;
    struct stat status {
    };

    explicit CopySource(const std::string &source);

    // Writes the photo's content, permissions (shared with the group where `folder` is) and
    // times into a copy open at `to` in `folder`.
    FileWriter writer(const std::string &folder) const;
};

// Copies `source` into a synced hidden temporary file in `folder`: its path, or "" when the copy
// failed (and left nothing).
std::string stageCopy(const std::string &source, const std::string &folder);

// Copies `source` to `target` through a staged copy renamed over the target only when complete.
bool durableCopy(const std::string &source, const std::string &target);

// Both regular files with the same bytes: replacing one by the other loses nothing.
bool sameContent(const std::string &a, const std::string &b);

// After a copy of `source` (as `copiedEntry` was) went to `target` (as `copy`): another station
// may work on the same photo meanwhile, so the source goes only while it is still the file copied
// and the copy is still under its new name; otherwise the copy or the source may be the photo's
// last file, and both stay. A source that cannot be removed takes its copy back. True when the
// photo now lives under `target`.
bool removeCopiedSource(const std::string &source, const struct stat &copiedEntry,
                        const std::string &target, const struct stat &copy);

} // namespace selvana::files
