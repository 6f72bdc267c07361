/*
 * Brings a parameter record into the ranges rendering expects and decides whether a render can be
 * skipped. The identity test compares floats exactly, so it belongs after sanitising.
 */
#include "look/params.h"

#include "base/finite.h"

#include <algorithm>

namespace corvane {
namespace {

std::int32_t clampCode(std::int32_t v, std::int32_t top) {
    return std::clamp(v, 0, top);
}

// Negative values count as off here, unlike in nonZeroFlag: -1 gives 0 here but 1 there.
std::int32_t positiveFlag(std::int32_t v) {
    return v > 0 ? 1 : 0;
}

std::int32_t nonZeroFlag(std::int32_t v) {
    return v != 0 ? 1 : 0;
}

float clampReal(float v, float lo, float hi, float fallback) {
    // Must precede the clamp, or an infinity would turn into a range limit: an infinite strength
    // becomes the default 1, not 4.
    if (!isFinite(v)) return fallback;
    return std::min(std::max(v, lo), hi);
}

} // namespace

Params sanitize(Params p) {
    // A default-built record supplies the fallbacks, so the defaults live only in the struct.
    Params const d;
    // The limit 14 is the last row of the palette table and has to follow paletteCount.
    p.palette = clampCode(p.palette, 14);
    p.emitters = clampCode(p.emitters, 2);
    p.view = clampCode(p.view, 4);
    p.space = clampCode(p.space, 6);
    p.boundary = positiveFlag(p.boundary);
    p.bars = nonZeroFlag(p.bars);
    p.premultiplied = nonZeroFlag(p.premultiplied);
    p.thresholdSet = nonZeroFlag(p.thresholdSet);
    p.strength = clampReal(p.strength, 0.0f, 4.0f, d.strength);
    p.atmosphere = clampReal(p.atmosphere, 0.0f, 1.0f, d.atmosphere);
    p.size = clampReal(p.size, 0.25f, 4.0f, d.size);
    p.range = clampReal(p.range, 0.0f, 1.0f, d.range);
    p.cores = clampReal(p.cores, 0.0f, 1.0f, d.cores);
    p.grade = clampReal(p.grade, 0.0f, 1.0f, d.grade);
    p.mix = clampReal(p.mix, 0.0f, 1.0f, d.mix);
    p.shoulder = clampReal(p.shoulder, 0.0f, 1.0f, d.shoulder);
    p.shadows = clampReal(p.shadows, 0.0f, 1.0f, d.shadows);
    p.lightTint = clampReal(p.lightTint, 0.0f, 1.0f, d.lightTint);
    p.skinProtect = clampReal(p.skinProtect, 0.0f, 1.0f, d.skinProtect);
    p.split = clampReal(p.split, 0.0f, 1.0f, d.split);
    p.threshold = clampReal(p.threshold, -8.0f, 12.0f, d.threshold);
    return p;
}

bool isIdentity(Params const& p) {
    // Views 2 and up show something other than the result, so even a mix of 0 must render.
    if (p.view >= 2) return false;
    if (p.mix == 0.0f) return true;
    return p.strength == 0.0f && p.grade == 0.0f;
}

} // namespace corvane
