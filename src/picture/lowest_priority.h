#pragma once
// The background work of the pictures (thumbnails made ahead, look-alike groups) runs only when
// nothing else wants the processor or the disk: paging takes them back the moment it needs them.

namespace selvana::picture
{

// The calling thread from now on: SCHED_IDLE for the processor, the idle class for the disk.
void takeLowestPriority();

} // namespace selvana::picture
