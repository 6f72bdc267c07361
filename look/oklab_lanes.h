// OKLab both ways and the Rec.709 gamut clamp of look/oklab.h on a register of colours at once (see
// base/simd.h): the same operations in the same order, so each lane equals the scalar
// function up to the accuracy of simd::cbrt. Inline pure functions; safe from any thread.
#pragma once

#include "base/simd.h"
#include "base/simd_math.h"
#include "encoding/gamut.h"
#include "encoding/gamut_lanes.h"

namespace corvane::CORVANE_LEVEL {

inline simd::C toOklab(simd::C const& c) noexcept {
    using simd::splat;
    simd::F const l = splat(0.6167558f) * c.r + splat(0.3601984f) * c.g + splat(0.023045814f) * c.b;
    simd::F const m = splat(0.2651331f) * c.r + splat(0.6358393f) * c.g + splat(0.09902757f) * c.b;
    simd::F const s =
        splat(0.10010263f) * c.r + splat(0.20390652f) * c.g + splat(0.69599086f) * c.b;
    simd::F const l3 = simd::cbrt(l);
    simd::F const m3 = simd::cbrt(m);
    simd::F const s3 = simd::cbrt(s);
    return {splat(0.21045426f) * l3 + splat(0.7936178f) * m3 - splat(0.004072047f) * s3,
            splat(1.9779985f) * l3 - splat(2.4285922f) * m3 + splat(0.4505937f) * s3,
            splat(0.025904037f) * l3 + splat(0.78277177f) * m3 - splat(0.80867577f) * s3};
}

inline simd::C fromOklab(simd::C const& lab) noexcept {
    using simd::splat;
    simd::F const l3 = lab.r + splat(0.39633778f) * lab.g + splat(0.21580376f) * lab.b;
    simd::F const m3 = lab.r - splat(0.105561346f) * lab.g - splat(0.06385417f) * lab.b;
    simd::F const s3 = lab.r - splat(0.08948418f) * lab.g - splat(1.2914855f) * lab.b;
    simd::F const l = l3 * l3 * l3;
    simd::F const m = m3 * m3 * m3;
    simd::F const s = s3 * s3 * s3;
    return {splat(2.1399066f) * l - splat(1.2463895f) * m + splat(0.10648277f) * s,
            splat(-0.8847359f) * l + splat(2.1632309f) * m - splat(0.27849513f) * s,
            splat(-0.04857376f) * l - splat(0.45450315f) * m + splat(1.5030769f) * s};
}

// Negative Rec.709 channels (and NaN ones) clamped to 0.
inline simd::C clampToRec709(simd::C const& c) noexcept {
    simd::C const d = apply(workingToRec709, c);
    auto positive = [](simd::F x) { return simd::select(x > simd::zero(), x, simd::zero()); };
    return apply(rec709ToWorking, {positive(d.r), positive(d.g), positive(d.b)});
}

} // namespace corvane::CORVANE_LEVEL
