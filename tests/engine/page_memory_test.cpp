#include "engine/page_memory.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include <gtest/gtest.h>

namespace corvane {
namespace {

// Small and large sizes, around the 2 MiB boundary included, give writable zeros of the whole
// size that are released without trouble.
TEST(PageMemory, GivesZerosOfTheWholeSize) {
    for (std::size_t bytes :
         {std::size_t{0}, std::size_t{1}, std::size_t{4096}, (std::size_t{2} << 20) - 1,
          std::size_t{2} << 20, (std::size_t{2} << 20) + 1, std::size_t{33} << 20}) {
        auto* const memory = static_cast<unsigned char*>(allocatePages(bytes));
        ASSERT_NE(memory, nullptr) << bytes;
        std::size_t nonZero = 0;
        for (std::size_t i = 0; i < bytes; i += 997)
            nonZero += memory[i] != 0 ? 1 : 0;
        if (bytes > 0) nonZero += memory[bytes - 1] != 0 ? 1 : 0;
        EXPECT_EQ(nonZero, 0u) << bytes;
        std::memset(memory, 0xab, bytes);
        releasePages(memory, bytes);
    }
    releasePages(nullptr, 100);
}

// Large buffers start on a 16-byte boundary at least (pixels are read four floats at a time).
TEST(PageMemory, LargeBuffersAreAligned) {
    std::size_t const bytes = std::size_t{5} << 20;
    void* const memory = allocatePages(bytes);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % 16, 0u);
    releasePages(memory, bytes);
}

TEST(PageMemory, AnImpossibleSizeThrowsBadAlloc) {
    EXPECT_THROW(allocatePages(static_cast<std::size_t>(-1) - 4096), std::bad_alloc);
}

} // namespace
} // namespace corvane
