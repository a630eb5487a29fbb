/*
 * Checks that summarising one numeric column gives the right counts, statistics, readiness verdict
 * and method record together in one result. Each test passes a column, an optional name and a
 * confidence level to DS::summary, or several columns to DS::summaries, and inspects the returned
 * struct. Expected values come from hand-worked samples, from DS::medianOfSorted run on a sorted
 * copy, or from the R and scipy reference samples. Readiness issues are compared as whole lists,
 * so their wording and order are fixed here along with the numbers. The tests share constants and
 * a small helper but no mutable state, so they can run in any order.
 */
#include "core/describe/descriptive_summary.h"
#include "core/describe/descriptive_statistics.h"

#include "reference_samples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zentra {
namespace {

namespace DS = DescriptiveStatistics;
using Column = std::vector<std::optional<double>>;
using Status = AnalysisReadinessStatus;

// Compared character for character through the equality of the readiness record, so rewording the
// message in the library means changing it here too.
const char* const kMinimum = "at least one numeric value; at least two for spread estimates";
const char* const kBelow30 = "Valid N is below 30; treat descriptive shape checks as exploratory.";

AnalysisReadinessIssue caution(std::string message) { return {Status::caution, std::move(message)}; }

TEST(DescriptiveSummary, AllMissingColumnIsBlockedAndCountsTheMissing) {
    const Column col(5, std::nullopt);
    const auto s = DS::summary(col, std::string("age"), 0.95);
    EXPECT_EQ(s.totalN, 5);
    EXPECT_EQ(s.validN, 0);
    EXPECT_EQ(s.missingN, 5);
    // An optional in a condition tests presence, not value, so a statistic reported as 0.0 would
    // fail here just as any other number would.
    EXPECT_FALSE(s.mean || s.median || s.variance || s.standardDeviation || s.standardError || s.minimum ||
                 s.maximum || s.firstQuartile || s.thirdQuartile || s.interquartileRange || s.skewness || s.modes ||
                 s.confidenceIntervalLower || s.confidenceIntervalUpper);
    // The initialisers are positional: status, minimum requirement, total rows, valid cases,
    // usable groups, issues. The issue list is ordered, with the blocking reason ahead of the
    // missing count.
    const AnalysisReadiness expected{Status::blocked, kMinimum, 5, 0, std::nullopt,
                                     {{Status::blocked, "No non-missing numeric values are available."},
                                      caution("5 values were excluded as missing.")}};
    EXPECT_EQ(s.readiness, expected);
}

TEST(DescriptiveSummary, OneValueGivesLocationOnly) {
    const auto s = DS::summary(Column{std::nullopt, 7.0, std::nullopt}, std::nullopt, 0.95);
    EXPECT_EQ(s.mean, 7.0);
    EXPECT_EQ(s.median, 7.0);
    EXPECT_EQ(s.minimum, 7.0);
    EXPECT_EQ(s.maximum, 7.0);
    // A sample variance divides by n - 1, which is 0 for one value, so nothing built on it can
    // exist. Quartiles need a value in each half, and a value seen only once is not a mode.
    EXPECT_FALSE(s.variance || s.standardDeviation || s.standardError || s.firstQuartile || s.thirdQuartile ||
                 s.interquartileRange || s.skewness || s.modes || s.confidenceIntervalLower);
    EXPECT_EQ(s.readiness.status, Status::caution);
    EXPECT_EQ(s.readiness.issues,
              (std::vector<AnalysisReadinessIssue>{
                  caution("Only one valid value is available; spread and confidence intervals cannot be estimated."),
                  caution("2 values were excluded as missing.")}));
}

TEST(DescriptiveSummary, TwoValues) {
    // The mean is 2 and the squared deviations are 1 + 1 = 2, over n - 1 = 1, which gives a
    // variance of 2. The halves are {1} and {3}, so they are the quartiles themselves.
    const auto s = DS::summary(std::vector<double>{1, 3}, std::nullopt, 0.95);
    EXPECT_EQ(s.variance, 2.0);
    EXPECT_EQ(s.firstQuartile, 1.0);
    EXPECT_EQ(s.thirdQuartile, 3.0);
    EXPECT_EQ(s.interquartileRange, 2.0);
    EXPECT_FALSE(s.skewness);
    EXPECT_FALSE(s.modes);
    ASSERT_TRUE(s.confidenceIntervalLower && s.confidenceIntervalUpper);
    // R: t.test(c(1, 3))$conf.int = -10.706205 14.706205
    EXPECT_NEAR(*s.confidenceIntervalLower, -10.706204736, 1e-7);
    EXPECT_NEAR(*s.confidenceIntervalUpper, 14.706204736, 1e-7);
    // Nothing is missing, so no count of excluded values is added; the small-sample caution stands
    // alone.
    EXPECT_EQ(s.readiness.issues, std::vector<AnalysisReadinessIssue>{caution(kBelow30)});
    EXPECT_EQ(s.readiness.status, Status::caution);
}

TEST(DescriptiveSummary, CountIssuesByValidN) {
    // 30 valid values and nothing missing: ready with no issues; a constant column keeps its mode.
    const auto thirty = DS::summary(std::vector<double>(30, 0.0), std::nullopt, 0.95);
    // Thirty is the first count that escapes the small-sample caution, so this guards the boundary
    // from above; the 29-value column below guards it from the other side.
    EXPECT_TRUE(thirty.readiness.issues.empty());
    EXPECT_EQ(thirty.readiness.status, Status::ready);

    // 0.1 is not exact in binary: forty of them sum to more than 4, and a plain sum / n mean
    // would leave deviations of 1e-17 that make a spread and a skewness of about -1 out of nothing.
    for (double value : {4.5, 0.1, 2.7, -1e-3}) {
        const auto constant = DS::summary(std::vector<double>(40, value), std::nullopt, 0.95);
        EXPECT_EQ(constant.mean, value);
        // The comparison is exact on purpose: a tolerance would let through the tiny false spread
        // described above, and skewness would then be computed from it.
        EXPECT_EQ(constant.standardDeviation, 0.0);
        EXPECT_FALSE(constant.skewness);
        EXPECT_EQ(constant.modes, std::vector<double>{value});
        EXPECT_EQ(constant.readiness.status, Status::ready);
    }

    // 29 valid plus one missing: the below-30 caution, then the count; the wording stays plural.
    Column col(29, 1.0);
    // The column now has 30 rows but 29 valid values, which shows that the threshold looks at
    // valid values and not at rows.
    col.push_back(std::nullopt);
    const auto s = DS::summary(col, std::nullopt, 0.95);
    EXPECT_EQ(s.readiness.issues,
              (std::vector<AnalysisReadinessIssue>{caution(kBelow30), caution("1 values were excluded as missing.")}));
    EXPECT_EQ(s.readiness.totalRows, 30);
    EXPECT_EQ(s.readiness.validCases, 29);
    EXPECT_FALSE(s.readiness.usableGroups);
}

TEST(DescriptiveSummary, SortedShapeStatistics) {
    // Sorted, the values are 1 2 2 3 4. The middle 2 is the median and belongs to neither half, so
    // the quartiles are the medians of 1 2 and 3 4, that is 1.5 and 3.5.
    const auto s = DS::summary(std::vector<double>{4, 1, 3, 2, 2}, std::nullopt, 0.95);
    EXPECT_EQ(s.median, 2.0);
    EXPECT_EQ(s.firstQuartile, 1.5);
    EXPECT_EQ(s.thirdQuartile, 3.5);
    EXPECT_EQ(s.minimum, 1.0);
    EXPECT_EQ(s.maximum, 4.0);
    EXPECT_EQ(s.modes, std::vector<double>{2.0});
    EXPECT_EQ(DS::summary(std::vector<double>{3, 1, 3, 1, 2}, std::nullopt, 0.95).modes, (std::vector<double>{1, 3}));
}

TEST(DescriptiveSummary, MedianAndQuartilesAreThoseOfTheSortedValues) {
    // Every count from 1 to 41 (odd and even halves), with ties and negatives, in a scrambled
    // order: the median and the medians of the halves of the sorted values.
    for (std::size_t n = 1; n <= 41; ++n) {
        std::vector<double> values;
        // Since 7 and 11 share no factor, any 11 consecutive i give 11 different values, and ties
        // begin at n = 12. The values run from -2.0 to 3.0 in steps of 0.5, which binary holds
        // exactly, so the results can be compared without a tolerance.
        for (std::size_t i = 0; i < n; ++i) values.push_back(static_cast<double>((i * 7 + n) % 11) * 0.5 - 2.0);
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const std::span<const double> all(sorted);
        const auto s = DS::summary(values, std::nullopt, 0.95);
        EXPECT_EQ(s.median, DS::medianOfSorted(all)) << n;
        EXPECT_EQ(s.minimum, sorted.front()) << n;
        EXPECT_EQ(s.maximum, sorted.back()) << n;
        // With one value n / 2 is 0 and both halves would be empty, so the quartiles must be
        // absent.
        if (n < 2) {
            EXPECT_FALSE(s.firstQuartile.has_value());
            continue;
        }
        // Integer division leaves out the middle value of an odd count: for n = 5 the halves are
        // the first two and the last two sorted values.
        EXPECT_EQ(s.firstQuartile, DS::medianOfSorted(all.first(n / 2))) << n;
        EXPECT_EQ(s.thirdQuartile, DS::medianOfSorted(all.last(n / 2))) << n;
    }
}

TEST(DescriptiveSummary, ModesAreTheMostFrequentValuesHoweverManyDistinctOnesThereAre) {
    // A thousand distinct values, and seventy thousand (more than are counted in a table: the
    // column is sorted for its modes instead), each with two values three times.
    for (const int distinct : {1000, 70000}) {
        std::vector<double> values;
        // Quarter steps are exact and include 20.0 (i = 80) and 200.0 (i = 800) for both sizes, so
        // the two extra copies of each bring them to three.
        for (int i = distinct; i > 0; --i) values.push_back(i * 0.25);
        for (const double repeated : {200.0, 20.0, 200.0, 20.0}) values.push_back(repeated);
        EXPECT_EQ(DS::summary(values, std::nullopt, 0.95).modes, (std::vector<double>{20.0, 200.0})) << distinct;
        // The last value added was 20.0, so removing it leaves 20.0 with two occurrences against
        // three for 200.0, and the tie is gone.
        values.pop_back();
        EXPECT_EQ(DS::summary(values, std::nullopt, 0.95).modes, (std::vector<double>{200.0})) << distinct;
    }
    // -0.0 and 0.0 are one value.
    const auto zeros = DS::summary(std::vector<double>{-0.0, 1.0, 0.0, 2.0, 1.0}, std::nullopt, 0.95);
    // An absent mode list becomes an empty one here, so the test stops with a size mismatch before
    // the list is dereferenced below.
    ASSERT_EQ(zeros.modes.value_or(std::vector<double>{}).size(), 2u);
    EXPECT_EQ((*zeros.modes)[0], 0.0);
    EXPECT_EQ((*zeros.modes)[1], 1.0);
    EXPECT_FALSE(DS::summary(std::vector<double>{3, 1, 2}, std::nullopt, 0.95).modes.has_value());
}

TEST(DescriptiveSummary, MethodRecordKeepsTheLevelEvenWhenNoIntervalIsPossible) {
    // Both ends of the range are excluded as levels, yet the record must still carry the level
    // that was asked for.
    for (double level : {0.0, 1.0}) {
        const auto s = DS::summary(std::vector<double>{1, 2, 3, 4}, std::string("score"), level);
        EXPECT_FALSE(s.confidenceIntervalLower || s.confidenceIntervalUpper);
        const DescriptiveMethodMetadata expected{"score",
                                                 "available-case deletion",
                                                 "sample variance with n - 1 denominator",
                                                 level,
                                                 "Student t confidence interval for the mean",
                                                 "Veritrace native 0.1.0"};
        EXPECT_EQ(s.methodMetadata, expected);
    }
}

TEST(DescriptiveSummary, NonFiniteEntriesCountAsMissing) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Three finite values remain, 1, 2 and 3, so the mean is 2 and the maximum is 3 rather than
    // infinity.
    const auto s = DS::summary(std::vector<double>{1, nan, 2, inf, 3, -inf}, std::nullopt, 0.95);
    EXPECT_EQ(s.totalN, 6);
    EXPECT_EQ(s.validN, 3);
    EXPECT_EQ(s.missingN, 3);
    EXPECT_EQ(s.mean, 2.0);
    EXPECT_EQ(s.maximum, 3.0);
    // The missing count comes last, after the small-sample caution that three valid values also
    // cause.
    EXPECT_EQ(s.readiness.issues.back(), caution("3 values were excluded as missing."));
    EXPECT_NO_THROW((void)nlohmann::json(s).dump());
}

