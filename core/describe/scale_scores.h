#pragma once

// The two settings of a reliability run (the rule for missing item responses and how a case's
// scale score is formed), the record documenting how a run was computed, and the builder that
// turns one case's item responses into its scale score.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentra {

enum class ReliabilityMissingDataRule {
    listwiseDeletion,                   // "listwise deletion"
    availableItemMean,                  // "available-item mean"
    excludeIfMissingMoreThanThreshold,  // "exclude case if missing more than threshold"
};

inline constexpr std::array<ReliabilityMissingDataRule, 3> allReliabilityMissingDataRules{
    ReliabilityMissingDataRule::listwiseDeletion, ReliabilityMissingDataRule::availableItemMean,
    ReliabilityMissingDataRule::excludeIfMissingMoreThanThreshold};

// The persisted text (also the id); quoted in the reliability warnings.
std::string_view rawValue(ReliabilityMissingDataRule rule);
std::string_view displayName(ReliabilityMissingDataRule rule);
// Exact raw values only: a display name is not a raw value.
std::optional<ReliabilityMissingDataRule> reliabilityMissingDataRuleFromRawValue(std::string_view raw);

enum class ScaleScoreMethod {
    mean,  // "mean"
    sum,   // "sum"
};

inline constexpr std::array<ScaleScoreMethod, 2> allScaleScoreMethods{ScaleScoreMethod::mean,
                                                                      ScaleScoreMethod::sum};

std::string_view rawValue(ScaleScoreMethod method);
std::string_view displayName(ScaleScoreMethod method);
std::optional<ScaleScoreMethod> scaleScoreMethodFromRawValue(std::string_view raw);

// How a reliability run was computed.
struct ReliabilityMethodMetadata {
    std::string analysisType;
    std::string formula;
    ReliabilityMissingDataRule missingDataRule = ReliabilityMissingDataRule::listwiseDeletion;
    ScaleScoreMethod scaleScoreMethod = ScaleScoreMethod::mean;
    double minimumItemCompletion = 0.0;  // fraction of items that must be present
    std::int64_t inputRows = 0;
    std::int64_t casesUsed = 0;
    std::int64_t itemCount = 0;
    std::string engineVersion;
    std::vector<std::string> reportingNotes;

    bool operator==(const ReliabilityMethodMetadata&) const = default;
};

// Enumerations encode as their raw values; decoding an unknown text throws a nlohmann json
// type_error. The record encodes as an object keyed by its field names.
void to_json(nlohmann::json& j, ReliabilityMissingDataRule rule);
void from_json(const nlohmann::json& j, ReliabilityMissingDataRule& rule);
void to_json(nlohmann::json& j, ScaleScoreMethod method);
void from_json(const nlohmann::json& j, ScaleScoreMethod& method);
void to_json(nlohmann::json& j, const ReliabilityMethodMetadata& m);
void from_json(const nlohmann::json& j, ReliabilityMethodMetadata& m);

namespace ScaleScoreBuilder {

// The one completion test of the engine: does a case with `present` of `total` items answered
// meet the minimum share? Decided on the item counts with a tolerance far below 1/total, so a
// case exactly at the minimum (4 of 5 at 0.8) is kept however the minimum was computed. False for
// no answered item, no items, or a NaN minimum. Both non-listwise rules use it, here and in the
// reliability analysis.
bool meetsMinimumItemCompletion(std::size_t present, std::size_t total, double minimumItemCompletion);

// One case's score, or nothing. Listwise: every item present, the mean (or sum) of the items.
// Otherwise: when the answered share meets the minimum, the mean of the present items (or that
// mean times the item count, a prorated sum).
std::optional<double> score(const std::vector<std::optional<double>>& row, ReliabilityMissingDataRule missingDataRule,
                            ScaleScoreMethod scaleScoreMethod, double minimumItemCompletion);

// One optional score per row, in row order; each entry is exactly what `score` gives the row.
std::vector<std::optional<double>> scores(const std::vector<std::vector<std::optional<double>>>& matrix,
                                          ReliabilityMissingDataRule missingDataRule,
                                          ScaleScoreMethod scaleScoreMethod, double minimumItemCompletion);

}  // namespace ScaleScoreBuilder
}  // namespace zentra

template <>
struct std::hash<zentra::ReliabilityMethodMetadata> {
    std::size_t operator()(const zentra::ReliabilityMethodMetadata& m) const noexcept;
};
