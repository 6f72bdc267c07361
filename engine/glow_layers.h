// The spread light of the glow path: the rim blur of the emission, the emission pyramid, one
// blur per glow or atmosphere band, and the band rows that bring the reduced bands back to
// the render window's columns.
#pragma once

#include <array>
#include <functional>

#include "engine/image.h"
#include "engine/plan.h"
#include "engine/pyramid.h"
#include "engine/row_pass.h"
#include "look/look.h"

namespace corvane {

// The layers pass D reads. `rim` is filled only when the look's cores amount is above 0.
// Band i (below the plan's bandCount) is `bands[i]` at its level; for a band at level 1 or
// more, `rows[i]` holds it resampled along x to the window's columns and `tapsY[i]` maps the
// window's rows onto its level rows. Level-0 bands are read from `bands[i]` directly.
// Filled by blurGlow, then resampleGlow.
struct GlowLayers {
    Plane3 rim;
    std::array<Plane3, 4> bands;
    std::array<LevelTaps, 4> tapsY;
    std::array<LevelRows, 4> rows;
};

// Blurs `emission` (the frame-sized emission plane) into the rim (sigmas of `plan.rim`,
// truncation 3) when `look.cores` is above 0, reduces it level by level up to `plan.maxLevel`
// and blurs each band's level with the band's sigmas at truncation 4, all with the look's
// boundary mode. The pyramid and the blur scratch are released before returning. Polls
// `abort` before every reduction and band; throws Cancelled or the kernel errors of `blur`.
// Every pass runs on `threads`.
void blurGlow(Plane3 const& emission, GlowPlan const& plan, Look const& look,
              std::function<bool()> const& abort, GlowLayers& layers, RenderThreads threads = {});

// For each band at level 1 or more: the y taps of the window's rows and the band resampled
// along x for the window's columns, positions taken relative to the frame's origin; the
// band's reduced plane is released once resampled. Polls `abort` after each band. Every pass
// runs on `threads`.
void resampleGlow(GlowPlan const& plan, Rect const& frame, Rect const& window,
                  std::function<bool()> const& abort, GlowLayers& layers,
                  RenderThreads threads = {});

} // namespace corvane
