#pragma once

// Work spread over threads of the calling function's own, ended before the function returns.
// Every thread started is joined on every path, and what a thread throws (mostly an allocation
// that failed) reaches the caller: a joinable thread left behind by an exception, or one thrown
// out of a thread's function, ends the whole process instead.

#include <atomic>
#include <cstddef>
#include <type_traits>

namespace zentra::ParallelWork {

// A reference to a callable taking the flag that turns true once some thread's work has thrown:
// the others stop at their next piece of work.
class WorkerRef {
public:
    template <typename Worker, typename = std::enable_if_t<!std::is_same_v<std::decay_t<Worker>, WorkerRef>>>
    WorkerRef(Worker& worker)  // NOLINT(google-explicit-constructor): a parameter type only
        : object_(&worker), call_([](void* object, const std::atomic<bool>& failed) {
              (*static_cast<Worker*>(object))(failed);
          }) {}
    void operator()(const std::atomic<bool>& failed) const { call_(object_, failed); }

private:
    void* object_;
    void (*call_)(void*, const std::atomic<bool>&);
};

// Runs worker(failed) on the calling thread and on up to `threads` - 1 threads started for it,
// and returns once every one has ended. A thread that cannot be started means fewer threads.
// When the worker throws on any of them, `failed` turns true, and once all have ended the first
// exception is thrown again here.
void run(std::size_t threads, WorkerRef worker);

// work(i) for every i below `count`, on up to `threads` threads (the calling one among them),
// each thread taking the next i as it finishes one. Once work has thrown, no thread takes
// another i, and the exception reaches the caller when every thread has ended.
template <typename Work>
void forEach(std::size_t count, std::size_t threads, Work&& work) {
    if (threads > count) threads = count;
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i) work(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    auto worker = [&](const std::atomic<bool>& failed) {
        for (std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
             i < count && !failed.load(std::memory_order_relaxed); i = next.fetch_add(1, std::memory_order_relaxed)) {
            work(i);
        }
    };
    run(threads, worker);
}

}  // namespace zentra::ParallelWork
