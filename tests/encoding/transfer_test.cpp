#include "encoding/curves.h"
#include "encoding/gamut.h"
#include "encoding/names.h"
#include "encoding/transfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace corvane {
namespace {

// Per-pixel conversions take and return colours by value and cannot throw.
static_assert(std::is_same_v<decltype(&toLinear), V3 (*)(V3, int) noexcept>);
static_assert(std::is_same_v<decltype(&fromLinear), V3 (*)(V3, int) noexcept>);

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

void expectNear(V3 actual, V3 expected, float tolerance) {
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
}

void expectSame(V3 actual, V3 expected) {
    EXPECT_EQ(actual.r, expected.r);
    EXPECT_EQ(actual.g, expected.g);
    EXPECT_EQ(actual.b, expected.b);
}

// Neutral colours stay neutral through every matrix, so a grey decodes to the published value
// of its curve in every channel.
struct NeutralCase {
    int code;
    float encoded;
    float linear;
    float tolerance;
};

TEST(ToLinear, DecodesGreysToThePublishedValues) {
    std::vector<NeutralCase> const cases = {
        {encodingRec709Gamma24, 1.0f, 1.0f, 1e-6f},
        {encodingSrgb, 1.0f, 1.0f, 1e-6f},
        {encodingLinearRec709, 1.0f, 1.0f, 1e-6f},
        {encodingAcescg, 1.0f, 1.0f, 1e-6f},
        {encodingRec709Gamma24, 0.5f, 0.18946457f, 1e-6f}, // 0.5^2.4
        {encodingSrgb, 0.5f, 0.21404114f, 1e-6f},          // ((0.5 + 0.055) / 1.055)^2.4
        {encodingSrgb, 0.04f, 0.0030959751f, 1e-8f},       // 0.04 / 12.92
        {encodingAcescct, 0.4135884f, 0.18f, 1e-6f},       // ACEScct mid grey
        {encodingAcescct, 0.0f, -0.006916878f, 2e-9f},     // linear segment below 0
        {encodingDavinciIntermediate, 0.0f, 0.0f, 0.0f},
        {encodingDavinciIntermediate, 1.0f, 100.0f, 1e-3f}, // 2^(1/0.07329248 - 7) - 0.0075
        {encodingLinearRec2020, 0.75f, 0.75f, 0.0f},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code) + " value " + std::to_string(c.encoded));
        expectNear(toLinear(V3{c.encoded, c.encoded, c.encoded}, c.code),
                   V3{c.linear, c.linear, c.linear}, c.tolerance);
    }
}

TEST(ToLinear, LeavesTheWorkingSpaceUntouched) {
    V3 const c{0.25f, -3.0f, 1e20f};
    expectSame(toLinear(c, encodingLinearRec2020), c);
    expectSame(fromLinear(c, encodingLinearRec2020), c);
    expectSame(toLinear(V3{1.0f, 1.0f, 1.0f}, encodingLinearRec2020), V3{1.0f, 1.0f, 1.0f});
}

TEST(ToLinear, AppliesTheGamutMatrixAfterTheCurve) {
    // Pure Rec.709 red lands on the first column of the BT.2087 matrix.
    expectNear(toLinear(V3{1.0f, 0.0f, 0.0f}, encodingRec709Gamma24),
               V3{0.6274039f, 0.06909729f, 0.01639144f}, 1e-7f);
    // Curve first: 0.5 in sRGB is 0.21404114 linear before the matrix.
    expectNear(toLinear(V3{0.0f, 0.5f, 0.0f}, encodingSrgb),
               V3{0.32928303f * 0.21404114f, 0.9195404f * 0.21404114f, 0.088013306f * 0.21404114f},
               1e-7f);
}

// Each code decodes through its own primaries: a pure primary, at a code value whose curve
// value is known, lands on that primary's column of the code's matrix (BT.2087 for Rec.709,
// the DaVinci Wide Gamut and AP1 matrices for the others). The zero channels sit at a code
// value that decodes to exactly 0.
struct PrimaryCase {
    int code;
    float on;            // code value of the lit channel
    float off;           // code value that decodes to 0
    double level;        // the lit channel after the curve, before the matrix
    double column[3][3]; // the matrix columns for red, green and blue
};

