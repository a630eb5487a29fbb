// The importers split their work over the cores the process may use, not over every core of
// the machine: pinned to one core, the split is one thread.

#include "core/model/usable_cores.h"

#include "core/model/parallel_work.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>

TEST(UsableCores, FollowTheAffinityMask) {
    cpu_set_t before;
    CPU_ZERO(&before);
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(zentra::usableCores(), static_cast<unsigned>(CPU_COUNT(&before)));
    int first = 0;
    while (!CPU_ISSET(first, &before)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(zentra::usableCores(), 1u);
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
}

// An import that has room for only so many threads sets a limit: the work it splits, and the work
// those threads split again, runs on no more.
TEST(UsableCores, ALimitHoldsOnTheThreadsParallelWorkStarts) {
    const unsigned all = zentra::usableCores();
    {
        const zentra::CoreLimit limit(2);
        EXPECT_EQ(zentra::usableCores(), std::min(all, 2u));
        std::atomic<unsigned> most{0};
        zentra::ParallelWork::forEach(64, 4, [&](std::size_t) {
            unsigned seen = most.load();
            while (seen < zentra::usableCores() && !most.compare_exchange_weak(seen, zentra::usableCores())) {
            }
        });
        EXPECT_LE(most.load(), 2u);
        const zentra::CoreLimit one(1);
        EXPECT_EQ(zentra::usableCores(), 1u);
    }
    EXPECT_EQ(zentra::usableCores(), all);
}
