#include "core/import/import_error.h"

#include <charconv>
#include <utility>

namespace zentra {

namespace {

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

}  // namespace zentra
