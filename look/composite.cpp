/*
 * Builds the output pixel from a source pixel, its linear decoding and the light spread onto it.
 * composite first settles the pixels that need no work, then measures how far the pixel stands out
 * from its surroundings, passes it through sceneGrade and recolorSources, and lays the result of
 * addedLight over it with shoulder. The order is fixed: the relight term and the shoulder both
 * need the finished graded colour as their base. Encoding, premultiplication and the mix with the
 * stored source follow, in that order.
 */
#include "look/composite.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/finite.h"
#include "base/scalar_math.h"
#include "encoding/transfer.h"
#include "look/light.h"
#include "look/measures.h"
#include "look/oklab.h"

namespace corvane {

namespace {

V3 lerp(V3 from, V3 to, float t) noexcept {
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t,
            from.b + (to.b - from.b) * t};
}

V3 scaled(V3 c, float k) noexcept {
    return {c.r * k, c.g * k, c.b * k};
}

// Zero is the first argument of std::max so that a NaN channel also comes out as 0.
V3 clampedBelow(V3 c) noexcept {
    return {std::max(0.0f, c.r), std::max(0.0f, c.g), std::max(0.0f, c.b)};
}

float largest(V3 c) noexcept {
    return std::max(c.r, std::max(c.g, c.b));
}

// Clamps to [0, 1]; a NaN becomes 0.
float unit(float x) noexcept {
    return std::min(1.0f, std::max(0.0f, x));
}

// brightness of the straight linear colour with negative channels taken as 0, capped at 1e6.
float sourceBrightness(Pixel lin) noexcept {
    return std::min(brightness(clampedBelow({lin.r, lin.g, lin.b})), 1e6f);
}

// max(alpha, 1e-7) * k, the divisor of a pixel's own-light share for k > 0: at least the
// smallest positive float, so a product that underflows (k near the bottom of the float range)
// gives a share of 1 for any light instead of a division by zero.
float ownShareDivisor(float alpha, float k) noexcept {
    // With alpha 0.5 and k 2 the divisor is 1, so an emission of brightness 0.25 counts as a
    // quarter of the pixel's light.
    return std::max(std::max(alpha, 1e-7f) * k, std::numeric_limits<float>::denorm_min());
}

// The light added on top of the graded colour `graded`, before the shoulder.
V3 addedLight(V3 graded, V3 light, V3 rim, V3 glow, V3 atmosphere, float share,
              Look const& look) noexcept {
    float const mean = (atmosphere.r + atmosphere.g + atmosphere.b) / 3.0f;
    // The tint is scaled by the atmosphere's channel mean, so a recoloured atmosphere still
    // follows the amount of light that arrived.
    V3 const air = lerp(atmosphere, scaled(look.atmosphereColor, mean), look.atmosphereRecolor);
    float const core = brightness(light) * look.cores * look.coreWhite;
    // A pixel that is wholly its own light (share 1) gets no relight; the haze term does not
    // depend on the share.
    float const relight = look.relightGain * (1.0f - share);
    float const rimGain = look.cores * look.coreGain;
    V3 const g = clampedBelow(graded);
    auto channel = [&](float coreTint, float a, float base, float r, float gl) {
        return look.strength *
               (coreTint * core + a * look.hazeGain + relight * base * a + r * rimGain + gl);
    };
    return {channel(look.coreColor.r, air.r, g.r, rim.r, glow.r),
            channel(look.coreColor.g, air.g, g.g, rim.g, glow.g),
            channel(look.coreColor.b, air.b, g.b, rim.b, glow.b)};
}

} // namespace

V3 shoulder(V3 base, V3 added, Look const& look) noexcept {
    V3 const sum{base.r + added.r, base.g + added.g, base.b + added.b};
    if (look.shoulderOn == 0) return sum;
    float const ma = std::max(0.0f, largest(added));
    if (ma == 0.0f) return sum;
    float const mb = std::max(0.0f, largest(base));
    float const knee = look.shoulderKnee * look.shoulderScale;
    float const range = look.shoulderRange * look.shoulderScale;
    // The curve has slope 1 at the knee and approaches knee + range. With knee 0.8 and range 0.5,
    // an input of 1.3 gives 0.8 + 0.5 / 2 = 1.05.
    auto const roll = [knee, range](float x) {
        return x <= knee ? x : knee + (x - knee) / ((x - knee) / range + 1.0f);
    };
    // One factor serves all three channels, so the added light keeps its channel ratios. With that
    // knee and range, a base peak of 0.6 and an added peak of 0.7 give (1.05 - 0.6) / 0.7, about
    // 0.64. The return above for ma == 0 guards this division.
    float const t = unit((roll(ma + mb) - roll(mb)) / ma);
    return {base.r + added.r * t, base.g + added.g * t, base.b + added.b * t};
}

