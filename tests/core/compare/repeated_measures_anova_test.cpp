/*
 * These tests call one entry point, RepeatedMeasuresANOVA::test, which takes one column per
 * condition and one name per column and returns an optional result. Row i of every column belongs
 * to the same subject, so the columns must stay aligned and equally long. An empty optional means
 * the input cannot form subjects at all. Data that can be read but not fully analysed still gives
 * a result, whose readiness status and issue messages explain what is missing. Helpers build the
 * synthetic columns and names and search those messages.
 */
#include "core/compare/repeated_measures_anova.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using zentra::AnalysisReadinessStatus;
namespace RepeatedMeasuresANOVA = zentra::RepeatedMeasuresANOVA;

namespace {

using RMColumns = std::vector<std::vector<std::optional<double>>>;

// k conditions of `subjects` rows: a subject level, a condition trend and a fixed wobble.
RMColumns rmColumns(std::size_t k, std::size_t subjects) {
    // Indexing is columns[condition][subject]. The sine term gives each cell its own deviation;
    // without it the data would be purely additive and leave no error variance to test against.
    // Its amplitude grows with c (1.0, 1.3, 1.6, ...), so the conditions are not equally noisy.
    RMColumns columns(k);
    for (std::size_t i = 0; i < subjects; ++i)
        for (std::size_t c = 0; c < k; ++c)
            columns[c].push_back(10.0 + 0.8 * static_cast<double>(i) + 0.5 * static_cast<double>(c) +
                                 std::sin(1.7 * static_cast<double>(i * k + c)) * (1.0 + 0.3 * static_cast<double>(c)));
    return columns;
}

std::vector<std::string> rmNames(std::size_t k) {
    std::vector<std::string> names;
    for (std::size_t c = 0; c < k; ++c) names.push_back("T" + std::to_string(c + 1));
    return names;
}

// rfind with position 0 can match nowhere but at the start, so this is a starts-with test and
// callers may pass just the fixed beginning of a message, such as "Only ".
bool rmHasIssue(const zentra::RMANOVAResult& result, const std::string& prefix) {
    for (const auto& issue : result.readiness.issues)
        if (issue.message.rfind(prefix, 0) == 0) return true;
    return false;
}

}  // namespace

TEST(RepeatedMeasuresANOVA, TwoConditionsNeedNoSphericityCorrectionAndTheirPairIsThePairedT) {
    // Paired t from R: t.test(c(5.1,4.8,6.0,5.5,7.2,6.1,5.9,6.6,5.0,7.0,6.4,5.3),
    //                          c(4.2,4.9,5.1,5.0,6.0,5.9,5.1,6.0,4.4,6.1,6.3,4.5), paired = TRUE)
    // t = 5.572206433, df = 11, p-value = 0.0001671083817.
    const RMColumns columns{{5.1, 4.8, 6.0, 5.5, 7.2, 6.1, 5.9, 6.6, 5.0, 7.0, 6.4, 5.3},
                            {4.2, 4.9, 5.1, 5.0, 6.0, 5.9, 5.1, 6.0, 4.4, 6.1, 6.3, 4.5}};
    const auto result = RepeatedMeasuresANOVA::test(columns, {"before", "after"});
    ASSERT_TRUE(result.has_value());
    // With k = 2 the lower bound 1 / (k - 1) is already 1, so both epsilons can be compared
    // exactly. Mauchly's df, k(k - 1) / 2 - 1, is 0 for the same reason: a single difference has
    // nothing to be unequal to.
    EXPECT_EQ(result->greenhouseGeisserEpsilon, 1.0);
    EXPECT_EQ(result->huynhFeldtEpsilon, 1.0);
    EXPECT_EQ(result->mauchlyDF, 0);
    EXPECT_EQ(result->mauchlyW, 1.0);
    EXPECT_EQ(result->mauchlyChiSquare, 0.0);
    EXPECT_EQ(result->mauchlyP, 1.0);
    EXPECT_TRUE(result->sphericityAssumed);
    ASSERT_EQ(result->pairwise.size(), 1U);
    EXPECT_NEAR(*result->pairwise[0].t, 5.572206433, 1e-8);
    EXPECT_NEAR(*result->pairwise[0].pValue, 0.0001671083817, 1e-12);
    // One pair means a Bonferroni factor of 1, so the adjusted p must be identical, not just
    // close.
    EXPECT_EQ(result->pairwise[0].bonferroniP, result->pairwise[0].pValue);
    // With two conditions F is the paired t squared.
    EXPECT_NEAR(*result->f, *result->pairwise[0].t * *result->pairwise[0].t, 1e-9);
    EXPECT_EQ(result->readiness.status, AnalysisReadinessStatus::ready);
}

