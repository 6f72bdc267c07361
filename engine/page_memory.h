// Memory for the frame-sized working buffers of a render.
#pragma once

#include <cstddef>

namespace corvane {

// `bytes` bytes of zeros (at least one byte's worth of memory when `bytes` is 0). Sizes of
// 2 MiB and more come straight from fresh pages of the operating system, aligned to 2 MiB and
// offered to it for transparent huge pages, so that the first touches of a frame-sized buffer
// by the threads of a pass cost a few hundred page faults rather than tens of thousands;
// smaller sizes, and every size in sanitizer builds, come from calloc. Throws std::bad_alloc.
// Safe from any thread.
void* allocatePages(std::size_t bytes);

// Returns memory from allocatePages; `bytes` must be the size it was asked for. Null is ignored.
void releasePages(void* memory, std::size_t bytes) noexcept;

} // namespace corvane
