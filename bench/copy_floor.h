// The memory floor every render is measured against: a plain parallel copy of one frame.
#pragma once

#include <cstddef>

namespace corvane::bench {

// The number of threads the floor copies with, whatever the render it is compared with uses.
inline constexpr int copyFloorThreads = 8;

// Copies `bytes` from `from` to `to` (which must not overlap) on `copyFloorThreads` threads
// started inside the call, each copying one contiguous share with memcpy, and joins them.
void parallelCopy(void const* from, void* to, std::size_t bytes);

// Median wall-clock milliseconds of 15 `parallelCopy` calls, threads' start and join
// included. The caller touches both buffers before, so no page is faulted in while timing.
double copyFloorMs(void const* from, void* to, std::size_t bytes);

} // namespace corvane::bench
