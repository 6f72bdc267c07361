#include "engine/zero_blocks.h"

#include <algorithm>
#include <bit>

namespace corvane {

namespace {

// The bits of samples [at, at + 32) of every channel or-ed together, in loops of fixed length
// that the compiler turns into whole vector registers.
std::uint32_t orBits32(float const* const* channels, std::size_t channelCount,
                       std::size_t at) noexcept {
    std::uint32_t found = 0;
    std::size_t c = 0;
    for (; c + 3 <= channelCount; c += 3) {
        float const* a = channels[c] + at;
        float const* b = channels[c + 1] + at;
        float const* d = channels[c + 2] + at;
        for (std::size_t x = 0; x < 32; ++x)
            found |= std::bit_cast<std::uint32_t>(a[x]) | std::bit_cast<std::uint32_t>(b[x]) |
                     std::bit_cast<std::uint32_t>(d[x]);
    }
    for (; c < channelCount; ++c)
        for (std::size_t x = 0; x < 32; ++x)
            found |= std::bit_cast<std::uint32_t>(channels[c][at + x]);
    return found;
}

// bits[g] for the groups g in [firstGroup, endGroup).
void groupRange(float const* const* channels, std::size_t channelCount, std::size_t width,
                std::size_t size, std::size_t firstGroup, std::size_t endGroup,
                std::uint32_t* bits) noexcept {
    std::size_t g = firstGroup;
    // Whole groups of 32 samples, every channel read.
    if (size == 32)
        for (; g < endGroup && (g + 1) * 32 <= width; ++g)
            bits[g] = orBits32(channels, channelCount, g * 32);
    for (; g < endGroup; ++g) {
        std::size_t const first = g * size;
        std::size_t const end = std::min(first + size, width);
        std::uint32_t found = 0;
        // A group found to hold something other than +0 needs no more of its channels.
        for (std::size_t c = 0; c < channelCount && found == 0; ++c)
            for (std::size_t x = first; x < end; ++x)
                found |= std::bit_cast<std::uint32_t>(channels[c][x]);
        bits[g] = found;
    }
}

} // namespace

void groupBits(float const* const* channels, std::size_t channelCount, std::int64_t width, int size,
               std::uint32_t* bits) noexcept {
    auto const w = static_cast<std::size_t>(width);
    auto const step = static_cast<std::size_t>(size);
    groupRange(channels, channelCount, w, step, 0, (w + step - 1) / step, bits);
}

void groupBitsAround(float const* const* channels, std::size_t channelCount, std::int64_t width,
                     int size, std::int64_t first, std::int64_t count, int radius,
                     std::uint32_t* bits) noexcept {
    if (width <= 0 || count <= 0) return;
    // The widest span markZeroBlocks can read, by the same clamps (its integer division
    // truncates a negative end to group 0, hence the lower bound of 0 on the end).
    std::int64_t const lo = std::max<std::int64_t>(0, first - radius) / size;
    std::int64_t const hi =
        std::max<std::int64_t>(0, std::min<std::int64_t>(width - 1, first + count - 1 + radius)) /
        size;
    if (lo > hi) return;
    groupRange(channels, channelCount, static_cast<std::size_t>(width),
               static_cast<std::size_t>(size), static_cast<std::size_t>(lo),
               static_cast<std::size_t>(hi) + 1, bits);
}

void markZeroBlocks(std::uint32_t const* bits, std::int64_t width, int size, std::int64_t first,
                    std::int64_t count, int radius, std::uint8_t* zero) noexcept {
    for (std::int64_t b = 0; b * size < count; ++b) {
        std::int64_t const from = first + b * size;
        std::int64_t const n = std::min<std::int64_t>(size, count - b * size);
        std::int64_t const lo = std::max<std::int64_t>(0, from - radius) / size;
        std::int64_t const hi = std::min<std::int64_t>(width - 1, from + n - 1 + radius) / size;
        std::uint32_t found = 0;
        for (std::int64_t g = lo; g <= hi; ++g)
            found |= bits[g];
        zero[b] = found == 0 ? 1 : 0;
    }
}

} // namespace corvane
