/*
 * Checks the filters that build and read an image pyramid, on small planes whose right answers can
 * be worked out by hand. Halving is tested first, then the cascade that must match repeated
 * halving, then the separable blur, and last the cubic B-spline resampling, which goes across
 * columns into LevelRows and then down rows through readColumn. Expected values come from closed
 * forms, from gaussianTaps called with the blur's own sigma and truncation, or from downsample as
 * the reference for LevelCascade. Targets often start with a wrong size and stale samples, so a
 * filter has to resize and overwrite them.
 */
#include "engine/pyramid.h"

#include "engine/cancelled.h"
#include "engine/plan.h"
#include "plane_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace corvane {
namespace {

using test::at;
using test::makePlane;
using test::Sample;

// Works for Plane3 and LevelRows alike, since both have a width and three row-major channels. The
// index is not range-checked, so tests assert the plane's size before they read from it.
template <class P>
Sample get(P const& p, int x, int y) {
    std::size_t const i = at(p.width, x, y);
    return {p.c0[i], p.c1[i], p.c2[i]};
}

// Sum of the taps from distance `from` to the kernel's end.
double tail(std::vector<float> const& taps, std::size_t from) {
    // Summed in double so that the reference adds little rounding of its own. A start at or past
    // the last tap gives 0.
    double s = 0.0;
    for (std::size_t k = from; k < taps.size(); ++k)
        s += taps[k];
    return s;
}

// The taps hold one half of a symmetric kernel, with index 0 at the centre, so the sign of the
// distance is dropped. Beyond the last tap the weight is 0, which lets callers ask about any pixel
// of the plane.
double tapAt(std::vector<float> const& taps, int distance) {
    std::size_t const d = static_cast<std::size_t>(std::abs(distance));
    return d < taps.size() ? taps[d] : 0.0;
}

// An empty function, not one that returns false: the filters have to accept it and run to the end.
std::function<bool()> const noAbort;

// ---------------------------------------------------------------------------------- downsample

TEST(Downsample, OddPlaneInBothBoundaryModes) {
    // c0 = x + 10 y, c1 = 2 c0, c2 = 1 on a 5 x 3 plane. Extend repeats column 4 and row 2;
    // black leaves those neighbours out of a sum that is still divided by 4.
    Plane3 const source = makePlane(5, 3, [](int x, int y) {
        // Traced for the box at (0, 0): (0 + 1 + 10 + 11) / 4 = 5.5. In the corner box only sample
        // 24 lies inside, so extend gives 24 and black gives 24 / 4 = 6.
        float const v = static_cast<float>(x + 10 * y);
        return Sample{v, 2.0f * v, 1.0f};
    });
    struct Case {
        int boundary;
        std::array<float, 6> c0; // rows j = 0, 1; columns i = 0, 1, 2
        // A source of ones turns c2 into a coverage count in black mode: 0.5 where one column or
        // row of the box is missing, 0.25 where both are.
        std::array<float, 6> c2;
    };
    std::vector<Case> const cases = {
        {boundaryExtend, {5.5f, 7.5f, 9.0f, 20.5f, 22.5f, 24.0f}, {1, 1, 1, 1, 1, 1}},
        {boundaryBlack,
         {5.5f, 7.5f, 4.5f, 10.25f, 11.25f, 6.0f},
         {1.0f, 1.0f, 0.5f, 0.5f, 0.5f, 0.25f}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE("boundary " + std::to_string(c.boundary));
        // Larger than the 3 x 2 result and filled with 9, so a target that is not shrunk, or a
        // sample that is not written, shows up.
        Plane3 target = makePlane(7, 7, [](int, int) { return Sample{9, 9, 9}; });
        downsample(source, target, c.boundary, noAbort);
        ASSERT_EQ(target.width, 3);
        ASSERT_EQ(target.height, 2);
        ASSERT_EQ(target.c0.size(), 6u);
        for (int j = 0; j < 2; ++j) {
            for (int i = 0; i < 3; ++i) {
                Sample const s = get(target, i, j);
                std::size_t const k = at(3, i, j);
                // Exact comparison is sound here: the sums are small whole numbers and a division
                // by 4 is exact in float.
                EXPECT_EQ(s[0], c.c0[k]) << i << "," << j;
                // c1 is twice c0, so a channel swapped with another or filtered differently is
                // caught.
                EXPECT_EQ(s[1], 2.0f * c.c0[k]) << i << "," << j;
                EXPECT_EQ(s[2], c.c2[k]) << i << "," << j;
            }
        }
    }
}

// One sample makes a box with three neighbours outside the plane. Extend averages the sample with
// itself and keeps 8; black still divides by 4, giving 8 / 4 = 2, -4 / 4 = -1 and 1 / 4 = 0.25.
TEST(Downsample, SinglePixel) {
    Plane3 const source = makePlane(1, 1, [](int, int) { return Sample{8.0f, -4.0f, 1.0f}; });
    Plane3 target;
    downsample(source, target, boundaryExtend, noAbort);
    ASSERT_EQ(target.width, 1);
    ASSERT_EQ(target.height, 1);
    EXPECT_EQ(get(target, 0, 0), (Sample{8.0f, -4.0f, 1.0f}));
    downsample(source, target, boundaryBlack, noAbort);
    EXPECT_EQ(get(target, 0, 0), (Sample{2.0f, -1.0f, 0.25f}));
}

TEST(Downsample, AveragesEachBoxOfALargePlane) {
    // On a ramp x + 100 y every box averages to its centre; the odd last column and row of the
    // extend mode average the edge sample with itself.
    Plane3 const source = makePlane(81, 71, [](int x, int y) {
        return Sample{static_cast<float>(x), static_cast<float>(100 * y),
                      static_cast<float>(x + 100 * y)};
    });
    Plane3 target;
    downsample(source, target, boundaryExtend, noAbort);
    ASSERT_EQ(target.width, 41);
    ASSERT_EQ(target.height, 36);
    for (int j = 0; j < 36; ++j) {
        for (int i = 0; i < 41; ++i) {
            // Box i covers columns 2i and 2i + 1, whose mean is 2i + 0.5; box 40 has just column
            // 80, repeated. Rows work the same way times 100: box 35 holds row 70 alone, hence
            // 7000.
            float const ex = i < 40 ? 2.0f * static_cast<float>(i) + 0.5f : 80.0f;
            float const ey = j < 35 ? 200.0f * static_cast<float>(j) + 50.0f : 7000.0f;
            Sample const s = get(target, i, j);
            ASSERT_EQ(s[0], ex) << i << "," << j;
            ASSERT_EQ(s[1], ey) << i << "," << j;
            ASSERT_EQ(s[2], ex + ey) << i << "," << j;
        }
    }
}

TEST(Downsample, EmptyPlaneAndMismatchedChannels) {
    Plane3 target = makePlane(3, 3, [](int, int) { return Sample{}; });
    // The target starts as 3 x 3, so an empty source must actively clear it, not merely return
    // early.
    downsample(Plane3{}, target, boundaryExtend, noAbort);
    EXPECT_EQ(target.width, 0);
    EXPECT_EQ(target.height, 0);
    EXPECT_TRUE(target.c0.empty());

    Plane3 broken = makePlane(4, 4, [](int, int) { return Sample{}; });
    // Leaves c2 with 15 samples where 4 x 4 needs 16. Channel lengths must agree with width and
    // height, or the filter would read past the end of the short one.
    broken.c2.pop_back();
    EXPECT_THROW(downsample(broken, target, boundaryExtend, noAbort), std::invalid_argument);
}

TEST(LevelCascade, BuildsWhatSuccessiveDownsamplesBuild) {
    // Levels built row operation by row operation, in reverse order, from a base whose values
    // differ everywhere: each must hold downsample's bits of the level below, on odd and even
    // sizes (where a row operation's last rows fall beyond the plane) in both modes.
    struct Case {
        int width;
        int height;
        int count;
        int boundary;
        int tasks; // rows of the top level: ceil(height / 2^count)
    };
    // For 37 x 29 and three levels the heights go 29, 15, 8, 4, so there are 4 tasks. With a count
    // of 0 there is no level to fill and the tasks count the base's own 7 rows. A 1 x 1 base stays
    // 1 x 1 on each level.
    std::vector<Case> const cases = {
        {1, 1, 3, boundaryBlack, 1},   {5, 3, 2, boundaryExtend, 1},
        {37, 29, 3, boundaryBlack, 4}, {64, 33, 2, boundaryExtend, 9},
        {10, 7, 0, boundaryExtend, 7}, {23, 40, 1, boundaryBlack, 20},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", " +
                     std::to_string(c.count) + " levels");
        Plane3 const base = makePlane(c.width, c.height, [](int x, int y) {
            // Multiples of 0.173 do not add up exactly in float, so a cascade that summed the four
            // samples in another order than downsample could differ in the last bits and fail the
            // exact comparison below.
            float const v = static_cast<float>((x * 37 + y * 101) % 97) * 0.173f;
            return Sample{v, -0.5f * v + 0.1f, static_cast<float>(x) * 1e-3f};
        });
        std::vector<Plane3> levels(static_cast<std::size_t>(c.count));
        // The cascade gets a bare pointer and a count, so the vector has its final length
        // beforehand and must not be resized while the cascade is in use.
        LevelCascade const cascade(base, levels.data(), c.count, c.boundary);
        ASSERT_EQ(cascade.tasks(), c.tasks);
        // One task spans 2^count base rows. For 29 rows and count 3 that is 4 tasks of 8 rows, 32
        // in all, so the last 3 rows lie beyond the plane and follow the boundary mode.
        ASSERT_EQ(cascade.span(), 1 << c.count);
        // Counting down means a task that relied on rows left by a lower-numbered one would read
        // them before they exist. The tasks have to be independent of their order.
        for (int j = cascade.tasks() - 1; j >= 0; --j)
            cascade.reduce(j);
        Plane3 below = base;
        for (std::size_t k = 0; k < levels.size(); ++k) {
            Plane3 want;
            downsample(below, want, c.boundary, noAbort);
            ASSERT_EQ(levels[k].width, want.width) << "level " << k + 1;
            ASSERT_EQ(levels[k].height, want.height) << "level " << k + 1;
            EXPECT_EQ(levels[k].c0, (std::vector<float>(want.c0.begin(), want.c0.end())));
            EXPECT_EQ(levels[k].c1, (std::vector<float>(want.c1.begin(), want.c1.end())));
            EXPECT_EQ(levels[k].c2, (std::vector<float>(want.c2.begin(), want.c2.end())));
            // The reference just built becomes the source of the next one, so an error in one
            // cascade level is not carried into the expected values of the levels above it.
            below = std::move(want);
        }
    }
}

// ---------------------------------------------------------------------------------------- blur

struct BlurCase {
    int width;
    int height;
    float sigmaX;
    float sigmaY;
    float truncation;
};

// With extended edges each tap reads the same value, so the result is that value times the sum of
// the kernel, which must be 1. The cases include sigmas of 20 and 30 on a 33 x 35 plane, where
// much of the kernel falls outside, planes one sample wide or high, and a zero sigma on one axis.
TEST(Blur, ConstantPlaneStaysConstantWithExtendedEdges) {
    std::vector<BlurCase> const cases = {
        {64, 48, 2.5f, 2.5f, 3.0f}, {37, 41, 6.5f, 1.2f, 4.0f}, {33, 35, 20.0f, 30.0f, 4.0f},
        {1, 40, 3.0f, 3.0f, 4.0f},  {40, 1, 3.0f, 3.0f, 4.0f},  {70, 3, 0.0f, 4.0f, 4.0f},
    };
    for (BlurCase const& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        Plane3 const source = makePlane(c.width, c.height, [](int, int) {
            return Sample{0.7f, -2.0f, 1e4f};
        });
        Plane3 target;
        Plane3 scratch;
        blur(source, target, scratch, c.sigmaX, c.sigmaY, boundaryExtend, noAbort, c.truncation);
        ASSERT_EQ(target.width, c.width);
        ASSERT_EQ(target.height, c.height);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                Sample const s = get(target, x, y);
                // The tolerances grow with the channel's magnitude and stay near 1e-5 relative:
                // 0.1 on 1e4 is the same demand as 2e-5 on 2.
                ASSERT_NEAR(s[0], 0.7f, 1e-5f) << x << "," << y;
                ASSERT_NEAR(s[1], -2.0f, 2e-5f) << x << "," << y;
                ASSERT_NEAR(s[2], 1e4f, 0.1f) << x << "," << y;
            }
        }
    }
}

