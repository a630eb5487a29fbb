/*
 * Checks the chi-square goodness-of-fit test and the two representativeness checks, composition
 * against benchmarks and missingness by group, on inputs small enough to verify by hand. The
 * composition check returns a goodness-of-fit result of its own, so the arithmetic pinned in the
 * first tests also underlies the later ones. Reference values from R are read from a shared JSON
 * document, while the remaining expectations are written out here. Messages are compared as whole
 * strings in their order, so a change of wording, rounding or sequence fails a test. Input that
 * cannot be analysed is expected to give an empty optional.
 */
#include "core/describe/data_representation.h"
#include "core/describe/goodness_of_fit.h"

#include "tests/support/categorical_reference.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using zentra::AnalysisReadinessStatus;
using zentra::testing::categoricalReference;
using zentra::testing::closeRelative;
namespace GoodnessOfFit = zentra::GoodnessOfFit;
namespace DataRepresentation = zentra::DataRepresentation;

namespace {

using Counts = std::vector<std::int64_t>;
using Texts = std::vector<std::string>;

// Keeps the message texts in order and drops each issue's severity, so callers that care about
// severity check readiness.status separately.
std::vector<std::string> gofIssueMessages(const zentra::AnalysisReadiness& readiness) {
    std::vector<std::string> out;
    for (const auto& issue : readiness.issues) out.push_back(issue.message);
    return out;
}

// Expands runs into single cells in the order given: {"F", 60}, {" M", 40} gives 60 cells of "F"
// and then 40 of " M". Counts must not be negative, because the cast to size_t would turn -1 into
// a huge length.
Texts repeatedTexts(std::initializer_list<std::pair<const char*, int>> parts) {
    Texts out;
    for (const auto& [text, count] : parts) out.insert(out.end(), static_cast<std::size_t>(count), text);
    return out;
}

}  // namespace

