/*
 * Holds the constant palette table, answers lookups on it by clamped index, and turns a palette
 * hue into the colour of a light. The conversion builds an OKLCh colour in linear Rec.2020, tests
 * its channels in Rec.709, bisects the chroma down when one is negative, and finally scales the
 * result to brightness 1. Table rows are filled by position, so their values must follow the
 * member order of Palette. The functions keep no state between calls.
 */
#include "look/palette.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "base/scalar_math.h"
#include "encoding/gamut.h"
#include "look/measures.h"
#include "look/oklab.h"

namespace corvane {

namespace {

// A hue zone set in which all three zones share one light colour.
constexpr std::array<Hue, 3> same(float degrees, float amount) {
    return {Hue{degrees, amount}, Hue{degrees, amount}, Hue{degrees, amount}};
}

} // namespace

// clang-format off
std::array<Palette, paletteCount> const palettes = {{
    // name, gas, zones, anchors, ends, strengths, zone colours,
    // white light, core, atmosphere, atmosphere recolour, shadow tint, mid tint,
    // grade chroma, grade snap, light saturation floor, unify amount
    {"Violet / Cyan", false, 3,
     {65, 205, 318}, {105, 275, 45}, {0.55f, 0.85f, 0.9f},
     {Hue{65, 0.16f}, Hue{205, 0.15f}, Hue{320, 0.25f}},
     {325, 0.12f}, {330, 0.06f}, {320, 0.22f}, 0.75f, {285, 0.09f}, {325, 0.1f},
     0.35f, 0.75f, 0.24f, 0.45f},
    {"Magenta / Amber", false, 3,
     {60, 292, 345}, {175, 318, 22}, {0.8f, 0.7f, 0.9f},
     {Hue{60, 0.17f}, Hue{295, 0.2f}, Hue{345, 0.24f}},
     {15, 0.08f}, {20, 0.06f}, {352, 0.22f}, 0.75f, {330, 0.08f}, {355, 0.09f},
     0.3f, 0.75f, 0.22f, 0.45f},
    {"Cyan / Amber", false, 3,
     {62, 200, 255}, {132, 228, 335}, {0.8f, 0.9f, 0.7f},
     {Hue{62, 0.17f}, Hue{200, 0.14f}, Hue{255, 0.18f}},
     {200, 0.07f}, {200, 0.06f}, {205, 0.16f}, 0.75f, {245, 0.09f}, {210, 0.08f},
     0.3f, 0.7f, 0.22f, 0.45f},
    {"Ultraviolet", false, 3,
     {258, 295, 352}, {276, 322, 125}, {0.8f, 0.95f, 0.85f},
     {Hue{258, 0.2f}, Hue{295, 0.24f}, Hue{352, 0.22f}},
     {300, 0.1f}, {290, 0.06f}, {295, 0.24f}, 0.8f, {285, 0.11f}, {295, 0.11f},
     0.4f, 0.8f, 0.24f, 0.45f},
    {"Synth Sunset", false, 3,
     {48, 300, 355}, {110, 328, 20}, {0.85f, 0.75f, 0.9f},
     {Hue{48, 0.18f}, Hue{300, 0.2f}, Hue{355, 0.23f}},
     {35, 0.09f}, {40, 0.06f}, {32, 0.2f}, 0.75f, {300, 0.09f}, {25, 0.09f},
     0.35f, 0.75f, 0.22f, 0.45f},
    {"Acid / Violet", false, 3,
     {138, 192, 305}, {165, 250, 40}, {0.9f, 0.7f, 0.9f},
     {Hue{138, 0.2f}, Hue{192, 0.14f}, Hue{305, 0.22f}},
     {140, 0.06f}, {140, 0.06f}, {300, 0.2f}, 0.7f, {195, 0.08f}, {300, 0.07f},
     0.35f, 0.75f, 0.22f, 0.45f},
    {"Gas \u00b7 Neon (Ne) orange-red", true, 3,
     {34, 230, 345}, {135, 290, 8}, {0.8f, 0.5f, 0.5f},
     same(34, 0.2f),
     {34, 0.17f}, {40, 0.06f}, {30, 0.15f}, 0.75f, {235, 0.045f}, {40, 0.02f},
     0.2f, 0.45f, 0.22f, 0.85f},
    {"Gas \u00b7 Neon + argon-mercury pair", true, 2,
     {38, 255, 0}, {150, 335, 0}, {0.85f, 0.85f, 0},
     {Hue{38, 0.2f}, Hue{255, 0.17f}, Hue{0, 0}},
     {255, 0.05f}, {250, 0.06f}, {300, 0.1f}, 0.25f, {255, 0.05f}, {300, 0.02f},
     0.25f, 0.6f, 0.22f, 0.7f},
    {"Gas \u00b7 Argon (Ar) violet", true, 3,
     {10, 255, 310}, {130, 282, 340}, {0.5f, 0.5f, 0.8f},
     same(310, 0.19f),
     {310, 0.14f}, {305, 0.06f}, {308, 0.15f}, 0.75f, {280, 0.055f}, {305, 0.035f},
     0.25f, 0.5f, 0.22f, 0.85f},
    {"Gas \u00b7 Argon-mercury blue", true, 3,
     {205, 255, 300}, {230, 278, 70}, {0.5f, 0.8f, 0.5f},
     same(255, 0.17f),
     {250, 0.11f}, {240, 0.06f}, {255, 0.13f}, 0.75f, {255, 0.06f}, {245, 0.035f},
     0.25f, 0.5f, 0.22f, 0.85f},
    {"Gas \u00b7 Helium (He) peach-pink", true, 3,
     {25, 230, 335}, {128, 285, 0}, {0.8f, 0.4f, 0.5f},
     same(25, 0.11f),
     {25, 0.09f}, {30, 0.06f}, {22, 0.1f}, 0.75f, {290, 0.04f}, {20, 0.03f},
     0.1f, 0.45f, 0.12f, 0.85f},
    {"Gas \u00b7 Krypton (Kr) pale lavender", true, 3,
     {40, 250, 320}, {145, 285, 0}, {0.4f, 0.4f, 0.7f},
     same(320, 0.06f),
     {320, 0.05f}, {320, 0.06f}, {315, 0.06f}, 0.8f, {320, 0.015f}, {325, 0.025f},
     -0.3f, 0.35f, 0.06f, 0.85f},
    {"Gas \u00b7 Xenon (Xe) blue-grey", true, 3,
     {210, 265, 320}, {238, 292, 85}, {0.4f, 0.7f, 0.4f},
     same(265, 0.09f),
     {265, 0.08f}, {260, 0.06f}, {262, 0.08f}, 0.8f, {255, 0.035f}, {265, 0.025f},
     -0.05f, 0.4f, 0.09f, 0.85f},
    {"Gas \u00b7 Hydrogen (H) magenta-pink", true, 3,
     {30, 240, 335}, {135, 288, 2}, {0.5f, 0.5f, 0.8f},
     same(335, 0.22f),
     {335, 0.15f}, {340, 0.06f}, {335, 0.16f}, 0.75f, {300, 0.05f}, {335, 0.035f},
     0.25f, 0.5f, 0.22f, 0.85f},
    {"Gas \u00b7 Sodium (Na) amber", true, 3,
     {66, 240, 350}, {150, 295, 25}, {0.8f, 0.5f, 0.5f},
     same(66, 0.17f),
     {66, 0.16f}, {70, 0.06f}, {64, 0.14f}, 0.85f, {250, 0.07f}, {60, 0.03f},
     -0.35f, 0.5f, 0.17f, 0.9f},
}};
// clang-format on

namespace {

int clampIndex(int index) {
    // An index of -3 becomes 0 and 99 becomes 14. Callers clamp before casting to size_t, because
    // a negative index cast directly would wrap to a huge one.
    return std::min(paletteCount - 1, std::max(0, index));
}

// Rec.709 channels at or above this count as displayable.
constexpr float gamutFloor = -1e-6f;

// The working-space colour of OKLCh (0.75, chroma, h).
V3 oklch(float chroma, float h) {
    // The hue h is in radians. Chroma 0 gives a neutral grey of about 0.42 (0.75 cubed) in each
    // channel, while a large chroma can leave Rec.709.
    return fromOklab({0.75f, chroma * scalar::cos(h), chroma * scalar::sin(h)});
}

bool displayable(V3 rec709) {
    // Only the lower side is tested: a channel above 1 passes, since color rescales the result
    // anyway. A NaN channel fails the comparison and counts as not displayable.
    return rec709.r >= gamutFloor && rec709.g >= gamutFloor && rec709.b >= gamutFloor;
}

} // namespace

char const* paletteName(int index) {
    return palettes[static_cast<std::size_t>(clampIndex(index))].name;
}

// Shares the clamp of paletteName, so both answer for the same row when the index is out of range.
bool paletteGasInspired(int index) {
    return palettes[static_cast<std::size_t>(clampIndex(index))].gasInspired;
}

// Lightness and hue are held while chroma shrinks, so a colour outside the gamut turns paler
// instead of shifting hue.
V3 color(Hue hue) {
    float const h = hue.degrees * 0.017453292f;
    // An amount of 0.2 gives chroma 0.15. Without the lower bound, a negative amount would point
    // to the opposite hue.
    float chroma = 0.75f * std::max(0.0f, hue.amount);
    if (!displayable(apply(workingToRec709, oklch(chroma, h)))) {
        // Largest chroma that keeps every Rec.709 channel displayable, by bisection.
        float low = 0.0f;
        // The search keeps low displayable and high not displayable; chroma 0 is a valid start
        // because it is plain grey.
        float high = chroma;
        // Forty halvings shrink a bracket of 0.18 to below 1e-12, finer than float resolves near
        // such chromas, so no tolerance test is needed.
        for (int i = 0; i < 40; ++i) {
            float const mid = 0.5f * (low + high);
            // With high at 0.18 the first mid is 0.09; if that passes, low becomes 0.09 and the
            // next mid is 0.135.
            if (displayable(apply(workingToRec709, oklch(mid, h))))
                low = mid;
            else
                high = mid;
        }
        // Takes low, not high, because low is the bound that passed the test.
        chroma = low;
    }
    // The clamp removes the tiny negatives that gamutFloor lets through. It must precede
    // normalise, since clamping alters the brightness being divided out.
    return normalise(clampToRec709(oklch(chroma, h)));
}

} // namespace corvane