TEST(DescriptiveSummary, SummariesKeepColumnOrderAndNames) {
    // The middle column has no rows at all, which must block it just as a column of missing cells
    // does, without shifting its neighbours.
    const std::vector<Column> columns = {{1.0, 2.0}, {}, {5.0, std::nullopt, 7.0}};
    // There are two levels of absence: a single name may be missing inside the list, or the whole
    // list may be, as in the call further down.
    const auto named = DS::summaries(columns, std::vector<std::optional<std::string>>{"a", std::nullopt, "c"}, 0.9);
    ASSERT_EQ(named.size(), 3u);
    EXPECT_EQ(named[0].variableName, "a");
    EXPECT_EQ(named[0].mean, 1.5);
    EXPECT_FALSE(named[1].variableName);
    EXPECT_EQ(named[1].readiness.status, Status::blocked);
    EXPECT_EQ(named[2].variableName, "c");
    EXPECT_EQ(named[2].methodMetadata.variableName, "c");
    EXPECT_EQ(named[2].mean, 6.0);
    EXPECT_EQ(named[2].methodMetadata.confidenceLevel, 0.9);
    // Each equals its single-column summary.
    EXPECT_EQ(named[2], DS::summary(columns[2], std::string("c"), 0.9));

    const auto unnamed = DS::summaries(columns, std::nullopt, 0.95);
    for (const auto& s : unnamed) EXPECT_FALSE(s.variableName);
    // A short name list names the columns it reaches.
    const auto shortNames = DS::summaries(columns, std::vector<std::optional<std::string>>{"a"}, 0.95);
    EXPECT_EQ(shortNames[0].variableName, "a");
    EXPECT_FALSE(shortNames[2].variableName);
}

