// How corvane-render's process keeps its frame-sized buffers.
#pragma once

namespace corvane::tool {

// Keeps freed frame buffers (a 4K float RGBA frame is 133 MB) in the heap for the next frame
// instead of handing them back to the system: the allocator otherwise maps every such buffer
// afresh, and each frame pays the page faults of touching 133 MB of new memory again. Call once,
// at the start of the process, before any frame is allocated.
void keepFrameBuffers() noexcept;

// Has every thread allocate from one of two heaps instead of a heap of its own: each heap holds
// 64 MiB of address space, which a limit of it (ulimit -v) cannot spare for every thread.
void shareAllocatorHeaps() noexcept;

} // namespace corvane::tool
