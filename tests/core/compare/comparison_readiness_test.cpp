// Group formation, the readiness of a one-way comparison, its flags at their boundaries, the
// effect-size bands and the assumption warnings.
#include "core/compare/comparison_readiness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using zentra::AnalysisReadiness;
using zentra::AnalysisReadinessIssue;
using zentra::AnalysisReadinessStatus;
using zentra::ANOVAResult;
using zentra::ANOVAVariant;
using zentra::AssumptionWarning;
using zentra::GroupSummary;
using zentra::HomogeneityTestResult;
using zentra::WarningLevel;
namespace GroupComparisonEngine = zentra::GroupComparisonEngine;
namespace ComparisonChecks = zentra::GroupComparisonEngine::ComparisonChecks;

namespace {

using Outcomes = std::vector<std::optional<double>>;

// A summary with only the fields the checks read set by hand.
GroupSummary readinessSummaryOf(const std::string& label, std::int64_t n, std::int64_t missingN,
                                std::optional<double> variance = std::nullopt) {
    GroupSummary summary;
    summary.groupLabel = label;
    summary.n = n;
    summary.missingN = missingN;
    summary.variance = variance;
    return summary;
}

// n values 1..n of one group.
Outcomes readinessCounting(int n, double offset = 0.0) {
    Outcomes values;
    for (int i = 1; i <= n; ++i) values.emplace_back(offset + i);
    return values;
}

std::vector<std::string> readinessMessages(const AnalysisReadiness& readiness) {
    std::vector<std::string> messages;
    for (const AnalysisReadinessIssue& issue : readiness.issues) messages.push_back(issue.message);
    return messages;
}

std::vector<std::string> warningMessages(const std::vector<AssumptionWarning>& warnings) {
    std::vector<std::string> messages;
    for (const AssumptionWarning& warning : warnings) messages.push_back(warning.message);
    return messages;
}

bool hasMessage(const std::vector<std::string>& messages, const std::string& message) {
    return std::find(messages.begin(), messages.end(), message) != messages.end();
}

}  // namespace

// The groups were once kept in order of first appearance (B, a, b, A); they now come in the order
// the descriptives list them: text without letter case, so a and A (equal) before B and b (equal),
// each tie in order of first appearance.
TEST(GroupFormation, TrimsLabelsDropsMissingMarkersAndListsGroupsInTheDescriptivesOrder) {
    const std::vector<std::string> labels{"B ", "NA", "a", " n/a ", "B", "", "b", "  A", "A", "na", "\tB\n", "A "};
    const Outcomes outcome{1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, std::nullopt, 9.0, 10.0, 11.0, 12.0};
    const auto formed = GroupComparisonEngine::formGroups(GroupComparisonEngine::labelViews(labels), outcome);
    EXPECT_EQ(formed.pairedRows, 12);
    EXPECT_EQ(formed.missingGroupRows, 4);  // "NA", " n/a ", "", "na"
    ASSERT_EQ(formed.summaries.size(), 4u);
    // "B " and "B" (and a tab-and-newline wrapped B) are one group; "b" and "B" are two; "a" and "A" too.
    EXPECT_EQ(formed.summaries[0].groupLabel, "a");
    EXPECT_EQ(formed.summaries[1].groupLabel, "A");
    EXPECT_EQ(formed.summaries[2].groupLabel, "B");
    EXPECT_EQ(formed.summaries[2].validValues, (std::vector<double>{1.0, 5.0, 11.0}));
    EXPECT_EQ(formed.summaries[3].groupLabel, "b");
    // A missing outcome counts in its group, not among the missing group rows.
    EXPECT_EQ(formed.summaries[1].n, 2);
    EXPECT_EQ(formed.summaries[1].missingN, 1);
    ASSERT_EQ(formed.usable.size(), 2u);
    EXPECT_EQ(formed.usable[0].groupLabel, "A");
    EXPECT_EQ(formed.usable[1].groupLabel, "B");
    EXPECT_EQ(formed.validN(), 5);
}

