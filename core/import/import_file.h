#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

namespace zentra {

// Every import reads its file whole into memory, then holds its cells (their texts and where
// each ends) and, once analyses ask, each column's numbers: at most about this many bytes of
// memory per byte of the file. A file whose import would need more memory than the computer
// has available is refused unread.
inline constexpr std::uint64_t kImportMemoryPerFileByte = 4;

// The memory this computer can give an import now: the system's estimate of the memory
// available without swapping, less what a container's memory limit leaves.
std::uint64_t availableMemory();

// Reading the file failed before any importer saw its content.
class ImportFileError : public std::exception {
public:
    enum class Kind { notFound, permissionDenied, notAFile, tooLarge, readFailed };

    static ImportFileError notFound(std::string fileName);
    static ImportFileError permissionDenied(std::string fileName);
    static ImportFileError notAFile(std::string fileName);
    // The import of a file of sizeBytes would need more than the availableBytes of memory.
    static ImportFileError tooLarge(std::string fileName, std::uint64_t sizeBytes, std::uint64_t availableBytes);
    static ImportFileError readFailed(std::string fileName, int errorNumber);

    Kind kind() const noexcept { return kind_; }
    const std::string& fileName() const noexcept { return fileName_; }
    const char* what() const noexcept override { return message_.c_str(); }

    friend bool operator==(const ImportFileError& a, const ImportFileError& b) {
        return a.kind_ == b.kind_ && a.fileName_ == b.fileName_ && a.message_ == b.message_;
    }

private:
    ImportFileError(Kind kind, std::string fileName, std::string message)
        : kind_(kind), fileName_(std::move(fileName)), message_(std::move(message)) {}

    Kind kind_;
    std::string fileName_;
    std::string message_;
};

// The whole content of the file. Refuses, without reading, a file whose import would need more
// than availableBytes of memory (kImportMemoryPerFileByte per byte); a file that grows while it
// is read (or a device that never ends) is cut off at the same limit and refused too.
std::string readImportFile(const std::filesystem::path& path, std::uint64_t availableBytes = availableMemory());

// A file's bytes in memory of their own, which can be given back from the front as they are
// used up: an importer that turns the text into cells need not hold the whole file and all its
// cells at once.
class ImportBuffer {
public:
    ImportBuffer() = default;
    ~ImportBuffer();
    ImportBuffer(ImportBuffer&& other) noexcept;
    ImportBuffer& operator=(ImportBuffer&& other) noexcept;
    ImportBuffer(const ImportBuffer&) = delete;
    ImportBuffer& operator=(const ImportBuffer&) = delete;

    std::string_view bytes() const { return {data_, size_}; }
    // Gives back the whole pages before `offset`; the bytes there must not be read afterwards.
    void release(std::size_t offset);

    // For filling the buffer.
    char* data() { return data_; }
    std::size_t size() const { return size_; }
    void reserve(std::size_t capacity);
    void resize(std::size_t size);

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::size_t released_ = 0;
};

// readImportFile, into a buffer that can be given back as it is read.
ImportBuffer readImportFileReleasable(const std::filesystem::path& path,
                                      std::uint64_t availableBytes = availableMemory());

// Size in the unit a person reads it in: "2.1 GB", "640 KB", "12 bytes" (decimal units,
// one decimal below ten, locale-independent).
std::string byteCountText(std::uint64_t bytes);

// The extension as importers compare it: the text after the last dot of the last path
// component, lower-cased; empty when the name has no dot.
std::string lowercasedExtension(const std::filesystem::path& path);

}  // namespace zentra
