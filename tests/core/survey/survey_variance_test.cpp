/*
 * Checks variance formulas on inputs small enough to work out by hand. The designs come from
 * varianceDesign, and the row lists passed with them say which rows take part. The cases go from
 * linearized totals and row filtering to replicate weights, and end with the flat matrix helpers
 * behind a covariance sandwich.
 */
#include "core/survey/survey_variance.h"
#include "core/survey/weighted_estimators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using zentra::ReplicateType;
using zentra::ReplicateWeights;
using zentra::SurveyDesign;
using zentra::WeightedEstimand;
namespace SurveyVariance = zentra::SurveyVariance;
namespace WeightedEstimators = zentra::WeightedEstimators;

using VarianceLabels = std::optional<std::vector<std::string>>;

// Replicate weights stay unset and the level is 0.95; the replicate test passes its weights
// directly to replicateVariance.
SurveyDesign varianceDesign(std::vector<double> weights, VarianceLabels strata = std::nullopt,
                            VarianceLabels clusters = std::nullopt, std::optional<std::vector<double>> fpc = std::nullopt) {
    return SurveyDesign{std::move(weights), std::move(strata), std::move(clusters), std::move(fpc), std::nullopt, 0.95};
}

std::vector<std::int64_t> allRows(std::int64_t n) {
    std::vector<std::int64_t> rows;
    for (std::int64_t i = 0; i < n; ++i) rows.push_back(i);
    return rows;
}

TEST(SurveyVarianceTest, LinearizedTotalVarianceByStratumWithCorrection) {
    // Without cluster labels each row is its own PSU: mean 2, squared deviations 1 + 0 + 1, times
    // 3/2, gives 3.
    EXPECT_DOUBLE_EQ(WeightedEstimators::linearizedTotalVariance({1, 2, 3}, varianceDesign({1, 1, 1}), allRows(3)), 3.0);
    // Stratum b holds one PSU and adds nothing; stratum a: PSU totals 1 and 3, 2/1 * (1 + 1) = 4.
    const SurveyDesign twoStrata = varianceDesign({1, 1, 1}, VarianceLabels{{"a", "a", "b"}}, VarianceLabels{{"1", "2", "1"}});
    EXPECT_DOUBLE_EQ(WeightedEstimators::linearizedTotalVariance({1, 3, 100}, twoStrata, allRows(3)), 4.0);
    // Both rows of stratum a carry the population size. With 2 PSUs sampled, 10 gives the factor 1
    // - 2/10 = 0.8, and 2 gives 1 - 2/2 = 0, a full census without sampling variance.
    const auto withFpc = [&](double population) {
        return WeightedEstimators::linearizedTotalVariance(
            {1, 3, 100},
            varianceDesign({1, 1, 1}, VarianceLabels{{"a", "a", "b"}}, VarianceLabels{{"1", "2", "1"}},
                           std::vector<double>{population, population, 5}),
            allRows(3));
    };
    EXPECT_DOUBLE_EQ(withFpc(10), 4.0 * 0.8);
    EXPECT_DOUBLE_EQ(withFpc(2), 0.0);
    // Rows that are not active are no PSUs: leaving out row 1 leaves stratum a with one PSU.
    EXPECT_DOUBLE_EQ(WeightedEstimators::linearizedTotalVariance({1, 3, 100}, twoStrata, {0, 2}), 0.0);
}

TEST(SurveyVarianceTest, ActiveRowsDropMissingLabelsWeightsAndValues) {
    // Rows 1, 3 and 4 fail on their labels (the spaces around "missing" do not save it), row 2 on
    // its zero weight. Row 5 fails only on its NaN value, so it returns when no value column is
    // passed.
    const SurveyDesign design = varianceDesign({1, 1, 0, 1, 1, 1}, VarianceLabels{{"a", "", "a", " missing ", "NA", "b"}});
    const std::vector<std::optional<double>> values{1.0, 2.0, 3.0, 4.0, 5.0, std::numeric_limits<double>::quiet_NaN()};
    EXPECT_EQ(WeightedEstimators::activeRowIndices(design, {values}), (std::vector<std::int64_t>{0}));
    EXPECT_EQ(WeightedEstimators::activeRowIndices(design, {}), (std::vector<std::int64_t>{0, 5}));
}

