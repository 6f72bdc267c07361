// The row kernels of the per-pixel passes, one table per instruction-set level.
#pragma once

#include "base/image.h"
#include "base/simd_level.h"
#include "engine/composite_pass.h"
#include "engine/context_pass.h"
#include "engine/pyramid.h"
#include "look/look.h"

namespace corvane {

// decodeRow, contextLevelRow, emissionRow and compositeRows (see their pass headers) as built
// for one level. Every level's kernels give the same bits.
struct PassKernels {
    void (*decodeRow)(Image const& source, Rect const& frame, Look const& look, Pixel* linear,
                      int fy);
    void (*contextLevelRow)(Pixel const* linear, Rect const& frame, Rect const& picture,
                            Look const& look, Plane3& target, int j);
    void (*emissionRow)(Pixel const* linear, ContextField const& context, Rect const& frame,
                        Rect const& picture, Look const& look, Plane3& plane, int fy);
    void (*compositeRows)(CompositeInputs const& in, Pixel* result, int firstRow, int endRow);
};

// The kernels of `level`, or of the best level this processor runs when it cannot run `level`.
PassKernels const& passKernels(SimdLevel level) noexcept;

} // namespace corvane
