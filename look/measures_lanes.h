// The colour measures of look/measures.h on a register of colours at once (see base/simd.h): the
// same operations in the same order, lane by lane, so each lane equals the scalar measure (stops up
// to the accuracy of simd::log2). Inline pure functions; safe from any thread.
#pragma once

#include <algorithm>

#include "base/simd.h"
#include "base/simd_math.h"

namespace corvane::CORVANE_LEVEL {

// from + (to - from) t, channel by channel.
inline simd::C lerp(simd::C const& from, simd::C const& to, simd::F t) noexcept {
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t,
            from.b + (to.b - from.b) * t};
}

// The colour times k.
inline simd::C scaled(simd::C const& c, simd::F k) noexcept {
    return {c.r * k, c.g * k, c.b * k};
}

// max(0, channel) for every channel, as std::max(0.0f, x): a NaN channel becomes 0.
inline simd::C clampedBelow(simd::C const& c) noexcept {
    return {simd::max(simd::zero(), c.r), simd::max(simd::zero(), c.g),
            simd::max(simd::zero(), c.b)};
}

inline simd::F luminance(simd::C const& c) noexcept {
    using simd::splat;
    return splat(0.2627002f) * c.r + splat(0.67799807f) * c.g + splat(0.059301715f) * c.b;
}

inline simd::F brightness(simd::C const& c) noexcept {
    using simd::max;
    using simd::splat;
    return splat(0.5f) * max(simd::zero(), luminance(c)) + splat(0.5f) * max(c.r, max(c.g, c.b));
}

// `c` over its brightness; (1, 1, 1) in lanes whose brightness is 1e-8 or less.
inline simd::C normalise(simd::C const& c) noexcept {
    using simd::splat;
    simd::F const e = brightness(c);
    simd::M const usable = e > splat(1e-8f);
    simd::F const d = simd::select(usable, e, splat(1.0f));
    simd::F const one = splat(1.0f);
    return {simd::select(usable, c.r / d, one), simd::select(usable, c.g / d, one),
            simd::select(usable, c.b / d, one)};
}

inline simd::F smoothstep(simd::F t) noexcept {
    using simd::splat;
    t = simd::min(splat(1.0f), simd::max(simd::zero(), t));
    return t * t * (splat(3.0f) - splat(2.0f) * t);
}

// ramp(x, p, q) with the same p and q in every lane.
inline simd::F ramp(simd::F x, float p, float q) noexcept {
    return smoothstep((x - simd::splat(p)) / simd::splat(std::max(1e-8f, q - p)));
}

inline simd::F stops(simd::F e) noexcept {
    return simd::log2(e / simd::splat(0.18f));
}

} // namespace corvane::CORVANE_LEVEL
