#include "core/model/parallel_work.h"

#include "core/model/usable_cores.h"

#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace zentra::ParallelWork {

void run(std::size_t threads, WorkerRef worker) {
    std::atomic<bool> failed{false};
    std::mutex firstMutex;
    std::exception_ptr first;
    const auto guarded = [&]() noexcept {
        try {
            worker(failed);
        } catch (...) {
            failed.store(true);
            const std::lock_guard lock(firstMutex);
            if (!first) first = std::current_exception();
        }
    };
    // The threads started keep the caller's limit on cores: work they split again stays within it.
    const unsigned coreLimit = CoreLimit::current();
    const auto started = [&]() noexcept {
        if (coreLimit == 0) return guarded();
        const CoreLimit limit(coreLimit);
        guarded();
    };
    std::vector<std::thread> pool;
    try {
        if (threads > 1) pool.reserve(threads - 1);
        for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(started);
    } catch (...) {
        // No room for the list or a thread's state, or no thread to be had: the threads
        // started so far, and this one, do the work.
    }
    guarded();
    for (std::thread& thread : pool) thread.join();
    if (first) std::rethrow_exception(first);
}

}  // namespace zentra::ParallelWork
