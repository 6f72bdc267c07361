// Float lanes for the per-pixel passes, on the vector instructions of one instruction-set level:
// 4 lanes of SSE2 (every x86-64 processor) or 8 lanes of AVX2. A file that includes this header
// is compiled once per level, with CORVANE_LEVEL naming the level (sse2 or avx2) and that
// level's target flags; everything it defines lives in the namespace corvane::CORVANE_LEVEL, so
// the copies of different levels never share a symbol.
//
// `F` holds `lanes` floats, `M` as many lane conditions (all bits set or clear), `I` as many
// 32-bit integers. Every operation acts lane by lane and gives in each lane exactly what the
// scalar operation named in its comment gives on that lane's value: IEEE single precision, round
// to nearest, no fast-math shortcuts, no fused multiply-add. So every level gives the same bits.
#pragma once

#include <cstdint>
#include <immintrin.h>

#if !defined(CORVANE_LEVEL)
#error "lane code is compiled once per instruction-set level: define CORVANE_LEVEL as sse2 or avx2"
#endif
#if defined(__FMA__) || defined(__FMA4__)
#error "lane code must be compiled without fused multiply-add"
#endif

#if defined(__AVX2__)
#define CORVANE_LANES 8
#else
#define CORVANE_LANES 4
#endif

namespace corvane::CORVANE_LEVEL::simd {

inline constexpr int lanes = CORVANE_LANES;

#if CORVANE_LANES == 8
using RawF = __m256;
using RawI = __m256i;
#else
using RawF = __m128;
using RawI = __m128i;
#endif

struct F {
    RawF v;
};

struct M {
    RawF v;
};

struct I {
    RawI v;
};

#if CORVANE_LANES == 8

inline F splat(float x) noexcept {
    return {_mm256_set1_ps(x)};
}
inline F zero() noexcept {
    return {_mm256_setzero_ps()};
}
// `lanes` consecutive floats; no alignment needed.
inline F load(float const* p) noexcept {
    return {_mm256_loadu_ps(p)};
}
inline void store(float* p, F a) noexcept {
    _mm256_storeu_ps(p, a.v);
}
inline F operator+(F a, F b) noexcept {
    return {_mm256_add_ps(a.v, b.v)};
}
inline F operator-(F a, F b) noexcept {
    return {_mm256_sub_ps(a.v, b.v)};
}
inline F operator*(F a, F b) noexcept {
    return {_mm256_mul_ps(a.v, b.v)};
}
inline F operator/(F a, F b) noexcept {
    return {_mm256_div_ps(a.v, b.v)};
}
inline F operator-(F a) noexcept {
    return {_mm256_xor_ps(a.v, _mm256_set1_ps(-0.0f))};
}
// Comparisons are false in a lane where either value is NaN, except !=, which is true there.
inline M operator<(F a, F b) noexcept {
    return {_mm256_cmp_ps(a.v, b.v, _CMP_LT_OQ)};
}
inline M operator<=(F a, F b) noexcept {
    return {_mm256_cmp_ps(a.v, b.v, _CMP_LE_OQ)};
}
inline M operator>(F a, F b) noexcept {
    return {_mm256_cmp_ps(a.v, b.v, _CMP_GT_OQ)};
}
inline M operator>=(F a, F b) noexcept {
    return {_mm256_cmp_ps(a.v, b.v, _CMP_GE_OQ)};
}
inline M operator==(F a, F b) noexcept {
    return {_mm256_cmp_ps(a.v, b.v, _CMP_EQ_OQ)};
}
inline M operator!=(F a, F b) noexcept {
    return {_mm256_cmp_ps(a.v, b.v, _CMP_NEQ_UQ)};
}
// !(a >= b): true where a < b or either is NaN.
inline M notGreaterEqual(F a, F b) noexcept {
    return {_mm256_cmp_ps(a.v, b.v, _CMP_NGE_UQ)};
}
inline M operator&(M a, M b) noexcept {
    return {_mm256_and_ps(a.v, b.v)};
}
inline M operator|(M a, M b) noexcept {
    return {_mm256_or_ps(a.v, b.v)};
}
inline M operator!(M a) noexcept {
    return {_mm256_xor_ps(a.v, _mm256_castsi256_ps(_mm256_set1_epi32(-1)))};
}
inline M allLanes(bool on) noexcept {
    return {_mm256_castsi256_ps(_mm256_set1_epi32(on ? -1 : 0))};
}
// Bit i set when the condition holds in lane i.
inline int bitsOf(M m) noexcept {
    return _mm256_movemask_ps(m.v);
}
// m ? a : b, lane by lane: one blend by the mask's sign bits, which every lane mask has set in
// all its bits or in none, so the same bits as the masking of the other levels.
inline F select(M m, F a, F b) noexcept {
    return {_mm256_blendv_ps(b.v, a.v, m.v)};
}
// std::min(a, b) and std::max(a, b): `a` whenever the comparison is false (NaN included).
inline F min(F a, F b) noexcept {
    return {_mm256_min_ps(b.v, a.v)};
}
inline F max(F a, F b) noexcept {
    return {_mm256_max_ps(b.v, a.v)};
}
// std::fabs and std::copysign(magnitude, sign).
inline F abs(F a) noexcept {
    return {_mm256_andnot_ps(_mm256_set1_ps(-0.0f), a.v)};
}
inline F copysign(F magnitude, F sign) noexcept {
    RawF const s = _mm256_set1_ps(-0.0f);
    return {_mm256_or_ps(_mm256_andnot_ps(s, magnitude.v), _mm256_and_ps(s, sign.v))};
}
// std::sqrt, correctly rounded.
inline F sqrt(F a) noexcept {
    return {_mm256_sqrt_ps(a.v)};
}

// Integer lanes.
inline I splatInt(int v) noexcept {
    return {_mm256_set1_epi32(v)};
}
inline I bits(F a) noexcept {
    return {_mm256_castps_si256(a.v)};
}
inline F fromBits(I i) noexcept {
    return {_mm256_castsi256_ps(i.v)};
}
inline M maskOf(I i) noexcept {
    return {_mm256_castsi256_ps(i.v)};
}
inline I operator+(I a, I b) noexcept {
    return {_mm256_add_epi32(a.v, b.v)};
}
inline I operator-(I a, I b) noexcept {
    return {_mm256_sub_epi32(a.v, b.v)};
}
inline I operator&(I a, I b) noexcept {
    return {_mm256_and_si256(a.v, b.v)};
}
inline I operator|(I a, I b) noexcept {
    return {_mm256_or_si256(a.v, b.v)};
}
inline I operator^(I a, I b) noexcept {
    return {_mm256_xor_si256(a.v, b.v)};
}
inline M equal(I a, I b) noexcept {
    return {_mm256_castsi256_ps(_mm256_cmpeq_epi32(a.v, b.v))};
}
template <int n>
inline I shiftLeft(I a) noexcept {
    return {_mm256_slli_epi32(a.v, n)};
}
template <int n>
inline I shiftRight(I a) noexcept {
    return {_mm256_srli_epi32(a.v, n)};
}
template <int n>
inline I shiftRightArithmetic(I a) noexcept {
    return {_mm256_srai_epi32(a.v, n)};
}
// static_cast<float> of each integer.
inline F toFloat(I i) noexcept {
    return {_mm256_cvtepi32_ps(i.v)};
}
// The nearest integer (ties to even); NaN and out-of-range lanes give INT_MIN.
inline I roundToInt(F a) noexcept {
    return {_mm256_cvtps_epi32(a.v)};
}
// Rounded toward zero; NaN and out-of-range lanes give INT_MIN.
inline I truncateToInt(F a) noexcept {
    return {_mm256_cvttps_epi32(a.v)};
}

#else

inline F splat(float x) noexcept {
    return {_mm_set1_ps(x)};
}
inline F zero() noexcept {
    return {_mm_setzero_ps()};
}
// `lanes` consecutive floats; no alignment needed.
inline F load(float const* p) noexcept {
    return {_mm_loadu_ps(p)};
}
inline void store(float* p, F a) noexcept {
    _mm_storeu_ps(p, a.v);
}
inline F operator+(F a, F b) noexcept {
    return {_mm_add_ps(a.v, b.v)};
}
inline F operator-(F a, F b) noexcept {
    return {_mm_sub_ps(a.v, b.v)};
}
inline F operator*(F a, F b) noexcept {
    return {_mm_mul_ps(a.v, b.v)};
}
inline F operator/(F a, F b) noexcept {
    return {_mm_div_ps(a.v, b.v)};
}
inline F operator-(F a) noexcept {
    return {_mm_xor_ps(a.v, _mm_set1_ps(-0.0f))};
}
// Comparisons are false in a lane where either value is NaN, except !=, which is true there.
inline M operator<(F a, F b) noexcept {
    return {_mm_cmplt_ps(a.v, b.v)};
}
inline M operator<=(F a, F b) noexcept {
    return {_mm_cmple_ps(a.v, b.v)};
}
inline M operator>(F a, F b) noexcept {
    return {_mm_cmpgt_ps(a.v, b.v)};
}
inline M operator>=(F a, F b) noexcept {
    return {_mm_cmpge_ps(a.v, b.v)};
}
inline M operator==(F a, F b) noexcept {
    return {_mm_cmpeq_ps(a.v, b.v)};
}
inline M operator!=(F a, F b) noexcept {
    return {_mm_cmpneq_ps(a.v, b.v)};
}
// !(a >= b): true where a < b or either is NaN.
inline M notGreaterEqual(F a, F b) noexcept {
    return {_mm_cmpnge_ps(a.v, b.v)};
}
inline M operator&(M a, M b) noexcept {
    return {_mm_and_ps(a.v, b.v)};
}
inline M operator|(M a, M b) noexcept {
    return {_mm_or_ps(a.v, b.v)};
}
inline M operator!(M a) noexcept {
    return {_mm_xor_ps(a.v, _mm_castsi128_ps(_mm_set1_epi32(-1)))};
}
inline M allLanes(bool on) noexcept {
    return {_mm_castsi128_ps(_mm_set1_epi32(on ? -1 : 0))};
}
// Bit i set when the condition holds in lane i.
inline int bitsOf(M m) noexcept {
    return _mm_movemask_ps(m.v);
}
// m ? a : b, lane by lane.
inline F select(M m, F a, F b) noexcept {
    return {_mm_or_ps(_mm_and_ps(m.v, a.v), _mm_andnot_ps(m.v, b.v))};
}
// std::min(a, b) and std::max(a, b): `a` whenever the comparison is false (NaN included).
inline F min(F a, F b) noexcept {
    return {_mm_min_ps(b.v, a.v)};
}
inline F max(F a, F b) noexcept {
    return {_mm_max_ps(b.v, a.v)};
}
// std::fabs and std::copysign(magnitude, sign).
inline F abs(F a) noexcept {
    return {_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)};
}
inline F copysign(F magnitude, F sign) noexcept {
    RawF const s = _mm_set1_ps(-0.0f);
    return {_mm_or_ps(_mm_andnot_ps(s, magnitude.v), _mm_and_ps(s, sign.v))};
}
// std::sqrt, correctly rounded.
inline F sqrt(F a) noexcept {
    return {_mm_sqrt_ps(a.v)};
}

