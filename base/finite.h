// Finiteness tested on the IEEE exponent bits, so that no compiler setting can fold it away.
#pragma once

#include <bit>
#include <cstdint>

namespace corvane {

// True unless the exponent bits of `x` are all ones (NaN, +infinity or -infinity).
inline bool isFinite(float x) noexcept {
    return (std::bit_cast<std::uint32_t>(x) & 0x7f800000u) != 0x7f800000u;
}

// The same for a double.
inline bool isFinite(double x) noexcept {
    return (std::bit_cast<std::uint64_t>(x) & 0x7ff0000000000000ull) != 0x7ff0000000000000ull;
}

} // namespace corvane
