// Float lanes for the per-pixel passes, on the vector instructions of one instruction-set level:
// 4 lanes of SSE2 (every x86-64 processor), 8 lanes of AVX2 or 16 lanes of AVX-512 (F, DQ, BW
// and VL). A file that includes this header is compiled once per level, with CORVANE_LEVEL
// naming the level (sse2, avx2 or avx512) and that level's target flags; everything it defines
// lives in the namespace corvane::CORVANE_LEVEL, so the copies of different levels never share
// a symbol.
//
// `F` holds `lanes` floats, `M` as many lane conditions, `I` as many 32-bit integers. Every
// operation acts lane by lane and gives in each lane exactly what the scalar operation named in
// its comment gives on that lane's value: IEEE single precision, round to nearest, no fast-math
// shortcuts, no fused multiply-add. So every level gives the same bits. Only the operations of
// this first layer touch the registers themselves (a condition is a register of all-ones or
// all-zeros lanes up to AVX2, a mask register on AVX-512); everything after it, here and in
// the headers built on it, is written in terms of F, M, I and their operations.
#pragma once

#include <cstdint>
// g++ 12's AVX-512 intrinsics fill unused lanes from a self-initialised variable, which its
// uninitialized warnings report at every call (GCC bug 105593); they are silenced for the
// intrinsics' own lines only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#if !defined(CORVANE_LEVEL)
#error "lane code is compiled once per level: define CORVANE_LEVEL as sse2, avx2 or avx512"
#endif
// With clang, AVX-512 F implies FMA (turning FMA off turns AVX-512 off with it): there the
// AVX-512 level relies on -ffp-contract=off, and the disassembly test checks that the bundle
// holds no fused instruction.
#if defined(__FMA4__) || (defined(__FMA__) && !(defined(__clang__) && defined(__AVX512F__)))
#error "lane code must be compiled without fused multiply-add"
#endif

#if defined(CORVANE_EMULATED_AVX512)
// A test build of the AVX-512 level for processors without it: the AVX-512 operations below
// are worked out on AVX2 instructions.
#include "base/simd_emulated_avx512.h"
#endif

#if defined(__AVX512F__) || defined(CORVANE_EMULATED_AVX512)
#define CORVANE_LANES 16
#elif defined(__AVX2__)
#define CORVANE_LANES 8
#else
#define CORVANE_LANES 4
#endif