TEST(ComparisonReadiness, BothColumnsEmptyIsBlockedTwice) {
    const AnalysisReadiness readiness =
        GroupComparisonEngine::readiness("y", "g", std::vector<std::string>{}, Outcomes{});
    EXPECT_EQ(readiness.status, AnalysisReadinessStatus::blocked);
    EXPECT_EQ(readiness.minimumRequired, "at least two groups with at least two valid outcome values each");
    EXPECT_EQ(readiness.totalRows, 0);
    EXPECT_EQ(readiness.validCases, 0);
    EXPECT_EQ(readiness.usableGroups, 0);
    const std::vector<AnalysisReadinessIssue> expected{
        {AnalysisReadinessStatus::blocked, "No paired outcome/group rows are available."},
        {AnalysisReadinessStatus::blocked, "ANOVA needs at least two groups with two or more valid outcome values."}};
    EXPECT_EQ(readiness.issues, expected);
}

TEST(ComparisonReadiness, EveryCautionInOrder) {
    // 10 group cells, 12 outcomes; group C has one value, D only a missing one; a blank and an
    // "N/A" group cell; A has 4 values, B 2 with 1 missing: uneven, imbalanced, variances 1.67 and 50.
    const std::vector<std::string> labels{"A", "A", "A", "A", "B", "B", "B", "C", "D", "", "N/A"};
    const Outcomes outcome{1.0, 2.0, 3.0, 4.0, 0.0, 10.0, std::nullopt, 5.0, std::nullopt, 1.0, 1.0, 1.0};
    const AnalysisReadiness readiness = GroupComparisonEngine::readiness("y", "g", labels, outcome);
    EXPECT_EQ(readiness.status, AnalysisReadinessStatus::caution);
    EXPECT_EQ(readiness.totalRows, 11);
    EXPECT_EQ(readiness.validCases, 6);
    EXPECT_EQ(readiness.usableGroups, 2);
    const std::vector<std::string> expected{
        "Outcome and group columns have different row counts; extra rows were ignored.",
        "C has fewer than two valid outcome values and will be excluded.",
        "D has fewer than two valid outcome values and will be excluded.",
        "Total valid N is below 30; treat omnibus and post-hoc results as exploratory.",
        "2 rows have missing group values and will be excluded.",
        "Missing outcome data are imbalanced across groups.",
        "Group sizes are uneven.",
        "The largest group variance is more than four times the smallest group variance."};
    EXPECT_EQ(readinessMessages(readiness), expected);
}

TEST(ComparisonReadiness, ThirtyValidCasesInTwoEvenGroupsIsReady) {
    Outcomes outcome = readinessCounting(15);
    const Outcomes second = readinessCounting(15, 3.0);
    outcome.insert(outcome.end(), second.begin(), second.end());
    std::vector<std::string> labels(15, "first");
    labels.resize(30, "second");
    const AnalysisReadiness readiness = GroupComparisonEngine::readiness("y", "g", labels, outcome);
    EXPECT_EQ(readiness.status, AnalysisReadinessStatus::ready);
    EXPECT_TRUE(readiness.issues.empty());
    EXPECT_EQ(readiness.validCases, 30);
}

