#include "engine/parallel.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Returns after at least `span`, yielding meanwhile. Windows sleeps whole milliseconds or not at
// all, so a sleep_for of some microseconds may return at once; rows that must take their time
// wait here instead.
void hold(std::chrono::microseconds span) {
    auto const end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
}

// Set on a worker thread by a row operation that is about to throw.
thread_local bool threwHere = false;

// Starts real threads for a pass and counts them: attempts, threads that returned from their
// loop, and whether a thread that threw has finished. Start number `failAt` (0-based) throws.
struct Workers {
    std::atomic<int> attempts{0};
    std::atomic<int> exited{0};
    std::atomic<bool> throwerExited{false};
    int failAt = -1;
    bool failWithBadAlloc = false;

    PassThreads on(unsigned hardware) {
        return PassThreads{hardware, [this](std::function<void()> work) {
                               int const index = attempts.fetch_add(1);
                               if (index == failAt) {
                                   if (failWithBadAlloc) throw std::bad_alloc();
                                   throw std::system_error(std::make_error_code(
                                       std::errc::resource_unavailable_try_again));
                               }
                               return std::thread([this, w = std::move(work)] {
                                   w();
                                   if (threwHere) throwerExited = true;
                                   exited.fetch_add(1);
                               });
                           }};
    }
};

// How often each row ran; written by the row operations, read after the pass.
struct RowLog {
    explicit RowLog(int rows) : runs(static_cast<std::size_t>(rows)) {}
    std::vector<std::atomic<int>> runs;
    void ran(int row) { runs[static_cast<std::size_t>(row)].fetch_add(1); }
    int count(int row) const { return runs[static_cast<std::size_t>(row)].load(); }
    int total() const {
        int sum = 0;
        for (auto const& r : runs)
            sum += r.load();
        return sum;
    }
};

// Waits (bounded, so a fault cannot hang the suite) until `flag` is true; false on time-out.
bool waitFor(std::atomic<bool> const& flag) {
    auto const until = std::chrono::steady_clock::now() + 10s;
    while (!flag.load()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(50us);
    }
    return true;
}

struct ModeCase {
    int rows;
    unsigned hardware;
    int workers; // threads the pass must start
};

TEST(Parallel, RunsEveryRowOnceWithTheRightNumberOfWorkers) {
    std::vector<ModeCase> const cases = {
        {0, 64, 0},   {1, 64, 0},   {31, 64, 0},  {32, 64, 7},  {32, 2, 1},   {33, 3, 2},
        {1000, 8, 7}, {1000, 9, 7}, {1000, 5, 4}, {1000, 1, 0}, {1000, 0, 0}, {-3, 64, 0},
    };
    for (ModeCase const& c : cases) {
        SCOPED_TRACE("rows " + std::to_string(c.rows) + ", hardware " + std::to_string(c.hardware));
        Workers workers;
        int const n = c.rows > 0 ? c.rows : 0;
        RowLog log(n);
        std::mutex idLock;
        std::set<std::thread::id> ids;
        parallel(
            c.rows,
            [&](int row) {
                log.ran(row);
                std::lock_guard<std::mutex> guard(idLock);
                ids.insert(std::this_thread::get_id());
            },
            {}, workers.on(c.hardware));
        EXPECT_EQ(workers.attempts.load(), c.workers);
        EXPECT_EQ(workers.exited.load(), c.workers);
        EXPECT_LE(ids.size(), static_cast<std::size_t>(c.workers) + 1);
        if (c.workers == 0 && n > 0) {
            EXPECT_EQ(ids.size(), 1u);
            EXPECT_EQ(*ids.begin(), std::this_thread::get_id());
        }
        for (int row = 0; row < n; ++row)
            ASSERT_EQ(log.count(row), 1) << "row " << row;
    }
}

TEST(Parallel, MachineDefaultUsesAtMostEightThreads) {
    int const rows = 400;
    RowLog log(rows);
    std::mutex idLock;
    std::set<std::thread::id> ids;
    parallel(rows,
             [&](int row) {
                 std::this_thread::sleep_for(100us);
                 log.ran(row);
                 std::lock_guard<std::mutex> guard(idLock);
                 ids.insert(std::this_thread::get_id());
             },
             {});
    unsigned const hardware = std::max(1u, std::thread::hardware_concurrency());
    EXPECT_LE(ids.size(), std::min(hardware, 8u));
    for (int row = 0; row < rows; ++row)
        ASSERT_EQ(log.count(row), 1);
}

