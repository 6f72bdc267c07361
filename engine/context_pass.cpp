/*
 * Turns a frame's linear light into a coarse, blurred field to be read back per pixel. A half-size
 * plane is built row by row, halved down to the band's level, blurred and resampled along x. One
 * entry point starts from decoded pixels, the other decodes them inside the same row pass, and
 * both end in one shared finishing step. The stages run strictly in turn, since each reads planes
 * that the one before completed.
 */
#include "engine/context_pass.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/decode_pass.h"
#include "engine/pass_kernels.h"
#include "engine/plan.h"
#include "engine/pyramid.h"

namespace corvane {

void contextLevelRow(Pixel const* linear, Rect const& frame, Rect const& picture, Look const& look,
                     Plane3& target, int j, SimdLevel level) {
    passKernels(level).contextLevelRow(linear, frame, picture, look, target, j);
}

namespace {

std::size_t planeSize(Plane3 const& plane) {
    return static_cast<std::size_t>(plane.width) * static_cast<std::size_t>(plane.height);
}

// Halves round up, so an odd last column or row keeps a sample of its own: a 5 x 3 frame gives a 3
// x 2 plane.
void sizeLevelOne(Rect const& frame, Plane3& target) {
    target.width = static_cast<std::int32_t>((width(frame) + 1) / 2);
    target.height = static_cast<std::int32_t>((height(frame) + 1) / 2);
    std::size_t const n = planeSize(target);
    target.c0.resize(n);
    target.c1.resize(n);
    target.c2.resize(n);
}

// Levels of the context plane that pass A builds beside the level-1 plane: each of its row
// operations then decodes four frame rows.
constexpr int decodePassLevels = 1;

// The measurement after its first levels: levels[k - 1] holds level k of the context plane for
// k up to `built` (at least 1). The rest reduced to the band's level (the large levels in one
// pass of a cascade, the small ones with the blur in one row operation, on one thread),
// blurred and resampled into `field`.
void finishContext(std::vector<Plane3> levels, int built, Rect const& frame, GlowBand const& band,
                   std::function<bool()> const& abort, RenderThreads threads, ContextField& field,
                   std::vector<Plane3>* spent) {
    auto const w = static_cast<std::int32_t>(width(frame));
    auto const h = static_cast<std::int32_t>(height(frame));
    int const level = std::max(1, static_cast<int>(band.level));
    built = std::min(built, level);
    // All levels get their slots before any reference is taken: the cascades below are given
    // pointers into this vector, which a later resize could invalidate.
    levels.resize(static_cast<std::size_t>(level));
    auto at = [&](int k) -> Plane3& { return levels[static_cast<std::size_t>(k - 1)]; };
    int small = 1;
    // Leaves `small` at the first level of at most smallLevelSamples samples, or at level + 1 when
    // even the last is larger.
    for (std::int64_t sw = w, sh = h; small <= level; ++small) {
        sw = (sw + 1) / 2;
        sh = (sh + 1) / 2;
        if (sw * sh <= smallLevelSamples) break;
    }
    // With built 1, level 5 and small 4 this is 3: the cascade makes levels 2 and 3, and a single
    // row operation makes 4 and 5. A `small` of 1 is raised to `built`, whose plane exists
    // already.
    int const cascadeTop = std::clamp(small - 1, built, level);
    if (cascadeTop > built) {
        checkAbort(abort);
        LevelCascade const cascade(at(built), &at(built + 1), cascadeTop - built, boundaryExtend);
        runRowPass(
            cascade.tasks(), [&](int j) { cascade.reduce(j); }, abort, threads);
    }
    checkAbort(abort);
    std::vector<float> tapsX = gaussianTaps(band.sigmaX, 4.0f);
    std::vector<float> tapsY = gaussianTaps(band.sigmaY, 4.0f);
    Plane3 blurred;
    {
        Plane3 scratch;
        if (level > cascadeTop) {
            // One operation holds the whole chain, as each level must be complete before the next
            // is halved from it, and the last before the blur.
            runRowPass(
                1,
                [&](int) {
                    for (int k = cascadeTop + 1; k <= level; ++k) {
                        LevelCascade const one(at(k - 1), &at(k), 1, boundaryExtend);
                        for (int j = 0; j < one.tasks(); ++j)
                            one.reduce(j);
                    }
                    SeparableBlur(at(level), blurred, scratch, tapsX, tapsY, boundaryExtend,
                                  threads.level)
                        .runHere();
                },
                abort, threads);
        } else {
            SeparableBlur job(at(level), blurred, scratch, std::move(tapsX), std::move(tapsY),
                              boundaryExtend, threads.level);
            runRowPass(
                job.height(), [&](int y) { job.rows(y); }, abort, threads);
            checkAbort(abort);
            // The column pass reads across rows that different threads produced, so this step
            // waits until the whole rows pass is done.
            job.finishRows();
            runRowPass(
                job.height(), [&](int y) { job.columns(y); }, abort, threads);
        }
    }
    if (spent != nullptr)
        for (Plane3& plane : levels)
            spent->push_back(std::move(plane));
    levels = {};
    // A sample of this level spans 2^level frame pixels each way, 8 at level 3. Only x is
    // resampled now; the y taps are stored for mixing the field's rows on reading.
    int const factor = 1 << level;
    LevelTaps const tapsXLevel = levelTaps(0, w, factor);
    field.tapsY = levelTaps(0, h, factor);
    resampleRowsOn(threads, blurred, tapsXLevel, field.rows, abort);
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
    std::vector<Plane3> levels(1);
    contextLevels(linear, frame, picture, look, levels[0], abort, threads);
    finishContext(std::move(levels), 1, frame, band, abort, threads, field, spent);
}

void decodeAndMeasureContext(Image const& source, Rect const& frame, Rect const& picture,
                             Look const& look, GlowBand const& band,
                             std::function<bool()> const& abort, RenderThreads threads,
                             Pixel* linear, ContextField& field, std::vector<Plane3>* spent) {
    auto const h = static_cast<int>(height(frame));
    // Level 1 or lower gives 1, and 2 or more gives 2; finishContext builds the levels still
    // missing.
    int const built = 1 + std::clamp(static_cast<int>(band.level) - 1, 0, decodePassLevels);
    std::vector<Plane3> levels(static_cast<std::size_t>(built));
    Plane3& plane = levels[0];
    sizeLevelOne(frame, plane);
    // Row operation j decodes the frame rows of level-1 rows [j span, (j + 1) span), builds
    // those rows and then the rows of the levels above that they cover.
    LevelCascade const cascade(plane, levels.data() + 1, built - 1, boundaryExtend);
    int const span = cascade.span();
    runRowPass(
        cascade.tasks(),
        [&, kernels = &passKernels(threads.level)](int j) {
            // With a span of 2, operation 3 takes level-1 rows 6 and 7, thus frame rows 12 to 15;
            // an odd plane height shortens the last operation.
            int const end = std::min(plane.height, (j + 1) * span);
            for (int r = j * span; r < end; ++r) {
                kernels->decodeRow(source, frame, look, linear, 2 * r);
                // On an odd height the last level-1 row has one frame row beneath it: with h = 5,
                // r = 2 decodes row 4 and skips 5. Decoding comes first because contextLevelRow
                // reads these rows from `linear`.
                if (2 * r + 1 < h) kernels->decodeRow(source, frame, look, linear, 2 * r + 1);
                kernels->contextLevelRow(linear, frame, picture, look, plane, r);
            }
            cascade.reduce(j);
        },
        abort, threads);
    finishContext(std::move(levels), built, frame, band, abort, threads, field, spent);
}

} // namespace corvane
