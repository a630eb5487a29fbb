#pragma once

#include "core/import/import_error.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zentra {

// Every import reads its file whole into memory, then holds its cells (their texts and where
// each ends) and, once analyses ask, each column's numbers. Each importer states how many bytes
// of memory it needs at its peak per byte of its file (measured: tools/measure_import_memory.sh);
// a file whose import would need more memory than the process can have is refused unread. This
// is the factor for a file read whole with nothing built from it.
inline constexpr std::uint64_t kImportMemoryPerFileByte = 4;

// The memory this process can be given now: the smallest of the system's estimate of the
// memory available without swapping, the room left under the memory limits of the control
// groups it runs in (cgroup v2 memory.max, cgroup v1 memory.limit_in_bytes, each less what the
// group holds beyond file cache it can drop) and the room left under its address-space limit
// (ulimit -v).
std::uint64_t availableMemory();

// The same from a system whose /proc and /sys lie under `root` (a folder that stands in for
// them in tests), with the room its address-space limit leaves (nothing: no limit).
std::uint64_t availableMemory(const std::filesystem::path& root, std::optional<std::uint64_t> addressSpaceRoom);

// This process's address-space limit (ulimit -v) and the address space it takes now.
struct AddressSpace {
    std::uint64_t limit = 0;
    std::uint64_t used = 0;
};

// The address-space limit the import guards see: the process's own (nothing when it has none),
// unless a hook stands in for it (tests; a benchmark that hides the limit from the guards to
// find where an import really fails). An empty hook gives the process's own back.
std::optional<AddressSpace> importAddressSpace();
void setImportAddressSpaceHook(std::function<std::optional<AddressSpace>()> hook);

// The room left under the address-space limit importAddressSpace() gives; nothing without one.
std::optional<std::uint64_t> addressSpaceRoom();

// What an import may hold, and on how many threads it may run. Without an address-space limit,
// the memory it is given (availableBytes) on every usable core. Under a limit, the room left
// there must also hold the file, mapped whole (from kImportMappedFrom), and for every thread
// past the first its stack (as large as the stack limit says) and the heap arena of 64 MiB the C
// library reserves for it; a thread that cannot start or have an arena of its own costs nothing,
// so an import runs on as many threads as leave room for its need, down to one.
class MemoryRoom {
public:
    MemoryRoom(std::uint64_t fileBytes, std::uint64_t availableBytes);  // under importAddressSpace()
    MemoryRoom(std::uint64_t fileBytes, std::uint64_t availableBytes, std::optional<AddressSpace> space);

    // What the import may be charged on `threads` threads (on one: the most it may be).
    std::uint64_t budget(unsigned threads = 1) const;
    // The most threads, up to usableCores(), that leave room for `need`; one when none does.
    unsigned threadsFor(std::uint64_t need) const;
    // Whether an address-space limit sets the room (each thread then takes room of its own).
    bool limited() const { return space_.has_value(); }
    // The memory sentence for a need past `budget`, saying where the budget comes from.
    ImportFileError tooLarge(std::string fileName, std::uint64_t sizeBytes, std::uint64_t neededBytes,
                             std::uint64_t budget, bool atLeast = false) const;
    // The refusal of an import that ran out of memory part way although this room let it in:
    // it needs at least the room it had and `moreBytes`.
    ImportFileError ranOut(std::string fileName, std::uint64_t sizeBytes, std::uint64_t moreBytes) const;
    // A refusal made against one of budget()'s figures, said as tooLarge says it; any other
    // error as it is.
    ImportFileError restated(const ImportFileError& error) const;
    // read(), its refusal restated.
    template <typename Read>
    auto guarded(Read&& read) const {
        try {
            return read();
        } catch (const ImportFileError& error) {
            if (error.kind() != ImportFileError::Kind::tooLarge) throw;
            throw restated(error);
        }
    }

private:
    std::uint64_t overhead(unsigned threads) const;

    std::uint64_t fileBytes_;
    std::uint64_t availableBytes_;
    std::optional<AddressSpace> space_;
    std::uint64_t threadBytes_ = 0;  // a thread's stack and arena
};

}  // namespace zentra
