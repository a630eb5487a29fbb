#include "core/describe/descriptive_statistics.h"

#include "reference_samples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zentra {
namespace {

namespace DS = DescriptiveStatistics;
using V = std::vector<double>;

TEST(DescriptiveStatisticsPrimitives, SmallSamplesFromTheRules) {
    EXPECT_FALSE(DS::mean(V{}));
    EXPECT_EQ(DS::mean(V{5}), 5.0);

    const V eight = {2, 4, 4, 4, 5, 5, 7, 9};
    EXPECT_FALSE(DS::variance(V{5}, true));
    EXPECT_EQ(DS::variance(V{5}, false), 0.0);
    EXPECT_FALSE(DS::variance(V{}, false));
    EXPECT_DOUBLE_EQ(*DS::variance(eight, false), 4.0);
    EXPECT_DOUBLE_EQ(*DS::variance(eight, true), 32.0 / 7.0);
    EXPECT_DOUBLE_EQ(*DS::standardDeviation(eight, false), 2.0);
    EXPECT_FALSE(DS::standardDeviation(V{1}, true));
    EXPECT_FALSE(DS::standardError(V{3}));
    EXPECT_DOUBLE_EQ(*DS::standardError(V{1, 3}), 1.0);  // sd sqrt(2) over sqrt(2)

    EXPECT_FALSE(DS::median(V{}));
    EXPECT_EQ(DS::median(V{3, 1, 2}), 2.0);
    EXPECT_EQ(DS::median(V{4, 1, 3, 2}), 2.5);

    EXPECT_FALSE(DS::skewness(V{1, 2}));
    EXPECT_FALSE(DS::skewness(V{4, 4, 4}));
    EXPECT_FALSE(DS::skewness(V(40, 0.1)));  // constant, though 0.1 is inexact in binary
    EXPECT_EQ(DS::variance(V(40, 0.1), true), 0.0);
    EXPECT_EQ(DS::mean(V(3, 0.1)), 0.1);
    EXPECT_EQ(DS::skewness(V{1, 2, 3}), 0.0);
}

TEST(DescriptiveStatisticsPrimitives, QuartilesAreMediansOfTheHalves) {
    // Worked by hand: the middle value of an odd sample belongs to neither half.
    struct Case {
        V values;
        double q1, q3;
    };
    const Case cases[] = {
        {{1, 2}, 1, 2},
        {{1, 2, 3}, 1, 3},
        {{1, 2, 3, 4}, 1.5, 3.5},
        {{1, 2, 3, 4, 5}, 1.5, 4.5},
        {{4, 1, 3, 2, 2}, 1.5, 3.5},
        {{7, 1, 9, 3, 5, 11}, 3, 9},                 // halves 1 3 5 | 7 9 11
        {{6, 7, 15, 36, 39, 40, 41, 42, 43, 47, 49}, 15, 43},  // halves of 5 around 40
    };
    for (const auto& c : cases) {
        const auto q = DS::quartiles(c.values);
        ASSERT_TRUE(q);
        EXPECT_EQ(q->q1, c.q1);
        EXPECT_EQ(q->q3, c.q3);
    }
    EXPECT_FALSE(DS::quartiles(V{7}));
}

TEST(DescriptiveStatisticsPrimitives, ModesAreEveryMostFrequentValueAscending) {
    EXPECT_FALSE(DS::mode(V{}));
    EXPECT_FALSE(DS::mode(V{1, 2, 3}));
    EXPECT_EQ(DS::mode(V{2, 1, 2, 1, 3}), (V{1, 2}));
    EXPECT_EQ(DS::mode(V{5, 5}), (V{5}));
    EXPECT_EQ(DS::mode(V{3, 3, 1, 1}), (V{1, 3}));
    // Numeric equality: -0 and 0 are one value.
    EXPECT_EQ(DS::mode(V{-0.0, 0.0, 1}).value().size(), 1u);
}

TEST(DescriptiveStatisticsPrimitives, ConfidenceIntervalNeedsTwoValuesAndALevelInsideZeroOne) {
    const V x = {2, 4, 4, 4, 5, 5, 7, 9};
    EXPECT_FALSE(DS::confidenceIntervalForMean(V{1}, 0.95));
    for (double level : {0.0, 1.0, 1.2, -0.5, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(DS::confidenceIntervalForMean(x, level)) << level;
    const auto ci = DS::confidenceIntervalForMean(x, 0.95);
    ASSERT_TRUE(ci);
    EXPECT_NEAR((ci->lower + ci->upper) / 2.0, 5.0, 1e-12);
    // R: t.test(c(2,4,4,4,5,5,7,9))$conf.int = 3.212512082 6.787487918
    EXPECT_NEAR(ci->lower, 3.212512082, 1e-8);
    EXPECT_NEAR(ci->upper, 6.787487918, 1e-8);
}

TEST(DescriptiveStatisticsPrimitives, NaNInTheInputNeverBreaksTheSort) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The caller should have removed it; if not, the result is defined and the sort stays sound.
    V x;
    for (int i = 0; i < 100; ++i) x.push_back(i % 3 == 0 ? nan : double(i));
    EXPECT_TRUE(DS::median(x).has_value());
    EXPECT_TRUE(DS::quartiles(x).has_value());
    EXPECT_FALSE(DS::mode(V{nan, nan, 1}));  // NaN equals nothing, not even itself
}

TEST(DescriptiveStatisticsPrimitives, AgreeWithRAndScipyOnReferenceSamples) {
    for (const auto& s : testing::referenceSamples()) {
        SCOPED_TRACE(s.name);
        const V& x = s.values;
        const double tol = 1e-10;
        // R mean(x), var(x), sd(x)
        EXPECT_NEAR(*DS::mean(x), s.r["mean"].get<double>(), tol * std::fabs(s.r["mean"].get<double>()) + 1e-14);
        EXPECT_NEAR(*DS::variance(x, true), s.r["variance"].get<double>(), tol * s.r["variance"].get<double>());
        EXPECT_NEAR(*DS::standardDeviation(x, true), s.r["sd"].get<double>(), tol * s.r["sd"].get<double>());
        // psych::describe(x, type = 2)$se and $skew; scipy.stats.skew(x, bias = False)
        EXPECT_NEAR(*DS::standardError(x), s.r["psych_se"].get<double>(), tol * s.r["psych_se"].get<double>());
        EXPECT_NEAR(*DS::skewness(x), s.r["psych_skew_type2"].get<double>(), 1e-9);
        EXPECT_NEAR(*DS::skewness(x), s.scipy["skew_bias_false"].get<double>(), 1e-9);
        // t.test(x)$conf.int and t.test(x, conf.level = 0.90)$conf.int
        const auto ci95 = DS::confidenceIntervalForMean(x, 0.95);
        const auto ci90 = DS::confidenceIntervalForMean(x, 0.90);
        ASSERT_TRUE(ci95 && ci90);
        const double scale = s.r["sd"].get<double>();
        EXPECT_NEAR(ci95->lower, s.r["t_test_ci95_lower"].get<double>(), 1e-9 * scale);
        EXPECT_NEAR(ci95->upper, s.r["t_test_ci95_upper"].get<double>(), 1e-9 * scale);
        EXPECT_NEAR(ci90->lower, s.r["t_test_ci90_lower"].get<double>(), 1e-9 * scale);
        EXPECT_NEAR(ci90->upper, s.r["t_test_ci90_upper"].get<double>(), 1e-9 * scale);
    }
}

TEST(FrequencyTable, CountsSkipMarkersAndOrderByCountThenCodePoint) {
    // b, a, b, (empty), NA, " a", a: the empty text and NA are missing markers, a ties b on 2
    // and comes first, and " a" is a value of its own.
    const std::vector<std::string> texts = {"b", "a", "b", "", "NA", " a", "a"};
    const auto table = DS::frequencyTable(texts);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0], (DS::FrequencyEntry{"a", 2}));
    EXPECT_EQ(table[1], (DS::FrequencyEntry{"b", 2}));
    EXPECT_EQ(table[2], (DS::FrequencyEntry{" a", 1}));

