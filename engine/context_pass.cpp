#include "engine/context_pass.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/decode_pass.h"
#include "engine/pass_kernels.h"

namespace corvane {

void contextLevelRow(Pixel const* linear, Rect const& frame, Rect const& picture, Look const& look,
                     Plane3& target, int j, SimdLevel level) {
    passKernels(level).contextLevelRow(linear, frame, picture, look, target, j);
}

namespace {

std::size_t planeSize(Plane3 const& plane) {
    return static_cast<std::size_t>(plane.width) * static_cast<std::size_t>(plane.height);
}

void sizeLevelOne(Rect const& frame, Plane3& target) {
    target.width = static_cast<std::int32_t>((width(frame) + 1) / 2);
    target.height = static_cast<std::int32_t>((height(frame) + 1) / 2);
    std::size_t const n = planeSize(target);
    target.c0.resize(n);
    target.c1.resize(n);
    target.c2.resize(n);
}

// The measurement after the level-1 plane: `plane` reduced to the band's level, blurred and
// resampled into `field`.
void finishContext(Plane3 plane, Rect const& frame, GlowBand const& band,
                   std::function<bool()> const& abort, RenderThreads threads, ContextField& field,
                   std::vector<Plane3>* spent) {
    auto const w = static_cast<std::int32_t>(width(frame));
    auto const h = static_cast<std::int32_t>(height(frame));
    int const level = std::max(1, static_cast<int>(band.level));
    Plane3 blurred;
    {
        for (int k = 1; k < level; ++k) {
            checkAbort(abort);
            Plane3 half;
            downsampleOn(threads, plane, half, boundaryExtend, abort);
            if (spent != nullptr) spent->push_back(std::move(plane));
            plane = std::move(half);
        }
        checkAbort(abort);
        Plane3 scratch;
        blurOn(threads, plane, blurred, scratch, band.sigmaX, band.sigmaY, boundaryExtend, abort,
               4.0f);
        if (spent != nullptr) spent->push_back(std::move(plane));
    }
    int const factor = 1 << level;
    LevelTaps const tapsX = levelTaps(0, w, factor);
    field.tapsY = levelTaps(0, h, factor);
    resampleRowsOn(threads, blurred, tapsX, field.rows, abort);
    checkAbort(abort);
}

} // namespace

void contextLevels(Pixel const* linear, Rect const& frame, Rect const& picture, Look const& look,
                   Plane3& target, std::function<bool()> const& abort, RenderThreads threads) {
    sizeLevelOne(frame, target);
    runRowPass(
        target.height,
        [&](int j) { contextLevelRow(linear, frame, picture, look, target, j, threads.level); },
        abort, threads);
}

void measureContext(Pixel const* linear, Rect const& frame, Rect const& picture, Look const& look,
                    GlowBand const& band, std::function<bool()> const& abort, RenderThreads threads,
                    ContextField& field, std::vector<Plane3>* spent) {
    Plane3 plane;
    contextLevels(linear, frame, picture, look, plane, abort, threads);
    finishContext(std::move(plane), frame, band, abort, threads, field, spent);
}

void decodeAndMeasureContext(Image const& source, Rect const& frame, Rect const& picture,
                             Look const& look, GlowBand const& band,
                             std::function<bool()> const& abort, RenderThreads threads,
                             Pixel* linear, ContextField& field, std::vector<Plane3>* spent) {
    auto const h = static_cast<int>(height(frame));
    Plane3 plane;
    sizeLevelOne(frame, plane);
    runRowPass(
        plane.height,
        [&, kernels = &passKernels(threads.level)](int j) {
            kernels->decodeRow(source, frame, look, linear, 2 * j);
            if (2 * j + 1 < h) kernels->decodeRow(source, frame, look, linear, 2 * j + 1);
            kernels->contextLevelRow(linear, frame, picture, look, plane, j);
        },
        abort, threads);
    finishContext(std::move(plane), frame, band, abort, threads, field, spent);
}

} // namespace corvane
