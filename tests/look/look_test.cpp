/*
 * Checks that resolveLook turns a Params record into the numbers a Look holds: gates, shoulder,
 * emitter flags, colour zones, tints and fixed constants. Each test builds its own Params, changes
 * the fields it studies, resolves it and compares the result with values written out by hand, so
 * no state passes between tests and their order is free. Raw values go in unsanitised on purpose,
 * because resolveLook is expected to clean them before deriving anything. Colours are compared
 * either with a fresh call to color() or with worked numbers.
 */
#include "look/look.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "look/measures.h"
#include "look/palette.h"

namespace corvane {
namespace {

// Multiplying by this turns degrees into radians. The expected zone angles are written in degrees,
// while the resolved look holds radians.
constexpr double degree = 3.14159265358979323846 / 180.0;

// Exact comparison, meant for colours that should come from the same color() call with the same
// hue. A rescaling or a different order of arithmetic on one side can already fail it, as can NaN,
// which is unequal to itself.
void expectSame(V3 a, V3 b) {
    EXPECT_EQ(a.r, b.r);
    EXPECT_EQ(a.g, b.g);
    EXPECT_EQ(a.b, b.b);
}

// The tolerance applies to each channel separately, so it should match the number of decimals
// written in the expected colour.
void expectNear(V3 actual, V3 expected, double tolerance) {
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
}

// Leaves the other parameters at their defaults, so a difference between two results can come from
// the palette alone. The index is passed on unchecked, which lets tests hand in values such as 20
// or -2.
Look lookOf(int palette) {
    Params p;
    p.palette = palette;
    return resolveLook(p);
}

TEST(ResolveLook, GateFollowsLegacyRangeUntilTheThresholdIsSet) {
    struct Case {
        int thresholdSet;
        float threshold;
        float range;
        float gate;
        float neutralGate;
    };
    Case const cases[] = {
        {0, 1.75f, 0.5f, 1.75f, 1.75f}, {0, 1.75f, 0.0f, 4.0f, 4.0f},
        {0, 1.75f, 1.0f, -0.5f, -0.5f}, {0, 3.0f, 1.0f, -0.5f, -0.5f},
        {1, 3.0f, 0.5f, 3.0f, 1.75f},   {1, 3.0f, 0.0f, 3.0f, 1.75f},
        {1, 3.0f, 1.0f, 3.0f, 1.75f},   {1, -8.0f, 0.2f, -8.0f, 1.75f},
        {7, 20.0f, 0.5f, 12.0f, 1.75f}, // flag forced to 1, threshold clamped
    };
    for (Case const& c : cases) {
        // All rows share the same assertion lines, so without this trace a failure would not tell
        // which row caused it.
        SCOPED_TRACE(testing::Message() << c.thresholdSet << " " << c.threshold << " " << c.range);
        Params p;
        p.thresholdSet = c.thresholdSet;
        p.threshold = c.threshold;
        p.range = c.range;
        Look const look = resolveLook(p);
        EXPECT_FLOAT_EQ(look.gate, c.gate);
        // The colour gate sits 2 below the main gate in both modes, so the clamped threshold of 12
        // must give 10. A threshold of 20 that was clamped after this subtraction would show up
        // here.
        EXPECT_FLOAT_EQ(look.colorGate, c.gate - 2.0f);
        EXPECT_FLOAT_EQ(look.neutralGate, c.neutralGate);
        // The two widths must not move with threshold or range, which is why they are checked in
        // every row.
        EXPECT_EQ(look.gateWidth, 1.5f);
        EXPECT_EQ(look.colorGateWidth, 2.0f);
    }
}

TEST(ResolveLook, ShoulderKneeAndRangeFollowTheEncoding) {
    struct Case {
        int space;
        int resolved;
        float knee;
        float range;
    };
    // Codes 0 and 1 share one shoulder, where knee and range add up to 1, and codes 2 to 6 share
    // another, where they add up to 6. A new code has to be placed in one of these groups or given
    // a row of its own.
    Case const cases[] = {{0, 0, 0.6f, 0.4f},
                          {1, 1, 0.6f, 0.4f},
                          {2, 2, 1.0f, 5.0f},
                          {3, 3, 1.0f, 5.0f},
                          {4, 4, 1.0f, 5.0f},
                          {5, 5, 1.0f, 5.0f},
                          {6, 6, 1.0f, 5.0f},
                          // Out-of-range codes are sanitised first: Auto becomes 6, -3 becomes 0.
                          {7, 6, 1.0f, 5.0f},
                          {-3, 0, 0.6f, 0.4f}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.space);
        Params p;
        p.space = c.space;
        Look const look = resolveLook(p);
        EXPECT_EQ(look.shoulderKnee, c.knee);
        EXPECT_EQ(look.shoulderRange, c.range);
        EXPECT_EQ(look.space, c.resolved);
    }
}

TEST(ResolveLook, ShoulderSwitchAndScale) {
    struct Case {
        float shoulder;
        int on;
        float scale;
    };
    // The scale follows 1 / sqrt(shoulder) with a ceiling of 100: 0.25 gives 2, 0.8 gives
    // 1.118034, and 1e-5 would give about 316 but stops at 100. Zero turns the shoulder off and
    // still yields a finite 100. NaN is replaced by the default 0.8 first, so it gives that
    // value's scale and leaves the shoulder on.
    Case const cases[] = {
        {0.0f, 0, 100.0f},  {1.0f, 1, 1.0f},
        {0.25f, 1, 2.0f},   {0.8f, 1, 1.118034f},
        {1e-5f, 1, 100.0f}, {std::numeric_limits<float>::quiet_NaN(), 1, 1.118034f}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.shoulder);
        Params p;
        p.shoulder = c.shoulder;
        Look const look = resolveLook(p);
        EXPECT_EQ(look.shoulderOn, c.on);
        EXPECT_FLOAT_EQ(look.shoulderScale, c.scale);
    }
}

