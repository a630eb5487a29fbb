#pragma once

namespace zentra {

// How many cores this process may run on: those of its affinity mask (a process pinned to four
// cores of eight gets four), else the machine's; at least one. Work split over more threads
// than this only waits for them to take turns. Within a CoreLimit, no more than its count.
unsigned usableCores();

// While it lives, usableCores() on this thread, and on every thread ParallelWork starts from it,
// is at most `most` (at least one): an import under an address-space limit that leaves room for
// only so many threads' stacks and heap arenas starts no more.
class CoreLimit {
public:
    explicit CoreLimit(unsigned most);
    ~CoreLimit();
    CoreLimit(const CoreLimit&) = delete;
    CoreLimit& operator=(const CoreLimit&) = delete;

    // The limit on this thread; 0 for none.
    static unsigned current();

private:
    unsigned before_;
};

}  // namespace zentra
