// The group comparisons on four of R's data sets, read from CSV fixtures through the data set's
// columns, against R 4.2 (t.test, oneway.test, aov, TukeyHSD, car::leveneTest, kruskal.test,
// p.adjust, rstatix::games_howell_test and dunn_test, emmeans pairs with Šidák adjustment).
// Reference values: tests/fixtures/compare/reference_r.txt, from tools/group_comparison_reference.R,
// and for the far upper tail of the studentized range reference_scipy.txt, from
// tools/group_comparison_tail_reference.py.
#include "core/compare/comparison_columns.h"
#include "core/compare/group_comparison_tests.h"
#include "core/compare/homogeneity_tests.h"
#include "core/compare/kruskal_wallis.h"
#include "core/compare/post_hoc_comparisons.h"
#include "group_comparison_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using zentra::ANOVAResult;
using zentra::NamedNumericGroup;
using zentra::PairwiseComparisonResult;
using zentra::PostHocMethod;
using zentra::testing::agreesWith;
using zentra::testing::kPFloor;
using zentra::testing::kRStudentizedRangeFloor;
using zentra::testing::kRelative;
using zentra::testing::kStudentizedRangeRelative;
namespace GroupComparisonEngine = zentra::GroupComparisonEngine;
namespace GroupComparisonTests = zentra::GroupComparisonTests;
namespace ComparisonColumns = zentra::ComparisonColumns;

namespace {

struct RDataSet {
    std::string key;  // prefix of its reference values
    std::string file;
    std::string outcome;
    std::string group;
    std::vector<std::string> labels;  // R's level order, which is the order of first appearance
};

const std::vector<RDataSet>& rDataSets() {
    static const std::vector<RDataSet> sets{
        {"toothgrowth", "toothgrowth.csv", "len", "dose", {"0.5", "1", "2"}},
        {"iris", "iris.csv", "Sepal.Length", "Species", {"setosa", "versicolor", "virginica"}},
        {"plantgrowth", "plantgrowth.csv", "weight", "group", {"ctrl", "trt1", "trt2"}},
        {"insectsprays", "insectsprays.csv", "count", "spray", {"A", "B", "C", "D", "E", "F"}},
    };
    return sets;
}

std::vector<NamedNumericGroup> rGroups(const RDataSet& set) {
    return ComparisonColumns::namedGroups(zentra::testing::compareFixture(set.file), set.outcome, set.group);
}

double rValue(const std::string& key) { return zentra::testing::ReferenceValues::fromR()(key); }
double scipyValue(const std::string& key) { return zentra::testing::ReferenceValues::fromScipy()(key); }
double postHocT(const std::string& key) { return zentra::testing::ReferenceValues::fromRPostHocT()(key); }

std::string pairKey(const RDataSet& set, std::size_t i, std::size_t j, const std::string& rest) {
    return set.key + ".pair." + std::to_string(i + 1) + "." + std::to_string(j + 1) + "." + rest;
}

// Rows come in pair order (1,2), (1,3), ..., (2,3), ...; this walks them with their indices.
template <class Row, class Check>
void forEachPair(const std::vector<Row>& rows, std::size_t groupCount, Check check) {
    ASSERT_EQ(rows.size(), groupCount * (groupCount - 1) / 2);
    std::size_t r = 0;
    for (std::size_t i = 0; i < groupCount; ++i)
        for (std::size_t j = i + 1; j < groupCount; ++j) {
            SCOPED_TRACE("pair " + std::to_string(i + 1) + "-" + std::to_string(j + 1));
            check(rows[r++], i, j);
        }
}

}  // namespace

TEST(GroupComparisonRAgreement, GroupsComeFromTheColumnsInOrderOfFirstAppearance) {
    for (const RDataSet& set : rDataSets()) {
        SCOPED_TRACE(set.key);
        const std::vector<NamedNumericGroup> groups = rGroups(set);
        std::vector<std::string> names;
        for (const NamedNumericGroup& group : groups) names.push_back(group.name);
        EXPECT_EQ(names, set.labels);
    }
}

