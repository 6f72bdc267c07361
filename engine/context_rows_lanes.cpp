// contextLevelRow on the lanes of one instruction-set level (see engine/lane_rows.h).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/finite.h"
#include "base/scalar_math.h"
#include "base/simd.h"
#include "engine/lane_rows.h"
#include "look/light.h"
#include "look/measures_lanes.h"

namespace corvane::CORVANE_LEVEL {

namespace {

using simd::F;
using simd::M;
using simd::splat;

// neutralBright is exactly +0 where the exposure ramp of its gate is 0: at stops(e) at or below
// neutralGate - gateWidth / 2, with e = min(brightness, 1e6) of the clamped colour. Every e
// below the floor returned here is certainly there: the floor lies 1e-4 (relative) under the
// ramp's edge, far more than the rounding of e / 0.18 and of log2f. 0 when no floor is safe.
float neutralFloor(Look const& look) noexcept {
    float const halfWidth = 0.5f * look.gateWidth;
    float const low = look.neutralGate - halfWidth;
    if (!isFinite(low) || low < -100.0f) return 0.0f;
    if (low > 64.0f) return 2e6f; // above every e, which stops at 1e6
    return static_cast<float>(double{0.18f} * corvane::scalar::exp2(double{low}) * (1.0 - 1e-4));
}

// The three measures of the context level for a run of frame pixels.
struct Run {
    static constexpr int size = 128;
    alignas(32) float brightness[size];
    alignas(32) float neutral[size];
    alignas(32) float weight[size];
};

// Measures 0 for the pixels from `from` to `to` of a run.
void clearRun(Run& run, int from, int to) noexcept {
    for (int i = from; i < to; ++i) {
        run.brightness[i] = 0.0f;
        run.neutral[i] = 0.0f;
        run.weight[i] = 0.0f;
    }
}

// Measures of the n linear pixels `p` (n <= Run::size) into `out`, a register at a time: the
// brightness (negative channels as 0, capped at 1e6) times alpha, `neutralBright`, and alpha
// clamped to [0, 1], with the scalar operations in the same order; neutralBright is called
// only for pixels that can pass its gate. Pixels from `inFrom` to `inTo` lie in the picture;
// the others measure 0.
void measureRun(Pixel const* p, int n, int inFrom, int inTo, Look const& look, float floor,
                Run& out) noexcept {
    constexpr int n4 = simd::lanes;
    alignas(32) float padded[4 * n4];
    for (int i = 0; i < n; i += n4) {
        int const count = std::min(n4, n - i);
        float const* in = &p[i].r;
        if (count < n4) {
            std::memset(padded, 0, sizeof padded);
            std::memcpy(padded, p + i, static_cast<std::size_t>(count) * sizeof(Pixel));
            in = padded;
        }
        F r, g, b, a;
        simd::loadPixels(in, r, g, b, a);
        F const zero = simd::zero();
        F const cap = splat(1000000.0f);
        simd::C const own{simd::max(r, zero), simd::max(g, zero), simd::max(b, zero)};
        simd::store(out.brightness + i, simd::min(brightness(own), cap) * a);
        simd::store(out.weight + i, simd::min(splat(1.0f), simd::max(zero, a)));
        // neutralBright's own clamp and cap, for the gate test.
        simd::C const clamped{simd::max(zero, r), simd::max(zero, g), simd::max(zero, b)};
        F const e = simd::min(brightness(clamped), cap);
        M const dark = (e < splat(floor)) | !(a > zero);
        simd::store(out.neutral + i, zero);
        if (!simd::all(dark)) {
            int const darkLanes = simd::bitsOf(dark);
            for (int k = std::max(0, inFrom - i); k < std::min(count, inTo - i); ++k)
                if ((darkLanes & (1 << k)) == 0) out.neutral[i + k] = neutralBright(p[i + k], look);
        }
    }
    clearRun(out, 0, inFrom);
    clearRun(out, inTo, n);
}

} // namespace

void contextLevelRow(Pixel const* linear, Rect const& frame, Rect const& picture, Look const& look,
                     Plane3& target, int j) {
    std::int64_t const w = width(frame);
    std::int64_t const h = height(frame);
    float const floor = neutralFloor(look);
    // Frame rows 2j and 2j + 1 (the last row repeated on an odd height), and whether they lie
    // in the picture; the picture's columns as frame columns.
    std::int64_t const rows[2] = {2 * std::int64_t{j}, std::min(2 * std::int64_t{j} + 1, h - 1)};
    bool inPicture[2];
    for (int k = 0; k < 2; ++k) {
        std::int64_t const q = frame.y1 + rows[k];
        inPicture[k] = q >= picture.y1 && q < picture.y2;
    }
    std::int64_t const pictureFrom = std::int64_t{picture.x1} - frame.x1;
    std::int64_t const pictureTo = std::int64_t{picture.x2} - frame.x1;
    std::size_t const rowStart =
        static_cast<std::size_t>(j) * static_cast<std::size_t>(target.width);
    Run run[2];
    constexpr int perRun = Run::size / 2;
    for (std::int64_t i0 = 0; i0 < target.width; i0 += perRun) {
        int const samples = static_cast<int>(std::min<std::int64_t>(perRun, target.width - i0));
        std::int64_t const c0 = 2 * i0;
        int const columns = static_cast<int>(std::min<std::int64_t>(2 * samples, w - c0));
        int const inFrom = static_cast<int>(std::clamp<std::int64_t>(pictureFrom - c0, 0, columns));
        int const inTo = static_cast<int>(std::clamp<std::int64_t>(pictureTo - c0, 0, columns));
        int const distinctRows = rows[1] == rows[0] ? 1 : 2;
        for (int k = 0; k < distinctRows; ++k) {
            Pixel const* p = linear + static_cast<std::size_t>(rows[k] * w + c0);
            if (inPicture[k])
                measureRun(p, columns, inFrom, inTo, look, floor, run[k]);
            else
                clearRun(run[k], 0, columns);
        }
        Run const& lower = run[0];
        Run const& upper = run[distinctRows - 1];
        for (int s = 0; s < samples; ++s) {
            int const a = 2 * s;
            int const b = std::min(a + 1, columns - 1); // the last frame column repeated
            std::size_t const at = rowStart + static_cast<std::size_t>(i0 + s);
            target.c0[at] = 0.25f * ((lower.brightness[a] + lower.brightness[b]) +
                                     (upper.brightness[a] + upper.brightness[b]));
            target.c1[at] = 0.25f * ((lower.neutral[a] + lower.neutral[b]) +
                                     (upper.neutral[a] + upper.neutral[b]));
            target.c2[at] =
                0.25f * ((lower.weight[a] + lower.weight[b]) + (upper.weight[a] + upper.weight[b]));
        }
    }
}

} // namespace corvane::CORVANE_LEVEL