TEST(SurveyVarianceTest, ReplicateVarianceSkipsEmptyDenominatorsAndScales) {
    const std::vector<double> y{1, 2, 3};
    const std::vector<double> w{1, 1, 1};
    const std::vector<std::vector<double>> reps{{0, 0, 0}, {1, 2, 2}};  // denominator sums 0 and 5
    const auto variance = [&](ReplicateType type, double rho, std::optional<std::vector<double>> scale = std::nullopt) {
        return WeightedEstimators::replicateVariance(WeightedEstimand::mean, w, y, std::nullopt,
                                                     ReplicateWeights{reps, type, rho, std::move(scale)}, allRows(3));
    };
    // The full-sample mean is 2 and the second replicate's is 11/5, so d = 0.2. The first
    // replicate has no denominator and is left out of the count too.
    const double d = (1.0 + 4.0 + 6.0) / 5.0 - 2.0;
    EXPECT_DOUBLE_EQ(variance(ReplicateType::jackknife, 0.0), 0.0);  // R' = 1: factor 0
    EXPECT_DOUBLE_EQ(variance(ReplicateType::balancedRepeatedReplication, 0.0), d * d);
    // Fay's factor is 1 / (1 - rho)², here 1 / 0.25 = 4.
    EXPECT_DOUBLE_EQ(variance(ReplicateType::fayBRR, 0.5), 4.0 * d * d);
    // The scale list is read by each replicate's own position.
    EXPECT_DOUBLE_EQ(variance(ReplicateType::jackknife, 0.0, std::vector<double>{100.0, 0.5}), 0.5 * d * d);
}

TEST(SurveyVarianceTest, ScoreCovarianceAndProduct) {
    // Scores are summed by PSU before centring. The rows alone give 3/2 * 2 = 3; the clusters
    // below total 3 and 7 around a mean of 5, giving 2/1 * (4 + 4) = 16.
    EXPECT_EQ(SurveyVariance::scoreCovariance({{1}, {2}, {3}}, varianceDesign({1, 1, 1}), 1), (std::vector<double>{3.0}));
    EXPECT_EQ(SurveyVariance::scoreCovariance({{1}, {2}, {3}, {4}},
                                              varianceDesign({1, 1, 1, 1}, std::nullopt, VarianceLabels{{"a", "a", "b", "b"}}), 1),
              (std::vector<double>{16.0}));
    // Two columns: the result is the symmetric covariance of the PSU totals.
    const auto two = SurveyVariance::scoreCovariance({{1, 0}, {0, 1}, {2, 2}}, varianceDesign({1, 1, 1}), 2);
    ASSERT_EQ(two.size(), 4u);
    EXPECT_DOUBLE_EQ(two[1], two[2]);
    // Column 0 has PSU totals 1, 0 and 2 around a mean of 1, hence the squared deviations 0, 1 and
    // 1.
    EXPECT_DOUBLE_EQ(two[0], 1.5 * (0.0 + 1.0 + 1.0));
    EXPECT_TRUE(SurveyVariance::scoreCovariance({{1}}, varianceDesign({1}), 0).empty());
    // An exact zero in A skips its term, even against an infinite entry of B.
    const double inf = std::numeric_limits<double>::infinity();
    // A is the identity; computing 0 * inf would put NaN in the first entry instead of 2.
    EXPECT_EQ(SurveyVariance::multiply({1, 0, 0, 1}, {2, 3, inf, 5}, 2), (std::vector<double>{2, 3, inf, 5}));
    // A * B * A with A = diag(2, 1) and B all ones scales entry (i, j) by both diagonal values: 4,
    // 2, 2, 1.
    EXPECT_EQ(SurveyVariance::sandwich({2, 0, 0, 1}, {1, 1, 1, 1}, 2), (std::vector<double>{4, 2, 2, 1}));
}

}  // namespace
