// Pass A of the glow path: the source frame decoded into straight linear working-space light.
#pragma once

#include <functional>

#include "base/image.h"
#include "base/simd_level.h"
#include "engine/row_pass.h"
#include "look/look.h"

namespace corvane {

// Decodes frame row `fy` of `source` into `linear` (W x H pixels, row-major from the frame's
// lower-left corner; only row fy is written). Each sample is unpremultiplied when
// `look.premultiplied` is set (alpha clamped to [0, 1]; colour 0 for alpha 1e-7 or less) and
// decoded with `look.space` by the lane toLinear (encoding/transfer_lanes.h) of `level`, a
// register of pixels at a time; every pixel gets the same result wherever it lies in the row. A
// sample with a non-finite field becomes (0, 0, 0, 0); one whose decoded colour is not finite
// becomes black with its clamped alpha. The result is straight linear colour with alpha in [0, 1].
// Pure per row; rows may run concurrently.
void decodeRow(Image const& source, Rect const& frame, Look const& look, Pixel* linear, int fy,
               SimdLevel level = processSimdLevel());

// Runs decodeRow over all frame rows as one row pass on `threads`, polling `abort`.
// Throws Cancelled when `abort` answers true.
void decodeFrame(Image const& source, Rect const& frame, Look const& look, Pixel* linear,
                 std::function<bool()> const& abort, RenderThreads threads = {});

} // namespace corvane