TEST(Parallel, SequentialAbortStopsBeforeTheNextRow) {
    for (unsigned hardware : {0u, 1u, 64u}) {
        int const rows = hardware > 1 ? 20 : 100; // sequential either way
        RowLog log(rows);
        int checks = 0;
        auto abort = [&] { return ++checks > 7; };
        EXPECT_THROW(parallel(
                         rows, [&](int row) { log.ran(row); }, abort, PassThreads{hardware, {}}),
                     Cancelled);
        for (int row = 0; row < rows; ++row)
            EXPECT_EQ(log.count(row), row < 7 ? 1 : 0);
    }
}

TEST(Parallel, AbortMidPassJoinsEveryWorkerAndLeavesLaterRowsUnrun) {
    int const rows = 20000;
    RowLog log(rows);
    Workers workers;
    std::atomic<int> started{0};
    auto abort = [&] { return started.load() >= 40; };
    EXPECT_THROW(parallel(
                     rows,
                     [&](int row) {
                         started.fetch_add(1);
                         hold(200us);
                         log.ran(row);
                     },
                     abort, workers.on(64)),
                 Cancelled);
    EXPECT_EQ(workers.attempts.load(), 7);
    EXPECT_EQ(workers.exited.load(), 7);
    // Rows are handed out in order and every row handed out completes, so the rows that ran
    // are a prefix, each run once; the rest were never started.
    int const ran = log.total();
    EXPECT_GE(ran, 40);
    EXPECT_LT(ran, rows / 2);
    EXPECT_EQ(started.load(), ran);
    for (int row = 0; row < rows; ++row)
        ASSERT_EQ(log.count(row), row < ran ? 1 : 0);
}

TEST(Parallel, CallerPollsAbortWhileWaitingForWorkers) {
    // The only worker holds its row until the host has aborted, and the calling thread's rows
    // wait until the worker holds it. The abort turns true only once the calling thread has
    // run out of rows, so it must be seen while waiting for the worker, not after its join.
    Workers workers;
    int const rows = 40;
    std::atomic<bool> held{false};
    std::atomic<bool> aborted{false};
    std::atomic<bool> workerTimedOut{false};
    std::atomic<int> done{0};
    int lateChecks = 0;
    auto const caller = std::this_thread::get_id();
    auto abort = [&] {
        if (done.load() < rows - 1 || ++lateChecks < 2) return false;
        aborted = true;
        return true;
    };
    EXPECT_THROW(parallel(
                     rows,
                     [&](int) {
                         if (std::this_thread::get_id() == caller) {
                             waitFor(held);
                         } else if (!held.exchange(true)) {
                             if (!waitFor(aborted)) workerTimedOut = true;
                         }
                         done.fetch_add(1);
                     },
                     abort, workers.on(2)),
                 Cancelled);
    EXPECT_FALSE(workerTimedOut.load());
    EXPECT_EQ(workers.exited.load(), 1);
    EXPECT_EQ(done.load(), rows);
}

TEST(Parallel, OnlyTheCallingThreadPollsTheAbort) {
    // Workers take most of the rows; none of them may call the host's abort.
    Workers workers;
    auto const caller = std::this_thread::get_id();
    std::atomic<int> polls{0};
    std::atomic<int> foreignPolls{0};
    auto abort = [&] {
        polls.fetch_add(1);
        if (std::this_thread::get_id() != caller) foreignPolls.fetch_add(1);
        return false;
    };
    RowLog log(2000);
    parallel(
        2000,
        [&](int row) {
            std::this_thread::sleep_for(20us);
            log.ran(row);
        },
        abort, workers.on(8));
    EXPECT_EQ(workers.attempts.load(), 7);
    EXPECT_EQ(log.total(), 2000);
    EXPECT_GE(polls.load(), 1);
    EXPECT_EQ(foreignPolls.load(), 0);
}