// t.test of the first two groups. Cohen's d divides by the pooled SD in both forms (a designed
// choice: the Welch form reports the same d as the Student form); R gives no d, so the reference
// is that formula in base R.
TEST(GroupComparisonRAgreement, IndependentTTests) {
    for (const RDataSet& set : rDataSets()) {
        SCOPED_TRACE(set.key);
        const auto groups = rGroups(set);
        for (const bool equal : {true, false}) {
            const std::string form = set.key + ".t." + (equal ? "student" : "welch");
            const auto result = GroupComparisonTests::independentSamplesTTest(groups[0].values, groups[1].values, equal);
            ASSERT_TRUE(result);
            EXPECT_TRUE(agreesWith(result->t, rValue(form + ".t"), kRelative));
            EXPECT_TRUE(agreesWith(result->degreesOfFreedom, rValue(form + ".df"), kRelative));
            EXPECT_TRUE(agreesWith(result->pValue, rValue(form + ".p"), kRelative, kPFloor));
            EXPECT_TRUE(agreesWith(result->effectSizeD, rValue(set.key + ".t.d"), kRelative));
        }
    }
}

// R's t.test(VC, OJ, paired = TRUE) tests VC - OJ; the engine's paired test is after - before
// (a designed difference), so with VC before and OJ after its t is R's with the sign turned.
TEST(GroupComparisonRAgreement, PairedAndOneSampleTTests) {
    const auto pairs = ComparisonColumns::completePairs(zentra::testing::compareFixture("toothgrowth_wide.csv"), "VC", "OJ");
    ASSERT_EQ(pairs.before.size(), 29u);  // one OJ cell is NA
    const auto paired = GroupComparisonTests::pairedSamplesTTest(pairs.before, pairs.after);
    ASSERT_TRUE(paired);
    EXPECT_TRUE(agreesWith(paired->t, -rValue("paired.t"), kRelative));
    EXPECT_TRUE(agreesWith(paired->degreesOfFreedom, rValue("paired.df"), kRelative));
    EXPECT_TRUE(agreesWith(paired->pValue, rValue("paired.p"), kRelative));
    EXPECT_TRUE(agreesWith(paired->effectSizeD, rValue("paired.dz"), kRelative));

    const auto groups = rGroups(rDataSets()[2]);
    const auto oneSample = GroupComparisonTests::oneSampleTTest(groups[0].values, 5.0);
    ASSERT_TRUE(oneSample);
    EXPECT_TRUE(agreesWith(oneSample->t, rValue("one_sample.t"), kRelative));
    EXPECT_TRUE(agreesWith(oneSample->degreesOfFreedom, rValue("one_sample.df"), kRelative));
    EXPECT_TRUE(agreesWith(oneSample->pValue, rValue("one_sample.p"), kRelative));
}

TEST(GroupComparisonRAgreement, GroupSummariesOfPlantGrowth) {
    const auto split = ComparisonColumns::splitByLabel(zentra::testing::compareFixture("plantgrowth.csv"), "weight", "group");
    const auto summaries = ComparisonColumns::groupSummaries(split);
    ASSERT_EQ(summaries.size(), 3u);
    for (const auto& summary : summaries) {
        SCOPED_TRACE(summary.groupLabel);
        const std::string key = "summary." + summary.groupLabel + ".";
        EXPECT_EQ(summary.n, 10);
        EXPECT_TRUE(agreesWith(*summary.mean, rValue(key + "mean"), kRelative));
        EXPECT_TRUE(agreesWith(*summary.median, rValue(key + "median"), kRelative));
        EXPECT_TRUE(agreesWith(*summary.standardDeviation, rValue(key + "sd"), kRelative));
        EXPECT_TRUE(agreesWith(*summary.standardError, rValue(key + "se"), kRelative));
        EXPECT_TRUE(agreesWith(*summary.confidenceIntervalLower, rValue(key + "lower"), kRelative));
        EXPECT_TRUE(agreesWith(*summary.confidenceIntervalUpper, rValue(key + "upper"), kRelative));
    }
}

