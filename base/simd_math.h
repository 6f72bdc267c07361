// Elementary functions on lanes (see base/simd.h), for the per-pixel colour maths. Each lane
// gets the named function of its own value, to within the accuracy each function states against
// the exact result. An ulp is the spacing of floats at the exact result (2^-149 for results below
// 2^-126). Branch-free; every level computes the same operations in the same order, so all
// levels give the same bits. Only sincos calls a scalar function (base/scalar_math.h), lane by
// lane, for inputs beyond +-12800, found with one test of all lanes; no function calls the C
// runtime, whose results differ between platforms. They rely on the default floating-point
// environment (round to nearest, denormals neither flushed nor read as zero). Pure; no shared
// state; safe from any thread. No lane ever divides by zero.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "base/scalar_math.h"
#include "base/simd.h"

namespace corvane::CORVANE_LEVEL::simd {

namespace detail {

inline F signBits(M m) noexcept {
    return fromBits(maskBits(m) & bits(splat(-0.0f)));
}
inline F flipSign(F a, F signBit) noexcept {
    return fromBits(bits(a) ^ bits(signBit));
}

// c0 + x (c1 + x (c2 + ...)).
inline F horner(F, float c) noexcept {
    return splat(c);
}
template <class... Rest>
inline F horner(F x, float c, Rest... rest) noexcept {
    return splat(c) + x * horner(x, rest...);
}

// 2^n for integer lanes n in [-126, 127], exactly.
inline F pow2i(I n) noexcept {
    return fromBits(shiftLeft<23>(n + splatInt(127)));
}
// p * 2^n for n in [-252, 254] in two exact steps, so that the only rounding (to a denormal,
// to zero or to infinity) is the last one.
inline F scale(F p, I n) noexcept {
    I const half = shiftRightArithmetic<1>(n);
    return p * pow2i(half) * pow2i(n - half);
}

// x = 2^e * m with m in [sqrt(1/2), sqrt(2)), for positive finite x (denormals included).
// Other lanes give some finite m in that range and some e.
inline void splitLog(F x, F& e, F& m) noexcept {
    M const tiny = x < splat(0x1p-126f);
    F const xs = select(tiny, x * splat(0x1p23f), x);
    I const offset = splatInt(0x3f3504f3); // sqrt(1/2)
    I const ix = bits(xs) - offset;
    e = toFloat(shiftRightArithmetic<23>(ix)) - select(tiny, splat(23.0f), zero());
    m = fromBits((ix & splatInt(0x007fffff)) + offset);
}

// Double lanes: half as many per register as float lanes, so a float register's lanes travel as
// a low and a high half.
#if CORVANE_LANES == 16
using RawD = __m512d;
inline RawD dsplat(double v) noexcept {
    return _mm512_set1_pd(v);
}
inline RawD dadd(RawD a, RawD b) noexcept {
    return _mm512_add_pd(a, b);
}
inline RawD dsub(RawD a, RawD b) noexcept {
    return _mm512_sub_pd(a, b);
}
inline RawD dmul(RawD a, RawD b) noexcept {
    return _mm512_mul_pd(a, b);
}
inline RawD ddiv(RawD a, RawD b) noexcept {
    return _mm512_div_pd(a, b);
}
inline RawD dmin(RawD a, RawD b) noexcept {
    return _mm512_min_pd(a, b);
}
inline RawD dmax(RawD a, RawD b) noexcept {
    return _mm512_max_pd(a, b);
}
inline RawD lowHalf(F a) noexcept {
    return _mm512_cvtps_pd(_mm512_castps512_ps256(a.v));
}
inline RawD highHalf(F a) noexcept {
    return _mm512_cvtps_pd(_mm512_extractf32x8_ps(a.v, 1));
}
inline F fromHalves(RawD low, RawD high) noexcept {
    return {
        _mm512_insertf32x8(_mm512_castps256_ps512(_mm512_cvtpd_ps(low)), _mm512_cvtpd_ps(high), 1)};
}
// The low 32-bit words of the double lanes of both halves, in lane order.
inline I lowWords(RawD low, RawD high) noexcept {
    __m256i const l = _mm512_cvtepi64_epi32(_mm512_castpd_si512(low));
    __m256i const h = _mm512_cvtepi64_epi32(_mm512_castpd_si512(high));
    return {_mm512_inserti64x4(_mm512_castsi256_si512(l), h, 1)};
}
#elif CORVANE_LANES == 8
using RawD = __m256d;
inline RawD dsplat(double v) noexcept {
    return _mm256_set1_pd(v);
}
inline RawD dadd(RawD a, RawD b) noexcept {
    return _mm256_add_pd(a, b);
}
inline RawD dsub(RawD a, RawD b) noexcept {
    return _mm256_sub_pd(a, b);
}
inline RawD dmul(RawD a, RawD b) noexcept {
    return _mm256_mul_pd(a, b);
}
inline RawD ddiv(RawD a, RawD b) noexcept {
    return _mm256_div_pd(a, b);
}
inline RawD dmin(RawD a, RawD b) noexcept {
    return _mm256_min_pd(a, b);
}
inline RawD dmax(RawD a, RawD b) noexcept {
    return _mm256_max_pd(a, b);
}
inline RawD lowHalf(F a) noexcept {
    return _mm256_cvtps_pd(_mm256_castps256_ps128(a.v));
}
inline RawD highHalf(F a) noexcept {
    return _mm256_cvtps_pd(_mm256_extractf128_ps(a.v, 1));
}
inline F fromHalves(RawD low, RawD high) noexcept {
    return {_mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(low)),
                                 _mm256_cvtpd_ps(high), 1)};
}
// The low 32-bit words of the double lanes of both halves, in lane order.
inline I lowWords(RawD low, RawD high) noexcept {
    __m256i const pick = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    __m256i const l = _mm256_permutevar8x32_epi32(_mm256_castpd_si256(low), pick);
    __m256i const h = _mm256_permutevar8x32_epi32(_mm256_castpd_si256(high), pick);
    return {_mm256_permute2x128_si256(l, h, 0x20)};
}
#else
using RawD = __m128d;
inline RawD dsplat(double v) noexcept {
    return _mm_set1_pd(v);
}
inline RawD dadd(RawD a, RawD b) noexcept {
    return _mm_add_pd(a, b);
}
inline RawD dsub(RawD a, RawD b) noexcept {
    return _mm_sub_pd(a, b);
}
inline RawD dmul(RawD a, RawD b) noexcept {
    return _mm_mul_pd(a, b);
}
inline RawD ddiv(RawD a, RawD b) noexcept {
    return _mm_div_pd(a, b);
}
inline RawD dmin(RawD a, RawD b) noexcept {
    return _mm_min_pd(a, b);
}
inline RawD dmax(RawD a, RawD b) noexcept {
    return _mm_max_pd(a, b);
}
inline RawD lowHalf(F a) noexcept {
    return _mm_cvtps_pd(a.v);
}
inline RawD highHalf(F a) noexcept {
    return _mm_cvtps_pd(_mm_movehl_ps(a.v, a.v));
}
inline F fromHalves(RawD low, RawD high) noexcept {
    return {_mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high))};
}
// The low 32-bit words of the double lanes of both halves, in lane order.
inline I lowWords(RawD low, RawD high) noexcept {
    return {_mm_castps_si128(
        _mm_shuffle_ps(_mm_castpd_ps(low), _mm_castpd_ps(high), _MM_SHUFFLE(2, 0, 2, 0)))};
}
#endif

