/*
 * Works out the light of four pixels per call, with per-lane tests held in masks instead of
 * branches. `emission` narrows its mask `live` through the cheap gates first and returns once no
 * lane is left, because the OKLab conversion and the light colour after it run for the whole group
 * even if a single lane needs them. `lightColor` pulls the hue with `pullHue`, rebuilds a colour
 * from it and leans that toward `unifyTarget` of the pulled hue. Values computed in dead lanes
 * mean nothing and are dropped by a final select.
 */
#include "look/light4.h"

#include <algorithm>
#include <cstddef>

#include "base/simd_math.h"
#include "look/angles.h"
#include "look/measures.h"
#include "look/measures4.h"
#include "look/oklab4.h"

namespace corvane {

using simd::C4;
using simd::F4;
using simd::M4;
using simd::splat;

namespace {

// Keeps the index into the look's zone arrays at 2 or below; a count of 0 or less leaves the zone
// loops unrun.
int zonesInUse(Look const& look) noexcept {
    return std::min(look.zoneCount, 3);
}

C4 splatColour(V3 c) noexcept {
    return simd::splat(c.r, c.g, c.b);
}

// x^y for x in [0, 1] and y in [1, 2.6] as 2^(y log2 x) in single precision: relative error
// within 3e-6 wherever x^y is at least 2^-20 (1.5e-6 seen over 2e7 samples), absolute error
// below 1e-11 where it is less. The hue pull scales a zone's half width (under 2 pi) by it,
// so the pulled hue moves by 2e-5 radians at most; the general pow takes three times as long.
F4 zonePower(F4 x, F4 y) noexcept {
    return simd::exp2(y * simd::log2(x));
}

// Brings an angle into [0, 2 pi), up to rounding. Floor rounds downward for negative input too:
// -0.5 is -0.08 turns, floor gives -1, and the result is 5.78.
F4 wrapAngle(F4 x) noexcept {
    return x - simd::floor(x * splat(inverseTwoPi)) * splat(twoPi);
}

} // namespace

F4 pullHue(F4 hue, F4 snap, Look const& look) noexcept {
    int const zones = zonesInUse(look);
    // Each lane's first zone is found first and its values gathered, so that one power serves
    // all four lanes whichever zones they fall in; every lane still computes exactly the
    // scalar steps with its own zone's values.
    M4 done = simd::allLanes(false);
    F4 rel = simd::zero();
    F4 lead = simd::zero();
    F4 trail = simd::zero();
    F4 anchor = simd::zero();
    F4 strength = simd::zero();
    for (int k = 0; k < zones; ++k) {
        auto const i = static_cast<std::size_t>(k);
        float const zoneLead = look.zoneLead[i];
        float const zoneTrail = look.zoneTrail[i];
        // Measured from the zone's leading edge (the lead is an offset below the anchor), so one
        // comparison with the zone's width also works across the wrap. With anchor 0.1, lead -0.4
        // and trail 0.5, hue 6.2 gives d = 0.217, below the width 0.9, and rel = -0.183.
        F4 const d = wrapAngle(hue - splat(look.zoneAnchor[i] + zoneLead));
        // Lanes already claimed are masked out, so the zone with the lowest index wins where zones
        // overlap.
        M4 const inZone = (splat(zoneTrail - zoneLead) > d) & !done;
        if (!simd::any(inZone)) continue;
        rel = simd::select(inZone, d + splat(zoneLead), rel);
        lead = simd::select(inZone, splat(zoneLead), lead);
        trail = simd::select(inZone, splat(zoneTrail), trail);
        anchor = simd::select(inZone, splat(look.zoneAnchor[i]), anchor);
        strength = simd::select(inZone, splat(look.zoneStrength[i]), strength);
        done = done | inZone;
    }
    if (!simd::any(done)) return hue;

    M4 const below = rel < simd::zero();
    // The width of the side the hue lies on; the floor keeps the division below finite for a side
    // without width.
    F4 const half = simd::max(simd::select(below, -lead, trail), splat(1e-6f));
    F4 const x = simd::clamp(simd::abs(rel) / half, simd::zero(), splat(1.0f));
    F4 const q = simd::clamp(snap * strength, simd::zero(), splat(1.0f));
    // The exponent is at least 1, so x = 1 (the edge) stays put and points between move toward the
    // anchor. With half = 0.5, rel = 0.25 and q = 0.9, 0.5^2.44 is 0.184 and the reach shrinks
    // from 0.25 to 0.092.
    F4 const reach = half * zonePower(x, splat(1.0f) + splat(1.6f) * q);
    F4 const signedReach =
        simd::select(below, -reach, simd::select(rel > simd::zero(), reach, simd::zero()));
    return simd::select(done, anchor + signedReach, hue);
}

C4 unifyTarget(F4 hue, Look const& look) noexcept {
    int const zones = zonesInUse(look);
    C4 const first = splatColour(look.zoneColor[0]);
    if (zones <= 0) return first;
    C4 sum{simd::zero(), simd::zero(), simd::zero()};
    F4 weights = simd::zero();
    for (int k = 0; k < zones; ++k) {
        auto const i = static_cast<std::size_t>(k);
        F4 d = hue - splat(look.zoneAnchor[i]);
        // Takes the short way round, into [-pi, pi): a difference of 6.0 becomes -0.283.
        d = d - simd::floor((d + splat(pi)) / splat(twoPi)) * splat(twoPi);
        F4 const t = d / splat(look.unifySigma);
        F4 const w = simd::exp(-(t * t));
        sum.r += w * splat(look.zoneColor[i].r);
        sum.g += w * splat(look.zoneColor[i].g);
        sum.b += w * splat(look.zoneColor[i].b);
        weights += w;
    }
    M4 const usable = weights > splat(1e-12f);
    // Both sides of a select are computed, so lanes without usable weight divide by 1 rather than
    // by a vanishing sum.
    F4 const divisor = simd::select(usable, weights, splat(1.0f));
    return simd::select(usable, normalise(C4{sum.r / divisor, sum.g / divisor, sum.b / divisor}),
                        first);
}

C4 emission(C4 const& colour, F4 alpha, F4 contextBrightness, F4 neutralShare,
            Look const& look) noexcept {
    C4 const none{simd::zero(), simd::zero(), simd::zero()};
    C4 const c = clampedBelow(colour);
    F4 const e = simd::min(brightness(c), splat(1e6f));
    M4 live = (e > simd::zero()) & (alpha > simd::zero());
    if (!simd::any(live)) return none;
    F4 const s = stops(e);

    float const lumHalf = 0.5f * look.gateWidth;
    F4 const lum =
        ramp(s, look.gate - lumHalf, look.gate + lumHalf) * splat(look.luminanceEmitters);
    float const colorHalf = 0.5f * look.colorGateWidth;
    // Saturation is not known before the OKLab step, so this tests brightness alone, at the point
    // where the ramp in `col` starts. It keeps alive the lanes that the luminance gate rejects but
    // colour may still admit.
    M4 const colourGate =
        look.colorEmitters > 0.0f ? s > splat(look.colorGate - colorHalf) : simd::allLanes(false);
    live = live & ((lum != simd::zero()) | colourGate);
    if (!simd::any(live)) return none;

    F4 const k =
        ramp(e / simd::max(contextBrightness, splat(1e-5f)), look.contrastLow, look.contrastHigh);
    live = live & (k != simd::zero());
    if (!simd::any(live)) return none;

    C4 const lab = toOklab(c);
    F4 const chroma = simd::sqrt(lab.g * lab.g + lab.b * lab.b);
    F4 const sat = saturation(lab.r, chroma);
    F4 const skinWeight = skinSaturationWeight(lab.r, chroma);
    // A colourless lane has no meaningful hue; the select on `skinWeight` and the neutral select
    // in `lightColor` keep it out of the result.
    F4 const hue = simd::atan2(lab.b, lab.g);

    F4 const col = ramp(s, look.colorGate - colorHalf, look.colorGate + colorHalf) *
                   ramp(sat, look.colorSatLow, look.colorSatHigh) * splat(look.colorEmitters);
    // Either route can qualify a pixel and together they add up without passing 1: lum = 0.5 and
    // col = 0.5 give 0.75.
    F4 const chosen = splat(1.0f) - (splat(1.0f) - lum) * (splat(1.0f) - col);
    F4 const skin =
        simd::select(skinWeight > simd::zero(), skinWeight * skinHueWeight(hue), simd::zero());
    // Protection saturates at half its scale: `skinProtect` of 0.25 halves the light of a fully
    // skin-like pixel, 0.5 or more removes it.
    F4 const skinCut = splat(std::min(1.0f, 2.0f * look.skinProtect)) * skin;
    F4 const w = k * chosen * (splat(1.0f) - skinCut) *
                 (splat(1.0f) - ramp(neutralShare, look.neutralAreaLow, look.neutralAreaHigh));
    live = live & (w != simd::zero());
    if (!simd::any(live)) return none;

    C4 const light = lightColor(lab, chroma, hue, look);
    F4 const scale = e * w * alpha;
    // The light colour has brightness 1, so the scale alone sets the brightness. The select gives
    // dead lanes exact zeros whatever was computed in them.
    return simd::select(live, C4{light.r * scale, light.g * scale, light.b * scale}, none);
}

C4 lightColor(C4 const& lab, F4 chroma, F4 hue, Look const& look) noexcept {
    F4 const s = saturation(lab.r, chroma);
    F4 const wc = ramp(s, 0.04f, 0.14f);
    // Depends on the look only, so it is computed once as a scalar: a tint of 0 gives equal
    // channels, 1 gives `whiteLight`, before normalising.
    C4 const white = splatColour(normalise(V3{1.0f + look.lightTint * (look.whiteLight.r - 1.0f),
                                              1.0f + look.lightTint * (look.whiteLight.g - 1.0f),
                                              1.0f + look.lightTint * (look.whiteLight.b - 1.0f)}));
    M4 const neutral = wc == simd::zero();
    if (simd::all(neutral)) return white;

    F4 const pulled = pullHue(hue, splat(look.lightSnap), look);
    F4 const sat =
        simd::min(splat(0.42f), simd::max(simd::zero(), simd::max(s, splat(look.lightSatFloor))));
    F4 const c = splat(0.75f) * sat;
    F4 sine;
    F4 cosine;
    simd::sincos(pulled, sine, cosine);
    C4 const hued = normalise(clampToRec709(fromOklab({splat(0.75f), c * cosine, c * sine})));
    C4 const unified = normalise(lerp(hued, unifyTarget(pulled, look), splat(look.unifyAmount)));
    // Lanes at full weight take `unified` untouched, without the rounding of a further lerp and
    // normalise.
    C4 const blend = simd::select(wc == splat(1.0f), unified, normalise(lerp(white, unified, wc)));
    return simd::select(neutral, white, blend);
}

} // namespace corvane