TEST(Blur, BlackEdgesFallOffTowardsTheBorder) {
    // Far from the border a constant stays; at the border only the kernel's inner half and the
    // centre tap land inside: (1 + t0) / 2 per axis, so ((1 + t0x) / 2)((1 + t0y) / 2) in the
    // corners.
    int const w = 64;
    int const h = 56;
    float const sx = 3.0f;
    float const sy = 2.0f;
    Plane3 const source = makePlane(w, h, [](int, int) { return Sample{1.0f, 1.0f, 1.0f}; });
    Plane3 target;
    Plane3 scratch;
    blur(source, target, scratch, sx, sy, boundaryBlack, noAbort, 4.0f);
    std::vector<float> const tx = gaussianTaps(sx, 4.0f);
    std::vector<float> const ty = gaussianTaps(sy, 4.0f);
    // The kernel is symmetric and sums to 1, so one side without the centre weighs (1 - t0) / 2,
    // and adding t0 gives (1 + t0) / 2. For sigma 3, t0 is about 0.13 and the edge about 0.57.
    double const edgeX = (1.0 + tx[0]) / 2.0;
    double const edgeY = (1.0 + ty[0]) / 2.0;
    EXPECT_NEAR(get(target, w / 2, h / 2)[0], 1.0f, 1e-6f);
    for (auto const& [x, y] :
         std::vector<std::array<int, 2>>{{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}}) {
        EXPECT_NEAR(get(target, x, y)[1], edgeX * edgeY, 1e-6) << x << "," << y;
    }
    EXPECT_NEAR(get(target, 0, h / 2)[2], edgeX, 1e-6);
    EXPECT_NEAR(get(target, w / 2, h - 1)[2], edgeY, 1e-6);
    // Brightness must not drop on the way inwards. The 1e-7 allows for rounding on the flat part,
    // where neighbouring results are both close to 1.
    for (int x = 1; x < w / 2; ++x)
        EXPECT_LT(get(target, x - 1, h / 2)[0], get(target, x, h / 2)[0] + 1e-7f) << x;
    // Column 3 is one sigma from the border and still loses the taps that reach more than 3
    // columns to the left, which leaves about 0.88.
    EXPECT_LT(get(target, 3, h / 2)[0], 0.999f);
}

