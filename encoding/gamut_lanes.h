// The gamut matrices applied to a register of colours at once (see base/simd.h).
#pragma once

#include "base/simd.h"
#include "encoding/gamut.h"

namespace corvane::CORVANE_LEVEL {

// apply(k, c) lane by lane, with the same products and sums in the same order. Pure.
inline simd::C apply(M3 const& k, simd::C const& c) noexcept {
    using simd::splat;
    return {splat(k.m[0]) * c.r + splat(k.m[1]) * c.g + splat(k.m[2]) * c.b,
            splat(k.m[3]) * c.r + splat(k.m[4]) * c.g + splat(k.m[5]) * c.b,
            splat(k.m[6]) * c.r + splat(k.m[7]) * c.g + splat(k.m[8]) * c.b};
}

} // namespace corvane::CORVANE_LEVEL
