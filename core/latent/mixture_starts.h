#pragma once

// Runs the starts of a mixture fit on several threads. The caller draws every start from its
// one seeded generator first; each start's run then reads only its own start and the data, and
// its outcome lands in the slot of its index, so reducing the slots in index order gives the
// same result on any number of threads.

#include "core/model/parallel_work.h"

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
    std::atomic<bool> cancelled{false};
    // A start that throws (memory ran out) ends the others at their next start; the exception
    // reaches the caller once every thread has ended.
    ParallelWork::forEach(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)),
                          static_cast<std::size_t>(std::max<std::int64_t>(threads, 1)), [&](std::size_t index) {
                              if (cancelled.load(std::memory_order_relaxed)) return;
                              slots[index] = runStart(static_cast<std::int64_t>(index));
                              if (!slots[index]) cancelled.store(true, std::memory_order_relaxed);
                          });
    if (cancelled.load()) return std::nullopt;
    std::vector<Outcome> outcomes;
    outcomes.reserve(slots.size());
    for (auto& slot : slots) outcomes.push_back(std::move(*slot));
    return outcomes;
}

}  // namespace zentra::MixtureStarts