V3 sceneGrade(V3 colour, float sourceMask, Look const& look) noexcept {
    if (!(look.grade > 0.0f)) return colour;

    V3 const lab = toOklab(colour);
    float const lightness = lab.r;
    float const chroma = std::sqrt(lab.g * lab.g + lab.b * lab.b);
    // The floor bounds the ratio near black: chroma 0.001 at lightness 0 gives 0.05.
    float const sg = chroma / std::max(lightness, 0.02f);
    float const cg = ramp(chroma, 0.002f, 0.01f);
    float const hw = ramp(sg, 0.03f, 0.1f) * cg;
    // The hue is read by the skin test, the hue remap and the light-source recolour; the
    // last two need hw > 0. Near-neutral pixels skip the arc tangent.
    float const skinWeight = skinSaturationWeight(lightness, chroma);
    bool const hueKnown = skinWeight > 0.0f || (chroma > 1e-7f && hw > 0.0f);
    float const hue = hueKnown ? scalar::atan2(lab.b, lab.g) : 0.0f;
    float const skin = skinWeight > 0.0f ? skinWeight * skinHueWeight(hue) : 0.0f;
    // Weakens the hue pull, the tints and the light-source recolour on skin; the shadow deepening
    // below does not use it.
    float const keep = 1.0f - look.skinProtect * skin;

    float a = lab.g;
    float b = lab.b;
    // With no remap weight the pull keeps the hue and the chroma factor is 1, so a and b stay
    // as they are (up to rounding) and the trigonometry is skipped.
    float const r = look.grade * hw * keep;
    if (chroma > 1e-7f && r > 0.0f) {
        float const pulled = pullHue(hue, look.gradeSnap * r, look);
        float c = chroma * (1.0f + r * look.gradeChroma);
        // Only a raise is limited. After a reduction, the max with the original chroma would undo
        // it.
        if (look.gradeChroma > 0.0f) {
            float const lc = std::max(lightness, 1e-4f);
            float s = c / lc;
            // Saturation above 0.3 is compressed toward 0.4: 0.4 becomes 0.3 + 0.1 / 2 = 0.35.
            if (s > 0.3f) s = 0.3f + (s - 0.3f) / ((s - 0.3f) / 0.1f + 1.0f);
            // A colour already beyond the limit keeps its chroma instead of being pulled back by
            // the compression.
            c = std::max(chroma, s * lc);
        }
        a = c * scalar::cos(pulled);
        b = c * scalar::sin(pulled);
    }

    // The floor keeps the argument of stops positive for black and for negative luminance.
    float const s = stops(std::max(luminance(colour), 1e-10f));
    float const shadowW = 1.0f - ramp(s, look.shadowCenter - 1.5f, look.shadowCenter + 1.5f);
    float const midW = ramp(s, look.shadowCenter - 1.0f, look.shadowCenter + 1.5f) *
                       (1.0f - ramp(s, look.midCenter - 1.0f, look.midCenter + 2.0f));
    // The factor of lightness leaves black untinted, and strongly coloured pixels (hw 1) take a
    // tenth of the tint.
    float const tone = look.grade * keep * std::max(lightness, 0.0f) * (1.0f - 0.9f * hw);
    a += (look.shadowTint[0] * shadowW + look.midTint[0] * midW) * tone;
    b += (look.shadowTint[1] * shadowW + look.midTint[1] * midW) * tone;

    // Scaling all three Oklab components together keeps the hue. Oklab is a cube-root space, so a
    // depth of 0.75 leaves about 0.42 of the linear light.
    float const depth = 1.0f - 0.25f * look.shadows * look.grade * shadowW;
    V3 const out = fromOklab({lightness * depth, a * depth, b * depth});

    // The grade's part reaches its full 1 at grade 2/3; a zero in any factor leaves the graded
    // colour alone.
    float const lightAmt = keep * std::min(1.0f, 1.5f * look.grade) * sourceMask * cg *
                           ramp(sg, 0.07f, 0.18f) * look.sourceRecolor;
    if (!(lightAmt > 0.0f)) return out;
    float const bOut = brightness(clampedBelow(out));
    // lightAmt > 0 implies hw > 0, so the hue is known here; the fallback only keeps it safe.
    float const sourceHue = hueKnown ? hue : scalar::atan2(lab.b, lab.g);
    V3 const target = scaled(lightColor(lab, chroma, sourceHue, look), bOut);
    V3 out2 = lerp(out, target, lightAmt);
    float const bNew = brightness(clampedBelow(out2));
    // The blend can shift the brightness, so the result is scaled back to that of the graded
    // colour; a near-black blend is left as it is to avoid a huge factor.
    if (bNew > 1e-12f) out2 = scaled(out2, bOut / bNew);
    return out2;
}