TEST(Blur, ImpulseSpreadsAsTheProductOfTheTaps) {
    int const w = 61;
    int const h = 45;
    int const px = 30;
    int const py = 22;
    for (int boundary : {boundaryExtend, boundaryBlack}) {
        SCOPED_TRACE("boundary " + std::to_string(boundary));
        // The impulse is 30 columns and 22 rows from the nearest borders, more than six sigmas on
        // either axis, so both boundary modes share one expected result.
        Plane3 const source = makePlane(w, h, [&](int x, int y) {
            return Sample{0.0f, x == px && y == py ? 1.0f : 0.0f, 0.0f};
        });
        Plane3 target;
        Plane3 scratch;
        blur(source, target, scratch, 2.0f, 3.5f, boundary, noAbort, 4.0f);
        std::vector<float> const tx = gaussianTaps(2.0f, 4.0f);
        std::vector<float> const ty = gaussianTaps(3.5f, 4.0f);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                Sample const s = get(target, x, y);
                // The blur is separable, so a unit impulse leaves the x tap times the y tap.
                // Different sigmas on the two axes expose a swap of them.
                double const expected = tapAt(tx, x - px) * tapAt(ty, y - py);
                ASSERT_NEAR(s[1], expected, 1e-8) << x << "," << y;
                // Sums of zeros are exactly zero, so anything else here has leaked over from the
                // middle channel.
                ASSERT_EQ(s[0], 0.0f);
                ASSERT_EQ(s[2], 0.0f);
            }
        }
    }
}