TEST(Parallel, AbortAfterTheLastRowCancelsOnlyParallelPasses) {
    for (int rows : {31, 32, 200}) {
        for (unsigned hardware : {1u, 8u}) {
            SCOPED_TRACE("rows " + std::to_string(rows) + ", hardware " + std::to_string(hardware));
            std::atomic<int> done{0};
            auto abort = [&] { return done.load() == rows; };
            auto run = [&] {
                parallel(
                    rows, [&](int) { done.fetch_add(1); }, abort, PassThreads{hardware, {}});
            };
            bool const parallelMode = hardware >= 2 && rows >= 32;
            if (parallelMode)
                EXPECT_THROW(run(), Cancelled);
            else
                EXPECT_NO_THROW(run());
            EXPECT_EQ(done.load(), rows);
        }
    }
}

TEST(Parallel, WorkerExceptionReachesTheCallerAndBeatsALaterAbort) {
    // The calling thread holds its first row until row 5 has failed, so a worker takes row 5
    // unless the caller happened to take it first; such attempts are repeated.
    bool sawWorkerFailure = false;
    for (int attempt = 0; attempt < 50 && !sawWorkerFailure; ++attempt) {
        Workers workers;
        std::atomic<bool> row5Failed{false};
        std::atomic<bool> callerTookRow5{false};
        auto const caller = std::this_thread::get_id();
        // The host aborts, but only after the failing worker has recorded its error and left.
        auto abort = [&] { return workers.throwerExited.load(); };
        try {
            parallel(
                64,
                [&](int row) {
                    bool const onCaller = std::this_thread::get_id() == caller;
                    if (row == 5) {
                        row5Failed = true;
                        if (onCaller) {
                            callerTookRow5 = true;
                            throw std::logic_error("row 5 on the calling thread");
                        }
                        threwHere = true;
                        throw std::runtime_error("row 5 failed");
                    }
                    if (onCaller) {
                        waitFor(row5Failed);
                        std::atomic<bool> const& left = workers.throwerExited;
                        waitFor(left);
                    }
                },
                abort, workers.on(8));
            ADD_FAILURE() << "the pass returned normally";
        } catch (std::runtime_error const& e) {
            EXPECT_STREQ(e.what(), "row 5 failed");
            sawWorkerFailure = true;
        } catch (std::logic_error const&) {
            EXPECT_TRUE(callerTookRow5.load());
        } catch (Cancelled const&) {
            ADD_FAILURE() << "a later abort replaced the worker's failure";
        }
        EXPECT_EQ(workers.exited.load(), 7);
    }
    EXPECT_TRUE(sawWorkerFailure);
}

TEST(Parallel, FirstOfTwoWorkerFailuresWins) {
    // One worker fails once another holds a row; every other row fails only after the first
    // failing worker has left its loop, so its error was recorded first.
    Workers workers;
    std::atomic<bool> firstTaken{false};
    std::atomic<int> holding{0};
    std::atomic<int> seconds{0};
    auto const caller = std::this_thread::get_id();
    auto holdsRow = [&] {
        auto const until = std::chrono::steady_clock::now() + 10s;
        while (holding.load() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(50us);
    };
    try {
        parallel(
            64,
            [&](int) {
                std::atomic<bool> const& firstLeft = workers.throwerExited;
                if (std::this_thread::get_id() == caller) {
                    waitFor(firstLeft);
                    return;
                }
                if (!firstTaken.exchange(true)) {
                    holdsRow();
                    threwHere = true;
                    throw std::runtime_error("first");
                }
                holding.fetch_add(1);
                waitFor(firstLeft);
                seconds.fetch_add(1);
                throw std::runtime_error("second");
            },
            {}, workers.on(8));
        ADD_FAILURE() << "the pass returned normally";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "first");
    }
    EXPECT_GE(seconds.load(), 1);
    EXPECT_EQ(workers.exited.load(), 7);
}

