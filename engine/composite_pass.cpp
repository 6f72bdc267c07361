/*
 * Splits the window's rows into runs for runRowPass and hands each run to the composite kernel of
 * the chosen SIMD level.
 */
#include "engine/composite_pass.h"

#include <algorithm>

#include "engine/pass_kernels.h"

namespace corvane {

void compositeRows(CompositeInputs const& in, Pixel* result, int firstRow, int endRow,
                   SimdLevel level) {
    passKernels(level).compositeRows(in, result, firstRow, endRow);
}

int compositeRunRows(int rows) noexcept {
    // The lower bound matters below 64 rows, where the quotient is 0 and compositeWindow would
    // divide by it.
    return std::clamp(rows / 64, 1, 32);
}

void compositeWindow(CompositeInputs const& in, Pixel* result, std::function<bool()> const& abort,
                     RenderThreads threads) {
    auto const rows = static_cast<int>(height(in.window));
    int const perRun = compositeRunRows(rows);
    int const shortRun = std::max(1, perRun / 4);
    int const tail = std::min(rows, 8 * perRun); // the rows of the short runs, at the end
    int const head = rows - tail;
    int const longRuns = (head + perRun - 1) / perRun;
    int const shortRuns = (tail + shortRun - 1) / shortRun;
    runRowPass(
        longRuns + shortRuns,
        [&](int q) {
            int const first = q < longRuns ? q * perRun : head + (q - longRuns) * shortRun;
            // With 1080 rows, perRun is 16, head 952 and longRuns 60; the last long run stops at
            // head, covering only 944 to 952, so no row is composited twice.
            int const end =
                std::min(q < longRuns ? head : rows, first + (q < longRuns ? perRun : shortRun));
            compositeRows(in, result, first, end, threads.level);
        },
        abort, threads);
}

} // namespace corvane
