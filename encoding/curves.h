// The per-channel transfer curves of the encodings, as 32-bit float functions of one value.
// Decode maps an encoded value to linear light in the encoding's own primaries, encode is its
// inverse. Pure, reentrant, no allocation. NaN takes the upper (exponential or power) branch.
#pragma once

#include "base/finite.h"
#include "base/scalar_math.h"

#include <cmath>

namespace corvane::curves {

// 2 raised to `e` in double precision, with the exponent limited to at most 80; a NaN
// exponent stays NaN.
inline double limitedExp2(double e) noexcept {
    return corvane::scalar::exp2(e > 80.0 ? 80.0 : e);
}

// The exponential branch of a log decode, `curve` of the code value in double precision
// rounded once to float: `x` itself when it is NaN or +infinity, so that unusable input stays
// non-finite for the callers' checks instead of becoming 2^80.
template <class Curve>
inline float logBranch(float x, Curve curve) noexcept {
    return isFinite(x) ? static_cast<float>(curve(static_cast<double>(x))) : x;
}

// 1 / 2.4 as a float.
inline constexpr float inverseGamma = 0.41666666f;

// Pure 2.4 power (BT.1886 without black offset), odd: acts on the magnitude, keeps the sign.
inline float gammaDecode(float x) noexcept {
    return std::copysign(corvane::scalar::pow(std::fabs(x), 2.4f), x);
}
inline float gammaEncode(float v) noexcept {
    return std::copysign(corvane::scalar::pow(std::fabs(v), inverseGamma), v);
}

// IEC 61966-2-1 sRGB curve, odd like the gamma curve.
inline float srgbDecode(float x) noexcept {
    float const a = std::fabs(x);
    float const y = a <= 0.04045f ? a / 12.92f : corvane::scalar::pow((a + 0.055f) / 1.055f, 2.4f);
    return std::copysign(y, x);
}
inline float srgbEncode(float v) noexcept {
    float const a = std::fabs(v);
    float const y =
        a <= 0.0031308f ? 12.92f * a : 1.055f * corvane::scalar::pow(a, inverseGamma) - 0.055f;
    return std::copysign(y, v);
}

// DaVinci Intermediate log; everything at or below the cut, negatives included, is linear.
// Finite inputs give finite outputs; NaN and +infinity pass through. The log segments are
// evaluated in double precision from the float constants and rounded once: in floats, the
// exponent x / c - 7 is rounded twice at the size of its larger terms (up to 2.7e-6 of the
// result at the top of the range) and the sum log2(v + a) + 7 keeps the logarithm's rounding
// at a fifth of its size near the cut (8e-7).
inline constexpr float davinciA = 0.0075f;
inline constexpr float davinciC = 0.07329248f;
inline float davinciDecode(float x) noexcept {
    if (x <= 0.02740668f) return x / 10.444268f;
    return logBranch(x, [](double v) { return limitedExp2(v / davinciC - 7.0) - davinciA; });
}
inline float davinciEncode(float v) noexcept {
    if (v <= 0.00262409f) return v * 10.444268f;
    return static_cast<float>((corvane::scalar::log2(static_cast<double>(v) + davinciA) + 7.0) *
                              davinciC);
}

// ACEScct log (Academy S-2016-001); linear segment at and below the cut, no upper cap but the
// exponent limit. Finite inputs give finite outputs; NaN and +infinity pass through. The
// exponential branch in double precision, rounded once, like DaVinci Intermediate's (in floats
// its exponent 17.52 x - 9.72 costs up to 3.3e-6 of the result).
inline float acescctDecode(float x) noexcept {
    if (x <= 0.155251145f) return (x - 0.072905533f) / 10.540237f;
    return logBranch(x, [](double v) { return limitedExp2(v * 17.52f - 9.72f); });
}
inline float acescctEncode(float v) noexcept {
    if (v <= 0.0078125f) return v * 10.540237f + 0.072905533f;
    return (corvane::scalar::log2(v) + 9.72f) / 17.52f;
}

} // namespace corvane::curves