namespace corvane::CORVANE_LEVEL::simd {

inline constexpr int lanes = CORVANE_LANES;

#if CORVANE_LANES == 16
using RawF = __m512;
using RawI = __m512i;
#elif CORVANE_LANES == 8
using RawF = __m256;
using RawI = __m256i;
#else
using RawF = __m128;
using RawI = __m128i;
#endif

struct F {
    RawF v;
};

#if CORVANE_LANES == 16
// Bit i of `k` is the condition of lane i.
struct M {
    __mmask16 k;
};
#else
// Lane i all ones where its condition holds, all zeros where it does not.
struct M {
    RawF v;
};
#endif

struct I {
    RawI v;
};

#if CORVANE_LANES == 16

inline F splat(float x) noexcept {
    return {_mm512_set1_ps(x)};
}
inline F zero() noexcept {
    return {_mm512_setzero_ps()};
}
// `lanes` consecutive floats; no alignment needed.
inline F load(float const* p) noexcept {
    return {_mm512_loadu_ps(p)};
}
inline void store(float* p, F a) noexcept {
    _mm512_storeu_ps(p, a.v);
}
inline F operator+(F a, F b) noexcept {
    return {_mm512_add_ps(a.v, b.v)};
}
inline F operator-(F a, F b) noexcept {
    return {_mm512_sub_ps(a.v, b.v)};
}
inline F operator*(F a, F b) noexcept {
    return {_mm512_mul_ps(a.v, b.v)};
}
inline F operator/(F a, F b) noexcept {
    return {_mm512_div_ps(a.v, b.v)};
}
inline F operator-(F a) noexcept {
    return {_mm512_xor_ps(a.v, _mm512_set1_ps(-0.0f))};
}
// Comparisons are false in a lane where either value is NaN, except !=, which is true there.
inline M operator<(F a, F b) noexcept {
    return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_LT_OQ)};
}
inline M operator<=(F a, F b) noexcept {
    return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_LE_OQ)};
}
inline M operator>(F a, F b) noexcept {
    return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_GT_OQ)};
}
inline M operator>=(F a, F b) noexcept {
    return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_GE_OQ)};
}
inline M operator==(F a, F b) noexcept {
    return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_EQ_OQ)};
}
inline M operator!=(F a, F b) noexcept {
    return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_NEQ_UQ)};
}
// !(a >= b): true where a < b or either is NaN.
inline M notGreaterEqual(F a, F b) noexcept {
    return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_NGE_UQ)};
}
inline M operator&(M a, M b) noexcept {
    return {static_cast<__mmask16>(a.k & b.k)};
}
inline M operator|(M a, M b) noexcept {
    return {static_cast<__mmask16>(a.k | b.k)};
}
inline M operator!(M a) noexcept {
    return {static_cast<__mmask16>(~a.k)};
}
inline M allLanes(bool on) noexcept {
    return {static_cast<__mmask16>(on ? 0xffff : 0)};
}
// Bit i set when the condition holds in lane i.
inline int bitsOf(M m) noexcept {
    return m.k;
}
// m ? a : b, lane by lane.
inline F select(M m, F a, F b) noexcept {
    return {_mm512_mask_blend_ps(m.k, b.v, a.v)};
}
// std::min(a, b) and std::max(a, b): `a` whenever the comparison is false (NaN included).
inline F min(F a, F b) noexcept {
    return {_mm512_min_ps(b.v, a.v)};
}
inline F max(F a, F b) noexcept {
    return {_mm512_max_ps(b.v, a.v)};
}
// std::fabs and std::copysign(magnitude, sign).
inline F abs(F a) noexcept {
    return {_mm512_andnot_ps(_mm512_set1_ps(-0.0f), a.v)};
}
inline F copysign(F magnitude, F sign) noexcept {
    RawF const s = _mm512_set1_ps(-0.0f);
    return {_mm512_or_ps(_mm512_andnot_ps(s, magnitude.v), _mm512_and_ps(s, sign.v))};
}
// std::sqrt, correctly rounded.
inline F sqrt(F a) noexcept {
    return {_mm512_sqrt_ps(a.v)};
}

// Integer lanes.
inline I splatInt(int v) noexcept {
    return {_mm512_set1_epi32(v)};
}
inline I bits(F a) noexcept {
    return {_mm512_castps_si512(a.v)};
}
inline F fromBits(I i) noexcept {
    return {_mm512_castsi512_ps(i.v)};
}
// The condition of each lane of `i`, whose lanes are all ones (true) or all zeros (false).
inline M maskOf(I i) noexcept {
    return {_mm512_movepi32_mask(i.v)};
}
// All ones in the lanes where `m` holds, all zeros elsewhere.
inline I maskBits(M m) noexcept {
    return {_mm512_movm_epi32(m.k)};
}
inline I operator+(I a, I b) noexcept {
    return {_mm512_add_epi32(a.v, b.v)};
}
inline I operator-(I a, I b) noexcept {
    return {_mm512_sub_epi32(a.v, b.v)};
}
inline I operator&(I a, I b) noexcept {
    return {_mm512_and_si512(a.v, b.v)};
}
inline I operator|(I a, I b) noexcept {
    return {_mm512_or_si512(a.v, b.v)};
}
inline I operator^(I a, I b) noexcept {
    return {_mm512_xor_si512(a.v, b.v)};
}
inline M equal(I a, I b) noexcept {
    return {_mm512_cmpeq_epi32_mask(a.v, b.v)};
}
template <int n>
inline I shiftLeft(I a) noexcept {
    return {_mm512_slli_epi32(a.v, n)};
}
template <int n>
inline I shiftRight(I a) noexcept {
    return {_mm512_srli_epi32(a.v, n)};
}
template <int n>
inline I shiftRightArithmetic(I a) noexcept {
    return {_mm512_srai_epi32(a.v, n)};
}
// static_cast<float> of each integer.
inline F toFloat(I i) noexcept {
    return {_mm512_cvtepi32_ps(i.v)};
}
// The nearest integer (ties to even); NaN and out-of-range lanes give INT_MIN.
inline I roundToInt(F a) noexcept {
    return {_mm512_cvtps_epi32(a.v)};
}
// Rounded toward zero; NaN and out-of-range lanes give INT_MIN.
inline I truncateToInt(F a) noexcept {
    return {_mm512_cvttps_epi32(a.v)};
}

