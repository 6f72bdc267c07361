/*
 * Checks the glow plan, which turns a frame's geometry and the look settings into blur bands with
 * radii, pyramid levels and sigmas, and checks the Gaussian tap builder. Two small builders make
 * the inputs, and the plan tests compare the results with hand-worked numbers. The wide sweep
 * instead derives the expected level and sigma again through its own helpers for the level cap,
 * the natural level and the kernel reach. The two halves meet at the limit of 4096 taps per side:
 * the tap builder refuses a longer kernel, so the plan must move a band to a higher level before
 * its sigma gets that far.
 */
#include "engine/plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane {
namespace {

// Half a unit in the fourth decimal, so an expected value written to four decimals matches
// whatever it was rounded from.
constexpr double places4 = 0.00005;

// The scale goes to both axes and the frame starts at the origin. Tests that need uneven, empty or
// inverted geometry change the returned value afterwards.
Geometry frameOf(int width, int height, float scale = 1.0f, float aspect = 1.0f) {
    Geometry g;
    g.frame = Rect{0, 0, width, height};
    g.renderScaleX = scale;
    g.renderScaleY = scale;
    g.pixelAspect = aspect;
    return g;
}

// Fields not named here keep their Params defaults. The default strength of 1 leaves the glow
// switched on.
Params withLook(float size, float atmosphere, float strength = 1.0f) {
    Params p;
    p.size = size;
    p.atmosphere = atmosphere;
    p.strength = strength;
    return p;
}

// One radius and one sigma stand for both axes, so this fits square pixels only. The anamorphic
// test checks x and y separately.
struct BandExpect {
    double radius;
    int level;
    double sigma;
    double weight;
    BandKind kind;
};

struct PlanCase {
    char const* name;
    Geometry geometry;
    Params params;
    double rimSigma;
    BandExpect context;
    // Its size is also the expected band count. Slots of the plan beyond it must carry zero
    // weight.
    std::vector<BandExpect> bands;
    // Highest level among the glow and atmosphere bands. The context is not counted: in the 64 x
    // 64 case it runs at level 1 while this stays 0.
    int maxLevel;
};

void expectBand(GlowBand const& band, BandExpect const& e) {
    EXPECT_NEAR(band.radiusX, e.radius, places4);
    EXPECT_NEAR(band.radiusY, e.radius, places4);
    EXPECT_EQ(band.level, e.level);
    EXPECT_NEAR(band.sigmaX, e.sigma, places4);
    EXPECT_NEAR(band.sigmaY, e.sigma, places4);
    EXPECT_NEAR(band.weight, e.weight, 1e-6);
    EXPECT_EQ(band.kind, e.kind);
}

// At size 1 a radius is its unit count times frame width / 3840, so 12 units are 12 pixels at 3840
// and 6 at 1920. The level is floor(log2(radius / 3.5)), and the sigma is what remains to be
// blurred there: 12 / 3.5 = 3.43 gives level 1 and sqrt(144 / 4 + 1 / 24 - 0.5) = 5.9617. The
// half-scale case gets its radii from its 960 rendered pixels, with no second reduction for the
// scale.
TEST(PlanGlow, ReproducesTheWorkedPlans) {
    BandKind const g = BandKind::glow;
    BandKind const a = BandKind::atmosphere;
    BandKind const ctx = BandKind::context;
    std::vector<PlanCase> const cases = {
        {"3840 x 2160",
         frameOf(3840, 2160),
         withLook(1.0f, 0.5f),
         2.5,
         {300, 6, 4.6339, 1.0, ctx},
         {{12, 1, 5.9617, 0.55, g},
          {40, 3, 4.9500, 0.45, g},
          {130, 5, 4.0005, 0.825, a},
          {420, 6, 6.5243, 0.825, a}},
         6},
        {"1920 x 1080",
         frameOf(1920, 1080),
         withLook(1.0f, 0.5f),
         1.25,
         {150, 5, 4.6339, 1.0, ctx},
         {{6, 1, 2.9226, 0.55, g},
          {20, 2, 4.9508, 0.45, g},
          {65, 4, 4.0006, 0.825, a},
          {210, 5, 6.5243, 0.825, a}},
         5},
        {"960 x 540 at half scale",
         frameOf(960, 540, 0.5f),
         withLook(1.0f, 0.5f),
         0.625,
         {75, 4, 4.6339, 1.0, ctx},
         {{3, 0, 3.0, 0.55, g},
          {10, 1, 4.9540, 0.45, g},
          {32.5, 3, 4.0008, 0.825, a},
          {105, 4, 6.5243, 0.825, a}},
         4},
        {"64 x 64, small size, no atmosphere",
         frameOf(64, 64),
         withLook(0.25f, 0.0f),
         2.5 * 64.0 * 0.25 / 3840.0,
         {5, 1, 2.4066, 1.0, ctx},
         {{0.05, 0, 0.05, 1.1, g}, {64.0 * 0.25 * 40.0 / 3840.0, 0, 0.1667, 0.9, g}},
         0},
    };
    for (PlanCase const& c : cases) {
        SCOPED_TRACE(c.name);
        GlowPlan const plan = planGlow(c.geometry, c.params);
        EXPECT_NEAR(plan.rim.sigmaX, c.rimSigma, places4);
        EXPECT_NEAR(plan.rim.sigmaY, c.rimSigma, places4);
        // The rim is held to level 0 with full weight, so its sigma is its radius in pixels.
        expectBand(plan.rim, {c.rimSigma, 0, c.rimSigma, 1.0, BandKind::glow});
        expectBand(plan.context, c.context);
        // Stops the case on a wrong count, since comparing the bands one by one would then pair up
        // unrelated entries.
        ASSERT_EQ(plan.bandCount, static_cast<int>(c.bands.size()));
        for (std::size_t i = 0; i < c.bands.size(); ++i) {
            SCOPED_TRACE("band " + std::to_string(i));
            expectBand(plan.bands[i], c.bands[i]);
        }
        // Slots past the count must weigh nothing, so code that walks the whole array adds no
        // light from them.
        for (std::size_t i = c.bands.size(); i < plan.bands.size(); ++i)
            EXPECT_EQ(plan.bands[i].weight, 0.0f);
        EXPECT_EQ(plan.maxLevel, c.maxLevel);
        EXPECT_TRUE(plan.glowOn);
    }
}

// 420 units x size 4 x 1920 / 3840 = 840 pixels, and floor(log2(840 / 3.5)) = 7. A height of 1080
// would allow level 8, so the cap plays no part here.
TEST(PlanGlow, LargeSizePutsTheWidestBandHighUp) {
    GlowPlan const plan = planGlow(frameOf(1920, 1080), withLook(4.0f, 0.5f));
    ASSERT_EQ(plan.bandCount, 4);
    EXPECT_NEAR(plan.bands[3].radiusX, 840.0, places4);
    EXPECT_EQ(plan.bands[3].level, 7);
    EXPECT_EQ(plan.maxLevel, 7);
    // The context band does not depend on size.
    EXPECT_NEAR(plan.context.radiusX, 150.0, places4);
    EXPECT_EQ(plan.context.level, 5);
}

TEST(PlanGlow, LevelCapHoldsBandsOnSmallFrames) {
    // A 3840 x 40 strip: ceil(40 / 8) = 5 but ceil(40 / 16) = 3, so nothing runs above level 3
    // although the 130- and 420-pixel bands and the 300-pixel context would go higher.
    GlowPlan const plan = planGlow(frameOf(3840, 40), withLook(1.0f, 1.0f));
    // Full atmosphere leaves out the 12- and 40-unit glow bands, so index 0 is the 130-unit band
    // and index 1 the 420-unit one.
    ASSERT_EQ(plan.bandCount, 2);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(plan.bands[i].level, 3);
    // The sigma applied at level 3 then carries the rest of the radius: sqrt(r^2/64 + 1/384 - 0.5).
    EXPECT_NEAR(plan.bands[0].sigmaX, 16.2347, places4);
    EXPECT_NEAR(plan.bands[1].sigmaX, 52.4953, places4);
    EXPECT_EQ(plan.context.level, 3);
    EXPECT_EQ(plan.maxLevel, 3);
}

TEST(PlanGlow, LevelCapNeedsFourSamplesPerSideRoundedUp) {
    // Level k needs ceil(H / 2^k) >= 4: 25 rows give ceil(25 / 8) = 4 at level 3, 24 give 3.
    // The 130- and 420-pixel bands want levels 5 and 6 and the 300-pixel context level 6, so
    // each runs at the cap; the context never drops below level 1.
    struct Case {
        int height;
        int cap;
        int contextLevel;
    };
    // The heights come in pairs on either side of a step: 6 rows halve to 3 and allow no level, 7
    // rows halve to 4 and allow level 1.
    std::vector<Case> const cases = {
        {6, 0, 1},  {7, 1, 1},  {12, 1, 1}, {13, 2, 2},
        {24, 2, 2}, {25, 3, 3}, {48, 3, 3}, {49, 4, 4},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + " rows");
        // The tap limit does not interfere at this width: even 420 pixels at level 0 needs ceil(4
        // x 420 + 0.5) = 1681 taps, so the levels seen here come from the cap alone.
        GlowPlan const plan = planGlow(frameOf(3840, c.height), withLook(1.0f, 1.0f));
        ASSERT_EQ(plan.bandCount, 2);
        EXPECT_EQ(plan.bands[0].level, c.cap);
        EXPECT_EQ(plan.bands[1].level, c.cap);
        EXPECT_EQ(plan.maxLevel, c.cap);
        EXPECT_EQ(plan.context.level, c.contextLevel);
    }
    // At level 0 the applied sigma is the wanted radius itself.
    GlowPlan const flat = planGlow(frameOf(3840, 6), withLook(1.0f, 1.0f));
    EXPECT_EQ(flat.bands[0].sigmaX, 130.0f);
    EXPECT_EQ(flat.bands[1].sigmaY, 420.0f);
}

