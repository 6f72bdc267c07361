// The shared colour measures of the look model: brightness, normalising, smooth ramps and
// exposure in stops. Inline pure functions on working-space (linear Rec.2020) colours; no
// allocation, no shared state, safe from any thread.
#pragma once

#include <algorithm>
#include <cmath>

#include "base/image.h"
#include "base/scalar_math.h"

namespace corvane {

// Rec.2020 luminance Y of a linear working-space colour.
inline float luminance(V3 c) noexcept {
    return 0.2627002f * c.r + 0.67799807f * c.g + 0.059301715f * c.b;
}

// 0.5 * max(0, Y) + 0.5 * max(r, g, b): the measure by which light is selected, normalised
// and preserved.
inline float brightness(V3 c) noexcept {
    return 0.5f * std::max(0.0f, luminance(c)) + 0.5f * std::max(c.r, std::max(c.g, c.b));
}

// `c` divided by its brightness (brightness 1 afterwards); (1, 1, 1) when the brightness is
// 1e-8 or less.
inline V3 normalise(V3 c) noexcept {
    float const e = brightness(c);
    if (!(e > 1e-8f)) return {1.0f, 1.0f, 1.0f};
    return {c.r / e, c.g / e, c.b / e};
}

// t * t * (3 - 2 t) with t first clamped to [0, 1].
inline float smoothstep(float t) noexcept {
    t = std::min(1.0f, std::max(0.0f, t));
    return t * t * (3.0f - 2.0f * t);
}

// Smooth ramp of x from p (0) to q (1): smoothstep((x - p) / max(1e-8, q - p)).
inline float ramp(float x, float p, float q) noexcept {
    return smoothstep((x - p) / std::max(1e-8f, q - p));
}

// Exposure of a linear value e in stops above 18 percent grey: log2(e / 0.18).
inline float stops(float e) noexcept {
    return corvane::scalar::log2(e / 0.18f);
}

} // namespace corvane
