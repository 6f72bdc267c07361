// Conversions between the seven source encodings and the linear working space (Rec.2020
// primaries, D65 white). Per-pixel functions: pure, reentrant, no allocation, no shared state.
#pragma once

#include "base/image.h"

namespace corvane {

// Encoding codes, in the order of the "space" choice; the choice adds 7 for Auto.
inline constexpr int encodingRec709Gamma24 = 0;
inline constexpr int encodingSrgb = 1;
inline constexpr int encodingLinearRec709 = 2;
inline constexpr int encodingDavinciIntermediate = 3;
inline constexpr int encodingAcescct = 4;
inline constexpr int encodingAcescg = 5;
inline constexpr int encodingLinearRec2020 = 6;
inline constexpr int encodingCount = 7;
inline constexpr int encodingAuto = 7;

// The code a conversion acts on: negative codes act as 2 (Linear / Rec.709), codes above 6 as
// 6 (Linear / Rec.2020), the others as themselves.
inline int effectiveEncoding(int code) noexcept {
    if (code < 0) return encodingLinearRec709;
    if (code > encodingLinearRec2020) return encodingLinearRec2020;
    return code;
}

// Decodes an encoded colour (curve per channel, then the gamut matrix) into the working space.
// A negative code acts as 2 (Linear / Rec.709), a code above 6 as 6 (unchanged). Never fails:
// non-finite inputs give non-finite outputs, which callers test for.
V3 toLinear(V3 encoded, int code) noexcept;

// Converts a working-space colour into the encoding (gamut matrix, then the curve per channel).
// Same code rule as toLinear; fromLinear(toLinear(c, k), k) == c up to float rounding unless
// decoding reached the exponent limit of 80.
V3 fromLinear(V3 linear, int code) noexcept;

} // namespace corvane
