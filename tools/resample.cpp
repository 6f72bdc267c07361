/*
 * Resizes an image with a separable area filter. scaleRect fixes the output bounds, axisTaps lists
 * for each output column or row the source samples it overlaps and their weights, and resample
 * applies the column weights into an intermediate buffer and then the row weights to that buffer.
 * Splitting the axes is exact because the overlap of two rectangles is the product of their
 * overlaps in x and y.
 */
#include "tools/resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace corvane::tool {

namespace {

// Taps of one output sample along one axis: source indices relative to the source start and
// their weights, which sum to 1.
struct Taps {
    std::vector<std::int32_t> first; // first source index per output sample
    std::vector<std::int32_t> count; // number of taps per output sample
    std::vector<float> weights;      // all weights, output after output
    std::vector<std::size_t> offset; // where each output's weights start
};

// Works in absolute pixel coordinates but stores first relative to srcStart, so that images with a
// non-zero or negative origin index their pixels from 0. The source range must not be empty, since
// the clamps need srcStart < srcEnd; resample returns before calling this for an empty image.
Taps axisTaps(std::int32_t srcStart, std::int32_t srcEnd, std::int32_t dstStart,
              std::int32_t dstEnd, double s) {
    Taps taps;
    for (std::int32_t X = dstStart; X < dstEnd; ++X) {
        double const lo = std::max(static_cast<double>(X) / s, static_cast<double>(srcStart));
        double const hi = std::min(static_cast<double>(X + 1) / s, static_cast<double>(srcEnd));
        // Clamping the first index to srcEnd - 1 and the end to at least i0 + 1 gives each output
        // sample one tap or more, all inside the source.
        std::int32_t const i0 =
            std::clamp(static_cast<std::int32_t>(std::floor(lo)), srcStart, srcEnd - 1);
        std::int32_t const i1 =
            std::clamp(static_cast<std::int32_t>(std::ceil(hi)), i0 + 1, srcEnd);
        taps.first.push_back(i0 - srcStart);
        taps.count.push_back(i1 - i0);
        taps.offset.push_back(taps.weights.size());
        double total = 0.0;
        std::size_t const base = taps.weights.size();
        // Each weight is the length of source pixel [i, i + 1) that lies inside [lo, hi]. At s =
        // 0.4 from a source starting at 0, output 0 covers 0 to 2.5, so the weights are 1, 1 and
        // 0.5; divided by their total of 2.5 they become 0.4, 0.4 and 0.2.
        for (std::int32_t i = i0; i < i1; ++i) {
            double const w =
                std::max(0.0, std::min(hi, i + 1.0) - std::max(lo, static_cast<double>(i)));
            taps.weights.push_back(static_cast<float>(w));
            total += w;
        }
        if (total <= 0.0) {
            // A footprint that misses the source entirely takes the nearest source pixel.
            std::fill(taps.weights.begin() + static_cast<std::ptrdiff_t>(base), taps.weights.end(),
                      0.0f);
            taps.weights[base] = 1.0f;
        } else {
            for (std::size_t k = base; k < taps.weights.size(); ++k)
                taps.weights[k] = static_cast<float>(taps.weights[k] / total);
        }
    }
    return taps;
}

} // namespace

std::int32_t scaleEdge(std::int32_t edge, double s, bool lowEdge) noexcept {
    double const v = static_cast<double>(edge) * s;
    double const r = std::round(v);
    // Absorbs floating-point error in the product: 100 x 0.29 comes out just under 29, and a plain
    // floor would move a low edge to 28. The tolerance grows with the coordinate until the cap of
    // 0.001 takes over at about 2097.
    double const t = std::min(std::max(std::fabs(v), 1.0) * 0x1p-21, 0.001);
    double const snapped = std::fabs(v - r) <= t ? r : (lowEdge ? std::floor(v) : std::ceil(v));
    return static_cast<std::int32_t>(snapped);
}

Rect scaleRect(Rect const& r, double sx, double sy) noexcept {
    return Rect{scaleEdge(r.x1, sx, true), scaleEdge(r.y1, sy, true), scaleEdge(r.x2, sx, false),
                scaleEdge(r.y2, sy, false)};
}

FloatImage resample(FloatImage const& src, double sx, double sy) {
    if (sx == 1.0 && sy == 1.0) return src;
    Rect const dstBounds = scaleRect(src.bounds, sx, sy);
    // The vertical pass adds into these pixels, so it depends on them starting at zero.
    FloatImage dst = FloatImage::filled(dstBounds);
    if (dst.empty() || src.empty()) return dst;

    Taps const tx = axisTaps(src.bounds.x1, src.bounds.x2, dstBounds.x1, dstBounds.x2, sx);
    Taps const ty = axisTaps(src.bounds.y1, src.bounds.y2, dstBounds.y1, dstBounds.y2, sy);
    std::size_t const srcW = static_cast<std::size_t>(src.width());
    std::size_t const dstW = static_cast<std::size_t>(dst.width());
    std::size_t const srcH = static_cast<std::size_t>(src.height());

    // Horizontal pass into a buffer of destination width and source height, then vertical.
    std::vector<Pixel> rows(dstW * srcH);
    // Every source row is filtered here, so the vertical pass can look up its taps by source row
    // number without further offsets.
    for (std::size_t y = 0; y < srcH; ++y) {
        Pixel const* in = src.pixels.data() + y * srcW;
        for (std::size_t X = 0; X < dstW; ++X) {
            Pixel sum;
            std::size_t const first = static_cast<std::size_t>(tx.first[X]);
            for (std::int32_t k = 0; k < tx.count[X]; ++k) {
                float const w = tx.weights[tx.offset[X] + static_cast<std::size_t>(k)];
                Pixel const& p = in[first + static_cast<std::size_t>(k)];
                sum.r += w * p.r;
                sum.g += w * p.g;
                sum.b += w * p.b;
                sum.a += w * p.a;
            }
            rows[y * dstW + X] = sum;
        }
    }
    // Each tap adds a whole weighted row to the output row, which reads the buffer along
    // contiguous memory rather than down its columns.
    for (std::size_t Y = 0; Y < static_cast<std::size_t>(dst.height()); ++Y) {
        Pixel* out = dst.pixels.data() + Y * dstW;
        std::size_t const first = static_cast<std::size_t>(ty.first[Y]);
        for (std::int32_t k = 0; k < ty.count[Y]; ++k) {
            float const w = ty.weights[ty.offset[Y] + static_cast<std::size_t>(k)];
            Pixel const* in = rows.data() + (first + static_cast<std::size_t>(k)) * dstW;
            for (std::size_t X = 0; X < dstW; ++X) {
                out[X].r += w * in[X].r;
                out[X].g += w * in[X].g;
                out[X].b += w * in[X].b;
                out[X].a += w * in[X].a;
            }
        }
    }
    return dst;
}

} // namespace corvane::tool