// The level every band had before thin frames were lifted: the natural level held at the cap,
// written out from the rules (cap from the short side, context at least 1).
int cappedLevel(double m, int cap, bool context) {
    if (context) {
        // 7 is 2 x 3.5, the radius at which the formula below first reaches level 1. Anything
        // smaller is held at level 1, because the context never runs at full resolution.
        if (m < 7.0) return 1;
        // The cap is raised to at least 1 before the minimum is taken, so a frame too thin for any
        // level still gives 1. With 300 pixels and a cap of 3 the result is min(3, 6) = 3.
        return std::min(std::max(cap, 1), static_cast<int>(std::floor(std::log2(m / 3.5))));
    }
    // Below 3.5 pixels the logarithm would be negative, or undefined for a radius of zero, so such
    // bands stay at level 0.
    int level = m >= 3.5 ? static_cast<int>(std::floor(std::log2(m / 3.5))) : 0;
    // Bands from 5 up to 7 pixels move to level 1 early: 6 pixels gives floor(log2(1.71)) = 0 but
    // runs at level 1, as in the 1920 x 1080 plan.
    if (m >= 5.0 && level == 0) level = 1;
    // The cap comes after the early move to level 1, so a frame with cap 0 still keeps a 6-pixel
    // band at level 0.
    return std::max(0, std::min(cap, level));
}