// z = y (e + log2 m) in double precision, m in [sqrt(1/2), sqrt(2)), e an integer,
// +-infinity or NaN; relative error 7e-10, then limited to [-200, 200] (NaN kept).
inline RawD powExponent(RawD m, RawD e, RawD y) noexcept {
    RawD const one = dsplat(1.0);
    RawD const s = ddiv(dsub(m, one), dadd(m, one));
    RawD const s2 = dmul(s, s);
    // log2((1 + s) / (1 - s)) on |s| <= 3 - 2 sqrt(2), relative error 6.9e-10.
    RawD const inner = dadd(
        dadd(dsplat(2.8853900797870704), dmul(s2, dsplat(0.9617988481452127))),
        dmul(dmul(s2, s2), dadd(dsplat(0.5767143497885131), dmul(s2, dsplat(0.4317365422065046)))));
    RawD const z = dmul(y, dadd(e, dmul(s, inner)));
    // Beyond +-200 the float result is 0 or infinity. NaN stays NaN (second operand).
    return dmin(dsplat(200.0), dmax(dsplat(-200.0), z));
}
// z - n for |z| <= 200 and n the nearest integer to z, whose bits `rounded` holds in the low
// word of each lane.
inline RawD fractionOf(RawD z, RawD& rounded) noexcept {
    RawD const shift = dsplat(0x1.8p52);
    rounded = dadd(z, shift);
    return dsub(z, dsub(rounded, shift));
}

