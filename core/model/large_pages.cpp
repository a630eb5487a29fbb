#include "core/model/large_pages.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace zentra {

void adviseLargePages(const void* data, std::size_t bytes) {
    constexpr std::size_t kLargePage = std::size_t{2} << 20;
    if (bytes < kLargePage) return;
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t last = (start + bytes) / page * page;
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void restartWithLargePageHeap(char** argv) {
    if (!argv || !argv[0] || std::getenv("ZENTRA_DEFAULT_HEAP")) return;
    const char* current = std::getenv("GLIBC_TUNABLES");
    std::string tunables = current ? current : "";
    if (tunables.find("glibc.malloc.hugetlb") != std::string::npos) return;
    const auto add = [&tunables](const char* setting) {
        if (!tunables.empty()) tunables += ':';
        tunables += setting;
    };
    add("glibc.malloc.hugetlb=1");
    // Large pages reach only the main heap: the per-thread heaps are grown 4 KB at a time whatever
    // the setting, and imports run on a worker thread. One heap for all threads costs a desktop
    // program with a handful of threads nothing measurable.
    if (tunables.find("glibc.malloc.arena_max") == std::string::npos) add("glibc.malloc.arena_max=1");
    // With one heap, the small blocks an import frees by the million sit in the fast bins until
    // the next larger request consolidates them all at once; when that request comes from the
    // GUI thread (a pixmap while painting) the window froze for seconds mid-import. Freed blocks
    // are merged at once instead; imports measured no slower for it.
    if (tunables.find("glibc.malloc.mxfast") == std::string::npos) add("glibc.malloc.mxfast=0");
    // Also set in this process when the restart fails, so that nothing tries twice.
    if (::setenv("GLIBC_TUNABLES", tunables.c_str(), 1) != 0) return;
    ::execv("/proc/self/exe", argv);
}

}  // namespace zentra
