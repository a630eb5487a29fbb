/*
 * Counts the cores the calling thread may use, taking the Linux affinity mask first and the
 * hardware count otherwise, then caps the count by a thread-local limit that CoreLimit objects set
 * and put back.
 */
#include "core/model/usable_cores.h"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace zentra {

namespace {

thread_local unsigned coreLimit = 0;

}  // namespace

unsigned usableCores() {
    unsigned cores = 0;
#if defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0) cores = static_cast<unsigned>(count);
    }
#endif
    if (cores == 0) cores = std::max(1u, std::thread::hardware_concurrency());
    return coreLimit > 0 ? std::min(cores, coreLimit) : cores;
}

// Nested limits can tighten but not loosen: inside a limit of 4, asking for 8 keeps 4 and asking
// for 2 gives 2.
CoreLimit::CoreLimit(unsigned most) : before_(coreLimit) {
    most = std::max(most, 1u);
    coreLimit = before_ > 0 ? std::min(before_, most) : most;
}

CoreLimit::~CoreLimit() { coreLimit = before_; }

unsigned CoreLimit::current() { return coreLimit; }

}  // namespace zentra
