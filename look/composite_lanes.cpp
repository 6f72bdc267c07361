/*
 * Composites whole registers of pixels, following the scalar steps with masks in place of
 * per-pixel branches. compositeRun walks a row of registers and hands each to compositeLanes,
 * which marks the lanes that keep their source, grades and lights the whole register, and picks
 * the result lane by lane. A step is skipped only when no lane needs it or a setting in Look rules
 * it out. Elsewhere unwanted lanes are computed too, so many divisors are replaced by 1 in those
 * lanes and a closing select discards what they produced. The register width comes from
 * simd::lanes.
 */
#include "look/composite_lanes.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "base/simd_math.h"
#include "encoding/transfer_lanes.h"
#include "look/light_lanes.h"
#include "look/measures_lanes.h"
#include "look/oklab_lanes.h"

namespace corvane::CORVANE_LEVEL {

using simd::C;
using simd::F;
using simd::M;
using simd::splat;

namespace {

F largest(C const& c) noexcept {
    return simd::max(c.r, simd::max(c.g, c.b));
}

F unit(F x) noexcept {
    return simd::min(splat(1.0f), simd::max(simd::zero(), x));
}

F sourceBrightness(C const& lin) noexcept {
    return simd::min(brightness(clampedBelow(lin)), splat(1e6f));
}

// The floor matters here even for lanes with k 0: their quotient is computed along with the others
// and dropped afterwards by a mask.
F ownShareDivisor(F alpha, F k) noexcept {
    return simd::max(simd::max(alpha, splat(1e-7f)) * k,
                     splat(std::numeric_limits<float>::denorm_min()));
}

// An exact comparison: negative zero counts as black, a NaN channel does not.
M black(C const& c) noexcept {
    return (c.r == simd::zero()) & (c.g == simd::zero()) & (c.b == simd::zero());
}

C addedLight(C const& graded, C const& light, C const& rim, C const& glow, C const& atmosphere,
             F share, Look const& look) noexcept {
    F const mean = (atmosphere.r + atmosphere.g + atmosphere.b) / splat(3.0f);
    C const tinted{splat(look.atmosphereColor.r) * mean, splat(look.atmosphereColor.g) * mean,
                   splat(look.atmosphereColor.b) * mean};
    C const air = lerp(atmosphere, tinted, splat(look.atmosphereRecolor));
    // The factors are applied one at a time as in the scalar code; multiplying the two settings
    // first could round differently.
    F const core = brightness(light) * splat(look.cores) * splat(look.coreWhite);
    F const relight = splat(look.relightGain) * (splat(1.0f) - share);
    F const rimGain = splat(look.cores * look.coreGain);
    F const hazeGain = splat(look.hazeGain);
    F const strength = splat(look.strength);
    C const g = clampedBelow(graded);
    auto channel = [&](float coreTint, F a, F base, F r, F gl) {
        return strength *
               (splat(coreTint) * core + a * hazeGain + relight * base * a + r * rimGain + gl);
    };
    return {channel(look.coreColor.r, air.r, g.r, rim.r, glow.r),
            channel(look.coreColor.g, air.g, g.g, rim.g, glow.g),
            channel(look.coreColor.b, air.b, g.b, rim.b, glow.b)};
}

// `lin` with its three channels in lanes, and its alpha.
struct Lanes {
    C colour;
    F alpha;
};

// Splits interleaved RGBA floats into one register per channel, reading 4 * simd::lanes floats
// from p. It serves the stored source as well as the linear pixels.
Lanes loadLanes(float const* p) noexcept {
    Lanes l;
    simd::loadPixels(p, l.colour.r, l.colour.g, l.colour.b, l.alpha);
    return l;
}

} // namespace

C shoulder(C const& base, C const& added, Look const& look) noexcept {
    C const sum{base.r + added.r, base.g + added.g, base.b + added.b};
    if (look.shoulderOn == 0) return sum;
    F const ma = simd::max(simd::zero(), largest(added));
    // Marks lanes without added light. The early return needs all of them; a mixed register goes
    // on and restores these lanes in the last select.
    M const none = ma == simd::zero();
    if (simd::all(none)) return sum;
    F const mb = simd::max(simd::zero(), largest(base));
    float const knee = look.shoulderKnee * look.shoulderScale;
    float const range = look.shoulderRange * look.shoulderScale;
    // Lanes at or below the knee divide by 1 instead, as the scalar roll does not divide there.
    auto const roll = [knee, range](F x) {
        M const straight = x <= splat(knee);
        F const over = x - splat(knee);
        // The inner select keeps straight lanes from dividing by range, the outer one gives them
        // divisor 1. With knee 0.8 and range 0.5, a lane at 1.3 has divisor 2 and gives 1.05,
        // while a lane at 0.6 returns 0.6.
        F const divisor =
            simd::select(straight, splat(1.0f),
                         over / simd::select(straight, splat(1.0f), splat(range)) + splat(1.0f));
        return simd::select(straight, x, splat(knee) + over / divisor);
    };
    // Lanes with ma 0 divide by 1, which avoids 0 / 0; their factor is not used.
    F const t = unit((roll(ma + mb) - roll(mb)) / simd::select(none, splat(1.0f), ma));
    C const rolled{base.r + added.r * t, base.g + added.g * t, base.b + added.b * t};
    return simd::select(none, sum, rolled);
}

C sceneGrade(C const& colour, F sourceMask, Look const& look) noexcept {
    if (!(look.grade > 0.0f)) return colour;

    C const lab = toOklab(colour);
    F const lightness = lab.r;
    F const chroma = simd::sqrt(lab.g * lab.g + lab.b * lab.b);
    F const sg = chroma / simd::max(lightness, splat(0.02f));
    F const cg = ramp(chroma, 0.002f, 0.01f);
    F const hw = ramp(sg, 0.03f, 0.1f) * cg;
    F const skinWeight = skinSaturationWeight(lightness, chroma);
    // Computed for the whole register, where the scalar code skips near-neutral pixels. The masks
    // on skin, pull and relit keep a meaningless hue from reaching those lanes.
    F const hue = simd::atan2(lab.b, lab.g);
    F const skin =
        simd::select(skinWeight > simd::zero(), skinWeight * skinHueWeight(hue), simd::zero());
    F const keep = splat(1.0f) - splat(look.skinProtect) * skin;

    F a = lab.g;
    F b = lab.b;
    F const r = splat(look.grade) * hw * keep;
    M const pull = (chroma > splat(1e-7f)) & (r > simd::zero());
    // The hue's zones serve both its pulls, the grade's here and the light colour's below.
    std::optional<HueZones> zones;
    auto zonesOf = [&]() -> HueZones const& {
        // Filled on first use and kept for the rest of the call, so a register with no lane to
        // pull or relight never pays for it. This relies on hue staying unchanged after it is
        // computed.
        if (!zones) zones = hueZones(hue, look);
        return *zones;
    };
    if (simd::any(pull)) {
        F const pulled = pullHue(hue, zonesOf(), splat(look.gradeSnap) * r);
        F c = chroma * (splat(1.0f) + r * splat(look.gradeChroma));
        if (look.gradeChroma > 0.0f) {
            // The floor keeps the division below defined for black lanes, including those the pull
            // mask will reject.
            F const lc = simd::max(lightness, splat(1e-4f));
            F s = c / lc;
            M const high = s > splat(0.3f);
            F const over = s - splat(0.3f);
            // Lanes at or below 0.3 divide by 1 and keep their s. A lane at 0.5 has divisor 0.2 /
            // 0.1 + 1 = 3 and becomes about 0.367, on the way to a ceiling of 0.4.
            F const divisor = simd::select(high, over / splat(0.1f) + splat(1.0f), splat(1.0f));
            s = simd::select(high, splat(0.3f) + over / divisor, s);
            // Keeps the original chroma as a lower bound, so the limiter can cancel a raise but
            // not desaturate.
            c = simd::max(chroma, s * lc);
        }
        F sine;
        F cosine;
        simd::sincos(pulled, sine, cosine);
        // Lanes outside the mask keep their Oklab values untouched instead of a polar round trip
        // that would add rounding.
        a = simd::select(pull, c * cosine, a);
        b = simd::select(pull, c * sine, b);
    }

    F const s = stops(simd::max(luminance(colour), splat(1e-10f)));
    // The shadow and midtone ramps overlap: with shadowCenter -3, shadows fade out between -4.5
    // and -1.5 stops while midtones rise between -4 and -1.5.
    F const shadowW = splat(1.0f) - ramp(s, look.shadowCenter - 1.5f, look.shadowCenter + 1.5f);
    F const midW = ramp(s, look.shadowCenter - 1.0f, look.shadowCenter + 1.5f) *
                   (splat(1.0f) - ramp(s, look.midCenter - 1.0f, look.midCenter + 2.0f));
    F const tone = splat(look.grade) * keep * simd::max(lightness, simd::zero()) *
                   (splat(1.0f) - splat(0.9f) * hw);
    // The tints go to lanes outside the pull mask too, which is how neutral pixels get toned.
    a += (splat(look.shadowTint[0]) * shadowW + splat(look.midTint[0]) * midW) * tone;
    b += (splat(look.shadowTint[1]) * shadowW + splat(look.midTint[1]) * midW) * tone;

    F const depth = splat(1.0f) - splat(0.25f * look.shadows * look.grade) * shadowW;
    C const out = fromOklab({lightness * depth, a * depth, b * depth});

    F const lightAmt = keep * splat(std::min(1.0f, 1.5f * look.grade)) * sourceMask * cg *
                       ramp(sg, 0.07f, 0.18f) * splat(look.sourceRecolor);
    M const relit = lightAmt > simd::zero();
    // Stops only when no lane is a recoloured source; in a mixed register the final select gives
    // the others back their graded colour.
    if (!simd::any(relit)) return out;
    F const bOut = brightness(clampedBelow(out));
    C const target = scaled(lightColor(lab, chroma, hue, zonesOf(), look), bOut);
    C out2 = lerp(out, target, lightAmt);
    F const bNew = brightness(clampedBelow(out2));
    M const lit = bNew > splat(1e-12f);
    // Near-black lanes divide by 1 and keep the unscaled blend, matching the scalar threshold.
    out2 = simd::select(lit, scaled(out2, bOut / simd::select(lit, bNew, splat(1.0f))), out2);
    return simd::select(relit, out2, out);
}

C recolorSources(C const& graded, C const& lin, F linAlpha, C const& light,
                 Look const& look) noexcept {
    // A setting shared by the whole register, so it is tested before any per-lane work.
    if (!(look.sourceRecolor > 0.0f)) return graded;
    F const em = brightness(light);
    F const k = sourceBrightness(lin);
    M const active = (em > simd::zero()) & (k > simd::zero());
    if (!simd::any(active)) return graded;
    // Stands in for em only in the k / emitted scale, where an inactive lane could divide by zero.
    // The share below can use em itself because its divisor has a floor.
    F const emitted = simd::select(active, em, splat(1.0f));
    F const q = unit(em / ownShareDivisor(linAlpha, k));
    F const w = splat(std::min(look.strength, 1.0f) * look.sourceRecolor) * q;
    C r = lerp(graded, scaled(light, k / emitted), w);
    F const n = brightness(clampedBelow(r));
    M const lit = n > splat(1e-12f);
    // Restores the brightness of the graded colour, which the blend toward the light may have
    // changed.
    r = simd::select(
        lit, scaled(r, brightness(clampedBelow(graded)) / simd::select(lit, n, splat(1.0f))), r);
    return simd::select(active, r, graded);
}

// The flatten attribute asks the compiler to inline the calls made here into one body. Both inputs
// are loaded before the store at the end, so out may be the same address as src or lin.
[[gnu::flatten]] void compositeLanes(float const* src, float const* lin, C const& light,
                                     C const& rim, C const& glow, C const& atmosphere,
                                     F contextBrightness, F position, Look const& look,
                                     float* out) noexcept {
    Lanes const source = loadLanes(src);
    Lanes const linear = loadLanes(lin);
    M const sourceFinite = simd::finite(source.colour) & simd::finite(source.alpha);

    int const view = look.view;
    bool const blended = view == viewResult || view == viewCompare;
    // The negated comparison also keeps the source in a lane whose alpha is NaN.
    M keepSource = !(linear.alpha > splat(1e-7f));
    if (view == viewCompare) keepSource = keepSource | (splat(look.split) > position);
    if (blended && look.grade <= 0.0f) {
        M const noLight = black(light) & black(rim) & black(glow) & black(atmosphere);
        // With no grade, zero strength settles the whole register, while missing light is decided
        // lane by lane.
        keepSource = keepSource | (look.strength <= 0.0f ? simd::allLanes(true) : noLight);
    }

    C result = source.colour;
    // Skips the work only when every lane keeps its source or will be zeroed; one remaining lane
    // makes the whole register run.
    if (!simd::all(keepSource | !sourceFinite)) {
        C o = light;
        if (view != viewLightSources) {
            F const k = sourceBrightness(linear.colour);
            F const sourceMask = ramp(k / simd::max(contextBrightness, splat(1e-5f)),
                                      look.contrastLow, look.contrastHigh);
            F const share = simd::select(k > simd::zero(),
                                         unit(brightness(light) / ownShareDivisor(linear.alpha, k)),
                                         simd::zero());
            // The emission's colour is laid over the graded pixel, so the grade cannot shift it
            // afterwards.
            C const graded = recolorSources(sceneGrade(linear.colour, sourceMask, look),
                                            linear.colour, linear.alpha, light, look);
            if (view == viewSceneGrade) {
                o = graded;
            } else {
                C const added = addedLight(graded, light, rim, glow, atmosphere, share, look);
                o = shoulder(graded, added, look);
                if (view == viewAddedLight) o = {o.r - graded.r, o.g - graded.g, o.b - graded.b};
            }
        }

        C e = fromLinear(o, look.space);
        // Taken before the mix, so a lane that failed to encode stays rejected whatever the mix
        // does; the later test adds lanes whose blend overflowed.
        M usable = simd::finite(e);
        if (look.premultiplied == 1) e = scaled(e, linear.alpha);
        if (blended) {
            F const mix = splat(look.mix);
            e = {source.colour.r + (e.r - source.colour.r) * mix,
                 source.colour.g + (e.g - source.colour.g) * mix,
                 source.colour.b + (e.b - source.colour.b) * mix};
            usable = usable & simd::finite(e);
        }
        result = simd::select(usable & !keepSource, e, source.colour);
    }
    F alpha = source.alpha;
    // Placed after the block so that it also covers registers that skipped it. It overrides
    // keepSource, so a non-finite source gives zeros in colour and alpha even where the lane would
    // have kept its source.
    result = simd::select(sourceFinite, result, C{simd::zero(), simd::zero(), simd::zero()});
    alpha = simd::select(sourceFinite, alpha, simd::zero());
    simd::storePixels(out, result.r, result.g, result.b, alpha);
}

// The count is in registers, not pixels, and must not be negative because it is cast to an
// unsigned type. With 8 lanes and 3 registers, at takes 0, 8 and 16, covering 24 pixels: 96 floats
// of src, lin and out, and 24 of context and position.
[[gnu::flatten]] void compositeRun(float const* src, float const* lin, LanePlanes const& light,
                                   LanePlanes const& rim, LanePlanes const& glow,
                                   LanePlanes const& atmosphere, float const* context,
                                   float const* position, int registers, Look const& look,
                                   float* out) noexcept {
    constexpr std::size_t n = simd::lanes;
    auto layer = [](LanePlanes const& p, std::size_t at) {
        // A null r stands for a layer without light and reads as black, which lets the
        // unchanged-source test succeed. Only r is tested, so g and b must be readable whenever r
        // is set.
        if (p.r == nullptr) return C{simd::zero(), simd::zero(), simd::zero()};
        return C{simd::load(p.r + at), simd::load(p.g + at), simd::load(p.b + at)};
    };
    for (std::size_t at = 0; at < static_cast<std::size_t>(registers) * n; at += n)
        compositeLanes(src + 4 * at, lin + 4 * at, layer(light, at), layer(rim, at),
                       layer(glow, at), layer(atmosphere, at), simd::load(context + at),
                       simd::load(position + at), look, out + 4 * at);
}

} // namespace corvane::CORVANE_LEVEL
