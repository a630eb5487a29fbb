/*
 * Checks the ANCOVA routine on synthetic data whose right answer can be worked out by hand. The
 * generator builds two interleaved groups with a known slope and a known gap of 3, and the tests
 * run them as they are or alter chosen values first. Two kinds of refusal are kept apart: input
 * that cannot form a model gives an empty optional, while a model that forms but cannot be
 * estimated gives a blocked result with a message and no statistics. Messages are compared word
 * for word, so a change of wording has to be made here too.
 */
#include "core/compare/ancova.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using zentra::AnalysisReadinessStatus;
namespace ANCOVATests = zentra::ANCOVATests;

namespace {

constexpr const char* kAncovaCausal =
    "Adjusting for covariates controls for the variables you measured, not for everything that differs between "
    "groups. ANCOVA is statistical control, not causal proof; an adjusted group difference does not establish that "
    "the group caused it.";

// Two groups of `perGroup` rows: y = 2 + 0.5 x (+3 in group B) plus a fixed wobble.
struct AncovaData {
    std::vector<std::optional<double>> y;
    std::vector<std::string> groups;
    // Stored by column: the outer index is the covariate, the inner one the row. It starts with
    // one empty column so that covariates[0] can be filled at once.
    std::vector<std::vector<std::optional<double>>> covariates{{}};
};

// Even rows are A and odd rows B, so x runs over nearly the same range in both groups; row 1, for
// example, is B with x = 1.7 and y = 2 + 0.85 + 3 + sin(1.3). The sine keeps the residuals away
// from zero, since a perfect fit would be blocked.
AncovaData ancovaTwoGroups(int perGroup) {
    AncovaData data;
    for (int i = 0; i < 2 * perGroup; ++i) {
        const bool b = i % 2 == 1;
        const double x = 1.0 + i * 0.7;
        data.y.push_back(2.0 + 0.5 * x + (b ? 3.0 : 0.0) + std::sin(1.3 * i));
        data.groups.push_back(b ? "B" : "A");
        data.covariates[0].push_back(x);
    }
    return data;
}

std::optional<zentra::ANCOVAResult> runAncova(const AncovaData& data) {
    const std::vector<std::string> names{"x"};
    return ANCOVATests::test(data.y, data.groups, data.covariates, names, "group");
}

}  // namespace

// Three terms (intercept, one group indicator, one slope) leave 30 - 3 = 27 error degrees of
// freedom.
TEST(ANCOVA, TwoCleanGroupsOfFifteenGiveOneAnd27DegreesOfFreedomAndOnlyTheCausalCaution) {
    const auto result = runAncova(ancovaTwoGroups(15));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->groupDFNumerator, 1);
    EXPECT_EQ(result->groupDFDenominator, 27);
    EXPECT_EQ(result->n, 30);
    EXPECT_EQ(result->readiness.status, AnalysisReadinessStatus::caution);
    ASSERT_EQ(result->readiness.issues.size(), 1U);
    EXPECT_EQ(result->readiness.issues[0].message, kAncovaCausal);
    EXPECT_EQ(result->readiness.usableGroups, 2);
    ASSERT_EQ(result->adjustedMeans.size(), 2U);
    EXPECT_EQ(result->adjustedMeans[0].group, "A");
    // The group gap of 3 survives the adjustment (the wobble moves it a little).
    EXPECT_NEAR(result->adjustedMeans[1].adjustedMean - result->adjustedMeans[0].adjustedMean, 3.0, 0.8);
    EXPECT_GT(*result->groupF, 10.0);
}

// Each of rows 0 to 5 is spoiled in one way only, so the count of 6 shows that blank labels, a
// padded N/A, an absent value and a NaN are all treated as missing: 30 - 6 = 24. Rows 7 and 9 form
// the level "B ", whose two cases set off the thin-cell warning.
TEST(ANCOVA, RowsWithoutALabelOrValueAreDroppedAndCountedAndLabelsAreKeptExactly) {
    AncovaData data = ancovaTwoGroups(15);
    data.groups[0] = "";
    data.groups[1] = "   ";
    data.groups[2] = "  N/A ";
    data.y[3] = std::nullopt;
    data.covariates[0][4] = std::nullopt;
    data.covariates[0][5] = std::nan("");
    data.groups[7] = "B ";  // a level of its own
    data.groups[9] = "B ";
    const auto result = runAncova(data);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->n, 24);
    ASSERT_EQ(result->adjustedMeans.size(), 3U);
    // Rows 0 to 5 are dropped. The levels come in the group order the descriptives use, no longer
    // in order of first complete row (A, "B ", B): "B" is a prefix of "B " and comes before it.
    EXPECT_EQ(result->adjustedMeans[0].group, "A");
    EXPECT_EQ(result->adjustedMeans[1].group, "B");
    EXPECT_EQ(result->adjustedMeans[2].group, "B ");
    const auto& issues = result->readiness.issues;
    ASSERT_GE(issues.size(), 2U);
    EXPECT_EQ(issues[issues.size() - 2].message,
              "6 row(s) were dropped because the outcome, group, or a covariate was missing.");
    EXPECT_EQ(issues[0].message,
              "The smallest group has only 2 cases. Adjusted means and the group F test are unstable with thin cells; "
              "treat this as exploratory.");
}

