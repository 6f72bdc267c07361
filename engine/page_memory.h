// Memory for the frame-sized working buffers of a render, and the process-wide cache that keeps
// released blocks for the next render.
#pragma once

#include <cstddef>

namespace corvane {

// `bytes` bytes of memory whose contents are unspecified: a caller that needs zeros writes them
// itself. Sizes of 64 KiB and more are a block of whole pages: a cached block of the same
// rounded size when there is one (its pages hold whatever they held, or zeros where the kernel
// reclaimed them), otherwise fresh pages of the operating system. From 2 MiB on the block is
// whole 2 MiB pages, aligned to 2 MiB and offered for transparent huge pages (on Windows: large
// pages when the process may lock memory). Smaller sizes,
// and every size in AddressSanitizer builds, come from malloc. Throws std::bad_alloc. Safe from any
// thread; a block belongs to one caller from here until it is released, so two renders never share
// one.
void* allocatePages(std::size_t bytes);

// Returns memory from allocatePages; `bytes` must be the size it was asked for. Null is ignored.
// A block goes into the cache, marked with MADV_FREE (MEM_RESET on Windows) so that the system
// may take its pages back under memory pressure, unless the cache is closed; the blocks released
// longest ago leave the cache (and are unmapped) while it holds more than its bound:
// - at most as many bytes as the two largest of the recent busy periods had in use at their
//   peaks, counting the current period and the three before it. A busy period runs from a
//   block being taken while none is in use until the last block in use is released: a render
//   on its own is one period, renders that overlap share one. After a large render the cache
//   therefore shrinks to the size of the smaller renders within four more;
// - at most 256 blocks.
// Safe from any thread.
void releasePages(void* memory, std::size_t bytes) noexcept;

// False in AddressSanitizer builds, where every size comes from malloc and nothing is cached.
bool pageCacheEnabled() noexcept;

// What the cache holds and may hold, for tests and benchmarks.
struct PageCacheState {
    std::size_t cachedBytes = 0;  // bytes of the blocks in the cache
    std::size_t cachedBlocks = 0; // number of those blocks
    std::size_t limitBytes = 0;   // the byte bound of releasePages at this moment
    std::size_t liveBytes = 0;    // bytes of the blocks handed out and not yet released
};
PageCacheState pageCacheState() noexcept;

// Unmaps every cached block and forgets the recent peaks; blocks in use are not affected.
void dropCachedPages() noexcept;

// Writes `byte` over every byte of every cached block, so that tests can show that no render
// reads working memory it has not written. The blocks stay cached.
void fillCachedPages(unsigned char byte) noexcept;

} // namespace corvane