TEST(RepeatedMeasuresANOVA, IncompleteSubjectsAreDroppedAndSmallSamplesCautioned) {
    RMColumns columns = rmColumns(3, 12);
    // Three forms of unusable value, each in a different subject (rows 1, 4 and 7), so 12 - 3 = 9
    // remain. Two in the same row would drop one subject fewer.
    columns[0][1] = std::nullopt;
    columns[2][4] = std::numeric_limits<double>::infinity();
    columns[1][7] = std::nan("");
    auto result = RepeatedMeasuresANOVA::test(columns, rmNames(3));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->n, 9);
    EXPECT_EQ(result->readiness.issues[0].message,
              "3 subject(s) were dropped because they were missing a measurement in at least one condition. "
              "Repeated-measures ANOVA uses only subjects with complete data across all conditions.");
    EXPECT_EQ(result->readiness.issues[1].message,
              "Only 9 complete subjects. Mauchly's test and the F test are imprecise with a small sample; treat this "
              "as exploratory.");

    // Ten complete subjects is the first count without the small-sample caution; the nine above
    // still get it.
    result = RepeatedMeasuresANOVA::test(rmColumns(3, 10), rmNames(3));
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(rmHasIssue(*result, "Only "));
}

TEST(RepeatedMeasuresANOVA, ZeroErrorVarianceBlocksWithTheSentenceThatFitsAndNoFTest) {
    // Identical values everywhere: nothing varies.
    const RMColumns flat(3, std::vector<std::optional<double>>(8, 4.0));
    auto result = RepeatedMeasuresANOVA::test(flat, rmNames(3));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->readiness.status, AnalysisReadinessStatus::blocked);
    EXPECT_EQ(result->readiness.issues.back().message,
              "There is no variation across conditions, so the repeated-measures F cannot be computed.");
    EXPECT_FALSE(result->f || result->pValue || result->ggP || result->hfP);
    // A difference of zero for every subject counts as no effect, t = 0 and p = 1. Comparing the
    // optional with a number also fails if it is empty.
    for (const auto& pair : result->pairwise) {
        EXPECT_EQ(pair.t, 0.0);
        EXPECT_EQ(pair.pValue, 1.0);
    }
    // Every subject shifted by the same amounts between conditions (0.1 steps, so the error sum
    // of squares is rounding, not exactly zero).
    RMColumns shifted(3);
    for (int i = 0; i < 8; ++i)
        for (int c = 0; c < 3; ++c) shifted[static_cast<std::size_t>(c)].push_back(1.3 * i + 0.1 * c);
    result = RepeatedMeasuresANOVA::test(shifted, rmNames(3));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->readiness.status, AnalysisReadinessStatus::blocked);
    EXPECT_EQ(result->readiness.issues.back().message,
              "The within-subject error variance is zero, so the F ratio is undefined (the conditions separate every "
              "subject perfectly). This usually means too few subjects or duplicated rows; check the data.");
    EXPECT_FALSE(result->f.has_value());
    // Exact equality is intended: the rounding residue has to be reported as zero, or a huge,
    // meaningless F could come out of it.
    EXPECT_EQ(result->ssError, 0.0);
    // A constant nonzero difference has no spread to divide by, so t is empty, unlike in the flat
    // data. The mean difference is still reported, first condition minus second: 0.0 - 0.1 = -0.1.
    EXPECT_FALSE(result->pairwise[0].t.has_value());
    EXPECT_NEAR(result->pairwise[0].meanDifference, -0.1, 1e-12);
}

