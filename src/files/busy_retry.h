#pragma once
// A share mounted through FUSE (smbnetfs) hears of a close only after close() returns, and the
// file server refuses to rename or remove a file it still holds open (EBUSY). The station closes
// a file just before moving or removing it (a photo just shown or compared, a name just claimed,
// a leftover just read), so that refusal passes by itself: it is retried for up to 3 s, and every
// other outcome is returned at once.

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace selvana::files
{

// Calls `call` (0 on success, else errno set) again while `passing(errno)` says its failure may
// pass by itself, for up to 3 s.
template <typename Call, typename Passing> int retryWhile(Call call, Passing passing)
{
    int result = call();
    for (int attempt = 0; result != 0 && passing(errno) && attempt < 300; ++attempt) {
        ::usleep(10000);
        result = call();
    }
    return result;
}

template <typename Call> int retryWhileBusy(Call call)
{
    return retryWhile(call, [](int error) { return error == EBUSY; });
}

inline int renameRetrying(const char *from, const char *to)
{
    return retryWhileBusy([&] { return ::rename(from, to); });
}

inline int unlinkRetrying(const char *path)
{
    return retryWhileBusy([&] { return ::unlink(path); });
}

inline int unlinkAtRetrying(int folder, const char *name)
{
    return retryWhileBusy([&] { return ::unlinkat(folder, name, 0); });
}

} // namespace selvana::files
