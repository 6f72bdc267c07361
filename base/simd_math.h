// Elementary functions on four lanes (see base/simd.h), for the per-pixel colour maths.
// Each lane gets the named function of its own value, to within the accuracy each function
// states against the exact result. An ulp is the spacing of floats at the exact result (2^-149
// for results below 2^-126). Branch-free SSE2; only sincos calls the library, lane by lane,
// for inputs beyond +-12800, found with one test of all four lanes. They rely on the
// default floating-point environment (round to nearest, denormals neither flushed nor read as
// zero). Pure; no shared state; safe from any thread. No lane ever divides by zero.
#pragma once

#include <cmath>
#include <emmintrin.h>

#include "base/simd.h"

namespace corvane::simd {

namespace detail {

inline __m128i bits(F4 a) noexcept {
    return _mm_castps_si128(a.v);
}
inline F4 fromBits(__m128i i) noexcept {
    return {_mm_castsi128_ps(i)};
}
inline __m128i splatInt(int v) noexcept {
    return _mm_set1_epi32(v);
}
inline F4 toFloat(__m128i i) noexcept {
    return {_mm_cvtepi32_ps(i)};
}
// The nearest integer (ties to even); NaN and out-of-range lanes give INT_MIN.
inline __m128i roundToInt(F4 a) noexcept {
    return _mm_cvtps_epi32(a.v);
}
inline F4 signBits(M4 m) noexcept {
    return {_mm_and_ps(m.v, _mm_set1_ps(-0.0f))};
}
inline F4 flipSign(F4 a, F4 signBit) noexcept {
    return {_mm_xor_ps(a.v, signBit.v)};
}

// c0 + x (c1 + x (c2 + ...)).
inline F4 horner(F4, float c) noexcept {
    return splat(c);
}
template <class... Rest>
inline F4 horner(F4 x, float c, Rest... rest) noexcept {
    return splat(c) + x * horner(x, rest...);
}

// 2^n for integer lanes n in [-126, 127], exactly.
inline F4 pow2i(__m128i n) noexcept {
    return fromBits(_mm_slli_epi32(_mm_add_epi32(n, splatInt(127)), 23));
}
// p * 2^n for n in [-252, 254] in two exact steps, so that the only rounding (to a denormal,
// to zero or to infinity) is the last one.
inline F4 scale(F4 p, __m128i n) noexcept {
    __m128i const half = _mm_srai_epi32(n, 1);
    return p * pow2i(half) * pow2i(_mm_sub_epi32(n, half));
}

// x = 2^e * m with m in [sqrt(1/2), sqrt(2)), for positive finite x (denormals included).
// Other lanes give some finite m in that range and some e.
inline void splitLog(F4 x, F4& e, F4& m) noexcept {
    M4 const tiny = x < splat(0x1p-126f);
    F4 const xs = select(tiny, x * splat(0x1p23f), x);
    __m128i const offset = splatInt(0x3f3504f3); // sqrt(1/2)
    __m128i const ix = _mm_sub_epi32(bits(xs), offset);
    e = toFloat(_mm_srai_epi32(ix, 23)) - select(tiny, splat(23.0f), zero());
    m = fromBits(_mm_add_epi32(_mm_and_si128(ix, splatInt(0x007fffff)), offset));
}

// Two double lanes.
inline __m128d dsplat(double v) noexcept {
    return _mm_set1_pd(v);
}
inline __m128d dadd(__m128d a, __m128d b) noexcept {
    return _mm_add_pd(a, b);
}
inline __m128d dmul(__m128d a, __m128d b) noexcept {
    return _mm_mul_pd(a, b);
}
// z = y (e + log2 m) in double precision for two lanes, m in [sqrt(1/2), sqrt(2)), e an
// integer, +-infinity or NaN; relative error 7e-10, then limited to [-200, 200] (NaN kept).
inline __m128d powExponent(__m128d m, __m128d e, __m128d y) noexcept {
    __m128d const one = dsplat(1.0);
    __m128d const s = _mm_div_pd(_mm_sub_pd(m, one), dadd(m, one));
    __m128d const s2 = dmul(s, s);
    // log2((1 + s) / (1 - s)) on |s| <= 3 - 2 sqrt(2), relative error 6.9e-10.
    __m128d const inner = dadd(
        dadd(dsplat(2.8853900797870704), dmul(s2, dsplat(0.9617988481452127))),
        dmul(dmul(s2, s2), dadd(dsplat(0.5767143497885131), dmul(s2, dsplat(0.4317365422065046)))));
    __m128d const z = dmul(y, dadd(e, dmul(s, inner)));
    // Beyond +-200 the float result is 0 or infinity. NaN stays NaN (second operand).
    return _mm_min_pd(dsplat(200.0), _mm_max_pd(dsplat(-200.0), z));
}
// z - n for two lanes of |z| <= 200 and n the nearest integer to z, whose bits `rounded` holds
// in its low word.
inline __m128d fractionOf(__m128d z, __m128d& rounded) noexcept {
    __m128d const shift = dsplat(0x1.8p52);
    rounded = dadd(z, shift);
    return _mm_sub_pd(z, _mm_sub_pd(rounded, shift));
}

// 2^f for f in [-1/2, 1/2] (a little more at rounding boundaries), relative error 2.6e-9.
inline F4 exp2Reduced(F4 f) noexcept {
    F4 const f2 = f * f;
    F4 const high = (splat(0.009617692790925503f) + f * splat(0.0013406643411144614f)) +
                    f2 * splat(0.00015594677824992687f);
    F4 const mid = splat(0.24022652208805084f) + f * splat(0.055503103882074356f);
    return (splat(1.0f) + f * splat(0.6931472420692444f)) + f2 * (mid + f2 * high);
}

// x reduced by multiples of pi/2: x = k pi/2 + r, |r| <= pi/4 (a little more at rounding
// boundaries), with the absolute error of r below 4e-8 for |k| < 8192.
inline void reduceQuarter(F4 x, F4& r, __m128i& k) noexcept {
    k = roundToInt(x * splat(0.636619746685028f));
    F4 const kf = toFloat(k);
    // pi/2 in three parts; the first two have few enough bits that k times them is exact.
    r = ((x - kf * splat(1.5703125f)) - kf * splat(0.0004837512969970703f)) -
        kf * splat(7.549790126404332e-08f);
}
// sin r and cos r for |r| <= pi/4 + 1e-6, absolute errors below 5e-9 before rounding.
inline F4 sinPoly(F4 r, F4 r2) noexcept {
    return r +
           r * r2 * horner(r2, -0.16666650772094727f, 0.00833197869360447f, -0.000194956359337084f);
}
inline F4 cosPoly(F4 r2) noexcept {
    return splat(1.0f) - splat(0.5f) * r2 +
           r2 * r2 *
               horner(r2, 0.04166664555668831f, -0.001388736767694354f, 2.4438451873720624e-05f);
}
// sin or cos of x from its reduction: quadrant q = k (sin) or k + 1 (cos).
inline F4 quadrantValue(F4 s, F4 c, __m128i q) noexcept {
    M4 const odd{_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(q, splatInt(1)), splatInt(1)))};
    F4 const sign = fromBits(_mm_slli_epi32(_mm_and_si128(q, splatInt(2)), 30));
    return flipSign(select(odd, c, s), sign);
}
// Lanes beyond +-12800 (and infinities) leave the reduction's exact range.
inline M4 reductionTooFar(F4 x) noexcept {
    return abs(x) > splat(12800.0f);
}
template <class F>
inline F4 lanewise(F4 a, F f) noexcept {
    alignas(16) float v[4];
    _mm_store_ps(v, a.v);
    for (float& x : v)
        x = f(x);
    return {_mm_load_ps(v)};
}

} // namespace detail

