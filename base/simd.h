// Four float lanes at a time on the SSE2 instructions every x86-64 processor has. `F4` holds four
// values, `M4` four lane conditions (all bits set or clear). Every operation acts lane by lane
// and gives in each lane exactly what the scalar operation named in its comment gives on that
// lane's value: IEEE single precision, round to nearest, no fast-math shortcuts.
#pragma once

#include <cstdint>
#include <emmintrin.h>

namespace corvane::simd {

struct F4 {
    __m128 v;
};

struct M4 {
    __m128 v;
};

inline F4 splat(float x) noexcept {
    return {_mm_set1_ps(x)};
}
inline F4 zero() noexcept {
    return {_mm_setzero_ps()};
}
// Four consecutive floats; no alignment needed.
inline F4 load(float const* p) noexcept {
    return {_mm_loadu_ps(p)};
}
inline void store(float* p, F4 a) noexcept {
    _mm_storeu_ps(p, a.v);
}
// Lane i of `a`.
inline float lane(F4 a, int i) noexcept {
    alignas(16) float v[4];
    _mm_store_ps(v, a.v);
    return v[i & 3];
}

inline F4 operator+(F4 a, F4 b) noexcept {
    return {_mm_add_ps(a.v, b.v)};
}
inline F4 operator-(F4 a, F4 b) noexcept {
    return {_mm_sub_ps(a.v, b.v)};
}
inline F4 operator*(F4 a, F4 b) noexcept {
    return {_mm_mul_ps(a.v, b.v)};
}
inline F4 operator/(F4 a, F4 b) noexcept {
    return {_mm_div_ps(a.v, b.v)};
}
inline F4 operator-(F4 a) noexcept {
    return {_mm_xor_ps(a.v, _mm_set1_ps(-0.0f))};
}
inline F4& operator+=(F4& a, F4 b) noexcept {
    return a = a + b;
}
inline F4& operator-=(F4& a, F4 b) noexcept {
    return a = a - b;
}
inline F4& operator*=(F4& a, F4 b) noexcept {
    return a = a * b;
}

// Comparisons are false in a lane where either value is NaN, except !=, which is true there.
inline M4 operator<(F4 a, F4 b) noexcept {
    return {_mm_cmplt_ps(a.v, b.v)};
}
inline M4 operator<=(F4 a, F4 b) noexcept {
    return {_mm_cmple_ps(a.v, b.v)};
}
inline M4 operator>(F4 a, F4 b) noexcept {
    return {_mm_cmpgt_ps(a.v, b.v)};
}
inline M4 operator>=(F4 a, F4 b) noexcept {
    return {_mm_cmpge_ps(a.v, b.v)};
}
inline M4 operator==(F4 a, F4 b) noexcept {
    return {_mm_cmpeq_ps(a.v, b.v)};
}
inline M4 operator!=(F4 a, F4 b) noexcept {
    return {_mm_cmpneq_ps(a.v, b.v)};
}

inline M4 operator&(M4 a, M4 b) noexcept {
    return {_mm_and_ps(a.v, b.v)};
}
inline M4 operator|(M4 a, M4 b) noexcept {
    return {_mm_or_ps(a.v, b.v)};
}
inline M4 operator!(M4 a) noexcept {
    return {_mm_xor_ps(a.v, _mm_castsi128_ps(_mm_set1_epi32(-1)))};
}
inline M4 allLanes(bool on) noexcept {
    return {_mm_castsi128_ps(_mm_set1_epi32(on ? -1 : 0))};
}
// True when the condition holds in at least one lane, in every lane.
inline bool any(M4 m) noexcept {
    return _mm_movemask_ps(m.v) != 0;
}
inline bool all(M4 m) noexcept {
    return _mm_movemask_ps(m.v) == 0xf;
}

// m ? a : b, lane by lane.
inline F4 select(M4 m, F4 a, F4 b) noexcept {
    return {_mm_or_ps(_mm_and_ps(m.v, a.v), _mm_andnot_ps(m.v, b.v))};
}

// std::min(a, b) and std::max(a, b): `a` whenever the comparison is false (NaN included).
inline F4 min(F4 a, F4 b) noexcept {
    return {_mm_min_ps(b.v, a.v)};
}
inline F4 max(F4 a, F4 b) noexcept {
    return {_mm_max_ps(b.v, a.v)};
}
// std::clamp(x, lo, hi) for lo <= hi: min(max(x, lo), hi) as written with std::min/std::max.
inline F4 clamp(F4 x, F4 lo, F4 hi) noexcept {
    return min(max(x, lo), hi);
}

// std::fabs and std::copysign(magnitude, sign).
inline F4 abs(F4 a) noexcept {
    return {_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)};
}
inline F4 copysign(F4 magnitude, F4 sign) noexcept {
    __m128 const s = _mm_set1_ps(-0.0f);
    return {_mm_or_ps(_mm_andnot_ps(s, magnitude.v), _mm_and_ps(s, sign.v))};
}
// std::sqrt, correctly rounded.
inline F4 sqrt(F4 a) noexcept {
    return {_mm_sqrt_ps(a.v)};
}