TEST(Parallel, RowExceptionOnTheCallingThreadPropagates) {
    for (unsigned hardware : {1u, 8u}) {
        RowLog log(100);
        EXPECT_THROW(parallel(
                         100,
                         [&](int row) {
                             if (row == 3) throw std::out_of_range("row 3");
                             log.ran(row);
                         },
                         {}, PassThreads{hardware, {}}),
                     std::out_of_range);
        if (hardware == 1) {
            for (int row = 0; row < 100; ++row)
                EXPECT_EQ(log.count(row), row < 3 ? 1 : 0);
        }
    }
}

TEST(Parallel, FailedWorkerStartJoinsTheStartedWorkersAndPropagates) {
    for (bool badAlloc : {false, true}) {
        Workers workers;
        workers.failAt = 2;
        workers.failWithBadAlloc = badAlloc;
        RowLog log(10000);
        auto run = [&] {
            parallel(
                10000, [&](int row) { log.ran(row); }, {}, workers.on(8));
        };
        if (badAlloc)
            EXPECT_THROW(run(), std::bad_alloc);
        else
            EXPECT_THROW(run(), std::system_error);
        EXPECT_EQ(workers.attempts.load(), 3);
        EXPECT_EQ(workers.exited.load(), 2);
        for (int row = 0; row < 10000; ++row)
            ASSERT_LE(log.count(row), 1);
    }
}

TEST(Parallel, EmptyAbortNeverCancels) {
    std::atomic<int> done{0};
    parallel(
        500, [&](int) { done.fetch_add(1); }, std::function<bool()>{}, PassThreads{8, {}});
    EXPECT_EQ(done.load(), 500);
    EXPECT_NO_THROW(checkAbort({}));
    EXPECT_THROW(checkAbort([] { return true; }), Cancelled);
    EXPECT_NO_THROW(checkAbort([] { return false; }));
}

// ---------------------------------------------------------------------------------------------
// A crew: the workers of one render, parked between its passes.

// Every pass on a crew runs each row once, on the calling thread and at most seven workers,
// started once by the first parallel pass and parked, not ended, between passes; only the
// calling thread polls the abort. Destroying the crew ends and joins them.
TEST(Parallel, ACrewServesEveryPassWithTheWorkersItStartedOnce) {
    Workers workers;
    auto const caller = std::this_thread::get_id();
    std::atomic<int> foreignPolls{0};
    auto abort = [&] {
        if (std::this_thread::get_id() != caller) foreignPolls.fetch_add(1);
        return false;
    };
    std::mutex idLock;
    std::set<std::thread::id> ids;
    {
        WorkerCrew crew(workers.on(64));
        PassThreads const onCrew{0, {}, &crew};
        std::array<int, 6> const sizes = {0, 10, 31, 32, 100, 1000};
        for (int pass = 0; pass < 60; ++pass) {
            int const rows = sizes[static_cast<std::size_t>(pass % 6)];
            RowLog log(rows);
            parallel(
                rows,
                [&](int row) {
                    log.ran(row);
                    std::lock_guard<std::mutex> guard(idLock);
                    ids.insert(std::this_thread::get_id());
                },
                abort, onCrew);
            for (int row = 0; row < rows; ++row)
                ASSERT_EQ(log.count(row), 1) << "pass " << pass << ", row " << row;
            EXPECT_EQ(workers.attempts.load(), pass < 3 ? 0 : 7) << "pass " << pass;
        }
        EXPECT_EQ(crew.workers(), 7);
        EXPECT_EQ(workers.exited.load(), 0);
    }
    EXPECT_EQ(workers.exited.load(), 7);
    EXPECT_LE(ids.size(), 8u);
    EXPECT_EQ(foreignPolls.load(), 0);
}

// A crew on fewer than two hardware threads, or with only short passes, starts nothing.
TEST(Parallel, ACrewStartsNoWorkerForSequentialPasses) {
    for (unsigned hardware : {0u, 1u, 8u}) {
        Workers workers;
        {
            WorkerCrew crew(workers.on(hardware));
            PassThreads const onCrew{0, {}, &crew};
            for (int rows : {0, 5, 31, hardware < 2 ? 1000 : 31}) {
                RowLog log(rows);
                parallel(
                    rows, [&](int row) { log.ran(row); }, {}, onCrew);
                for (int row = 0; row < rows; ++row)
                    ASSERT_EQ(log.count(row), 1);
            }
        }
        EXPECT_EQ(workers.attempts.load(), 0) << hardware;
    }
}

