#pragma once
// Reader of field-study packages (.ordofield): a ZIP archive whose root entry manifest.json
// holds the study's title, the instrument's items and the collected cases. A pure function of
// the bytes; it never throws.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/import/package_json.h"

namespace zentra {

struct OrdoFieldPackage {
    std::string title;
    // Metadata columns first (participantID, groupRole, siteLocation, sessionDate, then the
    // others in key order), then one column per item.
    std::vector<std::string> headers;
    // One row per case, each as long as headers.
    std::vector<std::vector<std::string>> rows;
    std::map<std::string, std::string> labels;  // item id to its wording
    std::map<std::string, std::string> roles;
    std::vector<std::string> notes;
    // The manifest or its table breaks the size limits; nothing else is filled.
    bool tooLarge = false;

    bool hasEmbeddedData() const { return !headers.empty() && !rows.empty(); }
    bool operator==(const OrdoFieldPackage&) const = default;
};

namespace OrdoFieldReader {

// Nothing when the archive holds no usable manifest.json at its root, the manifest is not a
// field package, an entry's path would leave the package, or the manifest nests deeper than the
// limit. A manifest or table past the size limits gives a package marked tooLarge.
std::optional<OrdoFieldPackage> read(std::span<const std::uint8_t> bytes, const PackageJson::Limits& limits = {});

}  // namespace OrdoFieldReader
}  // namespace zentra