// Real cube root; the sign is kept. Relative error <= 2 ulp for all finite x, denormals
// included. +-0, +-infinity and NaN are returned unchanged.
inline F4 cbrt(F4 x) noexcept {
    using namespace detail;
    F4 const ax = abs(x);
    M4 const tiny = ax < splat(0x1p-126f);
    F4 const as = select(tiny, ax * splat(0x1p24f), ax);
    __m128i const b = bits(as);
    // ax = 2^E * mantissa, E in [-150, 127]; k = E + 153 = 3 q + rem with rem in {0, 1, 2}.
    __m128i const k = _mm_sub_epi32(_mm_add_epi32(_mm_srli_epi32(b, 23), splatInt(153 - 127)),
                                    _mm_and_si128(_mm_castps_si128(tiny.v), splatInt(24)));
    __m128i const q = _mm_cvttps_epi32((toFloat(k) * splat(1.0f / 3.0f) + splat(0.1f)).v);
    __m128i const rem = _mm_sub_epi32(k, _mm_add_epi32(q, _mm_add_epi32(q, q)));
    // y = mantissa * 2^rem in [1, 8); cbrt(ax) = cbrt(y) * 2^(q - 51).
    __m128i const mant = _mm_and_si128(b, splatInt(0x007fffff));
    F4 const m = fromBits(_mm_or_si128(mant, splatInt(0x3f800000)));
    F4 const y =
        fromBits(_mm_or_si128(mant, _mm_slli_epi32(_mm_add_epi32(rem, splatInt(127)), 23)));
    M4 const rem1{_mm_castsi128_ps(_mm_cmpeq_epi32(rem, splatInt(1)))};
    M4 const rem2{_mm_castsi128_ps(_mm_cmpeq_epi32(rem, splatInt(2)))};
    // cbrt(m) on [1, 2) to 6.4e-4, times the cube root of 2^rem.
    F4 const r0 = horner(m, 0.6215136051177979f, 0.43944185972213745f, -0.06031940132379532f) *
                  select(rem1, splat(1.2599210739135742f),
                         select(rem2, splat(1.587401032447815f), splat(1.0f)));
    // One Halley step, written as a correction so that it stays accurate.
    F4 const r3 = r0 * r0 * r0;
    F4 const r = r0 - r0 * (r3 - y) / (r3 + r3 + y);
    F4 const result = copysign(r * pow2i(_mm_sub_epi32(q, splatInt(51))), x);
    return select(finite(x) & (x != zero()), result, x);
}

