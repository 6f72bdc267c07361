/*
 * Prepares the spread light in two steps. The first reduces the emission plane level by level and
 * blurs the level each band asks for, while the rim and level-0 bands get only their kernels. The
 * second works out how window pixels read the blurred planes back; it must follow on the same
 * layers, since it takes its column limits from those planes' widths.
 */
#include "engine/glow_layers.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "engine/parallel.h"
#include "engine/row_pass.h"

namespace corvane {

void blurGlow(Plane3 const& emission, GlowPlan const& plan, Look const& look,
              std::function<bool()> const& abort, GlowLayers& layers, RenderThreads threads,
              std::vector<Plane3> storage) {
    // When this is false, `rim` keeps whatever it held, so readers must test the flag first.
    layers.rimOn = look.cores > 0.0f;
    if (layers.rimOn)
        layers.rim = FullBlur{gaussianTaps(plan.rim.sigmaX, 3.0f),
                              gaussianTaps(plan.rim.sigmaY, 3.0f), look.boundary};

    // Entry 0 stays empty so that an index equals its level; level 1 is reduced straight from
    // `emission`.
    std::vector<Plane3> pyramid(static_cast<std::size_t>(plan.maxLevel) + 1);
    for (std::size_t k = 1; k < pyramid.size() && k <= storage.size(); ++k)
        pyramid[k] = std::move(storage[k - 1]);
    // Releases planes that were not taken, such as the third of three when maxLevel is 2, before
    // the blurs run.
    storage = {};
    for (std::int32_t k = 1; k <= plan.maxLevel; ++k) {
        checkAbort(abort);
        Plane3 const& below = k == 1 ? emission : pyramid[static_cast<std::size_t>(k - 1)];
        downsampleOn(threads, below, pyramid[static_cast<std::size_t>(k)], look.boundary, abort);
    }

    Plane3 scratch;
    for (std::int32_t i = 0; i < plan.bandCount; ++i) {
        checkAbort(abort);
        auto const at = static_cast<std::size_t>(i);
        GlowBand const& band = plan.bands[at];
        if (band.level == 0) {
            layers.full[at] = FullBlur{gaussianTaps(band.sigmaX, 4.0f),
                                       gaussianTaps(band.sigmaY, 4.0f), look.boundary};
            continue;
        }
        blurOn(threads, pyramid[static_cast<std::size_t>(band.level)], layers.reduced[at].plane,
               scratch, band.sigmaX, band.sigmaY, look.boundary, abort, 4.0f);
    }
}

void prepareBands(GlowPlan const& plan, Rect const& frame, Rect const& window,
                  std::function<bool()> const& abort, GlowLayers& layers, RenderThreads threads) {
    auto const firstX = static_cast<int>(window.x1 - std::int64_t{frame.x1});
    auto const firstY = static_cast<int>(window.y1 - std::int64_t{frame.y1});
    auto const w = static_cast<int>(width(window));
    auto const h = static_cast<int>(height(window));
    for (std::int32_t i = 0; i < plan.bandCount; ++i) {
        auto const at = static_cast<std::size_t>(i);
        std::int32_t const level = plan.bands[at].level;
        if (level < 1) continue;
        ReducedBand& band = layers.reduced[at];
        int const factor = 1 << level;
        band.tapsY = levelTaps(firstY, h, factor);
        LevelTaps tapsX = levelTaps(firstX, w, factor);
        if (level >= storedLevel) resampleRowsOn(threads, band.plane, tapsX, band.rows, abort);
        std::int64_t const last = band.plane.width - 1;
        band.columnsX.resize(tapsX.first.size());
        for (std::size_t c = 0; c < tapsX.first.size(); ++c) {
            std::int64_t const b = tapsX.first[c];
            // Column b is the second of the four, and clamping repeats the edge: on a level 10
            // columns wide, b = 0 gives 0, 0, 1, 2 and b = 9 gives 8, 9, 9, 9.
            for (std::size_t k = 0; k < 4; ++k)
                band.columnsX[c][k] = static_cast<std::int32_t>(
                    std::clamp<std::int64_t>(b - 1 + static_cast<std::int64_t>(k), 0, last));
        }
        // Moved last, because resampleRowsOn above is given tapsX whole.
        band.weightsX = std::move(tapsX.weights);
    }
}

} // namespace corvane