// 2^f for f in [-1/2, 1/2] (a little more at rounding boundaries), relative error 2.6e-9.
inline F exp2Reduced(F f) noexcept {
    F const f2 = f * f;
    F const high = (splat(0.009617692790925503f) + f * splat(0.0013406643411144614f)) +
                   f2 * splat(0.00015594677824992687f);
    F const mid = splat(0.24022652208805084f) + f * splat(0.055503103882074356f);
    return (splat(1.0f) + f * splat(0.6931472420692444f)) + f2 * (mid + f2 * high);
}

// x reduced by multiples of pi/2: x = k pi/2 + r, |r| <= pi/4 (a little more at rounding
// boundaries), with the absolute error of r below 4e-8 for |k| < 8192.
inline void reduceQuarter(F x, F& r, I& k) noexcept {
    k = roundToInt(x * splat(0.636619746685028f));
    F const kf = toFloat(k);
    // pi/2 in three parts; the first two have few enough bits that k times them is exact.
    r = ((x - kf * splat(1.5703125f)) - kf * splat(0.0004837512969970703f)) -
        kf * splat(7.549790126404332e-08f);
}
// sin r and cos r for |r| <= pi/4 + 1e-6, absolute errors below 5e-9 before rounding.
inline F sinPoly(F r, F r2) noexcept {
    return r +
           r * r2 * horner(r2, -0.16666650772094727f, 0.00833197869360447f, -0.000194956359337084f);
}
inline F cosPoly(F r2) noexcept {
    return splat(1.0f) - splat(0.5f) * r2 +
           r2 * r2 *
               horner(r2, 0.04166664555668831f, -0.001388736767694354f, 2.4438451873720624e-05f);
}
// sin or cos of x from its reduction: quadrant q = k (sin) or k + 1 (cos).
inline F quadrantValue(F s, F c, I q) noexcept {
    M const odd = equal(q & splatInt(1), splatInt(1));
    F const sign = fromBits(shiftLeft<30>(q & splatInt(2)));
    return flipSign(select(odd, c, s), sign);
}
// Lanes beyond +-12800 (and infinities) leave the reduction's exact range.
inline M reductionTooFar(F x) noexcept {
    return abs(x) > splat(12800.0f);
}
template <class Function>
inline F lanewise(F a, Function f) noexcept {
    alignas(sizeof(RawF)) float v[lanes];
    store(v, a);
    for (float& x : v)
        x = f(x);
    return load(v);
}

} // namespace detail

