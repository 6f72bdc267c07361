// The conversions of encoding/transfer.h on a register of colours at a time (base/simd.h lanes).
// Each lane gets what toLinear / fromLinear give for that lane's colour: the same code rule,
// curves, branches, exponent limit and NaN / infinity pass-through, computed as lane selects. The
// gamut matrices, the linear segments and the non-finite cases are bit-identical to the scalar
// functions; the power, exponential and logarithmic branches agree with them to within the
// accuracy of base/simd_math.h (a few parts in 10^7 relative per curve value).
// Pure, reentrant, no allocation, no shared state; safe from any thread.
#pragma once

#include "base/simd.h"

namespace corvane::CORVANE_LEVEL {

// Decodes the encoded colours of every lane (curve per channel, then the gamut matrix) into the
// working space. A negative code acts as 2 (Linear / Rec.709), a code above 6 as 6 (unchanged).
simd::C toLinear(simd::C encoded, int code) noexcept;

// Converts the working-space colours of every lane into the encoding (gamut matrix, then the curve
// per channel). Same code rule as toLinear.
simd::C fromLinear(simd::C linear, int code) noexcept;

} // namespace corvane::CORVANE_LEVEL
