// The context measurement of the glow path: the alpha-weighted mean brightness and share of
// neutral bright light over each pixel's wide neighbourhood, with black bars and transparent
// pixels carrying no weight.
#pragma once

#include <functional>

#include "engine/image.h"
#include "engine/plan.h"
#include "engine/pyramid.h"
#include "engine/row_pass.h"
#include "engine/zeroed_buffer.h"
#include "look/look.h"

namespace corvane {

// Row j of the level-1 context plane: each sample averages the three measures of its 2 x 2
// frame pixels (columns and rows clamped to the frame): c0 the brightness (negative channels
// as 0, capped at 1e6) times alpha, c1 `neutralBright`, c2 the alpha clamped to [0, 1]; a pixel
// outside `picture` contributes 0 to all three. `linear` holds the frame's W x H straight
// linear pixels; `target` must already have the level-1 size. Writes row j only.
void contextLevelRow(Pixel const* linear, Rect const& frame, Rect const& picture, Look const& look,
                     Plane3& target, int j);

// Sizes `target` to ((W + 1) / 2) x ((H + 1) / 2) without filling it and writes every sample
// with contextLevelRow as one row pass polling `abort`.
void contextLevels(Pixel const* linear, Rect const& frame, Rect const& picture, Look const& look,
                   Plane3& target, std::function<bool()> const& abort, RenderThreads threads = {});

// Frame row fy of the two context measures (each W floats per row, W = rows.width): the
// blurred brightness and neutral measures read back at (fx, fy) through `tapsY`, divided by
// the blurred weight, or left undivided where that weight is at most 1e-4. Writes row fy only.
void contextRow(LevelRows const& rows, LevelTaps const& tapsY, float* brightness,
                float* neutralShare, int fy);

// The whole measurement on the frame's W x H linear pixels: the level-1 plane, reduced to the
// level of `band` (at least 1) with extend boundaries, blurred with the band's sigmas at
// truncation 4, resampled along x, then read back per frame pixel. Returns with `brightness`
// and `neutralShare` replaced by W x H buffers and filled; every intermediate is released. Polls
// `abort` between stages; throws Cancelled, or the blur's kernel errors.
void measureContext(Pixel const* linear, Rect const& frame, Rect const& picture, Look const& look,
                    GlowBand const& band, std::function<bool()> const& abort, RenderThreads threads,
                    ZeroedBuffer<float>& brightness, ZeroedBuffer<float>& neutralShare);

} // namespace corvane
