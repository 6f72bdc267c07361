/*
 * Works out which instruction-set levels the machine can run and settles on one for the process.
 * AVX2 support comes from the compiler's processor model, while AVX-512 support is tested on raw
 * CPUID and XCR0 readings; both answers are kept in function-local statics. Choices by name or by
 * width go through simdLevelAvailable, so a level the machine cannot run is replaced by the widest
 * one it can.
 */
#include "base/simd_level.h"

#include <cpuid.h>
#include <cstdlib>
#include <cstring>

namespace corvane {

char const* simdLevelName(SimdLevel level) noexcept {
    switch (level) {
    case SimdLevel::avx2:
        return "avx2";
    case SimdLevel::avx512:
        return "avx512";
    case SimdLevel::sse2:
        break;
    }
    return "sse2";
}

bool avx512Supported(ProcessorReport const& report) noexcept {
    constexpr std::uint32_t osxsave = 1u << 27;
    // F (16), DQ (17), BW (30) and VL (31).
    constexpr std::uint32_t features = (1u << 16) | (1u << 17) | (1u << 30) | (1u << 31);
    // SSE (1), AVX (2), the opmask registers (5), the upper halves of zmm0 to zmm15 (6) and
    // zmm16 to zmm31 (7).
    constexpr std::uint64_t states = (1u << 1) | (1u << 2) | (1u << 5) | (1u << 6) | (1u << 7);
    // Every bit of a mask must be present: an xcr0 of 0x7 masked with 0xe6 leaves 0x6, so the
    // answer is false.
    return (report.leaf1Ecx & osxsave) != 0 && (report.leaf7Ebx & features) == features &&
           (report.xcr0 & states) == states;
}

namespace {

// Asked of the processor once: the run-time library's processor model also checks that the
// operating system saves the wide registers.
bool processorHasAvx2() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

ProcessorReport processorReport() noexcept {
    ProcessorReport report;
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Without leaf 7 the report stays all zero, which avx512Supported refuses.
    if (__get_cpuid_max(0, nullptr) < 7) return report;
    __cpuid(1, a, b, c, d);
    report.leaf1Ecx = c;
    __cpuid_count(7, 0, a, b, c, d);
    report.leaf7Ebx = b;
    // XGETBV raises an invalid-opcode fault unless OSXSAVE (bit 27) is set, so this test must come
    // first.
    if ((report.leaf1Ecx & (1u << 27)) != 0) {
        std::uint32_t low = 0, high = 0;
        __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        report.xcr0 = (std::uint64_t{high} << 32) | low;
    }
    return report;
}

// A test build (CORVANE_EMULATE_AVX512) whose AVX-512 level runs on AVX2 instructions.
#if defined(CORVANE_EMULATED_AVX512)
constexpr bool emulatedAvx512 = true;
#else
constexpr bool emulatedAvx512 = false;
#endif

bool processorHasAvx512() noexcept {
    // The emulated level needs AVX2 alone, so CPUID is not read for it.
    return processorHasAvx2() && (emulatedAvx512 || avx512Supported(processorReport()));
}

} // namespace

bool simdLevelAvailable(SimdLevel level) noexcept {
    static bool const avx2 = processorHasAvx2();
    static bool const avx512 = processorHasAvx512();
    switch (level) {
    case SimdLevel::avx2:
        return avx2;
    case SimdLevel::avx512:
        return avx512;
    case SimdLevel::sse2:
        break;
    }
    return true;
}

SimdLevel bestSimdLevel() noexcept {
    // Stops above index 0, as sse2 needs no test.
    for (int i = simdLevelCount - 1; i > 0; --i)
        if (simdLevelAvailable(allSimdLevels[i])) return allSimdLevels[i];
    return SimdLevel::sse2;
}

SimdLevel usableSimdLevel(SimdLevel wanted) noexcept {
    return simdLevelAvailable(wanted) ? wanted : bestSimdLevel();
}

SimdLevel chooseSimdLevel(char const* pin) noexcept {
    // The match is exact: "avx512" on a processor with only AVX2 gives avx2, and "AVX2" counts as
    // unknown.
    if (pin != nullptr)
        for (SimdLevel level : allSimdLevels)
            if (std::strcmp(pin, simdLevelName(level)) == 0) return usableSimdLevel(level);
    return bestSimdLevel();
}

SimdLevel processSimdLevel() noexcept {
    static SimdLevel const level = chooseSimdLevel(std::getenv("CORVANE_SIMD"));
    return level;
}

} // namespace corvane
