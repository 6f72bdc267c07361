/*
 * Turns user parameters into the resolved Look that the light model reads. Parameters are
 * sanitised first and only the sanitised copy is used afterwards; the palette then supplies zones
 * and colours, with angles converted from degrees to radians. Later fields build on earlier ones,
 * as the colour gate does on `gate`, so the order of assignments matters.
 */
#include "look/look.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "base/scalar_math.h"
#include "look/angles.h"
#include "look/palette.h"

namespace corvane {

namespace {

constexpr float radiansPerDegree = 0.017453292f;

// The OKLab chroma vector (a, b) of a toning hue: amount * (cos, sin) of its angle.
std::array<float, 2> tint(Hue hue) {
    float const h = hue.degrees * radiansPerDegree;
    return {hue.amount * scalar::cos(h), hue.amount * scalar::sin(h)};
}

} // namespace

Look resolveLook(Params const& params) {
    Params const p = sanitize(params);
    Palette const& palette = palettes[static_cast<std::size_t>(p.palette)];

    Look look{};
    look.space = p.space;
    look.view = p.view;
    look.premultiplied = p.premultiplied;
    look.emitters = p.emitters;
    look.boundary = p.boundary;
    look.strength = p.strength;
    look.mix = p.mix;
    look.split = p.split;
    look.grade = p.grade;
    look.lightTint = p.lightTint;
    look.cores = p.cores;
    look.skinProtect = p.skinProtect;
    look.shadows = p.shadows;

    // In stops, falling as the range grows: 0 gives 4, 1 gives -0.5, and 0.5 gives 1.75, the value
    // neutralGate takes when a threshold is set.
    float const legacy = 4.0f - 4.5f * p.range;
    look.gate = p.thresholdSet == 1 ? p.threshold : legacy;
    look.gateWidth = 1.5f;
    look.colorGate = look.gate - 2.0f;
    look.colorGateWidth = 2.0f;
    look.colorSatLow = 0.16f;
    look.colorSatHigh = 0.3f;
    look.neutralGate = p.thresholdSet == 1 ? 1.75f : legacy;

    look.luminanceEmitters = p.emitters == 1 ? 0.0f : 1.0f;
    look.colorEmitters = p.emitters == 0 ? 0.0f : 1.0f;

    look.zoneCount = palette.zoneCount;
    auto const zones = static_cast<std::size_t>(palette.zoneCount);
    for (std::size_t i = 0; i < zones; ++i) {
        float const anchor = palette.zoneAnchor[i] * radiansPerDegree;
        // A zone starts where the previous one ends, and the first follows the last: with 3 zones,
        // i = 0 reads entry 2. With no zones the loop never runs, so there is no modulo by zero.
        float const prev = palette.zoneEnd[(i + zones - 1) % zones] * radiansPerDegree;
        look.zoneAnchor[i] = anchor;
        // Wrapping makes the trail zero or positive and the lead zero or negative, the signs
        // pullHue depends on. For an anchor at 30 degrees, an end at 80 and a previous end at 350,
        // the trail is 50 and the lead -40 degrees.
        look.zoneTrail[i] = wrapAngle(palette.zoneEnd[i] * radiansPerDegree - anchor);
        look.zoneLead[i] = -wrapAngle(anchor - prev);
        look.zoneStrength[i] = palette.zoneStrength[i];
        look.zoneColor[i] = color(palette.zoneColor[i]);
    }
    for (std::size_t i = zones; i < look.zoneColor.size(); ++i)
        look.zoneColor[i] = look.zoneColor[0];

    look.lightSnap = 0.9f;
    look.lightSatFloor = palette.lightSatFloor;
    look.unifyAmount = palette.unifyAmount;
    look.unifySigma = 0.6f;
    look.whiteLight = color(palette.whiteLight);
    look.coreColor = color(palette.coreColor);
    V3 const atmosphere = color(palette.atmosphereColor);
    float const mean = (atmosphere.r + atmosphere.g + atmosphere.b) / 3.0f;
    // Scales the colour to a channel mean of 1, keeping its ratios: (0.2, 0.4, 0.6) becomes (0.5,
    // 1, 1.5).
    look.atmosphereColor = {atmosphere.r / mean, atmosphere.g / mean, atmosphere.b / mean};
    look.atmosphereRecolor = palette.atmosphereRecolor;
    look.gradeSnap = palette.gradeSnap;
    look.gradeChroma = palette.gradeChroma;

    look.shadowTint = tint(palette.shadowTint);
    look.midTint = tint(palette.midTint);
    look.shadowCenter = -3.0f;
    look.midCenter = -0.5f;

    look.coreGain = 1.0f;
    look.coreWhite = 0.7f;
    look.shoulderOn = p.shoulder > 0.0f ? 1 : 0;
    // The floor keeps the scale finite, at most 100, when the shoulder is 0; a shoulder of 0.25
    // gives 2.
    look.shoulderScale = 1.0f / std::sqrt(std::max(1e-4f, p.shoulder));
    bool const display = p.space == 0 || p.space == 1;
    // Knee and range add up to 1 for display spaces and to 6 for the others.
    look.shoulderKnee = display ? 0.6f : 1.0f;
    look.shoulderRange = display ? 0.4f : 5.0f;

    look.relightGain = 4.0f;
    look.hazeGain = 0.25f;
    look.sourceRecolor = palette.gasInspired ? 0.9f : 0.75f;
    look.contrastLow = 1.5f;
    look.contrastHigh = 4.0f;
    look.neutralAreaLow = 0.08f;
    look.neutralAreaHigh = 0.3f;
    look.neutralSatLow = 0.1f;
    look.neutralSatHigh = 0.22f;
    return look;
}

} // namespace corvane
