// Compositing and the scene grade of look/composite.h on four pixels at once (see
// base/simd.h), for the render's pass D. Each lane follows the scalar functions step by step,
// with the same operations in the same order; the lanes differ from them only by the accuracy
// of base/simd_math.h. Pure; no allocation; safe from any number of threads at once.
#pragma once

#include "base/image.h"
#include "base/simd.h"
#include "look/look.h"

namespace corvane {

// sceneGrade, recolorSources and shoulder per lane; `linAlpha` is the linear pixel's alpha.
simd::C4 sceneGrade(simd::C4 const& colour, simd::F4 sourceMask, Look const& look) noexcept;
simd::C4 recolorSources(simd::C4 const& graded, simd::C4 const& lin, simd::F4 linAlpha,
                        simd::C4 const& light, Look const& look) noexcept;
simd::C4 shoulder(simd::C4 const& base, simd::C4 const& added, Look const& look) noexcept;

// out[i] = composite(src[i], lin[i], light_i, rim_i, glow_i, atmosphere_i,
// contextBrightness_i, position_i, look) for the four pixels i = 0 to 3, where x_i is lane i
// of x. `src`, `lin` and `out` each address the 16 floats of four consecutive RGBA pixels;
// `out` may be `lin` or `src` (all inputs are read before anything is written).
void composite4(float const* src, float const* lin, simd::C4 const& light, simd::C4 const& rim,
                simd::C4 const& glow, simd::C4 const& atmosphere, simd::F4 contextBrightness,
                simd::F4 position, Look const& look, float* out) noexcept;

} // namespace corvane