// corvane::isFinite: the exponent bits are not all ones.
inline M4 finite(F4 a) noexcept {
    __m128i const e = _mm_set1_epi32(0x7f800000);
    __m128i const bits = _mm_and_si128(_mm_castps_si128(a.v), e);
    return !M4{_mm_castsi128_ps(_mm_cmpeq_epi32(bits, e))};
}

// std::floor. Lanes of magnitude 2^23 or more, and NaN, are returned unchanged; a negative
// value that rounds up to zero gives -0, as std::floor does.
inline F4 floor(F4 a) noexcept {
    __m128 const big = _mm_set1_ps(8388608.0f);
    __m128 const t = _mm_cvtepi32_ps(_mm_cvttps_epi32(a.v));
    __m128 const down = _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, a.v), _mm_set1_ps(1.0f)));
    __m128 const signed0 = _mm_or_ps(down, _mm_and_ps(a.v, _mm_set1_ps(-0.0f)));
    __m128 const small = _mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v), big);
    return {_mm_or_ps(_mm_and_ps(small, signed0), _mm_andnot_ps(small, a.v))};
}

// Four values with three channels each, in lanes (channel r of pixels 0 to 3 in r, and so on).
struct C4 {
    F4 r, g, b;
};

inline C4 splat(float r, float g, float b) noexcept {
    return {splat(r), splat(g), splat(b)};
}
inline C4 select(M4 m, C4 a, C4 b) noexcept {
    return {select(m, a.r, b.r), select(m, a.g, b.g), select(m, a.b, b.b)};
}
// True in the lanes whose three channels are all finite.
inline M4 finite(C4 const& c) noexcept {
    return finite(c.r) & finite(c.g) & finite(c.b);
}

// Four pixels of four floats (r, g, b, a) from p[0..15] into lanes, and back.
inline void loadPixels(float const* p, F4& r, F4& g, F4& b, F4& a) noexcept {
    __m128 x0 = _mm_loadu_ps(p);
    __m128 x1 = _mm_loadu_ps(p + 4);
    __m128 x2 = _mm_loadu_ps(p + 8);
    __m128 x3 = _mm_loadu_ps(p + 12);
    _MM_TRANSPOSE4_PS(x0, x1, x2, x3);
    r = {x0};
    g = {x1};
    b = {x2};
    a = {x3};
}
inline void storePixels(float* p, F4 r, F4 g, F4 b, F4 a) noexcept {
    __m128 x0 = r.v;
    __m128 x1 = g.v;
    __m128 x2 = b.v;
    __m128 x3 = a.v;
    _MM_TRANSPOSE4_PS(x0, x1, x2, x3);
    _mm_storeu_ps(p, x0);
    _mm_storeu_ps(p + 4, x1);
    _mm_storeu_ps(p + 8, x2);
    _mm_storeu_ps(p + 12, x3);
}

} // namespace corvane::simd
