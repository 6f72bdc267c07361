#include "engine/parallel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <utility>

namespace corvane {
namespace {

constexpr int minParallelRows = 32;
constexpr unsigned maxParticipants = 8;

std::thread startThread(WorkerStart const& start, std::function<void()> work) {
    if (start) return start(std::move(work));
    return std::thread(std::move(work));
}

void runSequentially(int rows, RowBody body, std::function<bool()> const& abort) {
    for (int i = 0; i < rows; ++i) {
        checkAbort(abort);
        body(i);
    }
}

// The shared state of one parallel pass; lives on the calling thread's stack until every
// worker that joined the pass has left it. `open`, `joined`, `left` and `error` are guarded by
// the crew's lock.
struct Pass {
    Pass(int rowCount, RowBody rowBody) : rows(rowCount), body(rowBody) {}

    int const rows;
    RowBody const body;
    // 64 bits so that the one extra fetch per participant past the end can never wrap.
    std::atomic<std::int64_t> next{0};
    std::atomic<bool> stop{false};
    bool open = true; // workers may still join
    int joined = 0;   // workers that joined the pass
    int left = 0;     // workers that have left it again
    std::exception_ptr error;

    // Hands out the next row; false once every row has been handed out.
    bool take(int& row) {
        std::int64_t const i = next.fetch_add(1);
        if (i >= rows) return false;
        row = static_cast<int>(i);
        return true;
    }
};

} // namespace

void checkAbort(std::function<bool()> const& abort) {
    if (abort && abort()) throw Cancelled{};
}

struct WorkerCrew::State {
    State(PassThreads const& t, bool onePass)
        : hardware(t.hardwareConcurrency), start(t.startWorker), single(onePass) {}

    unsigned const hardware;
    WorkerStart const start;
    // Workers of a single pass: each leaves as soon as it has left its pass (or found it over).
    bool const single;
    // Written only by the thread that runs the passes.
    std::array<std::thread, maxParticipants - 1> threads;
    std::atomic<int> started{0};

    std::mutex lock;
    std::condition_variable wake; // for the workers: a new pass, or quit
    std::condition_variable gone; // for the calling thread: a worker left the pass
    // Guarded by `lock`.
    Pass* current = nullptr;
    std::uint64_t generation = 0;
    bool quit = false;

    int wanted() const noexcept {
        return static_cast<int>(std::min(hardware, maxParticipants)) - 1;
    }

    // Keeps the first exception of the pass and tells every participant to stop.
    // Must be called from inside a catch handler.
    void record(Pass& pass) {
        std::lock_guard<std::mutex> guard(lock);
        if (!pass.error) pass.error = std::current_exception();
        pass.stop.exchange(true);
    }

    // Takes rows of `pass` until none is left or the pass stops; never calls the abort.
    void work(Pass& pass) noexcept {
        try {
            int row = 0;
            while (!pass.stop.load() && pass.take(row))
                pass.body(row);
        } catch (...) {
            record(pass);
        }
    }

    // A worker: joins each pass published while it waits, as long as the pass is open; a worker
    // of a single pass returns after that pass.
    void park() noexcept {
        std::uint64_t seen = 0;
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            wake.wait(guard, [&] { return quit || generation != seen; });
            if (quit) return;
            seen = generation;
            Pass* const pass = current;
            if (pass != nullptr && pass->open) {
                ++pass->joined;
                guard.unlock();
                work(*pass);
                guard.lock();
                ++pass->left;
                gone.notify_all();
            }
            if (single) return;
        }
    }

    // Closes `pass` to workers and waits, without polling any abort, until every worker that
    // joined it has left.
    void drain(Pass& pass) noexcept {
        std::unique_lock<std::mutex> guard(lock);
        pass.open = false;
        gone.wait(guard, [&] { return pass.left >= pass.joined; });
        current = nullptr;
    }

    // Stops and joins every started worker.
    void stopAll() noexcept {
        {
            std::lock_guard<std::mutex> guard(lock);
            quit = true;
        }
        wake.notify_all();
        int const n = started.load();
        for (int k = 0; k < n; ++k) {
            std::thread& t = threads[static_cast<std::size_t>(k)];
            if (t.joinable()) t.join();
        }
        started.store(0);
        std::lock_guard<std::mutex> guard(lock);
        quit = false;
    }

    void run(int rows, RowBody body, std::function<bool()> const& abort) {
        if (hardware < 2 || rows < minParallelRows) {
            runSequentially(rows, body, abort);
            return;
        }
        Pass pass(rows, body);
        {
            std::lock_guard<std::mutex> guard(lock);
            current = &pass;
            ++generation;
        }
        wake.notify_all();

        try {
            for (int k = started.load(); k < wanted(); k = started.load()) {
                threads[static_cast<std::size_t>(k)] = startThread(start, [this] { park(); });
                started.store(k + 1);
            }
        } catch (...) {
            pass.stop.exchange(true);
            drain(pass);
            stopAll();
            throw;
        }

        try {
            int row = 0;
            while (!pass.stop.load()) {
                checkAbort(abort);
                if (!pass.take(row)) break;
                body(row);
            }
            std::unique_lock<std::mutex> guard(lock);
            pass.open = false;
            while (pass.left < pass.joined) {
                guard.unlock();
                checkAbort(abort);
                guard.lock();
                gone.wait_for(guard, std::chrono::milliseconds(2),
                              [&pass] { return pass.left >= pass.joined; });
            }
        } catch (...) {
            record(pass);
        }

        pass.stop.exchange(true);
        drain(pass);
        if (pass.error) std::rethrow_exception(pass.error);
        checkAbort(abort);
    }
};

WorkerCrew::WorkerCrew(PassThreads const& threads) : WorkerCrew(threads, false) {}

WorkerCrew::WorkerCrew(PassThreads const& threads, bool onePass)
    : state_(std::make_unique<State>(threads, onePass)) {}

WorkerCrew::~WorkerCrew() {
    state_->stopAll();
}

void WorkerCrew::run(int rows, RowBody body, std::function<bool()> const& abort) {
    state_->run(rows, body, abort);
}

int WorkerCrew::workers() const noexcept {
    return state_->started.load();
}

void runRows(int rows, RowBody body, std::function<bool()> const& abort,
             PassThreads const& threads) {
    if (threads.crew != nullptr) {
        threads.crew->run(rows, body, abort);
        return;
    }
    if (threads.hardwareConcurrency < 2 || rows < minParallelRows) {
        runSequentially(rows, body, abort);
        return;
    }
    WorkerCrew crew(threads, true);
    crew.run(rows, body, abort);
}

} // namespace corvane
