// The hue zones of the light model's hue pull on a register of lanes at once (see base/simd.h):
// where each lane's hue lies among the look's zones, and the pull toward a zone's anchor, the
// same operations in the same order as pullHue of look/light.h, each lane equal to it up to the
// accuracy of base/simd_math.h. Inline, so that the composite and the emission keep the zones in
// registers; pure functions, safe from any thread.
#pragma once

#include <algorithm>
#include <cstddef>

#include "base/simd.h"
#include "base/simd_math.h"
#include "look/angles.h"
#include "look/look.h"

namespace corvane::CORVANE_LEVEL {

// Where each lane's hue lies among the look's hue zones: what every pull of that hue shares,
// whatever its snap. `inZone` marks the lanes inside a zone; the other fields hold that zone's
// values (anything in the other lanes), with `logDistance` the base-2 logarithm of the hue's
// distance from the anchor as a fraction of the zone's half width on its side.
struct HueZones {
    simd::M inZone;
    simd::M below;
    simd::F rel;
    simd::F half;
    simd::F anchor;
    simd::F strength;
    simd::F logDistance;
};

namespace hue {

// The zones a look uses: at most three.
inline int zonesInUse(Look const& look) noexcept {
    return std::min(look.zoneCount, 3);
}

// x^y for x in [0, 1] and y in [1, 2.6] as 2^(y log2 x) in single precision, from log2 x:
// relative error within 3e-6 wherever x^y is at least 2^-20 (1.5e-6 seen over 2e7 samples),
// absolute error below 1e-11 where it is less. The hue pull scales a zone's half width (under 2 pi)
// by it, so the pulled hue moves by 2e-5 radians at most; the general pow takes three times as
// long.
inline simd::F zonePower(simd::F logX, simd::F y) noexcept {
    return simd::exp2(y * logX);
}

inline simd::F wrapAngle(simd::F x) noexcept {
    return x - simd::floor(x * simd::splat(inverseTwoPi)) * simd::splat(twoPi);
}

} // namespace hue

// The zones of `hue` under `look`.
inline HueZones hueZones(simd::F hue, Look const& look) noexcept {
    using simd::F;
    using simd::M;
    using simd::splat;
    int const zones = hue::zonesInUse(look);
    // Each lane's first zone is found first and its values gathered, so that one power serves
    // all lanes whichever zones they fall in; every lane still computes exactly the scalar
    // steps with its own zone's values.
    HueZones z{simd::allLanes(false), simd::allLanes(false), simd::zero(), simd::zero(),
               simd::zero(),          simd::zero(),          simd::zero()};
    F lead = simd::zero();
    F trail = simd::zero();
    for (int k = 0; k < zones; ++k) {
        auto const i = static_cast<std::size_t>(k);
        float const zoneLead = look.zoneLead[i];
        float const zoneTrail = look.zoneTrail[i];
        F const d = hue::wrapAngle(hue - splat(look.zoneAnchor[i] + zoneLead));
        M const inZone = (splat(zoneTrail - zoneLead) > d) & !z.inZone;
        if (!simd::any(inZone)) continue;
        z.rel = simd::select(inZone, d + splat(zoneLead), z.rel);
        lead = simd::select(inZone, splat(zoneLead), lead);
        trail = simd::select(inZone, splat(zoneTrail), trail);
        z.anchor = simd::select(inZone, splat(look.zoneAnchor[i]), z.anchor);
        z.strength = simd::select(inZone, splat(look.zoneStrength[i]), z.strength);
        z.inZone = z.inZone | inZone;
    }
    if (!simd::any(z.inZone)) return z;
    z.below = z.rel < simd::zero();
    z.half = simd::max(simd::select(z.below, -lead, trail), splat(1e-6f));
    F const x = simd::clamp(simd::abs(z.rel) / z.half, simd::zero(), splat(1.0f));
    z.logDistance = simd::log2(x);
    return z;
}

// pullHue(hue, snap, look) per lane, from the hue's zones found by hueZones(hue, look): the same
// bits as the form below, which finds them itself.
inline simd::F pullHue(simd::F hue, HueZones const& zones, simd::F snap) noexcept {
    using simd::F;
    using simd::splat;
    if (!simd::any(zones.inZone)) return hue;
    F const q = simd::clamp(snap * zones.strength, simd::zero(), splat(1.0f));
    F const reach = zones.half * hue::zonePower(zones.logDistance, splat(1.0f) + splat(1.6f) * q);
    F const signedReach = simd::select(zones.below, -reach,
                                       simd::select(zones.rel > simd::zero(), reach, simd::zero()));
    return simd::select(zones.inZone, zones.anchor + signedReach, hue);
}

// pullHue(hue, snap, look) per lane.
inline simd::F pullHue(simd::F hue, simd::F snap, Look const& look) noexcept {
    return pullHue(hue, hueZones(hue, look), snap);
}

} // namespace corvane::CORVANE_LEVEL
