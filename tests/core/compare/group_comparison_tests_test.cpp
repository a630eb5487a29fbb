#include "core/compare/group_comparison_tests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using zentra::ANOVAResult;
using zentra::ANOVAVariant;
using zentra::NamedNumericGroup;
namespace GroupComparisonTests = zentra::GroupComparisonTests;

TEST(GroupComparisonTTests, StudentAndWelchOnGroupsOfEqualSize) {
    struct Case {
        std::vector<double> a;
        std::vector<double> b;
        bool equalVariances;
    };
    const std::vector<Case> cases{{{1, 2, 3}, {4, 5, 6}, true}, {{1, 2, 3}, {2, 4, 6}, false}};
    for (const Case& c : cases) {
        const auto student = GroupComparisonTests::independentSamplesTTest(c.a, c.b, true);
        const auto welch = GroupComparisonTests::independentSamplesTTest(c.a, c.b, false);
        ASSERT_TRUE(student && welch);
        // Equal sizes: the pooled and unpooled standard errors are the same.
        EXPECT_DOUBLE_EQ(student->t, welch->t);
        EXPECT_EQ(student->degreesOfFreedom, 4.0);
        // Welch's df is na + nb - 2 only when the variances are equal too.
        if (c.equalVariances)
            EXPECT_DOUBLE_EQ(welch->degreesOfFreedom, 4.0);
        else
            EXPECT_LT(welch->degreesOfFreedom, 4.0);
        EXPECT_EQ(student->effectSizeD, welch->effectSizeD);
    }
}

TEST(GroupComparisonTTests, AConstantGroupBesideOneWithSpread) {
    // {5, 5, 5} vs {1, 2, 3}: diff 3, variances 0 and 1, pooled variance 0.5. Both forms have
    // SE sqrt(1/3), so t = 3 sqrt(3); Welch's df is that of the varying group, 2. Cohen's d uses
    // the pooled SD in both forms: 3 / sqrt(0.5).
    for (const bool equal : {true, false}) {
        const auto result = GroupComparisonTests::independentSamplesTTest(std::vector<double>{5, 5, 5},
                                                                          std::vector<double>{1, 2, 3}, equal);
        ASSERT_TRUE(result);
        EXPECT_DOUBLE_EQ(result->t, 3.0 * std::sqrt(3.0));
        EXPECT_DOUBLE_EQ(result->degreesOfFreedom, equal ? 4.0 : 2.0);
        EXPECT_DOUBLE_EQ(result->effectSizeD, 3.0 / std::sqrt(0.5));
        EXPECT_EQ(result->meanDifference, 3.0);
    }
}

TEST(GroupComparisonTTests, InputThatCannotBeTestedGivesNothing) {
    const std::vector<double> two{1, 2};
    const std::vector<double> one{1};
    const std::vector<double> constant{4, 4, 4};
    EXPECT_FALSE(GroupComparisonTests::independentSamplesTTest(one, two, true));
    EXPECT_FALSE(GroupComparisonTests::independentSamplesTTest(two, one, false));
    EXPECT_FALSE(GroupComparisonTests::independentSamplesTTest(constant, std::vector<double>{7, 7}, true));
    EXPECT_FALSE(GroupComparisonTests::independentSamplesTTest(constant, std::vector<double>{7, 7}, false));

    EXPECT_FALSE(GroupComparisonTests::oneSampleTTest(one, 0.0));
    EXPECT_FALSE(GroupComparisonTests::oneSampleTTest(constant, 4.0));  // s = 0

    // Paired lists of different lengths, even when both are long enough; differences that do
    // not vary (all zero, or all equal).
    EXPECT_FALSE(GroupComparisonTests::pairedSamplesTTest(std::vector<double>{1, 2, 3}, std::vector<double>{1, 2}));
    EXPECT_FALSE(GroupComparisonTests::pairedSamplesTTest(std::vector<double>{1, 2, 3}, std::vector<double>{1, 2, 3}));
    EXPECT_FALSE(GroupComparisonTests::pairedSamplesTTest(std::vector<double>{1, 2, 3}, std::vector<double>{3, 4, 5}));
    EXPECT_FALSE(GroupComparisonTests::pairedSamplesTTest(one, one));
}

// The paired differences are after minus before. R: t.test(c(2, 4, 7), c(1, 2, 3), paired = TRUE)
// gives t = 2.6457513110645907, df 2, p = 0.11808289631180312.
TEST(GroupComparisonTTests, PairedDifferencesAreAfterMinusBefore) {
    const auto result =
        GroupComparisonTests::pairedSamplesTTest(std::vector<double>{1, 2, 3}, std::vector<double>{2, 4, 7});
    ASSERT_TRUE(result);
    EXPECT_NEAR(result->t, 2.6457513110645907, 1e-12);
    EXPECT_EQ(result->degreesOfFreedom, 2.0);
    EXPECT_NEAR(result->pValue, 0.11808289631180312, 1e-12);
    EXPECT_NEAR(result->meanDifference, 7.0 / 3.0, 1e-12);
    EXPECT_NEAR(result->effectSizeD, (7.0 / 3.0) / std::sqrt(7.0 / 3.0), 1e-12);  // s_d^2 = 42/18
}

