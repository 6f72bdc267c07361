#include "engine/page_memory.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace corvane {
namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;

// Starts each cache test from an empty cache with no recent peaks; nothing may be in use.
class PageCache : public ::testing::Test {
protected:
    void SetUp() override {
        if (!pageCacheEnabled()) GTEST_SKIP() << "this build takes every size from malloc";
        dropCachedPages();
        ASSERT_EQ(pageCacheState().liveBytes, 0u);
    }
    void TearDown() override { dropCachedPages(); }
};

// Small and large sizes, around the 64 KiB and 2 MiB boundaries included, give memory that is
// writable and readable over the whole size, fresh or cached, and is released without trouble.
TEST(PageMemory, GivesMemoryOfTheWholeSize) {
    for (int round = 0; round < 2; ++round) {
        for (std::size_t bytes :
             {std::size_t{0}, std::size_t{1}, std::size_t{4096}, (std::size_t{64} << 10) - 1,
              std::size_t{64} << 10, 2 * MiB - 1, 2 * MiB, 2 * MiB + 1, 33 * MiB}) {
            auto* const memory = static_cast<unsigned char*>(allocatePages(bytes));
            ASSERT_NE(memory, nullptr) << bytes;
            for (std::size_t i = 0; i < bytes; ++i)
                memory[i] = static_cast<unsigned char>(i % 251);
            std::size_t wrong = 0;
            for (std::size_t i = 0; i < bytes; ++i)
                wrong += memory[i] != static_cast<unsigned char>(i % 251) ? 1 : 0;
            EXPECT_EQ(wrong, 0u) << bytes;
            releasePages(memory, bytes);
        }
    }
    releasePages(nullptr, 100);
}

// Large buffers start on a 16-byte boundary at least (pixels are read four floats at a time).
TEST(PageMemory, LargeBuffersAreAligned) {
    for (std::size_t bytes : {std::size_t{64} << 10, std::size_t{300} << 10, 5 * MiB}) {
        void* const memory = allocatePages(bytes);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % 16, 0u) << bytes;
        releasePages(memory, bytes);
    }
}

TEST(PageMemory, AnImpossibleSizeThrowsBadAlloc) {
    EXPECT_THROW(allocatePages(static_cast<std::size_t>(-1) - 4096), std::bad_alloc);
}

// A released block serves the next request of the same rounded size, with what it held (here
// written over by fillCachedPages), and never one of another size.
TEST_F(PageCache, AReleasedBlockServesTheSameRoundedSize) {
    std::size_t const bytes = 3 * MiB + 12345;
    void* const first = allocatePages(bytes);
    releasePages(first, bytes);
    EXPECT_EQ(pageCacheState().cachedBlocks, 1u);
    EXPECT_EQ(pageCacheState().cachedBytes, 4 * MiB); // whole 2 MiB pages

    void* const other = allocatePages(5 * MiB);
    EXPECT_NE(other, first);
    releasePages(other, 5 * MiB);

    fillCachedPages(0x5a);
    auto* const again = static_cast<unsigned char*>(allocatePages(4 * MiB - 1));
    EXPECT_EQ(static_cast<void*>(again), first);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < 4 * MiB - 1; i += 4093)
        wrong += again[i] != 0x5a ? 1 : 0;
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(pageCacheState().liveBytes, 4 * MiB);
    releasePages(again, 4 * MiB - 1);

    dropCachedPages();
    EXPECT_EQ(pageCacheState().cachedBytes, 0u);
    EXPECT_EQ(pageCacheState().cachedBlocks, 0u);
}

// The byte bound, worked by hand: the two largest of the peaks of the current busy period and
// the three before it, the blocks released longest ago leaving first. Sizes in MiB.
TEST_F(PageCache, HoldsTheTwoLargestRecentPeaksAtMost) {
    struct Period {
        std::vector<std::size_t> blocks; // taken together, then released in order
        std::size_t cached;              // after the period
        std::size_t limit;
    };
    std::vector<Period> const periods = {
        {{20}, 20, 20},   // peaks 20
        {{4, 6}, 30, 30}, // peaks 10, 20: all three blocks stay
        {{8}, 18, 30},    // peaks 8, 10, 20: 38 MiB leave the 20 MiB block out
        {{6}, 18, 18},    // peaks 6, 8, 10 (20 forgotten); the 6 MiB block is used again
        {{2}, 8, 14},     // peaks 2, 6, 8, 10: the 4 and 8 MiB blocks leave, oldest first
    };
    for (std::size_t p = 0; p < periods.size(); ++p) {
        SCOPED_TRACE("period " + std::to_string(p));
        std::vector<void*> held;
        for (std::size_t b : periods[p].blocks)
            held.push_back(allocatePages(b * MiB));
        for (std::size_t i = 0; i < held.size(); ++i)
            releasePages(held[i], periods[p].blocks[i] * MiB);
        PageCacheState const s = pageCacheState();
        EXPECT_EQ(s.cachedBytes, periods[p].cached * MiB);
        EXPECT_EQ(s.limitBytes, periods[p].limit * MiB);
        EXPECT_EQ(s.liveBytes, 0u);
    }
}

