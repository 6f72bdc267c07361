/*
 * Checks the synthetic demo scene and the contact sheet by their pixels, without any reference
 * image. The scene tests share a fixture that generates one 480 x 270 scene and compare it with
 * the picture area and landmarks computed for the same size. The sheet tests first pin down the
 * display encoding and then use it to predict the colours inside the tiles. Rows count upwards
 * throughout, so the top row of an image is y2 - 1, and the upper bounds x2 and y2 are exclusive.
 */
#include "tools/demo_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tools/contact_sheet.h"

namespace corvane::tool {
namespace {

// Alpha is left out, since it is 1 throughout the scene and would hide the level of the dark
// pixels.
float maxChannel(Pixel const& p) {
    return std::max({p.r, p.g, p.b});
}
float minChannel(Pixel const& p) {
    return std::min({p.r, p.g, p.b});
}

class DemoSceneTest : public ::testing::Test {
protected:
    static constexpr std::int32_t w = 480;
    static constexpr std::int32_t h = 270;
    FloatImage scene = demoScene(w, h);
};

TEST_F(DemoSceneTest, LetterboxBarsAreWholeRowsOfExactBlack) {
    // The 69 rows outside the picture do not split evenly: 34 lie below it and 35 above, from row
    // 235 to row 269.
    Rect const picture = demoPictureArea(w, h);
    // 480 / 2.39 = 200.8 -> 201 rows, (270 - 201) / 2 = 34 rows of bar below.
    EXPECT_EQ(edges(picture), edges(Rect{0, 34, 480, 235}));
    for (std::int32_t y = 0; y < h; ++y) {
        bool const bar = y < picture.y1 || y >= picture.y2;
        for (std::int32_t x = 0; x < w; ++x) {
            Pixel const p = scene.at(x, y);
            if (bar) {
                ASSERT_TRUE(p.r == 0.0f && p.g == 0.0f && p.b == 0.0f) << x << "," << y;
            }
            // Checked for bar and picture alike: the bars are opaque black, not transparent.
            ASSERT_EQ(p.a, 1.0f);
        }
    }
    // The rows next to the bars are not black: the bars end exactly there.
    auto rowMax = [&](std::int32_t y) {
        // Starting from 0 means that a wholly black row returns 0 and fails the checks below.
        float m = 0.0f;
        for (std::int32_t x = 0; x < w; ++x)
            m = std::max(m, maxChannel(scene.at(x, y)));
        return m;
    };
    EXPECT_GT(rowMax(picture.y1), 0.0f);
    EXPECT_GT(rowMax(picture.y2 - 1), 0.0f);
}

TEST_F(DemoSceneTest, HoldsDarkWallSaturatedTubesUpToFourAndWhiteLights) {
    float peak = 0.0f;
    int saturated = 0;
    int white = 0;
    std::vector<float> levels;
    for (Pixel const& p : scene.pixels) {
        ASSERT_TRUE(std::isfinite(p.r) && std::isfinite(p.g) && std::isfinite(p.b));
        ASSERT_GE(minChannel(p), 0.0f);
        peak = std::max(peak, maxChannel(p));
        // Saturated means bright with one channel near nothing: at a maximum of 3 the smallest
        // channel must be below 0.45. For white, the smallest must be above 2.25 at that same
        // maximum. No pixel can count as both.
        if (maxChannel(p) > 2.0f && minChannel(p) < 0.15f * maxChannel(p)) ++saturated;
        if (minChannel(p) > 2.0f && minChannel(p) > 0.75f * maxChannel(p)) ++white;
        levels.push_back(maxChannel(p));
    }
    EXPECT_LE(peak, 4.0f);
    EXPECT_GE(peak, 3.8f);
    EXPECT_GT(saturated, 200);
    EXPECT_GT(white, 20);
    // Most of the frame is dark: the median level is wall or bar.
    std::nth_element(levels.begin(),
                     levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2), levels.end());
    // nth_element puts only the middle element in its sorted place, which is enough for a median.
    // The 480 x 270 frame has 129600 levels, so this reads index 64800.
    EXPECT_LT(levels[levels.size() / 2], 0.05f);
    DemoLandmarks const marks = demoLandmarks(w, h);
    // Ties the landmark to the picture: the bulb position has to land on a pixel with all three
    // channels above 2.
    EXPECT_GT(minChannel(scene.at(marks.bulbX, marks.bulbY)), 2.0f);
}

TEST_F(DemoSceneTest, TheFacePatchIsSkinToned) {
    DemoLandmarks const marks = demoLandmarks(w, h);
    Pixel const centre =
        scene.at((marks.face.x1 + marks.face.x2) / 2, (marks.face.y1 + marks.face.y2) / 2);
    // Skin: red above green above blue, moderately bright, hue near orange.
    EXPECT_GT(centre.r, centre.g);
    EXPECT_GT(centre.g, centre.b);
    EXPECT_GT(centre.r, 0.15f);
    EXPECT_LT(centre.r, 0.7f);
    // Hue angle in degrees, with red at 0 and yellow at 60; 57.29578 is 180 / pi. A colour of
    // (0.4, 0.25, 0.15) gives atan2(0.173, 0.4), about 23 degrees, inside the range below.
    float const hue =
        std::atan2(std::sqrt(3.0f) * (centre.g - centre.b), 2.0f * centre.r - centre.g - centre.b) *
        57.29578f;
    EXPECT_GT(hue, 10.0f);
    EXPECT_LT(hue, 40.0f);
}

TEST_F(DemoSceneTest, SameSizeSamePixels) {
    FloatImage const again = demoScene(w, h);
    ASSERT_EQ(again.pixels.size(), scene.pixels.size());
    for (std::size_t i = 0; i < scene.pixels.size(); ++i)
        ASSERT_TRUE(sameBits(again.pixels[i], scene.pixels[i]));
    // A size the scene does not accept has to throw instead of returning an image.
    EXPECT_THROW(demoScene(8, 100), std::invalid_argument);
}

TEST(ContactSheetTest, DisplayEncodingFollowsTheSrgbCurve) {
    EXPECT_EQ(displayEncode(0.0f), 0.0f);
    EXPECT_EQ(displayEncode(-1.0f), 0.0f);
    // NaN has to become black, so that a bad pixel in a render cannot reach the sheet as NaN.
    EXPECT_EQ(displayEncode(std::nanf("")), 0.0f);
    EXPECT_EQ(displayEncode(4.0f), 1.0f);
    // Lies on the straight part of the curve: 12.92 * 0.001.
    EXPECT_FLOAT_EQ(displayEncode(0.001f), 0.01292f);
    EXPECT_NEAR(displayEncode(0.18f), 0.46135f, 1e-4f); // 1.055 x 0.18^(1/2.4) - 0.055
    EXPECT_NEAR(displayEncode(0.5f), 0.73536f, 1e-4f);
}

TEST(ContactSheetTest, TilesSitInAGridWithTheirLabelsBeneath) {
    // The red image is halved to the tile width of 20, which makes it 10 high. The blue one
    // already measures 20 x 10 but starts at (5, 5), so its own origin must not shift it within
    // the sheet.
    FloatImage const red = FloatImage::filled(Rect{0, 0, 40, 20}, Pixel{1, 0, 0, 1});
    FloatImage const blue = FloatImage::filled(Rect{5, 5, 25, 15}, Pixel{0, 0, 0.5f, 1});
    SheetLayout layout;
    layout.columns = 2;
    layout.tileWidth = 20;
    layout.gap = 4;
    layout.labelScale = 1;
    // Three tiles in two columns leave the second row half filled, yet the sheet keeps its full
    // height.
    FloatImage const sheet = contactSheet({{&red, "R"}, {&blue, "B"}, {&red, "third"}}, layout);
    int const band = labelBandHeight(1);
    // Two columns; two rows of thumbnail height 10 plus the label band.
    EXPECT_EQ(edges(sheet.bounds), edges(Rect{0, 0, 2 * (20 + 4) + 4, 4 + 2 * (10 + band + 4)}));
    std::int32_t const top = sheet.bounds.y2 - 1 - 4; // first row's top pixel row
    // This and the next line test opposite corners of the first thumbnail: 20 columns from x = 4,
    // and 10 rows from the top down to top - 9.
    EXPECT_TRUE(sameBits(sheet.at(4, top), Pixel{1, 0, 0, 1}));
    EXPECT_TRUE(sameBits(sheet.at(4 + 19, top - 9), Pixel{1, 0, 0, 1}));
    // Tiles hold display values, so linear 0.5 is expected as about 0.735. The red tile does not
    // reveal this, because 0 and 1 encode to themselves.
    float const blueLevel = displayEncode(0.5f);
    EXPECT_TRUE(sameBits(sheet.at(4 + 24, top), Pixel{0, 0, blueLevel, 1}));
    EXPECT_TRUE(sameBits(sheet.at(4 + 24 + 19, top - 9), Pixel{0, 0, blueLevel, 1}));
    // The label band of the first tile holds light text pixels; the gap column holds none.
    int ink = 0;
    // The band begins directly below the thumbnail, at row top - 10, and covers the tile's columns
    // 4 to 23.
    for (std::int32_t y = top - 10 - band + 1; y <= top - 10; ++y)
        for (std::int32_t x = 4; x < 24; ++x)
            ink += sheet.at(x, y).r > 0.5f ? 1 : 0;
    EXPECT_GT(ink, 5);
    // Column 25 lies in the gap, which spans 24 to 27 between the first tile and the second at 28.
    // Ink there would mean that a label had run out of its tile.
    for (std::int32_t y = sheet.bounds.y1; y < sheet.bounds.y2; ++y)
        EXPECT_LT(sheet.at(25, y).r, 0.5f) << y;
    EXPECT_THROW(contactSheet({}, layout), std::invalid_argument);
}

} // namespace
} // namespace corvane::tool