// Highest level, up to 12, at which both sides still have four samples. Stopping at the first
// failure is enough because the rounded-up side never grows with the level. For 3840 x 40, level 3
// leaves 5 rows and level 4 leaves 3, so the cap is 3.
int capOf(int width, int height) {
    int cap = 0;
    for (int k = 1; k <= 12; ++k) {
        int const f = 1 << k;
        // Adding f - 1 before the integer division rounds up: 25 rows at f = 8 give 32 / 8 = 4.
        if ((width + f - 1) / f < 4 || (height + f - 1) / f < 4) break;
        cap = k;
    }
    return cap;
}

// Taps per side of a truncation-4 kernel, from the kernel's own reach rule.
double reachOf(float sigma) {
    // The product is rounded to float before 0.5 is added in double. Sigma 1023.8 reaches
    // ceil(4095.7) = 4096 taps, just allowed, while 1024 reaches 4097. The centre tap is not
    // counted.
    return std::ceil(static_cast<double>(4.0f * sigma) + 0.5);
}

TEST(PlanGlow, ThinFramesLiftOnlyTheBandsWhoseKernelsWouldNotFit) {
    // 16384 x 6 at size 1 and 3840 x 6 at size 3: the cap is 0, and the 420-unit band
    // (1792 and 1260 pixels) would need ceil(4 x 1792 + 0.5) = 7169 and 5041 taps at level 0.
    // Lifted to level 1 its sigma is sqrt(1792^2 / 4 + 1 / 24 - 0.5) = 895.9997, 3585 taps.
    struct Case {
        int width, height;
        float size;
        int first; // level of the 130-unit band
        int lifted;
        double sigma;
    };
    // 32768 x 2 at size 4: 4437.3 and 14336 pixels, 2219 taps from level 3 and 3585 from level 4.
    Case const cases[] = {
        {16384, 6, 1.0f, 0, 1, std::sqrt(1792.0 * 1792.0 / 4 + 1.0 / 24 - 0.5)},
        {3840, 6, 3.0f, 0, 1, std::sqrt(1260.0 * 1260.0 / 4 + 1.0 / 24 - 0.5)},
        {32768, 2, 4.0f, 3, 4, std::sqrt(14336.0 * 14336.0 / 256 + 1.0 / 1536 - 0.5)}};
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        GlowPlan const plan = planGlow(frameOf(c.width, c.height), withLook(c.size, 1.0f));
        ASSERT_EQ(plan.bandCount, 2);
        // On the two 6-row frames the 130-unit band already fits at level 0: 554.7 pixels need
        // 2220 taps and 390 need 1561. Only the wider band may move there.
        EXPECT_EQ(plan.bands[0].level, c.first);
        EXPECT_EQ(plan.bands[1].level, c.lifted);
        EXPECT_NEAR(plan.bands[1].sigmaX, c.sigma, 1e-3);
        // The highest level follows the lifted band, although the short side of these frames
        // allows no level at all.
        EXPECT_EQ(plan.maxLevel, c.lifted);
        // The context has the same tap limit. On the 32768-pixel frame it is 2560 pixels wide and
        // would need 5121 taps at level 1, so it has to move up as well.
        for (GlowBand const* b : {&plan.context, &plan.bands[0], &plan.bands[1]}) {
            EXPECT_LE(reachOf(b->sigmaX), 4096.0);
            EXPECT_LE(reachOf(b->sigmaY), 4096.0);
        }
    }
}

