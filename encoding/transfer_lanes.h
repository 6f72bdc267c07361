// The conversions of encoding/transfer.h on a register of colours at a time (base/simd.h lanes).
// Each lane gets what toLinear / fromLinear give for that lane's colour: the same code rule,
// curves, branches, exponent limit and NaN / infinity pass-through, computed as lane selects. The
// gamut matrices, the linear segments and the non-finite cases are bit-identical to the scalar
// functions; the power, exponential and logarithmic branches agree with them to within the
// accuracy of base/simd_math.h (a few parts in 10^7 relative per curve value).
// Inline, so that the passes keep the colours in registers; pure, reentrant, no allocation, no
// shared state; safe from any thread.
#pragma once

#include "base/simd.h"
#include "base/simd_math.h"
#include "encoding/curves.h"
#include "encoding/gamut_lanes.h"
#include "encoding/transfer.h"

namespace corvane::CORVANE_LEVEL {
namespace transfer {

using simd::C;
using simd::F;
using simd::splat;

template <class Curve>
inline C perChannel(C c, Curve curve) noexcept {
    return C{curve(c.r), curve(c.g), curve(c.b)};
}

// curves::logBranch: 2^(x k + c), the exponent limited to at most 80, for the code values x
// of the lanes (simd::exp2Affine, so the exponent is never rounded); non-finite lanes pass
// through instead of reaching the limit. `top` is a code value whose exponent is past 80:
// larger ones are taken as it, which keeps x k within exp2Affine's range.
inline F logBranch(F x, double k, double c, float top) noexcept {
    F const limit = splat(0x1p80f);
    F const xc = simd::min(simd::max(x, simd::zero()), splat(top)); // NaN lanes: discarded
    F const power = simd::min(simd::exp2Affine(xc, k, c), limit);
    return simd::select(simd::finite(x), power, x);
}

// a^2.4 for a >= 0, within 4 ulp of the exact power (simd::powConstant); 0, +infinity and NaN
// as std::pow.
inline F gammaPower(F a) noexcept {
    return simd::powConstant(a, 2.4f);
}

// a^0.41666666 (the float of 1/2.4, as the scalar curve) for a >= 0: a^(5/12) as c * c^(1/4)
// with c the cube root of a (1/3 + 1/12 = 5/12), two correctly rounded square roots instead of a
// general power, within 3 ulp of the exact power for every finite a; then times
// a^(0.41666666 - 5/12) = 2^(-9.934e-9 log2 a), as 1 - 6.886e-9 e with e the exponent of a's
// bits (within 7e-9, 1.5e-7 for denormal a), added as a correction so that it is not rounded
// away; this keeps tiny a (below 1e-26, where 9.9e-9 |ln a| passes 6e-7) on the scalar
// curve. 0, +infinity and NaN as pow.
inline F inverseGammaPower(F a) noexcept {
    F const c = simd::cbrt(a);
    F const e = simd::toFloat(simd::shiftRight<23>(simd::bits(a)) - simd::splatInt(127));
    F const p = c * simd::sqrt(simd::sqrt(c));
    return simd::select(simd::finite(a), p - p * (e * splat(6.885798598e-9f)), p);
}

inline F gammaDecode(F x) noexcept {
    return simd::copysign(gammaPower(simd::abs(x)), x);
}
inline F gammaEncode(F v) noexcept {
    return simd::copysign(inverseGammaPower(simd::abs(v)), v);
}

inline F srgbDecode(F x) noexcept {
    F const a = simd::abs(x);
    F const curve = gammaPower((a + splat(0.055f)) / splat(1.055f));
    return simd::copysign(simd::select(a <= splat(0.04045f), a / splat(12.92f), curve), x);
}
inline F srgbEncode(F v) noexcept {
    F const a = simd::abs(v);
    F const curve = splat(1.055f) * inverseGammaPower(a) - splat(0.055f);
    return simd::copysign(simd::select(a <= splat(0.0031308f), splat(12.92f) * a, curve), v);
}

// The exponent x / c - 7 as 2^(x k - 7) with k = 1 / c; 7 lies past 2^80.
inline F davinciDecode(F x) noexcept {
    F const power = logBranch(x, 1.0 / static_cast<double>(curves::davinciC), -7.0, 7.0f);
    F const curve = power - splat(curves::davinciA);
    return simd::select(x <= splat(0.02740668f), x / splat(10.444268f), curve);
}
// log2(v + a) + 7 as log2(128 (v + a)): near the cut log2(v + a) is about -6.6, and adding 7
// would keep its rounding at a fifth of the size. Sums at or above 2^100 (where 128 times them
// could overflow) keep the + 7, which cannot cancel there. +infinity and NaN as log2.
inline F davinciEncode(F v) noexcept {
    F const s = v + splat(curves::davinciA);
    simd::M const small = s < splat(0x1p100f);
    F const log = simd::log2(s * simd::select(small, splat(128.0f), splat(1.0f))) +
                  simd::select(small, simd::zero(), splat(7.0f));
    F const curve = log * splat(curves::davinciC);
    return simd::select(v <= splat(0.00262409f), v * splat(10.444268f), curve);
}

// 6 lies past 2^80.
inline F acescctDecode(F x) noexcept {
    F const curve = logBranch(x, 17.52f, static_cast<double>(-9.72f), 6.0f);
    return simd::select(x <= splat(0.155251145f), (x - splat(0.072905533f)) / splat(10.540237f),
                        curve);
}
inline F acescctEncode(F v) noexcept {
    F const curve = (simd::log2(v) + splat(9.72f)) / splat(17.52f);
    return simd::select(v <= splat(0.0078125f), v * splat(10.540237f) + splat(0.072905533f), curve);
}

} // namespace transfer

// Decodes the encoded colours of every lane (curve per channel, then the gamut matrix) into the
// working space. A negative code acts as 2 (Linear / Rec.709), a code above 6 as 6 (unchanged).
inline simd::C toLinear(simd::C encoded, int code) noexcept {
    using namespace transfer;
    switch (effectiveEncoding(code)) {
    case encodingRec709Gamma24:
        return apply(rec709ToWorking, perChannel(encoded, [](F x) { return gammaDecode(x); }));
    case encodingSrgb:
        return apply(rec709ToWorking, perChannel(encoded, [](F x) { return srgbDecode(x); }));
    case encodingLinearRec709:
        return apply(rec709ToWorking, encoded);
    case encodingDavinciIntermediate:
        return apply(davinciToWorking, perChannel(encoded, [](F x) { return davinciDecode(x); }));
    case encodingAcescct:
        return apply(ap1ToWorking, perChannel(encoded, [](F x) { return acescctDecode(x); }));
    case encodingAcescg:
        return apply(ap1ToWorking, encoded);
    default:
        return encoded;
    }
}

// Converts the working-space colours of every lane into the encoding (gamut matrix, then the curve
// per channel). Same code rule as toLinear.
inline simd::C fromLinear(simd::C linear, int code) noexcept {
    using namespace transfer;
    switch (effectiveEncoding(code)) {
    case encodingRec709Gamma24:
        return perChannel(apply(workingToRec709, linear), [](F v) { return gammaEncode(v); });
    case encodingSrgb:
        return perChannel(apply(workingToRec709, linear), [](F v) { return srgbEncode(v); });
    case encodingLinearRec709:
        return apply(workingToRec709, linear);
    case encodingDavinciIntermediate:
        return perChannel(apply(workingToDavinci, linear), [](F v) { return davinciEncode(v); });
    case encodingAcescct:
        return perChannel(apply(workingToAp1, linear), [](F v) { return acescctEncode(v); });
    case encodingAcescg:
        return apply(workingToAp1, linear);
    default:
        return linear;
    }
}

} // namespace corvane::CORVANE_LEVEL
