// Work spread over threads: every item done once, and what a thread throws reaches the caller
// only once every thread has ended, whichever thread threw.

#include "core/model/parallel_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>
#include <vector>

using namespace zentra;

TEST(ParallelWork, EveryItemIsDoneOnce) {
    // Counters instead of flags, so that an item done twice shows as 2; they are atomic because
    // the work runs on several threads.
    std::vector<std::atomic<int>> done(5000);
    ParallelWork::forEach(done.size(), 4, [&](std::size_t i) { ++done[i]; });
    for (std::size_t i = 0; i < done.size(); ++i) ASSERT_EQ(done[i].load(), 1) << i;
}

TEST(ParallelWork, AThrowOnAnyThreadReachesTheCallerAfterEveryThreadHasEnded) {
    const std::thread::id caller = std::this_thread::get_id();
    // Each round picks the kind of thread that throws: first a started one, then the caller
    // itself.
    for (const bool onCaller : {false, true}) {
        std::atomic<int> running{0};
        std::atomic<int> taken{0};
        std::atomic<bool> startedThreadWorks{false};
        // Without a deadline the caller's wait below would hang if no started thread ever took an
        // item.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool caught = false;
        try {
            ParallelWork::forEach(100'000, 4, [&](std::size_t) {
                ++running;
                ++taken;
                const bool here = std::this_thread::get_id() == caller;
                if (!here) startedThreadWorks.store(true);
                // Both kinds of thread are at work before the chosen one throws.
                while (!startedThreadWorks.load() && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::yield();
                }
                // The counter is lowered before the throw as well, so a non-zero value after the
                // call can only mean work still under way.
                if (here == onCaller) {
                    --running;
                    throw std::bad_alloc();
                }
                // 100,000 items at 50 microseconds are 5 seconds of sleep in all, which leaves the
                // failure time to stop the rest before they run out.
                std::this_thread::sleep_for(std::chrono::microseconds(50));
                --running;
            });
        } catch (const std::bad_alloc&) {
            caught = true;
        }
        EXPECT_TRUE(caught) << (onCaller ? "caller" : "started thread");
        EXPECT_EQ(running.load(), 0) << "a thread still worked after the call returned";
        EXPECT_LT(taken.load(), 100'000) << "the other threads went on after the failure";
    }
}