TEST(ToLinear, EachCodeUsesItsOwnPrimaries) {
    double const rec709[3][3] = {{0.6274039, 0.06909729, 0.01639144},
                                 {0.32928303, 0.9195404, 0.088013306},
                                 {0.043313067, 0.011362315, 0.89559525}};
    double const davinci[3][3] = {{1.1303022, -0.025547057, -0.09259861},
                                  {-0.020392852, 1.3108493, -0.16465302},
                                  {-0.109909326, -0.28530225, 1.2572516}};
    double const ap1[3][3] = {{1.0258248, -0.0022343695, -0.0050133513},
                              {-0.020053191, 1.0045865, -0.025290072},
                              {-0.005771557, -0.0023521325, 1.0303035}};
    double const identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    auto const withColumns = [](PrimaryCase c, double const(&m)[3][3]) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                c.column[i][j] = m[i][j];
        return c;
    };
    std::vector<PrimaryCase> const cases = {
        withColumns({encodingRec709Gamma24, 1.0f, 0.0f, 1.0, {}}, rec709),
        withColumns({encodingSrgb, 1.0f, 0.0f, 1.0, {}}, rec709),
        withColumns({encodingLinearRec709, 0.8f, 0.0f, 0.8, {}}, rec709),
        // 0.02 lies on the linear segment: 0.02 / 10.444268.
        withColumns({encodingDavinciIntermediate, 0.02f, 0.0f, 0.02 / 10.444268, {}}, davinci),
        // ACEScct 0.4135884 is linear 0.18; the black point 0.072905533 is linear 0.
        withColumns({encodingAcescct, 0.4135884f, 0.072905533f, 0.18, {}}, ap1),
        withColumns({encodingAcescg, 0.8f, 0.0f, 0.8, {}}, ap1),
        withColumns({encodingLinearRec2020, 0.8f, 0.0f, 0.8, {}}, identity),
    };
    for (auto const& c : cases) {
        for (int primary = 0; primary < 3; ++primary) {
            SCOPED_TRACE("code " + std::to_string(c.code) + " primary " + std::to_string(primary));
            V3 in{c.off, c.off, c.off};
            (primary == 0 ? in.r : primary == 1 ? in.g : in.b) = c.on;
            V3 const out = toLinear(in, c.code);
            double const(&col)[3] = c.column[primary];
            double const tolerance = 2e-6 * c.level;
            EXPECT_NEAR(out.r, c.level * col[0], tolerance);
            EXPECT_NEAR(out.g, c.level * col[1], tolerance);
            EXPECT_NEAR(out.b, c.level * col[2], tolerance);
        }
    }
}

TEST(Curves, GammaCurvesAreOdd) {
    EXPECT_FLOAT_EQ(curves::gammaDecode(-0.5f), -0.18946457f);
    EXPECT_FLOAT_EQ(curves::srgbDecode(-0.5f), -0.21404114f);
    EXPECT_FLOAT_EQ(curves::srgbDecode(-0.02f), -0.02f / 12.92f);
    for (float v : {0.001f, 0.02f, 0.3f, 1.0f, 7.5f}) {
        EXPECT_EQ(curves::gammaDecode(-v), -curves::gammaDecode(v));
        EXPECT_EQ(curves::gammaEncode(-v), -curves::gammaEncode(v));
        EXPECT_EQ(curves::srgbDecode(-v), -curves::srgbDecode(v));
        EXPECT_EQ(curves::srgbEncode(-v), -curves::srgbEncode(v));
    }
    // The mirrored red reaches the matrix: the working red is 0.6274039 * -(0.5^2.4).
    EXPECT_NEAR(toLinear(V3{-0.5f, 0.0f, 0.0f}, encodingRec709Gamma24).r, 0.6274039f * -0.18946457f,
                1e-7f);
}

// Each piecewise curve is continuous where its two branches meet.
struct CutCase {
    char const* name;
    float (*curve)(float);
    float cut;
};

TEST(Curves, BranchesMeetAtTheirCuts) {
    std::vector<CutCase> const cases = {
        {"srgb decode", curves::srgbDecode, 0.04045f},
        {"srgb encode", curves::srgbEncode, 0.0031308f},
        {"davinci decode", curves::davinciDecode, 0.02740668f},
        {"davinci encode", curves::davinciEncode, 0.00262409f},
        {"acescct decode", curves::acescctDecode, 0.155251145f},
        {"acescct encode", curves::acescctEncode, 0.0078125f},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        float const below = c.curve(c.cut);
        float const above = c.curve(std::nextafter(c.cut, 1.0f));
        EXPECT_GT(below, 0.0f);
        EXPECT_NEAR(above, below, 1e-4f * below);
    }
    EXPECT_EQ(curves::davinciDecode(0.02740668f), 0.02740668f / 10.444268f);
    EXPECT_EQ(curves::acescctDecode(0.155251145f), (0.155251145f - 0.072905533f) / 10.540237f);
}

