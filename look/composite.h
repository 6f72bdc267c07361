// Compositing and the scene grade: how the graded source and the spread light become the
// output pixel, in every view. Every function is pure, reads only its arguments and the
// immutable `Look`, allocates nothing and may be called from any number of threads at once.
// Colours are linear working-space (Rec.2020, D65) values unless stated otherwise.
#pragma once

#include "base/image.h"
#include "look/look.h"

namespace corvane {

// One output pixel, ready for the output image, in the view `look.view`.
// `src` is the source pixel exactly as stored (encoded, possibly premultiplied); `lin` the
// same pixel decoded to straight linear light with alpha in [0, 1]; `light` its own emission;
// `rim`, `glow` and `atmosphere` the spread light at the pixel; `contextBrightness` the mean
// brightness around it; `position` the pixel centre's horizontal place in the frame, 0 at the
// left edge and 1 at the right. A source with a non-finite channel gives (0, 0, 0, 0); a
// transparent one, the left of the Compare split and pixels with nothing to do give `src`
// unchanged; so does an output that would encode or blend to a non-finite value. Otherwise the
// colour is encoded in `look.space`, multiplied by the linear alpha for premultiplied sources,
// blended with the source by `mix` (Result and Compare only), and the source alpha is kept.
Pixel composite(Pixel src, Pixel lin, V3 light, V3 rim, V3 glow, V3 atmosphere,
                float contextBrightness, float position, Look const& look) noexcept;

// The restrained scene grade of a linear colour: hues pulled toward the palette's zones,
// chroma raised (soft-limited) or lowered, shadows and midtones toned in proportion to the
// lightness and shadows deepened; pixels that stand out from their surroundings
// (`sourceMask` in [0, 1]) are drawn toward their light colour at unchanged brightness. Skin
// hues are spared in proportion to `skinProtect`. Black stays black; `grade` 0 returns `colour`.
V3 sceneGrade(V3 colour, float sourceMask, Look const& look) noexcept;

// Lets a light source take its emitted colour: replaces the share of `graded` that is the
// pixel's own emission `light` by that emission's colour at the pixel's brightness, then
// restores the brightness of `graded`. `graded` itself when nothing is emitted. Negative
// channels are kept.
V3 recolorSources(V3 graded, Pixel lin, V3 light, Look const& look) noexcept;

// Adds `added` to `base` through the highlight shoulder: only the added light is scaled (by a
// factor in [0, 1]), so for non-negative `added` the result is never below `base`. Purely
// additive when the shoulder is off or the largest added channel is 0 or less.
V3 shoulder(V3 base, V3 added, Look const& look) noexcept;

} // namespace corvane