TEST(GroupComparisonRAgreement, ClassicWelchAndBrownForsytheAnova) {
    for (const RDataSet& set : rDataSets()) {
        SCOPED_TRACE(set.key);
        const auto groups = rGroups(set);
        const auto k = static_cast<double>(groups.size());

        const auto classic = GroupComparisonTests::oneWayANOVA(groups);
        ASSERT_TRUE(classic);
        EXPECT_TRUE(agreesWith(classic->f, rValue(set.key + ".classic.f"), kRelative));
        EXPECT_EQ(classic->dfBetween, rValue(set.key + ".classic.df1"));
        EXPECT_EQ(classic->dfWithin, rValue(set.key + ".classic.df2"));
        EXPECT_TRUE(agreesWith(classic->pValue, rValue(set.key + ".classic.p"), kRelative, kPFloor));
        EXPECT_TRUE(agreesWith(classic->ssBetween, rValue(set.key + ".aov.ss_between"), kRelative));
        EXPECT_TRUE(agreesWith(classic->ssWithin, rValue(set.key + ".aov.ss_within"), kRelative));
        EXPECT_TRUE(agreesWith(classic->f, rValue(set.key + ".aov.f"), kRelative));
        const double ssB = rValue(set.key + ".aov.ss_between");
        EXPECT_TRUE(agreesWith(classic->etaSquared, ssB / (ssB + rValue(set.key + ".aov.ss_within")), kRelative));

        // oneway.test(var.equal = FALSE). The record keeps R's fractional df for the p value and
        // the df rounded to a whole number beside it.
        const auto welch = GroupComparisonEngine::welchANOVA(groups);
        ASSERT_TRUE(welch);
        EXPECT_TRUE(agreesWith(welch->f, rValue(set.key + ".welch.f"), kRelative));
        EXPECT_EQ(welch->dfNumerator, k - 1);
        const double welchDf2 = rValue(set.key + ".welch.df2");
        EXPECT_TRUE(agreesWith(welch->dfDenominator, welchDf2, kRelative));
        EXPECT_EQ(welch->dfWithin, std::llround(welchDf2));
        EXPECT_TRUE(agreesWith(welch->pValue, rValue(set.key + ".welch.p"), kRelative, kPFloor));
        EXPECT_TRUE(welch->issues.empty());

        // No Debian R package has the Brown-Forsythe F* for means: its reference is the
        // published formula (Brown & Forsythe 1974) in base R.
        const auto bf = GroupComparisonEngine::brownForsytheANOVA(groups);
        ASSERT_TRUE(bf);
        EXPECT_TRUE(agreesWith(bf->f, rValue(set.key + ".bf_anova.f"), kRelative));
        EXPECT_TRUE(agreesWith(bf->dfDenominator, rValue(set.key + ".bf_anova.df2"), kRelative));
        EXPECT_TRUE(agreesWith(bf->pValue, rValue(set.key + ".bf_anova.p"), kRelative, kPFloor));
        EXPECT_TRUE(agreesWith(bf->ssBetween, ssB, kRelative));
    }
}

TEST(GroupComparisonRAgreement, LeveneAndBrownForsytheHomogeneity) {
    for (const RDataSet& set : rDataSets()) {
        SCOPED_TRACE(set.key);
        const auto tests = GroupComparisonEngine::homogeneityTests(rGroups(set));
        ASSERT_EQ(tests.size(), 2u);
        EXPECT_EQ(tests[0].testName, "Levene");
        EXPECT_EQ(tests[1].testName, "Brown-Forsythe");
        for (std::size_t t = 0; t < 2; ++t) {
            const std::string key = set.key + ".levene." + (t == 0 ? "mean" : "median");
            EXPECT_TRUE(agreesWith(tests[t].statistic, rValue(key + ".f"), kRelative));
            EXPECT_EQ(tests[t].df1, rValue(key + ".df1"));
            EXPECT_EQ(tests[t].df2, rValue(key + ".df2"));
            EXPECT_TRUE(agreesWith(tests[t].pValue, rValue(key + ".p"), kRelative, kPFloor));
            EXPECT_EQ(tests[t].warningLevel,
                      rValue(key + ".p") < 0.05 ? zentra::WarningLevel::caution : zentra::WarningLevel::info);
        }
    }
}

