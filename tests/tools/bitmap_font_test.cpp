/*
 * Checks the bitmap font from its glyph table, through the decoding of UTF-8 text, to the
 * measuring and painting of whole strings. Glyphs are compared as arrays of row bytes, and drawn
 * text by the pixels it leaves in a small image.
 */
#include "tools/bitmap_font.h"

#include <gtest/gtest.h>

#include <set>

namespace corvane::tool {
namespace {

TEST(BitmapFontTest, EveryPrintableAsciiCharacterHasItsOwnGlyph) {
    std::set<std::array<std::uint8_t, glyphHeight>> seen;
    for (char32_t c = 0x21; c < 0x7F; ++c) {
        ASSERT_TRUE(hasGlyph(c)) << static_cast<int>(c);
        auto const g = glyph(c);
        EXPECT_TRUE(seen.insert(g).second) << "glyph of " << static_cast<char>(c) << " repeats";
        // U+2603 has no glyph, so what glyph returns for it is the fallback box.
        EXPECT_NE(g, glyph(U'\u2603')) << static_cast<char>(c) << " draws as the unknown box";
        // A row may use only its low glyphWidth bits: at 5 pixels wide, values stay below 32.
        for (std::uint8_t row : g)
            EXPECT_LT(row, 1u << glyphWidth);
    }
    EXPECT_TRUE(hasGlyph(U' '));
    EXPECT_TRUE(hasGlyph(U'\u00B7'));
    EXPECT_FALSE(hasGlyph(U'\u2603'));
}

TEST(BitmapFontTest, Utf8DecodingKeepsTheMiddleDotAndReplacesBrokenBytes) {
    EXPECT_EQ(decodeUtf8("Gas \xC2\xB7 Ne"), std::u32string(U"Gas \u00B7 Ne"));
    // A lead byte cut off by the end of the text gives one replacement character.
    EXPECT_EQ(decodeUtf8("a\xC2"), std::u32string(U"a\uFFFD"));
    EXPECT_EQ(decodeUtf8("\xC0\xAF"), std::u32string(U"\uFFFD\uFFFD")); // overlong
    EXPECT_EQ(decodeUtf8("\xE2\x98\x83"), std::u32string(U"\u2603"));
    EXPECT_EQ(textWidth("", 2), 0);
    // Two 5-pixel glyphs and a 1-pixel gap make 11; no gap follows the last glyph.
    EXPECT_EQ(textWidth("ab", 1), 11);
    EXPECT_EQ(textWidth("\xC2\xB7", 3), 15); // one character, not two bytes
}

TEST(BitmapFontTest, DrawingPaintsTheGlyphPixelsDownwardsFromTheTopRow) {
    FloatImage image = FloatImage::filled(Rect{0, 0, 12, 10});
    Pixel const ink{1, 1, 1, 1};
    drawText(image, 1, 8, "T", 1, ink);
    // "T": top row full width (x 1..5 at y 8), then the stem at x 3 down to y 2.
    for (std::int32_t x = 1; x <= 5; ++x)
        EXPECT_EQ(image.at(x, 8).r, 1.0f) << x;
    for (std::int32_t y = 2; y <= 7; ++y)
        EXPECT_EQ(image.at(3, y).r, 1.0f) << y;
    int painted = 0;
    for (Pixel const& p : image.pixels)
        painted += p.r == 1.0f ? 1 : 0;
    // Five pixels of bar and six of stem: the total shows nothing else was painted.
    EXPECT_EQ(painted, 5 + 6);

    // Scaled and partly outside the image: no write outside the bounds, no crash.
    FloatImage small = FloatImage::filled(Rect{0, 0, 4, 4});
    // The text starts left of and above the image, yet its visible part must still be drawn.
    drawText(small, -1, 5, "W#", 2, ink);
    int smallPainted = 0;
    for (Pixel const& p : small.pixels)
        smallPainted += p.r == 1.0f ? 1 : 0;
    EXPECT_GT(smallPainted, 0);
}

} // namespace
} // namespace corvane::tool