// Integer lanes.
inline I splatInt(int v) noexcept {
    return {_mm_set1_epi32(v)};
}
inline I bits(F a) noexcept {
    return {_mm_castps_si128(a.v)};
}
inline F fromBits(I i) noexcept {
    return {_mm_castsi128_ps(i.v)};
}
inline M maskOf(I i) noexcept {
    return {_mm_castsi128_ps(i.v)};
}
inline I operator+(I a, I b) noexcept {
    return {_mm_add_epi32(a.v, b.v)};
}
inline I operator-(I a, I b) noexcept {
    return {_mm_sub_epi32(a.v, b.v)};
}
inline I operator&(I a, I b) noexcept {
    return {_mm_and_si128(a.v, b.v)};
}
inline I operator|(I a, I b) noexcept {
    return {_mm_or_si128(a.v, b.v)};
}
inline I operator^(I a, I b) noexcept {
    return {_mm_xor_si128(a.v, b.v)};
}
inline M equal(I a, I b) noexcept {
    return {_mm_castsi128_ps(_mm_cmpeq_epi32(a.v, b.v))};
}
template <int n>
inline I shiftLeft(I a) noexcept {
    return {_mm_slli_epi32(a.v, n)};
}
template <int n>
inline I shiftRight(I a) noexcept {
    return {_mm_srli_epi32(a.v, n)};
}
template <int n>
inline I shiftRightArithmetic(I a) noexcept {
    return {_mm_srai_epi32(a.v, n)};
}
// static_cast<float> of each integer.
inline F toFloat(I i) noexcept {
    return {_mm_cvtepi32_ps(i.v)};
}
// The nearest integer (ties to even); NaN and out-of-range lanes give INT_MIN.
inline I roundToInt(F a) noexcept {
    return {_mm_cvtps_epi32(a.v)};
}
// Rounded toward zero; NaN and out-of-range lanes give INT_MIN.
inline I truncateToInt(F a) noexcept {
    return {_mm_cvttps_epi32(a.v)};
}