TEST(Blur, ExtendedEdgesRepeatTheBorderSample) {
    // An impulse on the border, blurred along one axis only: with extend, every kernel tap that
    // falls beyond the border reads the impulse again, so distance d from it receives the taps
    // from d to the kernel's end; with black only the tap at distance d.
    int const w = 40;
    int const h = 36;
    float const sigma = 2.5f;
    std::vector<float> const taps = gaussianTaps(sigma, 3.0f);
    // One impulse lies on the first column and the other on the last row, so clamping is tested at
    // the low end of x and at the high end of y.
    Plane3 const left = makePlane(w, h, [](int x, int y) {
        return Sample{x == 0 && y == 7 ? 1.0f : 0.0f, 0.0f, 0.0f};
    });
    Plane3 const top = makePlane(w, h, [&](int x, int y) {
        return Sample{0.0f, 0.0f, x == 5 && y == h - 1 ? 1.0f : 0.0f};
    });
    Plane3 target;
    Plane3 scratch;
    for (int boundary : {boundaryExtend, boundaryBlack}) {
        SCOPED_TRACE("boundary " + std::to_string(boundary));
        // At distance 0 extend yields t0 + t1 + t2 and so on, and black yields t0 alone; at
        // distance 1 extend starts from t1.
        auto expected = [&](int d) {
            return boundary == boundaryExtend ? tail(taps, static_cast<std::size_t>(d))
                                              : tapAt(taps, d);
        };
        blur(left, target, scratch, sigma, 0.0f, boundary, noAbort, 3.0f);
        for (int x = 0; x < w; ++x) {
            EXPECT_NEAR(get(target, x, 7)[0], expected(x), 1e-6) << x;
            // The other axis has sigma 0, so the neighbouring rows must stay exactly zero.
            EXPECT_EQ(get(target, x, 6)[0], 0.0f);
            EXPECT_EQ(get(target, x, 8)[0], 0.0f);
        }
        blur(top, target, scratch, 0.0f, sigma, boundary, noAbort, 3.0f);
        for (int y = 0; y < h; ++y) {
            // The distance is counted from the last row: y = h - 1 gives 0 and y = 0 gives h - 1.
            EXPECT_NEAR(get(target, 5, y)[2], expected(h - 1 - y), 1e-6) << y;
            EXPECT_EQ(get(target, 4, y)[2], 0.0f);
            EXPECT_EQ(get(target, 6, y)[2], 0.0f);
        }
    }
}

