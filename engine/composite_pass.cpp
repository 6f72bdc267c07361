#include "engine/composite_pass.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "look/composite.h"

namespace corvane {

namespace {

V3 planeAt(Plane3 const& plane, std::size_t k) noexcept {
    return V3{plane.c0[k], plane.c1[k], plane.c2[k]};
}

void addScaled(V3& sum, V3 v, float weight) noexcept {
    sum.r += v.r * weight;
    sum.g += v.g * weight;
    sum.b += v.b * weight;
}

// Columns per block: the reduced bands are read back for a block of columns at a time, in
// loops over contiguous level rows, before the block's pixels are composited.
constexpr std::int32_t blockColumns = 64;

// The values of one reduced band at the columns of one block, per channel.
struct BandBlock {
    float c[3][blockColumns];
};

// The column read-back of `rows` for columns [c0, c0 + n) of the output row resolved in
// `tap`: the same four-term sum, in the same order, as readColumn.
void readBlock(LevelRows const& rows, ColumnTap const& tap, std::int32_t c0, std::int32_t n,
               BandBlock& block) noexcept {
    Channel const* channels[3] = {&rows.c0, &rows.c1, &rows.c2};
    float const w0 = tap.weights.w[0];
    float const w1 = tap.weights.w[1];
    float const w2 = tap.weights.w[2];
    float const w3 = tap.weights.w[3];
    for (std::size_t ch = 0; ch < 3; ++ch) {
        float const* d = channels[ch]->data() + c0;
        float const* r0 = d + tap.offset[0];
        float const* r1 = d + tap.offset[1];
        float const* r2 = d + tap.offset[2];
        float const* r3 = d + tap.offset[3];
        float* out = block.c[ch];
        for (std::int32_t j = 0; j < n; ++j)
            out[j] = w0 * r0[j] + w1 * r1[j] + w2 * r2[j] + w3 * r3[j];
    }
}

} // namespace

void compositeRow(CompositeInputs const& in, Pixel* result, int r) {
    Rect const& frame = in.frame;
    Look const& look = *in.look;
    GlowPlan const& plan = *in.plan;
    auto const w = static_cast<std::int32_t>(width(in.window));
    auto const frameWidth = static_cast<std::int32_t>(width(frame));
    std::int32_t const y = in.window.y1 + r;
    Pixel* out = result + static_cast<std::ptrdiff_t>(r) * w;

    bool const glowOn = plan.glowOn;
    bool const rimOn = glowOn && look.cores > 0.0f;
    std::int32_t const bandCount = glowOn ? plan.bandCount : 0;
    auto const frameHeight = static_cast<std::int32_t>(height(frame));
    std::int32_t const fy = y - frame.y1;
    // Rows outside the frame read nothing from the context.
    ColumnTap const contextTap = fy >= 0 && fy < frameHeight
                                     ? columnTap(in.context->rows, in.context->tapsY, fy)
                                     : ColumnTap{};
    std::array<ColumnTap, 4> taps{};
    for (std::int32_t i = 0; i < bandCount; ++i) {
        auto const at = static_cast<std::size_t>(i);
        if (plan.bands[at].level >= 1)
            taps[at] = columnTap(in.glow->rows[at], in.glow->tapsY[at], r);
    }

    std::array<BandBlock, 4> spread;
    for (std::int32_t c0 = 0; c0 < w; c0 += blockColumns) {
        std::int32_t const n = std::min(blockColumns, w - c0);
        for (std::int32_t i = 0; i < bandCount; ++i) {
            auto const at = static_cast<std::size_t>(i);
            if (plan.bands[at].level >= 1)
                readBlock(in.glow->rows[at], taps[at], c0, n, spread[at]);
        }
        for (std::int32_t j = 0; j < n; ++j) {
            std::int32_t const c = c0 + j;
            std::int32_t const x = in.window.x1 + c;
            if (!contains(frame, x, y)) {
                out[c] = Pixel{};
                continue;
            }
            if (!contains(in.picture, x, y)) {
                out[c] = sample(in.source, x, y);
                continue;
            }
            Pixel const source = sample(in.source, x, y);
            std::int32_t const fx = x - frame.x1;
            std::size_t const k =
                static_cast<std::size_t>(fy) * static_cast<std::size_t>(frameWidth) +
                static_cast<std::size_t>(fx);
            V3 const light = in.emission != nullptr ? planeAt(*in.emission, k) : V3{};
            Pixel const linear = in.linear[k];
            V3 rim;
            V3 glow;
            V3 atmosphere;
            if (rimOn) rim = planeAt(in.glow->rim, k);
            for (std::int32_t i = 0; i < bandCount; ++i) {
                auto const at = static_cast<std::size_t>(i);
                GlowBand const& band = plan.bands[at];
                BandBlock const& b = spread[at];
                V3 const value = band.level == 0 ? planeAt(in.glow->bands[at], k)
                                                 : V3{b.c[0][j], b.c[1][j], b.c[2][j]};
                addScaled(band.kind == BandKind::glow ? glow : atmosphere, value, band.weight);
            }
            float const position = (static_cast<float>(fx) + 0.5f) / static_cast<float>(frameWidth);
            float const context = contextAt(in.context->rows, contextTap, fx).brightness;
            out[c] =
                composite(source, linear, light, rim, glow, atmosphere, context, position, look);
        }
    }
}

void compositeWindow(CompositeInputs const& in, Pixel* result, std::function<bool()> const& abort,
                     RenderThreads threads) {
    runRowPass(
        static_cast<int>(height(in.window)), [&](int r) { compositeRow(in, result, r); }, abort,
        threads);
}

} // namespace corvane
