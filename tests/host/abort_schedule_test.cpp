// Abort schedules: one per thread, counted in polls, ahead of the host-wide answer.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "host/effect.h"
#include "host/host.h"

namespace {

using corvane::host::Host;

// The answers of `n` polls on this thread.
std::vector<bool> poll(Host& host, int n) {
    std::vector<bool> answers;
    for (int i = 0; i < n; ++i)
        answers.push_back(host.pollAbort());
    return answers;
}

TEST(AbortSchedule, EachThreadCountsItsOwnPolls) {
    Host host;
    std::vector<bool> first;
    std::vector<bool> second;
    std::vector<bool> unscheduled;
    bool firstAborted = false;
    bool secondAborted = true;
    std::thread a([&] {
        // A schedule of 2 lets two polls through, so the four polls answer false, false, true,
        // true; once reached, the abort stays on.
        host.abortThisThreadAfter(2);
        first = poll(host, 4);
        firstAborted = host.abortedThisThread();
    });
    std::thread b([&] {
        // Five exceeds the three polls made here, so this thread stays short of its abort. A count
        // shared between the threads could let the other thread's polls use it up.
        host.abortThisThreadAfter(5);
        second = poll(host, 3);
        secondAborted = host.abortedThisThread();
    });
    // Joining orders the threads' writes before the reads below.
    a.join();
    b.join();
    // This thread sets no schedule and gets the host-wide answer, which is still false.
    std::thread c([&] { unscheduled = poll(host, 2); });
    c.join();
    EXPECT_EQ(first, (std::vector<bool>{false, false, true, true}));
    EXPECT_TRUE(firstAborted);
    EXPECT_EQ(second, (std::vector<bool>{false, false, false}));
    EXPECT_FALSE(secondAborted);
    EXPECT_EQ(unscheduled, (std::vector<bool>{false, false}));
}

TEST(AbortSchedule, GoesAheadOfTheHostsAnswerAndCanBeRemoved) {
    Host host;
    host.setAbort(true);
    host.abortThisThreadAfter(1);
    // The host-wide answer is already true, so the leading false can come only from the schedule.
    EXPECT_EQ(poll(host, 2), (std::vector<bool>{false, true}));
    // A negative count removes the schedule and its aborted state, so polls follow setAbort again.
    host.abortThisThreadAfter(-1);
    EXPECT_FALSE(host.abortedThisThread());
    EXPECT_TRUE(host.pollAbort());
    host.setAbort(false);
    EXPECT_FALSE(host.pollAbort());

    // A schedule belongs to the host it was set on.
    Host other;
    // Zero aborts on the very first poll.
    other.abortThisThreadAfter(0);
    EXPECT_FALSE(host.pollAbort());
    EXPECT_TRUE(other.pollAbort());
    other.abortThisThreadAfter(-1);
}

} // namespace
