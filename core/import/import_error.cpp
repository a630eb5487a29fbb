/*
 * Builds the errors an import throws when a file cannot be read or does not fit in memory, each
 * with a finished sentence for the user. The factories fix the kind and the wording at once, so
 * whoever catches the error can show what() as it stands. The refusals made over a known need pass
 * through memoryShort, which also keeps their raw figures beside the sentence. Every byte count in
 * a sentence comes from byteCountText, whose digits come from decimalText.
 */
#include "core/import/import_error.h"

#include "core/import/memory_room.h"

#include <charconv>
#include <utility>

namespace zentra {

namespace {

// std::to_chars takes no account of the locale, so no grouping marks get into a sentence. It
// writes no terminating zero, hence the string is built from the range. The largest 64-bit value
// has 20 digits, so the buffer cannot run short.
std::string decimalText(std::uint64_t value) {
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, end);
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

ImportFileError ImportFileError::readFailed(std::string fileName, int errorNumber) {
    // The cast expects an errno value, which is positive; -1 would print as 18446744073709551615.
    return {Kind::readFailed, std::move(fileName),
            "The file could not be read (system error " + decimalText(static_cast<std::uint64_t>(errorNumber)) + ")."};
}

ImportFileError ImportFileError::changedWhileRead(std::string fileName) {
    return {Kind::changedWhileRead, std::move(fileName),
            "The file changed while it was being read. Import it again once the program writing it has finished."};
}

namespace {

// Starts with a space because it is appended straight after a sentence's full stop.
constexpr const char* kMemoryAdvice =
    " Close other programs, or split the file or remove columns you do not need, then import it again.";

}  // namespace

ImportFileError ImportFileError::tooLarge(std::string fileName, std::uint64_t sizeBytes, std::uint64_t neededBytes,
                                          std::uint64_t availableBytes, bool atLeast) {
    // With 2,110,000,000 bytes needed and 2,090,000,000 available, rounding up and down gives 2.2
    // GB against 2 GB; to the nearest digit both would read 2.1 GB and the refusal would make no
    // sense.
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
    // The limit is kept as availableBytes and the kind stays tooLarge, so only fromAddressLimit()
    // tells the two refusals apart without reading the sentence.
    return memoryShort(std::move(fileName), std::move(message), sizeBytes, neededBytes, limitBytes, atLeast, true);
}

ImportFileError ImportFileError::memoryShort(std::string fileName, std::string message, std::uint64_t sizeBytes,
                                             std::uint64_t neededBytes, std::uint64_t availableBytes, bool atLeast,
                                             bool addressLimit) {
    // The constructor takes no figures, so they are set afterwards; errors from the other
    // factories keep them at zero. Equality compares the sentence and not these fields, so figures
    // that round to the same text compare equal.
    ImportFileError error(Kind::tooLarge, std::move(fileName), std::move(message));
    error.sizeBytes_ = sizeBytes;
    error.neededBytes_ = neededBytes;
    error.availableBytes_ = availableBytes;
    error.atLeast_ = atLeast;
    error.addressLimit_ = addressLimit;
    return error;
}

ImportFileError ImportFileError::outOfMemory(std::string fileName, std::uint64_t sizeBytes) {
    // Under an address-space limit an allocation fails where the limit is reached, whatever the
    // computer has: the sentence names the limit, as the guard's does.
    if (const auto space = importAddressSpace()) {
        std::string message = "The file is " + byteCountText(sizeBytes) +
                              "; importing it needed more memory than this program may use, which is only " +
                              byteCountText(space->limit, ByteRounding::down) +
                              " (its address-space limit). Raise that limit, or split the file or remove columns "
                              "you do not need, then import it again.";
        // The size appears in the sentence only: sizeBytes() stays 0 for this kind.
        return {Kind::outOfMemory, std::move(fileName), std::move(message)};
    }
    std::string message = "The file is " + byteCountText(sizeBytes) +
                          "; importing it needed more memory than this computer could give." + kMemoryAdvice;
    return {Kind::outOfMemory, std::move(fileName), std::move(message)};
}

std::string byteCountText(std::uint64_t bytes, ByteRounding rounding) {
    struct Unit {
        std::uint64_t size;
        const char* name;
    };
    // Largest first, as the loop below takes the first unit the count reaches.
    static constexpr Unit units[] = {{1'000'000'000'000ULL, "TB"}, {1'000'000'000ULL, "GB"}, {1'000'000ULL, "MB"},
                                     {1'000ULL, "KB"}};
    // Tenths of the unit rounded as asked; wide enough for any 64-bit count.
    const auto divided = [rounding](unsigned __int128 value, std::uint64_t by) {
        // Widened to 128 bits because ten times a count above about 1.8e18 no longer fits in 64.
        switch (rounding) {
            case ByteRounding::up: return static_cast<std::uint64_t>((value + by - 1) / by);
            case ByteRounding::down: return static_cast<std::uint64_t>(value / by);
            case ByteRounding::nearest: break;
        }
        // A half goes up: 2,150,000 bytes make 22 tenths, shown as 2.2 MB.
        return static_cast<std::uint64_t>((value + by / 2) / by);
    };
    for (const Unit& unit : units) {
        if (bytes < unit.size) continue;
        // One decimal below ten units (2.1 GB), whole units above (640 KB).
        const std::uint64_t tenths = divided(static_cast<unsigned __int128>(bytes) * 10, unit.size);
        // 9,960,000 bytes round to 100 tenths and so read 10 MB, not 10.0 MB; 20 tenths likewise
        // read 2 MB.
        if (tenths < 100 && tenths % 10 != 0) {
            return decimalText(tenths / 10) + "." + decimalText(tenths % 10) + " " + unit.name;
        }
        // The second division rounds the same way as the first, so an upper or lower bound still
        // holds: 10,410,000 bytes rounded up become 105 tenths, then 11 MB.
        return decimalText(divided(tenths, 10)) + " " + unit.name;
    }
    // Reached for counts below 1,000, zero included, which are shown exactly whatever the rounding
    // asked for.
    return decimalText(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace zentra
