/*
 * Exercises the step that combines a graded source pixel with its own emission and the light
 * spread onto it, and the colour functions that step relies on. Each test fills a Params, turns it
 * into a Look with resolveLook, passes pixels through composite, shoulder, sceneGrade,
 * recolorSources or lightColor, and compares the result with numbers worked out by hand or with a
 * second Look that differs in one setting. Some tests change a resolved Look directly, to switch
 * off one term while leaving the other derived values alone. The fixed cases come first; the
 * RandomPixels fixture then repeats general properties over seeded random pixels and settings,
 * once per palette.
 */
#include "look/composite.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "base/finite.h"
#include "encoding/transfer.h"
#include "look/light.h"
#include "look/look.h"
#include "look/measures.h"
#include "look/oklab.h"
#include "look/params.h"

namespace corvane {
namespace {

// In this encoding stored and linear values coincide, so tests using it can set src equal to lin
// and read added light straight from the output.
constexpr int linearRec2020 = 6;
// A logarithmic encoding that does not map 0 to 0. A test using it notices an encoding step that
// is skipped or applied twice, which the linear space would hide.
constexpr int acescct = 4;

// Stricter than ==: it tells -0 from +0 and lets a NaN match the same NaN. The tests use it where
// a pixel must be passed through untouched, since even a harmless round trip through an encoding
// could change the last bit. Copying with memcpy reads the bits without breaking the aliasing
// rules.
bool sameBits(float a, float b) {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

bool sameBits(Pixel a, Pixel b) {
    return sameBits(a.r, b.r) && sameBits(a.g, b.g) && sameBits(a.b, b.b) && sameBits(a.a, b.a);
}

bool finite(Pixel p) {
    return isFinite(p.r) && isFinite(p.g) && isFinite(p.b) && isFinite(p.a);
}

bool finite(V3 c) {
    return isFinite(c.r) && isFinite(c.g) && isFinite(c.b);
}

// Brightness with negative channels taken as 0.
float positiveBrightness(V3 c) {
    return brightness({std::max(c.r, 0.0f), std::max(c.g, 0.0f), std::max(c.b, 0.0f)});
}

// Leaves the other settings at their defaults. As the tests below use them, view 0 is the result,
// 1 the split comparison, 2 the light sources, 3 the added light and 4 the grade alone.
Params paramsFor(int view, int space = linearRec2020) {
    Params p;
    p.view = view;
    p.space = space;
    return p;
}

// One pixel's inputs to `composite`: a coloured, fairly bright source that emits a little,
// with some of every kind of spread light on it.
struct Inputs {
    // Equal to lin because the default space of paramsFor is linear. For another space,
    // encodedInputs rebuilds this pair so that the two still describe the same colour.
    Pixel src{0.6f, 0.3f, 0.2f, 1.0f};
    Pixel lin{0.6f, 0.3f, 0.2f, 1.0f};
    V3 light{0.2f, 0.1f, 0.05f};
    V3 rim{0.1f, 0.05f, 0.02f};
    V3 glow{0.05f, 0.04f, 0.03f};
    V3 atmosphere{0.02f, 0.03f, 0.04f};
    float context = 0.1f;
    float position = 0.75f;

    Pixel run(Look const& look) const {
        return composite(src, lin, light, rim, glow, atmosphere, context, position, look);
    }
};

// The same inputs for a source stored in `space`: the stored pixel is the encoding of `lin`.
Inputs encodedInputs(int space, Pixel lin) {
    Inputs in;
    in.lin = lin;
    V3 const e = fromLinear({lin.r, lin.g, lin.b}, space);
    // Alpha is copied and not encoded; only the three colour channels go through the transfer
    // function.
    in.src = {e.r, e.g, e.b, lin.a};
    return in;
}

// ---------------------------------------------------------------------------------------------
// Views and pass-through

TEST(Composite, NonFiniteSourceGivesTransparentBlackInEveryView) {
    // One channel of src is broken at a time while lin stays finite, so the stored pixel itself
    // has to be examined. That makes 5 views * 4 channels * 3 values = 60 cases, and the bitwise
    // comparison also insists on +0 in the output.
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const inf = std::numeric_limits<float>::infinity();
    for (int view = 0; view <= 4; ++view) {
        Look const look = resolveLook(paramsFor(view));
        for (int channel = 0; channel < 4; ++channel) {
            for (float bad : {nan, inf, -inf}) {
                Inputs in;
                // The pointers refer to the Inputs made for this pass of the loop, so a bad value
                // from one case cannot carry over into the next.
                float* fields[] = {&in.src.r, &in.src.g, &in.src.b, &in.src.a};
                *fields[channel] = bad;
                Pixel const out = in.run(look);
                EXPECT_TRUE(sameBits(out, Pixel{0.0f, 0.0f, 0.0f, 0.0f}))
                    << "view " << view << " channel " << channel << " value " << bad;
            }
        }
    }
}

TEST(Composite, TransparentPixelsAreReturnedAsStoredInEveryView) {
    for (int view = 0; view <= 4; ++view) {
        for (int premultiplied : {0, 1}) {
            Params p = paramsFor(view, acescct);
            p.premultiplied = premultiplied;
            Look const look = resolveLook(p);
            Inputs in;
            // src and lin deliberately do not belong together, and src holds a negative and a
            // large channel. An output computed from lin, clamped or multiplied by alpha would
            // therefore differ from src.
            in.src = {0.31f, -0.02f, 5.5f, 0.0f};
            in.lin = {0.4f, 0.0f, 9.0f, 0.0f};
            EXPECT_TRUE(sameBits(in.run(look), in.src)) << "view " << view;
            // A linear alpha that is tiny but not zero still counts as transparent, so the cut-off
            // has to lie above 1e-7.
            in.lin.a = 1e-7f;
            EXPECT_TRUE(sameBits(in.run(look), in.src)) << "view " << view;
        }
    }
}

TEST(Composite, CompareShowsTheSourceLeftOfTheSplit) {
    Params p = paramsFor(1, acescct);
    p.split = 0.5f;
    // A partial mix is kept for both looks, so the right side has to apply mix exactly as the
    // result view does, and not just show the full effect.
    p.mix = 0.7f;
    Look const compare = resolveLook(p);
    // Changing the view after the first resolve gives two looks that share split, mix and the
    // rest, so the view is their one difference.
    p.view = 0;
    Look const result = resolveLook(p);
    Inputs in = encodedInputs(acescct, {0.6f, 0.3f, 0.2f, 1.0f});
    for (float position : {0.0005f, 0.25f, 0.4999f}) {
        in.position = position;
        EXPECT_TRUE(sameBits(in.run(compare), in.src)) << "position " << position;
    }
    // A position equal to the split already belongs to the result side: 0.4999 shows the source
    // and 0.5 the result.
    for (float position : {0.5f, 0.5001f, 0.75f, 0.9995f}) {
        in.position = position;
        Pixel const out = in.run(compare);
        EXPECT_TRUE(sameBits(out, in.run(result))) << "position " << position;
        EXPECT_FALSE(sameBits(out, in.src)) << "position " << position;
    }
}

TEST(Composite, MixZeroInResultReturnsTheSourceColourExactly) {
    Params p = paramsFor(0, acescct);
    p.mix = 0.0f;
    // Full grade and a high strength make the unmixed result very different from the source. If
    // any of it leaked through at mix 0, or the source were decoded and encoded again, the bits
    // would change.
    p.grade = 1.0f;
    p.strength = 3.0f;
    Look const look = resolveLook(p);
    Inputs const in = encodedInputs(acescct, {0.6f, 0.3f, 0.2f, 0.8f});
    EXPECT_TRUE(sameBits(in.run(look), in.src));
}

TEST(Composite, DiagnosticViewsIgnoreMix) {
    // The views that show a single component. Mix 0 must give the same bits as mix 1 here, and the
    // output must still differ from the source, which rules out both looks simply returning src.
    for (int view : {2, 3, 4}) {
        Params p = paramsFor(view, acescct);
        p.mix = 1.0f;
        Look const full = resolveLook(p);
        p.mix = 0.0f;
        Look const none = resolveLook(p);
        Inputs const in = encodedInputs(acescct, {0.6f, 0.3f, 0.2f, 1.0f});
        Pixel const out = in.run(none);
        EXPECT_TRUE(sameBits(out, in.run(full))) << "view " << view;
        EXPECT_FALSE(sameBits(out, in.src)) << "view " << view;
    }
}

TEST(Composite, LightSourcesViewShowsTheEmissionUnscaledAndUngraded) {
    for (int space : {linearRec2020, acescct, 0}) {
        Params p = paramsFor(2, space);
        // Strength, grade and mix are all set away from the values that would have no effect, so
        // if the view applied one of them the output would no longer be the plain encoding of
        // light.
        p.strength = 2.5f;
        p.grade = 1.0f;
        p.mix = 0.3f;
        Look const look = resolveLook(p);
        Inputs in = encodedInputs(space, {0.6f, 0.3f, 0.2f, 1.0f});
        Pixel const out = in.run(look);
        V3 const expected = fromLinear(in.light, space);
        EXPECT_FLOAT_EQ(out.r, expected.r) << "space " << space;
        EXPECT_FLOAT_EQ(out.g, expected.g) << "space " << space;
        EXPECT_FLOAT_EQ(out.b, expected.b) << "space " << space;
    }
    // In the linear space the encoding leaves values as they are, so the emission has to come back
    // exactly and not just within a few rounding steps.
    Look const linear = resolveLook(paramsFor(2));
    Inputs in;
    in.light = {0.3f, 0.2f, 0.1f};
    Pixel const out = in.run(linear);
    EXPECT_EQ(out.r, 0.3f);
    EXPECT_EQ(out.g, 0.2f);
    EXPECT_EQ(out.b, 0.1f);
}

TEST(Composite, AddedLightViewWithoutLightShowsTheEncodingOfZero) {
    Look const look = resolveLook(paramsFor(3, acescct));
    Inputs in = encodedInputs(acescct, {0.6f, 0.3f, 0.2f, 1.0f});
    // With no emission and no spread light the cores, haze, relight, rim and glow terms are all
    // zero, so what remains is the encoding of linear 0. ACEScct puts that at about 0.0729, not at
    // 0.
    in.light = {};
    in.rim = {};
    in.glow = {};
    in.atmosphere = {};
    Pixel const out = in.run(look);
    EXPECT_NEAR(out.r, 0.0729f, 1e-4f);
    EXPECT_NEAR(out.g, 0.0729f, 1e-4f);
    EXPECT_NEAR(out.b, 0.0729f, 1e-4f);
}

TEST(Composite, AddedLightViewShowsTheSpreadLightScaledByStrength) {
    // Without the shoulder and with only glow on a black pixel, the added light is
    // strength * glow.
    Params p = paramsFor(3);
    p.shoulder = 0.0f;
    p.strength = 2.0f;
    Look const look = resolveLook(p);
    Inputs in;
    // A black pixel gives the relight term nothing to multiply, and zero atmosphere removes the
    // haze as well. Only strength * glow is left: 2 * {0.1, 0.2, 0.3} = {0.2, 0.4, 0.6}.
    in.src = {0.0f, 0.0f, 0.0f, 1.0f};
    in.lin = in.src;
    in.light = {};
    in.rim = {};
    in.atmosphere = {};
    in.glow = {0.1f, 0.2f, 0.3f};
    Pixel const out = in.run(look);
    EXPECT_NEAR(out.r, 0.2f, 1e-6f);
    EXPECT_NEAR(out.g, 0.4f, 1e-6f);
    EXPECT_NEAR(out.b, 0.6f, 1e-6f);
}

TEST(Composite, NothingToDoReturnsTheSourceUnchanged) {
    // The fixed seed repeats the same 200 pixels on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-0.5f, 4.0f);
    for (int view : {0, 1}) {
        Params p = paramsFor(view, acescct);
        p.grade = 0.0f;
        p.strength = 0.0f;
        Look const zero = resolveLook(p);
        p.strength = 1.0f;
        // Two ways of having nothing to do: this look has strength 1 and is given pixels without
        // light, while the other has strength 0 and is given pixels with light. Grade is 0 in
        // both.
        Look const dark = resolveLook(p);
        for (int i = 0; i < 200; ++i) {
            Inputs in;
            // src and lin are drawn independently, so a pixel rebuilt by encoding lin would not
            // match src. The source has to be returned itself, negative channels and values above
            // 1 included.
            in.src = {value(random), value(random), value(random), 1.0f};
            in.lin = {value(random), value(random), value(random), 1.0f};
            EXPECT_TRUE(sameBits(in.run(zero), in.src)) << "strength 0, grade 0";
            in.light = {};
            in.rim = {};
            in.glow = {};
            in.atmosphere = {};
            EXPECT_TRUE(sameBits(in.run(dark), in.src)) << "no light, grade 0";
        }
    }
}

TEST(Composite, PremultipliedOutputIsScaledByTheLinearAlpha) {
    // View 1 is left out because the part left of its split shows the source as stored. In view 0
    // the plain halving holds because mix is 1 by default; with a partial mix the source part is
    // not scaled, as the second half of the test shows.
    for (int view : {0, 2, 3, 4}) {
        Params p = paramsFor(view, acescct);
        Look const straight = resolveLook(p);
        p.premultiplied = 1;
        Look const premultiplied = resolveLook(p);
        Inputs in = encodedInputs(acescct, {0.6f, 0.3f, 0.2f, 0.5f});
        Pixel const a = in.run(straight);
        Pixel const b = in.run(premultiplied);
        EXPECT_FLOAT_EQ(b.r, 0.5f * a.r) << "view " << view;
        EXPECT_FLOAT_EQ(b.g, 0.5f * a.g) << "view " << view;
        EXPECT_FLOAT_EQ(b.b, 0.5f * a.b) << "view " << view;
    }
    // Before the mix: half way between the source and the scaled result.
    Params p = paramsFor(0, acescct);
    // Premultiplying comes before the mix, so the output is src + 0.5 * (scaled result - src).
    // Scaling after the mix would halve the source part too and miss these values.
    p.mix = 0.5f;
    Look const half = resolveLook(p);
    p.premultiplied = 1;
    Look const halfPremultiplied = resolveLook(p);
    p.mix = 1.0f;
    Look const fullPremultiplied = resolveLook(p);
    Inputs in = encodedInputs(acescct, {0.6f, 0.3f, 0.2f, 0.5f});
    Pixel const full = in.run(fullPremultiplied);
    Pixel const mixed = in.run(halfPremultiplied);
    EXPECT_NEAR(mixed.r, in.src.r + 0.5f * (full.r - in.src.r), 1e-6f);
    EXPECT_NEAR(mixed.b, in.src.b + 0.5f * (full.b - in.src.b), 1e-6f);
    EXPECT_FALSE(sameBits(mixed, in.run(half)));
}

TEST(Composite, AlphaAlwaysComesFromTheSource) {
    for (int view = 0; view <= 4; ++view) {
        for (int premultiplied : {0, 1}) {
            Params p = paramsFor(view, acescct);
            p.premultiplied = premultiplied;
            Look const look = resolveLook(p);
            Inputs in = encodedInputs(acescct, {0.6f, 0.3f, 0.2f, 1.0f});
            for (float alpha : {0.25f, 1.0f, 1.7f, -0.3f}) {
                // Alpha is set separately in src and lin, and the output has to repeat the stored
                // one, even outside 0 to 1.
                in.src.a = alpha;
                // Keeps the linear alpha in a usable range: 0.25, 1, 1.7 and -0.3 become 0.25, 1,
                // 1 and 0.25. The 0.25 floor stops the last case from being treated as
                // transparent, which would return src early and prove nothing.
                in.lin.a = std::min(1.0f, std::max(alpha, 0.25f));
                EXPECT_EQ(in.run(look).a, alpha) << "view " << view;
            }
        }
    }
}

TEST(Composite, ANonFiniteEncodedResultKeepsTheSource) {
    // Light near the top of the float range overflows the Rec.709 matrix.
    Look const look = resolveLook(paramsFor(2, 0));
    Inputs in;
    // The red row of the Rec.2020 to Rec.709 matrix starts with about 1.66, and 1.66 * 3e38 is
    // beyond the float limit of about 3.4e38. The inputs are finite, so this reaches the check on
    // the encoded output and not the one on the source.
    in.light = {3e38f, 3e38f, 3e38f};
    EXPECT_TRUE(sameBits(in.run(look), in.src));
}

TEST(Composite, ResultAddsLightOnTopOfTheGradedSource) {
    // Result (mix 1, linear encoding) is the scene grade plus the shouldered added light.
    Params p = paramsFor(0);
    Look const result = resolveLook(p);
    // The three looks differ in view alone, so the sum below compares parts of the same
    // calculation. View 3 has to show what the shoulder lets through, not the raw light, or the
    // parts would not add up.
    p.view = 4;
    Look const gradeOnly = resolveLook(p);
    p.view = 3;
    Look const addedOnly = resolveLook(p);
    Inputs const in;
    Pixel const out = in.run(result);
    Pixel const graded = in.run(gradeOnly);
    Pixel const added = in.run(addedOnly);
    EXPECT_NEAR(out.r, graded.r + added.r, 1e-6f);
    EXPECT_NEAR(out.g, graded.g + added.g, 1e-6f);
    EXPECT_NEAR(out.b, graded.b + added.b, 1e-6f);
    EXPECT_GT(added.r, 0.0f);
    EXPECT_GT(added.g, 0.0f);
    EXPECT_GT(added.b, 0.0f);
}

TEST(Composite, AddedLightIsCoreHazeRelightRimAndGlow) {
    // Added light view, linear, shoulder off: the added light term by term.
    // added = strength * (coreColor * Em * cores * 0.7 + A' * 0.25 + 4 * max(G, 0) * (1 - share) *
    // A'
    //                     + rim * cores + glow), A' = atm + (atmosphereColor * mean(atm) - atm) *
    //                     recolor.
    Params p = paramsFor(3);
    p.shoulder = 0.0f;
    // Strength 2 and cores 0.5 are used instead of 1 so that a term which misses one of these
    // factors, or applies it twice, gives a wrong number.
    p.strength = 2.0f;
    p.cores = 0.5f;
    p.grade = 0.0f; // G is the linear source itself (it does not emit in the second case)
    Look const look = resolveLook(p);
    V3 const atm{0.2f, 0.1f, 0.3f};
    V3 const rim{0.1f, 0.05f, 0.02f};
    V3 const glow{0.05f, 0.04f, 0.03f};
    double const mean = (0.2 + 0.1 + 0.3) / 3.0;
    double const recolor = 0.75; // a creative palette
    // Moves the spread light 75% of the way toward the palette's atmosphere colour at the same
    // mean level. The mean here is 0.2, so a red channel of 0.2 with palette colour c becomes 0.2
    // + (0.2 * c - 0.2) * 0.75.
    auto air = [&](double a, float colour) { return a + (colour * mean - a) * recolor; };
    double const airs[] = {air(atm.r, look.atmosphereColor.r), air(atm.g, look.atmosphereColor.g),
                           air(atm.b, look.atmosphereColor.b)};
    double const rims[] = {rim.r, rim.g, rim.b};
    double const glows[] = {glow.r, glow.g, glow.b};
    double const cores[] = {look.coreColor.r, look.coreColor.g, look.coreColor.b};

    // A light source on a black pixel: cores, haze, rim and glow; black is not relit.
    Inputs lit;
    lit.src = {0.0f, 0.0f, 0.0f, 1.0f};
    lit.lin = lit.src;
    lit.light = {0.4f, 0.2f, 0.1f};
    lit.rim = rim;
    lit.glow = glow;
    lit.atmosphere = atm;
    // Brightness is half the luminance plus half the largest channel: 0.5 * 0.2466 + 0.5 * 0.4, or
    // about 0.3233 for this light.
    double const em = 0.5 * (0.2627002 * 0.4 + 0.67799807 * 0.2 + 0.059301715 * 0.1) + 0.5 * 0.4;
    // A grey surface that emits nothing: haze, relight by its own level, rim and glow.
    Inputs surface = lit;
    surface.lin = {0.5f, 0.5f, 0.5f, 1.0f};
    surface.src = surface.lin;
    surface.light = {};

    Pixel const a = lit.run(look);
    Pixel const b = surface.run(look);
    float const outA[] = {a.r, a.g, a.b};
    float const outB[] = {b.r, b.g, b.b};
    for (int i = 0; i < 3; ++i) {
        // The terms found in both cases. Rim is scaled by cores (0.5) but glow is not; in red they
        // give 0.1 * 0.5 + 0.05 = 0.1, plus a quarter of the recoloured haze.
        double const common = airs[i] * 0.25 + rims[i] * 0.5 + glows[i];
        // The pixel is black, so G is 0 and the relight term vanishes; the core term does not need
        // G and remains.
        EXPECT_NEAR(outA[i], 2.0 * (cores[i] * em * 0.5 * 0.7 + common), 1e-5) << "channel " << i;
        // Without emission the core term and the share are both 0, which leaves relight at its
        // full 4 * 0.5 * A'.
        EXPECT_NEAR(outB[i], 2.0 * (4.0 * 0.5 * airs[i] + common), 1e-5) << "channel " << i;
    }
}

TEST(Composite, PixelsThatAreTheirOwnLightAreNotRelit) {
    // Added light alone, no shoulder, linear: the relight term is the only difference
    // between the default relight gain and none.
    Params p = paramsFor(3);
    p.shoulder = 0.0f;
    Look look = resolveLook(p);
    Look unlit = look;
    // The gain is cleared on a copy of the resolved look, so the difference between the two
    // outputs is the relight term by itself.
    unlit.relightGain = 0.0f;
    Inputs in;
    in.lin = {0.5f, 0.5f, 0.5f, 1.0f};
    in.src = in.lin;
    in.rim = {};
    in.glow = {};
    in.atmosphere = {0.3f, 0.3f, 0.3f};
    float const k = brightness({0.5f, 0.5f, 0.5f});
    struct Case {
        float emitted; // brightness of the pixel's own light over its brightness
        bool relit;
    };
    // Emitted 2 checks that the share stops at 1. Without that limit 1 - share would be -1, and
    // relight would take light away from a bright source.
    Case const cases[] = {{0.0f, true}, {0.5f, true}, {1.0f, false}, {2.0f, false}};
    for (Case const& c : cases) {
        in.light = {0.5f * c.emitted, 0.5f * c.emitted, 0.5f * c.emitted};
        // Checks the setup first: for grey, brightness equals the level, so light of 0.5 * emitted
        // has exactly the wanted ratio to the pixel.
        ASSERT_NEAR(brightness(in.light), k * c.emitted, 1e-6f);
        Pixel const a = in.run(look);
        Pixel const b = in.run(unlit);
        if (c.relit)
            EXPECT_GT(a.g - b.g, 0.01f) << "emitted " << c.emitted;
        else
            EXPECT_NEAR(a.g, b.g, 1e-6f) << "emitted " << c.emitted;
    }
}

// ---------------------------------------------------------------------------------------------
// Shoulder

TEST(Shoulder, RollsOffOnlyTheAddedLight) {
    Params p;
    p.space = linearRec2020;
    p.shoulder = 1.0f;
    Look const look = resolveLook(p);
    // knee 1, range 5: f(3) = 1 + 2 / 1.4, f(2) = 1 + 1 / 1.2, t = (f(3) - f(2)) / 1.
    double const t = (1.0 + 2.0 / 1.4) - (1.0 + 1.0 / 1.2);
    V3 const out = shoulder({2.0f, 2.0f, 2.0f}, {1.0f, 1.0f, 1.0f}, look);
    EXPECT_NEAR(out.r, 2.0 + t, 1e-5);
    EXPECT_NEAR(out.g, 2.595, 1e-3);
    EXPECT_NEAR(out.b, 2.0 + t, 1e-5);
}

TEST(Shoulder, IsPurelyAdditiveWhenOffOrWithNothingAdded) {
    Params p;
    p.space = linearRec2020;
    p.shoulder = 1.0f;
    Look const on = resolveLook(p);
    p.shoulder = 0.0f;
    Look const off = resolveLook(p);
    V3 const base{2.0f, 0.5f, -0.25f};
    struct Case {
        Look const* look;
        V3 added;
    };
    // With the shoulder on, light that is negative or zero bypasses the curve: base 2 with -0.5
    // has to give exactly 1.5. With it off, even 2 + 3 = 5 goes through unreduced.
    Case const cases[] = {
        {&on, {-0.5f, -1.0f, 0.0f}}, {&on, {0.0f, 0.0f, 0.0f}}, {&off, {3.0f, 1.0f, 0.5f}}};
    for (Case const& c : cases) {
        V3 const out = shoulder(base, c.added, *c.look);
        EXPECT_EQ(out.r, base.r + c.added.r);
        EXPECT_EQ(out.g, base.g + c.added.g);
        EXPECT_EQ(out.b, base.b + c.added.b);
    }
}

TEST(Shoulder, ApproachesReferenceWhiteOrSixDependingOnTheEncoding) {
    struct Case {
        int space;
        float shoulder;
        float limit; // knee + range
    };
    Case const cases[] = {{0, 1.0f, 1.0f},       {1, 1.0f, 1.0f},
                          {acescct, 1.0f, 6.0f}, {linearRec2020, 1.0f, 6.0f},
                          {0, 0.25f, 2.0f},      {linearRec2020, 0.25f, 12.0f}};
    for (Case const& c : cases) {
        Params p;
        p.space = c.space;
        p.shoulder = c.shoulder;
        Look const look = resolveLook(p);
        // The base lies below the knee, where the curve returns its input, so the total tends to
        // knee + range. A base above the knee can end higher: with knee 1 and range 5, base 2
        // tends to 2 + (6 - 1.833), about 6.17.
        V3 const base{0.2f, 0.1f, 0.0f};
        // Starts at the red base, so the first step also checks that adding light does not darken
        // the pixel.
        float previous = 0.2f;
        for (float amount : {0.5f, 5.0f, 50.0f, 5000.0f, 5e6f}) {
            V3 const out = shoulder(base, {amount, amount * 0.5f, 0.0f}, look);
            EXPECT_LE(out.r, c.limit * (1.0f + 1e-6f)) << "space " << c.space;
            EXPECT_GE(out.r, previous) << "space " << c.space; // more light never less
            previous = out.r;
        }
        // The bounds in the loop would also hold for a curve that levels off too early. At 5e6 the
        // remaining gap is tiny, about 25 / 5e6 for range 5, so the limit has to be nearly
        // reached.
        EXPECT_GT(previous, c.limit * 0.999f) << "space " << c.space;
    }
}

// ---------------------------------------------------------------------------------------------
// Scene grade and source recolour

TEST(SceneGrade, KeepsBlackBlackAndDoesNothingAtGradeZero) {
    for (int palette = 0; palette < 15; ++palette) {
        Params p;
        p.palette = palette;
        p.grade = 1.0f;
        // Grade and shadows at full give toning and shadow depth their greatest effect. Black
        // stays exactly 0 because the tint is added in proportion to lightness, and that is 0
        // here.
        p.shadows = 1.0f;
        Look const look = resolveLook(p);
        for (float mask : {0.0f, 0.5f, 1.0f}) {
            V3 const black = sceneGrade({0.0f, 0.0f, 0.0f}, mask, look);
            EXPECT_EQ(black.r, 0.0f) << "palette " << palette;
            EXPECT_EQ(black.g, 0.0f) << "palette " << palette;
            EXPECT_EQ(black.b, 0.0f) << "palette " << palette;
        }
        p.grade = 0.0f;
        Look const none = resolveLook(p);
        // A negative channel and one above 1 have to survive bit for bit, so grade 0 must skip the
        // conversion to Oklab and back, whose rounding could show.
        V3 const c{0.7f, -0.1f, 3.0f};
        V3 const same = sceneGrade(c, 1.0f, none);
        EXPECT_TRUE(sameBits(same.r, c.r) && sameBits(same.g, c.g) && sameBits(same.b, c.b));
    }
}

TEST(SceneGrade, DeepensShadowsAndLeavesHighlightsBright) {
    // Without toning, a neutral deep shadow (-6 stops) is darkened by D^3 with
    // D = 1 - 0.25 * shadows * grade; a neutral highlight keeps its level.
    Params p;
    p.grade = 1.0f;
    p.shadows = 1.0f;
    Look look = resolveLook(p);
    // Clearing the tints leaves shadow depth as the one thing acting on a neutral pixel.
    look.shadowTint = {0.0f, 0.0f};
    look.midTint = {0.0f, 0.0f};
    float const shadow = 0.18f / 64.0f;
    V3 const dark = sceneGrade({shadow, shadow, shadow}, 0.0f, look);
    // Depth multiplies the Oklab lightness, which for a neutral is the cube root of the linear
    // level, so the light falls by the cube: 0.75^3 = 0.4219, taking 0.0028125 to about 0.00119.
    EXPECT_NEAR(luminance(dark), shadow * 0.75f * 0.75f * 0.75f, 1e-4f * shadow);
    V3 const bright = sceneGrade({4.0f, 4.0f, 4.0f}, 0.0f, look);
    EXPECT_NEAR(luminance(bright), 4.0f, 4e-3f);
}

TEST(SceneGrade, TonesNeutralShadowsAndMidtonesInProportionToLightness) {
    // A neutral pixel (hw 0, no skin) of lightness L gets shadowTint * shadowW + midTint * midW
    // times grade * L added to its (a, b), and L, a and b multiplied by D.
    // Palette 0: shadow tint (285 degrees, 0.09), mid tint (325 degrees, 0.1).
    Params p;
    p.grade = 0.8f;
    p.shadows = 0.5f;
    Look const look = resolveLook(p);
    double const rad = 3.14159265358979 / 180.0;
    double const shadowA = 0.09 * std::cos(285.0 * rad);
    double const shadowB = 0.09 * std::sin(285.0 * rad);
    double const midA = 0.1 * std::cos(325.0 * rad);
    double const midB = 0.1 * std::sin(325.0 * rad);
    struct Case {
        double stops;
        double shadowW;
        double midW;
    };
    // -6 stops: deep shadow only; -1.5: the top of the mid ramp and the end of the shadow ramp;
    // +2: neither.
    Case const cases[] = {{-6.0, 1.0, 0.0}, {-1.5, 0.0, 1.0}, {2.0, 0.0, 0.0}};
    // At -6 stops the level is 0.0028125, with lightness about 0.1412, d = 1 - 0.25 * 0.5 * 0.8 =
    // 0.9 and tone about 0.113. The expected a is then 0.0233 * 0.113 * 0.9, or about 0.0024.
    for (Case const& c : cases) {
        auto const v = static_cast<float>(0.18 * std::exp2(c.stops));
        double const lightness = std::cbrt(static_cast<double>(v));
        double const d = 1.0 - 0.25 * 0.5 * 0.8 * c.shadowW;
        double const tone = 0.8 * lightness;
        // An Oklab colour travels in a V3 with L, a and b in r, g and b.
        V3 const out = toOklab(sceneGrade({v, v, v}, 0.0f, look));
        EXPECT_NEAR(out.r, lightness * d, 1e-5 * lightness) << "stops " << c.stops;
        EXPECT_NEAR(out.g, (shadowA * c.shadowW + midA * c.midW) * tone * d, 1e-5 * lightness)
            << "stops " << c.stops;
        EXPECT_NEAR(out.b, (shadowB * c.shadowW + midB * c.midW) * tone * d, 1e-5 * lightness)
            << "stops " << c.stops;
    }
}

TEST(SceneGrade, ChangesChromaByTheSoftLimitedFactor) {
    // A bright, clearly coloured, non-skin pixel (hw 1, keep 1, R = grade) without toning:
    // only its hue and chroma change. The hue is pulled with gradeSnap * R; the saturation S
    // becomes S * (1 + R * gradeChroma), soft-limited above 0.3 to 0.3 + x / (x / 0.1 + 1) with
    // x = S' - 0.3, and never below S when raised.
    struct Case {
        int palette;
        float grade;
        float saturation;
        double expected;
    };
    Case const cases[] = {
        {0, 1.0f, 0.2f, 0.27},                          // 0.2 * 1.35, below 0.3
        {0, 0.4f, 0.2f, 0.2 * 1.14},                    // R 0.4
        {0, 1.0f, 0.25f, 0.3 + 0.0375 / (0.375 + 1.0)}, // 0.3375, soft-limited
        {0, 1.0f, 0.6f, 0.6},                           // limit 0.3836 is below 0.6: kept
        {0, 1.0f, 0.8f, 0.8},                           // too saturated to be skin-like
        {11, 1.0f, 0.25f, 0.25 * 0.7},                  // krypton lowers it, no limit
        {14, 1.0f, 0.5f, 0.5 * 0.65},                   // sodium
    };
    for (Case const& c : cases) {
        Params p;
        p.palette = c.palette;
        p.grade = c.grade;
        p.skinProtect = 0.0f;
        Look look = resolveLook(p);
        look.shadowTint = {0.0f, 0.0f};
        look.midTint = {0.0f, 0.0f};
        float const lightness = 0.9f;          // about 2 stops: no shadow depth
        float const h = 230.0f * 0.017453292f; // inside a zone, short of its anchor
        // Saturation here means chroma divided by lightness, so the chroma to build is S * L; the
        // check below divides by the lightness again.
        float const chroma = c.saturation * lightness;
        V3 const in = fromOklab({lightness, chroma * std::cos(h), chroma * std::sin(h)});
        V3 const out = toOklab(sceneGrade(in, 0.0f, look));
        EXPECT_NEAR(out.r, lightness, 1e-5f) << "palette " << c.palette;
        EXPECT_NEAR(std::hypot(out.g, out.b) / out.r, c.expected, 2e-5)
            << "palette " << c.palette << " S " << c.saturation;
        float const pulled = pullHue(h, look.gradeSnap * c.grade, look);
        // Makes sure the pull really moves this hue. Otherwise the next check would pass for a
        // grade that left the hue alone.
        EXPECT_GT(std::fabs(pulled - h), 1e-3f) << "palette " << c.palette;
        // Comparing through the cosine ignores whole turns between the two angles. Floats just
        // below 1 are about 6e-8 apart, so the cosine has to round to exactly 1, which allows a
        // hue error of roughly 2.4e-4 radians.
        EXPECT_NEAR(std::cos(std::atan2(out.b, out.g) - pulled), 1.0f, 1e-8f)
            << "palette " << c.palette << " S " << c.saturation;
    }
}

TEST(SceneGrade, SkinProtectAlsoSparesTheToningOfNearlyNeutralSkin) {
    // S just below 0.03 at skin hue: too pale for the hue remap (hw 0) but slightly skin-like
    // (ramp(S, 0.025, 0.07)). At -1.5 stops only the mid tint acts, scaled by
    // grade * keep * L with keep = 1 - skinProtect * skin.
    double const t = (0.03 * 0.999 - 0.025) / 0.045;
    double const skin = t * t * (3.0 - 2.0 * t);
    double const rad = 3.14159265358979 / 180.0;
    double const midA = 0.1 * std::cos(325.0 * rad); // palette 0 mid tint (325, 0.1)
    double const midB = 0.1 * std::sin(325.0 * rad);
    float const h = 48.0f * 0.017453292f;
    float const lightness = std::cbrt(0.18f * std::exp2(-1.5f));
    float const chroma = 0.03f * lightness * 0.999f; // just inside the pale side of hw
    V3 const lab{lightness, chroma * std::cos(h), chroma * std::sin(h)};
    V3 const in = fromOklab(lab);
    for (float protect : {0.0f, 1.0f}) {
        Params p;
        p.grade = 1.0f;
        p.skinProtect = protect;
        Look const look = resolveLook(p);
        // Full protection trims the tint by just 3.4%, from about 0.3993 to 0.3857 of the mid
        // tint. In a that is a change of about 0.0011, far above the tolerance of 2e-6, so the two
        // cases cannot be confused.
        double const tone = (1.0 - protect * skin) * lightness;
        V3 const out = toOklab(sceneGrade(in, 0.0f, look));
        EXPECT_NEAR(out.g, lab.g + midA * tone, 2e-6) << "skinProtect " << protect;
        EXPECT_NEAR(out.b, lab.b + midB * tone, 2e-6) << "skinProtect " << protect;
    }
}

TEST(SceneGrade, SparesSkinInProportionToSkinProtect) {
    // A mid-grey-level skin tone: with skinProtect 1 it is neither toned, pulled, saturated
    // nor recoloured, so only the shadow depth (none at this exposure) could touch it.
    float const h = 48.0f * 0.017453292f;
    // Lightness 0.6 is a level of 0.216, about a quarter stop above 0.18 and so past the end of
    // the shadow ramp at -1.5 stops. S is 0.12 / 0.6 = 0.2, well into the skin ramp.
    V3 const lab{0.6f, 0.12f * std::cos(h), 0.12f * std::sin(h)};
    V3 const skin = fromOklab(lab);
    Params p;
    p.grade = 1.0f;
    p.skinProtect = 1.0f;
    // The mask of 1 asks for the source recolour too, so protection has to cover that step as well
    // as the toning. The tolerance leaves room for rounding in the Oklab round trip.
    V3 const kept = sceneGrade(skin, 1.0f, resolveLook(p));
    EXPECT_NEAR(kept.r, skin.r, 1e-4f);
    EXPECT_NEAR(kept.g, skin.g, 1e-4f);
    EXPECT_NEAR(kept.b, skin.b, 1e-4f);
    // The same pixel without protection has to change visibly, which shows that the match above
    // comes from skinProtect and not from a grade that misses this colour.
    p.skinProtect = 0.0f;
    V3 const graded = sceneGrade(skin, 1.0f, resolveLook(p));
    EXPECT_GT(std::fabs(graded.r - skin.r) + std::fabs(graded.b - skin.b), 1e-2f);
}

TEST(SceneGrade, RecoloursStandingOutSourcesAtUnchangedBrightness) {
    Params p;
    p.grade = 1.0f;
    Look const look = resolveLook(p);
    V3 const c{0.9f, 0.2f, 0.1f}; // saturated, far from neutral
    V3 const plain = sceneGrade(c, 0.0f, look);
    V3 const recoloured = sceneGrade(c, 1.0f, look);
    // Grading a saturated colour can push a channel below 0, so both sides are compared with
    // negatives taken as 0. The next check makes sure the mask changed the colour at all.
    EXPECT_NEAR(positiveBrightness(recoloured), positiveBrightness(plain), 1e-5f);
    EXPECT_GT(std::fabs(recoloured.r - plain.r) + std::fabs(recoloured.b - plain.b), 1e-3f);
}

TEST(SceneGrade, ChromaBoostIsSoftLimitedAndNeverLowersChroma) {
    for (int palette = 0; palette < 15; ++palette) {
        Params p;
        p.palette = palette;
        p.grade = 1.0f;
        p.skinProtect = 0.0f;
        Look const look = resolveLook(p);
        for (float hue = 0.0f; hue < 360.0f; hue += 15.0f) {
            for (float s : {0.2f, 0.35f, 0.6f}) {
                float const h = hue * 0.017453292f;
                float const lightness = 0.8f; // bright enough that toning is slight
                V3 const in = fromOklab(
                    {lightness, s * lightness * std::cos(h), s * lightness * std::sin(h)});
                V3 const out = toOklab(sceneGrade(in, 0.0f, look));
                float const c = std::hypot(out.g, out.b) / out.r;
                // Palettes with a negative gradeChroma lower saturation on purpose, so for them,
                // and for a value of 0, the bound is that chroma does not rise.
                if (look.gradeChroma > 0.0f) {
                    EXPECT_GE(c, s - 0.03f) << "palette " << palette << " hue " << hue;
                    // The soft limit tends to 0.3 + 0.1 = 0.4, because x / (x / 0.1 + 1) stays
                    // below 0.1. A colour already above that keeps its own saturation. The 0.03
                    // covers the slight toning left at this lightness.
                    EXPECT_LE(c, std::max(s, 0.4f) + 0.03f) << "palette " << palette;
                } else {
                    EXPECT_LE(c, s + 0.03f) << "palette " << palette << " hue " << hue;
                }
            }
        }
    }
}

TEST(RecolorSources, ReplacesTheEmittedShareAtUnchangedBrightness) {
    Look const look = resolveLook(Params{}); // creative palette: sourceRecolor 0.75
    Pixel const lin{1.0f, 1.0f, 1.0f, 1.0f};
    double const k = 0.5 * (0.2627002 + 0.67799807 + 0.059301715) + 0.5;
    V3 const light{0.5f, 0.0f, 0.0f};
    double const em = 0.5 * 0.2627002 * 0.5 + 0.25;
    // White has K = 1 and this light has Em of about 0.3157, so w is about 0.2368: the share of
    // the pixel that is its own light, times the 0.75 recolour.
    double const w = 0.75 * em / k;
    // The moved colour aims at brightness K = 1. At level 1 the final scale is therefore about 1
    // and would not be tested; at level 0.5 the brightness rises to about 0.618 and has to be
    // scaled by about 0.809 to return to 0.5.
    for (float level : {1.0f, 0.5f}) {
        // The graded colour moves toward light * K / Em by w, then gets its brightness back.
        V3 const graded{level, level, level};
        double const r = level + (0.5 * k / em - level) * w;
        double const g = level * (1.0 - w);
        double const n =
            0.5 * (0.2627002 * r + 0.67799807 * g + 0.059301715 * g) + 0.5 * std::max(r, g);
        double const scale = brightness(graded) / n;
        V3 const out = recolorSources(graded, lin, light, look);
        EXPECT_NEAR(out.r, r * scale, 1e-5) << "level " << level;
        EXPECT_NEAR(out.g, g * scale, 1e-5) << "level " << level;
        EXPECT_NEAR(out.b, g * scale, 1e-5) << "level " << level;
    }
}

TEST(RecolorSources, LeavesTheGradedColourWhenNothingEmits) {
    Look const look = resolveLook(Params{});
    V3 const graded{0.4f, -0.1f, 0.3f};
    struct Case {
        Pixel lin;
        V3 light;
    };
    // The first case has no light, so Em is 0; the other two have a pixel brightness of 0,
    // negative channels counting as 0. Both values are divisors in the recolour, so the graded
    // colour has to come back exactly.
    Case const cases[] = {
        {{1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}},
        {{0.0f, 0.0f, 0.0f, 1.0f}, {0.5f, 0.2f, 0.1f}},
        {{-1.0f, -1.0f, -1.0f, 1.0f}, {0.5f, 0.2f, 0.1f}},
    };
    for (Case const& c : cases) {
        V3 const out = recolorSources(graded, c.lin, c.light, look);
        EXPECT_EQ(out.r, graded.r);
        EXPECT_EQ(out.g, graded.g);
        EXPECT_EQ(out.b, graded.b);
    }
    Params p;
    // There is light and a bright pixel here, but at strength 0 the recolour must fade out as
    // well. A small tolerance is allowed because the arithmetic may still run.
    p.strength = 0.0f;
    V3 const none =
        recolorSources(graded, {1.0f, 1.0f, 1.0f, 1.0f}, {0.5f, 0.2f, 0.1f}, resolveLook(p));
    EXPECT_NEAR(none.r, graded.r, 1e-6f);
    EXPECT_NEAR(none.g, graded.g, 1e-6f);
    EXPECT_NEAR(none.b, graded.b, 1e-6f);
}

// ---------------------------------------------------------------------------------------------
// Properties over random pixels

class RandomPixels : public ::testing::TestWithParam<int> {
protected:
    std::mt19937 random{static_cast<std::uint32_t>(1234 + GetParam())};

    float uniform(float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(random);
    }

    // Linear values over many stops, with occasional zeros and small negatives.
    float level() {
        // One draw picks the kind of value: 5% are exactly 0, 7% are small negatives down to
        // -0.05, and the other 88% run from 2^-14 (about 6e-5) to 2^12 (4096), spread evenly in
        // stops.
        float const pick = uniform(0.0f, 1.0f);
        if (pick < 0.05f) return 0.0f;
        if (pick < 0.12f) return -uniform(0.0f, 0.05f);
        return std::exp2(uniform(-14.0f, 12.0f));
    }

    // Braced initialisers are evaluated left to right, so the draws go to r, g and b in a fixed
    // order.
    V3 colour() { return {level(), level(), level()}; }

    V3 light() {
        // About a third of the lights are completely dark, so the paths for missing light are
        // exercised together with the rest. Otherwise negative draws become 0, because light must
        // not be negative.
        if (uniform(0.0f, 1.0f) < 0.3f) return {};
        return {std::max(0.0f, level()), std::max(0.0f, level()), std::max(0.0f, level())};
    }

    Look randomLook() {
        Params p;
        p.palette = GetParam();
        // The cast drops the fraction, so an upper bound of 4.99 gives views 0 to 4 and cannot
        // reach 5. Space (0 to 6) and emitters (0 to 2) are drawn the same way.
        p.view = static_cast<int>(uniform(0.0f, 4.99f));
        p.space = static_cast<int>(uniform(0.0f, 6.99f));
        p.emitters = static_cast<int>(uniform(0.0f, 2.99f));
        p.premultiplied = uniform(0.0f, 1.0f) < 0.5f ? 1 : 0;
        p.strength = uniform(0.0f, 4.0f);
        p.grade = uniform(0.0f, 1.0f);
        p.mix = uniform(0.0f, 1.0f);
        p.shoulder = uniform(0.0f, 1.0f);
        p.cores = uniform(0.0f, 1.0f);
        p.shadows = uniform(0.0f, 1.0f);
        p.lightTint = uniform(0.0f, 1.0f);
        p.skinProtect = uniform(0.0f, 1.0f);
        p.threshold = uniform(-8.0f, 12.0f);
        p.thresholdSet = uniform(0.0f, 1.0f) < 0.5f ? 1 : 0;
        return resolveLook(p);
    }
};

TEST_P(RandomPixels, OutputsAreFiniteForFiniteInputs) {
    for (int i = 0; i < 3000; ++i) {
        Look const look = randomLook();
        V3 const c = colour();
        float const alpha = uniform(0.0f, 1.0f);
        Pixel const lin{c.r, c.g, c.b, alpha};
        float const context = std::max(0.0f, level());
        float const neutralShare = uniform(0.0f, 1.0f);

        float const nb = neutralBright(lin, look);
        // Both comparisons are false for NaN, so this also rejects a result that is not a number.
        ASSERT_TRUE(nb >= 0.0f && nb <= 1.0f) << "pixel " << i;
        V3 const e = emission(lin, context, neutralShare, look);
        ASSERT_TRUE(finite(e)) << "pixel " << i;
        // A pixel cannot emit more than its own positive brightness times alpha. The colours drawn
        // here stay at or below 4096, so the 1e6 ceiling does not come into play in this test.
        float const cap = std::min(
            brightness({std::max(c.r, 0.0f), std::max(c.g, 0.0f), std::max(c.b, 0.0f)}), 1e6f);
        ASSERT_LE(brightness(e), cap * alpha * (1.0f + 1e-5f)) << "pixel " << i;

        V3 const graded = sceneGrade(c, uniform(0.0f, 1.0f), look);
        ASSERT_TRUE(finite(graded)) << "pixel " << i;

        // Encodes the same colour in the drawn space, so that src and lin form a consistent pair
        // as composite expects.
        V3 const enc = fromLinear(c, look.space);
        Pixel const src{enc.r, enc.g, enc.b, alpha};
        Pixel const out =
            composite(src, lin, e, light(), light(), light(), context, uniform(0.0f, 1.0f), look);
        ASSERT_TRUE(finite(out)) << "pixel " << i;
        ASSERT_EQ(out.a, src.a);
    }
}

TEST_P(RandomPixels, BlackStaysBlackUnderGradeAndRelighting) {
    for (int i = 0; i < 3000; ++i) {
        Look look = randomLook();
        V3 const g = sceneGrade({0.0f, 0.0f, 0.0f}, uniform(0.0f, 1.0f), look);
        ASSERT_EQ(g.r, 0.0f);
        ASSERT_EQ(g.g, 0.0f);
        ASSERT_EQ(g.b, 0.0f);

        // Black cannot emit; on black, the relight term adds nothing, so removing it changes
        // nothing, while the haze term still lifts the pixel.
        Pixel const black{0.0f, 0.0f, 0.0f, uniform(0.01f, 1.0f)};
        V3 const encodedBlack = fromLinear({0.0f, 0.0f, 0.0f}, look.space);
        Pixel const src{encodedBlack.r, encodedBlack.g, encodedBlack.b, black.a};
        V3 const atmosphere = {uniform(0.01f, 5.0f), uniform(0.01f, 5.0f), uniform(0.01f, 5.0f)};
        V3 const glow = light();
        float const context = std::max(0.0f, level());
        V3 const none = emission(black, context, 0.0f, look);
        ASSERT_TRUE(none.r == 0.0f && none.g == 0.0f && none.b == 0.0f);
        Pixel const withRelight =
            composite(src, black, {}, {}, glow, atmosphere, context, 0.9f, look);
        // Only the gain changes between the two calls; the random view, space, shoulder and mix
        // stay. Equal bits then mean that relight contributed exactly nothing.
        look.relightGain = 0.0f;
        Pixel const withoutRelight =
            composite(src, black, {}, {}, glow, atmosphere, context, 0.9f, look);
        ASSERT_TRUE(sameBits(withRelight, withoutRelight)) << "pixel " << i;

        // Fixes the settings that could hide the haze: another view, a strength of 0 or an
        // encoding with an offset would make a test for a sum above 0 fail or mean nothing. The
        // palette's derived colours are kept.
        look.view = 3;
        look.shoulderOn = 0;
        look.strength = 1.0f;
        look.space = linearRec2020;
        look.premultiplied = 0;
        Pixel const haze = composite({0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {}, {}, {},
                                     atmosphere, context, 0.9f, look);
        ASSERT_GT(haze.r + haze.g + haze.b, 0.0f) << "pixel " << i;
    }
}

TEST_P(RandomPixels, RelightingLiftsLitSurfaces) {
    // The counterpart of the black case: on a non-black surface the relight term does act.
    Look look = randomLook();
    // The resolved fields are set directly, so the random palette, grade and tint stay while the
    // output becomes the plain linear added light.
    look.view = 3;
    look.strength = 1.0f;
    look.space = linearRec2020;
    look.premultiplied = 0;
    look.shoulderOn = 0;
    Pixel const grey{0.18f, 0.18f, 0.18f, 1.0f};
    V3 const atmosphere{0.5f, 0.5f, 0.5f};
    Pixel const lit = composite(grey, grey, {}, {}, {}, atmosphere, 0.18f, 0.9f, look);
    look.relightGain = 0.0f;
    Pixel const unlit = composite(grey, grey, {}, {}, {}, atmosphere, 0.18f, 0.9f, look);
    // Before grade and recolour, relight adds about 4 * 0.18 * 0.5 = 0.36 per channel, so a margin
    // of 0.1 on the sum shows a real lift with room for the random settings.
    EXPECT_GT(lit.r + lit.g + lit.b, unlit.r + unlit.g + unlit.b + 0.1f);
}

TEST_P(RandomPixels, ShoulderNeverLowersTheBase) {
    for (int i = 0; i < 3000; ++i) {
        Look const look = randomLook();
        V3 const base = colour();
        V3 const added = light();
        V3 const out = shoulder(base, added, look);
        ASSERT_TRUE(finite(out));
        // Holds per channel, negative bases included: the output lies between the base and base +
        // added. The shoulder may hold back added light but must not darken the picture or create
        // light.
        ASSERT_GE(out.r, base.r) << "pixel " << i;
        ASSERT_GE(out.g, base.g) << "pixel " << i;
        ASSERT_GE(out.b, base.b) << "pixel " << i;
        ASSERT_LE(out.r, base.r + added.r) << "pixel " << i;
        ASSERT_LE(out.g, base.g + added.g) << "pixel " << i;
        ASSERT_LE(out.b, base.b + added.b) << "pixel " << i;
    }
}

TEST_P(RandomPixels, LightColoursHaveBrightnessOne) {
    for (int i = 0; i < 3000; ++i) {
        Look const look = randomLook();
        V3 const lab = toOklab(colour());
        float const chroma = std::hypot(lab.g, lab.b);
        // The random colours include zeros and negatives, so nearly colourless and dark pixels
        // must also yield a usable colour. Brightness 1 lets a caller multiply by a level and get
        // exactly that brightness.
        V3 const c = lightColor(lab, chroma, std::atan2(lab.b, lab.g), look);
        ASSERT_NEAR(brightness(c), 1.0f, 1e-5f) << "pixel " << i;
    }
}

// The upper end of Range is excluded, so this covers palettes 0 to 14, the same 15 as the palette
// loops in the SceneGrade tests. A new palette needs all three places extended.
INSTANTIATE_TEST_SUITE_P(EveryPalette, RandomPixels, ::testing::Range(0, 15));

} // namespace
} // namespace corvane
