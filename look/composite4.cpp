/*
 * Turns four stored pixels and the light spread over them into four output pixels, computing whole
 * registers and picking results per lane by mask. composite4 drives the rest: it marks the lanes
 * that keep their source, runs sceneGrade, recolorSources, addedLight and shoulder in that order
 * on the others' behalf, then encodes, premultiplies and blends. Branches depend on a setting
 * shared by the four lanes or on a mask showing that no lane needs the work. Nothing is kept
 * between calls.
 */
#include "look/composite4.h"

#include <algorithm>
#include <limits>

#include "base/simd_math.h"
#include "encoding/transfer4.h"
#include "look/light4.h"
#include "look/measures4.h"
#include "look/oklab4.h"

namespace corvane {

using simd::C4;
using simd::F4;
using simd::M4;
using simd::splat;

namespace {

F4 largest(C4 const& c) noexcept {
    return simd::max(c.r, simd::max(c.g, c.b));
}

F4 unit(F4 x) noexcept {
    return simd::min(splat(1.0f), simd::max(simd::zero(), x));
}

// Negative channels count as 0. The cap of 1e6 equals the one `emission` in look/light.cpp applies
// before scaling its light, so the two brightnesses stay comparable; change both together.
F4 sourceBrightness(C4 const& lin) noexcept {
    return simd::min(brightness(clampedBelow(lin)), splat(1e6f));
}

// Emission already carries the pixel's alpha, so its share is measured against alpha times
// brightness: alpha 0.5 and k 4 give 2, and an emission of brightness 1 is then a share of 0.5.
// The outer floor replaces a product that is 0 or underflows to 0.
F4 ownShareDivisor(F4 alpha, F4 k) noexcept {
    return simd::max(simd::max(alpha, splat(1e-7f)) * k,
                     splat(std::numeric_limits<float>::denorm_min()));
}

// An exact test: a tiny non-zero channel counts as light, and so does a NaN one, since it compares
// unequal to 0.
M4 black(C4 const& c) noexcept {
    return (c.r == simd::zero()) & (c.g == simd::zero()) & (c.b == simd::zero());
}

C4 addedLight(C4 const& graded, C4 const& light, C4 const& rim, C4 const& glow,
              C4 const& atmosphere, F4 share, Look const& look) noexcept {
    // The tint keeps the atmosphere's channel mean and replaces its colour. Atmosphere (0.3, 0.6,
    // 0.9) has mean 0.6, so a colour of (1, 0.5, 0.25) gives (0.6, 0.3, 0.15), and an
    // `atmosphereRecolor` of 0.5 lands halfway at (0.45, 0.45, 0.525).
    F4 const mean = (atmosphere.r + atmosphere.g + atmosphere.b) / splat(3.0f);
    C4 const tinted{splat(look.atmosphereColor.r) * mean, splat(look.atmosphereColor.g) * mean,
                    splat(look.atmosphereColor.b) * mean};
    C4 const air = lerp(atmosphere, tinted, splat(look.atmosphereRecolor));
    F4 const core = brightness(light) * splat(look.cores) * splat(look.coreWhite);
    // Air light falling on the surface fades with the pixel's own emission: a share of 0.75 leaves
    // a quarter of the gain, a share of 1 none.
    F4 const relight = splat(look.relightGain) * (splat(1.0f) - share);
    F4 const rimGain = splat(look.cores * look.coreGain);
    F4 const hazeGain = splat(look.hazeGain);
    F4 const strength = splat(look.strength);
    // The relight term multiplies the surface colour by the air light, so a negative channel would
    // take light away there.
    C4 const g = clampedBelow(graded);
    auto channel = [&](float coreTint, F4 a, F4 base, F4 r, F4 gl) {
        return strength *
               (splat(coreTint) * core + a * hazeGain + relight * base * a + r * rimGain + gl);
    };
    return {channel(look.coreColor.r, air.r, g.r, rim.r, glow.r),
            channel(look.coreColor.g, air.g, g.g, rim.g, glow.g),
            channel(look.coreColor.b, air.b, g.b, rim.b, glow.b)};
}

// `lin` with its three channels in lanes, and its alpha.
struct Lanes {
    C4 colour;
    F4 alpha;
};

Lanes loadLanes(float const* p) noexcept {
    Lanes l;
    simd::loadPixels(p, l.colour.r, l.colour.g, l.colour.b, l.alpha);
    return l;
}

} // namespace

// Rolls the largest channel, not each one, and applies a single factor to the three added
// channels, which keeps their proportions. With knee and range 1, a base peak of 1 and an added
// peak of 1, the roll gives 1.5 and 1, so half of the added light remains.
C4 shoulder(C4 const& base, C4 const& added, Look const& look) noexcept {
    C4 const sum{base.r + added.r, base.g + added.g, base.b + added.b};
    if (look.shoulderOn == 0) return sum;
    F4 const ma = simd::max(simd::zero(), largest(added));
    M4 const none = ma == simd::zero();
    if (simd::all(none)) return sum;
    F4 const mb = simd::max(simd::zero(), largest(base));
    float const knee = look.shoulderKnee * look.shoulderScale;
    float const range = look.shoulderRange * look.shoulderScale;
    // Lanes at or below the knee divide by 1 instead, as the scalar roll does not divide there.
    auto const roll = [knee, range](F4 x) {
        // The curve is the identity up to the knee and beyond it approaches knee + range without
        // reaching it, since over / (over / range + 1) tends to range.
        M4 const straight = x <= splat(knee);
        F4 const over = x - splat(knee);
        F4 const divisor =
            simd::select(straight, splat(1.0f),
                         over / simd::select(straight, splat(1.0f), splat(range)) + splat(1.0f));
        return simd::select(straight, x, splat(knee) + over / divisor);
    };
    F4 const t = unit((roll(ma + mb) - roll(mb)) / simd::select(none, splat(1.0f), ma));
    C4 const rolled{base.r + added.r * t, base.g + added.g * t, base.b + added.b * t};
    return simd::select(none, sum, rolled);
}

// Works in Oklab in a fixed order: hue and chroma first, then the shadow and midtone tints, then
// depth, and the light colour last, in linear light. The weights come from the ungraded colour, so
// an earlier step does not shift the range of a later one.
C4 sceneGrade(C4 const& colour, F4 sourceMask, Look const& look) noexcept {
    if (!(look.grade > 0.0f)) return colour;

    C4 const lab = toOklab(colour);
    F4 const lightness = lab.r;
    F4 const chroma = simd::sqrt(lab.g * lab.g + lab.b * lab.b);
    // The floor on lightness stops very dark pixels from counting as strongly saturated: lightness
    // 0.01 with chroma 0.005 gives 0.25, not 0.5.
    F4 const sg = chroma / simd::max(lightness, splat(0.02f));
    // The hue of a nearly grey colour is mostly rounding, so what depends on it fades in with
    // chroma.
    F4 const cg = ramp(chroma, 0.002f, 0.01f);
    F4 const hw = ramp(sg, 0.03f, 0.1f) * cg;
    F4 const skinWeight = skinSaturationWeight(lightness, chroma);
    F4 const hue = simd::atan2(lab.b, lab.g);
    F4 const skin =
        simd::select(skinWeight > simd::zero(), skinWeight * skinHueWeight(hue), simd::zero());
    F4 const keep = splat(1.0f) - splat(look.skinProtect) * skin;

    F4 a = lab.g;
    F4 b = lab.b;
    F4 const r = splat(look.grade) * hw * keep;
    M4 const pull = (chroma > splat(1e-7f)) & (r > simd::zero());
    if (simd::any(pull)) {
        F4 const pulled = pullHue(hue, splat(look.gradeSnap) * r, look);
        F4 c = chroma * (splat(1.0f) + r * splat(look.gradeChroma));
        if (look.gradeChroma > 0.0f) {
            F4 const lc = simd::max(lightness, splat(1e-4f));
            // Chroma per lightness above 0.3 is compressed toward 0.4: a ratio of 0.5 has 0.2
            // over, divisor 3, and becomes about 0.367. The maximum below keeps a colour that
            // began above the limit from losing chroma.
            F4 s = c / lc;
            M4 const high = s > splat(0.3f);
            F4 const over = s - splat(0.3f);
            F4 const divisor = simd::select(high, over / splat(0.1f) + splat(1.0f), splat(1.0f));
            s = simd::select(high, splat(0.3f) + over / divisor, s);
            c = simd::max(chroma, s * lc);
        }
        F4 sine;
        F4 cosine;
        simd::sincos(pulled, sine, cosine);
        a = simd::select(pull, c * cosine, a);
        b = simd::select(pull, c * sine, b);
    }

    // The floor keeps the logarithm finite for black.
    F4 const s = stops(simd::max(luminance(colour), splat(1e-10f)));
    F4 const shadowW = splat(1.0f) - ramp(s, look.shadowCenter - 1.5f, look.shadowCenter + 1.5f);
    F4 const midW = ramp(s, look.shadowCenter - 1.0f, look.shadowCenter + 1.5f) *
                    (splat(1.0f) - ramp(s, look.midCenter - 1.0f, look.midCenter + 2.0f));
    // Scaling by lightness leaves black untinted. Coloured pixels take as little as a tenth of the
    // tint, because `hw` of 1 leaves 1 - 0.9.
    F4 const tone = splat(look.grade) * keep * simd::max(lightness, simd::zero()) *
                    (splat(1.0f) - splat(0.9f) * hw);
    a += (splat(look.shadowTint[0]) * shadowW + splat(look.midTint[0]) * midW) * tone;
    b += (splat(look.shadowTint[1]) * shadowW + splat(look.midTint[1]) * midW) * tone;

    // One factor on all three Oklab coordinates darkens without changing hue or saturation. With
    // `shadows` and `grade` at 1 a full shadow gets 0.75, which in linear light is its cube, about
    // 0.42.
    F4 const depth = splat(1.0f) - splat(0.25f * look.shadows * look.grade) * shadowW;
    C4 const out = fromOklab({lightness * depth, a * depth, b * depth});

    F4 const lightAmt = keep * splat(std::min(1.0f, 1.5f * look.grade)) * sourceMask * cg *
                        ramp(sg, 0.07f, 0.18f) * splat(look.sourceRecolor);
    M4 const relit = lightAmt > simd::zero();
    if (!simd::any(relit)) return out;
    F4 const bOut = brightness(clampedBelow(out));
    // The light colour is derived from the ungraded hue and chroma, so the grade's hue pull is not
    // applied a second time on top of itself.
    C4 const target = scaled(lightColor(lab, chroma, hue, look), bOut);
    C4 out2 = lerp(out, target, lightAmt);
    F4 const bNew = brightness(clampedBelow(out2));
    M4 const lit = bNew > splat(1e-12f);
    out2 = simd::select(lit, scaled(out2, bOut / simd::select(lit, bNew, splat(1.0f))), out2);
    return simd::select(relit, out2, out);
}

// Swaps the emitted share for the light colour at the pixel's brightness, then rescales to the
// brightness `graded` had. Strength counts up to 1 here: strength 0.5, `sourceRecolor` 0.8 and a
// share of 0.5 give a weight of 0.2.
C4 recolorSources(C4 const& graded, C4 const& lin, F4 linAlpha, C4 const& light,
                  Look const& look) noexcept {
    if (!(look.sourceRecolor > 0.0f)) return graded;
    F4 const em = brightness(light);
    F4 const k = sourceBrightness(lin);
    M4 const active = (em > simd::zero()) & (k > simd::zero());
    if (!simd::any(active)) return graded;
    F4 const emitted = simd::select(active, em, splat(1.0f));
    F4 const q = unit(em / ownShareDivisor(linAlpha, k));
    F4 const w = splat(std::min(look.strength, 1.0f) * look.sourceRecolor) * q;
    C4 r = lerp(graded, scaled(light, k / emitted), w);
    F4 const n = brightness(clampedBelow(r));
    M4 const lit = n > splat(1e-12f);
    r = simd::select(
        lit, scaled(r, brightness(clampedBelow(graded)) / simd::select(lit, n, splat(1.0f))), r);
    return simd::select(active, r, graded);
}

void composite4(float const* src, float const* lin, C4 const& light, C4 const& rim, C4 const& glow,
                C4 const& atmosphere, F4 contextBrightness, F4 position, Look const& look,
                float* out) noexcept {
    Lanes const source = loadLanes(src);
    Lanes const linear = loadLanes(lin);
    M4 const sourceFinite = simd::finite(source.colour) & simd::finite(source.alpha);

    int const view = look.view;
    bool const blended = view == viewResult || view == viewCompare;
    // Written as a negated comparison so that a NaN alpha also keeps the source.
    M4 keepSource = !(linear.alpha > splat(1e-7f));
    if (view == viewCompare) keepSource = keepSource | (splat(look.split) > position);
    // With no grade and no light to add, the stored values are returned directly, which avoids the
    // rounding of a decode and encode. The other views show something else than the source, so
    // they skip this shortcut.
    if (blended && look.grade <= 0.0f) {
        M4 const noLight = black(light) & black(rim) & black(glow) & black(atmosphere);
        keepSource = keepSource | (look.strength <= 0.0f ? simd::allLanes(true) : noLight);
    }

    C4 result = source.colour;
    if (!simd::all(keepSource | !sourceFinite)) {
        C4 o = light;
        if (view != viewLightSources) {
            F4 const k = sourceBrightness(linear.colour);
            F4 const sourceMask = ramp(k / simd::max(contextBrightness, splat(1e-5f)),
                                       look.contrastLow, look.contrastHigh);
            F4 const share = simd::select(
                k > simd::zero(), unit(brightness(light) / ownShareDivisor(linear.alpha, k)),
                simd::zero());
            // Recolouring follows the grade so that the light colour itself is not graded, and
            // precedes the added light, which relights the recoloured surface.
            C4 const graded = recolorSources(sceneGrade(linear.colour, sourceMask, look),
                                             linear.colour, linear.alpha, light, look);
            if (view == viewSceneGrade) {
                o = graded;
            } else {
                C4 const added = addedLight(graded, light, rim, glow, atmosphere, share, look);
                o = shoulder(graded, added, look);
                if (view == viewAddedLight) o = {o.r - graded.r, o.g - graded.g, o.b - graded.b};
            }
        }

        C4 e = fromLinear(o, look.space);
        M4 usable = simd::finite(e);
        if (look.premultiplied == 1) e = scaled(e, linear.alpha);
        if (blended) {
            F4 const mix = splat(look.mix);
            // The mix acts on stored, encoded values: source 0.4 and result 0.8 at mix 0.25 give
            // 0.5. The difference can overflow, hence the second finite test.
            e = {source.colour.r + (e.r - source.colour.r) * mix,
                 source.colour.g + (e.g - source.colour.g) * mix,
                 source.colour.b + (e.b - source.colour.b) * mix};
            usable = usable & simd::finite(e);
        }
        result = simd::select(usable & !keepSource, e, source.colour);
    }
    F4 alpha = source.alpha;
    // Comes after the choice between source and result, so a non-finite source is cleared even in
    // lanes that keep their source.
    result = simd::select(sourceFinite, result, C4{simd::zero(), simd::zero(), simd::zero()});
    alpha = simd::select(sourceFinite, alpha, simd::zero());
    simd::storePixels(out, result.r, result.g, result.b, alpha);
}

} // namespace corvane
