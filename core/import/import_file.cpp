#include "core/import/import_file.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cerrno>
#include <charconv>
#include <fcntl.h>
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

ImportFileError ImportFileError::tooLarge(std::string fileName, std::uint64_t sizeBytes, std::uint64_t limitBytes) {
    std::string message = "The file is " + byteCountText(sizeBytes) + "; files larger than " +
                          byteCountText(limitBytes) +
                          " cannot be imported. Split it into smaller files or remove columns you do not need, "
                          "then import it again.";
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

std::string readImportFile(const std::filesystem::path& path, std::uint64_t maxBytes) {
    const std::string fileName = path.filename().string();
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw errorFor(errno, fileName);

    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) throw errorFor(errno, fileName);
    if (S_ISDIR(info.st_mode)) throw ImportFileError::notAFile(fileName);
    const bool regular = S_ISREG(info.st_mode);
    if (regular && static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        throw ImportFileError::tooLarge(fileName, static_cast<std::uint64_t>(info.st_size), maxBytes);
    }

    std::string content;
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
        if (used > maxBytes) throw ImportFileError::tooLarge(fileName, used, maxBytes);
    }
    content.resize(used);
    return content;
}

}  // namespace zentra
