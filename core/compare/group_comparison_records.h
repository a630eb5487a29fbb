#pragma once

// The records a one-way group comparison is made of: one summary per group, the homogeneity
// test rows, the pairwise post-hoc rows, the omnibus effect sizes and the assumption warnings,
// with the enumerations that classify them.

#include "core/compare/group_comparison_tests.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentra {

enum class WarningLevel { info, caution, serious };

inline constexpr std::array<WarningLevel, 3> allWarningLevels{WarningLevel::info, WarningLevel::caution,
                                                              WarningLevel::serious};

// "info", "caution", "serious": the persisted text and the id.
std::string_view rawValue(WarningLevel level);
std::string_view displayName(WarningLevel level);
inline std::string_view id(WarningLevel level) { return rawValue(level); }
std::optional<WarningLevel> warningLevelFromRawValue(std::string_view raw);
void to_json(nlohmann::json& j, WarningLevel level);
void from_json(const nlohmann::json& j, WarningLevel& level);

enum class PostHocMethod { tukeyHSD, gamesHowell, holmPairwiseT, bonferroniPairwiseT, dunn };

inline constexpr std::array<PostHocMethod, 5> allPostHocMethods{
    PostHocMethod::tukeyHSD, PostHocMethod::gamesHowell, PostHocMethod::holmPairwiseT,
    PostHocMethod::bonferroniPairwiseT, PostHocMethod::dunn};

// "tukey_hsd", "games_howell", "holm_pairwise_t", "bonferroni_pairwise_t", "dunn".
std::string_view rawValue(PostHocMethod method);
std::string_view displayName(PostHocMethod method);
inline std::string_view id(PostHocMethod method) { return rawValue(method); }
// Case-sensitive: "Dunn" is no method.
std::optional<PostHocMethod> postHocMethodFromRawValue(std::string_view raw);
// Every method computes exact p values (none is a table look-up).
inline bool exactPValuesImplemented(PostHocMethod) { return true; }
void to_json(nlohmann::json& j, PostHocMethod method);
void from_json(const nlohmann::json& j, PostHocMethod& method);

// Where the homogeneity test measures absolute deviations from.
enum class LeveneCenter { mean, median };

struct GroupSummary {
    std::string groupLabel;
    std::int64_t n = 0;         // present values
    std::int64_t missingN = 0;  // absent values
    std::optional<double> mean;
    std::optional<double> median;
    std::optional<double> standardDeviation;  // sample (n - 1)
    std::optional<double> variance;           // sample (n - 1)
    std::optional<double> standardError;
    std::optional<double> minimum;
    std::optional<double> maximum;
    std::optional<double> confidenceIntervalLower;  // 95% Student t interval of the mean
    std::optional<double> confidenceIntervalUpper;
    std::vector<double> validValues;  // the present values in input order

    // The summary of one group's outcome values, absent entries being missing.
    static GroupSummary make(std::string groupLabel, const std::vector<std::optional<double>>& values);

    const std::string& id() const { return groupLabel; }
    std::int64_t totalN() const { return n + missingN; }
    double missingRate() const {
        return totalN() == 0 ? 0.0 : static_cast<double>(missingN) / static_cast<double>(totalN());
    }
    NamedNumericGroup namedGroup() const { return {groupLabel, validValues}; }

    bool operator==(const GroupSummary&) const = default;
};

struct HomogeneityTestResult {
    std::string testName;  // also the id
    double statistic = 0.0;
    double df1 = 0.0;
    double df2 = 0.0;
    double pValue = 0.0;
    std::string interpretation;
    WarningLevel warningLevel = WarningLevel::info;

    const std::string& id() const { return testName; }
    bool operator==(const HomogeneityTestResult&) const = default;
};

struct PairwiseComparisonResult {
    std::string groupA;  // the earlier of the two in group order
    std::string groupB;
    double meanDifference = 0.0;  // A minus B, on the scale of the method
    double standardError = 0.0;   // of the difference
    double testStatistic = 0.0;   // t (z for Dunn's test), the difference over its standard error
    // Tukey and Games-Howell: q = |t| sqrt(2), the studentized range the p value and the
    // interval refer to; absent for the other methods.
    std::optional<double> studentizedRange;
    std::optional<double> degreesOfFreedom;
    double rawPValue = 0.0;
    double adjustedPValue = 0.0;  // the one compared with .05
    std::optional<double> confidenceIntervalLower;
    std::optional<double> confidenceIntervalUpper;
    std::optional<double> effectSize;  // Cohen's d where the method gives one
    std::optional<double> hedgesG;
    PostHocMethod method = PostHocMethod::tukeyHSD;
    std::string interpretation;

    // groupA-groupB-method: the same pair under two methods has two ids.
    std::string id() const;
    bool operator==(const PairwiseComparisonResult&) const = default;
};

struct EffectSizeResult {
    std::optional<double> etaSquared;
    std::optional<double> omegaSquared;
    std::optional<double> epsilonSquared;
    std::string interpretation;

    bool operator==(const EffectSizeResult&) const = default;
};

struct AssumptionWarning {
    WarningLevel level = WarningLevel::info;
    std::string message;

    // level-message: equal warnings share one id.
    std::string id() const;
    bool operator==(const AssumptionWarning&) const = default;
};

// A degrees-of-freedom value as text: a whole number without a decimal point ("27"), another
// finite value with two decimals ("17.84"), and "--" for a value that is not finite (the Welch
// df of degenerate variances), which has no whole number to show.
std::string degreesOfFreedomText(double df);

}  // namespace zentra
