// The light model's per-pixel functions of look/light.h on four lanes at once (see
// base/simd.h): the same operations in the same order, each lane equal to the scalar
// function of its own values up to the accuracy of base/simd_math.h. Pure; no allocation;
// safe from any number of threads at once.
#pragma once

#include "base/simd.h"
#include "look/look.h"
#include "look/measures4.h"

namespace corvane {

// saturation(lightness, chroma) per lane.
inline simd::F4 saturation(simd::F4 lightness, simd::F4 chroma) noexcept {
    return chroma / simd::max(lightness, simd::splat(0.08f));
}

// skinSaturationWeight and skinHueWeight per lane.
inline simd::F4 skinSaturationWeight(simd::F4 lightness, simd::F4 chroma) noexcept {
    using simd::splat;
    simd::M4 const coloured = chroma > splat(1e-10f);
    simd::F4 const s2 = chroma / simd::max(splat(0.08f), simd::abs(lightness));
    simd::F4 const w =
        (splat(1.0f) - smoothstep((s2 - splat(0.45f)) * splat(4.0f))) * ramp(s2, 0.025f, 0.07f);
    return simd::select(coloured, w, simd::zero());
}
inline simd::F4 skinHueWeight(simd::F4 hue) noexcept {
    using simd::splat;
    simd::F4 const hd = simd::abs(hue * splat(57.29578f) - splat(48.0f));
    return splat(1.0f) - ramp(hd, 18.0f, 48.0f);
}

// pullHue(hue, snap, look) per lane.
simd::F4 pullHue(simd::F4 hue, simd::F4 snap, Look const& look) noexcept;

// unifyTarget(hue, look) per lane.
simd::C4 unifyTarget(simd::F4 hue, Look const& look) noexcept;

// emission(p, contextBrightness, neutralShare, look) per lane, for the straight linear pixels
// whose colour is `colour` and alpha `alpha`; lanes that emit nothing are +0 exactly.
simd::C4 emission(simd::C4 const& colour, simd::F4 alpha, simd::F4 contextBrightness,
                  simd::F4 neutralShare, Look const& look) noexcept;

// lightColor(lab, chroma, hue, look) per lane (only the lightness of `lab` is read).
simd::C4 lightColor(simd::C4 const& lab, simd::F4 chroma, simd::F4 hue, Look const& look) noexcept;

} // namespace corvane