TEST(ResolveLook, EmitterFlags) {
    struct Case {
        int emitters;
        int resolved;
        float luminance;
        float colour;
    };
    // Code 0 enables luminance emitters, 1 colour emitters and 2 both. The codes are clamped
    // before the flags are derived, so -4 behaves as 0 and 9 as 2.
    Case const cases[] = {{0, 0, 1, 0}, {1, 1, 0, 1}, {2, 2, 1, 1}, {-4, 0, 1, 0}, {9, 2, 1, 1}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.emitters);
        Params p;
        p.emitters = c.emitters;
        Look const look = resolveLook(p);
        EXPECT_EQ(look.emitters, c.resolved);
        EXPECT_EQ(look.luminanceEmitters, c.luminance);
        EXPECT_EQ(look.colorEmitters, c.colour);
    }
}

// Zone hues in radians: lead and trail by hand from the table's anchors and ends.
TEST(ResolveLook, ZoneGeometryOfPalettes0And7) {
    struct Case {
        int palette;
        int zone;
        double anchor, lead, trail;
        float strength;
    };
    // Lead and trail are offsets from the anchor, and neighbouring zones must meet. In palette 0,
    // 65 + 40 and 205 - 100 are both 105, 205 + 70 and 318 - 43 are both 275, and 318 + 87 = 405
    // wraps to 45, which is 65 - 20. Palette 7 has two zones, so its third slot must be all zero.
    Case const cases[] = {
        {0, 0, 65, -20, 40, 0.55f},  {0, 1, 205, -100, 70, 0.85f}, {0, 2, 318, -43, 87, 0.9f},
        {7, 0, 38, -63, 112, 0.85f}, {7, 1, 255, -105, 80, 0.85f}, {7, 2, 0, 0, 0, 0.0f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.palette << "/" << c.zone);
        Look const look = lookOf(c.palette);
        auto const i = static_cast<std::size_t>(c.zone);
        EXPECT_NEAR(look.zoneAnchor[i], c.anchor * degree, 2e-6);
        EXPECT_NEAR(look.zoneLead[i], c.lead * degree, 2e-6);
        EXPECT_NEAR(look.zoneTrail[i], c.trail * degree, 2e-6);
        EXPECT_EQ(look.zoneStrength[i], c.strength);
    }
}