TEST(RepeatedMeasuresANOVA, EpsilonsStayBetweenTheirLowerBoundAndOne) {
    for (std::size_t k : {3U, 4U, 6U}) {
        for (std::size_t subjects : {4U, 7U, 30U}) {
            RMColumns columns = rmColumns(k, subjects);
            // One wild condition makes the covariance far from spherical.
            for (std::size_t i = 0; i < subjects; ++i) *columns[k - 1][i] += 5.0 * std::cos(3.1 * static_cast<double>(i));
            const auto result = RepeatedMeasuresANOVA::test(columns, rmNames(k));
            ASSERT_TRUE(result.has_value());
            const double floor = 1.0 / static_cast<double>(k - 1);
            // The raw Huynh-Feldt estimate can exceed 1, so the upper check needs a cap to hold.
            // No tolerance is allowed at either end; for k = 6 the floor is 0.2.
            for (double epsilon : {result->greenhouseGeisserEpsilon, result->huynhFeldtEpsilon}) {
                EXPECT_GE(epsilon, floor) << k << " " << subjects;
                EXPECT_LE(epsilon, 1.0) << k << " " << subjects;
            }
        }
    }
}

TEST(RepeatedMeasuresANOVA, ThreeConditionsGiveThreeBonferroniPairsInOrder) {
    const auto result = RepeatedMeasuresANOVA::test(rmColumns(3, 15), {"a", "b", "c"});
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->pairwise.size(), 3U);
    // The first condition varies slowest. Three pairs make the Bonferroni factor 3, capped at 1,
    // and 15 subjects give each paired test 14 df.
    const std::vector<std::pair<std::string, std::string>> order{{"a", "b"}, {"a", "c"}, {"b", "c"}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(result->pairwise[i].conditionA, order[i].first);
        EXPECT_EQ(result->pairwise[i].conditionB, order[i].second);
        EXPECT_DOUBLE_EQ(*result->pairwise[i].bonferroniP, std::min(3.0 * *result->pairwise[i].pValue, 1.0));
        EXPECT_EQ(result->pairwise[i].df, 14.0);
    }
}

TEST(RepeatedMeasuresANOVA, InputsThatCannotFormSubjectsGiveNothing) {
    EXPECT_FALSE(RepeatedMeasuresANOVA::test(rmColumns(1, 5), rmNames(1)));
    EXPECT_FALSE(RepeatedMeasuresANOVA::test(rmColumns(3, 5), rmNames(2)));
    EXPECT_FALSE(RepeatedMeasuresANOVA::test(RMColumns(3), rmNames(3)));
    // Column lengths become 5, 5 and 4, so the last row no longer describes a whole subject.
    RMColumns ragged = rmColumns(3, 5);
    ragged[2].pop_back();
    EXPECT_FALSE(RepeatedMeasuresANOVA::test(ragged, rmNames(3)));
    // Two subjects go in but one is incomplete, so the minimum has to be checked after dropping
    // rows, not on the column length.
    RMColumns oneSubject = rmColumns(3, 2);
    oneSubject[0][0] = std::nullopt;
    EXPECT_FALSE(RepeatedMeasuresANOVA::test(oneSubject, rmNames(3)));
}

TEST(RepeatedMeasuresANOVA, TooFewSubjectsForMauchlysTestFallBackToGreenhouseGeisser) {
    // Three subjects give a contrast covariance of rank 2 for four conditions: its determinant
    // is zero and W has no chi-square.
    const auto result = RepeatedMeasuresANOVA::test(rmColumns(4, 3), rmNames(4));
    ASSERT_TRUE(result.has_value());
    // An empty p means the test could not be run, and sphericity is then not assumed. The
    // two-condition case differs: there p is 1 and sphericity holds by construction.
    EXPECT_FALSE(result->mauchlyP.has_value());
    EXPECT_FALSE(result->sphericityAssumed);
    EXPECT_TRUE(rmHasIssue(*result, "Mauchly's sphericity test could not be computed; the Greenhouse-Geisser corrected "
                                    "p value is used as the conservative default."));
    EXPECT_TRUE(result->ggP.has_value());
    EXPECT_EQ(result->readiness.status, AnalysisReadinessStatus::caution);
}
