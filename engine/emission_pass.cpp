#include "engine/emission_pass.h"

#include <cstddef>

#include "look/light.h"

namespace corvane {

void emissionRow(Pixel const* linear, ContextField const& context, Rect const& frame,
                 Rect const& picture, Look const& look, Plane3& plane, int fy) {
    std::int32_t const y = frame.y1 + fy;
    std::size_t const rowStart =
        static_cast<std::size_t>(fy) * static_cast<std::size_t>(plane.width);
    ColumnTap const tap = columnTap(context.rows, context.tapsY, fy);
    for (std::int32_t fx = 0; fx < plane.width; ++fx) {
        std::size_t const k = rowStart + static_cast<std::size_t>(fx);
        V3 light;
        if (contains(picture, frame.x1 + fx, y)) {
            ContextMeasures const m = contextAt(context.rows, tap, fx);
            light = emission(linear[k], m.brightness, m.neutralShare, look);
        }
        plane.c0[k] = light.r;
        plane.c1[k] = light.g;
        plane.c2[k] = light.b;
    }
}

void emitFrame(Pixel const* linear, ContextField const& context, Rect const& frame,
               Rect const& picture, Look const& look, Plane3& plane,
               std::function<bool()> const& abort, RenderThreads threads) {
    plane.width = static_cast<std::int32_t>(width(frame));
    plane.height = static_cast<std::int32_t>(height(frame));
    std::size_t const n =
        static_cast<std::size_t>(plane.width) * static_cast<std::size_t>(plane.height);
    plane.c0.resize(n);
    plane.c1.resize(n);
    plane.c2.resize(n);
    runRowPass(
        plane.height,
        [&](int fy) { emissionRow(linear, context, frame, picture, look, plane, fy); }, abort,
        threads);
}

} // namespace corvane
