/*
 * Computes the light each frame pixel emits and, when asked, the first levels of that plane's
 * pyramid in the same row pass: each operation writes its own span of rows and then reduces it, so
 * operations can run concurrently.
 */
#include "engine/emission_pass.h"

#include <algorithm>
#include <cstddef>

#include "engine/pass_kernels.h"
#include "engine/row_pass.h"

namespace corvane {

void emissionRow(Pixel const* linear, ContextField const& context, Rect const& frame,
                 Rect const& picture, Look const& look, Plane3& plane, int fy, SimdLevel level) {
    passKernels(level).emissionRow(linear, context, frame, picture, look, plane, fy);
}

void emitFrame(Pixel const* linear, ContextField const& context, Rect const& frame,
               Rect const& picture, Look const& look, Plane3& plane,
               std::function<bool()> const& abort, RenderThreads threads, Plane3* levels,
               int levelCount, int boundary) {
    plane.width = static_cast<std::int32_t>(width(frame));
    plane.height = static_cast<std::int32_t>(height(frame));
    std::size_t const n =
        static_cast<std::size_t>(plane.width) * static_cast<std::size_t>(plane.height);
    plane.c0.resize(n);
    plane.c1.resize(n);
    plane.c2.resize(n);
    // A null `levels` forces the count to 0 whatever levelCount says, so nothing beyond the plane
    // is built.
    LevelCascade const cascade(plane, levels, levels != nullptr ? levelCount : 0, boundary);
    int const span = cascade.span();
    runRowPass(
        cascade.tasks(),
        [&](int j) {
            // At height 10 and span 4, operation 2 covers rows 8 and 9 only.
            int const end = std::min(plane.height, (j + 1) * span);
            for (int fy = j * span; fy < end; ++fy)
                emissionRow(linear, context, frame, picture, look, plane, fy, threads.level);
            cascade.reduce(j);
        },
        abort, threads);
}

} // namespace corvane
