// How the row passes of one render get their threads.
#pragma once

#include <functional>

#include "engine/parallel.h"

namespace corvane {

// The machine's own threads (read at the start of every pass) when `fixed` is null, otherwise
// the given hardware thread count and worker starter, which tests and benchmarks use to run a
// render with a chosen number of participants. Non-owning; `fixed` must outlive the passes.
struct RenderThreads {
    PassThreads const* fixed = nullptr;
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

} // namespace corvane
