#pragma once

// Tests of means: the one-sample, independent-samples (Student and Welch) and paired t-tests, the
// classic one-way ANOVA and its Šidák-adjusted pairwise comparisons, with the omnibus record that
// every one-way test of the engine fills. Inputs are present values only: the caller removes
// missing entries, and a non-finite value makes the results non-finite. Too little or degenerate
// input gives no result (or an empty list); nothing throws.

#include "core/model/analysis_readiness.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zentra {

struct TTestResult {
    double t = 0.0;
    double degreesOfFreedom = 0.0;  // fractional for Welch
    double pValue = 0.0;            // two-sided
    double effectSizeD = 0.0;       // Cohen's d
    // First minus second, after minus before, or mean minus the population mean.
    double meanDifference = 0.0;

    bool operator==(const TTestResult&) const = default;
};

enum class ANOVAVariant { classicOneWay, welch, brownForsythe, kruskalWallis };

inline constexpr std::array<ANOVAVariant, 4> allANOVAVariants{
    ANOVAVariant::classicOneWay, ANOVAVariant::welch, ANOVAVariant::brownForsythe,
    ANOVAVariant::kruskalWallis};

// "classic_one_way_anova", "welch_anova", "brown_forsythe_anova", "kruskal_wallis"; also the id.
std::string_view rawValue(ANOVAVariant variant);
std::string_view displayName(ANOVAVariant variant);
inline std::string_view id(ANOVAVariant variant) { return rawValue(variant); }
// Exact, case-sensitive raw values only.
std::optional<ANOVAVariant> anovaVariantFromRawValue(std::string_view raw);
// JSON: the raw value; an unknown text throws the decoder's type_error.
void to_json(nlohmann::json& j, ANOVAVariant variant);
void from_json(const nlohmann::json& j, ANOVAVariant& variant);

// The omnibus record of every one-way test. `dfBetween` and `dfWithin` are whole numbers;
// `dfNumerator` and `dfDenominator` are the values the p value was taken on (fractional for the
// robust ANOVAs, whose `dfWithin` is their df2 rounded, at least 1). For Kruskal-Wallis `f` is H.
struct ANOVAResult {
    ANOVAVariant variant = ANOVAVariant::classicOneWay;
    double f = 0.0;
    std::int64_t dfBetween = 0;
    std::int64_t dfWithin = 0;
    double dfNumerator = 0.0;
    double dfDenominator = 0.0;
    double pValue = 0.0;
    double etaSquared = 0.0;
    double ssBetween = 0.0;
    double ssWithin = 0.0;
    // What the test did to its input that a reader should know, such as the constant groups the
    // robust ANOVAs leave out. Empty for the classic ANOVA and Kruskal-Wallis.
    std::vector<AnalysisReadinessIssue> issues{};

    // Absent degrees of freedom of the p value become the whole-number ones.
    static ANOVAResult make(ANOVAVariant variant, double f, std::int64_t dfBetween, std::int64_t dfWithin,
                            std::optional<double> dfNumerator, std::optional<double> dfDenominator,
                            double pValue, double etaSquared, double ssBetween, double ssWithin);

    double msBetween() const { return ssBetween / static_cast<double>(dfBetween); }
    double msWithin() const { return ssWithin / static_cast<double>(dfWithin); }
    double ssTotal() const { return ssBetween + ssWithin; }
    std::int64_t dfTotal() const { return dfBetween + dfWithin; }

    bool operator==(const ANOVAResult&) const = default;
};

struct NamedNumericGroup {
    std::string name;
    std::vector<double> values;  // present values, in input order

    bool operator==(const NamedNumericGroup&) const = default;
};

struct ANOVAPairwiseComparison {
    std::string groupI;  // the earlier group of the pair
    std::string groupJ;
    double meanDifference = 0.0;  // mean of I minus mean of J
    double standardError = 0.0;
    double pValue = 0.0;  // Šidák-adjusted
    double lowerBound = 0.0;
    double upperBound = 0.0;

    bool operator==(const ANOVAPairwiseComparison&) const = default;
};

namespace GroupComparisonTests {

// Needs at least 2 values with a standard deviation above 0. d = (mean - mu) / s.
std::optional<TTestResult> oneSampleTTest(std::span<const double> values, double populationMean);

// Student's pooled test (`equalVariances`) or Welch's test with Welch-Satterthwaite degrees of
// freedom; both need 2 values a group and a standard error above 0. Cohen's d divides by the
// pooled standard deviation in both forms.
std::optional<TTestResult> independentSamplesTTest(std::span<const double> first, std::span<const double> second,
                                                   bool equalVariances);

// The differences are after minus before, by position. Needs equal lengths, at least 2 pairs
// and differences that vary. d is Cohen's dz.
std::optional<TTestResult> pairedSamplesTTest(std::span<const double> before, std::span<const double> after);

// Groups with fewer than 2 values are dropped. Nothing with fewer than 2 groups left, or when
// every kept group is constant (no within-group spread).
std::optional<ANOVAResult> oneWayANOVA(const std::vector<std::vector<double>>& groups);
std::optional<ANOVAResult> oneWayANOVA(const std::vector<NamedNumericGroup>& groups);

// Every pair of groups (of at least 2 values) after a classic ANOVA on the same groups, in the
// order (1,2), (1,3), ..., (2,3), ...: t on the ANOVA's pooled error, Šidák-adjusted p and
// simultaneous intervals at the family confidence level. A record without a within sum of
// squares (Welch, Kruskal-Wallis) gives an empty list.
std::vector<ANOVAPairwiseComparison> pairwiseComparisons(const std::vector<NamedNumericGroup>& groups,
                                                         const ANOVAResult& anova, double familyConfidenceLevel);

}  // namespace GroupComparisonTests

}  // namespace zentra
