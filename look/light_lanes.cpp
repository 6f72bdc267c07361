/*
 * Computes the light of a whole register of pixels, with masks in place of the scalar code's early
 * returns. emission narrows `live` test by test and leaves only when no lane is left; lanes that
 * have dropped out are still computed and are zeroed at the end. emissionRun feeds it from pixel
 * arrays, and both lightColor overloads share lightColorOf, differing only in where the hue zones
 * come from. A change to a formula or constant here needs the same change in look/light.cpp, or
 * the two paths drift apart.
 */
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

} // namespace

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
    // Lanes whose weights vanish divide by 1 instead of by a number near zero; their quotient is
    // then dropped in favour of the first zone colour.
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
    // The negation of the scalar exit test: a lane stays if its luminance ramp is above zero or it
    // has passed the foot of the colour ramp. Both parts are needed, as a dim but saturated source
    // has lum = 0.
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
    // Computed for every lane, whereas the scalar code puts 0 where the hue does not matter. The
    // results still agree: the select below drops the hue where skinWeight is 0, and lightColor
    // returns white in neutral lanes whatever their hue.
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
    // Lanes that failed a test can hold any value by now, for instance a non-zero light in a lane
    // that failed only the contrast test, so the mask has to be applied to the final product.
    return simd::select(live, C{light.r * scale, light.g * scale, light.b * scale}, none);
}

[[gnu::flatten]] void emissionRun(float const* linear, float const* contextBrightness,
                                  float const* neutralShare, int registers, Look const& look,
                                  float* r, float* g, float* b) noexcept {
    constexpr std::size_t n = simd::lanes;
    // `at` counts pixels, so the interleaved RGBA input advances four times as fast as the planes:
    // with 8 lanes the second register starts at float 32 of `linear` and at entry 8 of the
    // others.
    for (std::size_t at = 0; at < static_cast<std::size_t>(registers) * n; at += n) {
        C colour;
        F alpha;
        simd::loadPixels(linear + 4 * at, colour.r, colour.g, colour.b, alpha);
        C const light = emission(colour, alpha, simd::load(contextBrightness + at),
                                 simd::load(neutralShare + at), look);
        simd::store(r + at, light.r);
        simd::store(g + at, light.g);
        simd::store(b + at, light.b);
    }
}

namespace {

// lightColor with the hue's zones from `zonesOf()`, asked for only when some lane is coloured.
template <class Zones>
C lightColorOf(C const& lab, F chroma, F hue, Look const& look, Zones zonesOf) noexcept {
    F const s = saturation(lab.r, chroma);
    // The same limits as lightColorWeight in look/light.cpp; emission there relies on them to
    // decide when the hue can be skipped.
    F const wc = ramp(s, 0.04f, 0.14f);
    // White depends on the look alone, so it is worked out once in scalar form and copied to all
    // lanes.
    C const white = splatColour(normalise(V3{1.0f + look.lightTint * (look.whiteLight.r - 1.0f),
                                             1.0f + look.lightTint * (look.whiteLight.g - 1.0f),
                                             1.0f + look.lightTint * (look.whiteLight.b - 1.0f)}));
    M const neutral = wc == simd::zero();
    if (simd::all(neutral)) return white;

    F const pulled = pullHue(hue, zonesOf(), splat(look.lightSnap));
    F const sat =
        simd::min(splat(0.42f), simd::max(simd::zero(), simd::max(s, splat(look.lightSatFloor))));
    F const c = splat(0.75f) * sat;
    F sine;
    F cosine;
    simd::sincos(pulled, sine, cosine);
    C const hued = normalise(clampToRec709(fromOklab({splat(0.75f), c * cosine, c * sine})));
    C const unified = normalise(lerp(hued, unifyTarget(pulled, look), splat(look.unifyAmount)));
    // Fully coloured lanes take `unified` as it is, because the scalar code returns it there
    // without a second blend and normalise, which could change the last bits.
    C const blend = simd::select(wc == splat(1.0f), unified, normalise(lerp(white, unified, wc)));
    return simd::select(neutral, white, blend);
}

} // namespace

C lightColor(C const& lab, F chroma, F hue, Look const& look) noexcept {
    // Passed as a callable so that the zone search, with its logarithm, is skipped when the whole
    // register is neutral.
    return lightColorOf(lab, chroma, hue, look, [&] { return hueZones(hue, look); });
}

C lightColor(C const& lab, F chroma, F hue, HueZones const& zones, Look const& look) noexcept {
    // The explicit return type hands back a reference to the caller's zones; without it the lambda
    // would return a copy.
    return lightColorOf(lab, chroma, hue, look, [&]() -> HueZones const& { return zones; });
}

} // namespace corvane::CORVANE_LEVEL
