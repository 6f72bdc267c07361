// The CPU render of one frame of the effect.
#pragma once

#include <cstdint>
#include <functional>

#include "base/image.h"
#include "base/simd_level.h"
#include "engine/parallel.h"
#include "look/params.h"

namespace corvane {

// Renders the effect for `window` (output pixel coordinates) of the frame described by
// `geometry`, reading `source` and writing `output` inside the window clipped to the output's
// bounds, and nowhere else. Both images must pass `validate` and hold four floats per pixel.
// `params` is sanitised here. Identity parameter sets copy the source (pixels outside it
// become (0, 0, 0, 0)); every other set runs the glow path, which needs the whole frame inside
// the source. Window and frame are each limited to 2^27 pixels. `abort` is polled between rows
// and stages on the calling thread only; an empty function never cancels.
//
// Throws std::invalid_argument for bad images or geometry, std::runtime_error for budget,
// incomplete-source and oversized-glow failures, Cancelled when `abort` answers true, and
// passes on allocation and thread-start failures. The output is written only after the last
// abort check, by a write-out that cannot fail (it copies on the calling thread when workers
// cannot be started), so a call that throws leaves it untouched and one that returns has
// written the whole window. Every row pass of a call runs on one set of at most seven workers,
// started by its first parallel pass and joined before it returns or throws. Keeps no state
// between calls but the process-wide cache of working memory (engine/page_memory.h), from
// which concurrent calls never get the same block; may run for several frames at once.
void renderCPU(Image const& source, Image const& output, Rect window, Geometry geometry,
               Params params, std::function<bool()> abort);

// The same render with every row pass (the pyramid filters' and the write-out's included) on
// the given hardware thread count and worker starter instead of the machine's. For tests and
// benchmarks that fix the number of participants.
void renderCPU(Image const& source, Image const& output, Rect window, Geometry geometry,
               Params params, std::function<bool()> abort, PassThreads const& threads);

// The same render on the instruction-set level `level` (the best one this processor runs when
// it cannot run `level`) instead of the process's own. Every level gives the same bits; tests
// and benchmarks compare them.
void renderCPU(Image const& source, Image const& output, Rect window, Geometry geometry,
               Params params, std::function<bool()> abort, PassThreads const& threads,
               SimdLevel level);

// The most pixels a render window, and on the glow path the frame, may hold: 2^27.
inline constexpr std::int64_t renderPixelBudget = std::int64_t{1} << 27;

} // namespace corvane