TEST(GroupComparisonAnova, GroupsThatAreTooSmallAreDropped) {
    // Sizes 1, 3 and 4: the single value is dropped and k = 2, as if it were never there.
    const auto withSingle = GroupComparisonTests::oneWayANOVA(std::vector<std::vector<double>>{{100}, {1, 2, 3}, {4, 6, 8, 10}});
    const auto without = GroupComparisonTests::oneWayANOVA(std::vector<std::vector<double>>{{1, 2, 3}, {4, 6, 8, 10}});
    ASSERT_TRUE(withSingle && without);
    EXPECT_EQ(*withSingle, *without);
    EXPECT_EQ(withSingle->dfBetween, 1);
    EXPECT_EQ(withSingle->dfWithin, 5);
    EXPECT_EQ(withSingle->variant, ANOVAVariant::classicOneWay);
    EXPECT_EQ(withSingle->dfTotal(), 6);
    EXPECT_DOUBLE_EQ(withSingle->ssTotal(), withSingle->ssBetween + withSingle->ssWithin);
    EXPECT_DOUBLE_EQ(withSingle->f, withSingle->msBetween() / withSingle->msWithin());

    // Every kept group has 2 values and k = 2: df within is 2.
    const auto pairs = GroupComparisonTests::oneWayANOVA(std::vector<std::vector<double>>{{1, 2}, {4, 6}});
    ASSERT_TRUE(pairs);
    EXPECT_EQ(pairs->dfWithin, 2);
    // Two groups: F is the square of Student's t.
    const auto t = GroupComparisonTests::independentSamplesTTest(std::vector<double>{1, 2}, std::vector<double>{4, 6}, true);
    EXPECT_DOUBLE_EQ(pairs->f, t->t * t->t);
    EXPECT_NEAR(pairs->pValue, t->pValue, 1e-14);
}

TEST(GroupComparisonAnova, NothingWithoutTwoGroupsOrWithoutWithinSpread) {
    EXPECT_FALSE(GroupComparisonTests::oneWayANOVA(std::vector<std::vector<double>>{}));
    EXPECT_FALSE(GroupComparisonTests::oneWayANOVA(std::vector<std::vector<double>>{{1, 2, 3}, {4}}));
    // Three constant groups with different constants: no error variance.
    EXPECT_FALSE(GroupComparisonTests::oneWayANOVA(std::vector<std::vector<double>>{{1, 1}, {2, 2, 2}, {5, 5}}));
}

TEST(GroupComparisonAnova, ResultMakerFillsTheDegreesOfFreedomOfThePValue) {
    const ANOVAResult made = ANOVAResult::make(ANOVAVariant::welch, 2.0, 2, 18, std::nullopt, 17.84, 0.2, 0.0, 0.0, 0.0);
    EXPECT_EQ(made.dfNumerator, 2.0);
    EXPECT_EQ(made.dfDenominator, 17.84);
}

TEST(GroupComparisonAnova, SidakPairsComeInPairOrderWithPValuesAtMostOne) {
    const std::vector<NamedNumericGroup> groups{
        {"a", {1, 2, 3, 4}}, {"b", {2, 3, 4, 5}}, {"lone", {9}}, {"c", {2, 4, 5, 6}}, {"d", {3, 3, 4, 5}}};
    const auto anova = GroupComparisonTests::oneWayANOVA(groups);
    ASSERT_TRUE(anova);
    const auto rows = GroupComparisonTests::pairwiseComparisons(groups, *anova, 0.95);
    std::vector<std::string> order;
    for (const auto& row : rows) {
        order.push_back(row.groupI + row.groupJ);
        EXPECT_LE(row.pValue, 1.0);
        EXPECT_LT(row.lowerBound, row.meanDifference);
        EXPECT_GT(row.upperBound, row.meanDifference);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"ab", "ac", "ad", "bc", "bd", "cd"}));
    EXPECT_EQ(rows[4].meanDifference, -0.25);  // mean of b (3.5) minus mean of d (3.75)

    // A record without a within sum of squares (a Welch result) leaves nothing to test against.
    ANOVAResult welch = *anova;
    welch.variant = ANOVAVariant::welch;
    welch.ssWithin = 0.0;
    EXPECT_TRUE(GroupComparisonTests::pairwiseComparisons(groups, welch, 0.95).empty());
    // A record with no within degrees of freedom: the p values cannot be formed.
    ANOVAResult noDf = *anova;
    noDf.dfWithin = 0;
    for (const auto& row : GroupComparisonTests::pairwiseComparisons(groups, noDf, 0.95)) EXPECT_TRUE(std::isnan(row.pValue));
    EXPECT_TRUE(GroupComparisonTests::pairwiseComparisons({groups[0], groups[2]}, *anova, 0.95).empty());
}
