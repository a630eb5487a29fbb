#include "core/compare/group_comparison_tests.h"
#include "core/compare/post_hoc_comparisons.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using zentra::NamedNumericGroup;
using zentra::PostHocMethod;
namespace GroupComparisonEngine = zentra::GroupComparisonEngine;

TEST(PValueAdjustment, HolmAndBonferroniTables) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::vector<double> p;
        PostHocMethod method;
        std::vector<double> adjusted;
    };
    const std::vector<Case> cases{
        // Sorted 0.01, 0.03, 0.04 times 3, 2, 1 give 0.03, 0.06, 0.04; the running maximum
        // makes the last 0.06.
        {{0.01, 0.04, 0.03}, PostHocMethod::holmPairwiseT, {0.03, 0.06, 0.06}},
        {{0.2, 0.5}, PostHocMethod::bonferroniPairwiseT, {0.4, 1.0}},
        {{}, PostHocMethod::holmPairwiseT, {}},
        {{}, PostHocMethod::bonferroniPairwiseT, {}},
        // A product that is not a number counts as above 1.
        {{nan, 0.01}, PostHocMethod::bonferroniPairwiseT, {1.0, 0.02}},
        {{0.01, nan, 0.02}, PostHocMethod::holmPairwiseT, {0.03, 1.0, 0.04}},
        // Methods without an adjustment of their own leave the p values as they are.
        {{0.01, 0.04}, PostHocMethod::tukeyHSD, {0.01, 0.04}},
        {{0.01, 0.04}, PostHocMethod::dunn, {0.01, 0.04}},
    };
    for (const Case& c : cases) {
        const auto adjusted = GroupComparisonEngine::adjust(c.p, c.method);
        ASSERT_EQ(adjusted.size(), c.adjusted.size());
        for (std::size_t i = 0; i < adjusted.size(); ++i) EXPECT_NEAR(adjusted[i], c.adjusted[i], 1e-15) << i;
    }
}

TEST(TukeyHSD, NeedsAnErrorVarianceAndTwoDegreesOfFreedom) {
    const std::vector<NamedNumericGroup> groups{{"a", {1, 2, 3}}, {"b", {4, 5, 7}}};
    EXPECT_TRUE(GroupComparisonEngine::tukeyHSD(groups, 1.0, 1.5).empty());
    EXPECT_TRUE(GroupComparisonEngine::tukeyHSD(groups, 0.0, 4.0).empty());
    EXPECT_TRUE(GroupComparisonEngine::tukeyHSD(groups, std::nan(""), 4.0).empty());
    EXPECT_TRUE(GroupComparisonEngine::tukeyHSD({groups[0]}, 1.0, 4.0).empty());
    EXPECT_EQ(GroupComparisonEngine::tukeyHSD(groups, 1.0, 2.0).size(), 1u);
}

TEST(TukeyHSD, RowFieldsAndSentences) {
    const std::vector<NamedNumericGroup> groups{{"a", {1, 2, 3}}, {"b", {4, 5, 7}}, {"c", {1, 2, 3, 3}}};
    const auto anova = zentra::GroupComparisonTests::oneWayANOVA(groups);
    ASSERT_TRUE(anova);
    const double ms = anova->msWithin();
    const double df = static_cast<double>(anova->dfWithin);
    const auto rows = GroupComparisonEngine::tukeyHSD(groups, ms, df);
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id());
        EXPECT_EQ(row.method, PostHocMethod::tukeyHSD);
        EXPECT_EQ(row.degreesOfFreedom, df);
        // The standard error of the difference and t = difference / SE, signed; the studentized
        // range its p refers to is |t| sqrt(2).
        const double ni = row.groupA == "c" ? 4.0 : 3.0;
        const double nj = row.groupB == "c" ? 4.0 : 3.0;
        EXPECT_DOUBLE_EQ(row.standardError, std::sqrt(ms * (1.0 / ni + 1.0 / nj)));
        EXPECT_DOUBLE_EQ(row.testStatistic, row.meanDifference / row.standardError);
        EXPECT_DOUBLE_EQ(*row.studentizedRange, std::abs(row.testStatistic) * std::sqrt(2.0));
        EXPECT_DOUBLE_EQ(*row.effectSize, row.meanDifference / std::sqrt(ms));
        EXPECT_DOUBLE_EQ(*row.hedgesG, *row.effectSize * (1.0 - 3.0 / (4.0 * df - 1.0)));
        EXPECT_EQ(row.rawPValue, row.adjustedPValue);
        const std::string verdict = row.adjustedPValue < 0.05 ? " differ" : " do not differ";
        EXPECT_EQ(row.interpretation, row.groupA + " and " + row.groupB + verdict + " after Tukey HSD adjustment.");
    }
    EXPECT_EQ(rows[0].id(), "a-b-tukey_hsd");
    EXPECT_LT(rows[0].testStatistic, 0.0);  // a is below b
    // b against a is 3 apart on a within variance of 0.81: a difference Tukey finds.
    EXPECT_EQ(rows[0].interpretation, "a and b differ after Tukey HSD adjustment.");
    EXPECT_EQ(rows[1].interpretation, "a and c do not differ after Tukey HSD adjustment.");
}

