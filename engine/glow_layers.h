// The spread light of the glow path: the emission pyramid and one blur per glow or atmosphere
// band, prepared for pass D, which reads them back a few window rows at a time (see
// engine/spread_rows.h). Blurs that run at full resolution, the rim and bands at level 0, are
// not stored at all: pass D blurs the emission plane for the rows it composites.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/image.h"
#include "engine/plan.h"
#include "engine/pyramid.h"
#include "engine/row_pass.h"
#include "look/look.h"

namespace corvane {

// A separable Gaussian blur of the full-resolution emission plane, as `blur` would apply it:
// its kernels (centre tap first, from gaussianTaps) and its boundary mode.
struct FullBlur {
    std::vector<float> tapsX;
    std::vector<float> tapsY;
    int boundary = boundaryExtend;
};

// A band at level 1 or more: its blurred level plane, the y taps that map the window's rows
// onto the level's rows, and per window column the x weights and the four level columns
// (clamped to the level) that the cubic B-spline blends. Bands at level `storedLevel` or above
// also keep `rows`, the whole plane resampled along x to the window's columns: they have so few
// rows that resampling them once costs less than resampling a few of them for every run of
// window rows; lower bands are resampled run by run and `rows` stays empty.
struct ReducedBand {
    Plane3 plane;
    LevelTaps tapsY;
    std::vector<W4> weightsX;
    std::vector<std::array<std::int32_t, 4>> columnsX;
    LevelRows rows;
};

// Levels of the emission pyramid that a render's pass C builds (emitFrame) and hands to
// blurGlow: each of its row operations then writes four frame rows, still enough of them to
// share a 1080p frame well among eight participants.
constexpr std::int32_t emissionPassLevels = 2;

// The lowest level whose band rows are resampled once for the whole window.
constexpr std::int32_t storedLevel = 3;

// The layers pass D reads. `rim` is used only when `rimOn` is set (the look's cores amount is
// above 0). Band i (below the plan's bandCount) is `full[i]` when the band's level is 0 and
// `reduced[i]` otherwise. Filled by blurGlow, then prepareBands.
struct GlowLayers {
    bool rimOn = false;
    FullBlur rim;
    std::array<FullBlur, 4> full;
    std::array<ReducedBand, 4> reduced;
};

// The rim kernels (sigmas of `plan.rim`, truncation 3) when `look.cores` is above 0 and the
// kernels of level-0 bands (truncation 4); for the other bands, `emission` (the frame-sized
// emission plane) reduced level by level up to `plan.maxLevel` and each band's level blurred
// with its sigmas at truncation 4. Every blur uses the look's boundary mode. The pyramid and
// the blur scratch are released before returning. Every kernel is made, and its errors from
// gaussianTaps thrown, before any row is touched. Polls `abort` before each of its passes and
// throws Cancelled. Every pass runs on `threads`; independent work shares passes (the levels
// with the blurs of the levels below them, the small levels with everything else), so a render
// wakes the crew a few times rather than twice per band and once per level.
// Pyramid level k is built in the memory of `storage[k - 1]` when there is one (planes of the
// same sizes, such as the context measurement's reduced planes, are used again that way); the
// first `built` of them already hold levels 1..built (as emitFrame leaves them).
void blurGlow(Plane3 const& emission, GlowPlan const& plan, Look const& look,
              std::function<bool()> const& abort, GlowLayers& layers, RenderThreads threads = {},
              std::vector<Plane3> storage = {}, std::int32_t built = 0);

// For each band at level 1 or more: the taps of the window's rows and columns onto its level,
// positions taken relative to the frame's origin, and for bands at `storedLevel` or above the
// band resampled along x (one row pass each on `threads`, polling `abort`).
void prepareBands(GlowPlan const& plan, Rect const& frame, Rect const& window,
                  std::function<bool()> const& abort, GlowLayers& layers,
                  RenderThreads threads = {});

} // namespace corvane