TEST(ComparisonChecks, FlagBoundaries) {
    // Sizes: 15/10 = 1.5 is uneven, 14/10 is not.
    EXPECT_TRUE(ComparisonChecks::unevenGroupSizes({readinessSummaryOf("a", 10, 0), readinessSummaryOf("b", 15, 0)}));
    EXPECT_FALSE(ComparisonChecks::unevenGroupSizes({readinessSummaryOf("a", 10, 0), readinessSummaryOf("b", 14, 0)}));
    EXPECT_FALSE(ComparisonChecks::unevenGroupSizes({readinessSummaryOf("a", 0, 3), readinessSummaryOf("b", 5, 0)}));
    // Missing rates 0 and 0.1 differ by 0.10: imbalanced. 0.05 and 0.15 differ by a hair less in
    // doubles (0.15 - 0.05 = 0.09999999999999999): not imbalanced.
    EXPECT_TRUE(ComparisonChecks::missingDataImbalance({readinessSummaryOf("a", 10, 0), readinessSummaryOf("b", 9, 1)}));
    EXPECT_FALSE(ComparisonChecks::missingDataImbalance({readinessSummaryOf("a", 19, 1), readinessSummaryOf("b", 17, 3)}));
    EXPECT_FALSE(ComparisonChecks::missingDataImbalance({}));
    // Variance ratio: a constant group is left out; none left gives 1.
    EXPECT_EQ(ComparisonChecks::varianceRatio({readinessSummaryOf("a", 5, 0, 1.0), readinessSummaryOf("b", 5, 0, 4.0),
                                               readinessSummaryOf("c", 5, 0, 0.0)}),
              4.0);
    EXPECT_EQ(ComparisonChecks::varianceRatio({readinessSummaryOf("a", 1, 0)}), 1.0);
    // Tukey fences: [1, 2, 3, 4, 100] has Q1 1.5, Q3 52, fence 127.75, so no flag.
    EXPECT_FALSE(ComparisonChecks::hasIQRFlag(std::vector<double>{1, 2, 3, 4, 100}));
    EXPECT_TRUE(ComparisonChecks::hasIQRFlag(std::vector<double>{1, 2, 3, 4, 5, 6, 100}));
    EXPECT_FALSE(ComparisonChecks::hasIQRFlag(std::vector<double>{1, 2, 1000}));
    EXPECT_FALSE(ComparisonChecks::hasIQRFlag(std::vector<double>{5, 5, 5, 5, 9}));  // IQR 0
}

TEST(ComparisonChecks, VarianceRatioWarningStartsAboveFour) {
    const struct {
        double second;
        bool warned;
    } cases[] = {{4.0, false}, {4.01, true}};
    for (const auto& c : cases) {
        const std::vector<GroupSummary> summaries{readinessSummaryOf("a", 20, 0, 1.0),
                                                  readinessSummaryOf("b", 20, 0, c.second)};
        const auto messages = warningMessages(GroupComparisonEngine::assumptionWarnings(
            summaries, summaries, 0, std::nullopt, false, false, false));
        EXPECT_EQ(hasMessage(messages, "The largest group variance is more than four times the smallest group variance."),
                  c.warned)
            << c.second;
    }
}

