// Hue angles in radians: the circle's constants and the wrap of an angle into one turn. Inline
// pure functions; safe from any thread.
#pragma once

#include <cmath>

namespace corvane {

inline constexpr float pi = 3.14159265f;
inline constexpr float twoPi = 6.2831855f;
inline constexpr float inverseTwoPi = 0.15915494f;

// `x` less the whole turns that bring it into [0, 2 pi) (up to float rounding).
inline float wrapAngle(float x) noexcept {
    return x - std::floor(x * inverseTwoPi) * twoPi;
}

} // namespace corvane
