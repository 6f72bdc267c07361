#include "engine/decode_pass.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/simd.h"
#include "encoding/transfer4.h"

namespace corvane {

namespace {

using simd::C4;
using simd::F4;
using simd::M4;
using simd::splat;

// Four source samples (16 floats, pixel after pixel) decoded into four linear pixels at `out`,
// each lane exactly as the scalar steps: non-finite samples to (0, 0, 0, 0), alpha clamped to
// [0, 1], unpremultiplied by one single-precision reciprocal (colour 0 at alpha 1e-7 or less),
// decoded, and black with the alpha when the decoded colour is not finite.
void decodeFour(float const* in, float* out, Look const& look) noexcept {
    F4 r, g, b, a;
    simd::loadPixels(in, r, g, b, a);
    M4 const usable = simd::finite(r) & simd::finite(g) & simd::finite(b) & simd::finite(a);
    F4 const alpha = simd::min(splat(1.0f), simd::max(simd::zero(), a));
    C4 colour{r, g, b};
    if (look.premultiplied != 0) {
        M4 const divisible = alpha > splat(1e-7f);
        F4 const inverse = splat(1.0f) / simd::select(divisible, alpha, splat(1.0f));
        colour = simd::select(divisible, C4{r * inverse, g * inverse, b * inverse},
                              simd::splat(0.0f, 0.0f, 0.0f));
    }
    // Unusable samples end as zero whatever they decode to; zero keeps them off the curves.
    colour = simd::select(usable, colour, simd::splat(0.0f, 0.0f, 0.0f));
    C4 const c = toLinear(colour, look.space);
    M4 const keep = usable & simd::finite(c);
    F4 const none = simd::zero();
    simd::storePixels(out, simd::select(keep, c.r, none), simd::select(keep, c.g, none),
                      simd::select(keep, c.b, none), simd::select(usable, alpha, none));
}

} // namespace

void decodeRow(Image const& source, Rect const& frame, Look const& look, Pixel* linear, int fy) {
    std::int64_t const w = width(frame);
    Pixel* row = linear + static_cast<std::ptrdiff_t>(fy) * static_cast<std::ptrdiff_t>(w);
    std::int32_t const y = frame.y1 + fy;
    // Groups of four pixels that lie in the source are read in place; the others, and the last
    // one to three pixels of the row, are sampled into padded lanes, so that every pixel takes
    // the same four-lane decode wherever it lies.
    bool const rowInPlace = source.components == 4 && y >= source.bounds.y1 && y < source.bounds.y2;
    alignas(16) float gathered[16];
    alignas(16) float decoded[16];
    for (std::int64_t fx = 0; fx < w; fx += 4) {
        std::int64_t const n = std::min<std::int64_t>(4, w - fx);
        std::int64_t const x = std::int64_t{frame.x1} + fx;
        auto const x32 = static_cast<std::int32_t>(x);
        float const* in = gathered;
        if (rowInPlace && n == 4 && x >= source.bounds.x1 && x + 4 <= source.bounds.x2) {
            in = pixelAddress(source, x32, y);
        } else {
            for (std::int64_t i = 0; i < 4; ++i) {
                Pixel const s =
                    i < n ? sample(source, static_cast<std::int32_t>(x + i), y) : Pixel{};
                std::memcpy(gathered + 4 * i, &s, sizeof s);
            }
        }
        Pixel* at = row + fx;
        if (n == 4) {
            decodeFour(in, &at->r, look);
        } else {
            decodeFour(in, decoded, look);
            std::memcpy(at, decoded, static_cast<std::size_t>(n) * sizeof(Pixel));
        }
    }
}

void decodeFrame(Image const& source, Rect const& frame, Look const& look, Pixel* linear,
                 std::function<bool()> const& abort, RenderThreads threads) {
    runRowPass(
        static_cast<int>(height(frame)),
        [&](int fy) { decodeRow(source, frame, look, linear, fy); }, abort, threads);
}

} // namespace corvane