TEST(ResolveLook, TwoZonePaletteRepeatsTheFirstColour) {
    Look const look = lookOf(7);
    EXPECT_EQ(look.zoneCount, 2);
    expectSame(look.zoneColor[0], color({38, 0.2f}));
    expectSame(look.zoneColor[1], color({255, 0.17f}));
    // The slot beyond zoneCount still holds a valid colour, a copy of the first, although its
    // strength and angles are zero.
    expectSame(look.zoneColor[2], look.zoneColor[0]);
}

TEST(ResolveLook, ZoneColoursAreTheWorkedExamples) {
    Look const violet = lookOf(0);
    EXPECT_EQ(violet.zoneCount, 3);
    expectNear(violet.zoneColor[0], {1.1817f, 0.7271f, 0.2515f}, 6e-5);
    expectNear(violet.zoneColor[1], {0.4468f, 0.9636f, 1.1605f}, 6e-5);
    expectNear(violet.zoneColor[2], {0.9388f, 0.4273f, 1.3817f}, 6e-5);
    Look const neon = lookOf(6);
    // This palette uses one hue for all its zones, so every slot must match the same worked
    // colour.
    for (V3 c : neon.zoneColor)
        expectNear(c, {1.2831f, 0.5329f, 0.3126f}, 6e-5);
}

TEST(ResolveLook, PaletteColoursAndTints) {
    Look const look = lookOf(0);
    expectSame(look.whiteLight, color({325, 0.12f}));
    expectSame(look.coreColor, color({330, 0.06f}));
    V3 const atmosphere = color({320, 0.22f});
    EXPECT_NEAR((look.atmosphereColor.r + look.atmosphereColor.g + look.atmosphereColor.b) / 3.0,
                1.0, 1e-6);
    // The atmosphere is the palette colour rescaled to a channel mean of 1. The factor is
    // recovered from the red channel, and the next check then proves that green and blue were
    // scaled by the same factor, which keeps the hue.
    float const scale = look.atmosphereColor.r / atmosphere.r;
    expectNear(look.atmosphereColor,
               {atmosphere.r * scale, atmosphere.g * scale, atmosphere.b * scale}, 1e-6);
    EXPECT_GT(brightness(look.atmosphereColor), 1.0f); // violet: mean below brightness
    // 0.09 at 285 degrees and 0.1 at 325 degrees as OKLab (a, b).
    EXPECT_NEAR(look.shadowTint[0], 0.0232937, 1e-6);
    EXPECT_NEAR(look.shadowTint[1], -0.0869333, 1e-6);
    EXPECT_NEAR(look.midTint[0], 0.0819152, 1e-6);
    EXPECT_NEAR(look.midTint[1], -0.0573576, 1e-6);
}

TEST(ResolveLook, PaletteIndexIsClamped) {
    // Index 20 is clamped to the last palette, 14, and -2 to palette 0. The values below belong to
    // those two entries, so adding a palette at the end of the table changes what the first half
    // must expect.
    Look const high = lookOf(20);
    EXPECT_EQ(high.sourceRecolor, 0.9f);
    EXPECT_EQ(high.lightSatFloor, 0.17f);
    EXPECT_EQ(high.unifyAmount, 0.9f);
    EXPECT_EQ(high.gradeChroma, -0.35f);
    EXPECT_EQ(high.gradeSnap, 0.5f);
    EXPECT_EQ(high.atmosphereRecolor, 0.85f);
    expectSame(high.whiteLight, color({66, 0.16f}));
    Look const low = lookOf(-2);
    EXPECT_EQ(low.sourceRecolor, 0.75f);
    expectSame(low.whiteLight, color({325, 0.12f}));
}

TEST(ResolveLook, SourceRecolourSeparatesGasFromCreativePalettes) {
    for (int i = 0; i < paletteCount; ++i) {
        SCOPED_TRACE(i);
        // The expectation comes from paletteGasInspired rather than from an index range, so the
        // two functions must agree on which palettes are gas ones.
        EXPECT_EQ(lookOf(i).sourceRecolor, paletteGasInspired(i) ? 0.9f : 0.75f);
    }
}