// A failed start fails its pass after the workers already started were stopped and joined;
// the next pass starts the workers again and runs normally.
TEST(Parallel, ACrewThatCannotStartAWorkerFailsThePassAndTriesAgainNextTime) {
    Workers workers;
    workers.failAt = 2;
    {
        WorkerCrew crew(workers.on(8));
        PassThreads const onCrew{0, {}, &crew};
        RowLog first(5000);
        EXPECT_THROW(parallel(
                         5000, [&](int row) { first.ran(row); }, {}, onCrew),
                     std::system_error);
        EXPECT_EQ(workers.attempts.load(), 3);
        EXPECT_EQ(workers.exited.load(), 2);
        EXPECT_EQ(crew.workers(), 0);
        for (int row = 0; row < 5000; ++row)
            ASSERT_LE(first.count(row), 1);

        RowLog second(5000);
        parallel(
            5000, [&](int row) { second.ran(row); }, {}, onCrew);
        EXPECT_EQ(workers.attempts.load(), 10);
        EXPECT_EQ(crew.workers(), 7);
        for (int row = 0; row < 5000; ++row)
            ASSERT_EQ(second.count(row), 1);
    }
    EXPECT_EQ(workers.exited.load(), 9);
}

// An abort or a failure ends its pass alone: every worker has left the pass when the caller
// gets Cancelled or the error, rows not yet taken never run, and the next pass on the same
// workers runs every row.
TEST(Parallel, ACrewPassThatEndsEarlyLeavesTheNextPassWhole) {
    Workers workers;
    WorkerCrew crew(workers.on(8));
    PassThreads const onCrew{0, {}, &crew};
    for (int round = 0; round < 3; ++round) {
        int const rows = 20000;
        RowLog log(rows);
        std::atomic<int> started{0};
        std::atomic<int> running{0};
        std::atomic<int> runningAtEnd{-1};
        // Rounds 0 and 2 are cancelled, round 1 fails on row 30 and never aborts.
        auto abort = [&] { return round != 1 && started.load() >= 40; };
        try {
            parallel(
                rows,
                [&](int row) {
                    started.fetch_add(1);
                    running.fetch_add(1);
                    hold(100us);
                    log.ran(row);
                    running.fetch_sub(1);
                    if (round == 1 && row == 30) throw std::runtime_error("row 30");
                },
                abort, onCrew);
            ADD_FAILURE() << "the pass returned normally";
        } catch (Cancelled const&) {
            EXPECT_NE(round, 1);
            runningAtEnd = running.load();
        } catch (std::runtime_error const& e) {
            EXPECT_EQ(round, 1);
            EXPECT_STREQ(e.what(), "row 30");
            runningAtEnd = running.load();
        }
        EXPECT_EQ(runningAtEnd.load(), 0);
        int const ran = log.total();
        EXPECT_LT(ran, rows / 2);
        for (int row = 0; row < rows; ++row)
            ASSERT_EQ(log.count(row), row < ran ? 1 : 0) << "round " << round;

        RowLog next(3000);
        parallel(
            3000, [&](int row) { next.ran(row); }, {}, onCrew);
        for (int row = 0; row < 3000; ++row)
            ASSERT_EQ(next.count(row), 1);
    }
    EXPECT_EQ(workers.attempts.load(), 7);
}

// Passes that end before the parked workers have woken for them: workers that wake late find
// the pass over or join a later one, and every row of every pass still runs once.
TEST(Parallel, ACrewKeepsUpWithManyShortPasses) {
    Workers workers;
    WorkerCrew crew(workers.on(8));
    PassThreads const onCrew{0, {}, &crew};
    std::vector<std::atomic<int>> runs(32);
    for (int pass = 0; pass < 3000; ++pass)
        parallel(
            32, [&](int row) { runs[static_cast<std::size_t>(row)].fetch_add(1); }, {}, onCrew);
    for (auto const& r : runs)
        EXPECT_EQ(r.load(), 3000);
    EXPECT_EQ(workers.attempts.load(), 7);
}

} // namespace
} // namespace corvane