// kruskal.test; the effect size is rstatix::kruskal_effsize, (H - k + 1) / (n - k). The
// InsectSprays counts are full of ties, so they check the tie correction.
TEST(GroupComparisonRAgreement, KruskalWallis) {
    for (const RDataSet& set : rDataSets()) {
        SCOPED_TRACE(set.key);
        const auto result = GroupComparisonEngine::kruskalWallis(rGroups(set));
        ASSERT_TRUE(result);
        EXPECT_TRUE(agreesWith(result->f, rValue(set.key + ".kruskal.h"), kRelative));
        EXPECT_EQ(result->dfNumerator, rValue(set.key + ".kruskal.df"));
        EXPECT_TRUE(agreesWith(result->pValue, rValue(set.key + ".kruskal.p"), kRelative, kPFloor));
        EXPECT_TRUE(agreesWith(result->etaSquared, rValue(set.key + ".kruskal.effect"), kRelative));
    }
}

// TukeyHSD names each pair "later-earlier" and reports later minus earlier; the engine's rows
// are earlier minus later, so the difference and the interval turn round.
TEST(GroupComparisonRAgreement, TukeyHSD) {
    for (const RDataSet& set : rDataSets()) {
        SCOPED_TRACE(set.key);
        const auto groups = rGroups(set);
        const auto anova = GroupComparisonTests::oneWayANOVA(groups);
        ASSERT_TRUE(anova);
        const auto rows = GroupComparisonEngine::tukeyHSD(groups, anova->msWithin(), static_cast<double>(anova->dfWithin));
        forEachPair(rows, groups.size(), [&](const PairwiseComparisonResult& row, std::size_t i, std::size_t j) {
            EXPECT_EQ(row.groupA, set.labels[i]);
            EXPECT_EQ(row.groupB, set.labels[j]);
            EXPECT_TRUE(agreesWith(row.meanDifference, -rValue(pairKey(set, i, j, "tukey.diff")), kRelative));
            EXPECT_TRUE(agreesWith(*row.confidenceIntervalLower, -rValue(pairKey(set, i, j, "tukey.upr")),
                                    kStudentizedRangeRelative));
            EXPECT_TRUE(agreesWith(*row.confidenceIntervalUpper, -rValue(pairKey(set, i, j, "tukey.lwr")),
                                    kStudentizedRangeRelative));
            EXPECT_TRUE(agreesWith(row.adjustedPValue, rValue(pairKey(set, i, j, "tukey.p")),
                                    kStudentizedRangeRelative, kRStudentizedRangeFloor));
            EXPECT_TRUE(agreesWith(row.adjustedPValue, scipyValue(pairKey(set, i, j, "tukey.p")),
                                    kStudentizedRangeRelative, kPFloor));
            EXPECT_EQ(row.rawPValue, row.adjustedPValue);
            // The row shows t and the standard error of the difference, as results tables label
            // them, not the studentized range q = |t| sqrt(2) and SE / sqrt(2) its p refers to.
            const auto t = [&](const std::string& field) { return postHocT(pairKey(set, i, j, "tukey." + field)); };
            EXPECT_TRUE(agreesWith(row.standardError, t("se"), kRelative));
            EXPECT_TRUE(agreesWith(row.testStatistic, t("t"), kRelative));
            EXPECT_TRUE(agreesWith(*row.studentizedRange, std::abs(t("t")) * std::sqrt(2.0), kRelative));
        });
    }
}

