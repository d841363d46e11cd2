#include "files/file_descriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace selvana::files
{

FileDescriptor::~FileDescriptor()
{
    // The error that made a caller give up is still in errno for it to read.
    int error = errno;
    close();
    errno = error;
}

FileDescriptor::FileDescriptor(FileDescriptor &&other) noexcept : fd_(std::exchange(other.fd_, -1))
{
}

FileDescriptor &FileDescriptor::operator=(FileDescriptor &&other) noexcept
{
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileDescriptor FileDescriptor::open(const std::string &path, int flags, mode_t mode)
{
    return FileDescriptor(::open(path.c_str(), flags | O_CLOEXEC, mode));
}

bool FileDescriptor::close()
{
    if (fd_ < 0)
        return true;
    // Linux releases the descriptor even when close fails: never retried.
    return ::close(std::exchange(fd_, -1)) == 0;
}

} // namespace selvana::files