TEST(ResolveLook, CopiesSanitisedParameters) {
    // Out-of-range, non-finite and ordinary values are mixed here. Infinite strength becomes the
    // default 1.0 and not the upper bound, NaN grade becomes 0.6, and split 2.0 is clamped to 1.0.
    // The two -1 flags differ: premultiplied counts it as set, boundary clamps it to 0. In-range
    // values such as 0.25 and 0.7 must arrive unchanged.
    Params p;
    p.view = 9;
    p.premultiplied = -1;
    p.boundary = -1;
    p.strength = std::numeric_limits<float>::infinity();
    p.mix = 0.25f;
    p.split = 2.0f;
    p.grade = std::numeric_limits<float>::quiet_NaN();
    p.lightTint = 0.3f;
    p.cores = -1.0f;
    p.skinProtect = 0.7f;
    p.shadows = 0.4f;
    Look const look = resolveLook(p);
    EXPECT_EQ(look.view, 4);
    EXPECT_EQ(look.premultiplied, 1);
    EXPECT_EQ(look.boundary, 0);
    EXPECT_EQ(look.strength, 1.0f);
    EXPECT_EQ(look.mix, 0.25f);
    EXPECT_EQ(look.split, 1.0f);
    EXPECT_EQ(look.grade, 0.6f);
    EXPECT_EQ(look.lightTint, 0.3f);
    EXPECT_EQ(look.cores, 0.0f);
    EXPECT_EQ(look.skinProtect, 0.7f);
    EXPECT_EQ(look.shadows, 0.4f);
}

TEST(ResolveLook, FixedConstants) {
    // Exact equality is intended, since these are literals and not results of arithmetic. Retuning
    // one of them means changing it here too.
    Look const look = lookOf(3);
    EXPECT_EQ(look.colorSatLow, 0.16f);
    EXPECT_EQ(look.colorSatHigh, 0.3f);
    EXPECT_EQ(look.lightSnap, 0.9f);
    EXPECT_EQ(look.unifySigma, 0.6f);
    EXPECT_EQ(look.shadowCenter, -3.0f);
    EXPECT_EQ(look.midCenter, -0.5f);
    EXPECT_EQ(look.coreGain, 1.0f);
    EXPECT_EQ(look.coreWhite, 0.7f);
    EXPECT_EQ(look.relightGain, 4.0f);
    EXPECT_EQ(look.hazeGain, 0.25f);
    EXPECT_EQ(look.contrastLow, 1.5f);
    EXPECT_EQ(look.contrastHigh, 4.0f);
    EXPECT_EQ(look.neutralAreaLow, 0.08f);
    EXPECT_EQ(look.neutralAreaHigh, 0.3f);
    EXPECT_EQ(look.neutralSatLow, 0.1f);
    EXPECT_EQ(look.neutralSatHigh, 0.22f);
}

// Every resolved colour of every palette is finite with brightness 1 (the atmosphere has
// channel mean 1 instead), and the zones in use cover the circle once.
TEST(ResolveLook, EveryPaletteResolvesToUsableColours) {
    for (int i = 0; i < paletteCount; ++i) {
        SCOPED_TRACE(i);
        Look const look = lookOf(i);
        for (V3 c : {look.zoneColor[0], look.zoneColor[1], look.zoneColor[2], look.whiteLight,
                     look.coreColor}) {
            EXPECT_NEAR(brightness(c), 1.0, 1e-6);
            EXPECT_GE(std::min(c.r, std::min(c.g, c.b)), 0.0f);
        }
        double turn = 0.0;
        for (std::size_t z = 0; z < static_cast<std::size_t>(look.zoneCount); ++z) {
            EXPECT_LE(look.zoneLead[z], 0.0f);
            EXPECT_GE(look.zoneTrail[z], 0.0f);
            // Trail minus lead is the width of a zone. For palette 0 the widths are 60, 170 and
            // 130 degrees, which add up to one full turn; a gap or an overlap would change the
            // sum. Slots beyond zoneCount are left out, and the tolerance allows for rounding in
            // the float radians.
            turn += double{look.zoneTrail[z]} - double{look.zoneLead[z]};
        }
        EXPECT_NEAR(turn, 2.0 * 3.14159265358979323846, 1e-5);
    }
}

} // namespace
} // namespace corvane