#elif CORVANE_LANES == 8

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
// The condition of each lane of `i`, whose lanes are all ones (true) or all zeros (false).
inline M maskOf(I i) noexcept {
    return {_mm256_castsi256_ps(i.v)};
}
// All ones in the lanes where `m` holds, all zeros elsewhere.
inline I maskBits(M m) noexcept {
    return {_mm256_castps_si256(m.v)};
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
// The condition of each lane of `i`, whose lanes are all ones (true) or all zeros (false).
inline M maskOf(I i) noexcept {
    return {_mm_castsi128_ps(i.v)};
}
// All ones in the lanes where `m` holds, all zeros elsewhere.
inline I maskBits(M m) noexcept {
    return {_mm_castps_si128(m.v)};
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
    alignas(sizeof(RawF)) float v[lanes];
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
#if CORVANE_LANES == 16
    // x[q] holds pixels 4q to 4q + 3. First the r and g (or b and a) of pixels 0 to 7 and 8 to
    // 15, each channel's eight in one half, then the halves of each channel together.
    __m512 const x0 = _mm512_loadu_ps(p);
    __m512 const x1 = _mm512_loadu_ps(p + 16);
    __m512 const x2 = _mm512_loadu_ps(p + 32);
    __m512 const x3 = _mm512_loadu_ps(p + 48);
    __m512i const rg = _mm512_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28, 1, 5, 9, 13, 17, 21, 25, 29);
    __m512i const ba =
        _mm512_setr_epi32(2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15, 19, 23, 27, 31);
    __m512 const rg0 = _mm512_permutex2var_ps(x0, rg, x1);
    __m512 const ba0 = _mm512_permutex2var_ps(x0, ba, x1);
    __m512 const rg1 = _mm512_permutex2var_ps(x2, rg, x3);
    __m512 const ba1 = _mm512_permutex2var_ps(x2, ba, x3);
    __m512i const low = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
    __m512i const high =
        _mm512_setr_epi32(8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31);
    r = {_mm512_permutex2var_ps(rg0, low, rg1)};
    g = {_mm512_permutex2var_ps(rg0, high, rg1)};
    b = {_mm512_permutex2var_ps(ba0, low, ba1)};
    a = {_mm512_permutex2var_ps(ba0, high, ba1)};
#elif CORVANE_LANES == 8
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
#if CORVANE_LANES == 16
    // The r and g (or b and a) of pixels 0 to 7 and of 8 to 15, each in one register, then
    // four pixels at a time.
    __m512i const low = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
    __m512i const high =
        _mm512_setr_epi32(8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31);
    __m512 const rg0 = _mm512_permutex2var_ps(r.v, low, g.v);
    __m512 const rg1 = _mm512_permutex2var_ps(r.v, high, g.v);
    __m512 const ba0 = _mm512_permutex2var_ps(b.v, low, a.v);
    __m512 const ba1 = _mm512_permutex2var_ps(b.v, high, a.v);
    __m512i const first =
        _mm512_setr_epi32(0, 8, 16, 24, 1, 9, 17, 25, 2, 10, 18, 26, 3, 11, 19, 27);
    __m512i const second =
        _mm512_setr_epi32(4, 12, 20, 28, 5, 13, 21, 29, 6, 14, 22, 30, 7, 15, 23, 31);
    _mm512_storeu_ps(p, _mm512_permutex2var_ps(rg0, first, ba0));
    _mm512_storeu_ps(p + 16, _mm512_permutex2var_ps(rg0, second, ba0));
    _mm512_storeu_ps(p + 32, _mm512_permutex2var_ps(rg1, first, ba1));
    _mm512_storeu_ps(p + 48, _mm512_permutex2var_ps(rg1, second, ba1));
#elif CORVANE_LANES == 8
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
