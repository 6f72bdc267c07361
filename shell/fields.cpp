/*
 * Holds the double parameters as constant rows and works out the default the host is given for
 * each. A row carries the texts and ranges but no default: `defaultOf` follows the row's member
 * pointer into a fresh `Params` and passes the float through `decimalDefault`. That keeps the
 * engine's defaults and the host's in step and gives the host short decimals in place of widened
 * float noise.
 */
#include "shell/fields.h"

#include <cmath>

namespace corvane::shell {

// The hard range bounds the value and the display range only the control: "threshold" accepts -8
// to 12 but displays -2 to 6. A row beyond `fieldCount` fails to compile, while a missing one
// leaves a zeroed row with null texts and a null member pointer, which `defaultOf` must not
// follow. The names are repeated in `cachedNames` in instance.cpp, and a new parameter needs an
// entry there too, or `Instance::at` throws for it.
const DoubleField fields[fieldCount] = {
    {"strength", "Strength", "look", &Params::strength, 0.0, 4.0,
     "Intensity of all added light: tube cores, halo, glow and atmosphere. Zero adds no light; "
     "Scene grade can still apply.",
     0.0, 4.0, 0.01},
    {"atmosphere", "Atmosphere", "look", &Params::atmosphere, 0.0, 1.0,
     "Balance from tight glow around the lights (0) to broad atmospheric spill (1). The "
     "atmosphere relights nearby surfaces in the palette color and adds a little haze; black "
     "stays black.",
     0.0, 1.0, 0.01},
    {"size", "Size", "look", &Params::size, 0.25, 4.0,
     "Glow and atmosphere radius. Follows resolution, proxy scale and pixel aspect automatically "
     "(3840-pixel reference width).",
     0.25, 4.0, 0.01},
    {"threshold", "Threshold", "look", &Params::threshold, -8.0, 12.0,
     "Center of light-source selection in stops above 18 percent gray; linear 1.0 (display "
     "white) is about 2.5 stops. Higher values let only brighter light glow; lower values also "
     "let bright midtones and colored surfaces glow. A fixed exposure gate that never adapts to "
     "the frame, so lights cannot pump.",
     -2.0, 6.0, 0.05},
    {"range", "Legacy source range", "look", &Params::range, 0.0, 1.0,
     "Source range from Corvane 1.0.0 to 1.0.3, kept so earlier projects render unchanged and "
     "shown only while changed or animated. While Threshold is at its default and not animated, "
     "it sets the gate at 4 - 4.5 x Source range stops above 18 percent gray; any other "
     "Threshold overrides it. Reset it to hide it.",
     0.0, 1.0, 0.01},
    {"cores", "Cores", "look", &Params::cores, 0.0, 1.0,
     "White-hot tube cores and the tight luminous rim around each light.", 0.0, 1.0, 0.01},
    {"grade", "Scene grade", "look", &Params::grade, 0.0, 1.0,
     "Palette hue remap and restrained shadow and midtone toning of the whole picture. Tints "
     "scale with lightness, so black is never lifted. Zero leaves non-light pixels ungraded.",
     0.0, 1.0, 0.01},
    {"mix", "Mix", "finish", &Params::mix, 0.0, 1.0,
     "Blend the complete result with the original in Result and Compare views. Zero bypasses "
     "the effect.",
     0.0, 1.0, 0.01},
    {"split", "Compare position", "finish", &Params::split, 0.0, 1.0,
     "Original appears left of this position in Compare view.", 0.0, 1.0, 0.01},
    {"shoulder", "Highlight shoulder", "advanced", &Params::shoulder, 0.0, 1.0,
     "Rolls off only the added light as the result approaches and exceeds reference white. "
     "Source pixels, including HDR highlights, are never compressed. Zero is purely additive.",
     0.0, 1.0, 0.01},
    {"shadows", "Shadow depth", "advanced", &Params::shadows, 0.0, 1.0,
     "Deepens the darkest tones multiplicatively with Scene grade. Black stays black.", 0.0, 1.0,
     0.01},
    {"lightTint", "White light tint", "advanced", &Params::lightTint, 0.0, 1.0,
     "How strongly white and neutral lights take the palette's light color.", 0.0, 1.0, 0.01},
    {"skinProtect", "Protect skin", "advanced", &Params::skinProtect, 0.0, 1.0,
     "Restrains the scene hue remap and toning on a broad skin-like hue range. This is not face "
     "recognition.",
     0.0, 1.0, 0.01},
};

// Traced for 0.6f: it widens to 0.6000000238418579, times 1000000 is about 600000.024, which
// rounds to 600000 and divides back to 0.6. For 0.0000001f the product is about 0.1 and rounds to
// 0, which is a different float, so the widened value is returned instead.
double decimalDefault(float value) noexcept {
    const double wide = value;
    // std::round rounds halves away from zero.
    const double rounded = std::round(wide * 1000000.0) / 1000000.0;
    // Casting back is the guard: the rounded decimal is used only where it names exactly the same
    // float, so the engine gets its own default back when the host's double is narrowed again.
    return static_cast<float>(rounded) == value ? rounded : wide;
}

double defaultOf(const DoubleField& field) noexcept {
    const Params defaults;
    // Reading the member from a default-constructed `Params` means that a default changed there
    // reaches the host without an edit to the table.
    return decimalDefault(defaults.*field.target);
}

} // namespace corvane::shell
