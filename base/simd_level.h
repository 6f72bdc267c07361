// The instruction-set levels the per-pixel lanes are built for, and the one a process uses.
#pragma once

#include <cstdint>

namespace corvane {

// sse2: 4 lanes on the x86-64 baseline; avx2: 8 lanes; avx512: 16 lanes on AVX-512 F, DQ, BW
// and VL. From narrowest to widest; every level gives the same bits.
enum class SimdLevel { sse2, avx2, avx512 };

inline constexpr int simdLevelCount = 3;

// Every level, in the order of SimdLevel.
inline constexpr SimdLevel allSimdLevels[simdLevelCount] = {SimdLevel::sse2, SimdLevel::avx2,
                                                            SimdLevel::avx512};

// "sse2", "avx2" or "avx512".
char const* simdLevelName(SimdLevel level) noexcept;

// What the processor and its operating system report, as the AVX-512 test reads it: CPUID
// leaf 1's ECX, leaf 7 (subleaf 0)'s EBX and the XCR0 register (0 where XGETBV is not there).
struct ProcessorReport {
    std::uint32_t leaf1Ecx = 0;
    std::uint32_t leaf7Ebx = 0;
    std::uint64_t xcr0 = 0;
};

// True when `report` shows AVX-512 F, DQ, BW and VL, and an operating system that saves the
// registers they use (XGETBV there, and XCR0 with the SSE, AVX, opmask and both zmm states).
bool avx512Supported(ProcessorReport const& report) noexcept;

// True when this processor (and its operating system) can run `level`.
bool simdLevelAvailable(SimdLevel level) noexcept;

// The widest level this processor can run.
SimdLevel bestSimdLevel() noexcept;

// `wanted` when this processor can run it, otherwise the best level it can run.
SimdLevel usableSimdLevel(SimdLevel wanted) noexcept;

// The level named by `pin` (a level's name, as the environment variable CORVANE_SIMD gives
// it) when this processor can run it; otherwise, and for a null or unknown name, the best one.
SimdLevel chooseSimdLevel(char const* pin) noexcept;

// The one of `perLevel` (an entry for each level, in the order of SimdLevel) that belongs to
// usableSimdLevel(level): how a per-level table is picked.
template <class T, class... More>
T const& forLevel(SimdLevel level, T const& sse2, More const&... more) noexcept {
    static_assert(1 + sizeof...(More) == simdLevelCount, "one entry for each level");
    T const* const perLevel[] = {&sse2, &more...};
    return *perLevel[static_cast<int>(usableSimdLevel(level))];
}

// The level of this process: chooseSimdLevel(getenv("CORVANE_SIMD")), decided once on first
// use and the same ever after. Safe from any thread.
SimdLevel processSimdLevel() noexcept;

} // namespace corvane
