// Pass D of the glow path: the finished pixels of the render window.
#pragma once

#include <functional>

#include "base/image.h"
#include "base/simd_level.h"
#include "engine/context_pass.h"
#include "engine/glow_layers.h"
#include "engine/plan.h"
#include "engine/pyramid.h"
#include "engine/row_pass.h"
#include "look/look.h"

namespace corvane {

// What pass D reads. Frame-sized arrays are W x H, row-major from the frame's lower-left
// pixel; the context brightness is read back from `context` per pixel. `emission` is null
// when pass C did not run (its light then counts as zero); `glow` is read only when
// `plan->glowOn` is set, its rim only when it is on. `linear` may be the result buffer itself
// when the window is the frame.
struct CompositeInputs {
    Image source;
    Rect frame;
    Rect picture;
    Rect window; // the clipped render window
    Pixel const* linear = nullptr;
    ContextField const* context = nullptr;
    Plane3 const* emission = nullptr;
    GlowLayers const* glow = nullptr;
    GlowPlan const* plan = nullptr;
    Look const* look = nullptr;
};

// Window rows [firstRow, endRow) into `result` (w x h, row-major from the window's origin;
// only those rows are written): (0, 0, 0, 0) outside the frame, the source sample unchanged
// outside the picture, and otherwise `composite` of the source sample, the linear pixel, its
// emission, rim, the weighted glow and atmosphere bands, its context brightness and the pixel
// centre's horizontal position across the frame. The spread light is worked out for these rows
// alone (see SpreadRows). Each linear pixel is read before the result element of the same
// pixel is written. Rows may be composited concurrently with other rows.
void compositeRows(CompositeInputs const& in, Pixel* result, int firstRow, int endRow,
                   SimdLevel level = processSimdLevel());

// The rows per row operation of pass D for a window of `rows` rows: runs of up to 32 rows keep
// the rows worked out for the vertical reach of the full-resolution blurs and the band taps a
// small share of the work, while a window keeps 64 runs or more to share out (single rows
// below 128 rows).
int compositeRunRows(int rows) noexcept;

// compositeRows over all window rows as one row pass polling `abort`, each row operation
// taking a run of compositeRunRows consecutive rows, except that the last 8 runs' worth of rows
// go in runs a quarter as long: the pass then ends with short runs, not with seven of eight
// participants waiting on the eighth's long one.
void compositeWindow(CompositeInputs const& in, Pixel* result, std::function<bool()> const& abort,
                     RenderThreads threads = {});

} // namespace corvane
