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

// curves::limitedExp2 on lanes: the exponent limited to at most 80, NaN kept.
inline F limitedExp2(F e) noexcept {
    F const limit = splat(80.0f);
    return simd::exp2(simd::select(e > limit, limit, e));
}

// curves::logBranch: non-finite lanes pass through instead of reaching the limit.
inline F logBranch(F x, F exponent) noexcept {
    return simd::select(simd::finite(x), limitedExp2(exponent), x);
}

// a^2.4 for a >= 0, within 4 ulp of the exact power (simd::powConstant); 0, +infinity and NaN
// as std::pow.
inline F gammaPower(F a) noexcept {
    return simd::powConstant(a, 2.4f);
}

// a^(5/12) = a^(1/2.4) for a >= 0 as c * c^(1/4) with c the cube root of a (1/3 + 1/12 =
// 5/12): two correctly rounded square roots instead of a general power, within 3 ulp of the
// exact power for every finite a. The scalar curve raises to the float 1/2.4, which lies 1e-8
// below 5/12, so the two differ by a further 1e-8 |ln a| relative. 0, +infinity and NaN as pow.
inline F inverseGammaPower(F a) noexcept {
    F const c = simd::cbrt(a);
    return c * simd::sqrt(simd::sqrt(c));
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

inline F davinciDecode(F x) noexcept {
    F const curve = logBranch(x, x / splat(0.07329248f) - splat(7.0f)) - splat(0.0075f);
    return simd::select(x <= splat(0.02740668f), x / splat(10.444268f), curve);
}
inline F davinciEncode(F v) noexcept {
    F const curve = (simd::log2(v + splat(0.0075f)) + splat(7.0f)) * splat(0.07329248f);
    return simd::select(v <= splat(0.00262409f), v * splat(10.444268f), curve);
}

inline F acescctDecode(F x) noexcept {
    F const curve = logBranch(x, x * splat(17.52f) - splat(9.72f));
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
