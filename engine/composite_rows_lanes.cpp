// compositeRows on the lanes of one instruction-set level (see engine/lane_rows.h).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/simd.h"
#include "engine/lane_rows.h"
#include "engine/spread_rows.h"
#include "look/composite_lanes.h"

namespace corvane::CORVANE_LEVEL {

namespace {

// [lo, hi) of `outer` coordinates covered by [a, b), in coordinates relative to `origin`,
// clamped to [0, count).
struct Span {
    std::int32_t first = 0;
    std::int32_t end = 0;
};

Span relative(std::int64_t a, std::int64_t b, std::int64_t origin, std::int32_t count) noexcept {
    auto clampTo = [count](std::int64_t v) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, count));
    };
    Span s{clampTo(a - origin), clampTo(b - origin)};
    if (s.end < s.first) s.end = s.first;
    return s;
}

// `composite` of the last left < lanes pixels of a block from window pixel (x, y) on, whose frame
// index is k, in lanes padded with zeros that are not written out; `emitted` and the block's
// spread light are read from column `j` of the block on. Kept out of line so that the block's
// frame holds one inlined composite, not two.
[[gnu::noinline]] void compositeTail(CompositeInputs const& in, SpreadBlock const* block,
                                     std::size_t k, std::int32_t y, std::int32_t x,
                                     std::size_t left, float const* const* emitted, std::size_t j,
                                     float const* context, float const* position, Pixel* out) {
    using simd::C;
    using simd::load;
    constexpr std::size_t n4 = simd::lanes;
    Look const& look = *in.look;
    alignas(64) Pixel source[n4] = {};
    alignas(64) Pixel linear[n4] = {};
    alignas(64) float lanes[6][3][n4] = {};
    alignas(64) float contextLanes[n4] = {};
    alignas(64) float positionLanes[n4] = {};
    for (std::size_t i = 0; i < left; ++i) {
        source[i] = sample(in.source, x + static_cast<std::int32_t>(i), y);
        linear[i] = in.linear[k + i];
        for (std::size_t ch = 0; ch < 3; ++ch) {
            if (emitted[0] != nullptr) lanes[0][ch][i] = emitted[ch][j + i];
            if (block != nullptr) {
                lanes[1][ch][i] = block->rim[ch][j + i];
                lanes[2][ch][i] = block->glow[ch][j + i];
                lanes[3][ch][i] = block->atmosphere[ch][j + i];
            }
        }
        contextLanes[i] = context[i];
        positionLanes[i] = position[i];
    }
    auto tail = [&](int q) { return C{load(lanes[q][0]), load(lanes[q][1]), load(lanes[q][2])}; };
    alignas(64) Pixel result[n4];
    compositeLanes(&source[0].r, &linear[0].r, tail(0), tail(1), tail(2), tail(3),
                   load(contextLanes), load(positionLanes), look, &result[0].r);
    std::copy_n(result, left, out);
}

// `composite` of the n <= spreadBlockColumns pixels from window pixel (x, y) on, whose frame
// index is k, a register of pixels at a time; the spread light comes from `block` (none when null).
void compositeBlock(CompositeInputs const& in, SpreadBlock const* block, std::size_t k,
                    std::int32_t y, std::int32_t x, std::int32_t n, float const* context,
                    float const* position, Pixel* out) {
    using simd::C;
    using simd::load;
    auto const m = static_cast<std::size_t>(n);
    Look const& look = *in.look;
    // Four-component pixels are read in place where the whole block lies inside the source;
    // elsewhere each pixel is sampled, which reads (0, 0, 0, 0) outside the source's bounds.
    Rect const& bounds = in.source.bounds;
    bool const inPlace = in.source.components == 4 && y >= bounds.y1 && y < bounds.y2 &&
                         x >= bounds.x1 && std::int64_t{x} + n <= bounds.x2;
    float const* sourceRow = inPlace ? pixelAddress(in.source, x, y) : nullptr;
    float const* emitted[3] = {nullptr, nullptr, nullptr};
    if (in.emission != nullptr) {
        emitted[0] = in.emission->c0.data() + k;
        emitted[1] = in.emission->c1.data() + k;
        emitted[2] = in.emission->c2.data() + k;
    }
    C const none{simd::zero(), simd::zero(), simd::zero()};
    // Layer 0 the rim, 1 the glow, 2 the atmosphere.
    auto spread = [&](int layer, std::size_t j) {
        if (block == nullptr) return none;
        auto const& channels = layer == 0   ? block->rim
                               : layer == 1 ? block->glow
                                            : block->atmosphere;
        return C{load(channels[0] + j), load(channels[1] + j), load(channels[2] + j)};
    };
    constexpr std::size_t n4 = simd::lanes;
    std::size_t j = 0;
    // Where the source is read in place, every whole register of the block in one run.
    if (sourceRow != nullptr && m >= n4) {
        LanePlanes const light{emitted[0], emitted[1], emitted[2]};
        LanePlanes rim;
        LanePlanes glow;
        LanePlanes atmosphere;
        if (block != nullptr) {
            rim = {block->rim[0], block->rim[1], block->rim[2]};
            glow = {block->glow[0], block->glow[1], block->glow[2]};
            atmosphere = {block->atmosphere[0], block->atmosphere[1], block->atmosphere[2]};
        }
        int const registers = static_cast<int>(m / n4);
        compositeRun(sourceRow, &in.linear[k].r, light, rim, glow, atmosphere, context, position,
                     registers, look, &out[0].r);
        j = static_cast<std::size_t>(registers) * n4;
    }
    for (; j + n4 <= m; j += n4) {
        alignas(32) Pixel sampled[n4];
        float const* source = sourceRow != nullptr ? sourceRow + 4 * j : &sampled[0].r;
        if (sourceRow == nullptr)
            for (std::size_t i = 0; i < n4; ++i)
                sampled[i] = sample(in.source, x + static_cast<std::int32_t>(j + i), y);
        C const light = emitted[0] == nullptr
                            ? none
                            : C{load(emitted[0] + j), load(emitted[1] + j), load(emitted[2] + j)};
        compositeLanes(source, &in.linear[k + j].r, light, spread(0, j), spread(1, j), spread(2, j),
                       load(context + j), load(position + j), look, &out[j].r);
    }
    if (j < m)
        compositeTail(in, block, k + j, y, x + static_cast<std::int32_t>(j), m - j, emitted, j,
                      context + j, position + j, out + j);
}

} // namespace