TEST(ComparisonChecks, OrdinalOrSkewFlag) {
    const auto summaryOfValues = [](const std::vector<double>& values) {
        return GroupSummary::make("g", Outcomes(values.begin(), values.end()));
    };
    const std::vector<double> spread{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_FALSE(ComparisonChecks::ordinalOrSkewFlag({summaryOfValues(spread)}));
    // Fewer than 8 distinct values (a rating scale).
    EXPECT_TRUE(ComparisonChecks::ordinalOrSkewFlag({summaryOfValues({1, 2, 3, 4, 5, 1, 2, 3, 4, 5})}));
    // Two values are skipped, whatever they are.
    EXPECT_FALSE(ComparisonChecks::ordinalOrSkewFlag({summaryOfValues(spread), summaryOfValues({1, 1})}));
    // An outlier beyond the upper fence among distinct values.
    EXPECT_TRUE(ComparisonChecks::ordinalOrSkewFlag({summaryOfValues({1, 2, 3, 4, 5, 6, 7, 8, 9, 60})}));
}

TEST(EffectSizes, BandsAndSources) {
    const auto classicWithEta = [](double eta) {
        return ANOVAResult::make(ANOVAVariant::classicOneWay, 1.0, 2, 27, std::nullopt, std::nullopt, 0.5, eta,
                                 eta * 100.0, (1.0 - eta) * 100.0);
    };
    const std::string verySmall = "The estimated effect appears very small; context matters.";
    const std::string small = "The estimated effect appears small; context matters.";
    const std::string moderate = "The estimated effect appears moderate; context matters.";
    const std::string large = "The estimated effect appears large by conventional rules of thumb; context still matters.";
    const struct {
        double eta;
        std::string sentence;
    } bands[] = {{0.0, verySmall}, {0.0099, verySmall}, {0.01, small}, {0.0599, small},
                 {0.06, moderate}, {0.1399, moderate}, {0.14, large},  {std::nan(""), large}};
    for (const auto& band : bands) {
        const ANOVAResult classic = classicWithEta(band.eta);
        EXPECT_EQ(GroupComparisonEngine::effectSizes(classic, std::nullopt, classic).interpretation, band.sentence)
            << band.eta;
    }
    // eta 0.3 with ss 30 / 70, df 2 / 27: MSW = 70/27, omega = (30 - 2 MSW) / (100 + MSW).
    const ANOVAResult classic = classicWithEta(0.3);
    ANOVAResult kruskal = classic;
    kruskal.variant = ANOVAVariant::kruskalWallis;
    kruskal.etaSquared = 0.02;
    const auto both = GroupComparisonEngine::effectSizes(classic, kruskal, classic);
    EXPECT_DOUBLE_EQ(*both.etaSquared, 0.3);
    EXPECT_NEAR(*both.omegaSquared, (30.0 - 2.0 * 70.0 / 27.0) / (100.0 + 70.0 / 27.0), 1e-15);
    EXPECT_DOUBLE_EQ(*both.epsilonSquared, 0.02);
    EXPECT_EQ(both.interpretation, large);
    // Without the classic ANOVA the rank-based value sets the band; omega squared never goes below 0.
    const auto rankOnly = GroupComparisonEngine::effectSizes(std::nullopt, kruskal, kruskal);
    EXPECT_FALSE(rankOnly.etaSquared);
    EXPECT_FALSE(rankOnly.omegaSquared);
    EXPECT_EQ(rankOnly.interpretation, small);
    EXPECT_EQ(*GroupComparisonEngine::effectSizes(classicWithEta(0.001), std::nullopt, classic).omegaSquared, 0.0);
}

TEST(AssumptionWarnings, EveryWarningInOrderAndNoneWhenClean) {
    const std::vector<GroupSummary> all{readinessSummaryOf("A", 10, 0, 1.0), readinessSummaryOf("Solo", 1, 0),
                                        readinessSummaryOf("C", 15, 3, 5.0)};
    const std::vector<GroupSummary> valid{all[0], all[2]};
    const HomogeneityTestResult brownForsythe{"Brown-Forsythe", 9.0, 1.0, 23.0, 0.006, "", WarningLevel::serious};
    const auto warnings =
        GroupComparisonEngine::assumptionWarnings(all, valid, 2, brownForsythe, true, true, true);
    const std::vector<AssumptionWarning> expected{
        {WarningLevel::serious, "Solo has fewer than two valid outcome values."},
        {WarningLevel::caution, "Total valid N is below 30; treat results as exploratory."},
        {WarningLevel::caution, "Group sizes are uneven."},
        {WarningLevel::caution, "2 rows were excluded because the group value was missing."},
        {WarningLevel::caution, "Missing outcome data are imbalanced across groups."},
        {WarningLevel::caution, "The largest group variance is more than four times the smallest group variance."},
        {WarningLevel::serious, "Brown-Forsythe test flags unequal variances."},
        {WarningLevel::caution, "Skew or outlier patterns suggest reviewing Kruskal-Wallis as a sensitivity analysis."},
        {WarningLevel::info, "A p-value is available, but assumption warnings should be reported with the result."}};
    EXPECT_EQ(warnings, expected);

    // No valid group: the first two lines and the small-sample line; an absent test is "Variance".
    const auto none = warningMessages(
        GroupComparisonEngine::assumptionWarnings({all[1]}, {}, 0, std::nullopt, true, false, false));
    const std::vector<std::string> expectedNone{
        "Fewer than two valid groups are available.", "Solo has fewer than two valid outcome values.",
        "Total valid N is below 30; treat results as exploratory.", "Variance test flags unequal variances.",
        "A p-value is available, but assumption warnings should be reported with the result."};
    EXPECT_EQ(none, expectedNone);

    const std::vector<GroupSummary> clean{readinessSummaryOf("A", 20, 0, 2.0), readinessSummaryOf("B", 20, 0, 3.0)};
    EXPECT_TRUE(GroupComparisonEngine::assumptionWarnings(clean, clean, 0, std::nullopt, false, false, false).empty());
}