TEST(PlanGlow, FramesWhoseKernelsFitKeepTheCappedPlan) {
    // Over a sweep of frames, sizes, scales and aspects: a band (or the context) whose kernels
    // fit at its capped level keeps that level exactly; one that would not fit runs higher, at
    // the lowest level where both of its kernels fit.
    int const widths[] = {1, 2, 7, 64, 1000, 3840, 8192, 16384, 32768};
    int const heights[] = {1, 3, 6, 7, 13, 25, 540, 2160};
    float const sizes[] = {0.25f, 1.0f, 2.5f, 4.0f};
    float const aspects[] = {0.5f, 1.0f, 2.0f};
    float const scales[] = {1.0f, 0.37f};
    int lifted = 0;
    int kept = 0;
    for (int w : widths)
        for (int h : heights)
            for (float size : sizes)
                for (float aspect : aspects)
                    for (float scale : scales) {
                        GlowPlan const plan =
                            planGlow(frameOf(w, h, scale, aspect), withLook(size, 0.5f));
                        int const cap = capOf(w, h);
                        std::vector<GlowBand const*> bands{&plan.context};
                        for (int i = 0; i < plan.bandCount; ++i)
                            bands.push_back(&plan.bands[static_cast<std::size_t>(i)]);
                        for (GlowBand const* b : bands) {
                            // The context is told apart by its address in the plan, since it
                            // follows the rule with a minimum level of 1.
                            bool const context = b == &plan.context;
                            // The narrower axis picks the level. With pixels that are not square
                            // the other axis can still be too long for its kernel, so the fit is
                            // tested on both.
                            double const m = std::min<double>(b->radiusX, b->radiusY);
                            int const capped = cappedLevel(m, cap, context);
                            // Sigma left to apply at level l, in samples of that level. Level 0
                            // returns the radius itself, as the formula would wrongly subtract 0.5
                            // there. The clamp at zero matters for tiny radii: a frame one pixel
                            // wide has a context of 0.078 pixels, and at level 1 the sum under the
                            // root is about -0.46.
                            auto const sigmaAt = [&](double r, int l) {
                                if (l == 0) return static_cast<float>(r);
                                double const f = std::ldexp(1.0, l);
                                return static_cast<float>(std::sqrt(
                                    std::max(0.0, r * r / (f * f) + 1.0 / (6 * f * f) - 0.5)));
                            };
                            auto const fits = [&](int l) {
                                return reachOf(sigmaAt(b->radiusX, l)) <= 4096.0 &&
                                       reachOf(sigmaAt(b->radiusY, l)) <= 4096.0;
                            };
                            if (fits(capped)) {
                                ++kept;
                                ASSERT_EQ(b->level, capped) << w << " x " << h << " size " << size;
                            } else {
                                ++lifted;
                                // A band that does not fit must go up. A lower level would only
                                // lengthen its kernel.
                                ASSERT_GT(b->level, capped) << w << " x " << h << " size " << size;
                                EXPECT_TRUE(fits(b->level));
                                // Every level from the capped one to just below the chosen one
                                // must fail, which proves that the plan took the lowest level that
                                // fits and gave up no more resolution than needed.
                                for (int l = capped; l < b->level; ++l)
                                    EXPECT_FALSE(fits(l));
                            }
                            // Exact equality is meant: the sigma must be the formula's result for
                            // the radius the plan itself reports, rounded to float.
                            EXPECT_EQ(b->sigmaX, sigmaAt(b->radiusX, b->level));
                            EXPECT_EQ(b->sigmaY, sigmaAt(b->radiusY, b->level));
                        }
                    }
    // The sweep must reach both branches to mean anything.
    EXPECT_GT(lifted, 0);
    EXPECT_GT(kept, 0);
}

