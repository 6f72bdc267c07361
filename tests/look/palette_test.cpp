/*
 * Tests the palette table and color(), which turns a hue and an amount into a colour of brightness
 * 1. Colours are checked by going back: toOklab recovers the hue angle and the chroma ratio, and
 * workingToRec709 shows whether the result is displayable. The table tests then cover names, gas
 * flags, index clamping and the way zones divide the hue circle. Several loops read the table
 * directly, so a new entry is covered by them at once, while the label list and the expected gas
 * split need editing by hand.
 */
#include "look/palette.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "encoding/gamut.h"
#include "look/measures.h"
#include "look/oklab.h"

namespace corvane {
namespace {

constexpr double pi = 3.14159265358979323846;

struct ColorCase {
    Hue hue;
    V3 expected;
    // Set per case because the expected colours are written with either four or three decimals.
    // Each tolerance is slightly more than half a unit in the last written digit.
    double tolerance;
};

void expectNear(V3 actual, V3 expected, double tolerance) {
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
}

// Hue angle of a colour in degrees within [0, 360).
double hueDegrees(V3 c) {
    V3 const lab = toOklab(c);
    double const h = std::atan2(double{lab.b}, double{lab.g}) * 180.0 / pi;
    // atan2 returns angles from -180 to 180, so the negative half is moved up by a full turn: -35
    // becomes 325.
    return h < 0.0 ? h + 360.0 : h;
}

// Shortest way round the circle, so that angles on both sides of zero count as close: 359.9 and
// 0.1 differ by 359.8, which becomes 0.2.
double angleBetween(double a, double b) {
    double const d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

// Gathers the hues that the table really uses. Zone slots beyond zoneCount are skipped because the
// table need not fill them with a meaningful hue.
std::vector<Hue> tableHues() {
    std::vector<Hue> hues;
    for (Palette const& p : palettes) {
        for (int i = 0; i < p.zoneCount; ++i)
            hues.push_back(p.zoneColor[static_cast<std::size_t>(i)]);
        hues.push_back(p.whiteLight);
        hues.push_back(p.coreColor);
        hues.push_back(p.atmosphereColor);
    }
    return hues;
}

TEST(PaletteColor, WorkedExamplesToFourDecimals) {
    ColorCase const cases[] = {
        {{65, 0.16f}, {1.1817f, 0.7271f, 0.2515f}, 6e-5},
        {{205, 0.15f}, {0.4468f, 0.9636f, 1.1605f}, 6e-5},
        {{320, 0.25f}, {0.9388f, 0.4273f, 1.3817f}, 6e-5},
        {{34, 0.2f}, {1.2831f, 0.5329f, 0.3126f}, 6e-5},
        // Out of the Rec.709 gamut: the chroma is cut back by bisection.
        {{140, 1.0f}, {0.460f, 1.116f, 0.108f}, 6e-4},
        {{30, 1.0f}, {1.486f, 0.180f, 0.040f}, 6e-4},
    };
    for (ColorCase const& c : cases) {
        SCOPED_TRACE(c.hue.degrees);
        expectNear(color(c.hue), c.expected, c.tolerance);
    }
}

TEST(PaletteColor, BisectionStopsAtTheGamutBoundaryWithTheHueKept) {
    // An amount of 1.0 is too much chroma for each of these hues, so every one has to take the
    // bisection path.
    for (float degrees : {30.0f, 140.0f, 200.0f, 265.0f}) {
        SCOPED_TRACE(degrees);
        V3 const c = color({degrees, 1.0f});
        V3 const d = apply(workingToRec709, c);
        // One Rec.709 channel sits on zero: the largest chroma that stays displayable.
        EXPECT_NEAR(std::min(d.r, std::min(d.g, d.b)), 0.0, 2e-6);
        EXPECT_GE(std::min(d.r, std::min(d.g, d.b)), -2e-6);
        EXPECT_NEAR(angleBetween(hueDegrees(c), degrees), 0.0, 0.05);
        V3 const lab = toOklab(c);
        // The chroma ratio must end below the requested 1.0, which proves that it was reduced and
        // not that the request happened to fit.
        EXPECT_LT(std::hypot(lab.g, lab.b) / lab.r, 1.0);
        EXPECT_NEAR(brightness(c), 1.0, 1e-6);
    }
}

TEST(PaletteColor, ZeroOrNegativeAmountIsWhite) {
    // Without chroma the hue has no effect, so 0, 123 and 300 degrees all give white. A negative
    // amount must count as zero; otherwise it would produce the opposite hue.
    for (Hue hue : {Hue{0, 0}, Hue{123, 0}, Hue{300, -0.5f}}) {
        expectNear(color(hue), {1, 1, 1}, 1e-5);
    }
}

// Every table hue lies inside the Rec.709 gamut, so its colour keeps the hue angle and the
// chroma-to-lightness ratio that the amount asks for (OKLab scales L and C alike with
// intensity), with brightness 1.
TEST(PaletteColor, TableHuesAreDisplayableAndExact) {
    for (Hue hue : tableHues()) {
        SCOPED_TRACE(std::to_string(hue.degrees) + ", " + std::to_string(hue.amount));
        V3 const c = color(hue);
        V3 const d = apply(workingToRec709, c);
        EXPECT_GE(std::min(d.r, std::min(d.g, d.b)), 0.0f);
        EXPECT_NEAR(brightness(c), 1.0, 1e-6);
        V3 const lab = toOklab(c);
        // Normalising the brightness scales lightness and chroma together, so their ratio survives
        // and can be compared with the amount directly.
        EXPECT_NEAR(std::hypot(lab.g, lab.b) / lab.r, hue.amount, 2e-5);
        EXPECT_NEAR(angleBetween(hueDegrees(c), hue.degrees), 0.0, 0.01);
    }
}

TEST(PaletteTable, NamesAndGasFlagsClampTheIndex) {
    // Indices just outside each end must give the same name as the end itself. The gas flag is
    // also tested at its switch, between 5 and 6.
    EXPECT_STREQ(paletteName(-1), "Violet / Cyan");
    EXPECT_STREQ(paletteName(0), "Violet / Cyan");
    EXPECT_STREQ(paletteName(7), "Gas \xc2\xb7 Neon + argon-mercury pair");
    EXPECT_STREQ(paletteName(14), "Gas \xc2\xb7 Sodium (Na) amber");
    EXPECT_STREQ(paletteName(15), "Gas \xc2\xb7 Sodium (Na) amber");
    EXPECT_FALSE(paletteGasInspired(-5));
    EXPECT_FALSE(paletteGasInspired(5));
    EXPECT_TRUE(paletteGasInspired(6));
    EXPECT_TRUE(paletteGasInspired(99));
}

// The labels are shown in the "palette" choice and must be exact, UTF-8 middle dot included.
TEST(PaletteTable, LabelsInIndexOrder) {
    // The array size ties the list to paletteCount. One label too many does not compile, and one
    // too few leaves a null pointer that the string comparison reports as a mismatch.
    char const* const labels[paletteCount] = {
        "Violet / Cyan",
        "Magenta / Amber",
        "Cyan / Amber",
        "Ultraviolet",
        "Synth Sunset",
        "Acid / Violet",
        "Gas \xc2\xb7 Neon (Ne) orange-red",
        "Gas \xc2\xb7 Neon + argon-mercury pair",
        "Gas \xc2\xb7 Argon (Ar) violet",
        "Gas \xc2\xb7 Argon-mercury blue",
        "Gas \xc2\xb7 Helium (He) peach-pink",
        "Gas \xc2\xb7 Krypton (Kr) pale lavender",
        "Gas \xc2\xb7 Xenon (Xe) blue-grey",
        "Gas \xc2\xb7 Hydrogen (H) magenta-pink",
        "Gas \xc2\xb7 Sodium (Na) amber",
    };
    for (int i = 0; i < paletteCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(paletteName(i), labels[i]);
    }
}

TEST(PaletteTable, SixCreativeThenNineGasPalettes) {
    for (int i = 0; i < paletteCount; ++i) {
        SCOPED_TRACE(i);
        bool const gas = i >= 6;
        EXPECT_EQ(paletteGasInspired(i), gas);
        // The prefix is seven bytes long, not six, because the middle dot takes two bytes in
        // UTF-8.
        bool const gasLabel = std::strncmp(paletteName(i), "Gas \xc2\xb7 ", 7) == 0;
        EXPECT_EQ(gasLabel, gas);
        EXPECT_EQ(palettes[static_cast<std::size_t>(i)].zoneCount, i == 7 ? 2 : 3);
    }
}

// The zones in use tile the hue circle, and each anchor lies inside its own zone.
TEST(PaletteTable, ZonesTileTheHueCircle) {
    // Brings an angle into [0, 360), negative ones included: 45 - 275 = -230 becomes 130.
    auto wrap = [](double d) { return d - 360.0 * std::floor(d / 360.0); };
    for (Palette const& p : palettes) {
        SCOPED_TRACE(p.name);
        auto const n = static_cast<std::size_t>(p.zoneCount);
        double total = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            // A zone starts where the previous one ends, and zone 0 starts at the end of the last.
            // Adding n before subtracting 1 keeps the unsigned index from wrapping below zero.
            double const prev = p.zoneEnd[(i + n - 1) % n];
            double const width = wrap(p.zoneEnd[i] - prev);
            EXPECT_GT(width, 0.0);
            EXPECT_LT(wrap(p.zoneAnchor[i] - prev), width);
            EXPECT_GT(p.zoneStrength[i], 0.0f);
            EXPECT_LE(p.zoneStrength[i], 1.0f);
            total += width;
        }
        // Ends at 105, 275 and 45 give widths 60, 170 and 130, together 360. If the same ends were
        // stored as 105, 45, 275, the widths would be 190, 300 and 230, together 720, so this
        // check also catches zones in the wrong order.
        EXPECT_DOUBLE_EQ(total, 360.0);
    }
}

} // namespace
} // namespace corvane