#endif

// Lane i of `a`.
inline float lane(F a, int i) noexcept {
    alignas(32) float v[lanes];
    store(v, a);
    return v[i & (lanes - 1)];
}

inline F& operator+=(F& a, F b) noexcept {
    return a = a + b;
}
inline F& operator-=(F& a, F b) noexcept {
    return a = a - b;
}
inline F& operator*=(F& a, F b) noexcept {
    return a = a * b;
}

// True when the condition holds in at least one lane, in every lane.
inline bool any(M m) noexcept {
    return bitsOf(m) != 0;
}
inline bool all(M m) noexcept {
    return bitsOf(m) == (1 << lanes) - 1;
}

// std::clamp(x, lo, hi) for lo <= hi: min(max(x, lo), hi) as written with std::min/std::max.
inline F clamp(F x, F lo, F hi) noexcept {
    return min(max(x, lo), hi);
}

// corvane::isFinite: the exponent bits are not all ones, that is |a| below infinity (false
// for NaN, as every comparison with NaN).
inline M finite(F a) noexcept {
    return abs(a) < fromBits(splatInt(0x7f800000));
}

// std::floor. Lanes of magnitude 2^23 or more, and NaN, are returned unchanged; a negative
// value that rounds up to zero gives -0, as std::floor does.
inline F floor(F a) noexcept {
#if CORVANE_LANES == 8
    // The processor's rounding down: exact, so the same bits as the steps below.
    return {_mm256_floor_ps(a.v)};
#else
    F const t = toFloat(truncateToInt(a));
    F const down = t - select(t > a, splat(1.0f), zero());
    F const signed0 = fromBits(bits(down) | (bits(a) & bits(splat(-0.0f))));
    M const small = abs(a) < splat(8388608.0f);
    return select(small, signed0, a);
#endif
}