TEST(ANCOVA, ExactlyOneMoreCaseThanTermsLeavesOneErrorDegreeOfFreedom) {
    AncovaData data = ancovaTwoGroups(2);  // 4 rows, 3 terms
    const auto result = runAncova(data);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->groupDFDenominator, 1);
    EXPECT_EQ(result->readiness.issues[1].message,
              "Error degrees of freedom are low (1); standard errors and p-values are imprecise on a small sample.");
}

// A constant covariate is a multiple of the intercept column, which makes the model singular. The
// other two leave no residual variation: y is an exact function of x and group, or does not vary
// at all, so an F ratio would divide by a zero error.
TEST(ANCOVA, ModelsThatCannotBeEstimatedAreBlockedWithoutStatistics) {
    AncovaData constant = ancovaTwoGroups(10);
    for (auto& x : constant.covariates[0]) x = 4.0;
    AncovaData exact = ancovaTwoGroups(10);
    for (std::size_t i = 0; i < exact.y.size(); ++i)
        exact.y[i] = 1.0 + 2.0 * *exact.covariates[0][i] + (exact.groups[i] == "B" ? 5.0 : 0.0);
    AncovaData flat = ancovaTwoGroups(10);
    for (auto& y : flat.y) y = 7.0;
    const std::vector<std::pair<const AncovaData*, const char*>> cases{
        {&constant, ANCOVATests::kSingularModelMessage},
        {&exact, ANCOVATests::kPerfectFitMessage},
        {&flat, ANCOVATests::kPerfectFitMessage}};
    for (const auto& [data, message] : cases) {
        SCOPED_TRACE(message);
        const auto result = runAncova(*data);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->readiness.status, AnalysisReadinessStatus::blocked);
        ASSERT_EQ(result->readiness.issues.size(), 1U);
        EXPECT_EQ(result->readiness.issues[0].message, message);
        EXPECT_FALSE(result->groupF.has_value());
        EXPECT_FALSE(result->groupPValue.has_value());
        EXPECT_FALSE(result->meanSquareError.has_value());
        EXPECT_TRUE(result->adjustedMeans.empty());
        EXPECT_TRUE(result->covariateEffects.empty());
    }
}

// Each call breaks one precondition: at least one covariate, columns as long as y, one name per
// covariate, two or more levels, and enough rows for the terms.
TEST(ANCOVA, InputsThatCannotFormTheModelGiveNothing) {
    const AncovaData data = ancovaTwoGroups(5);
    const std::vector<std::string> names{"x"};
    EXPECT_FALSE(ANCOVATests::test(data.y, data.groups, {}, {}, "g"));
    auto shortColumn = data.covariates;
    shortColumn[0].pop_back();
    EXPECT_FALSE(ANCOVATests::test(data.y, data.groups, shortColumn, names, "g"));
    EXPECT_FALSE(ANCOVATests::test(data.y, data.groups, data.covariates, std::vector<std::string>{"x", "z"}, "g"));
    const std::vector<std::string> oneLevel(data.y.size(), "A");
    EXPECT_FALSE(ANCOVATests::test(data.y, oneLevel, data.covariates, names, "g"));
    const AncovaData tiny = ancovaTwoGroups(1);  // 2 rows, 3 terms
    EXPECT_FALSE(ANCOVATests::test(tiny.y, tiny.groups, tiny.covariates, names, "g"));
}

TEST(ANCOVA, PlainColumnsGiveTheSameResult) {
    const AncovaData data = ancovaTwoGroups(8);
    std::vector<double> y;
    std::vector<std::vector<double>> covariates{{}};
    for (std::size_t i = 0; i < data.y.size(); ++i) {
        y.push_back(*data.y[i]);
        covariates[0].push_back(*data.covariates[0][i]);
    }
    const std::vector<std::string> names{"x"};
    // Compares the whole result exactly, not within a tolerance, so both overloads must do the
    // same arithmetic.
    EXPECT_EQ(ANCOVATests::test(y, data.groups, covariates, names, "group"), runAncova(data));
}

TEST(ANCOVA, AGroupingVariableWithThousandsOfLevelsIsBlockedBeforeAnyMatrixIsBuilt) {
    // An identifier shared by pairs of rows: 1,500 groups of two.
    AncovaData data;
    for (int i = 0; i < 3000; ++i) {
        data.y.push_back(std::sin(0.3 * i));
        // Integer division gives rows 0 and 1 the label id0, rows 2 and 3 id1, and so on up to
        // id1499. The model would have 1501 terms against 3000 rows, so a check of rows against
        // terms would not stop it; the limit of 1000 groups does.
        data.groups.push_back("id" + std::to_string(i / 2));
        data.covariates[0].push_back(std::cos(0.7 * i));
    }
    const auto result = runAncova(data);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->readiness.status, AnalysisReadinessStatus::blocked);
    EXPECT_EQ(result->readiness.issues[0].message,
              "The grouping variable has 1500 groups; ANCOVA compares at most 1000. Choose a grouping variable with "
              "fewer levels or collapse groups.");
    EXPECT_FALSE(result->groupF.has_value());
}
