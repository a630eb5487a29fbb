#include "core/import/import_file.h"

#include "core/model/large_pages.h"
#include "core/model/usable_cores.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <atomic>
#include <cerrno>
#include <algorithm>
#include <type_traits>
#include <charconv>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentra {

namespace {

std::string decimalText(std::uint64_t value) {
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, end);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

ImportFileError errorFor(int errorNumber, const std::string& fileName) {
    switch (errorNumber) {
    case ENOENT:
    case ENOTDIR:
        return ImportFileError::notFound(fileName);
    case EACCES:
    case EPERM:
        return ImportFileError::permissionDenied(fileName);
    case EISDIR:
        return ImportFileError::notAFile(fileName);
    default:
        return ImportFileError::readFailed(fileName, errorNumber);
    }
}

}  // namespace

ImportFileError ImportFileError::notFound(std::string fileName) {
    return {Kind::notFound, std::move(fileName), "The file does not exist."};
}

ImportFileError ImportFileError::permissionDenied(std::string fileName) {
    return {Kind::permissionDenied, std::move(fileName), "You do not have permission to read the file."};
}

ImportFileError ImportFileError::notAFile(std::string fileName) {
    return {Kind::notAFile, std::move(fileName), "This is a folder, not a file."};
}

ImportFileError ImportFileError::notRegularFile(std::string fileName) {
    return {Kind::notRegularFile, std::move(fileName), "This is not a regular file (a pipe, a device or a socket)."};
}

namespace {

constexpr const char* kMemoryAdvice =
    " Close other programs, or split the file or remove columns you do not need, then import it again.";

}  // namespace

ImportFileError ImportFileError::tooLarge(std::string fileName, std::uint64_t sizeBytes, std::uint64_t neededBytes,
                                          std::uint64_t availableBytes, bool atLeast) {
    std::string message = "The file is " + byteCountText(sizeBytes) + "; importing it needs " +
                          (atLeast ? "at least " : "about ") + byteCountText(neededBytes, ByteRounding::up) +
                          " of memory, but this computer has " + byteCountText(availableBytes, ByteRounding::down) +
                          " available." + kMemoryAdvice;
    return memoryShort(std::move(fileName), std::move(message), sizeBytes, neededBytes, availableBytes, atLeast, false);
}

ImportFileError ImportFileError::tooLargeForAddressLimit(std::string fileName, std::uint64_t sizeBytes,
                                                         std::uint64_t neededBytes, std::uint64_t limitBytes,
                                                         bool atLeast) {
    std::string message = "The file is " + byteCountText(sizeBytes) + "; importing it needs " +
                          (atLeast ? "at least " : "about ") + byteCountText(neededBytes, ByteRounding::up) +
                          " of memory, but this program may use only " + byteCountText(limitBytes, ByteRounding::down) +
                          " (its address-space limit). Raise that limit, or split the file or remove columns you do "
                          "not need, then import it again.";
    return memoryShort(std::move(fileName), std::move(message), sizeBytes, neededBytes, limitBytes, atLeast, true);
}

ImportFileError ImportFileError::memoryShort(std::string fileName, std::string message, std::uint64_t sizeBytes,
                                             std::uint64_t neededBytes, std::uint64_t availableBytes, bool atLeast,
                                             bool addressLimit) {
    ImportFileError error(Kind::tooLarge, std::move(fileName), std::move(message));
    error.sizeBytes_ = sizeBytes;
    error.neededBytes_ = neededBytes;
    error.availableBytes_ = availableBytes;
    error.atLeast_ = atLeast;
    error.addressLimit_ = addressLimit;
    return error;
}

ImportFileError ImportFileError::outOfMemory(std::string fileName, std::uint64_t sizeBytes) {
    std::string message = "The file is " + byteCountText(sizeBytes) +
                          "; importing it needed more memory than this computer could give." + kMemoryAdvice;
    return {Kind::outOfMemory, std::move(fileName), std::move(message)};
}