TEST(Blur, TinySigmaCopiesThePlane) {
    Plane3 const source = makePlane(45, 38, [](int x, int y) {
        // Signed values, scaled by up to 1e20 in the second channel, make any weighting or added
        // constant visible in the exact comparison.
        float const v = static_cast<float>((x * 7919 + y * 104729) % 1000) - 500.0f;
        return Sample{v * 1e-3f, v * 1e20f, -v};
    });
    for (int boundary : {boundaryExtend, boundaryBlack}) {
        Plane3 target = makePlane(100, 100, [](int, int) { return Sample{3, 3, 3}; });
        Plane3 scratch;
        // A sigma of 0.0009 has to act like the 0 on the other axis: the samples come through
        // unchanged in both boundary modes, and the 100 x 100 target takes the source's size.
        blur(source, target, scratch, 0.0009f, 0.0f, boundary, noAbort, 4.0f);
        EXPECT_EQ(target.width, source.width);
        EXPECT_EQ(target.height, source.height);
        EXPECT_EQ(target.c0, source.c0);
        EXPECT_EQ(target.c1, source.c1);
        EXPECT_EQ(target.c2, source.c2);
    }
}

TEST(Blur, KernelErrorsSurfaceBeforeAnyRow) {
    Plane3 const source = makePlane(40, 40, [](int, int) { return Sample{1, 1, 1}; });
    Plane3 target = makePlane(3, 3, [](int, int) { return Sample{5, 5, 5}; });
    Plane3 scratch;
    int polls = 0;
    // Counts its calls and never cancels, so a count of 0 at the end shows that the errors came
    // before any polling.
    auto abort = [&] {
        ++polls;
        return false;
    };
    EXPECT_THROW(blur(source, target, scratch, -1.0f, 1.0f, boundaryExtend, abort, 4.0f),
                 std::invalid_argument);
    // The x sigma is valid here and only the y sigma is too large, so both kernels must be ready
    // before the first pass begins. This failure is a runtime_error, unlike the invalid_argument
    // for a negative sigma or a zero truncation.
    EXPECT_THROW(blur(source, target, scratch, 1.0f, 1100.0f, boundaryExtend, abort, 4.0f),
                 std::runtime_error);
    EXPECT_THROW(blur(source, target, scratch, 1.0f, 1.0f, boundaryExtend, abort, 0.0f),
                 std::invalid_argument);
    EXPECT_EQ(polls, 0);
    EXPECT_EQ(target.width, 3);
    // The nine original samples must survive the three failed calls; a caller can count on its
    // target being untouched when the kernel is refused.
    EXPECT_EQ(target.c0, std::vector<float>(9, 5.0f));
}

