// The light model's per-pixel functions of look/light.h on a register of lanes at once (see
// base/simd.h): the same operations in the same order, each lane equal to the scalar
// function of its own values up to the accuracy of base/simd_math.h. Pure; no allocation;
// safe from any number of threads at once.
#pragma once

#include "base/simd.h"
#include "look/hue_zones_lanes.h"
#include "look/look.h"
#include "look/measures_lanes.h"

namespace corvane::CORVANE_LEVEL {

// saturation(lightness, chroma) per lane.
inline simd::F saturation(simd::F lightness, simd::F chroma) noexcept {
    return chroma / simd::max(lightness, simd::splat(0.08f));
}

// skinSaturationWeight and skinHueWeight per lane.
inline simd::F skinSaturationWeight(simd::F lightness, simd::F chroma) noexcept {
    using simd::splat;
    simd::M const coloured = chroma > splat(1e-10f);
    simd::F const s2 = chroma / simd::max(splat(0.08f), simd::abs(lightness));
    simd::F const w =
        (splat(1.0f) - smoothstep((s2 - splat(0.45f)) * splat(4.0f))) * ramp(s2, 0.025f, 0.07f);
    return simd::select(coloured, w, simd::zero());
}
inline simd::F skinHueWeight(simd::F hue) noexcept {
    using simd::splat;
    simd::F const hd = simd::abs(hue * splat(57.29578f) - splat(48.0f));
    return splat(1.0f) - ramp(hd, 18.0f, 48.0f);
}

// unifyTarget(hue, look) per lane.
simd::C unifyTarget(simd::F hue, Look const& look) noexcept;

// emission(p, contextBrightness, neutralShare, look) per lane, for the straight linear pixels
// whose colour is `colour` and alpha `alpha`; lanes that emit nothing are +0 exactly.
simd::C emission(simd::C const& colour, simd::F alpha, simd::F contextBrightness,
                 simd::F neutralShare, Look const& look) noexcept;

// emission for `registers` consecutive registers of pixels: register q reads the straight linear
// pixels from linear + 4 q simd::lanes (four floats each) and its context measures from entry
// q simd::lanes of theirs, and stores the light there in r, g and b. The same bits as emission
// register by register.
void emissionRun(float const* linear, float const* contextBrightness, float const* neutralShare,
                 int registers, Look const& look, float* r, float* g, float* b) noexcept;

// lightColor(lab, chroma, hue, look) per lane (only the lightness of `lab` is read).
simd::C lightColor(simd::C const& lab, simd::F chroma, simd::F hue, Look const& look) noexcept;

// The same, with the zones of `hue` already found by hueZones(hue, look); the same bits.
simd::C lightColor(simd::C const& lab, simd::F chroma, simd::F hue, HueZones const& zones,
                   Look const& look) noexcept;

} // namespace corvane::CORVANE_LEVEL
