// The AVX-512 operations of base/simd.h for a test build without AVX-512 (CORVANE_EMULATE_AVX512):
// SIMDe's portable AVX-512 with its native names, and the few operations SIMDe 0.7 lacks made
// here from the two AVX2 halves of a register. Each gives exactly what the AVX-512 instruction
// of the same name gives. Included by base/simd.h only.
#pragma once

#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>

namespace corvane::CORVANE_LEVEL::emulation {

inline simde__m512 cvtepi32_ps(simde__m512i a) noexcept {
    simde__m512i_private const in = simde__m512i_to_private(a);
    simde__m512_private out;
    for (int h = 0; h < 2; ++h)
        out.m256[h] = _mm256_cvtepi32_ps(in.m256i[h]);
    return simde__m512_from_private(out);
}
inline simde__m512i cvtps_epi32(simde__m512 a) noexcept {
    simde__m512_private const in = simde__m512_to_private(a);
    simde__m512i_private out;
    for (int h = 0; h < 2; ++h)
        out.m256i[h] = _mm256_cvtps_epi32(in.m256[h]);
    return simde__m512i_from_private(out);
}
inline simde__m512i cvttps_epi32(simde__m512 a) noexcept {
    simde__m512_private const in = simde__m512_to_private(a);
    simde__m512i_private out;
    for (int h = 0; h < 2; ++h)
        out.m256i[h] = _mm256_cvttps_epi32(in.m256[h]);
    return simde__m512i_from_private(out);
}
template <int n>
inline simde__m512i srai_epi32(simde__m512i a) noexcept {
    simde__m512i_private const in = simde__m512i_to_private(a);
    simde__m512i_private out;
    for (int h = 0; h < 2; ++h)
        out.m256i[h] = _mm256_srai_epi32(in.m256i[h], n);
    return simde__m512i_from_private(out);
}
inline simde__m512d cvtps_pd(__m256 a) noexcept {
    simde__m512d_private out;
    out.m256d[0] = _mm256_cvtps_pd(_mm256_castps256_ps128(a));
    out.m256d[1] = _mm256_cvtps_pd(_mm256_extractf128_ps(a, 1));
    return simde__m512d_from_private(out);
}
inline __m256 cvtpd_ps(simde__m512d a) noexcept {
    simde__m512d_private const in = simde__m512d_to_private(a);
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(in.m256d[0])),
                                _mm256_cvtpd_ps(in.m256d[1]), 1);
}
inline __m256 extractf32x8_ps(simde__m512 a, int half) noexcept {
    return simde__m512_to_private(a).m256[half & 1];
}

} // namespace corvane::CORVANE_LEVEL::emulation

#define _mm512_cvtepi32_ps(a) ::corvane::CORVANE_LEVEL::emulation::cvtepi32_ps(a)
#define _mm512_cvtps_epi32(a) ::corvane::CORVANE_LEVEL::emulation::cvtps_epi32(a)
#define _mm512_cvttps_epi32(a) ::corvane::CORVANE_LEVEL::emulation::cvttps_epi32(a)
#define _mm512_srai_epi32(a, n) ::corvane::CORVANE_LEVEL::emulation::srai_epi32<n>(a)
#define _mm512_cvtps_pd(a) ::corvane::CORVANE_LEVEL::emulation::cvtps_pd(a)
#define _mm512_cvtpd_ps(a) ::corvane::CORVANE_LEVEL::emulation::cvtpd_ps(a)
#define _mm512_extractf32x8_ps(a, half)                                                            \
    ::corvane::CORVANE_LEVEL::emulation::extractf32x8_ps(a, half)
