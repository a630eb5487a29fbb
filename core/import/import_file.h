#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>

namespace zentra {

// Every import reads its file whole into memory. Past this size the copies an import makes
// (bytes, text, cells, column summaries) would exhaust memory, so the file is refused unread.
inline constexpr std::uint64_t kMaximumImportFileBytes = 1'000'000'000;  // 1 GB

// Reading the file failed before any importer saw its content.
class ImportFileError : public std::exception {
public:
    enum class Kind { notFound, permissionDenied, notAFile, tooLarge, readFailed };

    static ImportFileError notFound(std::string fileName);
    static ImportFileError permissionDenied(std::string fileName);
    static ImportFileError notAFile(std::string fileName);
    static ImportFileError tooLarge(std::string fileName, std::uint64_t sizeBytes, std::uint64_t limitBytes);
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

// The whole content of the file. Refuses, without reading, a file larger than maxBytes; a
// file that grows while it is read (or a device that never ends) is cut off at the same limit
// and refused too.
std::string readImportFile(const std::filesystem::path& path, std::uint64_t maxBytes = kMaximumImportFileBytes);

// Size in the unit a person reads it in: "2.1 GB", "640 KB", "12 bytes" (decimal units,
// one decimal below ten, locale-independent).
std::string byteCountText(std::uint64_t bytes);

// The extension as importers compare it: the text after the last dot of the last path
// component, lower-cased; empty when the name has no dot.
std::string lowercasedExtension(const std::filesystem::path& path);

}  // namespace zentra
