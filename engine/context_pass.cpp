#include "engine/context_pass.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "engine/decode_pass.h"
#include "look/light.h"
#include "look/measures.h"

namespace corvane {

namespace {

struct Measures {
    float brightness = 0.0f;
    float neutral = 0.0f;
    float weight = 0.0f;
};

Measures measure(Pixel p, Look const& look) noexcept {
    V3 const c{std::max(p.r, 0.0f), std::max(p.g, 0.0f), std::max(p.b, 0.0f)};
    Measures m;
    m.brightness = std::min(brightness(c), 1000000.0f) * p.a;
    m.neutral = neutralBright(p, look);
    m.weight = std::min(1.0f, std::max(0.0f, p.a));
    return m;
}

std::size_t planeSize(Plane3 const& plane) {
    return static_cast<std::size_t>(plane.width) * static_cast<std::size_t>(plane.height);
}

} // namespace

void contextLevelRow(Pixel const* linear, Rect const& frame, Rect const& picture, Look const& look,
                     Plane3& target, int j) {
    auto const w = static_cast<std::int32_t>(width(frame));
    auto const h = static_cast<std::int32_t>(height(frame));
    std::size_t const rowStart =
        static_cast<std::size_t>(j) * static_cast<std::size_t>(target.width);
    for (std::int32_t i = 0; i < target.width; ++i) {
        Measures m[4];
        for (int n = 0; n < 4; ++n) {
            std::int32_t const column = std::min(2 * i + (n & 1), w - 1);
            std::int32_t const row = std::min(2 * j + (n >> 1), h - 1);
            if (!contains(picture, frame.x1 + column, frame.y1 + row)) continue;
            std::size_t const k = static_cast<std::size_t>(row) * static_cast<std::size_t>(w) +
                                  static_cast<std::size_t>(column);
            m[n] = measure(linear[k], look);
        }
        std::size_t const at = rowStart + static_cast<std::size_t>(i);
        target.c0[at] =
            0.25f * ((m[0].brightness + m[1].brightness) + (m[2].brightness + m[3].brightness));
        target.c1[at] = 0.25f * ((m[0].neutral + m[1].neutral) + (m[2].neutral + m[3].neutral));
        target.c2[at] = 0.25f * ((m[0].weight + m[1].weight) + (m[2].weight + m[3].weight));
    }
}

namespace {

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
        target.height, [&](int j) { contextLevelRow(linear, frame, picture, look, target, j); },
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
        [&](int j) {
            decodeRow(source, frame, look, linear, 2 * j);
            if (2 * j + 1 < h) decodeRow(source, frame, look, linear, 2 * j + 1);
            contextLevelRow(linear, frame, picture, look, plane, j);
        },
        abort, threads);
    finishContext(std::move(plane), frame, band, abort, threads, field, spent);
}

} // namespace corvane
