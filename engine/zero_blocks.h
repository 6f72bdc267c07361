// Finding the blocks of a row whose sums read nothing but +0, so that the separable filters can
// write +0 there without summing: every tap is positive or zero, so such sums give +0 exactly.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane {

// bits[g] for each group g of `size` columns of a row `width` wide (columns [g size, (g + 1)
// size), the last group cut at `width`): 0 when the group is +0 in every one of the
// `channelCount` rows `channels` points at, non-zero otherwise. Reads each row's first `width`
// samples only.
void groupBits(float const* const* channels, std::size_t channelCount, std::int64_t width, int size,
               std::uint32_t* bits) noexcept;

// groupBits for only the groups that markZeroBlocks reads with the same `width`, `size`,
// `first`, `count` and `radius`: bits[g] for those groups, every other entry left as it was.
// Reads only the columns of those groups.
void groupBitsAround(float const* const* channels, std::size_t channelCount, std::int64_t width,
                     int size, std::int64_t first, std::int64_t count, int radius,
                     std::uint32_t* bits) noexcept;

// zero[b] for each block b of `size` columns among the `count` columns from `first` on (the
// last block cut at first + count): 1 when every column within `radius` of the block, clamped
// to the row, lies in a group whose `bits` are 0, else 0. Clamping is right for both
// boundaries: an extended boundary repeats the edge samples, a black one adds only +0.
// `bits` comes from groupBits with the same `width` and `size`.
void markZeroBlocks(std::uint32_t const* bits, std::int64_t width, int size, std::int64_t first,
                    std::int64_t count, int radius, std::uint8_t* zero) noexcept;

} // namespace corvane
