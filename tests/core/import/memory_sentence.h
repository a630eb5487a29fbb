#pragma once
// Helpers for tests of the import guards' memory sentences and the room an address-space limit
// leaves.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/import/import_file.h"

// Defined in a build with AddressSanitizer or ThreadSanitizer, whose own reservations of address
// space leave no real address-space limit to test.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZENTRA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZENTRA_SANITIZED 1
#endif
#endif

namespace zentra::testing {

// While it lives, the import guards see an address-space limit of `limit` bytes with `used`
// of them taken, whatever the process's own are.
class AddressLimitForImports {
public:
    AddressLimitForImports(std::uint64_t limit, std::uint64_t used) {
        setImportAddressSpaceHook([limit, used] { return std::optional<AddressSpace>(AddressSpace{limit, used}); });
    }
    ~AddressLimitForImports() { setImportAddressSpaceHook({}); }
    AddressLimitForImports(const AddressLimitForImports&) = delete;
    AddressLimitForImports& operator=(const AddressLimitForImports&) = delete;
};

// `columns` one-digit columns in full rows past `headBytes` (a guard's head), then `rows` of
// `tail`: a file whose head says little of what follows.
inline std::string digitsThen(int columns, std::size_t headBytes, int rows, const std::string& tail) {
    std::string text;
    for (int c = 0; c < columns; ++c) text += (c > 0 ? ",c" : "c") + std::to_string(c);
    text += '\n';
    for (int r = 0; text.size() <= headBytes; ++r) {
        for (int c = 0; c < columns; ++c) {
            text += static_cast<char>('0' + (r + c) % 10);
            text += c + 1 < columns ? ',' : '\n';
        }
    }
    for (int r = 0; r < rows; ++r) text += tail;
    return text;
}

// The figure a memory sentence states after `lead` ("3.2 MB", "902 KB", "12 bytes"), in bytes;
// nothing when the sentence has no such words.
inline std::optional<std::uint64_t> figureAfter(const std::string& message, const std::string& lead) {
    const auto at = message.find(lead);
    if (at == std::string::npos) return std::nullopt;
    std::size_t end = 0;
    const double value = std::stod(message.substr(at + lead.size()), &end);
    const std::string unit = message.substr(at + lead.size() + end + 1, 2);
    const double scale = unit == "TB" ? 1e12 : unit == "GB" ? 1e9 : unit == "MB" ? 1e6 : unit == "KB" ? 1e3 : 1;
    return static_cast<std::uint64_t>(value * scale + 0.5);
}

// The need a memory sentence states after "needs about ", in bytes; nothing when it states none
// that way (a need "at least", or no memory sentence).
inline std::optional<std::uint64_t> statedNeed(const std::string& message) {
    return figureAfter(message, "needs about ");
}

// The need a memory sentence states, "about" or "at least".
struct StatedFigure {
    std::uint64_t bytes = 0;
    bool atLeast = false;
};
inline std::optional<StatedFigure> statedFigure(const std::string& message) {
    if (const auto about = statedNeed(message)) return StatedFigure{*about, false};
    if (const auto floor = figureAfter(message, "needs at least ")) return StatedFigure{*floor, true};
    return std::nullopt;
}

}  // namespace zentra::testing