TEST(GoodnessOfFit, CountsFormExamples) {
    const auto uniform = GoodnessOfFit::chiSquare(Counts{10, 10, 10, 10});
    ASSERT_TRUE(uniform);
    // Each expected count is 40 / 4 = 10, equal to the observed one, so the statistic is exactly 0
    // and its upper tail probability exactly 1. That is why plain equality is used.
    EXPECT_EQ(uniform->statistic, 0.0);
    EXPECT_EQ(uniform->degreesOfFreedom, 3);
    EXPECT_EQ(uniform->pValue, 1.0);
    EXPECT_TRUE(uniform->warnings.empty());
    EXPECT_EQ(uniform->readiness.status, AnalysisReadinessStatus::ready);
    EXPECT_EQ(uniform->categoryLabels, (Texts{"Category 1", "Category 2", "Category 3", "Category 4"}));

    const auto small = GoodnessOfFit::chiSquare(Counts{3, 1});
    ASSERT_TRUE(small);
    // Without weights the total is split evenly: 4 / 2 = 2 per cell. The statistic is then
    // (3-2)²/2 + (1-2)²/2 = 1.
    EXPECT_EQ(small->expected, (std::vector<double>{2, 2}));
    EXPECT_DOUBLE_EQ(small->statistic, 1.0);
    // The warnings and the readiness issues are separate lists with their own wording for the same
    // low cells. Editing one text does not change the other, so both are pinned.
    EXPECT_EQ(small->warnings,
              Texts{"2 of 2 expected cells are below 5. The chi-square approximation may be unreliable; consider "
                    "combining categories or an exact test."});
    EXPECT_EQ(gofIssueMessages(small->readiness),
              (Texts{"2 of 2 expected cells are below 5; the chi-square approximation may not hold.",
                     "Total count 4 is small relative to 2 categories; treat the result as exploratory."}));
    EXPECT_EQ(small->readiness.status, AnalysisReadinessStatus::caution);
    EXPECT_EQ(small->readiness.totalRows, 4);
    EXPECT_EQ(small->readiness.minimumRequired,
              "at least 2 categories with a positive total count; expected cells of at least 5 for a reliable "
              "approximation");

    // Proportions, percentages and raw weights are one expectation.
    for (const std::vector<double>& w : {std::vector<double>{50, 30, 20}, std::vector<double>{0.5, 0.3, 0.2}}) {
        // The weights sum to 100 in one pass and to about 1 in the other; dividing by the sum
        // gives shares of 0.5, 0.3 and 0.2 either way. The comparisons below allow 1e-12 because
        // the decimal fractions are not exact in binary.
        const auto fit = GoodnessOfFit::chiSquare(Counts{50, 30, 20}, std::nullopt, w);
        ASSERT_TRUE(fit);
        EXPECT_NEAR(fit->statistic, 0.0, 1e-12);
        EXPECT_NEAR(fit->expected[1], 30.0, 1e-12);
    }
    // A zero weight would make an expected count of 0, by which the statistic would have to
    // divide. Such a weight, or a NaN, voids the result, unlike a list of the wrong length, which
    // falls back to uniform.
    EXPECT_FALSE(GoodnessOfFit::chiSquare(Counts{5, 5, 5}, std::nullopt, std::vector<double>{0.5, 0.5, 0}));
    EXPECT_FALSE(GoodnessOfFit::chiSquare(Counts{5, 5, 5}, std::nullopt, std::vector<double>{0.5, 0.5, std::nan("")}));
    // Weights of another length: uniform, silently.
    EXPECT_EQ(GoodnessOfFit::chiSquare(Counts{5, 6, 7}, std::nullopt, std::vector<double>{0.5, 0.5})->expected,
              std::vector<double>(3, 6.0));
    // Labels of another length: generated labels.
    EXPECT_EQ(GoodnessOfFit::chiSquare(Counts{5, 6, 7}, Texts{"a", "b"})->categoryLabels,
              (Texts{"Category 1", "Category 2", "Category 3"}));
    // One category leaves 0 degrees of freedom, and a total of 0 leaves no expected counts to
    // compare with.
    EXPECT_FALSE(GoodnessOfFit::chiSquare(Counts{5}));
    EXPECT_FALSE(GoodnessOfFit::chiSquare(Counts{0, 0}));
}

TEST(GoodnessOfFit, LabelsFormDropsEveryMarker) {
    // Blank, marker and marker-with-blanks cells are dropped alike.
    const auto fit = GoodnessOfFit::chiSquare(Texts{"a", "b", "", "a", "NA", " n/a ", "-"});
    ASSERT_TRUE(fit);
    // Labels keep their order of first appearance here, and observed runs parallel to them. Of the
    // 7 cells 3 remain, and totalRows counts those 3, not the cells passed in.
    EXPECT_EQ(fit->categoryLabels, (Texts{"a", "b"}));
    EXPECT_EQ(fit->observed, (Counts{2, 1}));
    EXPECT_EQ(fit->readiness.totalRows, 3);

    // A category without a weight in the dictionary makes the result nothing; unknown keys are ignored.
    EXPECT_FALSE(GoodnessOfFit::chiSquare(Texts{"a", "b", "a"}, std::map<std::string, double>{{"a", 60}}));
    // The unknown key must stay out of the rescaling too. With a = 2 and b = 1 the expected counts
    // are 3·2/3 = 2 and 3·1/3 = 1; were z's 5 in the sum, a would get 3·2/8 = 0.75.
    const auto weighted =
        GoodnessOfFit::chiSquare(Texts{"a", "b", "a"}, std::map<std::string, double>{{"a", 2}, {"b", 1}, {"z", 5}});
    ASSERT_TRUE(weighted);
    EXPECT_EQ(weighted->expected, (std::vector<double>{2, 1}));
    // Dropping the marker comes before counting categories, so "NA" does not serve as the second
    // one.
    EXPECT_FALSE(GoodnessOfFit::chiSquare(Texts{"a", "a", "NA"}));
}

