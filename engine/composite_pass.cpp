#include "engine/composite_pass.h"

#include <algorithm>

#include "engine/pass_kernels.h"

namespace corvane {

void compositeRows(CompositeInputs const& in, Pixel* result, int firstRow, int endRow,
                   SimdLevel level) {
    passKernels(level).compositeRows(in, result, firstRow, endRow);
}

int compositeRunRows(int rows) noexcept {
    return std::clamp(rows / 64, 1, 32);
}

void compositeWindow(CompositeInputs const& in, Pixel* result, std::function<bool()> const& abort,
                     RenderThreads threads) {
    auto const rows = static_cast<int>(height(in.window));
    int const perRun = compositeRunRows(rows);
    int const runs = (rows + perRun - 1) / perRun;
    runRowPass(
        runs,
        [&](int q) {
            int const first = q * perRun;
            compositeRows(in, result, first, std::min(rows, first + perRun), threads.level);
        },
        abort, threads);
}

} // namespace corvane