void compositeRows(CompositeInputs const& in, Pixel* result, int firstRow, int endRow) {
    Rect const& frame = in.frame;
    Rect const& window = in.window;
    auto const w = static_cast<std::int32_t>(width(window));
    auto const h = static_cast<std::int32_t>(height(window));
    auto const frameWidth = static_cast<std::int32_t>(width(frame));

    // Window columns and rows inside the frame, and inside the part of the picture within it.
    Span const frameColumns = relative(frame.x1, frame.x2, window.x1, w);
    Span const frameRows = relative(frame.y1, frame.y2, window.y1, h);
    Span pictureColumns = relative(std::max(frame.x1, in.picture.x1),
                                   std::min(frame.x2, in.picture.x2), window.x1, w);
    Span pictureRows = relative(std::max(frame.y1, in.picture.y1),
                                std::min(frame.y2, in.picture.y2), window.y1, h);
    pictureColumns.first = std::max(pictureColumns.first, frameColumns.first);
    pictureColumns.end =
        std::max(pictureColumns.first, std::min(pictureColumns.end, frameColumns.end));

    std::optional<SpreadRows> spread;
    std::int32_t const spreadFirst = std::max(firstRow, pictureRows.first);
    std::int32_t const spreadEnd = std::min(endRow, pictureRows.end);
    if (in.plan->glowOn && spreadFirst < spreadEnd && pictureColumns.first < pictureColumns.end)
        spread.emplace(*in.glow, *in.emission, *in.plan, frame, window, spreadFirst, spreadEnd,
                       pictureColumns.first, pictureColumns.end, SimdLevel::CORVANE_LEVEL);

    SpreadBlock block;
    float context[spreadBlockColumns];
    float divisor[spreadBlockColumns];
    float position[spreadBlockColumns];
    for (std::int32_t r = firstRow; r < endRow; ++r) {
        std::int32_t const y = window.y1 + r;
        Pixel* out = result + static_cast<std::ptrdiff_t>(r) * w;
        if (r < frameRows.first || r >= frameRows.end) {
            std::fill(out, out + w, Pixel{});
            continue;
        }
        std::fill(out, out + frameColumns.first, Pixel{});
        std::fill(out + frameColumns.end, out + w, Pixel{});
        bool const inPicture = r >= pictureRows.first && r < pictureRows.end;
        std::int32_t const composited = inPicture ? pictureColumns.first : frameColumns.end;
        std::int32_t const compositedEnd = inPicture ? pictureColumns.end : frameColumns.end;
        for (std::int32_t c = frameColumns.first; c < composited; ++c)
            out[c] = sample(in.source, window.x1 + c, y);
        for (std::int32_t c = compositedEnd; c < frameColumns.end; ++c)
            out[c] = sample(in.source, window.x1 + c, y);
        if (composited >= compositedEnd) continue;

        std::int32_t const fy = y - frame.y1;
        ColumnTap const contextTap = columnTap(in.context->rows, in.context->tapsY, fy);
        std::size_t const rowStart =
            static_cast<std::size_t>(fy) * static_cast<std::size_t>(frameWidth);
        for (std::int32_t c0 = composited; c0 < compositedEnd; c0 += spreadBlockColumns) {
            std::int32_t const n = std::min(spreadBlockColumns, compositedEnd - c0);
            if (spread) spread->block(r, c0, n, block);
            std::int32_t const fx0 = window.x1 + c0 - frame.x1;
            contextBlock(in.context->rows, contextTap, fx0, n, context, nullptr, divisor);
            for (std::int32_t j = 0; j < n; ++j)
                position[j] = (static_cast<float>(fx0 + j) + 0.5f) / static_cast<float>(frameWidth);
            compositeBlock(in, spread ? &block : nullptr, rowStart + static_cast<std::size_t>(fx0),
                           y, window.x1 + c0, n, context, position, out + c0);
        }
    }
}

} // namespace corvane::CORVANE_LEVEL
