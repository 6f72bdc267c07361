// Resizing pictures to a render scale, as a proxy host delivers its images.
#pragma once

#include "tools/float_image.h"

namespace corvane::tool {

// One edge scaled from full-resolution pixels to pixels of scale `s`: v = edge x s snapped to
// the nearest integer when within min(max(|v|, 1) x 2^-21, 0.001) of it, otherwise rounded
// outwards (floor for a low edge, ceil for a high edge). The same rule the plug-in applies to a
// region of definition, so both sides agree on the scaled frame. Pure.
std::int32_t scaleEdge(std::int32_t edge, double s, bool lowEdge) noexcept;

// `r` at scale (sx, sy), each edge through `scaleEdge`. Pure.
Rect scaleRect(Rect const& r, double sx, double sy) noexcept;

// The picture at render scale (sx, sy), each in (0, 1]: bounds `scaleRect(src.bounds, sx, sy)`;
// each output pixel is the area-weighted mean of the source pixels under its footprint
// (output pixel X covers source x from X / sx to (X + 1) / sx), normalised by the covered area
// so that edge pixels keep their level. The four channels are filtered alike. A scale of 1
// returns the source unchanged. Pure; allocates the result.
FloatImage resample(FloatImage const& src, double sx, double sy);

} // namespace corvane::tool
