// The instruction-set levels the per-pixel lanes are built for, and the one a process uses.
#pragma once

namespace corvane {

// sse2: 4 lanes on the x86-64 baseline; avx2: 8 lanes. Every level gives the same bits.
enum class SimdLevel { sse2, avx2 };

// "sse2" or "avx2".
char const* simdLevelName(SimdLevel level) noexcept;

// True when this processor (and its operating system) can run `level`.
bool simdLevelAvailable(SimdLevel level) noexcept;

// The widest level this processor can run.
SimdLevel bestSimdLevel() noexcept;

// `wanted` when this processor can run it, otherwise the best level it can run.
SimdLevel usableSimdLevel(SimdLevel wanted) noexcept;

// The level named by `pin` ("sse2" or "avx2", as the environment variable CORVANE_SIMD gives
// it) when this processor can run it; otherwise, and for a null or unknown name, the best one.
SimdLevel chooseSimdLevel(char const* pin) noexcept;

// `sse2` or `avx2`, whichever belongs to usableSimdLevel(level): how a per-level table is picked.
template <class T>
T const& forLevel(SimdLevel level, T const& sse2, T const& avx2) noexcept {
    return usableSimdLevel(level) == SimdLevel::avx2 ? avx2 : sse2;
}

// The level of this process: chooseSimdLevel(getenv("CORVANE_SIMD")), decided once on first
// use and the same ever after. Safe from any thread.
SimdLevel processSimdLevel() noexcept;

} // namespace corvane