TEST(GoodnessOfFit, AgreesWithR) {
    // R: chisq.test(x, p = w, rescale.p = TRUE).
    for (const auto& entry : categoricalReference()["goodnessOfFit"]) {
        SCOPED_TRACE(entry["name"].get<std::string>());
        // The weights go in as stored, without scaling, because chiSquare divides by their sum
        // just as rescale.p = TRUE does in R.
        const auto fit = GoodnessOfFit::chiSquare(entry["counts"].get<Counts>(), std::nullopt,
                                                  entry["weights"].get<std::vector<double>>());
        ASSERT_TRUE(fit);
        EXPECT_TRUE(closeRelative(fit->statistic, entry["chisq"])) << fit->statistic;
        EXPECT_EQ(fit->degreesOfFreedom, entry["df"].get<std::int64_t>());
        EXPECT_TRUE(closeRelative(fit->pValue, entry["p"])) << fit->pValue;
        const auto expected = entry["expected"].get<std::vector<double>>();
        // The loop length comes from the reference, so fit->expected must hold at least as many
        // cells; the index is not checked.
        for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(closeRelative(fit->expected[i], expected[i]));
    }
}

TEST(DataRepresentation, CompositionAgainstBenchmarks) {
    // The blank in " M" is deliberate: the label must come out as "M" and match the benchmark key.
    // The five "NA" cells are dropped, so n is 100 of 105.
    const Texts sample = repeatedTexts({{"F", 60}, {" M", 40}, {"NA", 5}});

    // The last argument is the deviation, in percentage points, from which a category becomes a
    // finding. Both categories are 10 points off here, above the limit of 5.
    const auto even = DataRepresentation::compositionCheck(sample, {{"F", 50}, {"M", 50}}, 5);
    ASSERT_TRUE(even);
    EXPECT_EQ(even->n, 100);
    ASSERT_EQ(even->categories.size(), 2u);
    EXPECT_EQ(even->categories[1].label, "M");
    EXPECT_EQ(even->categories[0].observedCount, 60);
    EXPECT_DOUBLE_EQ(even->categories[0].differencePoints, 10.0);
    EXPECT_EQ(even->findings, (Texts{"F is over-represented by 10 points (sample 60.0%, population 50.0%).",
                                     "M is under-represented by 10 points (sample 40.0%, population 50.0%)."}));
    ASSERT_TRUE(even->goodnessOfFit);
    // With 50 expected in each category, the statistic is (60-50)²/50 + (40-50)²/50 = 2 + 2 = 4.
    EXPECT_DOUBLE_EQ(even->goodnessOfFit->statistic, 4.0);
    EXPECT_EQ(even->goodnessOfFit->degreesOfFreedom, 1);
    EXPECT_TRUE(even->cautions.empty());

    // Benchmarks summing to 90 are rescaled to 50 / 50.
    const auto ninety = DataRepresentation::compositionCheck(sample, {{"F", 45}, {"M", 45}}, 5);
    ASSERT_TRUE(ninety);
    EXPECT_EQ(ninety->cautions, Texts{"Benchmarks sum to 90.0%; they were rescaled to 100% for the test."});
    EXPECT_DOUBLE_EQ(ninety->categories[0].benchmarkPercent, 50.0);
    EXPECT_DOUBLE_EQ(ninety->categories[1].benchmarkPercent, 50.0);
    // Comparing the whole result shows that the rescaling, 45 / 90 = 50%, happens before the test
    // is run and leaves no trace in it.
    EXPECT_EQ(ninety->goodnessOfFit, even->goodnessOfFit);

    // A benchmark for F only: both cautions, F measured against 100%, M never a finding, no test.
    const auto onlyF = DataRepresentation::compositionCheck(sample, {{"F", 50}}, 5);
    ASSERT_TRUE(onlyF);
    EXPECT_EQ(onlyF->cautions,
              (Texts{"No population percentage supplied for: M. Enter benchmarks for every category to make the "
                     "comparison meaningful.",
                     "Benchmarks sum to 50.0%; they were rescaled to 100% for the test."}));
    EXPECT_EQ(onlyF->findings, Texts{"F is under-represented by 40 points (sample 60.0%, population 100.0%)."});
    // M stays in the category list with a benchmark of 0, although its 40% share would look like a
    // 40-point excess. Code that reads the list must not take this 0 for an entered percentage.
    EXPECT_EQ(onlyF->categories[1].benchmarkPercent, 0.0);
    EXPECT_FALSE(onlyF->goodnessOfFit);

    // A negative benchmark is no benchmark: named in a caution and left out of the sum, so F is
    // compared with 50 / 50 = 100%, not with 50 / 40.
    const auto negative = DataRepresentation::compositionCheck(sample, {{"F", 50}, {"M", -10}}, 5);
    ASSERT_TRUE(negative);
    EXPECT_EQ(negative->cautions,
              (Texts{"No population percentage supplied for: M. Enter benchmarks for every category to make the "
                     "comparison meaningful.",
                     "The population percentage entered for M is -10.0%; a benchmark must be a positive percentage.",
                     "Benchmarks sum to 50.0%; they were rescaled to 100% for the test."}));
    EXPECT_DOUBLE_EQ(negative->categories[0].benchmarkPercent, 100.0);

    // With no positive benchmark the sum is 0 and there is nothing to rescale by, so the whole
    // check gives no result.
    EXPECT_FALSE(DataRepresentation::compositionCheck(sample, {{"F", -50}, {"M", 0}}, 5));
    // The three blanks do not count towards the sample size: 9 usable values remain, too few for a
    // result. The benchmark for F alone is not the reason, since the same input shape succeeded
    // above.
    EXPECT_FALSE(DataRepresentation::compositionCheck(repeatedTexts({{"F", 5}, {"M", 4}, {"", 3}}), {{"F", 50}}, 5));
    // Twelve values, but only one category, so there is no composition to compare.
    EXPECT_FALSE(DataRepresentation::compositionCheck(repeatedTexts({{"F", 12}}), {{"F", 50}}, 5));
}