// However many blocks are released at once, at most 256 stay.
TEST_F(PageCache, HoldsAtMost256Blocks) {
    std::size_t const bytes = std::size_t{64} << 10;
    std::vector<void*> held;
    for (int i = 0; i < 300; ++i)
        held.push_back(allocatePages(bytes));
    for (void* m : held)
        releasePages(m, bytes);
    EXPECT_EQ(pageCacheState().cachedBlocks, 256u);
    EXPECT_EQ(pageCacheState().cachedBytes, 256 * bytes);
}

// Any mix of sizes and overlapping periods keeps the cache within its bound, which never
// exceeds twice the most the caller ever had in use at once.
TEST_F(PageCache, TheBoundHoldsForManySizes) {
    std::array<std::size_t, 8> const sizes = {
        std::size_t{64} << 10, std::size_t{100} << 10, MiB, 2 * MiB, 3 * MiB, 6 * MiB, 10 * MiB,
        2 * MiB + 4096};
    std::mt19937 random(7);
    std::map<void*, std::size_t> held;
    std::size_t mostHeld = 0;
    std::size_t heldBytes = 0;
    auto check = [&] {
        PageCacheState const s = pageCacheState();
        ASSERT_LE(s.cachedBytes, s.limitBytes);
        ASSERT_LE(s.limitBytes, 2 * mostHeld);
        ASSERT_LE(s.cachedBlocks, 256u);
        ASSERT_GE(s.liveBytes, heldBytes);
    };
    for (int step = 0; step < 2000; ++step) {
        bool const take = held.empty() || (held.size() < 12 && random() % 2 == 0);
        if (take) {
            std::size_t const bytes = sizes[random() % sizes.size()];
            void* const m = allocatePages(bytes);
            std::memset(m, 1, 64);
            held[m] = bytes;
            heldBytes += bytes;
            mostHeld = std::max(mostHeld, pageCacheState().liveBytes);
        } else {
            auto it = held.begin();
            std::advance(it, static_cast<std::ptrdiff_t>(random() % held.size()));
            releasePages(it->first, it->second);
            heldBytes -= it->second;
            held.erase(it);
        }
        check();
        if (HasFatalFailure()) return;
    }
    for (auto const& [m, bytes] : held)
        releasePages(m, bytes);
    EXPECT_EQ(pageCacheState().liveBytes, 0u);
}

// Callers on many threads, taking and releasing blocks of a few sizes so that the cache serves
// most of them, never hold overlapping memory: each writes its own mark over its block and
// finds it unchanged before releasing it.
TEST(PageMemory, ConcurrentCallersNeverShareABlock) {
    std::array<std::size_t, 3> const sizes = {std::size_t{64} << 10, std::size_t{700} << 10,
                                              3 * MiB};
    std::mutex lock;
    std::map<std::uintptr_t, std::uintptr_t> inUse; // start -> end
    std::atomic<int> overlaps{0};
    std::atomic<int> damaged{0};
    auto worker = [&](unsigned mark) {
        std::mt19937 random(mark);
        for (int i = 0; i < 150; ++i) {
            std::size_t const bytes = sizes[random() % sizes.size()];
            auto* const m = static_cast<unsigned char*>(allocatePages(bytes));
            auto const start = reinterpret_cast<std::uintptr_t>(m);
            {
                std::lock_guard<std::mutex> guard(lock);
                auto after = inUse.lower_bound(start);
                if (after != inUse.end() && after->first < start + bytes) ++overlaps;
                if (after != inUse.begin() && std::prev(after)->second > start) ++overlaps;
                inUse[start] = start + bytes;
            }
            for (std::size_t k = 0; k < bytes; k += 1024)
                m[k] = static_cast<unsigned char>(mark);
            std::this_thread::yield();
            for (std::size_t k = 0; k < bytes; k += 1024)
                if (m[k] != static_cast<unsigned char>(mark)) ++damaged;
            {
                std::lock_guard<std::mutex> guard(lock);
                inUse.erase(start);
            }
            releasePages(m, bytes);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 1; t <= 8; ++t)
        threads.emplace_back(worker, t);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(damaged.load(), 0);
}

} // namespace
} // namespace corvane