// Base-2 logarithm. Absolute error <= 2e-7 for x in [0.5, 2], relative error <= 2 ulp for
// other positive finite x, denormals included; exact at powers of two. log2(+-0) = -infinity,
// log2(+infinity) = +infinity, x < 0 gives NaN, NaN is returned unchanged.
inline F4 log2(F4 x) noexcept {
    using namespace detail;
    F4 e, m;
    splitLog(x, e, m);
    F4 const one = splat(1.0f);
    F4 const s = (m - one) / (m + one);
    F4 const s2 = s * s;
    // log2((1 + s) / (1 - s)) on |s| <= 3 - 2 sqrt(2), relative error 7e-10.
    F4 const l = s * horner(s2, 2.885390043258667f, 0.9617988467216492f, 0.5767146348953247f,
                            0.4317307770252228f);
    F4 const inf = splat(INFINITY);
    F4 const special = select(x == zero(), -inf, select(x < zero(), splat(NAN), x));
    return select((x > zero()) & (x < inf), e + l, special);
}

// 2 raised to x. Relative error <= 2 ulp, denormal results included (never flushed); exact
// at integers.
// Overflow gives +infinity, underflow 0, NaN stays NaN.
inline F4 exp2(F4 x) noexcept {
    using namespace detail;
    F4 const xc = min(max(x, splat(-151.0f)), splat(128.0f)); // NaN kept
    __m128i const n = roundToInt(xc);
    F4 const f = xc - toFloat(n); // exact, in [-1/2, 1/2]
    return scale(exp2Reduced(f), n);
}

