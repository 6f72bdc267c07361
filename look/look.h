// The per-render look constants: one flat record of everything the light model and the
// compositing read per pixel, resolved once from the parameters and the chosen palette.
#pragma once

#include <array>
#include <cstdint>

#include "base/image.h"
#include "look/params.h"

namespace corvane {

// The views, as `Look::view` codes.
inline constexpr int viewResult = 0;
inline constexpr int viewCompare = 1;
inline constexpr int viewLightSources = 2;
inline constexpr int viewAddedLight = 3;
inline constexpr int viewSceneGrade = 4;

// Built by `resolveLook` once per render and read-only afterwards; worker threads share it
// through a constant reference. Colours are linear working-space (Rec.2020) values; hues and
// hue distances are OKLab hue angles in radians.
struct Look {
    std::int32_t space = 0; // encoding code 0 to 6
    std::int32_t view = 0;  // 0 Result, 1 Compare, 2 Light sources, 3 Added light, 4 Grade only
    std::int32_t premultiplied = 0; // source colour carries premultiplied alpha
    std::int32_t emitters = 0;      // 0 Luminance, 1 Color, 2 Luminance + color
    std::int32_t boundary = 0;      // 0 extend edge pixels, 1 black outside the image
    std::int32_t shoulderOn = 0;    // 1 when the highlight shoulder is applied
    std::int32_t zoneCount = 0;     // hue zones in use, 2 or 3
    float strength = 0.0f;
    float mix = 0.0f;
    float split = 0.0f;
    float grade = 0.0f;
    float gate = 0.0f;           // luminance gate centre, stops above 18 percent grey
    float gateWidth = 0.0f;      // width of the luminance ramp, stops
    float colorGate = 0.0f;      // exposure gate of colour emitters, stops
    float colorGateWidth = 0.0f; // width of the colour-emitter exposure ramp, stops
    float colorSatLow = 0.0f;
    float colorSatHigh = 0.0f;
    float luminanceEmitters = 0.0f;    // 1 when bright pixels emit
    float colorEmitters = 0.0f;        // 1 when saturated pixels emit
    std::array<float, 3> zoneAnchor{}; // anchor hue of each zone
    std::array<float, 3>
        zoneLead{}; // minus the distance from the previous zone's end to the anchor
    std::array<float, 3> zoneTrail{};    // distance from the anchor to the zone's end
    std::array<float, 3> zoneStrength{}; // pull of each zone towards its anchor
    std::array<V3, 3> zoneColor{};       // light colour of each zone, brightness 1
    float lightSnap = 0.0f;
    float lightSatFloor = 0.0f;
    float unifyAmount = 0.0f;
    float unifySigma = 0.0f; // radians
    V3 whiteLight;           // colour of white and neutral lights, brightness 1
    float lightTint = 0.0f;
    V3 coreColor; // tint of the white-hot cores, brightness 1
    float cores = 0.0f;
    V3 atmosphereColor; // colour of the atmosphere, channel mean 1
    float atmosphereRecolor = 0.0f;
    float gradeSnap = 0.0f;
    float gradeChroma = 0.0f;
    float skinProtect = 0.0f;
    float shadows = 0.0f;
    std::array<float, 2> shadowTint{}; // OKLab (a, b) added to the shadows
    std::array<float, 2> midTint{};    // OKLab (a, b) added to the midtones
    float shadowCenter = 0.0f;         // stops
    float midCenter = 0.0f;            // stops
    float coreGain = 0.0f;
    float coreWhite = 0.0f;
    float shoulderKnee = 0.0f;
    float shoulderRange = 0.0f;
    float relightGain = 0.0f;
    float hazeGain = 0.0f;
    float sourceRecolor = 0.0f;
    float contrastLow = 0.0f;
    float contrastHigh = 0.0f;
    float shoulderScale = 0.0f;
    float neutralAreaLow = 0.0f;
    float neutralAreaHigh = 0.0f;
    float neutralSatLow = 0.0f;
    float neutralSatHigh = 0.0f;
    float neutralGate = 0.0f; // stops; the neutral-area measure's gate
};

// Sanitises its own copy of `params` (so any record is accepted) and resolves every look
// constant from it and the palette it selects. Zones at or beyond `zoneCount` have zero
// anchor, lead, trail and strength and a copy of the first zone colour. Pure; reentrant.
Look resolveLook(Params const& params);

} // namespace corvane
