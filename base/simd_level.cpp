#include "base/simd_level.h"

#include <cstdlib>
#include <cstring>

namespace corvane {

char const* simdLevelName(SimdLevel level) noexcept {
    return level == SimdLevel::avx2 ? "avx2" : "sse2";
}

namespace {

// Asked of the processor once: the run-time library's processor model also checks that the
// operating system saves the wide registers.
bool processorHasAvx2() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

} // namespace

bool simdLevelAvailable(SimdLevel level) noexcept {
    static bool const avx2 = processorHasAvx2();
    return level == SimdLevel::sse2 || avx2;
}

SimdLevel bestSimdLevel() noexcept {
    return simdLevelAvailable(SimdLevel::avx2) ? SimdLevel::avx2 : SimdLevel::sse2;
}

SimdLevel usableSimdLevel(SimdLevel wanted) noexcept {
    return simdLevelAvailable(wanted) ? wanted : bestSimdLevel();
}

SimdLevel chooseSimdLevel(char const* pin) noexcept {
    if (pin != nullptr && std::strcmp(pin, "sse2") == 0) return SimdLevel::sse2;
    if (pin != nullptr && std::strcmp(pin, "avx2") == 0) return usableSimdLevel(SimdLevel::avx2);
    return bestSimdLevel();
}

SimdLevel processSimdLevel() noexcept {
    static SimdLevel const level = chooseSimdLevel(std::getenv("CORVANE_SIMD"));
    return level;
}

} // namespace corvane