// rstatix::games_howell_test reports later minus earlier, its statistic is the Welch t without its
// sign and its se is the standard error of the difference over sqrt(2); it rounds p to three
// decimals: the full p is its own formula, ptukey(t * sqrt(2), k, df, lower.tail = FALSE),
// evaluated by the reference script. The signed t and the standard error of the difference the
// row shows come from tools/post_hoc_t_reference.R.
TEST(GroupComparisonRAgreement, GamesHowell) {
    for (const RDataSet& set : rDataSets()) {
        SCOPED_TRACE(set.key);
        const auto groups = rGroups(set);
        const auto rows = GroupComparisonEngine::gamesHowell(groups);
        forEachPair(rows, groups.size(), [&](const PairwiseComparisonResult& row, std::size_t i, std::size_t j) {
            const auto r = [&](const std::string& field) { return rValue(pairKey(set, i, j, "games_howell." + field)); };
            const auto t = [&](const std::string& field) {
                return postHocT(pairKey(set, i, j, "games_howell." + field));
            };
            EXPECT_TRUE(agreesWith(row.meanDifference, -r("estimate"), kRelative));
            EXPECT_TRUE(agreesWith(row.standardError, t("se"), kRelative));
            EXPECT_TRUE(agreesWith(row.standardError, r("se") * std::sqrt(2.0), kRelative));
            EXPECT_TRUE(agreesWith(*row.degreesOfFreedom, r("df"), kRelative));
            EXPECT_TRUE(agreesWith(row.testStatistic, t("t"), kRelative));
            EXPECT_TRUE(agreesWith(std::abs(row.testStatistic), r("t"), kRelative));
            EXPECT_TRUE(agreesWith(*row.studentizedRange, r("t") * std::sqrt(2.0), kRelative));
            EXPECT_TRUE(agreesWith(*row.confidenceIntervalLower, -r("conf_high"), kStudentizedRangeRelative));
            EXPECT_TRUE(agreesWith(*row.confidenceIntervalUpper, -r("conf_low"), kStudentizedRangeRelative));
            EXPECT_TRUE(agreesWith(row.adjustedPValue, r("p"), kStudentizedRangeRelative, kRStudentizedRangeFloor));
            EXPECT_TRUE(agreesWith(row.adjustedPValue, scipyValue(pairKey(set, i, j, "games_howell.p")),
                                    kStudentizedRangeRelative, kPFloor));
            EXPECT_NEAR(row.adjustedPValue, r("p_rounded"), 0.0005);
        });
    }
}

// rstatix::dunn_test(p.adjust.method = "holm"): its z is mean rank later minus earlier.
TEST(GroupComparisonRAgreement, DunnWithHolm) {
    for (const RDataSet& set : rDataSets()) {
        SCOPED_TRACE(set.key);
        const auto groups = rGroups(set);
        const auto rows = GroupComparisonEngine::dunnTest(groups);
        forEachPair(rows, groups.size(), [&](const PairwiseComparisonResult& row, std::size_t i, std::size_t j) {
            EXPECT_TRUE(agreesWith(row.testStatistic, -rValue(pairKey(set, i, j, "dunn.z")), kRelative));
            EXPECT_TRUE(agreesWith(row.rawPValue, rValue(pairKey(set, i, j, "dunn.p")), kRelative, kPFloor));
            EXPECT_TRUE(agreesWith(row.adjustedPValue, rValue(pairKey(set, i, j, "dunn.p_holm")), kRelative, kPFloor));
        });
    }
}

