#include "engine/composite_pass.h"

#include <array>
#include <cstddef>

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
    std::array<ColumnTap, 4> taps{};
    if (glowOn) {
        for (std::int32_t i = 0; i < plan.bandCount; ++i) {
            auto const at = static_cast<std::size_t>(i);
            if (plan.bands[at].level >= 1)
                taps[at] = columnTap(in.glow->rows[at], in.glow->tapsY[at], r);
        }
    }

    for (std::int32_t c = 0; c < w; ++c) {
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
        std::int32_t const fy = y - frame.y1;
        std::size_t const k = static_cast<std::size_t>(fy) * static_cast<std::size_t>(frameWidth) +
                              static_cast<std::size_t>(fx);
        V3 const light = in.emission != nullptr ? planeAt(*in.emission, k) : V3{};
        Pixel const linear = in.linear[k];
        V3 rim;
        V3 glow;
        V3 atmosphere;
        if (glowOn) {
            if (rimOn) rim = planeAt(in.glow->rim, k);
            for (std::int32_t i = 0; i < plan.bandCount; ++i) {
                auto const at = static_cast<std::size_t>(i);
                GlowBand const& band = plan.bands[at];
                V3 const value = band.level == 0 ? planeAt(in.glow->bands[at], k)
                                                 : readColumn(in.glow->rows[at], taps[at], c);
                addScaled(band.kind == BandKind::glow ? glow : atmosphere, value, band.weight);
            }
        }
        float const position = (static_cast<float>(fx) + 0.5f) / static_cast<float>(frameWidth);
        out[c] = composite(source, linear, light, rim, glow, atmosphere, in.contextBrightness[k],
                           position, look);
    }
}

void compositeWindow(CompositeInputs const& in, Pixel* result, std::function<bool()> const& abort,
                     RenderThreads threads) {
    runRowPass(
        static_cast<int>(height(in.window)), [&](int r) { compositeRow(in, result, r); }, abort,
        threads);
}

} // namespace corvane
