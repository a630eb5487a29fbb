#pragma once

// The checks around a one-way group comparison: the groups formed from a label column and an
// outcome column, whether the comparison can run (and with which cautions), the omnibus effect
// sizes with their size band, and the assumption and data-quality warnings that go with a result.
// Nothing throws; blocking conditions are issues of the readiness, not absent results.

#include "core/compare/group_comparison_records.h"
#include "core/compare/group_comparison_tests.h"
#include "core/model/analysis_readiness.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zentra::GroupComparisonEngine {

// The groups of a label column, rows paired up to the shorter column. A label is trimmed of white
// space and line breaks; a label that is then one of the data set's missing markers drops its row
// (counted in `missingGroupRows`); other labels are compared exactly, so "B " and "B" are one
// group and "b" and "B" two. Groups come in the one group order of the descriptives
// (GroupLabelOrder: numbers by value, then text; ties in order of first appearance), each with
// every outcome of its rows, present or missing.
struct FormedGroups {
    std::int64_t pairedRows = 0;
    std::int64_t missingGroupRows = 0;
    std::vector<GroupSummary> summaries;  // every group, in group order
    std::vector<GroupSummary> usable;     // the groups with at least two present outcomes

    std::int64_t validN() const;
    std::vector<NamedNumericGroup> usableGroups() const;
};
FormedGroups formGroups(std::span<const std::string_view> groupValues,
                        std::span<const std::optional<double>> outcomeValues);

// Whether the comparison can run: blocked without paired rows or without two groups of two present
// outcomes; cautions for unequal column lengths, excluded groups, a total below 30, missing group
// labels, imbalanced missing outcomes, uneven sizes and a variance ratio above 4. The names are
// taken for symmetry with the pipeline and not used.
AnalysisReadiness readiness(const std::string& outcomeName, const std::string& groupName,
                            std::span<const std::string_view> groupValues,
                            std::span<const std::optional<double>> outcomeValues);
AnalysisReadiness readiness(const std::string& outcomeName, const std::string& groupName,
                            std::span<const std::string> groupValues,
                            std::span<const std::optional<double>> outcomeValues);

// Views of a list of texts, for the functions above that read labels without copying them.
std::vector<std::string_view> labelViews(std::span<const std::string> texts);

// Eta squared and omega squared of the classic ANOVA, the Kruskal-Wallis eta squared (H) (held in
// `epsilonSquared`, the field name of stored results), and the size band of eta squared, else of
// the rank-based value, else of the selected test's own.
EffectSizeResult effectSizes(const std::optional<ANOVAResult>& classic, const std::optional<ANOVAResult>& kruskal,
                             const ANOVAResult& selected);

// The warnings of one comparison, closed by a line reminding to report them; empty when nothing
// was flagged.
std::vector<AssumptionWarning> assumptionWarnings(const std::vector<GroupSummary>& summaries,
                                                  const std::vector<GroupSummary>& validSummaries,
                                                  std::int64_t missingGroupRows,
                                                  const std::optional<HomogeneityTestResult>& defaultHomogeneityTest,
                                                  bool variancesUnequal, bool hasUnevenGroups,
                                                  bool hasOrdinalOrSkewFlag);

// The flags behind the readiness and the warnings.
namespace ComparisonChecks {

// Largest minus smallest missing-outcome rate is at least 0.10 (a plain difference of doubles).
bool missingDataImbalance(const std::vector<GroupSummary>& summaries);
// Largest over smallest group size (groups with a value) is at least 1.5.
bool unevenGroupSizes(const std::vector<GroupSummary>& summaries);
// Largest over smallest positive variance; 1 without any.
double varianceRatio(const std::vector<GroupSummary>& summaries);
// Tukey's fences at 1.5 IQR from quartiles taken as medians of the two halves; needs 4 values.
bool hasIQRFlag(std::span<const double> values);
// A group of 3 or more values with fewer than 8 distinct values, |G1| above 2 or an IQR outlier.
bool ordinalOrSkewFlag(const std::vector<GroupSummary>& summaries);

}  // namespace ComparisonChecks

}  // namespace zentra::GroupComparisonEngine
