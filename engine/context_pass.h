// The context measurement of the glow path: the alpha-weighted mean brightness and share of
// neutral bright light over each pixel's wide neighbourhood, with black bars and transparent
// pixels carrying no weight.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "base/image.h"
#include "engine/plan.h"
#include "engine/pyramid.h"
#include "engine/row_pass.h"
#include "look/look.h"

namespace corvane {

// Row j of the level-1 context plane: each sample averages the three measures of its 2 x 2
// frame pixels (columns and rows clamped to the frame): c0 the brightness (negative channels
// as 0, capped at 1e6) times alpha, c1 `neutralBright`, c2 the alpha clamped to [0, 1]; a pixel
// outside `picture` contributes 0 to all three. `linear` holds the frame's W x H straight
// linear pixels; `target` must already have the level-1 size. Writes row j only.
void contextLevelRow(Pixel const* linear, Rect const& frame, Rect const& picture, Look const& look,
                     Plane3& target, int j, SimdLevel level = processSimdLevel());

// Sizes `target` to ((W + 1) / 2) x ((H + 1) / 2) without filling it and writes every sample
// with contextLevelRow as one row pass polling `abort`.
void contextLevels(Pixel const* linear, Rect const& frame, Rect const& picture, Look const& look,
                   Plane3& target, std::function<bool()> const& abort, RenderThreads threads = {});

// The finished context of a frame: the blurred context level resampled along x to the frame's
// W columns (`rows`) and the y taps that read its rows back at each of the H frame rows.
struct ContextField {
    LevelRows rows;
    LevelTaps tapsY;
};

// The two context measures of one frame pixel.
struct ContextMeasures {
    float brightness = 0.0f;   // alpha-weighted mean brightness around the pixel
    float neutralShare = 0.0f; // alpha-weighted mean share of neutral bright light
};

// The context measures at column fx (0 <= fx < rows.width) of the frame row resolved in `tap`
// (columnTap of the field's rows and y taps): the blurred brightness and neutral measures read
// back, divided by the blurred weight, or left undivided where that weight is at most 1e-4.
// Pure; safe from any thread while `rows` is not being written.
inline ContextMeasures contextAt(LevelRows const& rows, ColumnTap const& tap, int fx) noexcept {
    V3 const v = readColumn(rows, tap, fx);
    float const d = v.b > 0.0001f ? v.b : 1.0f;
    return ContextMeasures{v.r / d, v.g / d};
}

// The context measures of contextAt for the n columns from fx (fx + n <= rows.width) of the
// frame row resolved in `tap`: the brightness into brightness[0..n) and, when `neutralShare`
// is not null, the neutral share into neutralShare[0..n); the same sums and divisions, a block
// at a time. `divisor` is scratch for n values.
inline void contextBlock(LevelRows const& rows, ColumnTap const& tap, int fx, int n,
                         float* brightness, float* neutralShare, float* divisor) noexcept {
    float const w0 = tap.weights.w[0];
    float const w1 = tap.weights.w[1];
    float const w2 = tap.weights.w[2];
    float const w3 = tap.weights.w[3];
    auto rowsOf = [&](Channel const& c, float const*(&r)[4]) {
        float const* d = c.data() + fx;
        for (std::size_t k = 0; k < 4; ++k)
            r[k] = d + tap.offset[k];
    };
    float const* a[4];
    rowsOf(rows.c2, a);
    // The divisor first, then the divisions: loops that each stay vectorised.
    for (int j = 0; j < n; ++j) {
        float const weight = w0 * a[0][j] + w1 * a[1][j] + w2 * a[2][j] + w3 * a[3][j];
        divisor[j] = weight > 0.0001f ? weight : 1.0f;
    }
    float const* b[4];
    rowsOf(rows.c0, b);
    for (int j = 0; j < n; ++j)
        brightness[j] = (w0 * b[0][j] + w1 * b[1][j] + w2 * b[2][j] + w3 * b[3][j]) / divisor[j];
    if (neutralShare == nullptr) return;
    float const* g[4];
    rowsOf(rows.c1, g);
    for (int j = 0; j < n; ++j)
        neutralShare[j] = (w0 * g[0][j] + w1 * g[1][j] + w2 * g[2][j] + w3 * g[3][j]) / divisor[j];
}

// The whole measurement on the frame's W x H linear pixels: the level-1 plane, reduced to the
// level of `band` (at least 1) with extend boundaries, blurred with the band's sigmas at
// truncation 4 and resampled along x into `field`, ready to be read back per frame pixel with
// contextAt. When `spent` is given, it receives the reduced planes (level 1 first, as many as
// the band's level) for their memory to be used again; otherwise every intermediate plane is
// released. Polls `abort` between stages; throws Cancelled, or the blur's kernel errors.
void measureContext(Pixel const* linear, Rect const& frame, Rect const& picture, Look const& look,
                    GlowBand const& band, std::function<bool()> const& abort, RenderThreads threads,
                    ContextField& field, std::vector<Plane3>* spent = nullptr);

// Pass A and the same measurement, with the decoding, the level-1 plane and (when the band's
// level is 2 or more) level 2 in one row pass: row operation j decodes the frame rows under
// level-2 row j (four rows, those inside the frame) of `source` into `linear` (W x H, see
// decodeRow), builds the level-1 rows from them while they are at hand and halves those into
// level-2 row j (row j of level 1 from frame rows 2j and 2j + 1 when the band's level is 1).
// `linear` and `field` end as decodeFrame and measureContext would leave them.
void decodeAndMeasureContext(Image const& source, Rect const& frame, Rect const& picture,
                             Look const& look, GlowBand const& band,
                             std::function<bool()> const& abort, RenderThreads threads,
                             Pixel* linear, ContextField& field,
                             std::vector<Plane3>* spent = nullptr);

} // namespace corvane
