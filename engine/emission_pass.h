// Pass C of the glow path: the light each pixel of the frame emits.
#pragma once

#include <functional>

#include "base/image.h"
#include "base/simd_level.h"
#include "engine/context_pass.h"
#include "engine/pyramid.h"
#include "engine/row_pass.h"
#include "look/look.h"

namespace corvane {

// Frame row fy of `plane` (W x H, already sized): the r, g, b of `emission` for the linear
// pixel (W x H, row-major from the frame's lower-left pixel) and its two context measures read
// back from `context` inside `picture`, (0, 0, 0) outside it, so black bars never emit.
// Writes row fy only.
void emissionRow(Pixel const* linear, ContextField const& context, Rect const& frame,
                 Rect const& picture, Look const& look, Plane3& plane, int fy,
                 SimdLevel level = processSimdLevel());

// Sizes `plane` to the frame without filling it and writes every sample with emissionRow as
// one row pass polling `abort`. With `levelCount` above 0 the same pass also builds levels
// 1..levelCount of the plane's pyramid into levels[0 .. levelCount - 1] (see LevelCascade),
// each what `downsample` with `boundary` would make of the level below, while the rows they
// come from are at hand.
void emitFrame(Pixel const* linear, ContextField const& context, Rect const& frame,
               Rect const& picture, Look const& look, Plane3& plane,
               std::function<bool()> const& abort, RenderThreads threads = {},
               Plane3* levels = nullptr, int levelCount = 0, int boundary = boundaryExtend);

} // namespace corvane
