// The tool's share of the processors: the affinity mask's count and the budget drawn from it.
#include <gtest/gtest.h>

#include <sched.h>

#include <vector>

#include "mask_processors.h"
#include "tools/thread_budget.h"
#include "tools/usable_processors.h"

namespace corvane::tool {
namespace {

TEST(ThreadBudgetTest, TheSmallerOfTheProcessorsAndTheCapWithOverlapFromTwo) {
    struct Case {
        unsigned usable;
        std::optional<int> cap;
        int pool;
        bool overlap;
    };
    Case const cases[] = {
        {15, std::nullopt, 15, true}, // every processor of the mask
        {2, std::nullopt, 2, true},   // taskset -c 0,1
        {1, std::nullopt, 1, false},  // one processor: the calling thread reads and writes
        {15, 4, 4, true},             // --threads below the mask
        {2, 8, 2, true},              // --threads above the mask: the mask wins
        {15, 1, 1, false},            // --threads 1
        {0, std::nullopt, 1, false},  // a count of nothing still leaves one thread
        {4096, 4096, 4096, true},
    };
    for (Case const& c : cases) {
        ThreadBudget const budget = threadBudget(c.usable, c.cap);
        EXPECT_EQ(budget.pool, c.pool) << c.usable << " processors, cap " << c.cap.value_or(0);
        EXPECT_EQ(budget.overlap, c.overlap) << c.usable << " processors";
    }
}

using testing::maskProcessors;

// Runs `check` with the calling thread's mask narrowed to the first `count` processors of its
// own mask, then puts the mask back.
template <class F>
void withProcessors(std::vector<int> const& cpus, std::size_t count, F check) {
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    cpu_set_t narrow;
    CPU_ZERO(&narrow);
    for (std::size_t i = 0; i < count; ++i)
        CPU_SET(static_cast<std::size_t>(cpus[i]), &narrow);
    ASSERT_EQ(sched_setaffinity(0, sizeof narrow, &narrow), 0);
    check();
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
}

TEST(ThreadBudgetTest, UsableProcessorsAreThoseOfTheAffinityMask) {
    std::vector<int> const cpus = maskProcessors();
    ASSERT_FALSE(cpus.empty());
    EXPECT_EQ(usableProcessors(), cpus.size());
    withProcessors(cpus, 1, [] { EXPECT_EQ(usableProcessors(), 1u); });
    if (cpus.size() < 2) GTEST_SKIP() << "a mask of one processor: no narrower mask to try";
    withProcessors(cpus, 2, [] { EXPECT_EQ(usableProcessors(), 2u); });
    EXPECT_EQ(usableProcessors(), cpus.size());
}

} // namespace
} // namespace corvane::tool
