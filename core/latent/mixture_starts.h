#pragma once

// Runs the starts of a mixture fit on several threads. The caller draws every start from its
// one seeded generator first; each start's run then reads only its own start and the data, and
// its outcome lands in the slot of its index, so reducing the slots in index order gives the
// same result on any number of threads.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

namespace zentra::MixtureStarts {

// The threads to use for `count` starts: `requested` when positive, else the machine's, never
// more than the starts, and one when the whole fit is too small to be worth a thread.
inline std::int64_t threadsFor(std::int64_t count, std::int64_t requested, double workPerStart) {
    std::int64_t threads = requested > 0 ? requested
                                         : static_cast<std::int64_t>(std::max(1u, std::thread::hardware_concurrency()));
    if (requested <= 0 && workPerStart * static_cast<double>(count) < 2e6) threads = 1;
    return std::clamp<std::int64_t>(threads, 1, std::max<std::int64_t>(count, 1));
}

// runStart(index) gives the outcome of one start, or nothing once the fit was cancelled; the
// result holds every outcome in index order, or nothing when any start was cancelled.
template <class Outcome, class RunStart>
std::optional<std::vector<Outcome>> runAll(std::int64_t count, std::int64_t threads, const RunStart& runStart) {
    std::vector<std::optional<Outcome>> slots(static_cast<size_t>(count));
    std::atomic<std::int64_t> next{0};
    std::atomic<bool> cancelled{false};
    const auto worker = [&] {
        for (;;) {
            if (cancelled.load(std::memory_order_relaxed)) return;
            const std::int64_t index = next.fetch_add(1, std::memory_order_relaxed);
            if (index >= count) return;
            slots[static_cast<size_t>(index)] = runStart(index);
            if (!slots[static_cast<size_t>(index)]) cancelled.store(true, std::memory_order_relaxed);
        }
    };
    if (threads <= 1) {
        worker();
    } else {
        std::vector<std::thread> pool;
        pool.reserve(static_cast<size_t>(threads - 1));
        for (std::int64_t t = 1; t < threads; ++t) pool.emplace_back(worker);
        worker();
        for (auto& thread : pool) thread.join();
    }
    if (cancelled.load()) return std::nullopt;
    std::vector<Outcome> outcomes;
    outcomes.reserve(slots.size());
    for (auto& slot : slots) outcomes.push_back(std::move(*slot));
    return outcomes;
}

}  // namespace zentra::MixtureStarts