TEST(DescriptiveSummary, JsonLeavesOutAbsentOptionalsAndRoundTrips) {
    const auto s = DS::summary(Column{1.0, 3.0, std::nullopt}, std::nullopt, 0.95);
    const nlohmann::json j = s;
    // Two valid values are too few for skewness and neither repeats, so both keys must be left out
    // rather than written as null.
    EXPECT_FALSE(j.contains("skewness"));
    EXPECT_FALSE(j.contains("modes"));
    EXPECT_FALSE(j.contains("variableName"));
    EXPECT_FALSE(j["methodMetadata"].contains("variableName"));
    EXPECT_EQ(j["totalN"], 3);
    EXPECT_EQ(j["missingN"], 1);
    EXPECT_EQ(j["methodMetadata"]["missingDataRule"], "available-case deletion");
    EXPECT_EQ(j["readiness"]["status"], "caution");
    EXPECT_EQ(j.get<DescriptiveSummary>(), s);

    // Four values with a repeated 2 and a name fill the optional statistics that the first summary
    // lacks, and this round trip goes through text, so the doubles must survive printing and
    // parsing exactly.
    const auto full = DS::summary(std::vector<double>{1, 2, 2, 5}, std::string("x"), 0.95);
    EXPECT_EQ(nlohmann::json::parse(nlohmann::json(full).dump()).get<DescriptiveSummary>(), full);

    // Removing a required key must throw, unlike an absent optional, which reads back as empty.
    // Each case edits its own copy, so only one key is missing at a time.
    nlohmann::json broken = j;
    broken.erase("validN");
    EXPECT_THROW((void)broken.get<DescriptiveSummary>(), nlohmann::json::exception);
    nlohmann::json noRule = j;
    noRule["methodMetadata"].erase("intervalMethod");
    EXPECT_THROW((void)noRule.get<DescriptiveSummary>(), nlohmann::json::exception);
}