// Real cube root; the sign is kept. Relative error <= 2 ulp for all finite x, denormals
// included. +-0, +-infinity and NaN are returned unchanged.
inline F cbrt(F x) noexcept {
    using namespace detail;
    F const ax = abs(x);
    // Magnitudes far from 1 are scaled by 2^-+96 (their roots by 2^-+32) so that the cubes
    // below stay normal and finite.
    M const tiny = ax < splat(0x1p-96f);
    M const huge = ax >= splat(0x1p96f);
    F const a = ax * select(tiny, splat(0x1p96f), select(huge, splat(0x1p-96f), splat(1.0f)));
    // A first root within 3.2% from a third of the bits (taken in float, close enough), then
    // two Halley steps, written as corrections so that they stay accurate.
    F r = fromBits(truncateToInt(toFloat(bits(a)) * splat(1.0f / 3.0f)) + splatInt(0x2a510000));
    for (int step = 0; step < 2; ++step) {
        F const r3 = r * r * r;
        r = r - r * (r3 - a) / (r3 + r3 + a);
    }
    F const root = r * select(tiny, splat(0x1p-32f), select(huge, splat(0x1p32f), splat(1.0f)));
    // The root is positive: x's sign bit or-ed in. Zeros, infinities and NaN are x itself.
    F const signedRoot = fromBits(bits(root) | (bits(x) & bits(splat(-0.0f))));
    return select((ax > zero()) & (ax < splat(INFINITY)), signedRoot, x);
}

// Base-2 logarithm. Absolute error <= 2e-7 for x in [0.5, 2], relative error <= 2 ulp for
// other positive finite x, denormals included; exact at powers of two. log2(+-0) = -infinity,
// log2(+infinity) = +infinity, x < 0 gives NaN, NaN is returned unchanged.
inline F log2(F x) noexcept {
    using namespace detail;
    F e, m;
    splitLog(x, e, m);
    F const one = splat(1.0f);
    F const s = (m - one) / (m + one);
    F const s2 = s * s;
    // log2((1 + s) / (1 - s)) on |s| <= 3 - 2 sqrt(2), relative error 7e-10.
    F const l = s * horner(s2, 2.885390043258667f, 0.9617988467216492f, 0.5767146348953247f,
                           0.4317307770252228f);
    F const inf = splat(INFINITY);
    F const special = select(x == zero(), -inf, select(x < zero(), splat(NAN), x));
    return select((x > zero()) & (x < inf), e + l, special);
}

// 2 raised to x. Relative error <= 2 ulp, denormal results included (never flushed); exact
// at integers.
// Overflow gives +infinity, underflow 0, NaN stays NaN.
inline F exp2(F x) noexcept {
    using namespace detail;
    F const xc = min(max(x, splat(-151.0f)), splat(128.0f)); // NaN kept
    I const n = roundToInt(xc);
    F const f = xc - toFloat(n); // exact, in [-1/2, 1/2]
    return scale(exp2Reduced(f), n);
}

// 2 raised to (x k + c) for constants k and c (doubles, taken to about 2^-36 relative) and
// lanes with 0 <= x k <= 2^22 and x k + c within [-150, 200]. The exponent is never rounded
// to a float: x and k split into halves of 12 significant bits whose products are exact, the
// integer parts leave first, and what remains is the fraction 2^f is evaluated on. Relative
// error <= 3 ulp (exp2 of a rounded float exponent x k + c loses |x k + c| 2^-24 ln 2 more).
// Other lanes give some value; NaN lanes some NaN or finite value.
inline F exp2Affine(F x, double k, double c) noexcept {
    using namespace detail;
    auto const high = [](float v) {
        return std::bit_cast<float>(std::bit_cast<std::uint32_t>(v) & std::uint32_t{0xfffff000});
    };
    float const kHigh = high(static_cast<float>(k));
    float const kLow = static_cast<float>(k - static_cast<double>(kHigh));
    double const cWhole = static_cast<double>(static_cast<long long>(c < 0.0 ? c - 0.5 : c + 0.5));
    float const cFraction = static_cast<float>(c - cWhole);
    F const xHigh = fromBits(bits(x) & splatInt(static_cast<std::int32_t>(0xfffff000)));
    F const xLow = x - xHigh;                                     // exact
    F const t = xHigh * splat(kHigh);                             // exact: 12 by 12 bits
    I const whole = roundToInt(t);                                // |t| <= 2^22: exact
    F const rest = xLow * splat(kHigh) + x * splat(kLow);         // below 2^-11 |x k|
    F const z = ((t - toFloat(whole)) + splat(cFraction)) + rest; // t - whole exact
    I const near = roundToInt(z);
    F const f = z - toFloat(near); // exact, in [-1/2, 1/2]
    I const n = whole + near + splatInt(static_cast<std::int32_t>(cWhole));
    return scale(exp2Reduced(f), n);
}

