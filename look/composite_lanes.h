// Compositing and the scene grade of look/composite.h on a register of pixels at once (see
// base/simd.h), for the render's pass D. Each lane follows the scalar functions step by step,
// with the same operations in the same order; the lanes differ from them only by the accuracy
// of base/simd_math.h. Pure; no allocation; safe from any number of threads at once.
#pragma once

#include "base/image.h"
#include "base/simd.h"
#include "look/look.h"

namespace corvane::CORVANE_LEVEL {

// sceneGrade, recolorSources and shoulder per lane; `linAlpha` is the linear pixel's alpha.
simd::C sceneGrade(simd::C const& colour, simd::F sourceMask, Look const& look) noexcept;
simd::C recolorSources(simd::C const& graded, simd::C const& lin, simd::F linAlpha,
                       simd::C const& light, Look const& look) noexcept;
simd::C shoulder(simd::C const& base, simd::C const& added, Look const& look) noexcept;

// out[i] = composite(src[i], lin[i], light_i, rim_i, glow_i, atmosphere_i,
// contextBrightness_i, position_i, look) for the pixels i = 0 to simd::lanes - 1, where x_i is lane
// i of x. `src`, `lin` and `out` each address the 4 simd::lanes floats of that many consecutive
// RGBA pixels; `out` may be `lin` or `src` (all inputs are read before anything is written).
void compositeLanes(float const* src, float const* lin, simd::C const& light, simd::C const& rim,
                    simd::C const& glow, simd::C const& atmosphere, simd::F contextBrightness,
                    simd::F position, Look const& look, float* out) noexcept;

// One layer's three channels for a run of pixels, one float per pixel each, or none (all three
// null) for a layer of zeros.
struct LanePlanes {
    float const* r = nullptr;
    float const* g = nullptr;
    float const* b = nullptr;
};

// compositeLanes for `registers` consecutive registers of pixels: register q reads the pixels
// from src + 4 q simd::lanes and lin + 4 q simd::lanes, its layers, context and position from
// entry q simd::lanes of theirs, and writes from out + 4 q simd::lanes on. The same bits as
// compositeLanes register by register; `out` may be `lin` or `src`.
void compositeRun(float const* src, float const* lin, LanePlanes const& light,
                  LanePlanes const& rim, LanePlanes const& glow, LanePlanes const& atmosphere,
                  float const* context, float const* position, int registers, Look const& look,
                  float* out) noexcept;

} // namespace corvane::CORVANE_LEVEL