TEST(PlanGlow, NoBandRunsAboveLevel12) {
    // A 65536-pixel frame at size 4: the 420-unit band is 28672 pixels, floor(log2(8192)) = 13,
    // and the frame would allow level 14, but the cap stops at 12, where the band's sigma is
    // sqrt(7^2 + 1 / (6 x 4096^2) - 0.5).
    GlowPlan const plan = planGlow(frameOf(65536, 65536), withLook(4.0f, 0.5f));
    ASSERT_EQ(plan.bandCount, 4);
    EXPECT_NEAR(plan.bands[3].radiusX, 28672.0, places4);
    EXPECT_EQ(plan.bands[3].level, 12);
    // 28672 / 4096 = 7, so the sum is 49 - 0.5. The remaining term is about 1e-8, far below the
    // tolerance.
    EXPECT_NEAR(plan.bands[3].sigmaX, std::sqrt(48.5), places4);
    EXPECT_EQ(plan.bands[2].level, 11); // 8874.67 pixels
    EXPECT_EQ(plan.maxLevel, 12);
    EXPECT_EQ(plan.context.level, 10); // 5120 pixels
}

// Atmosphere shares the light between two pairs. The glow bands weigh 1.1 and 0.9 times (1 -
// atmosphere), the wide bands 1.65 times atmosphere each. At 0.25 that gives 0.825, 0.675 and
// twice 0.4125. At 0 or 1 the pair with no weight is left out, so the count drops to 2 and the
// indices shift.
TEST(PlanGlow, AtmosphereChoosesTheBands) {
    struct Case {
        float atmosphere;
        std::vector<float> weights;
        std::vector<BandKind> kinds;
        std::vector<double> radii;
    };
    BandKind const g = BandKind::glow;
    BandKind const a = BandKind::atmosphere;
    std::vector<Case> const cases = {
        {0.0f, {1.1f, 0.9f}, {g, g}, {12, 40}},
        {1.0f, {1.65f, 1.65f}, {a, a}, {130, 420}},
        {7.0f, {1.65f, 1.65f}, {a, a}, {130, 420}}, // sanitised to 1
        {0.25f, {0.825f, 0.675f, 0.4125f, 0.4125f}, {g, g, a, a}, {12, 40, 130, 420}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE("atmosphere " + std::to_string(c.atmosphere));
        GlowPlan const plan = planGlow(frameOf(3840, 2160), withLook(1.0f, c.atmosphere));
        ASSERT_EQ(plan.bandCount, static_cast<int>(c.weights.size()));
        for (std::size_t i = 0; i < c.weights.size(); ++i) {
            EXPECT_NEAR(plan.bands[i].weight, c.weights[i], 1e-6);
            EXPECT_EQ(plan.bands[i].kind, c.kinds[i]);
            EXPECT_NEAR(plan.bands[i].radiusX, c.radii[i], places4);
        }
    }
}

TEST(PlanGlow, AnamorphicPixelsGiveNarrowerBandsAlongX) {
    // A 1920-pixel frame of 2:1 pixels is 3840 square pixels wide: one unit is half a pixel
    // along x and one pixel along y. The level follows the narrower axis.
    GlowPlan const plan = planGlow(frameOf(1920, 1080, 1.0f, 2.0f), withLook(1.0f, 0.5f));
    EXPECT_NEAR(plan.rim.radiusX, 1.25, places4);
    EXPECT_NEAR(plan.rim.radiusY, 2.5, places4);
    EXPECT_NEAR(plan.context.radiusX, 150.0, places4);
    EXPECT_NEAR(plan.context.radiusY, 300.0, places4);
    EXPECT_EQ(plan.context.level, 5);
    EXPECT_NEAR(plan.context.sigmaX, 4.6339, places4);
    // The y axis shares the level chosen for x. 300 pixels alone would take level 6, but at level
    // 5 the sigma is sqrt(300^2 / 1024 - 0.5), about 9.3483.
    EXPECT_NEAR(plan.context.sigmaY, 9.3483, places4);
    ASSERT_EQ(plan.bandCount, 4);
    EXPECT_NEAR(plan.bands[0].radiusX, 6.0, places4);
    EXPECT_NEAR(plan.bands[0].radiusY, 12.0, places4);
    EXPECT_EQ(plan.bands[0].level, 1);
    EXPECT_NEAR(plan.bands[0].sigmaX, 2.9226, places4);
    EXPECT_NEAR(plan.bands[0].sigmaY, 5.9617, places4);
}

// Strength changes the on/off flag, not the layout: the count and the x sigmas match those of a
// plan at full strength.
TEST(PlanGlow, ZeroStrengthTurnsTheGlowOffButKeepsTheBands) {
    GlowPlan const off = planGlow(frameOf(1920, 1080), withLook(1.0f, 0.5f, 0.0f));
    GlowPlan const on = planGlow(frameOf(1920, 1080), withLook(1.0f, 0.5f, 1.0f));
    EXPECT_FALSE(off.glowOn);
    ASSERT_EQ(off.bandCount, 4);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(off.bands[i].sigmaX, on.bands[i].sigmaX);
    // A negative strength counts as off too.
    EXPECT_FALSE(planGlow(frameOf(1920, 1080), withLook(1.0f, 0.5f, -2.0f)).glowOn);
}

// NaN and out-of-range values are handled differently: NaN falls back to the default, while a
// number past the limit is held at that limit, so size 100 acts as 4 and 12 units become 48
// pixels.
TEST(PlanGlow, SanitisesItsOwnCopyOfTheParameters) {
    float const nan = std::numeric_limits<float>::quiet_NaN();
    GlowPlan const fallback = planGlow(frameOf(1920, 1080), withLook(nan, nan));
    EXPECT_NEAR(fallback.bands[0].radiusX, 6.0, places4); // size 1
    EXPECT_EQ(fallback.bandCount, 4);                     // atmosphere 0.5
    GlowPlan const clamped = planGlow(frameOf(3840, 2160), withLook(100.0f, 0.5f));
    EXPECT_NEAR(clamped.bands[0].radiusX, 48.0, places4); // size 4
}

// Every case spoils one property of an otherwise valid geometry. Catching the exception by hand
// lets the test check the message as well as the type.
TEST(PlanGlow, RejectsBadGeometry) {
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const inf = std::numeric_limits<float>::infinity();
    struct Case {
        char const* name;
        Geometry geometry;
    };
    Geometry zeroScale = frameOf(100, 100);
    zeroScale.renderScaleX = 0.0f;
    Geometry negativeAspect = frameOf(100, 100, 1.0f, -1.0f);
    Geometry nanScale = frameOf(100, 100);
    nanScale.renderScaleY = nan;
    Geometry infAspect = frameOf(100, 100, 1.0f, inf);
    Geometry emptyFrame = frameOf(100, 100);
    emptyFrame.frame = Rect{10, 0, 10, 100};
    Geometry invertedFrame = frameOf(100, 100);
    invertedFrame.frame = Rect{0, 50, 100, 20};
    std::vector<Case> const cases = {
        {"render scale x of 0", zeroScale},  {"negative pixel aspect", negativeAspect},
        {"NaN render scale y", nanScale},    {"infinite pixel aspect", infAspect},
        {"frame of no columns", emptyFrame}, {"frame of negative height", invertedFrame},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Default parameters are used so that the geometry is the only possible reason for the
            // exception.
            planGlow(c.geometry, Params{});
            ADD_FAILURE() << "accepted";
        } catch (std::invalid_argument const& e) {
            EXPECT_STREQ(e.what(), "Invalid image geometry");
        }
    }
}