TEST(Blur, AbortCancels) {
    // The same two heights stand for a sequential and a parallel pass in the next test; Cancelled
    // has to reach the caller in either case.
    for (int height : {8, 64}) {
        Plane3 const source = makePlane(50, height, [](int, int) { return Sample{1, 1, 1}; });
        Plane3 target;
        Plane3 scratch;
        EXPECT_THROW(
            blur(
                source, target, scratch, 2.0f, 2.0f, boundaryExtend, [] { return true; }, 4.0f),
            Cancelled);
    }
}

TEST(PyramidFilters, DownsampleAndResamplingHonourTheAbort) {
    // Sequential (8 rows) and parallel (64 rows) passes alike.
    auto const always = [] { return true; };
    for (int rows : {8, 64}) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        // Twice the rows, because downsample halves them and its output should have the row count
        // under test. The level below has that count directly, as resampleRows changes the width
        // and keeps the height.
        Plane3 const source = makePlane(50, 2 * rows, [](int, int) { return Sample{1, 1, 1}; });
        Plane3 half;
        EXPECT_THROW(downsample(source, half, boundaryExtend, always), Cancelled);
        Plane3 const level = makePlane(25, rows, [](int, int) { return Sample{1, 1, 1}; });
        LevelRows resampled;
        EXPECT_THROW(resampleRows(level, levelTaps(0, 50, 2), resampled, always), Cancelled);
    }
}

// Covers source with target and target with scratch. The blur runs in two passes through the
// scratch plane, so a shared plane could be overwritten while its samples are still needed.
TEST(Blur, RefusesSharedPlanes) {
    Plane3 plane = makePlane(8, 8, [](int, int) { return Sample{1, 1, 1}; });
    Plane3 other;
    EXPECT_THROW(blur(plane, plane, other, 1.0f, 1.0f, boundaryExtend, noAbort, 4.0f),
                 std::invalid_argument);
    EXPECT_THROW(blur(plane, other, other, 1.0f, 1.0f, boundaryExtend, noAbort, 4.0f),
                 std::invalid_argument);
}

// ------------------------------------------------------------------------------ level resampling

TEST(LevelTaps, QuarterOffsetsAtFactorTwo) {
    // Output pixel i lies at u = (i + 0.5) / 2 - 0.5, so i = 0 gives -0.25. Its floor, -1, is
    // stored in first and the remainder t = 0.75 sets the weights. The four taps are first - 1 to
    // first + 2, here -2 to 1.
    LevelTaps const taps = levelTaps(0, 4, 2);
    ASSERT_EQ(taps.first, (std::vector<std::int32_t>{-1, 0, 0, 1}));
    ASSERT_EQ(taps.weights.size(), 4u);
    // t = 0.75, 0.25, 0.75, 0.25: (1-t)^3/6, (3t^3-6t^2+4)/6, (-3t^3+3t^2+3t+1)/6, t^3/6.
    std::array<float, 4> const at75 = {0.015625f / 6.0f, 1.890625f / 6.0f, 3.671875f / 6.0f,
                                       0.421875f / 6.0f};
    // The spline is symmetric, so the weights at 1 - t are those at t in reverse.
    std::array<float, 4> const at25 = {at75[3], at75[2], at75[1], at75[0]};
    for (std::size_t i = 0; i < 4; ++i) {
        auto const& expected = i % 2 == 0 ? at75 : at25;
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_NEAR(taps.weights[i].w[k], expected[k], 1e-7) << i << "," << k;
    }
}

