#include "engine/glow_layers.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/parallel.h"
#include "engine/row_pass.h"

namespace corvane {

namespace {

// Row operations of several independent jobs, laid end to end in one pass.
class SharedPass {
public:
    void add(int rows, std::function<void(int)> op) {
        if (rows > 0) jobs_.push_back(Job{rows, std::move(op)});
    }

    void run(std::function<bool()> const& abort, RenderThreads threads) const {
        int total = 0;
        for (Job const& job : jobs_)
            total += job.rows;
        runRowPass(
            total,
            [this](int i) {
                for (Job const& job : jobs_) {
                    if (i < job.rows) {
                        job.op(i);
                        return;
                    }
                    i -= job.rows;
                }
            },
            abort, threads);
    }

private:
    struct Job {
        int rows;
        std::function<void(int)> op;
    };
    std::vector<Job> jobs_;
};

} // namespace

void blurGlow(Plane3 const& emission, GlowPlan const& plan, Look const& look,
              std::function<bool()> const& abort, GlowLayers& layers, RenderThreads threads,
              std::vector<Plane3> storage, std::int32_t built) {
    layers.rimOn = look.cores > 0.0f;
    if (layers.rimOn)
        layers.rim = FullBlur{gaussianTaps(plan.rim.sigmaX, 3.0f),
                              gaussianTaps(plan.rim.sigmaY, 3.0f), look.boundary};

    // Every kernel first, so that their errors surface before any row is touched.
    std::array<std::vector<float>, 4> tapsX;
    std::array<std::vector<float>, 4> tapsY;
    for (std::int32_t i = 0; i < plan.bandCount; ++i) {
        auto const at = static_cast<std::size_t>(i);
        GlowBand const& band = plan.bands[at];
        tapsX[at] = gaussianTaps(band.sigmaX, 4.0f);
        tapsY[at] = gaussianTaps(band.sigmaY, 4.0f);
        if (band.level == 0) layers.full[at] = FullBlur{tapsX[at], tapsY[at], look.boundary};
    }

    std::int32_t const top = plan.maxLevel;
    built = std::clamp<std::int32_t>(
        built, 0, std::min<std::int32_t>(top, static_cast<std::int32_t>(storage.size())));
    std::vector<Plane3> pyramid(static_cast<std::size_t>(top) + 1);
    for (std::size_t k = 1; k < pyramid.size() && k <= storage.size(); ++k)
        pyramid[k] = std::move(storage[k - 1]);
    storage = {};
    auto level = [&](std::int32_t k) -> Plane3 const& {
        return k == 0 ? emission : pyramid[static_cast<std::size_t>(k)];
    };

    // The first small level (smallLevelSamples): it and every level above it are built by one
    // row operation, and each of their bands is blurred by one.
    std::int32_t small = 1;
    for (std::int64_t w = emission.width, h = emission.height; small <= top; ++small) {
        w = (w + 1) / 2;
        h = (h + 1) / 2;
        if (w * h <= smallLevelSamples) break;
    }

    // Levels built + 1 .. small - 1 come from one pass of a cascade (pass 1). A level is ready
    // for the pass after the one that builds it: ready(k) is that pass's number less one.
    std::int32_t const cascadeTop = std::max(built, small - 1);
    auto ready = [&](std::int32_t k) { return k <= built ? 0 : 1; };

    std::array<Plane3, 4> scratch;
    std::array<std::unique_ptr<SeparableBlur>, 4> blurs;
    std::unique_ptr<LevelCascade> cascade;
    if (cascadeTop > built)
        cascade = std::make_unique<LevelCascade>(level(built),
                                                 &pyramid[static_cast<std::size_t>(built + 1)],
                                                 cascadeTop - built, look.boundary);
    auto blurOf = [&](std::size_t at) {
        GlowBand const& band = plan.bands[at];
        blurs[at] = std::make_unique<SeparableBlur>(level(band.level), layers.reduced[at].plane,
                                                    scratch[at], tapsX[at], tapsY[at],
                                                    look.boundary, threads.level);
    };
    // The small levels, built by one row operation, and then each of their bands' blurs by one
    // row operation of the next pass.
    auto buildSmall = [&](int) {
        for (std::int32_t k = cascadeTop + 1; k <= top; ++k) {
            LevelCascade const one(level(k - 1), &pyramid[static_cast<std::size_t>(k)], 1,
                                   look.boundary);
            for (int j = 0; j < one.tasks(); ++j)
                one.reduce(j);
        }
    };
    auto blurSmall = [&](std::size_t at) {
        return [&, at](int) {
            Plane3 own;
            SeparableBlur(level(plan.bands[at].level), layers.reduced[at].plane, own, tapsX[at],
                          tapsY[at], look.boundary, threads.level)
                .runHere();
        };
    };
    int const buildPass = cascadeTop < top ? ready(cascadeTop) + 1 : 0;
    auto smallBlurPass = [&](std::int32_t l) {
        return l > cascadeTop ? buildPass + 1 : ready(l) + 1;
    };

    // Pass p holds: the blurs of small bands (see above), the small levels (p = buildPass), the
    // cascade (p = 1), the rows of each larger band (p = ready(level) + 1) and its columns (the
    // pass after), the longest row operations first.
    int passes = std::max(buildPass, cascade ? 1 : 0);
    for (std::int32_t i = 0; i < plan.bandCount; ++i) {
        std::int32_t const l = plan.bands[static_cast<std::size_t>(i)].level;
        if (l >= small)
            passes = std::max(passes, smallBlurPass(l));
        else if (l >= 1)
            passes = std::max(passes, ready(l) + 2);
    }
    // The last pass that reads each pyramid level and each band's scratch: a plane is released
    // by a row operation of the pass after (beside the other work) rather than after the last.
    std::vector<int> levelRead(pyramid.size(), 0);
    std::array<int, 4> scratchRead{};
    auto reads = [&](std::int32_t k, int p) {
        auto& last = levelRead[static_cast<std::size_t>(k)];
        last = std::max(last, p);
    };
    if (cascade) reads(built, 1);
    if (buildPass > 0) reads(cascadeTop, buildPass);
    for (std::int32_t i = 0; i < plan.bandCount; ++i) {
        auto const at = static_cast<std::size_t>(i);
        std::int32_t const l = plan.bands[at].level;
        if (l >= small) {
            reads(l, smallBlurPass(l));
        } else if (l >= 1) {
            reads(l, ready(l) + 1);
            scratchRead[at] = ready(l) + 2;
        }
    }

    for (int p = 1; p <= passes; ++p) {
        checkAbort(abort);
        SharedPass pass;
        for (std::size_t k = 1; k < pyramid.size(); ++k)
            if (levelRead[k] > 0 && levelRead[k] + 1 == p)
                pass.add(1, [&pyramid, k](int) { pyramid[k] = Plane3{}; });
        for (std::size_t at = 0; at < scratch.size(); ++at)
            if (scratchRead[at] > 0 && scratchRead[at] + 1 == p)
                pass.add(1, [&scratch, at](int) { scratch[at] = Plane3{}; });
        for (std::int32_t i = plan.bandCount - 1; i >= 0; --i) {
            auto const at = static_cast<std::size_t>(i);
            std::int32_t const l = plan.bands[at].level;
            if (l >= small && p == smallBlurPass(l)) pass.add(1, blurSmall(at));
        }
        if (p == buildPass) pass.add(1, buildSmall);
        if (p == 1 && cascade) pass.add(cascade->tasks(), [&c = *cascade](int j) { c.reduce(j); });
        for (std::int32_t i = 0; i < plan.bandCount; ++i) {
            auto const at = static_cast<std::size_t>(i);
            std::int32_t const l = plan.bands[at].level;
            if (l < 1 || l >= small) continue;
            if (p == ready(l) + 1) {
                blurOf(at);
                pass.add(blurs[at]->height(), [&b = *blurs[at]](int y) { b.rows(y); });
            } else if (p == ready(l) + 2) {
                blurs[at]->finishRows();
                pass.add(blurs[at]->height(), [&b = *blurs[at]](int y) { b.columns(y); });
            }
        }
        pass.run(abort, threads);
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