// Below 0.001 the kernel is a single tap of exactly 1, which leaves the samples unchanged.
// Negative zero counts as zero here, although a truly negative sigma is refused.
TEST(GaussianTaps, TinySigmaGivesTheIdentity) {
    for (float sigma : {0.0f, -0.0f, 0.0005f, 0.00099f}) {
        std::vector<float> const taps = gaussianTaps(sigma, 4.0f);
        ASSERT_EQ(taps.size(), 1u);
        EXPECT_EQ(taps[0], 1.0f);
    }
    EXPECT_EQ(gaussianTaps(0.001f, 4.0f).size(), 2u); // ceil(0.004 + 0.5) = 1
}

// The kernel is symmetric and stored as one half: index 0 is the centre and index i the weight at
// distance i. Sampling the density instead of integrating it would give about 0.1596 at the
// centre, far outside the tolerance.
TEST(GaussianTaps, HoldsTheExactPixelIntegrals) {
    // Integrals of the normal density over each pixel for sigma 2.5, normalised over
    // [-8.5, 8.5]; ceil(3 x 2.5 + 0.5) = 8 taps per side.
    std::vector<double> const expected = {0.15862631, 0.14658595, 0.11567581,
                                          0.07795112, 0.04485657, 0.02204172,
                                          0.00924849, 0.00331352, 0.00101365};
    std::vector<float> const taps = gaussianTaps(2.5f, 3.0f);
    ASSERT_EQ(taps.size(), expected.size());
    for (std::size_t i = 0; i < taps.size(); ++i)
        EXPECT_NEAR(taps[i], expected[i], 1e-7);
}

