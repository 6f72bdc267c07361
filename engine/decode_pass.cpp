#include "engine/decode_pass.h"

#include <algorithm>
#include <cstddef>

#include "encoding/transfer.h"
#include "engine/finite.h"

namespace corvane {

namespace {

Pixel decodePixel(Pixel s, Look const& look) noexcept {
    if (!isFinite(s.r) || !isFinite(s.g) || !isFinite(s.b) || !isFinite(s.a)) return Pixel{};
    float const a = std::min(1.0f, std::max(0.0f, s.a));
    V3 colour{s.r, s.g, s.b};
    if (look.premultiplied != 0) {
        if (a > 1e-7f) {
            float const inverse = 1.0f / a;
            colour = V3{colour.r * inverse, colour.g * inverse, colour.b * inverse};
        } else {
            colour = V3{};
        }
    }
    V3 const c = toLinear(colour, look.space);
    if (!isFinite(c.r) || !isFinite(c.g) || !isFinite(c.b)) return Pixel{0.0f, 0.0f, 0.0f, a};
    return Pixel{c.r, c.g, c.b, a};
}

} // namespace

void decodeRow(Image const& source, Rect const& frame, Look const& look, Pixel* linear, int fy) {
    auto const w = static_cast<std::ptrdiff_t>(width(frame));
    Pixel* row = linear + static_cast<std::ptrdiff_t>(fy) * w;
    std::int32_t const y = frame.y1 + fy;
    for (std::ptrdiff_t fx = 0; fx < w; ++fx) {
        Pixel const s = sample(source, frame.x1 + static_cast<std::int32_t>(fx), y);
        row[fx] = decodePixel(s, look);
    }
}

void decodeFrame(Image const& source, Rect const& frame, Look const& look, Pixel* linear,
                 std::function<bool()> const& abort, RenderThreads threads) {
    runRowPass(
        static_cast<int>(height(frame)),
        [&](int fy) { decodeRow(source, frame, look, linear, fy); }, abort, threads);
}

} // namespace corvane
