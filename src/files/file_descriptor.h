#pragma once
// The owner of one open file descriptor: it closes the descriptor when it goes, so no path of a
// file operation closes by hand. Movable, never copied (a copy would close twice).

#include <string>
#include <sys/types.h>
#include <utility>

namespace selvana::files
{

class FileDescriptor
{
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor &&other) noexcept;
    FileDescriptor &operator=(FileDescriptor &&other) noexcept;
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    // Opens `path` with `flags` and O_CLOEXEC; invalid when that failed (errno tells why).
    static FileDescriptor open(const std::string &path, int flags, mode_t mode = 0);

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now. False when close reports an error: on a file server a write that failed may
    // show only there.
    bool close();
    // Hands the descriptor over to another owner (fdopendir) and forgets it.
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_ = -1;
};

} // namespace selvana::files