// The size is ceil(truncation x sigma + 0.5) taps per side plus the centre: for sigma 1 and
// truncation 4, ceil(4.5) + 1 = 6. The last case, with 4096 per side, is the longest kernel
// allowed.
TEST(GaussianTaps, KernelLengthAndNormalisation) {
    struct Case {
        float sigma;
        float truncation;
        std::size_t size;
    };
    std::vector<Case> const cases = {
        {0.3f, 3.0f, 3},    {1.0f, 4.0f, 6},     {2.5f, 3.0f, 9},       {6.5243f, 4.0f, 28},
        {29.0f, 4.0f, 118}, {300.0f, 3.0f, 902}, {1023.8f, 4.0f, 4097},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE("sigma " + std::to_string(c.sigma));
        std::vector<float> const taps = gaussianTaps(c.sigma, c.truncation);
        ASSERT_EQ(taps.size(), c.size);
        double sum = taps[0];
        for (std::size_t i = 1; i < taps.size(); ++i) {
            // Each tap off the centre stands for two samples, one on either side, so it counts
            // twice towards a total of 1.
            sum += 2.0 * taps[i];
            // Weights must not rise with distance. Equal neighbours are accepted, since very wide
            // kernels have nearly flat steps.
            EXPECT_LE(taps[i], taps[i - 1]);
        }
        EXPECT_NEAR(sum, 1.0, 1e-6);
    }
}