TEST(Curves, LogCurvesStayLinearBelowTheirCuts) {
    for (float x : {-1e6f, -2.0f, -0.01f, 0.0f, 0.01f}) {
        EXPECT_EQ(curves::davinciDecode(x), x / 10.444268f);
        EXPECT_EQ(curves::acescctDecode(x), (x - 0.072905533f) / 10.540237f);
    }
    for (float v : {-1e30f, -5.0f, -1e-3f, 0.0f}) {
        EXPECT_EQ(curves::davinciEncode(v), v * 10.444268f);
        EXPECT_EQ(curves::acescctEncode(v), v * 10.540237f + 0.072905533f);
    }
    // Negative working values take the linear segment, never a logarithm.
    V3 const negative{-0.5f, -0.01f, -2.0f};
    for (int code : {encodingDavinciIntermediate, encodingAcescct}) {
        V3 const e = fromLinear(negative, code);
        EXPECT_TRUE(std::isfinite(e.r) && std::isfinite(e.g) && std::isfinite(e.b)) << code;
    }
}

TEST(Curves, ExponentIsLimitedTo80) {
    float const limit = std::ldexp(1.0f, 80);
    EXPECT_EQ(curves::acescctDecode(10.0f), limit); // exponent 165.48
    EXPECT_EQ(curves::acescctDecode(1e30f), limit);
    EXPECT_EQ(curves::acescctDecode(std::numeric_limits<float>::max()), limit);
    EXPECT_EQ(curves::davinciDecode(std::numeric_limits<float>::max()), limit);
    EXPECT_EQ(curves::davinciDecode(10.0f), limit); // the 0.0075 offset vanishes at 2^80
    // No half-float cap: 1.5 decodes to 2^16.56, above 65504.
    EXPECT_NEAR(curves::acescctDecode(1.5f), std::exp2(1.5 * 17.52 - 9.72), 0.5);
    V3 const l = toLinear(V3{10.0f, 10.0f, 10.0f}, encodingAcescct);
    EXPECT_NEAR(l.r / limit, 1.0f, 1e-6f);
    EXPECT_NEAR(l.g / limit, 1.0f, 1e-6f);
    EXPECT_NEAR(l.b / limit, 1.0f, 1e-6f);
}

// Round trip over every code, with colours as code values up to 1 (up to 100 in linear light
// for the log codes). Tolerances are float rounding through the curves and the two matrices:
// the log codes amplify the matrices' rounding on a dark channel next to a bright one, and the
// gamma codes lose absolute precision on a channel near 0 next to large ones (the matrices are
// inverse only to about 2e-8 and the 1/2.4 power is infinitely steep at 0), so such a channel
// gets 1e-3 absolute while channels of 0.1 or more stay within 2e-5.
TEST(Transfer, RoundTripsEveryCode) {
    std::vector<V3> const colours = {
        {0.0f, 0.0f, 0.0f},        {1.0f, 1.0f, 1.0f},
        {0.18f, 0.18f, 0.18f},     {1.0f, 0.0f, 0.0f},
        {0.0f, 1.0f, 0.0f},        {0.0f, 0.0f, 1.0f},
        {0.9f, 0.4f, 0.05f},       {0.02f, 0.3f, 0.7f},
        {0.001f, 0.002f, 0.0005f}, {-0.2f, 0.5f, 0.8f},
        {-0.05f, -0.01f, -0.3f},   {0.5f, -0.5f, 0.25f},
        {1.0f, 0.6f, 0.3f},        {0.01f, 0.015f, 0.02f},
        {0.62f, 0.035f, 0.2f},     {0.0031308f, 0.04045f, 0.155251145f},
    };
    for (int code = 0; code < encodingCount; ++code) {
        bool const gamma = code == encodingRec709Gamma24 || code == encodingSrgb;
        bool const log = code == encodingDavinciIntermediate || code == encodingAcescct;
        for (V3 const& c : colours) {
            SCOPED_TRACE("code " + std::to_string(code) + " colour " + std::to_string(c.r) + " " +
                         std::to_string(c.g) + " " + std::to_string(c.b));
            V3 const back = fromLinear(toLinear(c, code), code);
            float const in[3] = {c.r, c.g, c.b};
            float const out[3] = {back.r, back.g, back.b};
            for (int i = 0; i < 3; ++i) {
                float tolerance = 2e-6f;
                if (log) tolerance = 1e-5f;
                if (gamma) tolerance = std::fabs(in[i]) >= 0.1f ? 2e-5f : 1e-3f;
                EXPECT_NEAR(out[i], in[i], tolerance) << "channel " << i;
            }
        }
    }
}

