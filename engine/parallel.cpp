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

// The shared state of one parallel pass; lives on the calling thread's stack until every
// worker has been joined.
struct Pass {
    Pass(int rowCount, RowBody rowBody) : rows(rowCount), body(rowBody) {}

    int const rows;
    RowBody const body;
    // 64 bits so that the one extra fetch per participant past the end can never wrap.
    std::atomic<std::int64_t> next{0};
    std::atomic<bool> stop{false};
    std::atomic<int> finished{0};
    std::exception_ptr error;
    std::mutex lock;
    std::condition_variable wake;

    // Hands out the next row; false once every row has been handed out.
    bool take(int& row) {
        std::int64_t const i = next.fetch_add(1);
        if (i >= rows) return false;
        row = static_cast<int>(i);
        return true;
    }

    // Keeps the first exception of the pass and tells every participant to stop.
    // Must be called from inside a catch handler.
    void record() {
        std::lock_guard<std::mutex> guard(lock);
        if (!error) error = std::current_exception();
        stop.exchange(true);
    }

    // The loop of a started worker; never calls the abort callback.
    void work() noexcept {
        try {
            int row = 0;
            while (!stop.load() && take(row))
                body(row);
        } catch (...) {
            record();
        }
        finished.fetch_add(1);
        wake.notify_one();
    }
};

std::thread startThread(WorkerStart const& start, std::function<void()> work) {
    if (start) return start(std::move(work));
    return std::thread(std::move(work));
}

} // namespace

void checkAbort(std::function<bool()> const& abort) {
    if (abort && abort()) throw Cancelled{};
}

void runRows(int rows, RowBody body, std::function<bool()> const& abort,
             PassThreads const& threads) {
    unsigned const p = threads.hardwareConcurrency;
    if (p < 2 || rows < minParallelRows) {
        for (int i = 0; i < rows; ++i) {
            checkAbort(abort);
            body(i);
        }
        return;
    }

    int const workers = static_cast<int>(std::min(p, maxParticipants)) - 1;
    Pass pass(rows, body);
    std::array<std::thread, maxParticipants - 1> started;
    int count = 0;
    auto joinStarted = [&] {
        for (int k = 0; k < count; ++k) {
            if (started[static_cast<std::size_t>(k)].joinable())
                started[static_cast<std::size_t>(k)].join();
        }
    };

    try {
        for (; count < workers; ++count)
            started[static_cast<std::size_t>(count)] =
                startThread(threads.startWorker, [&pass] { pass.work(); });
    } catch (...) {
        pass.stop.exchange(true);
        joinStarted();
        throw;
    }

    try {
        int row = 0;
        while (!pass.stop.load()) {
            checkAbort(abort);
            if (!pass.take(row)) break;
            body(row);
        }
        while (pass.finished.load() < count) {
            checkAbort(abort);
            std::unique_lock<std::mutex> guard(pass.lock);
            pass.wake.wait_for(guard, std::chrono::milliseconds(2),
                               [&pass, count] { return pass.finished.load() >= count; });
        }
    } catch (...) {
        pass.record();
    }

    pass.stop.exchange(true);
    joinStarted();
    if (pass.error) std::rethrow_exception(pass.error);
    checkAbort(abort);
}

} // namespace corvane
