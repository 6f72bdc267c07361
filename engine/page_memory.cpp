#include "engine/page_memory.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "engine/page_system.h"

namespace corvane {

namespace {

// AddressSanitizer builds take every size from malloc, so that a use after release is caught
// rather than served from the cache.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool bypass = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool bypass = true;
#else
constexpr bool bypass = false;
#endif
#else
constexpr bool bypass = false;
#endif

constexpr std::size_t page = std::size_t{4} << 10;
using pages::hugePage;
constexpr std::size_t smallestBlock = std::size_t{64} << 10;
constexpr std::size_t maximumBytes = std::size_t{1} << 40;
constexpr std::size_t maximumBlocks = 256;
// Completed busy periods remembered besides the current one.
constexpr std::size_t rememberedPeriods = 3;

bool fromPages(std::size_t bytes) noexcept {
    return !bypass && bytes >= smallestBlock;
}

// Whole huge pages from 2 MiB on, whole pages below.
std::size_t roundUp(std::size_t bytes) noexcept {
    std::size_t const unit = bytes >= hugePage ? hugePage : page;
    return (bytes + unit - 1) & ~(unit - 1);
}

struct Block {
    void* start = nullptr;
    std::size_t length = 0;
};

// Blocks to unmap once the cache's lock is no longer held.
struct Unmaps {
    std::array<Block, maximumBlocks + 1> blocks{};
    std::size_t count = 0;

    void add(Block b) noexcept { blocks[count++] = b; }
    ~Unmaps() {
        for (std::size_t i = 0; i < count; ++i)
            pages::unmap(blocks[i].start, blocks[i].length);
    }
};

// The cached blocks, oldest first, and the bytes in use with their recent peaks. Every member
// is guarded by `lock_`; the whole state is constant-initialised and trivially destructible, so
// it stays usable until the last moment of the library's life.
class Cache {
public:
    // A cached block of exactly `length` bytes (the most recently released one), or null. Counts
    // `length` as in use either way.
    void* take(std::size_t length) noexcept {
        std::lock_guard<pages::PageLock> guard(lock_);
        live_ += length;
        peaks_[0] = std::max(peaks_[0], live_);
        for (std::size_t i = count_; i-- > 0;) {
            if (blocks_[i].length != length) continue;
            void* const start = blocks_[i].start;
            cached_ -= length;
            std::copy(blocks_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                      blocks_.begin() + static_cast<std::ptrdiff_t>(count_),
                      blocks_.begin() + static_cast<std::ptrdiff_t>(i));
            --count_;
            return start;
        }
        return nullptr;
    }

    // Undoes take's count for a block that could not be had.
    void untake(std::size_t length) noexcept {
        Unmaps unmaps;
        std::lock_guard<pages::PageLock> guard(lock_);
        endUse(length, unmaps);
    }

    // Keeps the released block (already marked free) or has it unmapped, and trims the cache to
    // its bound.
    void give(Block block) noexcept {
        Unmaps unmaps;
        std::lock_guard<pages::PageLock> guard(lock_);
        if (closed_) {
            unmaps.add(block);
            endUse(block.length, unmaps);
            return;
        }
        blocks_[count_++] = block;
        cached_ += block.length;
        endUse(block.length, unmaps);
    }

    PageCacheState state() noexcept {
        std::lock_guard<pages::PageLock> guard(lock_);
        return PageCacheState{cached_, count_, limit(), live_};
    }

    void drop() noexcept {
        Unmaps unmaps;
        std::lock_guard<pages::PageLock> guard(lock_);
        while (count_ > 0)
            evictOldest(unmaps);
        peaks_ = {};
        peaks_[0] = live_;
    }

    // Unmaps every cached block; from now on released blocks are unmapped at once.
    void close() noexcept {
        Unmaps unmaps;
        std::lock_guard<pages::PageLock> guard(lock_);
        closed_ = true;
        while (count_ > 0)
            evictOldest(unmaps);
    }

    void fill(unsigned char byte) noexcept {
        std::lock_guard<pages::PageLock> guard(lock_);
        for (std::size_t i = 0; i < count_; ++i)
            std::memset(blocks_[i].start, byte, blocks_[i].length);
    }

private:
    // The byte bound: the two largest peaks among the current period and the remembered ones.
    std::size_t limit() const noexcept {
        std::array<std::size_t, rememberedPeriods + 1> sorted = peaks_;
        std::sort(sorted.begin(), sorted.end(), [](std::size_t a, std::size_t b) { return a > b; });
        return sorted[0] + sorted[1];
    }

    void evictOldest(Unmaps& unmaps) noexcept {
        unmaps.add(blocks_[0]);
        cached_ -= blocks_[0].length;
        std::copy(blocks_.begin() + 1, blocks_.begin() + static_cast<std::ptrdiff_t>(count_),
                  blocks_.begin());
        --count_;
    }

    // `length` bytes are no longer in use; a period that ends moves into the remembered ones.
    void endUse(std::size_t length, Unmaps& unmaps) noexcept {
        live_ -= length;
        if (live_ == 0) {
            std::copy_backward(peaks_.begin(), peaks_.end() - 1, peaks_.end());
            peaks_[0] = 0;
        }
        while (count_ > maximumBlocks || (count_ > 0 && cached_ > limit()))
            evictOldest(unmaps);
    }

    pages::PageLock lock_;
    std::array<Block, maximumBlocks + 1> blocks_{};
    std::size_t count_ = 0;
    std::size_t cached_ = 0;
    std::size_t live_ = 0;
    // [0] the current period's peak, then the completed periods, latest first.
    std::array<std::size_t, rememberedPeriods + 1> peaks_{};
    bool closed_ = false;
};

constinit Cache cache;

// Unmaps the cached blocks when the library is unloaded or the process ends.
struct CacheCloser {
    CacheCloser() = default;
    CacheCloser(CacheCloser const&) = delete;
    CacheCloser& operator=(CacheCloser const&) = delete;
    ~CacheCloser() { cache.close(); }
};

CacheCloser const closer;

} // namespace

void* allocatePages(std::size_t bytes) {
    // Beyond any memory a machine has; sanitizer allocators would abort rather than fail.
    if (bytes > maximumBytes) throw std::bad_alloc();
    if (!fromPages(bytes)) {
        void* const memory = std::malloc(bytes == 0 ? 1 : bytes);
        if (memory == nullptr) throw std::bad_alloc();
        return memory;
    }
    std::size_t const length = roundUp(bytes);
    if (void* const cached = cache.take(length)) return cached;
    void* const memory = pages::map(length);
    if (memory == nullptr) {
        cache.untake(length);
        throw std::bad_alloc();
    }
    return memory;
}

void releasePages(void* memory, std::size_t bytes) noexcept {
    if (memory == nullptr) return;
    if (!fromPages(bytes)) {
        std::free(memory);
        return;
    }
    std::size_t const length = roundUp(bytes);
    pages::offer(memory, length);
    cache.give(Block{memory, length});
}

bool pageCacheEnabled() noexcept {
    return !bypass;
}

PageCacheState pageCacheState() noexcept {
    return cache.state();
}

void dropCachedPages() noexcept {
    cache.drop();
}

void fillCachedPages(unsigned char byte) noexcept {
    cache.fill(byte);
}

} // namespace corvane
