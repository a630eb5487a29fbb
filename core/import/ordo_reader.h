#pragma once
// Reader of survey packages (.ordo): one JSON document describing a survey project that may
// carry its data column by column or as a header list with rows, or point to an external data
// file. A pure function of the bytes; it never throws.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/import/package_json.h"

namespace zentra {

struct OrdoPackage {
    std::string title;
    std::vector<std::string> headers;
    // Rows as the package holds them: not padded or cut to the header count.
    std::vector<std::vector<std::string>> rows;
    std::map<std::string, std::string> roles;
    // Empty when data is embedded; otherwise the one sentence that tells the user what to do.
    std::vector<std::string> notes;
    // What was changed on the way in (rows left out, short columns filled), for the import report.
    std::vector<std::string> warnings;
    // The content breaks the size limits; nothing else is filled.
    bool tooLarge = false;

    bool hasEmbeddedData() const { return !headers.empty() && !rows.empty(); }
    bool operator==(const OrdoPackage&) const = default;
};

namespace OrdoReader {

// Nothing when the bytes are not a JSON object, the document is not a survey package, or its
// nesting is deeper than the limit (as unreadable as a damaged file). Content past the size
// limits gives a package marked tooLarge.
std::optional<OrdoPackage> read(std::span<const std::uint8_t> bytes, const PackageJson::Limits& limits = {});

}  // namespace OrdoReader
}  // namespace zentra
