#pragma once
// The one reader of files that are taken whole: a photo to decode, dat.ini, cif.ini. It reads
// only a regular file of at most maxWholeFileBytes, opened without blocking, so that a FIFO or a
// device under the file's name cannot hang the station and no file can exhaust its memory.

#include "files/files.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace selvana::files
{

inline constexpr int64_t maxWholeFileBytes = 512LL * 1024 * 1024;

struct WholeFileRead {
    bool regular = false;  // a regular file of at most maxWholeFileBytes
    size_t size = 0;       // its size when the read began
    size_t read = 0;       // the bytes read: fewer than `size` when it shrank or a read failed
    FileIdentity identity; // of the file read (links followed), from the very descriptor read
    bool complete() const { return regular && read == size; }
};

// Where the bytes go: `storage(size)` gives room for `size` bytes.
using WholeFileStorage = std::function<char *(size_t size)>;

// Reads the regular file open at `fd`, from where it stands, into what `storage` gives.
WholeFileRead readWholeFile(int fd, const WholeFileStorage &storage);
// Opens `path` and reads it so; nothing is read when it cannot be opened.
WholeFileRead readWholeFile(const std::string &path, const WholeFileStorage &storage);

// The same into `bytes`, which then holds the bytes read (all of them when complete()).
WholeFileRead readWholeFile(int fd, std::string &bytes);
WholeFileRead readWholeFile(const std::string &path, std::string &bytes);

} // namespace selvana::files