V3 recolorSources(V3 graded, Pixel lin, V3 light, Look const& look) noexcept {
    float const em = brightness(light);
    if (!(em > 0.0f)) return graded;
    float const k = sourceBrightness(lin);
    if (!(k > 0.0f) || !(look.sourceRecolor > 0.0f)) return graded;
    float const q = unit(em / ownShareDivisor(lin.a, k));
    // Strength above 1 adds more light elsewhere but must not push this blend past the light's own
    // colour. With alpha 1, k 2 and em 0.5, q is 0.25 and the light is scaled by 4 to the source's
    // brightness.
    float const w = std::min(look.strength, 1.0f) * look.sourceRecolor * q;
    V3 r = lerp(graded, scaled(light, k / em), w);
    float const n = brightness(clampedBelow(r));
    if (n > 1e-12f) r = scaled(r, brightness(clampedBelow(graded)) / n);
    return r;
}

Pixel composite(Pixel src, Pixel lin, V3 light, V3 rim, V3 glow, V3 atmosphere,
                float contextBrightness, float position, Look const& look) noexcept {
    // Tested before transparency, so a transparent pixel with a non-finite channel gives zeros
    // rather than its stored values.
    if (!isFinite(src.r) || !isFinite(src.g) || !isFinite(src.b) || !isFinite(src.a))
        return {0.0f, 0.0f, 0.0f, 0.0f};
    if (!(lin.a > 1e-7f)) return src;
    int const view = look.view;
    bool const blended = view == viewResult || view == viewCompare;
    if (view == viewCompare && look.split > position) return src;
    bool const noLight = light.r == 0.0f && light.g == 0.0f && light.b == 0.0f && rim.r == 0.0f &&
                         rim.g == 0.0f && rim.b == 0.0f && glow.r == 0.0f && glow.g == 0.0f &&
                         glow.b == 0.0f && atmosphere.r == 0.0f && atmosphere.g == 0.0f &&
                         atmosphere.b == 0.0f;
    // Returning the stored pixel here also avoids the rounding of a decode and encode round trip.
    if (blended && look.grade <= 0.0f && (noLight || look.strength <= 0.0f)) return src;

    V3 out = light;
    if (view != viewLightSources) {
        float const k = sourceBrightness(lin);
        float const sourceMask =
            ramp(k / std::max(contextBrightness, 1e-5f), look.contrastLow, look.contrastHigh);
        float const share = k > 0.0f ? unit(brightness(light) / ownShareDivisor(lin.a, k)) : 0.0f;
        V3 const graded =
            recolorSources(sceneGrade({lin.r, lin.g, lin.b}, sourceMask, look), lin, light, look);
        if (view == viewSceneGrade) {
            out = graded;
        } else {
            V3 const added = addedLight(graded, light, rim, glow, atmosphere, share, look);
            out = shoulder(graded, added, look);
            if (view == viewAddedLight)
                out = {out.r - graded.r, out.g - graded.g, out.b - graded.b};
        }
    }

    V3 e = fromLinear(out, look.space);
    // Checked before the mix, so a failed encoding falls back to the source even when mix is 0.
    if (!isFinite(e.r) || !isFinite(e.g) || !isFinite(e.b)) return src;
    if (look.premultiplied == 1) e = scaled(e, lin.a);
    if (blended) {
        // The mix works on stored values, which is why e has to be premultiplied first when the
        // source is; a mix of 0 gives back the source colour.
        e = {src.r + (e.r - src.r) * look.mix, src.g + (e.g - src.g) * look.mix,
             src.b + (e.b - src.b) * look.mix};
        // Near the float limit the difference of opposite-signed colours overflows.
        if (!isFinite(e.r) || !isFinite(e.g) || !isFinite(e.b)) return src;
    }
    return {e.r, e.g, e.b, src.a};
}

} // namespace corvane