ImportFileError ImportFileError::readFailed(std::string fileName, int errorNumber) {
    return {Kind::readFailed, std::move(fileName),
            "The file could not be read (system error " + decimalText(static_cast<std::uint64_t>(errorNumber)) + ")."};
}

ImportFileError ImportFileError::changedWhileRead(std::string fileName) {
    return {Kind::changedWhileRead, std::move(fileName),
            "The file changed while it was being read. Import it again once the program writing it has finished."};
}

std::string byteCountText(std::uint64_t bytes, ByteRounding rounding) {
    struct Unit {
        std::uint64_t size;
        const char* name;
    };
    static constexpr Unit units[] = {{1'000'000'000'000ULL, "TB"}, {1'000'000'000ULL, "GB"}, {1'000'000ULL, "MB"},
                                     {1'000ULL, "KB"}};
    // Tenths of the unit rounded as asked; wide enough for any 64-bit count.
    const auto divided = [rounding](unsigned __int128 value, std::uint64_t by) {
        switch (rounding) {
            case ByteRounding::up: return static_cast<std::uint64_t>((value + by - 1) / by);
            case ByteRounding::down: return static_cast<std::uint64_t>(value / by);
            case ByteRounding::nearest: break;
        }
        return static_cast<std::uint64_t>((value + by / 2) / by);
    };
    for (const Unit& unit : units) {
        if (bytes < unit.size) continue;
        // One decimal below ten units (2.1 GB), whole units above (640 KB).
        const std::uint64_t tenths = divided(static_cast<unsigned __int128>(bytes) * 10, unit.size);
        if (tenths < 100 && tenths % 10 != 0) {
            return decimalText(tenths / 10) + "." + decimalText(tenths % 10) + " " + unit.name;
        }
        return decimalText(divided(tenths, 10)) + " " + unit.name;
    }
    return decimalText(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string lowercasedExtension(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    const std::string extension = name.substr(dot + 1);
    std::string lowered;
    icu::UnicodeString::fromUTF8(extension).toLower(icu::Locale::getRoot()).toUTF8String(lowered);
    return lowered;
}

namespace {

// Files for a releasable buffer from this size on are mapped rather than read: a read copies
// every byte into fresh pages of the buffer, which for a file of a few megabytes was a tenth of
// its import.
constexpr std::uint64_t kMappedFrom = kImportMappedFrom;

std::function<void(const std::filesystem::path&)>& openedHook() {
    static std::function<void(const std::filesystem::path&)> hook;
    return hook;
}

// Whether the open file's size or modification time differ from `before`'s. A file only added to
// counts as changed too: its size and time cannot tell it from one rewritten in place.
bool changedSince(int descriptor, const struct stat& before) {
    struct stat now {};
    if (::fstat(descriptor, &now) != 0) return true;
    return now.st_size != before.st_size || now.st_mtim.tv_sec != before.st_mtim.tv_sec ||
           now.st_mtim.tv_nsec != before.st_mtim.tv_nsec;
}

// The first `count` bytes of an open file, read from its start.
std::string headOf(int descriptor, std::size_t count) {
    std::string head(count, '\0');
    std::size_t filled = 0;
    while (filled < count) {
        const ssize_t n = ::pread(descriptor, head.data() + filled, count - filled, static_cast<off_t>(filled));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        filled += static_cast<std::size_t>(n);
    }
    head.resize(filled);
    return head;
}

// The need per byte judged from a file's head (readImportFileReleasable).
struct HeadFactor {
    std::size_t headBytes;
    const std::function<double(std::string_view)>& of;
    double& chosen;
};

// Reads the whole file into `content` (std::string or ImportBuffer: reserve, resize, data).
template <typename Buffer>
void readInto(const std::filesystem::path& path, std::uint64_t availableBytes, double perFileByte,
              Buffer& content, const HeadFactor* headFactor = nullptr) {
    const std::string fileName = path.filename().string();
    // Without waiting: opening a FIFO for reading would block until someone writes to it.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) throw errorFor(errno, fileName);

    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) throw errorFor(errno, fileName);
    if (S_ISDIR(info.st_mode)) throw ImportFileError::notAFile(fileName);
    if (!S_ISREG(info.st_mode)) throw ImportFileError::notRegularFile(fileName);

    // A large file for the releasable buffer is mapped, not read: nothing of it is read until
    // its head is looked at, and a file refused below is never read further.
    bool mapped = false;
    if constexpr (std::is_same_v<Buffer, ImportBuffer>) {
        mapped = static_cast<std::uint64_t>(info.st_size) >= kMappedFrom &&
                 content.mapFile(fd.get(), static_cast<std::size_t>(info.st_size));
        if (headFactor) {
            perFileByte = mapped ? headFactor->of(content.bytes().substr(0, headFactor->headBytes))
                                 : headFactor->of(headOf(fd.get(), headFactor->headBytes));
            headFactor->chosen = perFileByte;
        }
    }
    // A factor may be a fraction: the import of a table of numbers needs what was measured, not
    // the next whole number. Never less than the file itself.
    perFileByte = std::max(perFileByte, 1.0);
    const auto maxBytes = static_cast<std::uint64_t>(std::floor(static_cast<double>(availableBytes) / perFileByte));
    // Only ever called for a size past maxBytes, so the need is more than availableBytes.
    const auto tooLarge = [&](const std::string& name, std::uint64_t size) {
        const double need = std::ceil(static_cast<double>(size) * perFileByte);
        const std::uint64_t needed = need >= 0x1p64 ? UINT64_MAX : std::max(static_cast<std::uint64_t>(need), availableBytes + 1);
        return ImportFileError::tooLarge(name, size, needed, availableBytes);
    };
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        throw tooLarge(fileName, static_cast<std::uint64_t>(info.st_size));
    }
    if (openedHook()) openedHook()(path);
    if (mapped) return;
    content.reserve(static_cast<std::size_t>(info.st_size) + (std::size_t{1} << 20));
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    std::size_t used = 0;
    for (;;) {
        if (content.size() < used + kBlock) content.resize(used + kBlock);
        const ssize_t n = ::read(fd.get(), content.data() + used, kBlock);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw errorFor(errno, fileName);
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
        if (used > maxBytes) throw tooLarge(fileName, used);
    }
    content.resize(used);
    // What was read of a file that changed meanwhile may be half the old file and half the new.
    if (changedSince(fd.get(), info)) throw ImportFileError::changedWhileRead(fileName);
}

std::size_t pageSize() {
    static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// The whole of a small text file; nothing when it cannot be read.
std::optional<std::string> smallFileText(const std::filesystem::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::nullopt;
    std::string text;
    char block[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(block, static_cast<std::size_t>(n));
        if (text.size() > (std::size_t{1} << 20)) break;  // no control file is this long
    }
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
    return AddressSpace{static_cast<std::uint64_t>(limit.rlim_cur), pages * pageSize()};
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
    // The limit set the budget where it left less than the memory there is: the need is then
    // said as address space, with what the process takes besides the import.
    if (space_ && budget < availableBytes_ && budget <= space_->limit) {
        const std::uint64_t beside = space_->limit - budget;
        const std::uint64_t need = neededBytes > UINT64_MAX - beside ? UINT64_MAX : neededBytes + beside;
        return ImportFileError::tooLargeForAddressLimit(std::move(fileName), sizeBytes, need, space_->limit, atLeast);
    }
    return ImportFileError::tooLarge(std::move(fileName), sizeBytes, neededBytes, budget, atLeast);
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

std::optional<std::uint64_t> fileSize(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

void refuseSpecialFile(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return;
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) throw ImportFileError::notRegularFile(path.filename().string());
}

std::string readFileHead(const std::filesystem::path& path, std::size_t count) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return {};
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    return headOf(fd.get(), count);
}

std::string readImportFile(const std::filesystem::path& path, std::uint64_t availableBytes,
                           std::uint64_t memoryPerFileByte) {
    std::string content;
    readInto(path, availableBytes, memoryPerFileByte, content);
    return content;
}

ImportBuffer readImportFileReleasable(const std::filesystem::path& path, std::uint64_t availableBytes,
                                      double memoryPerFileByte) {
    ImportBuffer content;
    readInto(path, availableBytes, memoryPerFileByte, content);
    return content;
}

ImportBuffer readImportFileReleasable(const std::filesystem::path& path, std::uint64_t availableBytes,
                                      std::size_t headBytes,
                                      const std::function<double(std::string_view head)>& perFileByteOfHead,
                                      double& perFileByte) {
    ImportBuffer content;
    const HeadFactor headFactor{headBytes, perFileByteOfHead, perFileByte};
    readInto(path, availableBytes, kImportMemoryPerFileByte, content, &headFactor);
    return content;
}

void setImportFileOpenedHook(std::function<void(const std::filesystem::path&)> hook) { openedHook() = std::move(hook); }

namespace file_watch {

// A mapped file as it was when mapped, through a descriptor of its own.
struct WatchedFile {
    int descriptor = -1;
    struct stat opened {};
    std::atomic<bool> cut{false};  // a read past its end found no page there
    int slot = -1;                 // its entry among the guarded mappings

    WatchedFile() = default;
    WatchedFile(const WatchedFile&) = delete;
    WatchedFile& operator=(const WatchedFile&) = delete;
    ~WatchedFile() {
        if (descriptor >= 0) ::close(descriptor);
    }
    bool changed() const { return cut.load() || changedSince(descriptor, opened); }
};

}  // namespace file_watch

namespace {

// The mapped import files, looked up by the bus error handler, which may take no lock: a read
// of a page past the end of a file cut short since it was mapped raises SIGBUS on whichever
// thread reads it. With every entry taken, files are read rather than mapped.
struct GuardedMapping {
    std::atomic<std::uintptr_t> begin{0};  // none while 0
    std::atomic<std::uintptr_t> end{0};
    std::atomic<std::atomic<bool>*> cut{nullptr};
    std::atomic<bool> taken{false};
};
constexpr std::size_t kGuardedMappings = 64;
GuardedMapping guardedMappings[kGuardedMappings];
struct sigaction previousBusAction {};
std::uintptr_t guardedPageSize = 4096;

void onBusError(int signal, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (GuardedMapping& mapping : guardedMappings) {
        const std::uintptr_t begin = mapping.begin.load(std::memory_order_acquire);
        const std::uintptr_t end = mapping.end.load(std::memory_order_acquire);
        if (begin == 0 || address < begin || address >= end) continue;
        // Zeros in place of the file from this page on: the read goes on, and whoever reads the
        // file learns it changed once the reading is done. No lock is held and no destructor
        // skipped, as a jump out of here would.
        const std::uintptr_t page = address & ~(guardedPageSize - 1);
        if (::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
                   0) == MAP_FAILED) {
            break;
        }
        if (std::atomic<bool>* cut = mapping.cut.load(std::memory_order_acquire)) cut->store(true);
        return;
    }
    // Not a mapped import file: as if this handler were not there.
    if ((previousBusAction.sa_flags & SA_SIGINFO) != 0 && previousBusAction.sa_sigaction) {
        previousBusAction.sa_sigaction(signal, info, context);
        return;
    }
    if (previousBusAction.sa_handler != SIG_DFL && previousBusAction.sa_handler != SIG_IGN) {
        previousBusAction.sa_handler(signal);
        return;
    }
    // The default action (a bus error ignored would only be raised again): the process ends with
    // the signal, pending until this handler returns.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGBUS, &fallback, nullptr);
    ::raise(SIGBUS);
}

// Whether the bus error handler is in place: installed once, and not replaced since.
bool busErrorsGuarded() {
    static const bool installed = [] {
        guardedPageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGBUS, &action, &previousBusAction) == 0;
    }();
    struct sigaction current {};
    return installed && ::sigaction(SIGBUS, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) != 0 &&
           current.sa_sigaction == onBusError;
}

int guardMapping(const char* data, std::size_t length, std::atomic<bool>* cut) {
    for (std::size_t k = 0; k < kGuardedMappings; ++k) {
        GuardedMapping& mapping = guardedMappings[k];
        bool expected = false;
        if (!mapping.taken.compare_exchange_strong(expected, true)) continue;
        mapping.cut.store(cut, std::memory_order_release);
        mapping.end.store(reinterpret_cast<std::uintptr_t>(data) + length, std::memory_order_release);
        mapping.begin.store(reinterpret_cast<std::uintptr_t>(data), std::memory_order_release);
        return static_cast<int>(k);
    }
    return -1;
}

void unguardMapping(int slot) {
    GuardedMapping& mapping = guardedMappings[static_cast<std::size_t>(slot)];
    mapping.begin.store(0, std::memory_order_release);
    mapping.end.store(0, std::memory_order_release);
    mapping.cut.store(nullptr, std::memory_order_release);
    mapping.taken.store(false, std::memory_order_release);
}

thread_local FileChangeWatch* innermostWatch = nullptr;

}  // namespace

FileChangeWatch::FileChangeWatch() : outer_(innermostWatch) { innermostWatch = this; }

FileChangeWatch::~FileChangeWatch() { innermostWatch = outer_; }

bool FileChangeWatch::active() { return innermostWatch != nullptr; }

void FileChangeWatch::watch(std::shared_ptr<file_watch::WatchedFile> file) {
    if (innermostWatch) innermostWatch->files_.push_back(std::move(file));
}

bool FileChangeWatch::changed() const {
    return std::any_of(files_.begin(), files_.end(), [](const auto& file) { return file->changed(); });
}

ImportBuffer::~ImportBuffer() { unmap(); }

ImportBuffer::ImportBuffer(ImportBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      released_(std::exchange(other.released_, 0)),
      mapped_(std::move(other.mapped_)) {}

ImportBuffer& ImportBuffer::operator=(ImportBuffer&& other) noexcept {
    if (this != &other) {
        unmap();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        released_ = std::exchange(other.released_, 0);
        mapped_ = std::move(other.mapped_);
    }
    return *this;
}

void ImportBuffer::unmap() {
    if (!data_) return;
    // Unguarded first: a mapping made later at the same address is none of this file's.
    if (mapped_) unguardMapping(mapped_->slot);
    ::munmap(data_, capacity_);
    mapped_.reset();
    data_ = nullptr;
}

void ImportBuffer::reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
    capacity = (capacity + pageSize() - 1) / pageSize() * pageSize();
    void* memory = data_ ? ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE)
                         : ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<char*>(memory);
    capacity_ = capacity;
    adviseLargePages(data_, capacity_);  // the buffer is filled whole straight away
}

bool ImportBuffer::mapFile(int descriptor, std::size_t size) {
    if (data_ || size == 0 || !busErrorsGuarded()) return false;
    auto file = std::make_shared<file_watch::WatchedFile>();
    file->descriptor = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (file->descriptor < 0 || ::fstat(file->descriptor, &file->opened) != 0) return false;
    file->opened.st_size = static_cast<off_t>(size);  // what is mapped, whatever the file holds now
    void* memory = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
    if (memory == MAP_FAILED) return false;
    file->slot = guardMapping(static_cast<const char*>(memory), (size + pageSize() - 1) / pageSize() * pageSize(),
                              &file->cut);
    if (file->slot < 0) {
        ::munmap(memory, size);
        return false;
    }
    data_ = static_cast<char*>(memory);
    size_ = capacity_ = size;
    mapped_ = file;
    FileChangeWatch::watch(std::move(file));
    return true;
}

void ImportBuffer::resize(std::size_t size) {
    if (size > capacity_) reserve(std::max(size, capacity_ * 2));
    size_ = size;
}

void ImportBuffer::release(std::size_t offset) {
    const std::size_t end = std::min(offset, size_) / pageSize() * pageSize();
    if (end <= released_) return;
    ::madvise(data_ + released_, end - released_, MADV_DONTNEED);
    released_ = end;
}

}  // namespace zentra
