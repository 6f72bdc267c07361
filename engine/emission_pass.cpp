#include "engine/emission_pass.h"

#include <algorithm>
#include <cstddef>

#include "look/light.h"

namespace corvane {

void emissionRow(Pixel const* linear, ContextField const& context, Rect const& frame,
                 Rect const& picture, Look const& look, Plane3& plane, int fy) {
    std::int32_t const y = frame.y1 + fy;
    std::size_t const rowStart =
        static_cast<std::size_t>(fy) * static_cast<std::size_t>(plane.width);
    ColumnTap const tap = columnTap(context.rows, context.tapsY, fy);
    constexpr int block = 64;
    float brightness[block];
    float neutralShare[block];
    float divisor[block];
    for (std::int32_t fx0 = 0; fx0 < plane.width; fx0 += block) {
        int const n = std::min(block, plane.width - fx0);
        contextBlock(context.rows, tap, fx0, n, brightness, neutralShare, divisor);
        for (int j = 0; j < n; ++j) {
            std::int32_t const fx = fx0 + j;
            std::size_t const k = rowStart + static_cast<std::size_t>(fx);
            V3 light;
            if (contains(picture, frame.x1 + fx, y))
                light = emission(linear[k], brightness[j], neutralShare[j], look);
            plane.c0[k] = light.r;
            plane.c1[k] = light.g;
            plane.c2[k] = light.b;
        }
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
