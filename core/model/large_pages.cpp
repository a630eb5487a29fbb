/*
 * Rounds a block inwards to whole system pages and hands that range to madvise, whose result is
 * ignored because a refusal changes no contents. One function asks for large pages; the other two
 * have pages filled in at once, on the calling thread or split over several through ParallelWork.
 * Where the populate request is not defined at compile time, those two do nothing.
 */
#include "core/model/large_pages.h"

#include "core/model/parallel_work.h"
#include "core/model/usable_cores.h"

#include <algorithm>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace zentra {

void adviseLargePages(const void* data, std::size_t bytes) {
    constexpr std::size_t kLargePage = std::size_t{2} << 20;
    if (bytes < kLargePage) return;
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // The start rounds up and the end down, as madvise needs an aligned address and the
    // neighbours' bytes stay out. With 4096-byte pages, 10000 bytes at 5000 give 8192 to 12288.
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t last = (start + bytes) / page * page;
    // A range without a whole page can put last below first, and the unsigned difference would
    // wrap to a huge length.
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void populatePagesHere(void* data, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t last = (start + bytes) / page * page;
    // Refused by a system without it (EINVAL): the writes then take the pages as usual.
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

void populatePages(void* data, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    // Stretches of whole large pages, so that no large page is shared by two threads.
    constexpr std::uintptr_t kStretch = std::uintptr_t{2} << 20;
    // Each thread must have at least 8 MB to fill, so a block under 16 MB returns below with
    // nothing done.
    const std::size_t threads = std::min<std::size_t>(usableCores(), bytes / (4 * kStretch));
    if (threads < 2) return;
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t last = (start + bytes) / page * page;
    // Rounded up to whole 2 MB stretches, so the shares cover the range: 73 MB on 9 threads gives
    // 10 MB each, and the ninth gets nothing.
    const std::uintptr_t share = ((last - first) / threads + kStretch - 1) / kStretch * kStretch;
    const auto populate = [&](std::size_t t) {
        // Shares end on large-page bounds; the first begins where the block does.
        const std::uintptr_t from = t == 0 ? first : std::min(last, (first + t * share) / kStretch * kStretch);
        // The same formula as the next thread's start, so shares meet without gap or overlap.
        const std::uintptr_t to = t + 1 == threads ? last : std::min(last, (first + (t + 1) * share) / kStretch * kStretch);
        if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    };
    ParallelWork::forEach(threads, threads, populate);
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace zentra
