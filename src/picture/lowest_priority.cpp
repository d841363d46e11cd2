/*
 * Moves the calling thread into the idle class for both processor scheduling and disk I/O; both
 * calls' results go unchecked.
 */
#include "picture/lowest_priority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace selvana::picture
{

void takeLowestPriority()
{
    // SCHED_IDLE takes no static priority, so the parameter stays zero.
    sched_param none{};
    ::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &none);
    constexpr int whoThread = 1; // IOPRIO_WHO_PROCESS with 0: the calling thread
    constexpr int idleClass = 3 << 13;
    ::syscall(SYS_ioprio_set, whoThread, 0, idleClass);
}

} // namespace selvana::picture