    EXPECT_TRUE(DS::frequencyTable(std::vector<std::string>{}).empty());
    EXPECT_TRUE(DS::frequencyTable(std::vector<std::string>{"", "  ", "N/A", "null", "\t-\n"}).empty());
}

TEST(FrequencyTable, CaseAndSpacesStaySeparateButCanonicalEquivalentsMerge) {
    const std::string composed = "Caf\xC3\xA9";     // é as one code point (U+00E9)
    const std::string decomposed = "Cafe\xCC\x81";  // e + combining acute (U+0301)
    const std::vector<std::string> texts = {"Yes", "yes", " Yes", decomposed, composed, composed, "Zoo"};
    const auto table = DS::frequencyTable(texts);
    ASSERT_EQ(table.size(), 5u);
    // The café spellings are one category of 3, shown as first seen.
    EXPECT_EQ(table[0], (DS::FrequencyEntry{decomposed, 3}));
    // Count ties in code-point order: " Yes" (U+0020) < "Yes" < "Zoo" < "yes".
    EXPECT_EQ(table[1].value, " Yes");
    EXPECT_EQ(table[2].value, "Yes");
    EXPECT_EQ(table[3].value, "Zoo");
    EXPECT_EQ(table[4].value, "yes");
}

TEST(FrequencyTable, MalformedUtf8LabelsStayDistinct) {
    // Decoding would turn both into U+FFFD and merge them; they are different cells.
    const std::vector<std::string> texts = {"\xFF", "\xFE", "\xFF"};
    const auto table = DS::frequencyTable(texts);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0], (DS::FrequencyEntry{"\xFF", 2}));
    EXPECT_EQ(table[1], (DS::FrequencyEntry{"\xFE", 1}));
}

TEST(FrequencyTable, OrderDoesNotDependOnFirstAppearance) {
    const std::vector<std::string> one = {"x", "\xC3\xA9", "b", "x", "b"};
    const std::vector<std::string> two = {"b", "x", "b", "x", "\xC3\xA9"};
    EXPECT_EQ(DS::frequencyTable(one), DS::frequencyTable(two));
    // Code-point order puts U+00E9 after every ASCII letter, whatever a locale would say.
    EXPECT_EQ(DS::frequencyTable(one).back().value, "\xC3\xA9");
}

}  // namespace
}  // namespace zentra
