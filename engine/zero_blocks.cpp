#include "engine/zero_blocks.h"

#include <algorithm>
#include <bit>

namespace corvane {

void groupBits(float const* const* channels, std::size_t channelCount, std::int64_t width, int size,
               std::uint32_t* bits) noexcept {
    auto const w = static_cast<std::size_t>(width);
    auto const step = static_cast<std::size_t>(size);
    for (std::size_t g = 0; g * step < w; ++g) {
        std::size_t const first = g * step;
        std::size_t const end = std::min(first + step, w);
        std::uint32_t found = 0;
        // A group found to hold something other than +0 needs no more of its channels.
        for (std::size_t c = 0; c < channelCount && found == 0; ++c)
            for (std::size_t x = first; x < end; ++x)
                found |= std::bit_cast<std::uint32_t>(channels[c][x]);
        bits[g] = found;
    }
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