// e raised to x. Relative error <= 2 ulp, denormal results included (never flushed).
// Overflow gives +infinity, underflow 0, NaN stays NaN.
inline F exp(F x) noexcept {
    using namespace detail;
    F const xc = min(max(x, splat(-104.0f)), splat(89.0f)); // NaN kept
    I const n = roundToInt(xc * splat(1.4426950216293335f));
    F const nf = toFloat(n);
    // x - n ln 2 with ln 2 in two parts; n times the first is exact.
    F const r = (xc - nf * splat(0.693359375f)) - nf * splat(-0.00021219444170128554f);
    // e^r on |r| <= ln(2) / 2, relative error 2.6e-9.
    F const p = splat(1.0f) + r * horner(r, 1.0f, 0.5000000596046448f, 0.16666366159915924f,
                                         0.04166477546095848f, 0.008379011414945126f,
                                         0.0014061240945011377f);
    return scale(p, n);
}

// x raised to y for x >= 0 (callers pass |x|). Relative error <= 4 ulp when the result is a
// normal float and |y log2 x| <= 64 (y log2 x is formed in double precision). As std::pow: pow(x,
// +-0) = 1 and pow(1, y) = 1 for any x and y (NaN too); pow(+-0, y) is 0 for y > 0 and +infinity
// for y < 0; pow(+infinity, y) is +infinity for y > 0 and 0 for y < 0; an infinite y gives 0,
// 1 or +infinity by x. Otherwise NaN in gives NaN; x < 0 gives NaN (std::pow differs for
// integer y).
inline F pow(F x, F y) noexcept {
    using namespace detail;
    F e, m;
    splitLog(x, e, m);
    // Lanes of 0, +infinity, NaN or below 0 get e = -infinity, +infinity or NaN.
    F const inf = splat(INFINITY);
    I const special = (maskBits(x == zero()) & bits(splat(-INFINITY))) |
                      (maskBits(x == inf) & bits(inf)) |
                      (maskBits(notGreaterEqual(x, zero())) & bits(splat(NAN)));
    e += fromBits(special);
    RawD roundedLow, roundedHigh;
    RawD const fLow = fractionOf(powExponent(lowHalf(m), lowHalf(e), lowHalf(y)), roundedLow);
    RawD const fHigh = fractionOf(powExponent(highHalf(m), highHalf(e), highHalf(y)), roundedHigh);
    F const f = fromHalves(fLow, fHigh);
    I const n = lowWords(roundedLow, roundedHigh);
    F const r = scale(exp2Reduced(f), n);
    return select((y == zero()) | (x == splat(1.0f)), splat(1.0f), r);
}

// x raised to a power y that every lane shares, for x >= 0 (callers pass |x|) and y in (0, 4],
// all in single precision: y log2 x is carried as the exact product of y's leading bits with
// the exponent of x plus a small remainder. Relative error <= 5 ulp (3.3 for y = 2.4, 1.8 for
// y = 1/2.4), denormal results included (never flushed); exact at x = 1.
// +-0 gives +-0, +infinity +infinity, NaN NaN and x < 0 NaN; results beyond the float range are
// +infinity or 0.
inline F powConstant(F x, float y) noexcept {
    using namespace detail;
    F e, m;
    splitLog(x, e, m);
    F const one = splat(1.0f);
    F const s = (m - one) / (m + one);
    // log2 m = log2((1 + s) / (1 - s)) on |s| <= 3 - 2 sqrt(2), relative error 7e-10.
    F const l = s * horner(s * s, 2.885390043258667f, 0.9617988467216492f, 0.5767146348953247f,
                           0.4317307770252228f);
    // y = high + low with high of 12 significant bits: high e is exact (|e| <= 149).
    float const high =
        std::bit_cast<float>(std::bit_cast<std::uint32_t>(y) & std::uint32_t{0xfffff000});
    float const low = y - high;
    F const t = splat(high) * e;
    F const whole = toFloat(roundToInt(t)); // |t| <= 4 x 149, exact
    F const z = (t - whole) + (splat(low) * e + splat(y) * l);
    F const near = toFloat(roundToInt(z));
    F const f = z - near; // in [-1/2, 1/2]
    // Beyond +-200 the result is 0 or infinity, as exp2Reduced(f) lies in [0.7, 1.5].
    I const n = roundToInt(min(max(whole + near, splat(-200.0f)), splat(200.0f)));
    F const r = scale(exp2Reduced(f), n);
    // sqrt gives +0, +infinity and NaN for those inputs and NaN below 0.
    return select((x > zero()) & (x < splat(INFINITY)), r, sqrt(x));
}

