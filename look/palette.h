// The fifteen built-in palettes and the conversion of a palette hue into a light colour.
#pragma once

#include <array>

#include "base/image.h"

namespace corvane {

// An OKLCh colour of lightness 0.75, chroma 0.75 * max(0, amount) and hue `degrees`.
struct Hue {
    float degrees = 0.0f;
    float amount = 0.0f;
};

// One row of the palette table. Zone i runs from the end of the previous zone in use
// (cyclically) to `zoneEnd[i]`, through `zoneAnchor[i]`; all angles are OKLab hues in degrees.
struct Palette {
    char const* name = "";    // UTF-8 label of the "palette" choice
    bool gasInspired = false; // inspired by a gas-discharge tube
    int zoneCount = 0;        // hue zones in use, 2 or 3
    std::array<float, 3> zoneAnchor{};
    std::array<float, 3> zoneEnd{};
    std::array<float, 3> zoneStrength{};
    std::array<Hue, 3> zoneColor{};
    Hue whiteLight;
    Hue coreColor;
    Hue atmosphereColor;
    float atmosphereRecolor = 0.0f;
    Hue shadowTint; // hue and strength of the grade's shadow toning
    Hue midTint;    // hue and strength of the grade's midtone toning
    float gradeChroma = 0.0f;
    float gradeSnap = 0.0f;
    float lightSatFloor = 0.0f;
    float unifyAmount = 0.0f;
};

inline constexpr int paletteCount = 15;

// The palette table, indexed by `Params::palette`. Constant data.
extern std::array<Palette, paletteCount> const palettes;

// The name of palette `index`, the index clamped to 0..14. Never null; static storage.
char const* paletteName(int index);

// Whether palette `index` (clamped to 0..14) is a gas palette.
bool paletteGasInspired(int index);

// The working-space colour of a hue: the OKLCh colour pulled into the Rec.709 gamut by the
// largest chroma that keeps it displayable, then normalised to brightness 1. Amount 0 (or
// less) gives (1, 1, 1). Pure; reentrant.
V3 color(Hue hue);

} // namespace corvane
