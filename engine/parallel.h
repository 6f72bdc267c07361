// Row-parallel passes with cancellation: every engine pass over rows runs through `parallel`.
#pragma once

#include "engine/cancelled.h"

#include <functional>
#include <memory>
#include <thread>
#include <type_traits>

namespace corvane {

// Non-owning reference to a row operation callable as `f(int row)`; valid while `f` lives.
class RowBody {
public:
    template <class F>
    requires(!std::is_same_v<std::remove_cv_t<F>, RowBody>) explicit RowBody(F& f) noexcept
        : object_(&f), call_(&invoke<F>) {}

    void operator()(int row) const { call_(object_, row); }

private:
    template <class F>
    static void invoke(void* object, int row) {
        (*static_cast<F*>(object))(row);
    }

    void* object_;
    void (*call_)(void*, int);
};

// Throws `Cancelled` when `abort` has a target and it returns true; otherwise returns.
void checkAbort(std::function<bool()> const& abort);

// Starts a thread that runs `work` and returns it; throws when no thread can be started.
using WorkerStart = std::function<std::thread(std::function<void()> work)>;

class WorkerCrew;

// What a pass may use: the hardware thread count it plans with (what
// std::thread::hardware_concurrency() reports) and the way it starts a worker (empty: a plain
// std::thread). A custom starter must run `work` exactly once on the thread it returns.
// When `crew` is set the pass runs on that crew's workers instead, and the crew's own count
// and starter apply.
struct PassThreads {
    unsigned hardwareConcurrency = 0;
    WorkerStart startWorker;
    WorkerCrew* crew = nullptr;
};

// Runs `body(i)` once for every i in [0, rows) unless the pass ends early. Passes of fewer than
// 32 rows, or with fewer than 2 hardware threads, run on the calling thread with an abort check
// before each row. Otherwise the calling thread and min(P, 8) - 1 workers take rows one at a
// time: workers freshly started for the pass and joined at its end, or the parked workers of
// `threads.crew`. Only the calling thread polls `abort` (an empty function never aborts).
// A true abort throws `Cancelled`; the first exception raised on any thread is rethrown on the
// calling thread once every worker has left the pass (and, without a crew, been joined), and
// rows not yet taken then never run. A worker that cannot be started ends the pass with that
// failure after the workers already started have been stopped and joined. A parallel pass
// checks `abort` once more after all rows are done. `body` must be safe to call concurrently
// for different rows and must not depend on the order of rows.
void runRows(int rows, RowBody body, std::function<bool()> const& abort,
             PassThreads const& threads);

// Workers kept for the row passes of one render, so that a pass wakes them instead of starting
// threads: the first parallel pass starts min(P, 8) - 1 of them with the given starter (P the
// given hardware thread count), between passes they wait without spinning, and destruction
// stops and joins them. A failed start stops and joins the workers started so far and fails
// that pass; the next parallel pass tries again. Passes on one crew must come from one thread
// at a time. Not copyable.
class WorkerCrew {
public:
    explicit WorkerCrew(PassThreads const& threads);
    ~WorkerCrew();
    WorkerCrew(WorkerCrew const&) = delete;
    WorkerCrew& operator=(WorkerCrew const&) = delete;

    // runRows on this crew's workers.
    void run(int rows, RowBody body, std::function<bool()> const& abort);

    // Workers currently started and not yet joined.
    int workers() const noexcept;

private:
    friend void runRows(int rows, RowBody body, std::function<bool()> const& abort,
                        PassThreads const& threads);
    // `onePass`: workers for a single pass, which return as soon as they have left it.
    WorkerCrew(PassThreads const& threads, bool onePass);

    struct State;
    std::unique_ptr<State> state_;
};

// `runRows` with the machine's own hardware thread count, read at the start of every pass.
template <class F>
void parallel(int rows, F body, std::function<bool()> const& abort) {
    runRows(rows, RowBody(body), abort, PassThreads{std::thread::hardware_concurrency(), {}});
}

// `runRows` with a given hardware thread count and worker starter.
template <class F>
void parallel(int rows, F body, std::function<bool()> const& abort, PassThreads const& threads) {
    runRows(rows, RowBody(body), abort, threads);
}

} // namespace corvane
