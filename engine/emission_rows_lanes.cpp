// emissionRow on the lanes of one instruction-set level (see engine/lane_rows.h).
#include <algorithm>
#include <cstddef>

#include "base/simd.h"
#include "engine/lane_rows.h"
#include "look/light_lanes.h"

namespace corvane::CORVANE_LEVEL {

// Zeroes the row outside the picture, then works through the inside in blocks: contextBlock reads
// the context back, emissionRun takes the whole registers, and one padded register takes the rest.
void emissionRow(Pixel const* linear, ContextField const& context, Rect const& frame,
                 Rect const& picture, Look const& look, Plane3& plane, int fy) {
    using simd::F;
    std::int32_t const y = frame.y1 + fy;
    std::size_t const rowStart =
        static_cast<std::size_t>(fy) * static_cast<std::size_t>(plane.width);
    // The row's columns inside the picture, as frame columns [first, end).
    std::int32_t first = 0;
    std::int32_t end = 0;
    // A row outside the picture keeps first and end at 0, so the second fill below clears all of
    // it.
    if (y >= picture.y1 && y < picture.y2) {
        // Picture columns 0 to 100 in a frame that starts at -10 and is 105 wide become 10 to 105.
        // Subtracting in 64 bits avoids overflow, and clamping the end from `first` keeps the
        // range from inverting.
        first = static_cast<std::int32_t>(
            std::clamp<std::int64_t>(std::int64_t{picture.x1} - frame.x1, 0, plane.width));
        end = static_cast<std::int32_t>(
            std::clamp<std::int64_t>(std::int64_t{picture.x2} - frame.x1, first, plane.width));
    }
    for (Channel* channel : {&plane.c0, &plane.c1, &plane.c2}) {
        float* row = channel->data() + rowStart;
        std::fill(row, row + first, 0.0f);
        std::fill(row + end, row + plane.width, 0.0f);
    }
    if (first >= end) return;

    ColumnTap const tap = columnTap(context.rows, context.tapsY, fy);
    constexpr int block = 256;
    constexpr int n4 = simd::lanes;
    alignas(32) float brightness[block + n4];
    alignas(32) float neutralShare[block + n4];
    float divisor[block];
    for (std::int32_t fx0 = first; fx0 < end; fx0 += block) {
        int const n = std::min(block, end - fx0);
        contextBlock(context.rows, tap, fx0, n, brightness, neutralShare, divisor);
        // The last register load starts below n but can reach past it; zeros there keep an earlier
        // block's values out of the padded lanes. The n4 spare elements make room for this even at
        // n = 256.
        for (int j = n; j < n + n4; ++j)
            brightness[j] = neutralShare[j] = 0.0f;
        // The whole registers of the block in one run, the last lanes below.
        int const whole = n / n4;
        std::size_t const start = rowStart + static_cast<std::size_t>(fx0);
        emissionRun(&linear[start].r, brightness, neutralShare, whole, look,
                    plane.c0.data() + start, plane.c1.data() + start, plane.c2.data() + start);
        // For n = 100 and 8 lanes, 12 registers cover 96 pixels and 4 remain.
        int const j = whole * n4;
        if (j < n) {
            std::size_t const k = rowStart + static_cast<std::size_t>(fx0 + j);
            int const lanes = n - j;
            // The last pixels, in lanes padded with zeros that are not written out.
            alignas(32) Pixel padded[n4] = {};
            std::copy_n(linear + k, lanes, padded);
            simd::C colour;
            F alpha;
            simd::loadPixels(&padded[0].r, colour.r, colour.g, colour.b, alpha);
            simd::C const light = emission(colour, alpha, simd::load(brightness + j),
                                           simd::load(neutralShare + j), look);
            alignas(32) float out[3][n4];
            simd::store(out[0], light.r);
            simd::store(out[1], light.g);
            simd::store(out[2], light.b);
            // Only the real lanes are stored: a full register could run past the row's end into
            // the next row, which another operation may be writing.
            std::copy_n(out[0], lanes, plane.c0.data() + k);
            std::copy_n(out[1], lanes, plane.c1.data() + k);
            std::copy_n(out[2], lanes, plane.c2.data() + k);
        }
    }
}

} // namespace corvane::CORVANE_LEVEL
