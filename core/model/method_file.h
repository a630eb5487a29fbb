#pragma once

// How one analysis was run: the method, the variables, the filters, the missing-data rule and
// options, when, and by which engine version. Shown in the inspector and the technical appendix.

#include "core/model/internet_date_time.h"
#include "core/model/uuid.h"

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zentra {

struct MethodFile {
    Uuid id;
    std::string analysisType;
    std::vector<std::string> variablesUsed;
    std::vector<std::string> filtersUsed;
    std::string missingDataRule;
    std::map<std::string, std::string> options;
    DateTime timestamp;
    std::string engineVersion;
    std::optional<std::string> resultHash;

    // The analysis type lower-cased with spaces and slashes made underscores, "_", the first
    // eight hexadecimal digits of the id in upper case, and ".vtmethod":
    // "Item Analysis / Alpha" gives "item_analysis___alpha_1A2B3C4D.vtmethod".
    std::string defaultFilename() const;

    friend bool operator==(const MethodFile&, const MethodFile&) = default;
};

// JSON: every key always written except "resultHash" (only when present); on reading every key
// is required except "resultHash" (missing or null: absent). The timestamp is an internet
// date-time; an id that is no identifier text fails.
void to_json(nlohmann::json& json, const MethodFile& method);
void from_json(const nlohmann::json& json, MethodFile& method);

}  // namespace zentra
