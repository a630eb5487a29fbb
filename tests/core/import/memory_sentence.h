#pragma once
// Helpers for tests of the import guards' memory sentences and the room an address-space limit
// leaves.
#include <cstdint>
#include <optional>
#include <string>

#include "core/import/import_file.h"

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

// The need a memory sentence states after "needs about " ("3.2 MB", "902 KB"), in bytes; nothing
// when it states none that way (a need "at least", or no memory sentence).
inline std::optional<std::uint64_t> statedNeed(const std::string& message) {
    const std::string lead = "needs about ";
    const auto at = message.find(lead);
    if (at == std::string::npos) return std::nullopt;
    std::size_t end = 0;
    const double value = std::stod(message.substr(at + lead.size()), &end);
    const std::string unit = message.substr(at + lead.size() + end + 1, 2);
    const double scale = unit == "TB" ? 1e12 : unit == "GB" ? 1e9 : unit == "MB" ? 1e6 : unit == "KB" ? 1e3 : 1;
    return static_cast<std::uint64_t>(value * scale + 0.5);
}

}  // namespace zentra::testing