TEST(DataRepresentation, CompositionFindingWording) {
    // 1.2 points is "1 point", 1.5 points "2 points"; none flagged gives the no-deviation sentence.
    const Texts sample = repeatedTexts({{"a", 512}, {"b", 488}});
    const auto close = DataRepresentation::compositionCheck(sample, {{"a", 50.0}, {"b", 50.0}}, 1);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->findings[0], "a is over-represented by 1 point (sample 51.2%, population 50.0%).");
    const auto wider = DataRepresentation::compositionCheck(repeatedTexts({{"a", 515}, {"b", 485}}),
                                                            {{"a", 50.0}, {"b", 50.0}}, 1);
    // The share of b is 48.5%, a difference of -1.5 points. The size is rounded half away from
    // zero to 2 and the direction is carried by the word "under".
    EXPECT_EQ(wider->findings[1], "b is under-represented by 2 points (sample 48.5%, population 50.0%).");
    // The limit in the sentence is cut to whole points, not rounded: 5.9 is written as 5.
    const auto none = DataRepresentation::compositionCheck(sample, {{"a", 50.0}, {"b", 50.0}}, 5.9);
    EXPECT_EQ(none->findings, Texts{"No category deviates from its population benchmark by 5 points or more."});
}

TEST(DataRepresentation, MissingnessByGroup) {
    // Groups A and B of 12 rows, C of 3 (excluded); q1 is missing in 6 of A's rows, q2 nowhere
    // in the analysed groups (only in C), q3 once in each of A and B.
    Texts group, q1, q2, q3;
    for (int i = 0; i < 27; ++i) {
        // The blank in " A" checks that group labels are trimmed, since the result must list "A".
        const char* g = i < 12 ? " A" : (i < 24 ? "B" : "C");
        group.push_back(g);
        q1.push_back(i < 6 ? "" : "4");
        q2.push_back(i >= 24 ? "N/A" : "2");
        q3.push_back(i == 0 || i == 12 ? "missing" : "1");
    }
    group.push_back("NA");  // a row without a group is not looked at
    q1.push_back("");
    q2.push_back("");
    q3.push_back("");
    const std::vector<Texts> columns{q1, q2, q3};
    // The last argument is the smallest group size that is analysed: A and B with 12 rows pass 10,
    // C with 3 does not.
    const auto r = DataRepresentation::missingnessByGroup(columns, Texts{"q1", "q2", "q3"}, group, 10, 10);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->groups, (Texts{"A", "B"}));
    EXPECT_EQ(r->groupSizes, (std::vector<std::int64_t>{12, 12}));
    // q2 gets no row, because its only gaps lie in the excluded group C and in the row without a
    // group.
    ASSERT_EQ(r->rows.size(), 2u);
    EXPECT_EQ(r->rows[0].variable, "q1");
    EXPECT_EQ(r->rows[0].missingPercentByGroup, (std::vector<double>{50, 0}));
    // The overall figure covers the analysed groups only: 6 missing of 24 rows is 25%. With C's
    // three rows included it would be 6 / 27, about 22.2%.
    EXPECT_DOUBLE_EQ(r->rows[0].overallMissingPercent, 25.0);
    EXPECT_DOUBLE_EQ(r->rows[0].spreadPoints, 50.0);
    EXPECT_EQ(r->rows[1].variable, "q3");
    // q3 lacks 1 of 12 values in both groups. It is listed because values are missing, but equal
    // rates give a spread of 0, so it is not flagged.
    EXPECT_DOUBLE_EQ(r->rows[1].spreadPoints, 0.0);
    EXPECT_EQ(r->flaggedVariables, Texts{"q1"});
    EXPECT_EQ(r->cautions,
              (Texts{"Excluded group with fewer than 10 cases: C. Percentages that small are noise, not signal.",
                     "Nonresponse on q1 differs by group (spread 50 points; highest in A). Results on this variable "
                     "may not represent all groups equally."}));

    // Two small groups: the plural; only one analysed group: nothing.
    Texts group2 = group;
    // The last row had no group; naming it "D" makes a group of one, which falls below the minimum
    // along with C.
    group2.back() = "D";
    const auto plural = DataRepresentation::missingnessByGroup(columns, Texts{"q1", "q2", "q3"}, group2, 10, 10);
    ASSERT_TRUE(plural);
    EXPECT_EQ(plural->cautions[0],
              "Excluded groups with fewer than 10 cases: C, D. Percentages that small are noise, not signal.");
    // A minimum of 13 shuts out A and B as well, which have 12 rows each, so nothing is left to
    // compare.
    EXPECT_FALSE(DataRepresentation::missingnessByGroup(columns, Texts{"q1", "q2", "q3"}, group, 10, 13));
    // Mismatched shapes give no result: two names for three columns here, and a column of one row
    // against 28 group labels on the next line.
    EXPECT_FALSE(DataRepresentation::missingnessByGroup(columns, Texts{"q1", "q2"}, group, 10, 10));
    EXPECT_FALSE(DataRepresentation::missingnessByGroup(std::vector<Texts>{Texts{"1"}}, Texts{"q"}, group, 10, 10));

    // A spread of 12.5 points is written as 13.
    Texts g3, v3;
    for (int i = 0; i < 16; ++i) {
        // One of x's 8 values is missing, 12.5%, and none of y's. The half must go up to 13;
        // rounding half to even, as printf does by default, would write 12.
        g3.push_back(i < 8 ? "x" : "y");
        v3.push_back(i == 0 ? "" : "1");
    }
    const auto rounded = DataRepresentation::missingnessByGroup(std::vector<Texts>{v3}, Texts{"v"}, g3, 10, 8);
    ASSERT_TRUE(rounded);
    EXPECT_EQ(rounded->cautions[0],
              "Nonresponse on v differs by group (spread 13 points; highest in x). Results on this variable may not "
              "represent all groups equally.");
}
