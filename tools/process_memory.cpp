#include "tools/process_memory.h"

#include <malloc.h>

namespace corvane::tool {

void keepFrameBuffers() noexcept {
    // Blocks up to 1 GiB come from the heap, and up to 1 GiB of free heap stays mapped.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

void shareAllocatorHeaps() noexcept {
    mallopt(M_ARENA_MAX, 2);
}

} // namespace corvane::tool