TEST(LevelTaps, WholeSamplePositionsAtFactorOne) {
    // At factor 1 the position is a whole number and t = 0, so the weights are 1/6, 4/6, 1/6 and
    // 0: this smooths and does not copy. Indices stay negative in the table, since clamping is
    // left to the code that reads the level.
    LevelTaps const taps = levelTaps(-2, 5, 1);
    ASSERT_EQ(taps.first, (std::vector<std::int32_t>{-2, -1, 0, 1, 2}));
    for (W4 const& w : taps.weights) {
        EXPECT_NEAR(w.w[0], 1.0f / 6.0f, 1e-7);
        EXPECT_NEAR(w.w[1], 4.0f / 6.0f, 1e-7);
        EXPECT_NEAR(w.w[2], 1.0f / 6.0f, 1e-7);
        EXPECT_EQ(w.w[3], 0.0f);
    }
}

TEST(LevelTaps, WeightsSumToOneAndTrackThePosition) {
    for (int factor : {1, 2, 4, 8, 64, 4096}) {
        LevelTaps const taps = levelTaps(-37, 300, factor);
        ASSERT_EQ(taps.first.size(), 300u);
        for (std::size_t i = 0; i < 300; ++i) {
            auto const& w = taps.weights[i].w;
            // Weights that sum to 1 keep a flat level flat.
            EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0f, 1e-6f);
            // The spline's centre of mass is the level position u of the output pixel.
            double const u = (-37.0 + static_cast<double>(i) + 0.5) / factor - 0.5;
            // For factor 2 and i = 0, u is -36.5 / 2 - 0.5 = -18.75, so first is -19 and t = 0.25.
            // The centre is then -20 + 7.5 / 6 = -18.75.
            double const centre =
                static_cast<double>(taps.first[i] - 1) + w[1] + 2.0 * w[2] + 3.0 * w[3];
            EXPECT_NEAR(centre, u, 1e-5) << factor << "," << i;
        }
    }
}

TEST(LevelTaps, DegenerateArguments) {
    // A count of zero or less is an empty request and gives empty tables; a factor below 1 is an
    // error.
    EXPECT_TRUE(levelTaps(0, 0, 2).first.empty());
    EXPECT_TRUE(levelTaps(0, -5, 2).weights.empty());
    EXPECT_THROW(levelTaps(0, 4, 0), std::invalid_argument);
    EXPECT_THROW(levelTaps(0, 4, -2), std::invalid_argument);
}

TEST(ResampleRows, ReproducesLinearRampsAndClampsEdges) {
    // A cubic B-spline reproduces a linear ramp wherever its four samples lie inside the level.
    int const lw = 40;
    int const lh = 37;
    Plane3 const level = makePlane(lw, lh, [](int x, int y) {
        return Sample{static_cast<float>(x), static_cast<float>(y),
                      2.0f * static_cast<float>(x) - 7.0f};
    });
    LevelTaps const taps = levelTaps(0, 2 * lw, 2);
    LevelRows rows = makePlane<LevelRows>(5, 5, [](int, int) { return Sample{9, 9, 9}; });
    resampleRows(level, taps, rows, noAbort);
    ASSERT_EQ(rows.width, 2 * lw);
    ASSERT_EQ(rows.height, lh);
    for (int j = 0; j < lh; ++j) {
        for (int i = 0; i < 2 * lw; ++i) {
            Sample const s = get(rows, i, j);
            // c1 is constant along a row, so it comes back unchanged even at clamped edges,
            // provided rows are not mixed.
            EXPECT_NEAR(s[1], static_cast<float>(j), 1e-5f);
            int const b = taps.first[static_cast<std::size_t>(i)];
            // The taps b - 1 to b + 2 must all lie in 0 to 39 for the ramp to hold. That leaves
            // out output columns 0 to 2 and 77 to 79.
            if (b < 1 || b + 2 > lw - 1) continue;
            float const u = (static_cast<float>(i) + 0.5f) / 2.0f - 0.5f;
            EXPECT_NEAR(s[0], u, 1e-5f) << i << "," << j;
            EXPECT_NEAR(s[2], 2.0f * u - 7.0f, 2e-5f) << i << "," << j;
        }
        // Column 0: u = -0.25, samples -2 .. 1 clamp to 0, 0, 0, 1, so only w3 = 0.75^3 / 6
        // of column 1 remains.
        EXPECT_NEAR(get(rows, 0, j)[0], 0.421875f / 6.0f, 1e-7f);
    }
}

