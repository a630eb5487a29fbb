/*
 * Checks weighted moments and quantiles on small samples worked out by hand. Moments treat weights
 * as repeat counts, so doubling the weights changes the variance, while quantiles depend only on
 * the weights' proportions. Pairs with a NaN value or zero weight are dropped first, and a
 * statistic without enough data left returns an empty optional.
 */
#include "core/survey/survey_descriptives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

namespace SurveyDescriptives = zentra::SurveyDescriptives;

// Marks a value whose pair must be left out, and also serves as an invalid p.
constexpr double kDescNaN = std::numeric_limits<double>::quiet_NaN();

TEST(SurveyDescriptivesTest, MomentsAsFrequencyWeights) {
    // Hand calculation: 1, 2, 3 with unit weights.
    EXPECT_DOUBLE_EQ(SurveyDescriptives::sumOfWeights({1, 2, 3}, {1, 1, 1}), 3.0);
    EXPECT_DOUBLE_EQ(*SurveyDescriptives::mean({1, 2, 3}, {1, 1, 1}), 2.0);
    EXPECT_DOUBLE_EQ(*SurveyDescriptives::variance({1, 2, 3}, {1, 1, 1}), 1.0);
    EXPECT_DOUBLE_EQ(*SurveyDescriptives::standardDeviation({1, 2, 3}, {1, 1, 1}), 1.0);
    EXPECT_NEAR(*SurveyDescriptives::skewness({1, 2, 3}, {1, 1, 1}), 0.0, 1e-15);
    // Total weight is 6 and the weighted squares sum to 2 + 0 + 2 = 4, so the variance is 4 / (6 -
    // 1) = 0.8.
    EXPECT_DOUBLE_EQ(*SurveyDescriptives::variance({1, 2, 3}, {2, 2, 2}), 0.8);
    // Skewness of 1, 2, 10 (R: n/((n-1)(n-2)) * sum(((x-m)/sd)^3) = 1.6923...).
    const std::vector<double> x{1, 2, 10};
    const double m = 13.0 / 3.0;
    const double sd = std::sqrt(((1 - m) * (1 - m) + (2 - m) * (2 - m) + (10 - m) * (10 - m)) / 2.0);
    const double expected = 3.0 / 2.0 * (std::pow((1 - m) / sd, 3) + std::pow((2 - m) / sd, 3) + std::pow((10 - m) / sd, 3));
    EXPECT_NEAR(*SurveyDescriptives::skewness(x, {1, 1, 1}), expected, 1e-12);
    // A NaN value and a zero weight drop their pairs.
    EXPECT_DOUBLE_EQ(*SurveyDescriptives::mean({1, kDescNaN, 3}, {1, 1, 0}), 1.0);
    // Only the pair with value 1 is left, and its total weight of 1 makes the divisor 0.
    EXPECT_EQ(SurveyDescriptives::variance({1, kDescNaN, 3}, {1, 1, 0}), std::nullopt);
    EXPECT_TRUE(SurveyDescriptives::variance({1, 2}, {1, 1}).has_value());
    // The factor n - 2 in the denominator is 0 for two unit weights. In the next case the standard
    // deviation is 0.
    EXPECT_EQ(SurveyDescriptives::skewness({1, 2}, {1, 1}), std::nullopt);
    EXPECT_EQ(SurveyDescriptives::skewness({2, 2, 2}, {1, 1, 1}), std::nullopt);
    // Columns of different lengths give no pair at all.
    EXPECT_DOUBLE_EQ(SurveyDescriptives::sumOfWeights({1, 2, 3}, {1, 1}), 0.0);
    EXPECT_EQ(SurveyDescriptives::mean({1, 2, 3}, {1, 1}), std::nullopt);
    EXPECT_EQ(SurveyDescriptives::median({1, 2, 3}, {1, 1}), std::nullopt);
}

struct QuantileCase {
    std::vector<double> values, weights;
    double p;
    // Empty when p is NaN or outside 0 to 1, or when no usable value remains.
    std::optional<double> expected;
};

TEST(SurveyDescriptivesTest, QuantilesDependOnlyOnTheWeightsProportions) {
    // When the running weight lands exactly on p times the total, the median averages two
    // neighbours, but other quantiles take the lower value: 1, 2, 3, 4 gives 2.5 at p = 0.5 and 1
    // at p = 0.25.
    const std::vector<QuantileCase> cases{
        {{1, 2, 3}, {1, 1, 1}, 0.5, 2.0},
        {{1, 2, 3}, {2, 2, 2}, 0.5, 2.0},
        {{4, 1, 3, 2}, {1, 1, 1, 1}, 0.5, 2.5},
        {{1, 2, 3, 4}, {1, 1, 1, 1}, 0.25, 1.0},
        {{1, 2, 3, 4}, {1, 1, 1, 1}, 1.0, 4.0},
        {{1, 2, 3, 4}, {1, 1, 1, 1}, 0.0, 1.0},
        // Weights summing to 1 give what their frequency equivalent 2, 1, 1 gives (1, 1, 2, 3).
        {{1, 2, 3}, {0.5, 0.25, 0.25}, 0.5, 1.5},
        {{1, 2, 3}, {2, 1, 1}, 0.5, 1.5},
        {{1, 2, 3}, {0.5, 0.25, 0.25}, 0.75, 2.0},
        {{1, 1, 2, 2}, {1, 1, 1, 1}, 0.5, 1.5},
        {{1, 2, 3}, {1, 1, 1}, 1.5, std::nullopt},
        {{1, 2, 3}, {1, 1, 1}, kDescNaN, std::nullopt},
        {{kDescNaN}, {1}, 0.5, std::nullopt},
    };
    // The failure message reads the first value, so a case needs at least one.
    for (const QuantileCase& c : cases)
        EXPECT_EQ(SurveyDescriptives::quantile(c.values, c.weights, c.p), c.expected)
            << "p " << c.p << " first value " << c.values.front();
    // Ten weights of 0.1 (whose running sum is not exactly 0.5) and ten of 1 give one median.
    std::vector<double> values;
    for (int i = 1; i <= 10; ++i) values.push_back(i);
    // Added in doubles, ten times 0.1 falls just short of 1, so half the total lies just below the
    // running sum at 5. A strict comparison would miss the tie and return 5.
    EXPECT_EQ(SurveyDescriptives::median(values, std::vector<double>(10, 0.1)), 5.5);
    EXPECT_EQ(SurveyDescriptives::median(values, std::vector<double>(10, 1.0)), 5.5);
    // Totals far beyond any 64-bit integer are just larger weights.
    EXPECT_EQ(SurveyDescriptives::median({1, 2}, {1e300, 1e300}), 1.5);
}

}  // namespace
