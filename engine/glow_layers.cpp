#include "engine/glow_layers.h"

#include <cstddef>
#include <vector>

#include "engine/parallel.h"
#include "engine/row_pass.h"

namespace corvane {

void blurGlow(Plane3 const& emission, GlowPlan const& plan, Look const& look,
              std::function<bool()> const& abort, GlowLayers& layers, RenderThreads threads) {
    Plane3 scratch;
    if (look.cores > 0.0f)
        blurOn(threads, emission, layers.rim, scratch, plan.rim.sigmaX, plan.rim.sigmaY,
               look.boundary, abort, 3.0f);

    std::vector<Plane3> pyramid(static_cast<std::size_t>(plan.maxLevel) + 1);
    for (std::int32_t k = 1; k <= plan.maxLevel; ++k) {
        checkAbort(abort);
        Plane3 const& below = k == 1 ? emission : pyramid[static_cast<std::size_t>(k - 1)];
        downsampleOn(threads, below, pyramid[static_cast<std::size_t>(k)], look.boundary, abort);
    }

    for (std::int32_t i = 0; i < plan.bandCount; ++i) {
        checkAbort(abort);
        GlowBand const& band = plan.bands[static_cast<std::size_t>(i)];
        Plane3 const& level =
            band.level == 0 ? emission : pyramid[static_cast<std::size_t>(band.level)];
        blurOn(threads, level, layers.bands[static_cast<std::size_t>(i)], scratch, band.sigmaX,
               band.sigmaY, look.boundary, abort, 4.0f);
    }
}

void resampleGlow(GlowPlan const& plan, Rect const& frame, Rect const& window,
                  std::function<bool()> const& abort, GlowLayers& layers, RenderThreads threads) {
    auto const firstX = static_cast<int>(window.x1 - std::int64_t{frame.x1});
    auto const firstY = static_cast<int>(window.y1 - std::int64_t{frame.y1});
    auto const w = static_cast<int>(width(window));
    auto const h = static_cast<int>(height(window));
    for (std::int32_t i = 0; i < plan.bandCount; ++i) {
        auto const at = static_cast<std::size_t>(i);
        std::int32_t const level = plan.bands[at].level;
        if (level < 1) continue;
        int const factor = 1 << level;
        layers.tapsY[at] = levelTaps(firstY, h, factor);
        LevelTaps const tapsX = levelTaps(firstX, w, factor);
        resampleRowsOn(threads, layers.bands[at], tapsX, layers.rows[at], abort);
        layers.bands[at] = Plane3{};
        checkAbort(abort);
    }
}

} // namespace corvane
