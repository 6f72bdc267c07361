// The OKLab perceptual space, both ways, for linear working-space (Rec.2020, D65) colours,
// and the clamp into the Rec.709 gamut by which light colours are made displayable. Inline
// pure functions; no allocation, no shared state, safe from any thread.
#pragma once

#include <cmath>

#include "base/image.h"
#include "base/scalar_math.h"
#include "encoding/gamut.h"

namespace corvane {

// OKLab of a working-space colour, returned as (L, a, b) in (r, g, b). The cube roots are
// real cube roots, so negative inputs keep their sign.
inline V3 toOklab(V3 c) noexcept {
    float const l = 0.6167558f * c.r + 0.3601984f * c.g + 0.023045814f * c.b;
    float const m = 0.2651331f * c.r + 0.6358393f * c.g + 0.09902757f * c.b;
    float const s = 0.10010263f * c.r + 0.20390652f * c.g + 0.69599086f * c.b;
    float const l3 = corvane::scalar::cbrt(l);
    float const m3 = corvane::scalar::cbrt(m);
    float const s3 = corvane::scalar::cbrt(s);
    return {0.21045426f * l3 + 0.7936178f * m3 - 0.004072047f * s3,
            1.9779985f * l3 - 2.4285922f * m3 + 0.4505937f * s3,
            0.025904037f * l3 + 0.78277177f * m3 - 0.80867577f * s3};
}

// The working-space colour of an OKLab colour given as (L, a, b) in (r, g, b).
inline V3 fromOklab(V3 lab) noexcept {
    float const l3 = lab.r + 0.39633778f * lab.g + 0.21580376f * lab.b;
    float const m3 = lab.r - 0.105561346f * lab.g - 0.06385417f * lab.b;
    float const s3 = lab.r - 0.08948418f * lab.g - 1.2914855f * lab.b;
    float const l = l3 * l3 * l3;
    float const m = m3 * m3 * m3;
    float const s = s3 * s3 * s3;
    return {2.1399066f * l - 1.2463895f * m + 0.10648277f * s,
            -0.8847359f * l + 2.1632309f * m - 0.27849513f * s,
            -0.04857376f * l - 0.45450315f * m + 1.5030769f * s};
}

// The working-space colour with its negative Rec.709 channels clamped to 0 (a NaN channel
// becomes 0 too).
inline V3 clampToRec709(V3 c) noexcept {
    V3 const d = apply(workingToRec709, c);
    return apply(rec709ToWorking,
                 {d.r > 0.0f ? d.r : 0.0f, d.g > 0.0f ? d.g : 0.0f, d.b > 0.0f ? d.b : 0.0f});
}

} // namespace corvane
