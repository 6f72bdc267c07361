// How the row passes of one render get their threads.
#pragma once

#include <functional>

#include "base/simd_level.h"
#include "engine/parallel.h"
#include "engine/pyramid.h"

namespace corvane {

// The machine's own threads (read at the start of every pass) when `fixed` is null, otherwise
// the given hardware thread count and worker starter, which tests and benchmarks use to run a
// render with a chosen number of participants. Non-owning; `fixed` must outlive the passes.
// `level` is the instruction-set level of the per-pixel kernels (the process's own unless a
// test or benchmark pins one).
struct RenderThreads {
    PassThreads const* fixed = nullptr;
    SimdLevel level = processSimdLevel();
};

// Runs `body(i)` for every row index i in [0, rows) through `parallel` with `abort`, on the
// threads `threads` names. Same guarantees and exceptions as `parallel`.
template <class F>
void runRowPass(int rows, F body, std::function<bool()> const& abort, RenderThreads threads) {
    if (threads.fixed != nullptr)
        parallel(rows, body, abort, *threads.fixed);
    else
        parallel(rows, body, abort);
}

// The pyramid filters with their passes on the threads `threads` names; otherwise exactly
// `downsample`, `blur` and `resampleRows`.
inline void downsampleOn(RenderThreads threads, Plane3 const& source, Plane3& target, int boundary,
                         std::function<bool()> const& abort) {
    if (threads.fixed != nullptr)
        downsample(source, target, boundary, abort, *threads.fixed);
    else
        downsample(source, target, boundary, abort);
}

inline void blurOn(RenderThreads threads, Plane3 const& source, Plane3& target, Plane3& scratch,
                   float sigmaX, float sigmaY, int boundary, std::function<bool()> const& abort,
                   float truncation) {
    if (threads.fixed != nullptr)
        blur(source, target, scratch, sigmaX, sigmaY, boundary, abort, truncation, *threads.fixed);
    else
        blur(source, target, scratch, sigmaX, sigmaY, boundary, abort, truncation);
}

inline void resampleRowsOn(RenderThreads threads, Plane3 const& level, LevelTaps const& tapsX,
                           LevelRows& rows, std::function<bool()> const& abort) {
    if (threads.fixed != nullptr)
        resampleRows(level, tapsX, rows, abort, *threads.fixed);
    else
        resampleRows(level, tapsX, rows, abort);
}

} // namespace corvane
