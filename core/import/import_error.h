#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace zentra {

// Reading the file failed before any importer saw its content, or (changedWhileRead) the file
// changed while it was read.
class ImportFileError : public std::exception {
public:
    enum class Kind { notFound, permissionDenied, notAFile, notRegularFile, tooLarge, outOfMemory, readFailed,
                      changedWhileRead };

    static ImportFileError notFound(std::string fileName);
    static ImportFileError permissionDenied(std::string fileName);
    static ImportFileError notAFile(std::string fileName);
    // A pipe, a device or a socket: never read, as a read could wait for ever.
    static ImportFileError notRegularFile(std::string fileName);
    // The import of a file of sizeBytes would need neededBytes of memory, more than the
    // availableBytes there are. The need is shown rounded up and the available memory rounded
    // down, so the one always reads larger than the other.
    // `atLeast`: the need is a floor (an import refused part way, whose rest cannot be judged).
    static ImportFileError tooLarge(std::string fileName, std::uint64_t sizeBytes, std::uint64_t neededBytes,
                                    std::uint64_t availableBytes, bool atLeast = false);
    // The same where the process's address-space limit, `limitBytes`, is what leaves too little
    // room: closing other programs cannot help there. The need counts the address space the
    // process takes besides the import.
    static ImportFileError tooLargeForAddressLimit(std::string fileName, std::uint64_t sizeBytes,
                                                   std::uint64_t neededBytes, std::uint64_t limitBytes,
                                                   bool atLeast = false);
    // The import of a file of sizeBytes ran out of memory part way (an allocation failed).
    static ImportFileError outOfMemory(std::string fileName, std::uint64_t sizeBytes);
    static ImportFileError readFailed(std::string fileName, int errorNumber);
    // The file was cut short, rewritten or added to while it was read: what was read of it is
    // neither the old file nor the new one.
    static ImportFileError changedWhileRead(std::string fileName);

    Kind kind() const noexcept { return kind_; }
    const std::string& fileName() const noexcept { return fileName_; }
    // For tooLarge: the file's size, the need, what was available, and whether the need is a floor.
    std::uint64_t sizeBytes() const noexcept { return sizeBytes_; }
    std::uint64_t neededBytes() const noexcept { return neededBytes_; }
    std::uint64_t availableBytes() const noexcept { return availableBytes_; }
    bool needAtLeast() const noexcept { return atLeast_; }
    // For tooLarge: the address-space limit is what was short (tooLargeForAddressLimit).
    bool fromAddressLimit() const noexcept { return addressLimit_; }
    const char* what() const noexcept override { return message_.c_str(); }

    friend bool operator==(const ImportFileError& a, const ImportFileError& b) {
        return a.kind_ == b.kind_ && a.fileName_ == b.fileName_ && a.message_ == b.message_;
    }

private:
    ImportFileError(Kind kind, std::string fileName, std::string message)
        : kind_(kind), fileName_(std::move(fileName)), message_(std::move(message)) {}

    // A tooLarge error with its figures.
    static ImportFileError memoryShort(std::string fileName, std::string message, std::uint64_t sizeBytes,
                                       std::uint64_t neededBytes, std::uint64_t availableBytes, bool atLeast,
                                       bool addressLimit);

    Kind kind_;
    std::string fileName_;
    std::string message_;
    std::uint64_t sizeBytes_ = 0;
    std::uint64_t neededBytes_ = 0;
    std::uint64_t availableBytes_ = 0;
    bool atLeast_ = false;
    bool addressLimit_ = false;
};

// Size in the unit a person reads it in: "2.1 GB", "640 KB", "12 bytes" (decimal units,
// one decimal below ten, locale-independent), rounded to the nearest shown digit or, for a
// bound that must hold, up or down.
enum class ByteRounding { nearest, up, down };
std::string byteCountText(std::uint64_t bytes, ByteRounding rounding = ByteRounding::nearest);

}  // namespace zentra