TEST(DescriptiveSummary, AgreesWithRAndScipyOnReferenceSamples) {
    for (const auto& ref : testing::referenceSamples()) {
        SCOPED_TRACE(ref.name);
        const auto s = DS::summary(ref.values, std::nullopt, 0.95);
        // The standard deviation sets the scale for tolerances on values in the column's own
        // units, which still works when a mean is close to zero. Variance is in squared units and
        // is scaled by itself; skewness has no unit and takes an absolute tolerance.
        const double sd = ref.r["sd"].get<double>();
        // R mean(x), var(x), sd(x); psych::describe(x, type = 2) se and skew; t.test(x)$conf.int
        EXPECT_NEAR(*s.mean, ref.r["mean"].get<double>(), 1e-12 * sd);
        EXPECT_NEAR(*s.variance, ref.r["variance"].get<double>(), 1e-10 * ref.r["variance"].get<double>());
        EXPECT_NEAR(*s.standardDeviation, sd, 1e-10 * sd);
        EXPECT_NEAR(*s.standardError, ref.r["psych_se"].get<double>(), 1e-10 * sd);
        // Dereferencing relies on each reference sample having at least three values that are not
        // all equal, since skewness is absent otherwise.
        EXPECT_NEAR(*s.skewness, ref.r["psych_skew_type2"].get<double>(), 1e-9);
        EXPECT_NEAR(*s.confidenceIntervalLower, ref.r["t_test_ci95_lower"].get<double>(), 1e-9 * sd);
        EXPECT_NEAR(*s.confidenceIntervalUpper, ref.r["t_test_ci95_upper"].get<double>(), 1e-9 * sd);
        // scipy: the same through numpy / scipy.stats
        EXPECT_NEAR(*s.skewness, ref.scipy["skew_bias_false"].get<double>(), 1e-9);
        EXPECT_NEAR(*s.standardError, ref.scipy["sem"].get<double>(), 1e-10 * sd);
    }
}

}  // namespace
}  // namespace zentra