// emmeans(aov, "group") |> pairs(adjust = "sidak"), with infer = TRUE for the intervals.
TEST(GroupComparisonRAgreement, SidakPairsAfterTheClassicAnova) {
    for (const RDataSet& set : rDataSets()) {
        SCOPED_TRACE(set.key);
        const auto groups = rGroups(set);
        const auto anova = GroupComparisonTests::oneWayANOVA(groups);
        ASSERT_TRUE(anova);
        const auto rows = GroupComparisonTests::pairwiseComparisons(groups, *anova, 0.95);
        forEachPair(rows, groups.size(), [&](const zentra::ANOVAPairwiseComparison& row, std::size_t i, std::size_t j) {
            const auto r = [&](const std::string& field) { return rValue(pairKey(set, i, j, "sidak." + field)); };
            EXPECT_EQ(row.groupI, set.labels[i]);
            EXPECT_EQ(row.groupJ, set.labels[j]);
            EXPECT_TRUE(agreesWith(row.meanDifference, r("estimate"), kRelative));
            EXPECT_TRUE(agreesWith(row.standardError, r("se"), kRelative));
            EXPECT_EQ(static_cast<double>(anova->dfWithin), r("df"));
            EXPECT_TRUE(agreesWith(row.pValue, r("p"), kRelative, kPFloor));
            EXPECT_TRUE(agreesWith(row.lowerBound, r("lower"), kRelative));
            EXPECT_TRUE(agreesWith(row.upperBound, r("upper"), kRelative));
        });
    }
}

// t.test of each pair (pooled over the two groups of the pair, or Welch) and p.adjust of the raw
// p values in pair order.
TEST(GroupComparisonRAgreement, PairwiseTTestsWithHolmAndBonferroni) {
    for (const RDataSet& set : rDataSets()) {
        SCOPED_TRACE(set.key);
        const auto groups = rGroups(set);
        for (const bool equal : {true, false}) {
            const std::string form = equal ? "student" : "welch";
            for (const PostHocMethod method : {PostHocMethod::holmPairwiseT, PostHocMethod::bonferroniPairwiseT}) {
                const std::string adjustment = method == PostHocMethod::holmPairwiseT ? "holm" : "bonferroni";
                SCOPED_TRACE(form + " " + adjustment);
                const auto rows = GroupComparisonEngine::pairwiseTTests(groups, method, equal);
                forEachPair(rows, groups.size(), [&](const PairwiseComparisonResult& row, std::size_t i, std::size_t j) {
                    const auto r = [&](const std::string& field) { return rValue(pairKey(set, i, j, form + "." + field)); };
                    EXPECT_TRUE(agreesWith(row.testStatistic, r("t"), kRelative));
                    EXPECT_TRUE(agreesWith(*row.degreesOfFreedom, r("df"), kRelative));
                    EXPECT_TRUE(agreesWith(row.rawPValue, r("p"), kRelative, kPFloor));
                    EXPECT_TRUE(agreesWith(*row.confidenceIntervalLower, r("lower"), kRelative));
                    EXPECT_TRUE(agreesWith(*row.confidenceIntervalUpper, r("upper"), kRelative));
                    EXPECT_TRUE(agreesWith(row.adjustedPValue, r(adjustment), kRelative, kPFloor));
                });
            }
        }
    }
}

TEST(GroupComparisonRAgreement, PAdjustOnFixedVectors) {
    struct Vector {
        std::string name;
        std::vector<double> p;
    };
    const std::vector<Vector> vectors{{"three", {0.01, 0.04, 0.03}},
                                      {"ties", {0.02, 0.02, 0.5, 0.001, 0.04}},
                                      {"large", {0.3, 0.9, 0.6, 0.04}}};
    for (const Vector& v : vectors) {
        for (const PostHocMethod method : {PostHocMethod::holmPairwiseT, PostHocMethod::bonferroniPairwiseT}) {
            const std::string name = method == PostHocMethod::holmPairwiseT ? "holm" : "bonferroni";
            SCOPED_TRACE(v.name + " " + name);
            const auto adjusted = GroupComparisonEngine::adjust(v.p, method);
            ASSERT_EQ(adjusted.size(), v.p.size());
            for (std::size_t i = 0; i < v.p.size(); ++i)
                EXPECT_TRUE(agreesWith(adjusted[i], rValue("p_adjust." + v.name + "." + name + "." + std::to_string(i + 1)),
                                        kRelative));
        }
    }
}
