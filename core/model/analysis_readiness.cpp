/*
 * Converts readiness verdicts to and from text and JSON, and hashes them. The raw status text is
 * the common base: the JSON writer stores it, the JSON reader looks it up, issue ids begin with it
 * and the status hash is taken over it. Decoding fills a local value first and assigns it to the
 * caller's object after the last check, so a throw leaves that object as it was. The hashes cover
 * the same fields as the defaulted equality operators, so equal values hash alike; a new field
 * should join the hash and both JSON directions.
 */
#include "core/model/analysis_readiness.h"

#include <functional>
#include <nlohmann/json.hpp>

namespace zentra {

std::string_view rawValue(AnalysisReadinessStatus status) {
    switch (status) {
        case AnalysisReadinessStatus::ready: return "ready";
        case AnalysisReadinessStatus::caution: return "caution";
        case AnalysisReadinessStatus::blocked: return "blocked";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast. The switch has
    // no default label, which lets a compiler warn when a new enumerator lacks a case.
    return "ready";
}

std::string_view displayName(AnalysisReadinessStatus status) {
    switch (status) {
        case AnalysisReadinessStatus::ready: return "Ready";
        case AnalysisReadinessStatus::caution: return "Ready with cautions";
        case AnalysisReadinessStatus::blocked: return "Blocked";
    }
    return "Ready";
}

std::optional<AnalysisReadinessStatus> analysisReadinessStatusFromRawValue(std::string_view text) {
    // The match is exact and case-sensitive: "Ready" finds nothing. A new status must also join
    // allAnalysisReadinessStatuses, or its stored text could be written but not read back.
    for (const auto status : allAnalysisReadinessStatuses) {
        if (rawValue(status) == text) return status;
    }
    return std::nullopt;
}

std::string AnalysisReadinessIssue::id() const {
    std::string result(rawValue(status));
    result += '-';
    result += message;
    return result;
}

namespace {

// A JSON integer, not a float that happens to be whole and not a string of digits.
std::int64_t requiredInteger(const nlohmann::json& j, const char* key) {
    const auto& value = j.at(key);
    // Checked before get, which would turn 3.7 into 3 without an error.
    if (!value.is_number_integer()) {
        throw nlohmann::json::type_error::create(
            302, std::string("\"") + key + "\" must be an integer", &value);
    }
    return value.get<std::int64_t>();
}

std::string requiredString(const nlohmann::json& j, const char* key) {
    const auto& value = j.at(key);
    if (!value.is_string()) {
        throw nlohmann::json::type_error::create(
            302, std::string("\"") + key + "\" must be a string", &value);
    }
    return value.get<std::string>();
}

// The shifted copies of the seed make the result depend on the order of the calls, so fields must
// be mixed in one fixed order.
void hashCombine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace

void to_json(nlohmann::json& j, AnalysisReadinessStatus status) { j = std::string(rawValue(status)); }

void from_json(const nlohmann::json& j, AnalysisReadinessStatus& status) {
    if (!j.is_string()) {
        throw nlohmann::json::type_error::create(302, "readiness status must be a string", &j);
    }
    const auto parsed = analysisReadinessStatusFromRawValue(j.get_ref<const std::string&>());
    if (!parsed) {
        // An unknown text is an error rather than a default, since falling back to ready would
        // make canRun() true for a verdict nobody gave.
        throw nlohmann::json::other_error::create(
            501, "Cannot initialize AnalysisReadinessStatus from invalid String value " + j.dump(),
            &j);
    }
    status = *parsed;
}

void to_json(nlohmann::json& j, const AnalysisReadinessIssue& issue) {
    j = nlohmann::json{{"status", issue.status}, {"message", issue.message}};
}

void from_json(const nlohmann::json& j, AnalysisReadinessIssue& issue) {
    AnalysisReadinessIssue decoded;
    j.at("status").get_to(decoded.status);
    decoded.message = requiredString(j, "message");
    issue = std::move(decoded);
}

void to_json(nlohmann::json& j, const AnalysisReadiness& readiness) {
    j = nlohmann::json{{"status", readiness.status},
                       {"minimumRequired", readiness.minimumRequired},
                       {"totalRows", readiness.totalRows},
                       {"validCases", readiness.validCases},
                       {"issues", readiness.issues}};
    // Written only when present, so a count of 0 stays distinct from no count.
    if (readiness.usableGroups) j["usableGroups"] = *readiness.usableGroups;
}

void from_json(const nlohmann::json& j, AnalysisReadiness& readiness) {
    if (!j.is_object()) {
        throw nlohmann::json::type_error::create(302, "readiness must be an object", &j);
    }
    AnalysisReadiness decoded;
    j.at("status").get_to(decoded.status);
    decoded.minimumRequired = requiredString(j, "minimumRequired");
    decoded.totalRows = requiredInteger(j, "totalRows");
    decoded.validCases = requiredInteger(j, "validCases");
    // An absent key and a null both mean no count; a value of another type still throws in
    // requiredInteger.
    if (const auto it = j.find("usableGroups"); it != j.end() && !it->is_null()) {
        decoded.usableGroups = requiredInteger(j, "usableGroups");
    }
    const auto& issues = j.at("issues");
    if (!issues.is_array()) {
        throw nlohmann::json::type_error::create(302, "\"issues\" must be an array", &issues);
    }
    // Each element goes through the issue decoder above, so one bad issue makes the whole
    // readiness fail to decode.
    issues.get_to(decoded.issues);
    readiness = std::move(decoded);
}

}  // namespace zentra

std::size_t std::hash<zentra::AnalysisReadinessStatus>::operator()(
    zentra::AnalysisReadinessStatus status) const noexcept {
    return std::hash<std::string_view>{}(zentra::rawValue(status));
}

std::size_t std::hash<zentra::AnalysisReadinessIssue>::operator()(
    const zentra::AnalysisReadinessIssue& issue) const noexcept {
    std::size_t seed = std::hash<zentra::AnalysisReadinessStatus>{}(issue.status);
    zentra::hashCombine(seed, std::hash<std::string>{}(issue.message));
    return seed;
}

std::size_t std::hash<zentra::AnalysisReadiness>::operator()(
    const zentra::AnalysisReadiness& readiness) const noexcept {
    std::size_t seed = std::hash<zentra::AnalysisReadinessStatus>{}(readiness.status);
    zentra::hashCombine(seed, std::hash<std::string>{}(readiness.minimumRequired));
    zentra::hashCombine(seed, std::hash<std::int64_t>{}(readiness.totalRows));
    zentra::hashCombine(seed, std::hash<std::int64_t>{}(readiness.validCases));
    if (readiness.usableGroups) {
        // The 1 or 0 records whether a count is present: a count of 0 mixes in two values, no
        // count just one.
        zentra::hashCombine(seed, 1);
        zentra::hashCombine(seed, std::hash<std::int64_t>{}(*readiness.usableGroups));
    } else {
        zentra::hashCombine(seed, 0);
    }
    zentra::hashCombine(seed, readiness.issues.size());
    // Mixed in list order, in step with equality, for which the same issues in another order are a
    // different verdict.
    for (const auto& issue : readiness.issues) {
        zentra::hashCombine(seed, std::hash<zentra::AnalysisReadinessIssue>{}(issue));
    }
    return seed;
}
