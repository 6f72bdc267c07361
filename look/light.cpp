/*
 * Works out, one pixel at a time, how much light a source pixel gives off and in what colour.
 * emission applies the brightness gates and the contrast with the surroundings first and the OKLab
 * saturation and skin tests after them, so a pixel that fails early skips the costly steps.
 * Survivors go to lightColor, which pulls the hue with pullHue, mixes in unifyTarget and returns a
 * colour of brightness 1 for emission to scale.
 */
#include "look/light.h"

#include <cmath>
#include <cstddef>

#include "base/scalar_math.h"
#include "look/angles.h"
#include "look/measures.h"
#include "look/oklab.h"

namespace corvane {

namespace {

constexpr float degreesPerRadian = 57.29578f;

// Zones that can be read from the look's fixed-size zone arrays.
int zonesInUse(Look const& look) noexcept {
    return std::min(look.zoneCount, 3);
}

// With zero as the first argument, std::max also returns 0 for a NaN channel, since 0 < NaN is
// false.
V3 clampedColour(Pixel p) noexcept {
    return {std::max(0.0f, p.r), std::max(0.0f, p.g), std::max(0.0f, p.b)};
}

V3 lerp(V3 from, V3 to, float t) noexcept {
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t,
            from.b + (to.b - from.b) * t};
}

} // namespace

float skinSaturationWeight(float lightness, float chroma) noexcept {
    if (!(chroma > 1e-10f)) return 0.0f;
    float const s2 = chroma / std::max(0.08f, std::fabs(lightness));
    // The weight fades in from s2 = 0.025 to 0.07 and out from 0.45 to 0.7, where (0.7 - 0.45) * 4
    // reaches 1.
    return (1.0f - smoothstep((s2 - 0.45f) * 4.0f)) * ramp(s2, 0.025f, 0.07f);
}

float skinHueWeight(float hue) noexcept {
    // Hues from atan2 need no wrapping here: the span with any weight, 0 to 96 degrees, lies
    // inside -180 to 180.
    float const hd = std::fabs(hue * degreesPerRadian - 48.0f);
    return 1.0f - ramp(hd, 18.0f, 48.0f);
}

float skinLikeness(float lightness, float chroma, float hue) noexcept {
    return skinSaturationWeight(lightness, chroma) * skinHueWeight(hue);
}

float lightColorWeight(float saturation) noexcept {
    return ramp(saturation, 0.04f, 0.14f);
}

float neutralBright(Pixel p, Look const& look) noexcept {
    V3 const c = clampedColour(p);
    float const e = std::min(brightness(c), 1e6f);
    if (!(e > 0.0f) || !(p.a > 0.0f)) return 0.0f;
    float const halfWidth = 0.5f * look.gateWidth;
    float const x = ramp(stops(e), look.neutralGate - halfWidth, look.neutralGate + halfWidth);
    if (x == 0.0f) return 0.0f;
    V3 const lab = toOklab(c);
    float const s = saturation(lab.r, std::sqrt(lab.g * lab.g + lab.b * lab.b));
    return x * (1.0f - ramp(s, look.neutralSatLow, look.neutralSatHigh)) * std::min(p.a, 1.0f);
}

V3 emission(Pixel p, float contextBrightness, float neutralShare, Look const& look) noexcept {
    V3 const c = clampedColour(p);
    float const e = std::min(brightness(c), 1e6f);
    if (!(e > 0.0f) || !(p.a > 0.0f)) return {};
    float const s = stops(e);

    float const lumHalf = 0.5f * look.gateWidth;
    float const lum = ramp(s, look.gate - lumHalf, look.gate + lumHalf) * look.luminanceEmitters;
    float const colorHalf = 0.5f * look.colorGateWidth;
    // A pixel below the luminance ramp stays only if colour emitters are on and it is above the
    // foot of the colour ramp. With the widths set by resolveLook, the luminance ramp covers gate
    // - 0.75 to gate + 0.75 stops and the colour ramp gate - 3 to gate - 1.
    if (lum == 0.0f && !(look.colorEmitters > 0.0f && s > look.colorGate - colorHalf)) return {};

    // The floor of 1e-5 avoids a division by zero in black surroundings.
    float const k =
        ramp(e / std::max(contextBrightness, 1e-5f), look.contrastLow, look.contrastHigh);
    if (k == 0.0f) return {};

    V3 const lab = toOklab(c);
    float const chroma = std::sqrt(lab.g * lab.g + lab.b * lab.b);
    float const sat = saturation(lab.r, chroma);
    // Only the skin test and a coloured light colour read the hue; near-neutral sources,
    // white lamps among them, skip the arc tangent.
    float const skinWeight = skinSaturationWeight(lab.r, chroma);
    bool const hueMatters = skinWeight > 0.0f || lightColorWeight(sat) > 0.0f;
    float const hue = hueMatters ? scalar::atan2(lab.b, lab.g) : 0.0f;

    float const col = ramp(s, look.colorGate - colorHalf, look.colorGate + colorHalf) *
                      ramp(sat, look.colorSatLow, look.colorSatHigh) * look.colorEmitters;
    // Either test can qualify a pixel, and together they never pass 1: lum 0.5 and col 0.4 give 1
    // - 0.5 * 0.6 = 0.7.
    float const select = 1.0f - (1.0f - lum) * (1.0f - col);
    float const skin = skinWeight > 0.0f ? skinWeight * skinHueWeight(hue) : 0.0f;
    float const skinCut = std::min(1.0f, 2.0f * look.skinProtect) * skin;
    float const w = k * select * (1.0f - skinCut) *
                    (1.0f - ramp(neutralShare, look.neutralAreaLow, look.neutralAreaHigh));
    if (w == 0.0f) return {};

    V3 const light = lightColor(lab, chroma, hue, look);
    float const scale = e * w * p.a;
    return {light.r * scale, light.g * scale, light.b * scale};
}

