/*
 * Reads a regular file whole through one descriptor: the path overloads open it non-blocking and
 * pass the descriptor on, and the string overloads supply storage that resizes a std::string.
 * fstat fixes the size before reading, storage gets exactly that room, and read against size tells
 * the caller whether the file shrank or a read failed.
 */
#include "files/whole_file.h"

#include "files/file_descriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace selvana::files
{

WholeFileRead readWholeFile(int fd, const WholeFileStorage &storage)
{
    WholeFileRead result;
    struct stat s {
    };
    // Too large or not regular: regular stays false and storage is never called.
    if (::fstat(fd, &s) != 0 || !S_ISREG(s.st_mode) || s.st_size > maxWholeFileBytes)
        return result;
    result.regular = true;
    result.identity = identityOf(s);
    result.size = static_cast<size_t>(s.st_size);
    char *to = storage(result.size);
    while (result.read < result.size) {
        ssize_t n = ::read(fd, to + result.read, result.size - result.read);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        result.read += static_cast<size_t>(n);
    }
    return result;
}

WholeFileRead readWholeFile(const std::string &path, const WholeFileStorage &storage)
{
    // Non-blocking, so that a FIFO under the file's name cannot hang the reader.
    FileDescriptor fd = FileDescriptor::open(path, O_RDONLY | O_NONBLOCK);
    if (!fd.valid())
        return {};
    return readWholeFile(fd.get(), storage);
}

namespace
{

template <typename Source> WholeFileRead readIntoString(const Source &source, std::string &bytes)
{
    WholeFileRead read = readWholeFile(source, [&bytes](size_t size) {
        bytes.resize(size);
        return bytes.data();
    });
    // Trims to what was read: size 100 with read 60 leaves 60 bytes, and nothing read leaves none.
    bytes.resize(read.read);
    return read;
}

} // namespace

WholeFileRead readWholeFile(int fd, std::string &bytes)
{
    return readIntoString(fd, bytes);
}

WholeFileRead readWholeFile(const std::string &path, std::string &bytes)
{
    return readIntoString(path, bytes);
}

} // namespace selvana::files