TEST(GaussianTaps, RefusesBadAndOversizedScales) {
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const inf = std::numeric_limits<float>::infinity();
    struct Case {
        float sigma;
        float truncation;
    };
    // These are invalid arguments: a negative or non-finite sigma, or a truncation that is zero,
    // negative or NaN. The last pair shows that truncation is checked even when sigma is small
    // enough for the single-tap shortcut.
    for (Case const& c : std::vector<Case>{{-1.0f, 4.0f},
                                           {-1e-9f, 4.0f},
                                           {nan, 4.0f},
                                           {inf, 4.0f},
                                           {-inf, 3.0f},
                                           {1.0f, 0.0f},
                                           {1.0f, -3.0f},
                                           {1.0f, nan},
                                           {0.0f, 0.0f}}) {
        SCOPED_TRACE("sigma " + std::to_string(c.sigma) + ", truncation " +
                     std::to_string(c.truncation));
        try {
            gaussianTaps(c.sigma, c.truncation);
            ADD_FAILURE() << "accepted";
        } catch (std::invalid_argument const& e) {
            EXPECT_STREQ(e.what(), "Invalid glow scale");
        }
    }
    // These are valid numbers or an infinite reach that ask for too many taps, and they raise a
    // different exception type whose text tells the user what to change. Sigma 1024 is just over:
    // ceil(4096.5) = 4097 taps per side.
    for (Case const& c : std::vector<Case>{{1100.0f, 4.0f}, {1024.0f, 4.0f}, {5.0f, inf}}) {
        SCOPED_TRACE("sigma " + std::to_string(c.sigma));
        try {
            gaussianTaps(c.sigma, c.truncation);
            ADD_FAILURE() << "accepted";
        } catch (std::runtime_error const& e) {
            EXPECT_STREQ(e.what(), "Requested glow is too large for this prototype. Reduce Size.");
        }
    }
}

} // namespace
} // namespace corvane
