#include "core/import/memory_room.h"

#include "core/import/mapped_file.h"
#include "core/model/usable_cores.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace zentra {

namespace {

// The whole of a small text file; nothing when it cannot be read.
std::optional<std::string> smallFileText(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char block[4096];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(block, static_cast<std::size_t>(n));
        if (text.size() > (std::size_t{1} << 20)) break;  // no control file is this long
    }
    ::close(fd);
    return text;
}

// The first number in a small text file ("max" or no file: nothing).
std::optional<std::uint64_t> numberInFile(const std::filesystem::path& path) {
    const auto text = smallFileText(path);
    if (!text) return std::nullopt;
    std::uint64_t value = 0;
    const auto parsed = std::from_chars(text->data(), text->data() + text->size(), value);
    if (parsed.ec != std::errc()) return std::nullopt;
    return value;
}

// The number after "key" at the start of a line of a "key value" file (meminfo, memory.stat).
std::optional<std::uint64_t> keyedNumber(std::string_view text, std::string_view key) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.starts_with(key) || line.size() == key.size() || (line[key.size()] != ' ' && line[key.size()] != '\t'))
            continue;
        line.remove_prefix(key.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        std::uint64_t value = 0;
        if (std::from_chars(line.data(), line.data() + line.size(), value).ec == std::errc()) return value;
        return std::nullopt;
    }
    return std::nullopt;
}

// What a control group still lets its processes have: its limit less what it holds, file cache
// it can drop not counted as held. Nothing when the group sets no limit there.
std::optional<std::uint64_t> groupRoom(const std::filesystem::path& group, const char* limitFile,
                                        const char* usageFile, std::initializer_list<std::string_view> cacheKeys) {
    const auto limit = numberInFile(group / limitFile);
    if (!limit) return std::nullopt;
    std::uint64_t used = numberInFile(group / usageFile).value_or(0);
    if (const auto stat = smallFileText(group / "memory.stat")) {
        for (const std::string_view key : cacheKeys) {
            if (const auto cache = keyedNumber(*stat, key)) {
                used -= std::min(used, *cache);
                break;
            }
        }
    }
    return *limit > used ? *limit - used : 0;
}

// The smallest room of the group and every group above it up to the hierarchy's mount.
std::optional<std::uint64_t> hierarchyRoom(const std::filesystem::path& mount, std::string_view groupPath,
                                           const char* limitFile, const char* usageFile,
                                           std::initializer_list<std::string_view> cacheKeys) {
    std::filesystem::path group = mount / std::filesystem::path(groupPath).relative_path();
    // Inside a container the group's path as the host names it may not exist: the mount is then
    // the container's own group.
    std::error_code ec;
    if (!std::filesystem::is_directory(group, ec)) group = mount;
    std::optional<std::uint64_t> room;
    for (;;) {
        if (const auto here = groupRoom(group, limitFile, usageFile, cacheKeys)) room = std::min(room.value_or(*here), *here);
        if (group == mount || !group.has_relative_path()) break;
        const std::filesystem::path parent = group.parent_path();
        if (parent == group || parent.string().size() < mount.string().size()) break;
        group = parent;
    }
    return room;
}

}  // namespace

namespace {

std::function<std::optional<AddressSpace>()>& addressSpaceHook() {
    static std::function<std::optional<AddressSpace>()> hook;
    return hook;
}

}  // namespace

std::optional<AddressSpace> importAddressSpace() {
    if (const auto& hook = addressSpaceHook()) return hook();
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    std::uint64_t pages = 0;
    if (const auto text = smallFileText("/proc/self/statm")) {
        (void)std::from_chars(text->data(), text->data() + text->size(), pages);
    }
    return AddressSpace{static_cast<std::uint64_t>(limit.rlim_cur), pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE))};
}

void setImportAddressSpaceHook(std::function<std::optional<AddressSpace>()> hook) {
    addressSpaceHook() = std::move(hook);
}

std::optional<std::uint64_t> addressSpaceRoom() {
    const auto space = importAddressSpace();
    if (!space) return std::nullopt;
    return space->limit > space->used ? space->limit - space->used : 0;
}

MemoryRoom::MemoryRoom(std::uint64_t fileBytes, std::uint64_t availableBytes)
    : MemoryRoom(fileBytes, availableBytes, importAddressSpace()) {}

MemoryRoom::MemoryRoom(std::uint64_t fileBytes, std::uint64_t availableBytes, std::optional<AddressSpace> space)
    : fileBytes_(fileBytes), availableBytes_(availableBytes), space_(space) {
    if (!space_) return;
    // Every thread's stack is reserved as large as the stack limit says (8 MiB when it says
    // nothing); the C library gives a thread its own arena of 64 MiB at its first allocation,
    // as long as the address space has room for one (else it shares another).
    constexpr std::uint64_t kArenaBytes = std::uint64_t{64} << 20;
    std::uint64_t stackBytes = std::uint64_t{8} << 20;
    struct rlimit stack {};
    if (::getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY && stack.rlim_cur > 0) {
        stackBytes = static_cast<std::uint64_t>(stack.rlim_cur);
    }
    threadBytes_ = stackBytes + kArenaBytes;
}