// The angle of (x, y) in [-pi, pi], as std::atan2(y, x): absolute error <= 2e-7 in every
// quadrant, infinities as std::atan2 (pi/4 and 3 pi/4 multiples where both are infinite), and
// signed zeros as std::atan2 ((+-0, +0) gives +-0, (+-0, -0) gives +-pi). NaN in gives NaN.
inline F atan2(F y, F x) noexcept {
    using namespace detail;
    F const ax = abs(x);
    F const ay = abs(y);
    F const inf = splat(INFINITY);
    F const one = splat(1.0f);
    M const bothInf = (ax == inf) & (ay == inf);
    M const steep = ay > ax;
    F const num = select(bothInf, one, select(steep, ax, ay));
    F const larger = select(steep, ay, ax);
    F const den = select(bothInf | (larger == zero()), one, larger);
    F const t = num / den; // in [0, 1]
    F const t2 = t * t;
    // atan(t) - t on [0, 1], absolute error 1.7e-8.
    F const w = t * t2 *
                horner(t2, -0.3333333134651184f, 0.1999981850385666f, -0.14280587434768677f,
                       0.11050605028867722f, -0.0872272402048111f, 0.06386841833591461f,
                       -0.037423089146614075f, 0.014417611062526703f, -0.00260259211063385f);
    // angle = base + sigma atan(t): base 0, pi/2 or pi (sign bit of x), sigma -1 where the
    // angle runs back from the base.
    M const negX = maskOf(shiftRightArithmetic<31>(bits(x)));
    F const sigma = signBits(maskOf(maskBits(steep) ^ maskBits(negX)));
    F const baseHigh =
        select(steep, splat(1.5707963705062866f), select(negX, splat(3.1415927410125732f), zero()));
    F const baseLow = select(steep, splat(-4.371138828673793e-08f),
                             select(negX, splat(-8.742277657347586e-08f), zero()));
    F const st = flipSign(t, sigma);
    F const sum = baseHigh + st;
    F const sumError = (baseHigh - sum) + st; // exact: |baseHigh| >= |st| or baseHigh = 0
    F const angle = sum + (sumError + (flipSign(w, sigma) + baseLow));
    return copysign(angle, y);
}

// Sine and cosine of x (radians): absolute error <= 2e-7 for |x| <= 1e4 (and to 12800);
// beyond, scalar::farSin and farCos lane by lane. NaN and infinities give NaN.
inline void sincos(F x, F& s, F& c) noexcept {
    using namespace detail;
    F r;
    I k;
    reduceQuarter(x, r, k);
    F const r2 = r * r;
    F const sr = sinPoly(r, r2);
    F const cr = cosPoly(r2);
    s = quadrantValue(sr, cr, k);
    c = quadrantValue(sr, cr, k + splatInt(1));
    M const far = reductionTooFar(x);
    if (any(far)) {
        s = select(far, lanewise(x, [](float v) { return corvane::scalar::farSin(v); }), s);
        c = select(far, lanewise(x, [](float v) { return corvane::scalar::farCos(v); }), c);
    }
}

} // namespace corvane::CORVANE_LEVEL::simd