TEST(ResampleRows, TapsBeyondTheLevelRepeatItsEdges) {
    Plane3 const level = makePlane(3, 2, [](int x, int y) {
        return Sample{static_cast<float>(10 * x + y), 1.0f, -1.0f};
    });
    LevelTaps const taps = levelTaps(-100, 300, 4); // reaches ~25 samples past both ends
    LevelRows rows;
    resampleRows(level, taps, rows, noAbort);
    ASSERT_EQ(rows.width, 300);
    ASSERT_EQ(rows.height, 2);
    for (int y = 0; y < 2; ++y) {
        // Output 0 sits at u = -99.5 / 4 - 0.5 = -25.375, so its four taps clamp to column 0 and
        // give y. Output 299 sits at 49.375, and its taps clamp to column 2, giving 20 + y.
        EXPECT_NEAR(get(rows, 0, y)[0], static_cast<float>(y), 1e-6f);
        EXPECT_NEAR(get(rows, 299, y)[0], static_cast<float>(20 + y), 1e-5f);
        for (int i = 0; i < 300; ++i) {
            EXPECT_NEAR(get(rows, i, y)[1], 1.0f, 1e-6f);
            EXPECT_NEAR(get(rows, i, y)[2], -1.0f, 1e-6f);
        }
    }
}

TEST(ResampleRows, RefusesInconsistentInput) {
    LevelRows rows;
    LevelTaps taps = levelTaps(0, 4, 2);
    // Leaves three weights for four positions; the two tables are read in step and must be equally
    // long.
    taps.weights.pop_back();
    Plane3 const level = makePlane(4, 4, [](int, int) { return Sample{}; });
    EXPECT_THROW(resampleRows(level, taps, rows, noAbort), std::invalid_argument);
    // Three rows with no columns: clamping has no edge sample to fall back on, so this is refused.
    Plane3 noColumns;
    noColumns.height = 3;
    EXPECT_THROW(resampleRows(noColumns, levelTaps(0, 4, 2), rows, noAbort), std::invalid_argument);
}

TEST(ReadColumn, BlendsFourClampedRows) {
    // Rows of value y (c0), 5 (c1) and x (c2); six output rows at factor 2 over three level rows.
    LevelRows const rows = makePlane<LevelRows>(4, 3, [](int x, int y) {
        return Sample{static_cast<float>(y), 5.0f, static_cast<float>(x)};
    });
    LevelTaps const tapsY = levelTaps(0, 6, 2);
    // Output row r sits at level position u = (r + 0.5) / 2 - 0.5 = -0.25, 0.25, ..., 2.25; the
    // spline reproduces u except where a row beyond the level is clamped: r = 0 reads rows
    // 0, 0, 0, 1 (only w3 = 0.75^3 / 6 of row 1 remains), r = 1 reads 0, 0, 1, 2 (u + w0),
    // r = 2 reads 0, 0, 1, 2 (u + w0), r = 3 reads 0, 1, 2, 2 (u - w3), and so on.
    float const w0at75 = 0.015625f / 6.0f;
    // By symmetry these two also serve as the last weight: w3 at t = 0.75 equals w0 at t = 0.25,
    // and the other way round.
    float const w0at25 = 0.421875f / 6.0f;
    // The final entry has u = 2.25 and reads rows 1, 2, 2, 2, so it is 2 less the weight of row 1.
    std::array<float, 6> const expected = {w0at25,         0.25f + w0at25, 0.75f + w0at75,
                                           1.25f - w0at75, 1.75f - w0at25, 2.0f - w0at25};
    for (int r = 0; r < 6; ++r) {
        for (int x = 0; x < 4; ++x) {
            V3 const v = readColumn(rows, tapsY, r, x);
            // columnTap depends on the output row but not on x, so one result can serve a whole
            // row. Both readColumn forms must agree exactly, hence EXPECT_EQ.
            ColumnTap const tap = columnTap(rows, tapsY, r);
            V3 const same = readColumn(rows, tap, x);
            EXPECT_EQ(v.r, same.r);
            EXPECT_NEAR(v.g, 5.0f, 1e-6f);
            // The columns were already resampled in LevelRows, so x is used as it is and c2 must
            // return it.
            EXPECT_NEAR(v.b, static_cast<float>(x), 1e-6f);
            EXPECT_NEAR(v.r, expected[static_cast<std::size_t>(r)], 1e-6f) << r;
        }
    }
}

} // namespace
} // namespace corvane
