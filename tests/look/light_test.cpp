#include "look/light.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

#include "look/look.h"
#include "look/measures.h"
#include "look/oklab.h"
#include "look/params.h"

namespace corvane {
namespace {

constexpr float degree = 0.017453292f;

Look lookWith(Params p) {
    return resolveLook(p);
}

Look defaultLook() {
    return resolveLook(Params{});
}

// A straight linear pixel from OKLab lightness, chroma and hue in degrees.
Pixel labPixel(float lightness, float chroma, float hueDegrees, float alpha = 1.0f) {
    float const h = hueDegrees * degree;
    V3 const c = fromOklab({lightness, chroma * std::cos(h), chroma * std::sin(h)});
    return {c.r, c.g, c.b, alpha};
}

// `p` scaled so that its brightness is `e`.
Pixel withBrightness(Pixel p, float e) {
    float const k = e / brightness({p.r, p.g, p.b});
    return {p.r * k, p.g * k, p.b * k, p.a};
}

float brightnessOf(V3 c) {
    return brightness(c);
}

bool nonNegative(Pixel p) {
    return p.r >= 0.0f && p.g >= 0.0f && p.b >= 0.0f;
}

// Real exposure of a linear value in stops above 18 percent grey.
double stopsOf(double e) {
    return std::log2(e / 0.18);
}

// ---------------------------------------------------------------------------------------------
// Which pixels emit

TEST(Emission, BlackAndTransparentPixelsNeverEmit) {
    Look const look = defaultLook();
    struct Case {
        Pixel p;
        char const* what;
    };
    Case const cases[] = {
        {{0.0f, 0.0f, 0.0f, 1.0f}, "black"},
        {{-1.0f, -0.5f, -2.0f, 1.0f}, "negative channels only"},
        {{8.0f, 8.0f, 8.0f, 0.0f}, "bright but transparent"},
        {{8.0f, 0.5f, 0.1f, 0.0f}, "saturated but transparent"},
    };
    for (Case const& c : cases) {
        for (float context : {0.0f, 1e-6f, 100.0f}) {
            V3 const e = emission(c.p, context, 0.0f, look);
            EXPECT_EQ(e.r, 0.0f) << c.what;
            EXPECT_EQ(e.g, 0.0f) << c.what;
            EXPECT_EQ(e.b, 0.0f) << c.what;
        }
        EXPECT_EQ(neutralBright(c.p, look), 0.0f) << c.what;
    }
}

TEST(Emission, NeutralPixelOfLinearOneIsAlmostFullySelectedAtTheDefaultGate) {
    Look const look = defaultLook();
    ASSERT_FLOAT_EQ(look.gate, 1.75f);
    // The luminance ramp runs from 1.0 to 2.5 stops; linear 1.0 sits at about 2.474 stops.
    double const t = (stopsOf(1.0) - 1.0) / 1.5;
    double const lum = t * t * (3.0 - 2.0 * t);
    ASSERT_NEAR(lum, 0.9991, 1e-4);

    V3 const e = emission({1.0f, 1.0f, 1.0f, 1.0f}, 0.01f, 0.0f, look);
    EXPECT_NEAR(brightnessOf(e), lum, 2e-5);
    // A neutral source takes the palette's tinted white light.
    V3 const white = lightColor({1.0f, 0.0f, 0.0f}, 0.0f, 0.0f, look);
    EXPECT_NEAR(e.r / brightnessOf(e), white.r, 1e-5);
    EXPECT_NEAR(e.g / brightnessOf(e), white.g, 1e-5);
    EXPECT_NEAR(e.b / brightnessOf(e), white.b, 1e-5);
}

TEST(Emission, FollowsTheThresholdWhileTheNeutralMeasureKeepsItsGate) {
    Params p;
    p.threshold = 3.0f;
    p.thresholdSet = 1;
    Look const look = lookWith(p);
    // Emission ramp now 2.25 to 3.75 stops; the neutral ramp stays at 1.0 to 2.5 stops.
    double const te = (stopsOf(1.0) - 2.25) / 1.5;
    double const tn = (stopsOf(1.0) - 1.0) / 1.5;
    Pixel const grey{1.0f, 1.0f, 1.0f, 1.0f};
    EXPECT_NEAR(brightnessOf(emission(grey, 0.01f, 0.0f, look)), te * te * (3.0 - 2.0 * te), 2e-5);
    EXPECT_NEAR(neutralBright(grey, look), tn * tn * (3.0 - 2.0 * tn), 2e-5);
}

TEST(Emission, NeedsToStandOutFromItsSurroundings) {
    Look const look = defaultLook();
    Pixel const bright{4.0f, 4.0f, 4.0f, 1.0f}; // brightness 4, far above the gate
    struct Case {
        float ratio; // pixel brightness over context brightness
        float share; // expected fraction of the full emission
    };
    Case const cases[] = {
        {1.0f, 0.0f},  // as bright as its surroundings
        {0.8f, 0.0f},  // darker than them
        {1.5f, 0.0f},  // where the contrast ramp starts
        {2.75f, 0.5f}, // its midpoint
        {4.0f, 1.0f},  // where it is complete
        {50.0f, 1.0f},
    };
    for (Case const& c : cases) {
        V3 const e = emission(bright, 4.0f / c.ratio, 0.0f, look);
        EXPECT_NEAR(brightnessOf(e), 4.0f * c.share, 1e-4) << "ratio " << c.ratio;
    }
}

TEST(Emission, LargeNeutralBrightAreasAreSuppressed) {
    Look const look = defaultLook();
    Pixel const bright{4.0f, 4.0f, 4.0f, 1.0f};
    struct Case {
        float neutralShare;
        float share;
    };
    Case const cases[] = {{0.0f, 1.0f}, {0.08f, 1.0f}, {0.19f, 0.5f}, {0.3f, 0.0f}, {0.9f, 0.0f}};
    for (Case const& c : cases) {
        V3 const e = emission(bright, 0.5f, c.neutralShare, look);
        EXPECT_NEAR(brightnessOf(e), 4.0f * c.share, 1e-4) << "neutralShare " << c.neutralShare;
    }
}

TEST(Emission, SkinHuesAreRestrainedBySkinProtect) {
    // Bright, moderately saturated (S 0.2) at OKLab hue 48 degrees: fully skin-like.
    Pixel const skin = labPixel(1.4f, 0.28f, 48.0f);
    Pixel const blue = labPixel(1.4f, 0.28f, 250.0f);
    ASSERT_TRUE(nonNegative(skin));
    ASSERT_TRUE(nonNegative(blue));
    struct Case {
        float skinProtect;
        float skinShare; // expected fraction of the unrestrained emission for the skin pixel
    };
    Case const cases[] = {{0.0f, 1.0f}, {0.25f, 0.5f}, {0.5f, 0.0f}, {1.0f, 0.0f}};
    for (Case const& c : cases) {
        Params p;
        p.skinProtect = c.skinProtect;
        Look const look = lookWith(p);
        float const eSkin = brightness({skin.r, skin.g, skin.b});
        float const eBlue = brightness({blue.r, blue.g, blue.b});
        EXPECT_NEAR(brightnessOf(emission(skin, 0.01f, 0.0f, look)), eSkin * c.skinShare,
                    2e-4f * eSkin)
            << "skinProtect " << c.skinProtect;
        EXPECT_NEAR(brightnessOf(emission(blue, 0.01f, 0.0f, look)), eBlue, 2e-4f * eBlue)
            << "skinProtect " << c.skinProtect;
    }
}

TEST(Emission, PaleSkinIsRestrainedByItsSkinLikeness) {
    // Nearly neutral at skin hue (S 0.035: white light, yet slightly skin-like): the skin
    // likeness is ramp(0.035, 0.025, 0.07) = smoothstep(2 / 9), and skinProtect 0.5 removes that
    // share of the emission. Far from skin hue nothing is removed.
    double const t = 2.0 / 9.0;
    double const skin = t * t * (3.0 - 2.0 * t);
    Look const look = defaultLook(); // skinProtect 0.5
    struct Case {
        float hueDegrees;
        double share;
    };
    Case const cases[] = {{48.0f, 1.0 - skin}, {228.0f, 1.0}};
    for (Case const& c : cases) {
        Pixel const px = labPixel(1.4f, 0.035f * 1.4f, c.hueDegrees);
        ASSERT_TRUE(nonNegative(px));
        float const e = brightness({px.r, px.g, px.b});
        EXPECT_NEAR(brightnessOf(emission(px, 0.01f, 0.0f, look)), e * c.share, 2e-5 * e)
            << "hue " << c.hueDegrees;
    }
}

TEST(Emission, CarriesTheLightColourOfItsOwnHue) {
    // A clear light source emits lightColor of its own OKLab values times e * alpha; among
    // them strongly saturated ones (the blue primary has S about 0.9) and pale ones.
    Params p;
    p.skinProtect = 0.0f;
    Look const look = lookWith(p);
    Pixel const sources[] = {
        {0.0f, 0.0f, 6.0f, 1.0f},      {5.0f, 0.0f, 0.0f, 0.5f},
        {0.0f, 4.0f, 0.0f, 1.0f},      {3.0f, 0.0f, 5.0f, 1.0f},
        labPixel(1.6f, 0.03f, 200.0f), labPixel(1.6f, 0.12f, 300.0f, 0.8f),
    };
    for (Pixel const& px : sources) {
        V3 const lab = toOklab({px.r, px.g, px.b});
        float const chroma = std::hypot(lab.g, lab.b);
        float const e = brightness({px.r, px.g, px.b});
        V3 const expected = lightColor(lab, chroma, std::atan2(lab.b, lab.g), look);
        V3 const out = emission(px, e / 8.0f, 0.0f, look);
        float const scale = e * px.a;
        EXPECT_NEAR(out.r / scale, expected.r, 1e-5f) << px.r << " " << px.g << " " << px.b;
        EXPECT_NEAR(out.g / scale, expected.g, 1e-5f) << px.r << " " << px.g << " " << px.b;
        EXPECT_NEAR(out.b / scale, expected.b, 1e-5f) << px.r << " " << px.g << " " << px.b;
    }
}

TEST(Emission, ColourEmittersStartBelowTheLuminanceGate) {
    // A clearly saturated blue (S about 0.36), scaled to chosen exposures.
    Pixel const blue = labPixel(0.7f, 0.25f, 250.0f);
    Pixel const grey{1.0f, 1.0f, 1.0f, 1.0f};
    ASSERT_TRUE(nonNegative(blue));
    struct Case {
        int emitters;
        Pixel base;
        float stopsBelowGate;
        float share;
        char const* what;
    };
    Case const cases[] = {
        {0, blue, 1.0f, 0.0f, "luminance only: below gate - 0.75 nothing"},
        {1, blue, 1.0f, 1.0f, "colour: complete at gate - 1"},
        {2, blue, 1.0f, 1.0f, "both: complete at gate - 1"},
        {1, blue, 2.0f, 0.5f, "colour: half way at gate - 2"},
        {1, blue, 3.5f, 0.0f, "colour: nothing below gate - 3"},
        {1, grey, 1.0f, 0.0f, "colour: a neutral pixel is not a colour emitter"},
        {1, grey, -2.0f, 0.0f, "colour: a bright neutral pixel is not selected either"},
        {0, grey, -2.0f, 1.0f, "luminance: a bright neutral pixel is selected"},
    };
    for (Case const& c : cases) {
        Params p;
        p.emitters = c.emitters;
        Look const look = lookWith(p);
        float const e = 0.18f * std::exp2(look.gate - c.stopsBelowGate);
        Pixel const px = withBrightness(c.base, e);
        EXPECT_NEAR(brightnessOf(emission(px, e / 10.0f, 0.0f, look)), e * c.share, 1e-4f * e)
            << c.what;
    }
}

TEST(Emission, BrightnessIsOwnBrightnessTimesAlphaForClearSources) {
    // Bright, well isolated, not neutral-area, no skin restraint: w is 1, so the emitted
    // brightness is e * alpha over every palette, hue and saturation.
    for (int palette = 0; palette < 15; ++palette) {
        Params p;
        p.palette = palette;
        p.skinProtect = 0.0f;
        Look const look = lookWith(p);
        for (float hue = 0.0f; hue < 360.0f; hue += 30.0f) {
            for (float chroma : {0.0f, 0.05f, 0.15f, 0.3f}) {
                Pixel px = labPixel(1.6f, chroma, hue, 0.5f);
                px = {std::max(px.r, 0.0f), std::max(px.g, 0.0f), std::max(px.b, 0.0f), px.a};
                float const e = brightness({px.r, px.g, px.b});
                V3 const out = emission(px, e / 8.0f, 0.0f, look);
                EXPECT_NEAR(brightnessOf(out), e * 0.5f, 2e-5f * e)
                    << "palette " << palette << " hue " << hue << " chroma " << chroma;
            }
        }
    }
}

TEST(NeutralBright, MeasuresBrightColourlessLight) {
    Look const look = defaultLook();
    double const t = (stopsOf(1.0) - 1.0) / 1.5;
    struct Case {
        Pixel p;
        double expected;
        char const* what;
    };
    Case const cases[] = {
        {{4.0f, 4.0f, 4.0f, 1.0f}, 1.0, "bright grey"},
        {{4.0f, 4.0f, 4.0f, 0.5f}, 0.5, "half transparent"},
        {{4.0f, 4.0f, 4.0f, 2.0f}, 1.0, "alpha above 1 counts as 1"},
        {{1.0f, 1.0f, 1.0f, 1.0f}, t * t * (3.0 - 2.0 * t), "grey at linear 1"},
        {{0.36f, 0.36f, 0.36f, 1.0f}, 0.0, "one stop: below the ramp"},
        {withBrightness(labPixel(0.7f, 0.25f, 250.0f), 4.0f), 0.0, "bright but saturated"},
    };
    for (Case const& c : cases) {
        EXPECT_NEAR(neutralBright(c.p, look), c.expected, 2e-5) << c.what;
    }
}

TEST(SkinLikeness, PeaksAtSkinHueAndModerateSaturation) {
    struct Case {
        float saturation; // chroma over lightness (lightness 1)
        float hueDegrees;
        float expected;
    };
    Case const cases[] = {
        {0.2f, 48.0f, 1.0f},    {0.2f, 30.0f, 1.0f},   {0.2f, 66.0f, 1.0f},  {0.2f, 81.0f, 0.5f},
        {0.2f, 15.0f, 0.5f},    {0.2f, 96.0f, 0.0f},   {0.2f, -60.0f, 0.0f}, {0.01f, 48.0f, 0.0f},
        {0.0475f, 48.0f, 0.5f}, {0.575f, 48.0f, 0.5f}, {0.7f, 48.0f, 0.0f},
    };
    for (Case const& c : cases) {
        EXPECT_NEAR(skinLikeness(1.0f, c.saturation, c.hueDegrees * degree), c.expected, 1e-4f)
            << "S " << c.saturation << " hue " << c.hueDegrees;
    }
    EXPECT_EQ(skinLikeness(1.0f, 0.0f, 48.0f * degree), 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Light colours

TEST(LightColor, GreyPixelsTakeTheTintedWhiteLight) {
    Params p;
    p.lightTint = 0.0f;
    V3 const plain = lightColor({0.8f, 0.0f, 0.0f}, 0.01f, 1.0f, lookWith(p));
    EXPECT_NEAR(plain.r, 1.0f, 1e-6f);
    EXPECT_NEAR(plain.g, 1.0f, 1e-6f);
    EXPECT_NEAR(plain.b, 1.0f, 1e-6f);

    p.lightTint = 0.6f;
    p.palette = 0;
    V3 const tinted = lightColor({0.8f, 0.0f, 0.0f}, 0.01f, 1.0f, lookWith(p));
    EXPECT_NEAR(tinted.r, 1.0161f, 1e-4f);
    EXPECT_NEAR(tinted.g, 0.8198f, 1e-4f);
    EXPECT_NEAR(tinted.b, 1.1114f, 1e-4f);
}

TEST(LightColor, AlwaysHasBrightnessOne) {
    for (int palette = 0; palette < 15; ++palette) {
        for (float tint : {0.0f, 0.6f, 1.0f}) {
            Params p;
            p.palette = palette;
            p.lightTint = tint;
            Look const look = lookWith(p);
            for (float lightness : {-0.2f, 0.02f, 0.5f, 1.5f, 30.0f}) {
                for (float sat : {0.0f, 0.05f, 0.09f, 0.2f, 0.5f, 3.0f}) {
                    for (float hue = -180.0f; hue < 180.0f; hue += 20.0f) {
                        float const chroma = sat * std::max(lightness, 0.08f);
                        V3 const c =
                            lightColor({lightness, 0.0f, 0.0f}, chroma, hue * degree, look);
                        ASSERT_NEAR(brightnessOf(c), 1.0f, 1e-5f)
                            << "palette " << palette << " L " << lightness << " S " << sat
                            << " hue " << hue;
                        EXPECT_GE(std::min(c.r, std::min(c.g, c.b)), -1e-6f);
                    }
                }
            }
        }
    }
}

// A look whose light colours are the plain hue of the source: no pull toward the zone anchors,
// no unification and no saturation floor.
Look plainHueLook() {
    Look look = defaultLook();
    look.zoneStrength = {0.0f, 0.0f, 0.0f};
    look.unifyAmount = 0.0f;
    look.lightSatFloor = 0.0f;
    return look;
}

TEST(LightColor, ColouredSourcesTakeTheOklabColourOfTheirHueAtLightnessThreeQuarters) {
    // With nothing pulling or unifying, a fully coloured source's light is the OKLab colour
    // (0.75, 0.75 S cos h, 0.75 S sin h) made displayable and normalised: the palette colour
    // of the Hue (h, S), whose values for these four are known.
    Look const look = plainHueLook();
    struct Case {
        float hueDegrees;
        float saturation;
        V3 expected;
    };
    Case const cases[] = {
        {65.0f, 0.16f, {1.1817f, 0.7271f, 0.2515f}},
        {205.0f, 0.15f, {0.4468f, 0.9636f, 1.1605f}},
        {320.0f, 0.25f, {0.9388f, 0.4273f, 1.3817f}},
        {34.0f, 0.2f, {1.2831f, 0.5329f, 0.3126f}},
    };
    for (Case const& c : cases) {
        for (float lightness : {0.3f, 0.8f, 2.0f}) { // the source's lightness does not matter
            V3 const out = lightColor({lightness, 0.0f, 0.0f}, c.saturation * lightness,
                                      c.hueDegrees * degree, look);
            EXPECT_NEAR(out.r, c.expected.r, 1.5e-4f) << "hue " << c.hueDegrees;
            EXPECT_NEAR(out.g, c.expected.g, 1.5e-4f) << "hue " << c.hueDegrees;
            EXPECT_NEAR(out.b, c.expected.b, 1.5e-4f) << "hue " << c.hueDegrees;
        }
    }
}

TEST(LightColor, SaturationIsRaisedToTheFloorAndLimitedTo042) {
    Look look = plainHueLook();
    float const hue = 320.0f * degree;
    // Below the floor the light takes the floor's saturation: (320, 0.25) as above.
    look.lightSatFloor = 0.25f;
    V3 const floored = lightColor({0.8f, 0.0f, 0.0f}, 0.15f * 0.8f, hue, look);
    EXPECT_NEAR(floored.r, 0.9388f, 1.5e-4f);
    EXPECT_NEAR(floored.g, 0.4273f, 1.5e-4f);
    EXPECT_NEAR(floored.b, 1.3817f, 1.5e-4f);
    // Above 0.42 every saturation gives the light of 0.42 exactly.
    look.lightSatFloor = 0.0f;
    V3 const limit = lightColor({1.0f, 0.0f, 0.0f}, 0.42f, hue, look);
    V3 const more = lightColor({1.0f, 0.0f, 0.0f}, 0.9f, hue, look);
    V3 const less = lightColor({1.0f, 0.0f, 0.0f}, 0.3f, hue, look);
    EXPECT_EQ(more.r, limit.r);
    EXPECT_EQ(more.g, limit.g);
    EXPECT_EQ(more.b, limit.b);
    EXPECT_GT(std::fabs(less.g - limit.g), 1e-3f);
}

TEST(LightColor, PartlyColouredSourcesBlendTheWhiteLightAndTheirColour) {
    // wc = ramp(S, 0.04, 0.14) blends the white light (1, 1, 1 with lightTint 0) and the hue's
    // colour, here (65, 0.16) through the saturation floor; the blend is normalised.
    Look look = plainHueLook();
    look.lightTint = 0.0f;
    look.lightSatFloor = 0.16f;
    double const colour[] = {1.1817, 0.7271, 0.2515};
    for (double t : {0.25, 0.5, 0.75}) {
        double const wc = t * t * (3.0 - 2.0 * t);
        auto const sat = static_cast<float>(0.04 + 0.1 * t);
        double mixed[3];
        for (int i = 0; i < 3; ++i)
            mixed[i] = 1.0 + (colour[i] - 1.0) * wc;
        double const y = 0.2627002 * mixed[0] + 0.67799807 * mixed[1] + 0.059301715 * mixed[2];
        double const e = 0.5 * y + 0.5 * std::max(mixed[0], std::max(mixed[1], mixed[2]));
        V3 const out = lightColor({0.8f, 0.0f, 0.0f}, sat * 0.8f, 65.0f * degree, look);
        EXPECT_NEAR(out.r, mixed[0] / e, 2e-4) << "wc " << wc;
        EXPECT_NEAR(out.g, mixed[1] / e, 2e-4) << "wc " << wc;
        EXPECT_NEAR(out.b, mixed[2] / e, 2e-4) << "wc " << wc;
    }
}

TEST(LightColor, TakesTheHuePulledWithTheLightSnap) {
    // Palette 0, zone 0: anchor 65 degrees, end 105 (trail 40), strength 0.55. A source half
    // way to the zone's end, at 85 degrees, is pulled with q = 0.9 * 0.55 to
    // 65 + 40 * 0.5 ^ (1 + 1.6 q) = 76.5509 degrees.
    Look pulled = defaultLook();
    pulled.unifyAmount = 0.0f;
    pulled.lightSatFloor = 0.0f;
    Look const plain = plainHueLook();
    double const q = 0.9 * 0.55;
    auto const target = static_cast<float>(65.0 + 40.0 * std::pow(0.5, 1.0 + 1.6 * q));
    ASSERT_NEAR(target, 76.5509f, 1e-4f);
    V3 const out = lightColor({0.8f, 0.0f, 0.0f}, 0.2f * 0.8f, 85.0f * degree, pulled);
    V3 const expected = lightColor({0.8f, 0.0f, 0.0f}, 0.2f * 0.8f, target * degree, plain);
    EXPECT_NEAR(out.r, expected.r, 1e-4f);
    EXPECT_NEAR(out.g, expected.g, 1e-4f);
    EXPECT_NEAR(out.b, expected.b, 1e-4f);
}

TEST(LightColor, SaturatedSourcesTakeTheirZoneColourAtItsAnchor) {
    // A strongly coloured source at a zone anchor keeps the anchor hue; with full unification
    // its light is the unification target there, which is that zone's colour.
    Params p;
    p.palette = 0;
    Look look = lookWith(p);
    look.unifyAmount = 1.0f;
    for (int i = 0; i < look.zoneCount; ++i) {
        auto const z = static_cast<std::size_t>(i);
        V3 const c = lightColor({0.8f, 0.0f, 0.0f}, 0.3f, look.zoneAnchor[z], look);
        V3 const target = look.zoneColor[z];
        EXPECT_NEAR(c.r, target.r, 2e-3f) << "zone " << i;
        EXPECT_NEAR(c.g, target.g, 2e-3f) << "zone " << i;
        EXPECT_NEAR(c.b, target.b, 2e-3f) << "zone " << i;
    }
}

TEST(UnifyTarget, AnAnchorHueGivesItsZoneColour) {
    Look const look = defaultLook(); // anchors 65, 205 and 318 degrees: far apart
    for (int i = 0; i < look.zoneCount; ++i) {
        auto const z = static_cast<std::size_t>(i);
        V3 const c = unifyTarget(look.zoneAnchor[z], look);
        V3 const expected = normalise(look.zoneColor[z]);
        EXPECT_NEAR(c.r, expected.r, 1e-3f) << "zone " << i;
        EXPECT_NEAR(c.g, expected.g, 1e-3f) << "zone " << i;
        EXPECT_NEAR(c.b, expected.b, 1e-3f) << "zone " << i;
        // A full turn away is the same hue.
        V3 const turned = unifyTarget(look.zoneAnchor[z] + 6.2831855f, look);
        EXPECT_NEAR(turned.r, c.r, 1e-4f);
        EXPECT_NEAR(turned.b, c.b, 1e-4f);
    }
}

TEST(UnifyTarget, FallsBackToTheFirstZoneColour) {
    Look look = defaultLook();
    look.zoneCount = 0;
    V3 const none = unifyTarget(1.0f, look);
    EXPECT_EQ(none.r, look.zoneColor[0].r);
    EXPECT_EQ(none.g, look.zoneColor[0].g);
    EXPECT_EQ(none.b, look.zoneColor[0].b);

    look = defaultLook();
    look.unifySigma = 1e-3f; // every weight underflows away from the anchors
    V3 const far = unifyTarget(look.zoneAnchor[0] + 0.5f, look);
    EXPECT_EQ(far.r, look.zoneColor[0].r);
    EXPECT_EQ(far.b, look.zoneColor[0].b);
}

// ---------------------------------------------------------------------------------------------
// The hue pull

// One zone from -1 to 1 radian around an anchor at 0, strength 1.
Look singleZone() {
    Look look{};
    look.zoneCount = 1;
    look.zoneAnchor[0] = 0.0f;
    look.zoneLead[0] = -1.0f;
    look.zoneTrail[0] = 1.0f;
    look.zoneStrength[0] = 1.0f;
    return look;
}

TEST(PullHue, MovesHuesTowardTheAnchorByAPower) {
    Look const look = singleZone();
    struct Case {
        float hue;
        float snap;
        float expected;
    };
    Case const cases[] = {
        {0.5f, 1.0f, 0.164938f},       // 0.5 ^ 2.6
        {-0.25f, 1.0f, -0.027205f},    // -(0.25 ^ 2.6)
        {0.5f, 2.0f, 0.164938f},       // the pull is clamped to 1
        {0.5f, 0.25f, 0.378929f},      // 0.5 ^ 1.4
        {0.5f, 0.0f, 0.5f},            // no snap, no pull
        {0.0f, 1.0f, 0.0f},            // the anchor stays
        {0.999f, 1.0f, 0.997402f},     // the edges stay
        {2.0f, 1.0f, 2.0f},            // outside the zone: unchanged
        {-1.5f, 1.0f, -1.5f},          // outside the zone: unchanged
        {6.7831855f, 1.0f, 0.164938f}, // a full turn later is the same hue
    };
    for (Case const& c : cases) {
        EXPECT_NEAR(pullHue(c.hue, c.snap, look), c.expected, 2e-5f)
            << "hue " << c.hue << " snap " << c.snap;
    }
    Look none = look;
    none.zoneCount = 0;
    EXPECT_EQ(pullHue(0.5f, 1.0f, none), 0.5f);
}

TEST(PullHue, IsContinuousAroundTheCircle) {
    for (int palette = 0; palette < 15; ++palette) {
        Params p;
        p.palette = palette;
        Look const look = lookWith(p);
        float prevCos = 0.0f;
        float prevSin = 0.0f;
        int const steps = 7200;
        for (int i = 0; i <= steps; ++i) {
            float const h = -3.14159265f + 6.2831855f * static_cast<float>(i) / steps;
            float const pulled = pullHue(h, 1.0f, look);
            float const c = std::cos(pulled);
            float const s = std::sin(pulled);
            if (i > 0) {
                // Steps of 0.05 degrees: the image of a neighbour is never far away.
                ASSERT_LT(std::hypot(c - prevCos, s - prevSin), 0.01f)
                    << "palette " << palette << " hue " << h;
            }
            prevCos = c;
            prevSin = s;
        }
    }
}

TEST(PullHue, StaysBetweenTheHueAndItsZoneAnchor) {
    for (int palette = 0; palette < 15; ++palette) {
        Params p;
        p.palette = palette;
        Look const look = lookWith(p);
        for (int z = 0; z < look.zoneCount; ++z) {
            auto const i = static_cast<std::size_t>(z);
            float const anchor = look.zoneAnchor[i];
            for (float f = 0.05f; f < 1.0f; f += 0.1f) {
                for (float offset : {look.zoneLead[i] * f, look.zoneTrail[i] * f}) {
                    float const moved = pullHue(anchor + offset, 1.0f, look) - anchor;
                    // Same side of the anchor, no farther from it, and pulled at all.
                    EXPECT_GE(moved * offset, 0.0f) << "palette " << palette << " zone " << z;
                    EXPECT_LT(std::fabs(moved), std::fabs(offset))
                        << "palette " << palette << " zone " << z << " offset " << offset;
                }
            }
        }
    }
}

} // namespace
} // namespace corvane
