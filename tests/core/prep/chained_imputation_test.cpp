#include "core/prep/multiple_imputation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "prep_test_support.h"

namespace zentra {
namespace {

using prep_test::NA;
namespace MI = MultipleImputation;

std::vector<std::string> miceNames(std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) names.push_back("v" + std::to_string(i + 1));
    return names;
}

// 40 rows of three related variables with a few holes, made with the engine's generator.
std::vector<NumericColumn> miceSample() {
    SplitMix64 g(7);
    std::vector<NumericColumn> columns(3);
    for (int r = 0; r < 40; ++r) {
        const double a = std::round(g.nextUnitDouble() * 100) / 10;
        const double b = std::round((2 * a + g.nextUnitDouble() * 5) * 10) / 10;
        const double c = std::round((a - b + g.nextUnitDouble() * 3) * 10) / 10;
        columns[0].push_back(r % 7 == 3 ? NA : std::optional<double>(a));
        columns[1].push_back(r % 5 == 1 ? NA : std::optional<double>(b));
        columns[2].push_back(r % 9 == 4 ? NA : std::optional<double>(c));
    }
    return columns;
}

TEST(ChainedImputation, InvalidInputsGiveNothing) {
    const auto columns = miceSample();
    const auto names = miceNames(3);
    EXPECT_FALSE(MI::impute(columns, names, 0, 10, 1, 5));
    EXPECT_FALSE(MI::impute(columns, names, 5, 0, 1, 5));
    EXPECT_FALSE(MI::impute(columns, miceNames(2), 5, 10, 1, 5));
    EXPECT_FALSE(MI::impute({}, {}, 5, 10, 1, 5));
    const std::vector<NumericColumn> noRows{{}, {}};
    EXPECT_FALSE(MI::impute(noRows, miceNames(2), 5, 10, 1, 5));
    const std::vector<NumericColumn> ragged{{1, 2, 3}, {1, 2}};
    EXPECT_FALSE(MI::impute(ragged, miceNames(2), 5, 10, 1, 5));
    // A result that could not be held in memory is refused, not attempted.
    const std::vector<NumericColumn> wide(4, NumericColumn(1000, 1.0));
    EXPECT_FALSE(MI::impute(wide, miceNames(4), std::int64_t{1} << 40, 1, 1, 5));
}

TEST(ChainedImputation, SameSeedSameResultAndObservedCellsKept) {
    const auto columns = miceSample();
    const auto names = miceNames(3);
    const auto first = MI::impute(columns, names, 5, 10, 0x9e3779b97f4a7c15ULL, 5);
    const auto again = MI::impute(columns, names, 5, 10, 0x9e3779b97f4a7c15ULL, 5);
    const auto other = MI::impute(columns, names, 5, 10, 42, 5);
    ASSERT_TRUE(first && again && other);
    EXPECT_EQ(*first, *again);
    EXPECT_NE(first->imputedDatasets, other->imputedDatasets);
    EXPECT_EQ(first->m, 5);
    EXPECT_EQ(first->iterations, 10);
    EXPECT_EQ(first->seed, 0x9e3779b97f4a7c15ULL);
    EXPECT_EQ(first->readiness.status, AnalysisReadinessStatus::ready);
    EXPECT_EQ(first->readiness.minimumRequired,
              "at least one observed value per variable; 30+ rows and 5+ imputations recommended");
    for (const auto& set : first->imputedDatasets) {
        ASSERT_EQ(set.size(), 40u);
        ASSERT_EQ(set.front().size(), 3u);
        for (std::int64_t r = 0; r < 40; ++r) {
            for (std::int64_t j = 0; j < 3; ++j) {
                const auto& cell = columns[static_cast<std::size_t>(j)][static_cast<std::size_t>(r)];
                if (cell) {
                    EXPECT_EQ(set[static_cast<std::size_t>(r)][static_cast<std::size_t>(j)], *cell);
                } else {
                    // Predictive mean matching only ever copies an observed value of the column.
                    const auto& column = columns[static_cast<std::size_t>(j)];
                    EXPECT_NE(std::find(column.begin(), column.end(), std::optional<double>(set[static_cast<std::size_t>(r)][static_cast<std::size_t>(j)])), column.end());
                }
            }
        }
    }
    // The data sets differ from each other: the generator runs on between them.
    EXPECT_NE(first->imputedDatasets[0], first->imputedDatasets[1]);
}

TEST(ChainedImputation, NearestDonorAlwaysAgrees) {
    // With one donor every data set takes the nearest match, so all of them agree.
    const auto result = MI::impute(miceSample(), miceNames(3), 4, 3, 99, 1);
    ASSERT_TRUE(result);
    for (const auto& set : result->imputedDatasets) EXPECT_EQ(set, result->imputedDatasets.front());
}

TEST(ChainedImputation, NearestDonorIndicesOrderTies) {
    const std::vector<double> predicted{5, 3, 7, 5, 1, 3};
    // Distances to 5: 0, 2, 2, 0, 4, 2 -> 0, 3 (tie kept by index), then 1, 2, 5.
    EXPECT_EQ(MI::nearestDonorIndices(predicted, 5, 5), (std::vector<std::int64_t>{0, 3, 1, 2, 5}));
    EXPECT_EQ(MI::nearestDonorIndices(predicted, 5, 10).size(), 6u);
    EXPECT_EQ(MI::nearestDonorIndices(predicted, 100, 1), (std::vector<std::int64_t>{2}));
}

TEST(ChainedImputation, StochasticRegressionDrawsWithoutDonors) {
    const auto columns = miceSample();
    const auto result = MI::impute(columns, miceNames(3), 2, 5, 3, 0);
    ASSERT_TRUE(result);
    // Row 1 misses v2; its draw is a prediction plus noise, not a copied donor value.
    const double drawn = result->imputedDatasets[0][1][1];
    EXPECT_TRUE(std::isfinite(drawn));
    EXPECT_EQ(std::find(columns[1].begin(), columns[1].end(), std::optional<double>(drawn)), columns[1].end());
    EXPECT_EQ(*result, *MI::impute(columns, miceNames(3), 2, 5, 3, 0));
}

TEST(ChainedImputation, CautionTexts) {
    struct Case {
        const char* what;
        std::vector<NumericColumn> columns;
        std::int64_t m;
        std::vector<std::string> messages;
    };
    const std::vector<NumericColumn> complete{NumericColumn(30, 1.0), NumericColumn(30, 2.0)};
    NumericColumn sparse(30);
    sparse[0] = 1;
    NumericColumn ramp;
    for (int i = 0; i < 30; ++i) ramp.push_back(i);
    const std::vector<Case> cases{
        {"nothing missing", complete, 5, {MI::kNothingMissingMessage}},
        {"heavy missingness", {ramp, sparse}, 5, {MI::kHeavyMissingnessMessage}},
        {"all-missing column", {ramp, NumericColumn(30), ramp}, 5,
         {"These variables have no observed values and cannot be imputed; they are left missing "
          "rather than filled: v2."}},
        {"29 rows", {NumericColumn(29, 1.0), NumericColumn(29, 2.0)}, 5,
         {MI::kNothingMissingMessage,
          "There are fewer than 30 rows (29); chained-equation models are unstable on small samples."}},
        {"three imputations", complete, 3,
         {MI::kNothingMissingMessage, "Fewer than 5 imputations (3); pooled standard errors may be imprecise."}},
    };
    for (const auto& c : cases) {
        const auto result = MI::impute(c.columns, miceNames(c.columns.size()), c.m, 2, 1, 5);
        ASSERT_TRUE(result) << c.what;
        std::vector<std::string> messages;
        for (const auto& issue : result->readiness.issues) {
            EXPECT_EQ(issue.status, AnalysisReadinessStatus::caution);
            messages.push_back(issue.message);
        }
        EXPECT_EQ(messages, c.messages) << c.what;
        EXPECT_EQ(result->readiness.status, AnalysisReadinessStatus::caution);
    }
}

TEST(ChainedImputation, ColumnsThatCannotBeModelled) {
    NumericColumn ramp;
    for (int i = 0; i < 30; ++i) ramp.push_back(i);
    NumericColumn gappy = ramp;
    gappy[4] = NA;
    gappy[9] = NA;
    // An all-missing column is NaN everywhere and never a predictor: with it as the only other
    // column the gappy one has no predictor and keeps its mean (14.5 without rows 4 and 9).
    const std::vector<NumericColumn> columns{gappy, NumericColumn(30)};
    const auto result = MI::impute(columns, miceNames(2), 2, 3, 1, 5);
    ASSERT_TRUE(result);
    for (const auto& set : result->imputedDatasets) {
        for (const auto& row : set) EXPECT_TRUE(std::isnan(row[1]));
        EXPECT_DOUBLE_EQ(set[4][0], (435.0 - 13) / 28);
    }
    // A single column: its missing cells keep the column mean, and the data has no predictor.
    const auto single = MI::impute(std::vector<NumericColumn>{gappy}, miceNames(1), 2, 3, 1, 5);
    ASSERT_TRUE(single);
    EXPECT_DOUBLE_EQ(single->imputedDatasets[1][9][0], (435.0 - 13) / 28);
}

TEST(ChainedImputation, CancelAndProgress) {
    const auto columns = miceSample();
    int asked = 0;
    const auto stopped = MI::impute(columns, miceNames(3), 5, 10, 1, 5, [&] {
        ++asked;
        return false;
    });
    EXPECT_FALSE(stopped);
    EXPECT_EQ(asked, 1);

    // Asked before every variable's step (all three have holes) of every iteration of every
    // data set; a stop midway, even within an iteration, still gives nothing.
    asked = 0;
    std::vector<ImputationProgress> reports;
    const auto full = MI::impute(
        columns, miceNames(3), 3, 4, 1, 5, [&] { return ++asked > 0; },
        [&](const ImputationProgress& p) { reports.push_back(p); });
    ASSERT_TRUE(full);
    EXPECT_EQ(asked, 3 * 4 * 3);
    ASSERT_EQ(reports.size(), 12u);
    EXPECT_EQ(reports[5].dataset, 2);
    EXPECT_EQ(reports[5].iteration, 2);
    EXPECT_EQ(reports[5].completedIterations, 6);
    EXPECT_DOUBLE_EQ(reports.back().fraction(), 1.0);
    // The callbacks change nothing about the result.
    EXPECT_EQ(*full, *MI::impute(columns, miceNames(3), 3, 4, 1, 5));

    // Stopped before the middle variable of the third iteration.
    asked = 0;
    EXPECT_FALSE(MI::impute(columns, miceNames(3), 3, 4, 1, 5, [&] { return ++asked < 8; }));
    EXPECT_EQ(asked, 8);
}

TEST(ChainedImputation, FastDonorSearchEqualsTheStableSortRule) {
    // The imputation finds donors by walking outwards in sorted predictions; on data full of
    // ties on both sides of the target it must pick exactly what the stable sort picks.
    SplitMix64 g(11);
    std::vector<std::int64_t> fast;
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<double> predicted;
        const int count = 1 + static_cast<int>(g.next() % 60);
        for (int i = 0; i < count; ++i) predicted.push_back(std::round(g.nextUnitDouble() * 8) / 2 + 0.1);
        const double target = std::round(g.nextUnitDouble() * 9) / 2 + (trial % 3 == 0 ? 0.1 : 0.35);
        const auto k = static_cast<std::int64_t>(1 + g.next() % 12);
        const auto order = MI::donorOrder(predicted);
        MI::nearestDonorsInOrder(predicted, order, target, static_cast<std::size_t>(k), fast);
        EXPECT_EQ(fast, MI::nearestDonorIndices(predicted, target, k)) << trial;
    }
    // A NaN target finds no donor rather than looping.
    const std::vector<double> some{1, 2};
    MI::nearestDonorsInOrder(some, MI::donorOrder(some), std::nan(""), 2, fast);
    EXPECT_TRUE(fast.empty());
}

TEST(ChainedImputation, PooledMean) {
    const auto columns = miceSample();
    const auto names = miceNames(3);
    EXPECT_FALSE(MI::pooledMean(columns, names, "nope", 5, 5, 1, 0.95));
    EXPECT_FALSE(MI::pooledMean(columns, names, "v1", 1, 5, 1, 0.95));
    const auto pooled = MI::pooledMean(columns, names, "v2", 5, 5, 1, 0.95);
    ASSERT_TRUE(pooled);
    EXPECT_EQ(pooled->m, 5);
    // The pooled estimate is the mean of the per-set means of v2.
    const auto result = MI::impute(columns, names, 5, 5, 1, 5);
    double sum = 0;
    for (const auto& set : result->imputedDatasets) {
        for (const auto& row : set) sum += row[1];
    }
    EXPECT_NEAR(pooled->estimate, sum / (5.0 * 40), 1e-12);
    EXPECT_LT(pooled->confidenceIntervalLower, pooled->estimate);
}

}  // namespace
}  // namespace zentra