TEST(GamesHowell, TwoGroupsOfTwoNeedEqualVariances) {
    // With two values a group, df = (a_i + a_j)^2 / (a_i^2 + a_j^2) is below 2 unless the two
    // variances are equal, and the studentized range is not defined below 2 df.
    EXPECT_TRUE(GroupComparisonEngine::gamesHowell({{"a", {1, 2}}, {"b", {5, 8}}}).empty());
    const auto equal = GroupComparisonEngine::gamesHowell({{"a", {1, 2}}, {"b", {5, 6}}});
    ASSERT_EQ(equal.size(), 1u);
    EXPECT_DOUBLE_EQ(*equal[0].degreesOfFreedom, 2.0);
    EXPECT_EQ(equal[0].method, PostHocMethod::gamesHowell);
    EXPECT_TRUE(GroupComparisonEngine::gamesHowell({{"a", {1, 1}}, {"b", {5, 5}}}).empty());
}

TEST(GamesHowell, AConstantGroupBesideAVaryingOne) {
    // The pair takes the df of the varying group (n - 1 = 3), and the effect size divides by the
    // square root of half its variance.
    const auto rows = GroupComparisonEngine::gamesHowell({{"flat", {5, 5, 5}}, {"varying", {1, 2, 3, 6}}});
    ASSERT_EQ(rows.size(), 1u);
    const double variance = 14.0 / 3.0;  // {1, 2, 3, 6}: mean 3, squares 4 + 1 + 0 + 9
    EXPECT_DOUBLE_EQ(*rows[0].degreesOfFreedom, 3.0);
    EXPECT_DOUBLE_EQ(rows[0].meanDifference, 2.0);
    // The standard error of the difference: the flat group adds no variance.
    EXPECT_DOUBLE_EQ(rows[0].standardError, std::sqrt(variance / 4.0));
    EXPECT_DOUBLE_EQ(rows[0].testStatistic, 2.0 / std::sqrt(variance / 4.0));
    EXPECT_DOUBLE_EQ(*rows[0].effectSize, 2.0 / std::sqrt(variance / 2.0));
    EXPECT_DOUBLE_EQ(*rows[0].hedgesG, *rows[0].effectSize * (1.0 - 3.0 / 11.0));
    EXPECT_EQ(rows[0].interpretation, "flat and varying do not differ after Games-Howell adjustment.");
}

TEST(PairwiseTTests, HolmMultipliesTheSortedRawPValuesThreeTwoOne) {
    const std::vector<NamedNumericGroup> groups{{"a", {1, 2, 3, 4}}, {"b", {3, 5, 6, 7}}, {"c", {6, 8, 9, 11}}};
    for (const bool equal : {true, false}) {
        const auto rows = GroupComparisonEngine::pairwiseTTests(groups, PostHocMethod::holmPairwiseT, equal);
        ASSERT_EQ(rows.size(), 3u);
        std::vector<double> raw;
        for (const auto& row : rows) raw.push_back(row.rawPValue);
        // a-c is the smallest, then a-b, then b-c.
        ASSERT_LT(raw[1], raw[0]);
        ASSERT_LT(raw[0], raw[2]);
        EXPECT_DOUBLE_EQ(rows[1].adjustedPValue, 3.0 * raw[1]);
        EXPECT_DOUBLE_EQ(rows[0].adjustedPValue, std::max(3.0 * raw[1], 2.0 * raw[0]));
        EXPECT_DOUBLE_EQ(rows[2].adjustedPValue, std::max(rows[0].adjustedPValue, raw[2]));
        for (const auto& row : rows) {
            EXPECT_EQ(row.method, PostHocMethod::holmPairwiseT);
            const std::string verdict = row.adjustedPValue < 0.05 ? " differ" : " do not differ";
            EXPECT_EQ(row.interpretation,
                      row.groupA + " and " + row.groupB + verdict + " after Holm pairwise t-tests adjustment.");
        }
        // The t-test of the pair itself.
        const auto t = zentra::GroupComparisonTests::independentSamplesTTest(groups[0].values, groups[1].values, equal);
        EXPECT_DOUBLE_EQ(rows[0].testStatistic, t->t);
        EXPECT_DOUBLE_EQ(*rows[0].degreesOfFreedom, t->degreesOfFreedom);
        EXPECT_DOUBLE_EQ(rows[0].rawPValue, t->pValue);
        EXPECT_DOUBLE_EQ(*rows[0].effectSize, t->effectSizeD);
    }
}

TEST(PairwiseTTests, OtherMethodsLeaveThePValuesAndNameThemselves) {
    const std::vector<NamedNumericGroup> groups{{"a", {1, 2, 3, 4}}, {"b", {3, 5, 6, 7}}, {"flat", {4, 4}}, {"alsoflat", {4, 4, 4}}};
    const auto rows = GroupComparisonEngine::pairwiseTTests(groups, PostHocMethod::tukeyHSD, true);
    // The two constant groups have no standard error between them: that pair is left out.
    ASSERT_EQ(rows.size(), 5u);
    for (const auto& row : rows) {
        EXPECT_EQ(row.adjustedPValue, row.rawPValue);
        EXPECT_EQ(row.method, PostHocMethod::tukeyHSD);
        EXPECT_NE(row.groupA + row.groupB, "flatalsoflat");
    }
    EXPECT_EQ(rows[0].interpretation, "a and b differ after Tukey HSD adjustment.");  // raw p .02

    const auto bonferroni = GroupComparisonEngine::pairwiseTTests(groups, PostHocMethod::bonferroniPairwiseT, false);
    EXPECT_EQ(bonferroni[0].adjustedPValue, std::min(1.0, bonferroni[0].rawPValue * static_cast<double>(bonferroni.size())));
    EXPECT_TRUE(GroupComparisonEngine::pairwiseTTests({groups[0]}, PostHocMethod::holmPairwiseT, true).empty());
}