std::uint64_t MemoryRoom::overhead(unsigned threads) const {
    const std::uint64_t mapped = fileBytes_ >= kImportMappedFrom ? fileBytes_ : 0;
    return mapped + static_cast<std::uint64_t>(threads > 1 ? threads - 1 : 0) * threadBytes_;
}

std::uint64_t MemoryRoom::budget(unsigned threads) const {
    if (!space_) return availableBytes_;
    const std::uint64_t taken = space_->used + overhead(threads);
    return std::min(availableBytes_, space_->limit > taken ? space_->limit - taken : 0);
}

unsigned MemoryRoom::threadsFor(std::uint64_t need) const {
    const unsigned cores = usableCores();
    if (!space_) return cores;
    unsigned threads = 1;
    while (threads < cores && budget(threads + 1) >= need) ++threads;
    return threads;
}

ImportFileError MemoryRoom::tooLarge(std::string fileName, std::uint64_t sizeBytes, std::uint64_t neededBytes,
                                     std::uint64_t budget, bool atLeast) const {
    // The limit set the budget where it left no more than the memory there is (the memory
    // given counts the limit's room already where it is the smaller): the need is then said as
    // address space, with what the process takes besides the import.
    const std::uint64_t limitRoom = space_ && space_->limit > space_->used + overhead(1) ? space_->limit - space_->used - overhead(1) : 0;
    if (space_ && (budget < availableBytes_ || limitRoom <= availableBytes_) && budget <= space_->limit) {
        // What the process takes besides the import: where the limit leaves no room at all, more
        // than the limit itself.
        const std::uint64_t beside = std::max(space_->limit - budget, space_->used + overhead(1));
        const std::uint64_t need = neededBytes > UINT64_MAX - beside ? UINT64_MAX : neededBytes + beside;
        return ImportFileError::tooLargeForAddressLimit(std::move(fileName), sizeBytes, need, space_->limit, atLeast);
    }
    return ImportFileError::tooLarge(std::move(fileName), sizeBytes, neededBytes, budget, atLeast);
}

ImportFileError MemoryRoom::ranOut(std::string fileName, std::uint64_t sizeBytes, std::uint64_t moreBytes) const {
    const std::uint64_t room = budget(1);
    return tooLarge(std::move(fileName), sizeBytes, moreBytes > UINT64_MAX - room ? UINT64_MAX : room + moreBytes, room, true);
}

ImportFileError MemoryRoom::restated(const ImportFileError& error) const {
    if (error.kind() != ImportFileError::Kind::tooLarge || error.fromAddressLimit()) return error;
    return tooLarge(error.fileName(), error.sizeBytes(), error.neededBytes(), error.availableBytes(), error.needAtLeast());
}

std::uint64_t availableMemory(const std::filesystem::path& root, std::optional<std::uint64_t> addressSpace) {
    std::uint64_t available = 0;
    // MemAvailable: what can be had without swapping, page cache that can be dropped included.
    if (const auto info = smallFileText(root / "proc/meminfo")) {
        if (const auto kib = keyedNumber(*info, "MemAvailable:")) available = *kib * 1024;
    }
    if (available == 0 && root == "/") {
        const long pages = ::sysconf(_SC_AVPHYS_PAGES);
        const long size = ::sysconf(_SC_PAGESIZE);
        if (pages > 0 && size > 0) available = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
    }
    // A container's limits can be far below what the machine has. /proc/self/cgroup names the
    // process's group in each hierarchy: "0::/path" for cgroup v2, "N:memory:/path" for v1.
    const std::filesystem::path cgroups = root / "sys/fs/cgroup";
    const std::string membership = smallFileText(root / "proc/self/cgroup").value_or("");
    std::optional<std::string> v2Group, v1Group;
    for (std::size_t at = 0; at < membership.size();) {
        const std::size_t end = std::min(membership.find('\n', at), membership.size());
        const std::string_view line = std::string_view(membership).substr(at, end - at);
        at = end + 1;
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string path(line.substr(second + 1));
        if (line.substr(0, first) == "0" && controllers.empty()) {
            v2Group = path;
            continue;
        }
        for (std::size_t c = 0; c <= controllers.size();) {
            const std::size_t comma = std::min(controllers.find(',', c), controllers.size());
            if (controllers.substr(c, comma - c) == "memory") v1Group = path;
            c = comma + 1;
        }
    }
    std::optional<std::uint64_t> room;
    const auto take = [&room](std::optional<std::uint64_t> more) {
        if (more) room = std::min(room.value_or(*more), *more);
    };
    // Without /proc/self/cgroup a container's own group is still at the mount.
    take(hierarchyRoom(cgroups / "memory", v1Group.value_or("/"), "memory.limit_in_bytes", "memory.usage_in_bytes",
                       {"total_inactive_file", "inactive_file"}));
    take(hierarchyRoom(cgroups, v2Group.value_or("/"), "memory.max", "memory.current", {"inactive_file"}));
    if (room) available = std::min(available, *room);
    if (addressSpace) available = std::min(available, *addressSpace);
    return available;
}

std::uint64_t availableMemory() { return availableMemory("/", addressSpaceRoom()); }

}  // namespace zentra
