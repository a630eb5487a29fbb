#include "core/import/import_file.h"

#include "core/import/import_test_hooks.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <type_traits>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentra {

namespace {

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


// Files for a releasable buffer from this size on are mapped rather than read: a read copies
// every byte into fresh pages of the buffer, which for a file of a few megabytes was a tenth of
// its import.
constexpr std::uint64_t kMappedFrom = kImportMappedFrom;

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
    struct timespec openedAt {};
    ::clock_gettime(CLOCK_REALTIME, &openedAt);

    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) throw errorFor(errno, fileName);
    if (S_ISDIR(info.st_mode)) throw ImportFileError::notAFile(fileName);
    if (!S_ISREG(info.st_mode)) throw ImportFileError::notRegularFile(fileName);
    // A write under way as the file was opened moves neither its size nor its times again while
    // its bytes land; the program doing it holds the file open for writing.
    const auto judgeWriters = [&] {
        switch (fileWriters(fd.get(), openedAt)) {
        case FileWriters::beingWritten: throw ImportFileError::changedWhileRead(fileName);
        case FileWriters::heldIdle: FileChangeWatch::noteHeldForWriting(); break;
        case FileWriters::none: break;
        }
    };
    judgeWriters();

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
    importFileOpened(path);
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
    if (fileChangedSince(fd.get(), info)) throw ImportFileError::changedWhileRead(fileName);
    judgeWriters();
}

}  // namespace

std::string lowercasedExtension(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    const std::string extension = name.substr(dot + 1);
    std::string lowered;
    icu::UnicodeString::fromUTF8(extension).toLower(icu::Locale::getRoot()).toUTF8String(lowered);
    return lowered;
}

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

}  // namespace zentra
