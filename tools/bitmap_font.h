// A small built-in 5 x 9 pixel font (7 rows above the baseline, 2 for descenders) for labelling
// pictures (printable ASCII and the middle dot U+00B7 used in palette names); every other character
// draws as an open box.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/float_image.h"

namespace corvane::tool {

inline constexpr int glyphWidth = 5;
inline constexpr int glyphHeight = 9;
inline constexpr int glyphAdvance = 6; // glyph width plus one column of spacing

// The nine rows of a character, top row first; bit 4 is the leftmost column. Characters
// without a glyph give the open box. Pure.
std::array<std::uint8_t, glyphHeight> glyph(char32_t c) noexcept;

// Whether the font has a glyph of its own for `c`. Pure.
bool hasGlyph(char32_t c) noexcept;

// The code points of UTF-8 text; malformed bytes become U+FFFD one byte at a time. Pure.
std::u32string decodeUtf8(std::string_view text);

// Width in pixels of `text` drawn at `scale` (each font pixel a scale x scale square): 0 for
// empty text, otherwise (characters x 6 - 1) x scale. Pure.
std::int64_t textWidth(std::string_view text, int scale) noexcept;

// Draws `text` with its top-left corner at (x, top): glyph rows run downwards (towards lower y)
// from row `top`, columns rightwards from `x`. Only font pixels are painted (with `colour`);
// pixels outside the image bounds are skipped.
void drawText(FloatImage& image, std::int32_t x, std::int32_t top, std::string_view text, int scale,
              Pixel colour);

} // namespace corvane::tool
