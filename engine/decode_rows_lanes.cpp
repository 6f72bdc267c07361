// decodeRow on the lanes of one instruction-set level (see engine/lane_rows.h).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/simd.h"
#include "encoding/transfer_lanes.h"
#include "engine/lane_rows.h"

namespace corvane::CORVANE_LEVEL {

namespace {

using simd::C;
using simd::F;
using simd::M;
using simd::splat;

// `lanes` source samples (4 lanes floats, pixel after pixel) decoded into as many linear pixels
// at `out`,
// each lane exactly as the scalar steps: non-finite samples to (0, 0, 0, 0), alpha clamped to
// [0, 1], unpremultiplied by one single-precision reciprocal (colour 0 at alpha 1e-7 or less),
// decoded, and black with the alpha when the decoded colour is not finite.
[[gnu::flatten]] void decodeLanes(float const* in, float* out, Look const& look) noexcept {
    F r, g, b, a;
    simd::loadPixels(in, r, g, b, a);
    M const usable = simd::finite(r) & simd::finite(g) & simd::finite(b) & simd::finite(a);
    F const alpha = simd::min(splat(1.0f), simd::max(simd::zero(), a));
    C colour{r, g, b};
    if (look.premultiplied != 0) {
        M const divisible = alpha > splat(1e-7f);
        F const inverse = splat(1.0f) / simd::select(divisible, alpha, splat(1.0f));
        colour = simd::select(divisible, C{r * inverse, g * inverse, b * inverse},
                              simd::splat(0.0f, 0.0f, 0.0f));
    }
    // Unusable samples end as zero whatever they decode to; zero keeps them off the curves.
    colour = simd::select(usable, colour, simd::splat(0.0f, 0.0f, 0.0f));
    C const c = toLinear(colour, look.space);
    M const keep = usable & simd::finite(c);
    F const none = simd::zero();
    simd::storePixels(out, simd::select(keep, c.r, none), simd::select(keep, c.g, none),
                      simd::select(keep, c.b, none), simd::select(usable, alpha, none));
}

} // namespace

void decodeRow(Image const& source, Rect const& frame, Look const& look, Pixel* linear, int fy) {
    std::int64_t const w = width(frame);
    Pixel* row = linear + static_cast<std::ptrdiff_t>(fy) * static_cast<std::ptrdiff_t>(w);
    std::int32_t const y = frame.y1 + fy;
    // Groups of `lanes` pixels that lie in the source are read in place; the others, and the
    // last pixels of the row, are sampled into padded lanes, so that every pixel takes the same
    // lane decode wherever it lies.
    constexpr int n4 = simd::lanes;
    bool const rowInPlace = source.components == 4 && y >= source.bounds.y1 && y < source.bounds.y2;
    alignas(32) float gathered[4 * n4];
    alignas(32) float decoded[4 * n4];
    for (std::int64_t fx = 0; fx < w; fx += n4) {
        std::int64_t const n = std::min<std::int64_t>(n4, w - fx);
        std::int64_t const x = std::int64_t{frame.x1} + fx;
        auto const x32 = static_cast<std::int32_t>(x);
        float const* in = gathered;
        if (rowInPlace && n == n4 && x >= source.bounds.x1 && x + n4 <= source.bounds.x2) {
            in = pixelAddress(source, x32, y);
        } else {
            for (std::int64_t i = 0; i < n4; ++i) {
                Pixel const s =
                    i < n ? sample(source, static_cast<std::int32_t>(x + i), y) : Pixel{};
                std::memcpy(gathered + 4 * i, &s, sizeof s);
            }
        }
        Pixel* at = row + fx;
        if (n == n4) {
            decodeLanes(in, &at->r, look);
        } else {
            decodeLanes(in, decoded, look);
            std::memcpy(static_cast<void*>(at), decoded,
                        static_cast<std::size_t>(n) * sizeof(Pixel));
        }
    }
}

} // namespace corvane::CORVANE_LEVEL
