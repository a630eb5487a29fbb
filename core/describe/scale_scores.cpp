/*
 * Converts the two settings of a reliability run to and from text, reads and writes the method
 * record as JSON, hashes that record, and turns item responses into scale scores. The raw texts
 * tie the conversions together: JSON encoding, JSON decoding and the record's hash all go through
 * `rawValue`, so changing one of those texts makes stored JSON that holds the old one unreadable.
 * Scoring takes a row at a time through `score`, which hands the completion test to
 * `meetsMinimumItemCompletion` unless the rule is listwise. Nothing here keeps state between
 * calls.
 */
#include "core/describe/scale_scores.h"

#include "core/model/json_fields.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace zentra {

std::string_view rawValue(ReliabilityMissingDataRule rule) {
    switch (rule) {
        case ReliabilityMissingDataRule::listwiseDeletion: return "listwise deletion";
        case ReliabilityMissingDataRule::availableItemMean: return "available-item mean";
        case ReliabilityMissingDataRule::excludeIfMissingMoreThanThreshold:
            return "exclude case if missing more than threshold";
    }
    // Reached only when the value is none of the enumerators, for example after a cast from an
    // integer. The empty text matches no rule, so it cannot be decoded again.
    return {};
}

std::string_view displayName(ReliabilityMissingDataRule rule) {
    switch (rule) {
        case ReliabilityMissingDataRule::listwiseDeletion: return "Listwise deletion";
        case ReliabilityMissingDataRule::availableItemMean: return "Available-item mean";
        case ReliabilityMissingDataRule::excludeIfMissingMoreThanThreshold: return "Missing threshold";
    }
    return {};
}

// Searches the list of all rules and compares raw texts, so a new enumerator must be added both to
// that list and to the `rawValue` switch before stored text can be read back.
std::optional<ReliabilityMissingDataRule> reliabilityMissingDataRuleFromRawValue(std::string_view raw) {
    for (ReliabilityMissingDataRule rule : allReliabilityMissingDataRules)
        if (rawValue(rule) == raw) return rule;
    return std::nullopt;
}

std::string_view rawValue(ScaleScoreMethod method) {
    switch (method) {
        case ScaleScoreMethod::mean: return "mean";
        case ScaleScoreMethod::sum: return "sum";
    }
    return {};
}

std::string_view displayName(ScaleScoreMethod method) {
    switch (method) {
        case ScaleScoreMethod::mean: return "Mean score";
        case ScaleScoreMethod::sum: return "Sum score";
    }
    return {};
}

std::optional<ScaleScoreMethod> scaleScoreMethodFromRawValue(std::string_view raw) {
    for (ScaleScoreMethod method : allScaleScoreMethods)
        if (rawValue(method) == raw) return method;
    return std::nullopt;
}

namespace {

// Throws the same exception type, with the same id 302, that the library uses for a value of the
// wrong JSON type. A caller therefore handles a number in place of the text and an unknown text
// with one catch.
[[noreturn]] void throwUnknownValue(const std::string& what, const nlohmann::json& j) {
    throw nlohmann::json::type_error::create(302, "unknown " + what + ": " + j.dump(), nullptr);
}

}  // namespace

void to_json(nlohmann::json& j, ReliabilityMissingDataRule rule) { j = std::string(rawValue(rule)); }

void from_json(const nlohmann::json& j, ReliabilityMissingDataRule& rule) {
    const auto parsed = reliabilityMissingDataRuleFromRawValue(j.get<std::string>());
    if (!parsed) throwUnknownValue("missing-data rule", j);
    // Assigned only after the lookup succeeded, so a throw leaves the caller's value as it was.
    rule = *parsed;
}

void to_json(nlohmann::json& j, ScaleScoreMethod method) { j = std::string(rawValue(method)); }

void from_json(const nlohmann::json& j, ScaleScoreMethod& method) {
    const auto parsed = scaleScoreMethodFromRawValue(j.get<std::string>());
    if (!parsed) throwUnknownValue("scale score method", j);
    method = *parsed;
}

void to_json(nlohmann::json& j, const ReliabilityMethodMetadata& m) {
    j = nlohmann::json{{"analysisType", m.analysisType},
                       {"formula", m.formula},
                       {"missingDataRule", m.missingDataRule},
                       {"scaleScoreMethod", m.scaleScoreMethod},
                       {"minimumItemCompletion", m.minimumItemCompletion},
                       {"inputRows", m.inputRows},
                       {"casesUsed", m.casesUsed},
                       {"itemCount", m.itemCount},
                       {"engineVersion", m.engineVersion},
                       {"reportingNotes", m.reportingNotes}};
}