float pullHue(float hue, float snap, Look const& look) noexcept {
    int const zones = zonesInUse(look);
    for (int k = 0; k < zones; ++k) {
        auto const i = static_cast<std::size_t>(k);
        float const lead = look.zoneLead[i];
        float const trail = look.zoneTrail[i];
        // d is measured from the zone's start, so one comparison tests both edges even across the
        // wrap. Anchor 1.0, lead -0.5, trail 0.8 and hue 0.7 give d = 0.2, below the width 1.3,
        // then rel = -0.3 and x = 0.3 / 0.5 = 0.6. With q = 0.9 the exponent is 2.44, reach is
        // about 0.144 and the result about 0.856.
        float const d = wrapAngle(hue - (look.zoneAnchor[i] + lead));
        if (!(trail - lead > d)) continue;

        float const rel = d + lead;
        float const half = std::max(rel < 0.0f ? -lead : trail, 1e-6f);
        float const x = std::clamp(std::fabs(rel) / half, 0.0f, 1.0f);
        float const q = std::clamp(snap * look.zoneStrength[i], 0.0f, 1.0f);
        float const reach = half * scalar::pow(x, 1.0f + 1.6f * q);
        float const signedReach = rel < 0.0f ? -reach : (rel > 0.0f ? reach : 0.0f);
        return look.zoneAnchor[i] + signedReach;
    }
    return hue;
}

V3 unifyTarget(float hue, Look const& look) noexcept {
    int const zones = zonesInUse(look);
    if (zones <= 0) return look.zoneColor[0];
    V3 sum{};
    float weights = 0.0f;
    for (int k = 0; k < zones; ++k) {
        auto const i = static_cast<std::size_t>(k);
        float d = hue - look.zoneAnchor[i];
        // Wraps the difference to [-pi, pi) so that the shorter way round counts: hue 3.0 and
        // anchor -3.0 differ by 6.0, which becomes about -0.283.
        d = d - std::floor((d + pi) / twoPi) * twoPi;
        float const t = d / look.unifySigma;
        float const w = scalar::exp(-(t * t));
        sum.r += w * look.zoneColor[i].r;
        sum.g += w * look.zoneColor[i].g;
        sum.b += w * look.zoneColor[i].b;
        weights += w;
    }
    if (!(weights > 1e-12f)) return look.zoneColor[0];
    return normalise({sum.r / weights, sum.g / weights, sum.b / weights});
}

V3 lightColor(V3 lab, float chroma, float hue, Look const& look) noexcept {
    float const wc = lightColorWeight(saturation(lab.r, chroma));
    auto const white = [&look] {
        return normalise({1.0f + look.lightTint * (look.whiteLight.r - 1.0f),
                          1.0f + look.lightTint * (look.whiteLight.g - 1.0f),
                          1.0f + look.lightTint * (look.whiteLight.b - 1.0f)});
    };
    // Must come before any use of `hue`: emission passes a placeholder 0 for these neutral pixels.
    if (wc == 0.0f) return white();

    float const pulled = pullHue(hue, look.lightSnap, look);
    float const sat =
        std::min(0.42f, std::max(0.0f, std::max(saturation(lab.r, chroma), look.lightSatFloor)));
    // Chroma is saturation times lightness, and the lightness is fixed at 0.75: a saturation of
    // 0.4 gives 0.3.
    float const c = 0.75f * sat;
    V3 const hued = normalise(
        clampToRec709(fromOklab({0.75f, c * scalar::cos(pulled), c * scalar::sin(pulled)})));
    V3 const unified = normalise(lerp(hued, unifyTarget(pulled, look), look.unifyAmount));
    // A fully coloured source leaves the white light no weight: the blend is `unified` itself.
    if (wc == 1.0f) return unified;
    return normalise(lerp(white(), unified, wc));
}

} // namespace corvane