// e raised to x. Relative error <= 2 ulp, denormal results included (never flushed).
// Overflow gives +infinity, underflow 0, NaN stays NaN.
inline F4 exp(F4 x) noexcept {
    using namespace detail;
    F4 const xc = min(max(x, splat(-104.0f)), splat(89.0f)); // NaN kept
    __m128i const n = roundToInt(xc * splat(1.4426950216293335f));
    F4 const nf = toFloat(n);
    // x - n ln 2 with ln 2 in two parts; n times the first is exact.
    F4 const r = (xc - nf * splat(0.693359375f)) - nf * splat(-0.00021219444170128554f);
    // e^r on |r| <= ln(2) / 2, relative error 2.6e-9.
    F4 const p = splat(1.0f) + r * horner(r, 1.0f, 0.5000000596046448f, 0.16666366159915924f,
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
inline F4 pow(F4 x, F4 y) noexcept {
    using namespace detail;
    F4 e, m;
    splitLog(x, e, m);
    // Lanes of 0, +infinity, NaN or below 0 get e = -infinity, +infinity or NaN.
    F4 const inf = splat(INFINITY);
    M4 const notPositive{_mm_cmpnge_ps(x.v, _mm_setzero_ps())};
    e += F4{_mm_or_ps(_mm_or_ps(_mm_and_ps((x == zero()).v, _mm_set1_ps(-INFINITY)),
                                _mm_and_ps((x == inf).v, inf.v)),
                      _mm_and_ps(notPositive.v, _mm_set1_ps(NAN)))};
    __m128d roundedLow, roundedHigh;
    __m128d const fLow = fractionOf(
        powExponent(_mm_cvtps_pd(m.v), _mm_cvtps_pd(e.v), _mm_cvtps_pd(y.v)), roundedLow);
    __m128d const fHigh = fractionOf(powExponent(_mm_cvtps_pd(_mm_movehl_ps(m.v, m.v)),
                                                 _mm_cvtps_pd(_mm_movehl_ps(e.v, e.v)),
                                                 _mm_cvtps_pd(_mm_movehl_ps(y.v, y.v))),
                                     roundedHigh);
    F4 const f{_mm_movelh_ps(_mm_cvtpd_ps(fLow), _mm_cvtpd_ps(fHigh))};
    __m128i const n = _mm_castps_si128(_mm_shuffle_ps(
        _mm_castpd_ps(roundedLow), _mm_castpd_ps(roundedHigh), _MM_SHUFFLE(2, 0, 2, 0)));
    F4 const r = scale(exp2Reduced(f), n);
    return select((y == zero()) | (x == splat(1.0f)), splat(1.0f), r);
}

// The angle of (x, y) in [-pi, pi], as std::atan2(y, x): absolute error <= 2e-7 in every
// quadrant, infinities as std::atan2 (pi/4 and 3 pi/4 multiples where both are infinite), and
// signed zeros as std::atan2 ((+-0, +0) gives +-0, (+-0, -0) gives +-pi). NaN in gives NaN.
inline F4 atan2(F4 y, F4 x) noexcept {
    using namespace detail;
    F4 const ax = abs(x);
    F4 const ay = abs(y);
    F4 const inf = splat(INFINITY);
    F4 const one = splat(1.0f);
    M4 const bothInf = (ax == inf) & (ay == inf);
    M4 const steep = ay > ax;
    F4 const num = select(bothInf, one, select(steep, ax, ay));
    F4 const larger = select(steep, ay, ax);
    F4 const den = select(bothInf | (larger == zero()), one, larger);
    F4 const t = num / den; // in [0, 1]
    F4 const t2 = t * t;
    // atan(t) - t on [0, 1], absolute error 1.7e-8.
    F4 const w = t * t2 *
                 horner(t2, -0.3333333134651184f, 0.1999981850385666f, -0.14280587434768677f,
                        0.11050605028867722f, -0.0872272402048111f, 0.06386841833591461f,
                        -0.037423089146614075f, 0.014417611062526703f, -0.00260259211063385f);
    // angle = base + sigma atan(t): base 0, pi/2 or pi (sign bit of x), sigma -1 where the
    // angle runs back from the base.
    M4 const negX{_mm_castsi128_ps(_mm_srai_epi32(bits(x), 31))};
    F4 const sigma = signBits(M4{_mm_xor_ps(steep.v, negX.v)});
    F4 const baseHigh =
        select(steep, splat(1.5707963705062866f), select(negX, splat(3.1415927410125732f), zero()));
    F4 const baseLow = select(steep, splat(-4.371138828673793e-08f),
                              select(negX, splat(-8.742277657347586e-08f), zero()));
    F4 const st = flipSign(t, sigma);
    F4 const sum = baseHigh + st;
    F4 const sumError = (baseHigh - sum) + st; // exact: |baseHigh| >= |st| or baseHigh = 0
    F4 const angle = sum + (sumError + (flipSign(w, sigma) + baseLow));
    return copysign(angle, y);
}

// Sine and cosine of x (radians): absolute error <= 2e-7 for |x| <= 1e4 (and to 12800);
// beyond, the library's float functions lane by lane. NaN and infinities give NaN.
inline void sincos(F4 x, F4& s, F4& c) noexcept {
    using namespace detail;
    F4 r;
    __m128i k;
    reduceQuarter(x, r, k);
    F4 const r2 = r * r;
    F4 const sr = sinPoly(r, r2);
    F4 const cr = cosPoly(r2);
    s = quadrantValue(sr, cr, k);
    c = quadrantValue(sr, cr, _mm_add_epi32(k, splatInt(1)));
    M4 const far = reductionTooFar(x);
    if (any(far)) {
        s = select(far, lanewise(x, [](float v) { return std::sin(v); }), s);
        c = select(far, lanewise(x, [](float v) { return std::cos(v); }), c);
    }
}

} // namespace corvane::simd
