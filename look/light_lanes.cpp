#include "look/light_lanes.h"

#include <algorithm>
#include <cstddef>

#include "base/simd_math.h"
#include "look/angles.h"
#include "look/measures.h"
#include "look/measures_lanes.h"
#include "look/oklab_lanes.h"

namespace corvane::CORVANE_LEVEL {

using simd::C;
using simd::F;
using simd::M;
using simd::splat;

namespace {

int zonesInUse(Look const& look) noexcept {
    return std::min(look.zoneCount, 3);
}

C splatColour(V3 c) noexcept {
    return simd::splat(c.r, c.g, c.b);
}

// x^y for x in [0, 1] and y in [1, 2.6] as 2^(y log2 x) in single precision: relative error
// within 3e-6 wherever x^y is at least 2^-20 (1.5e-6 seen over 2e7 samples), absolute error
// below 1e-11 where it is less. The hue pull scales a zone's half width (under 2 pi) by it,
// so the pulled hue moves by 2e-5 radians at most; the general pow takes three times as long.
F zonePower(F x, F y) noexcept {
    return simd::exp2(y * simd::log2(x));
}

F wrapAngle(F x) noexcept {
    return x - simd::floor(x * splat(inverseTwoPi)) * splat(twoPi);
}

} // namespace

F pullHue(F hue, F snap, Look const& look) noexcept {
    int const zones = zonesInUse(look);
    // Each lane's first zone is found first and its values gathered, so that one power serves
    // all lanes whichever zones they fall in; every lane still computes exactly the
    // scalar steps with its own zone's values.
    M done = simd::allLanes(false);
    F rel = simd::zero();
    F lead = simd::zero();
    F trail = simd::zero();
    F anchor = simd::zero();
    F strength = simd::zero();
    for (int k = 0; k < zones; ++k) {
        auto const i = static_cast<std::size_t>(k);
        float const zoneLead = look.zoneLead[i];
        float const zoneTrail = look.zoneTrail[i];
        F const d = wrapAngle(hue - splat(look.zoneAnchor[i] + zoneLead));
        M const inZone = (splat(zoneTrail - zoneLead) > d) & !done;
        if (!simd::any(inZone)) continue;
        rel = simd::select(inZone, d + splat(zoneLead), rel);
        lead = simd::select(inZone, splat(zoneLead), lead);
        trail = simd::select(inZone, splat(zoneTrail), trail);
        anchor = simd::select(inZone, splat(look.zoneAnchor[i]), anchor);
        strength = simd::select(inZone, splat(look.zoneStrength[i]), strength);
        done = done | inZone;
    }
    if (!simd::any(done)) return hue;

    M const below = rel < simd::zero();
    F const half = simd::max(simd::select(below, -lead, trail), splat(1e-6f));
    F const x = simd::clamp(simd::abs(rel) / half, simd::zero(), splat(1.0f));
    F const q = simd::clamp(snap * strength, simd::zero(), splat(1.0f));
    F const reach = half * zonePower(x, splat(1.0f) + splat(1.6f) * q);
    F const signedReach =
        simd::select(below, -reach, simd::select(rel > simd::zero(), reach, simd::zero()));
    return simd::select(done, anchor + signedReach, hue);
}

C unifyTarget(F hue, Look const& look) noexcept {
    int const zones = zonesInUse(look);
    C const first = splatColour(look.zoneColor[0]);
    if (zones <= 0) return first;
    C sum{simd::zero(), simd::zero(), simd::zero()};
    F weights = simd::zero();
    for (int k = 0; k < zones; ++k) {
        auto const i = static_cast<std::size_t>(k);
        F d = hue - splat(look.zoneAnchor[i]);
        d = d - simd::floor((d + splat(pi)) / splat(twoPi)) * splat(twoPi);
        F const t = d / splat(look.unifySigma);
        F const w = simd::exp(-(t * t));
        sum.r += w * splat(look.zoneColor[i].r);
        sum.g += w * splat(look.zoneColor[i].g);
        sum.b += w * splat(look.zoneColor[i].b);
        weights += w;
    }
    M const usable = weights > splat(1e-12f);
    F const divisor = simd::select(usable, weights, splat(1.0f));
    return simd::select(usable, normalise(C{sum.r / divisor, sum.g / divisor, sum.b / divisor}),
                        first);
}

C emission(C const& colour, F alpha, F contextBrightness, F neutralShare,
           Look const& look) noexcept {
    C const none{simd::zero(), simd::zero(), simd::zero()};
    C const c = clampedBelow(colour);
    F const e = simd::min(brightness(c), splat(1e6f));
    M live = (e > simd::zero()) & (alpha > simd::zero());
    if (!simd::any(live)) return none;
    F const s = stops(e);

    float const lumHalf = 0.5f * look.gateWidth;
    F const lum = ramp(s, look.gate - lumHalf, look.gate + lumHalf) * splat(look.luminanceEmitters);
    float const colorHalf = 0.5f * look.colorGateWidth;
    M const colourGate =
        look.colorEmitters > 0.0f ? s > splat(look.colorGate - colorHalf) : simd::allLanes(false);
    live = live & ((lum != simd::zero()) | colourGate);
    if (!simd::any(live)) return none;

    F const k =
        ramp(e / simd::max(contextBrightness, splat(1e-5f)), look.contrastLow, look.contrastHigh);
    live = live & (k != simd::zero());
    if (!simd::any(live)) return none;

    C const lab = toOklab(c);
    F const chroma = simd::sqrt(lab.g * lab.g + lab.b * lab.b);
    F const sat = saturation(lab.r, chroma);
    F const skinWeight = skinSaturationWeight(lab.r, chroma);
    F const hue = simd::atan2(lab.b, lab.g);

    F const col = ramp(s, look.colorGate - colorHalf, look.colorGate + colorHalf) *
                  ramp(sat, look.colorSatLow, look.colorSatHigh) * splat(look.colorEmitters);
    F const chosen = splat(1.0f) - (splat(1.0f) - lum) * (splat(1.0f) - col);
    F const skin =
        simd::select(skinWeight > simd::zero(), skinWeight * skinHueWeight(hue), simd::zero());
    F const skinCut = splat(std::min(1.0f, 2.0f * look.skinProtect)) * skin;
    F const w = k * chosen * (splat(1.0f) - skinCut) *
                (splat(1.0f) - ramp(neutralShare, look.neutralAreaLow, look.neutralAreaHigh));
    live = live & (w != simd::zero());
    if (!simd::any(live)) return none;

    C const light = lightColor(lab, chroma, hue, look);
    F const scale = e * w * alpha;
    return simd::select(live, C{light.r * scale, light.g * scale, light.b * scale}, none);
}

C lightColor(C const& lab, F chroma, F hue, Look const& look) noexcept {
    F const s = saturation(lab.r, chroma);
    F const wc = ramp(s, 0.04f, 0.14f);
    C const white = splatColour(normalise(V3{1.0f + look.lightTint * (look.whiteLight.r - 1.0f),
                                             1.0f + look.lightTint * (look.whiteLight.g - 1.0f),
                                             1.0f + look.lightTint * (look.whiteLight.b - 1.0f)}));
    M const neutral = wc == simd::zero();
    if (simd::all(neutral)) return white;

    F const pulled = pullHue(hue, splat(look.lightSnap), look);
    F const sat =
        simd::min(splat(0.42f), simd::max(simd::zero(), simd::max(s, splat(look.lightSatFloor))));
    F const c = splat(0.75f) * sat;
    F sine;
    F cosine;
    simd::sincos(pulled, sine, cosine);
    C const hued = normalise(clampToRec709(fromOklab({splat(0.75f), c * cosine, c * sine})));
    C const unified = normalise(lerp(hued, unifyTarget(pulled, look), splat(look.unifyAmount)));
    C const blend = simd::select(wc == splat(1.0f), unified, normalise(lerp(white, unified, wc)));
    return simd::select(neutral, white, blend);
}

} // namespace corvane::CORVANE_LEVEL