// Fields are filled one after another, so a throw midway leaves `m` partly overwritten. A missing
// key throws at `at` and is not replaced by a default.
void from_json(const nlohmann::json& j, ReliabilityMethodMetadata& m) {
    j.at("analysisType").get_to(m.analysisType);
    j.at("formula").get_to(m.formula);
    j.at("missingDataRule").get_to(m.missingDataRule);
    j.at("scaleScoreMethod").get_to(m.scaleScoreMethod);
    // JSON has no NaN: a NaN minimum was written as null and reads back as NaN.
    const nlohmann::json& minimum = j.at("minimumItemCompletion");
    m.minimumItemCompletion = minimum.is_null() ? std::nan("") : minimum.get<double>();
    m.inputRows = JsonFields::required<std::int64_t>(j, "inputRows");
    m.casesUsed = JsonFields::required<std::int64_t>(j, "casesUsed");
    m.itemCount = JsonFields::required<std::int64_t>(j, "itemCount");
    j.at("engineVersion").get_to(m.engineVersion);
    j.at("reportingNotes").get_to(m.reportingNotes);
}

namespace ScaleScoreBuilder {

bool meetsMinimumItemCompletion(std::size_t present, std::size_t total, double minimumItemCompletion) {
    // The zero-present test matters when the minimum is 0 or less: an unanswered row would
    // otherwise pass, and `score` would divide by zero.
    if (present == 0 || total == 0 || std::isnan(minimumItemCompletion)) return false;
    // Distinct shares of `total` items are at least 1/total apart, so this tolerance only absorbs
    // the rounding of the minimum itself (1 - 0.2 is not 0.8 in binary floating point).
    constexpr double tolerance = 1e-9;
    const double share = static_cast<double>(present) / static_cast<double>(total);
    return share + tolerance >= minimumItemCompletion;
}

std::optional<double> score(const std::vector<std::optional<double>>& row, ReliabilityMissingDataRule missingDataRule,
                            ScaleScoreMethod scaleScoreMethod, double minimumItemCompletion) {
    const std::size_t k = row.size();
    // An empty row would otherwise count as complete under the listwise rule, giving 0/0 for the
    // mean and 0 for the sum.
    if (k == 0) return std::nullopt;
    std::size_t present = 0;
    double sum = 0.0;
    for (const auto& value : row) {
        if (!value) continue;
        ++present;
        sum += *value;
    }

    if (missingDataRule == ReliabilityMissingDataRule::listwiseDeletion) {
        // The minimum completion plays no part under this rule.
        if (present < k) return std::nullopt;
        return scaleScoreMethod == ScaleScoreMethod::mean ? sum / static_cast<double>(k) : sum;
    }
    // Both remaining rules are treated alike from here on. Passing this test also guarantees that
    // `present` is at least 1 for the division below.
    if (!meetsMinimumItemCompletion(present, k, minimumItemCompletion)) return std::nullopt;
    // Missing items stand in at the case's own mean, so the sum is prorated to all k items.
    const double personMean = sum / static_cast<double>(present);
    return scaleScoreMethod == ScaleScoreMethod::mean ? personMean : personMean * static_cast<double>(k);
}

// Each row is judged by its own length, so a row shorter than the others is not padded with
// missing items.
std::vector<std::optional<double>> scores(const std::vector<std::vector<std::optional<double>>>& matrix,
                                          ReliabilityMissingDataRule missingDataRule,
                                          ScaleScoreMethod scaleScoreMethod, double minimumItemCompletion) {
    std::vector<std::optional<double>> result;
    result.reserve(matrix.size());
    for (const auto& row : matrix)
        result.push_back(score(row, missingDataRule, scaleScoreMethod, minimumItemCompletion));
    return result;
}

}  // namespace ScaleScoreBuilder
}  // namespace zentra

std::size_t std::hash<zentra::ReliabilityMethodMetadata>::operator()(
    const zentra::ReliabilityMethodMetadata& m) const noexcept {
    std::size_t seed = 0;
    // Each step mixes the new value with the seed so far, which makes the result depend on the
    // order of the calls. Unsigned arithmetic wraps on overflow.
    auto combine = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    combine(std::hash<std::string>{}(m.analysisType));
    combine(std::hash<std::string>{}(m.formula));
    combine(std::hash<std::string_view>{}(zentra::rawValue(m.missingDataRule)));
    combine(std::hash<std::string_view>{}(zentra::rawValue(m.scaleScoreMethod)));
    combine(std::hash<double>{}(m.minimumItemCompletion));
    combine(std::hash<std::int64_t>{}(m.inputRows));
    combine(std::hash<std::int64_t>{}(m.casesUsed));
    combine(std::hash<std::int64_t>{}(m.itemCount));
    combine(std::hash<std::string>{}(m.engineVersion));
    // The count goes in ahead of the notes, so the length of the list affects the hash as well as
    // its texts.
    combine(m.reportingNotes.size());
    for (const std::string& note : m.reportingNotes) combine(std::hash<std::string>{}(note));
    return seed;
}
