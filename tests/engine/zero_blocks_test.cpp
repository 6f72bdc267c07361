// Finding the +0 blocks of a row from only the groups around a stretch of it gives the same
// blocks as grouping the whole row, and reads and writes no group outside that stretch.
#include "engine/zero_blocks.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvane {
namespace {

TEST(ZeroBlocks, GroupsAroundAStretchGiveTheBlocksOfTheWholeRow) {
    int const width = 53;
    // Three channels, +0 but for a few samples (one of them -0, which is not +0).
    std::vector<float> a(width, 0.0f), b(width, 0.0f), c(width, 0.0f);
    a[3] = 1.0f;
    b[29] = -0.0f;
    c[50] = 1e-40f;
    float const* const channels[3] = {a.data(), b.data(), c.data()};
    for (int size : {1, 4, 8, 64}) {
        std::vector<std::uint32_t> whole(static_cast<std::size_t>((width + size - 1) / size));
        groupBits(channels, 3, width, size, whole.data());
        for (int radius : {0, 2, 9, 70})
            for (int first = -12; first < width + 12; first += 5)
                for (int count : {1, 6, 17, 60}) {
                    SCOPED_TRACE(::testing::Message() << "size " << size << " radius " << radius
                                                      << " first " << first << " count " << count);
                    std::size_t const blocks = static_cast<std::size_t>((count + size - 1) / size);
                    std::vector<std::uint8_t> expected(blocks), got(blocks);
                    markZeroBlocks(whole.data(), width, size, first, count, radius,
                                   expected.data());
                    // Groups left unread must not matter, whatever they hold.
                    for (std::uint32_t junk : {0u, 0xffffffffu}) {
                        std::vector<std::uint32_t> around(whole.size(), junk);
                        groupBitsAround(channels, 3, width, size, first, count, radius,
                                        around.data());
                        markZeroBlocks(around.data(), width, size, first, count, radius,
                                       got.data());
                        EXPECT_EQ(got, expected) << "unread groups hold " << junk;
                    }
                }
    }
}

} // namespace
} // namespace corvane