TEST(Transfer, RoundTripsLargeValuesBelowTheExponentLimit) {
    // 1.3 in ACEScct and 1.2 in DaVinci Intermediate are bright highlights (about 9000 and 660
    // in linear light), far from the limit; the dark channel error scales with the brightest.
    for (int code : {encodingDavinciIntermediate, encodingAcescct}) {
        V3 const c{1.2f, 0.9f, 1.3f};
        expectNear(fromLinear(toLinear(c, code), code), c, 1e-5f);
    }
    for (int code : {encodingLinearRec709, encodingAcescg}) {
        V3 const c{3000.0f, -200.0f, 0.5f};
        expectNear(fromLinear(toLinear(c, code), code), c, 3000.0f * 2e-6f);
    }
    for (int code : {encodingRec709Gamma24, encodingSrgb}) {
        V3 const c{2.0f, 1.5f, 0.7f};
        expectNear(fromLinear(toLinear(c, code), code), c, 4e-5f);
    }
}

TEST(Transfer, CodesOutsideTheRangeFollowTheNearestLinearCode) {
    V3 const c{0.7f, -0.2f, 0.05f};
    for (int code : {-1, -7, INT_MIN}) {
        expectSame(toLinear(c, code), toLinear(c, encodingLinearRec709));
        expectSame(fromLinear(c, code), fromLinear(c, encodingLinearRec709));
    }
    for (int code : {7, 8, 1000, INT_MAX}) {
        expectSame(toLinear(c, code), c);
        expectSame(fromLinear(c, code), c);
    }
}

TEST(Transfer, NonFiniteChannelsSpreadThroughTheMatrix) {
    for (int code = 0; code < encodingLinearRec2020; ++code) {
        SCOPED_TRACE(code);
        V3 const n = toLinear(V3{nan, 0.5f, 0.5f}, code);
        EXPECT_TRUE(std::isnan(n.r) && std::isnan(n.g) && std::isnan(n.b));
        // Infinite code values stay unusable rather than turning into a finite 2^80.
        V3 const i = toLinear(V3{0.5f, inf, 0.5f}, code);
        EXPECT_FALSE(std::isfinite(i.r) || std::isfinite(i.g) || std::isfinite(i.b));
        V3 const m = toLinear(V3{0.5f, 0.5f, -inf}, code);
        EXPECT_FALSE(std::isfinite(m.r) || std::isfinite(m.g) || std::isfinite(m.b));
        V3 const back = fromLinear(V3{0.5f, 0.5f, nan}, code);
        EXPECT_TRUE(std::isnan(back.r) && std::isnan(back.g) && std::isnan(back.b));
    }
    V3 const passed = toLinear(V3{nan, 0.5f, 0.25f}, encodingLinearRec2020);
    EXPECT_TRUE(std::isnan(passed.r));
    EXPECT_EQ(passed.g, 0.5f);
    EXPECT_EQ(passed.b, 0.25f);
}

// Each row sums to 1 and each pair multiplies to the identity, both to float precision.
TEST(Gamut, MatricesKeepNeutralsAndInvertEachOther) {
    struct Pair {
        M3 const* to;
        M3 const* from;
    };
    std::vector<Pair> const pairs = {{&rec709ToWorking, &workingToRec709},
                                     {&davinciToWorking, &workingToDavinci},
                                     {&ap1ToWorking, &workingToAp1}};
    for (auto const& p : pairs) {
        for (M3 const* m : {p.to, p.from})
            for (int row = 0; row < 3; ++row) {
                double const sum = double{m->m[3 * row]} + m->m[3 * row + 1] + m->m[3 * row + 2];
                EXPECT_NEAR(sum, 1.0, 2e-7);
            }
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                double product = 0.0;
                for (int k = 0; k < 3; ++k)
                    product += double{p.from->m[3 * i + k]} * double{p.to->m[3 * k + j]};
                EXPECT_NEAR(product, i == j ? 1.0 : 0.0, 1e-6);
            }
    }
}

TEST(EncodingTables, NameEveryCodeAsTheHostAndUserSeeIt) {
    EXPECT_STREQ(encodingNames[0], "Rec.709 / Gamma 2.4");
    EXPECT_STREQ(encodingNames[3], "DaVinci Wide Gamut / Intermediate");
    EXPECT_STREQ(encodingNames[5], "ACEScg / linear AP1");
    EXPECT_STREQ(encodingNames[6], "Linear / Rec.2020");
    EXPECT_STREQ(encodingTokens[0], "rec1886_rec709_display");
    EXPECT_STREQ(encodingTokens[2], "lin_rec709_srgb");
    EXPECT_STREQ(encodingTokens[3], "davinci_intermediate_widegamut");
    EXPECT_STREQ(encodingTokens[6], "lin_rec2020");
    for (int i = 0; i < encodingCount; ++i)
        for (int j = i + 1; j < encodingCount; ++j) {
            EXPECT_STRNE(encodingNames[i], encodingNames[j]);
            EXPECT_STRNE(encodingTokens[i], encodingTokens[j]);
        }
}

} // namespace
} // namespace corvane
