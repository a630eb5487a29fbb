#pragma once

// The one-way group comparison: does the average of a numeric outcome differ across the groups of
// a label column? Forms the groups, runs every omnibus test that applies, picks one by the
// Brown-Forsythe homogeneity check, runs the matching post-hoc procedure, and writes the effect
// sizes, warnings, plain-language interpretation and a method record.

#include "core/compare/comparison_readiness.h"
#include "core/compare/group_comparison_records.h"
#include "core/compare/group_comparison_tests.h"
#include "core/model/analysis_readiness.h"
#include "core/model/imported_dataset.h"
#include "core/model/internet_date_time.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zentra {

struct GroupComparisonInterpretation {
    std::string summary;
    std::string testChoiceReason;
    std::string postHocSummary;
    std::vector<std::string> limitations;
    std::vector<std::string> whatNotToClaim;

    bool operator==(const GroupComparisonInterpretation&) const = default;
};

struct GroupComparisonMethodFile {
    std::string analysisType;
    std::string outcomeVariable;
    std::string groupingVariable;
    std::vector<std::string> groupsIncluded;
    std::string missingDataRule;
    double alphaLevel = 0.05;
    double confidenceLevel = 0.95;
    std::string varianceTestUsed;
    std::string assumptionDecisionRule;
    ANOVAVariant anovaVariantUsed = ANOVAVariant::classicOneWay;
    std::vector<ANOVAVariant> omnibusTestsComputed;
    PostHocMethod postHocMethodUsed = PostHocMethod::tukeyHSD;
    PostHocMethod recommendedPostHocMethod = PostHocMethod::tukeyHSD;
    std::string postHocImplementationNote;
    std::string effectSizeMethod;
    std::vector<std::string> effectSizeMethods;
    std::string readinessSummary;
    DateTime timestamp;
    std::string engineVersion;
    std::vector<AssumptionWarning> warnings;

    bool operator==(const GroupComparisonMethodFile&) const = default;
};

struct GroupComparisonAnalysisResult {
    std::string outcomeName;
    std::string groupName;
    AnalysisReadiness readiness;
    std::vector<GroupSummary> groupSummaries;  // usable groups only
    std::int64_t missingGroupRows = 0;
    std::vector<HomogeneityTestResult> homogeneityTests;
    ANOVAVariant selectedVariant = ANOVAVariant::classicOneWay;
    ANOVAResult selectedANOVA;
    std::optional<ANOVAResult> classicANOVA;
    std::optional<ANOVAResult> welchANOVA;
    std::optional<ANOVAResult> brownForsytheANOVA;
    std::optional<ANOVAResult> kruskalWallis;
    PostHocMethod postHocMethod = PostHocMethod::tukeyHSD;
    PostHocMethod recommendedPostHocMethod = PostHocMethod::tukeyHSD;
    std::vector<PairwiseComparisonResult> pairwiseComparisons;
    std::vector<PairwiseComparisonResult> bonferroniComparisons;
    EffectSizeResult effectSizes;
    std::vector<AssumptionWarning> warnings;
    GroupComparisonInterpretation interpretation;
    GroupComparisonMethodFile methodFile;

    std::int64_t validN() const;
    bool operator==(const GroupComparisonAnalysisResult&) const = default;
};

namespace GroupComparisonEngine {

// Where the method record's timestamp comes from; tests pass a fixed one.
using Clock = std::function<DateTime()>;
DateTime systemNow();

// Every text is fixed; p exactly .05 is not significant anywhere. Nothing when either column is
// empty, the readiness is blocked, fewer than two groups have two present outcomes, or no
// omnibus test gives a result. `missingDataRule` is recorded only.
std::optional<GroupComparisonAnalysisResult> analyze(const std::string& outcomeName, const std::string& groupName,
                                                     std::span<const std::string> groupValues,
                                                     std::span<const std::optional<double>> outcomeValues,
                                                     const std::string& missingDataRule,
                                                     const Clock& now = systemNow);
std::optional<GroupComparisonAnalysisResult> analyze(const std::string& outcomeName, const std::string& groupName,
                                                     std::span<const std::string_view> groupValues,
                                                     std::span<const std::optional<double>> outcomeValues,
                                                     const std::string& missingDataRule,
                                                     const Clock& now = systemNow);
// The outcome column's numbers split by the group column's cells of a data set.
std::optional<GroupComparisonAnalysisResult> analyze(const ImportedDataset& dataset, const std::string& outcomeName,
                                                     const std::string& groupName, const std::string& missingDataRule,
                                                     const Clock& now = systemNow);

// The one threshold for every verdict of the comparison: p below .05. A p of exactly .05, or one
// that is not a number, is not significant.
inline bool isSignificant(double p) { return p < 0.05; }

// The omnibus verdict sentence and the post-hoc sentence (at most four significant pairs named).
std::string summaryText(const std::string& outcomeName, const std::string& groupName, const ANOVAResult& selected);
std::string postHocSummaryText(const std::vector<PairwiseComparisonResult>& rows, PostHocMethod recommended);

// The label the rank-based effect size is shown under, (H - k + 1) / (N - k).
inline constexpr std::string_view kruskalEffectSizeLabel = "eta squared (H)";

// The fixed texts of the interpretation and the method record.
inline constexpr std::string_view assumptionDecisionRuleText =
    "Brown-Forsythe p < .05 selects Welch ANOVA as the primary omnibus test; otherwise classic one-way ANOVA "
    "is selected when available.";
inline constexpr std::string_view postHocImplementationNoteText =
    "Tukey HSD (Tukey-Kramer for unequal n) is used when variances are equal, Games-Howell when they are not, "
    "and Dunn's test (Holm-adjusted) for the rank-based Kruskal-Wallis path. Tukey and Games-Howell use the "
    "studentized range distribution; all three are validated against R. Holm and Bonferroni pairwise t-tests "
    "remain available.";
inline constexpr std::string_view effectSizeMethodText =
    "eta squared; omega squared; Kruskal-Wallis eta squared (H); pairwise Cohen's d/Hedges g";

}  // namespace GroupComparisonEngine

}  // namespace zentra
