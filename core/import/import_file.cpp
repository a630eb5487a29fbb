#include "core/import/import_file.h"

#include "core/model/large_pages.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cerrno>
#include <algorithm>
#include <charconv>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <fcntl.h>
#include <sys/mman.h>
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

ImportFileError ImportFileError::tooLarge(std::string fileName, std::uint64_t sizeBytes, std::uint64_t availableBytes) {
    const std::uint64_t needed =
        sizeBytes > UINT64_MAX / kImportMemoryPerFileByte ? UINT64_MAX : sizeBytes * kImportMemoryPerFileByte;
    std::string message = "The file is " + byteCountText(sizeBytes) + "; importing it needs about " +
                          byteCountText(needed) + " of memory, but this computer has " +
                          byteCountText(availableBytes) +
                          " available. Close other programs, or split the file or remove columns you do not "
                          "need, then import it again.";
    return {Kind::tooLarge, std::move(fileName), std::move(message)};
}

ImportFileError ImportFileError::readFailed(std::string fileName, int errorNumber) {
    return {Kind::readFailed, std::move(fileName),
            "The file could not be read (system error " + decimalText(static_cast<std::uint64_t>(errorNumber)) + ")."};
}

std::string byteCountText(std::uint64_t bytes) {
    struct Unit {
        std::uint64_t size;
        const char* name;
    };
    static constexpr Unit units[] = {{1'000'000'000'000ULL, "TB"}, {1'000'000'000ULL, "GB"}, {1'000'000ULL, "MB"},
                                     {1'000ULL, "KB"}};
    for (const Unit& unit : units) {
        if (bytes < unit.size) continue;
        // One decimal below ten units (2.1 GB), whole units above (640 KB); rounding by tenths.
        const std::uint64_t tenths = (bytes * 10 + unit.size / 2) / unit.size;
        if (tenths < 100 && tenths % 10 != 0) {
            return decimalText(tenths / 10) + "." + decimalText(tenths % 10) + " " + unit.name;
        }
        return decimalText((tenths + 5) / 10) + " " + unit.name;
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

// Reads the whole file into `content` (std::string or ImportBuffer: reserve, resize, data).
template <typename Buffer>
void readInto(const std::filesystem::path& path, std::uint64_t availableBytes, Buffer& content) {
    const std::uint64_t maxBytes = availableBytes / kImportMemoryPerFileByte;
    const std::string fileName = path.filename().string();
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw errorFor(errno, fileName);

    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) throw errorFor(errno, fileName);
    if (S_ISDIR(info.st_mode)) throw ImportFileError::notAFile(fileName);
    const bool regular = S_ISREG(info.st_mode);
    if (regular && static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        throw ImportFileError::tooLarge(fileName, static_cast<std::uint64_t>(info.st_size), availableBytes);
    }

    if (regular) content.reserve(static_cast<std::size_t>(info.st_size) + (std::size_t{1} << 20));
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
        if (used > maxBytes) throw ImportFileError::tooLarge(fileName, used, availableBytes);
    }
    content.resize(used);
}

std::size_t pageSize() {
    static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// The first number in a small text file ("max" or no file: nothing).
std::optional<std::uint64_t> numberInFile(const char* path) {
    FileDescriptor fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::nullopt;
    char text[64];
    const ssize_t n = ::read(fd.get(), text, sizeof text);
    if (n <= 0) return std::nullopt;
    std::uint64_t value = 0;
    const auto parsed = std::from_chars(text, text + n, value);
    if (parsed.ec != std::errc()) return std::nullopt;
    return value;
}

}  // namespace

std::uint64_t availableMemory() {
    std::uint64_t available = 0;
    // MemAvailable: what can be had without swapping, page cache that can be dropped included.
    {
        FileDescriptor fd(::open("/proc/meminfo", O_RDONLY | O_CLOEXEC));
        char text[4096];
        const ssize_t n = fd.get() < 0 ? -1 : ::read(fd.get(), text, sizeof text - 1);
        if (n > 0) {
            const std::string_view info(text, static_cast<std::size_t>(n));
            constexpr std::string_view key = "MemAvailable:";
            if (const auto at = info.find(key); at != std::string_view::npos) {
                std::size_t p = at + key.size();
                while (p < info.size() && info[p] == ' ') ++p;
                std::uint64_t kib = 0;
                if (std::from_chars(info.data() + p, info.data() + info.size(), kib).ec == std::errc()) {
                    available = kib * 1024;
                }
            }
        }
    }
    if (available == 0) {
        const long pages = ::sysconf(_SC_AVPHYS_PAGES);
        const long size = ::sysconf(_SC_PAGESIZE);
        if (pages > 0 && size > 0) available = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
    }
    // A container's limit (cgroup v2) can be far below what the machine has.
    if (const auto limit = numberInFile("/sys/fs/cgroup/memory.max")) {
        const std::uint64_t used = numberInFile("/sys/fs/cgroup/memory.current").value_or(0);
        available = std::min(available, *limit > used ? *limit - used : 0);
    }
    return available;
}

std::string readImportFile(const std::filesystem::path& path, std::uint64_t availableBytes) {
    std::string content;
    readInto(path, availableBytes, content);
    return content;
}

ImportBuffer readImportFileReleasable(const std::filesystem::path& path, std::uint64_t availableBytes) {
    ImportBuffer content;
    readInto(path, availableBytes, content);
    return content;
}

ImportBuffer::~ImportBuffer() {
    if (data_) ::munmap(data_, capacity_);
}

ImportBuffer::ImportBuffer(ImportBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      released_(std::exchange(other.released_, 0)) {}

ImportBuffer& ImportBuffer::operator=(ImportBuffer&& other) noexcept {
    if (this != &other) {
        if (data_) ::munmap(data_, capacity_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        released_ = std::exchange(other.released_, 0);
    }
    return *this;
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
