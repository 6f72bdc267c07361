#include "tools/resample.h"

#include <gtest/gtest.h>

namespace corvane::tool {
namespace {

TEST(ScaleRectTest, EdgesSnapWhenCloseAndOtherwiseRoundOutwards) {
    EXPECT_EQ(edges(scaleRect(Rect{0, 0, 1920, 1080}, 0.5, 0.5)), edges(Rect{0, 0, 960, 540}));
    // 1921 x 0.5 = 960.5: a high edge rounds up, a low edge down.
    EXPECT_EQ(edges(scaleRect(Rect{1921, 1921, 1921, 1921}, 0.5, 0.5)),
              edges(Rect{960, 960, 961, 961}));
    EXPECT_EQ(edges(scaleRect(Rect{-3, -3, 3, 3}, 0.5, 0.5)), edges(Rect{-2, -2, 2, 2}));
    // 3 x (1/3) is 0.9999999999999999 in doubles: close enough to snap to 1 on both sides.
    EXPECT_EQ(scaleEdge(3, 1.0 / 3.0, true), 1);
    EXPECT_EQ(scaleEdge(3, 1.0 / 3.0, false), 1);
}

FloatImage ramp(Rect bounds) {
    FloatImage image = FloatImage::filled(bounds);
    for (std::int32_t y = bounds.y1; y < bounds.y2; ++y)
        for (std::int32_t x = bounds.x1; x < bounds.x2; ++x)
            image.at(x, y) = Pixel{static_cast<float>(x), static_cast<float>(10 * y),
                                   static_cast<float>(x + y), 1.0f};
    return image;
}

TEST(ResampleTest, HalvingAveragesEachTwoByTwoBlock) {
    FloatImage const src = ramp(Rect{0, 0, 4, 4});
    FloatImage const half = resample(src, 0.5, 0.5);
    ASSERT_EQ(edges(half.bounds), edges(Rect{0, 0, 2, 2}));
    // Block (2..3, 0..1): x mean 2.5, y mean 0.5.
    Pixel const p = half.at(1, 0);
    EXPECT_FLOAT_EQ(p.r, 2.5f);
    EXPECT_FLOAT_EQ(p.g, 5.0f);
    EXPECT_FLOAT_EQ(p.b, 3.0f);
    EXPECT_FLOAT_EQ(p.a, 1.0f);
}

TEST(ResampleTest, PartlyCoveredEdgePixelsKeepTheirLevel) {
    // 5 pixels at scale 0.5: the last output pixel covers source x 4..6, of which only 4..5
    // exists; a constant picture must stay constant there too.
    FloatImage const src = FloatImage::filled(Rect{0, 0, 5, 3}, Pixel{0.3f, 2.0f, -1.0f, 0.5f});
    FloatImage const half = resample(src, 0.5, 0.5);
    ASSERT_EQ(edges(half.bounds), edges(Rect{0, 0, 3, 2}));
    for (Pixel const& p : half.pixels) {
        EXPECT_FLOAT_EQ(p.r, 0.3f);
        EXPECT_FLOAT_EQ(p.g, 2.0f);
        EXPECT_FLOAT_EQ(p.b, -1.0f);
        EXPECT_FLOAT_EQ(p.a, 0.5f);
    }
}

TEST(ResampleTest, ThirdScaleAndOffsetBoundsKeepTheMeanOfALinearRamp) {
    // A ramp in x averaged over [3X, 3X + 3) has mean 3X + 1.
    FloatImage const src = ramp(Rect{-6, 0, 6, 3});
    FloatImage const third = resample(src, 1.0 / 3.0, 1.0 / 3.0);
    ASSERT_EQ(edges(third.bounds), edges(Rect{-2, 0, 2, 1}));
    for (std::int32_t X = -2; X < 2; ++X)
        EXPECT_FLOAT_EQ(third.at(X, 0).r, 3.0f * static_cast<float>(X) + 1.0f);
}

TEST(ResampleTest, ScaleOneIsTheSourceItself) {
    FloatImage const src = ramp(Rect{2, 3, 7, 9});
    FloatImage const same = resample(src, 1.0, 1.0);
    ASSERT_EQ(edges(same.bounds), edges(src.bounds));
    for (std::size_t i = 0; i < src.pixels.size(); ++i)
        EXPECT_TRUE(sameBits(same.pixels[i], src.pixels[i]));
}

} // namespace
} // namespace corvane::tool