// Values with three channels each, in lanes (channel r of pixels 0 to lanes - 1 in r, and so on).
struct C {
    F r, g, b;
};

inline C splat(float r, float g, float b) noexcept {
    return {splat(r), splat(g), splat(b)};
}
inline C select(M m, C a, C b) noexcept {
    return {select(m, a.r, b.r), select(m, a.g, b.g), select(m, a.b, b.b)};
}
// True in the lanes whose three channels are all finite.
inline M finite(C const& c) noexcept {
    return finite(c.r) & finite(c.g) & finite(c.b);
}

// `lanes` pixels of four floats (r, g, b, a) from p[0 .. 4 lanes) into lanes, and back.
inline void loadPixels(float const* p, F& r, F& g, F& b, F& a) noexcept {
#if CORVANE_LANES == 8
    // Pixel i in the low half and pixel i + 4 in the high half of register i.
    __m256 x0 =
        _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p)), _mm_loadu_ps(p + 16), 1);
    __m256 x1 =
        _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p + 4)), _mm_loadu_ps(p + 20), 1);
    __m256 x2 =
        _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p + 8)), _mm_loadu_ps(p + 24), 1);
    __m256 x3 =
        _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p + 12)), _mm_loadu_ps(p + 28), 1);
    __m256 const t0 = _mm256_unpacklo_ps(x0, x1);
    __m256 const t1 = _mm256_unpacklo_ps(x2, x3);
    __m256 const t2 = _mm256_unpackhi_ps(x0, x1);
    __m256 const t3 = _mm256_unpackhi_ps(x2, x3);
    r = {_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0))};
    g = {_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2))};
    b = {_mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0))};
    a = {_mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2))};
#else
    __m128 x0 = _mm_loadu_ps(p);
    __m128 x1 = _mm_loadu_ps(p + 4);
    __m128 x2 = _mm_loadu_ps(p + 8);
    __m128 x3 = _mm_loadu_ps(p + 12);
    _MM_TRANSPOSE4_PS(x0, x1, x2, x3);
    r = {x0};
    g = {x1};
    b = {x2};
    a = {x3};
#endif
}
inline void storePixels(float* p, F r, F g, F b, F a) noexcept {
#if CORVANE_LANES == 8
    __m256 const t0 = _mm256_unpacklo_ps(r.v, g.v);
    __m256 const t1 = _mm256_unpacklo_ps(b.v, a.v);
    __m256 const t2 = _mm256_unpackhi_ps(r.v, g.v);
    __m256 const t3 = _mm256_unpackhi_ps(b.v, a.v);
    __m256 const p0 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0)); // pixels 0 and 4
    __m256 const p1 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2)); // pixels 1 and 5
    __m256 const p2 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0)); // pixels 2 and 6
    __m256 const p3 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2)); // pixels 3 and 7
    _mm256_storeu_ps(p, _mm256_permute2f128_ps(p0, p1, 0x20));
    _mm256_storeu_ps(p + 8, _mm256_permute2f128_ps(p2, p3, 0x20));
    _mm256_storeu_ps(p + 16, _mm256_permute2f128_ps(p0, p1, 0x31));
    _mm256_storeu_ps(p + 24, _mm256_permute2f128_ps(p2, p3, 0x31));
#else
    __m128 x0 = r.v;
    __m128 x1 = g.v;
    __m128 x2 = b.v;
    __m128 x3 = a.v;
    _MM_TRANSPOSE4_PS(x0, x1, x2, x3);
    _mm_storeu_ps(p, x0);
    _mm_storeu_ps(p + 4, x1);
    _mm_storeu_ps(p + 8, x2);
    _mm_storeu_ps(p + 12, x3);
#endif
}

} // namespace corvane::CORVANE_LEVEL::simd
