// The row kernels of the per-pixel passes for the instruction-set level CORVANE_LEVEL names
// (see base/simd.h). Each does exactly what the pass function of the same name promises.
#pragma once

#include "base/image.h"
#include "engine/composite_pass.h"
#include "engine/context_pass.h"
#include "engine/pass_kernels.h"
#include "engine/pyramid.h"
#include "look/look.h"

namespace corvane::CORVANE_LEVEL {

void decodeRow(Image const& source, Rect const& frame, Look const& look, Pixel* linear, int fy);
void contextLevelRow(Pixel const* linear, Rect const& frame, Rect const& picture, Look const& look,
                     Plane3& target, int j);
void emissionRow(Pixel const* linear, ContextField const& context, Rect const& frame,
                 Rect const& picture, Look const& look, Plane3& plane, int fy);
void compositeRows(CompositeInputs const& in, Pixel* result, int firstRow, int endRow);

// The four kernels above, for engine/pass_kernels.cpp.
extern PassKernels const passKernels;

} // namespace corvane::CORVANE_LEVEL
