/*
 * Checks k-means clustering against R's Lloyd algorithm and against small examples worked by hand.
 * A run drops unusable rows, standardizes the columns on request, draws its starting rows from the
 * seed, and then alternates assignment and centroid updates until nothing changes or the iteration
 * cap is reached. Cluster numbers follow the order of the drawn rows, so the tests either
 * establish that order first or compare groups without relying on labels. Input that cannot be
 * clustered gives no result, while a doubtful partition comes back with cautions in a fixed order.
 */
#include "core/latent/k_means_clustering.h"

#include "tests/core/latent/data_reduction_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace zentra {
namespace {

using reduction_test::readReductionCsv;
using reduction_test::reductionReference;
using reduction_test::referenceMatrix;

// Columns keep the order of the file, which the stored centers must share because they are
// compared by position. Species is left out because it holds the iris class names, not a
// measurement.
std::vector<std::vector<double>> kMeansFixtureRows(const std::string& file) {
    const auto table = readReductionCsv("latent/" + file);
    std::vector<std::string> numeric;
    for (const auto& name : table.names) {
        if (name != "Species") numeric.push_back(name);
    }
    return table.rows(numeric);
}

// kmeans(x, centers = x[seeds, ], iter.max = 100, algorithm = "Lloyd") started from the seed
// rows that tools/kmeans_seed_rows.py draws with its own SplitMix64 (seed 0x9e3779b97f4a7c15):
// iris (raw, k = 3) and USArrests (standardized with scale(), k = 4).
TEST(ClusterAnalysisKMeans, MatchesLloydKMeansInRFromTheSameSeeds) {
    for (const auto& ref : reductionReference()["kmeans"]) {
        const auto rows = kMeansFixtureRows(ref["file"].get<std::string>());
        const auto k = ref["k"].get<std::int64_t>();
        const bool standardize = ref["standardize"].get<bool>();
        // The seeding function is called directly and takes its data as given, so standardizing
        // has to happen here first. kMeans below gets the raw rows and the flag, and does the same
        // step itself.
        const auto data = standardize ? ClusterAnalysis::standardizeColumns(rows) : rows;
        std::vector<double> flat;
        for (const auto& row : data) flat.insert(flat.end(), row.begin(), row.end());
        // Lloyd's algorithm can end in different partitions from different starts, so the
        // comparison with R means something only if the starting rows agree, order included. If
        // this fails, the failures after it are probably consequences.
        EXPECT_EQ(ClusterAnalysis::kMeansPlusPlusSeedRows(flat, static_cast<std::int64_t>(rows.size()),
                                                          static_cast<std::int64_t>(rows.front().size()), k,
                                                          ClusterAnalysis::kDefaultSeed),
                  ref["seeds"].get<std::vector<std::int64_t>>());

        const auto result = ClusterAnalysis::kMeans(rows, k, standardize, 100, ClusterAnalysis::kDefaultSeed);
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->converged);
        // Equal seeds give equal cluster numbers, so labels are compared directly, without
        // matching clusters by their centers.
        EXPECT_EQ(result->assignments, ref["cluster"].get<std::vector<std::int64_t>>());
        const auto centers = referenceMatrix(ref["centers"]);
        const auto withinss = ref["withinss"].get<std::vector<double>>();
        const auto sizes = ref["size"].get<std::vector<std::int64_t>>();
        for (std::int64_t c = 0; c < k; ++c) {
            EXPECT_EQ(result->clusters[c].size, sizes[c]);
            EXPECT_NEAR(result->clusters[c].withinClusterSumOfSquares, withinss[c], 1e-9);
            for (std::size_t j = 0; j < centers[c].size(); ++j) EXPECT_NEAR(result->centroids[c][j], centers[c][j], 1e-12);
        }
        EXPECT_NEAR(result->totalWithinClusterSumOfSquares, ref["tot_withinss"].get<double>(), 1e-9);
    }
}

TEST(ClusterAnalysisKMeans, OneClusterIsTheColumnMeans) {
    const std::vector<std::vector<double>> rows{{1, 2}, {3, 6}, {5, 1}, {7, 3}, {9, 8}, {2, 2}};
    const auto result = ClusterAnalysis::kMeans(rows, 1, false, 100, 7);
    ASSERT_TRUE(result);
    // With one cluster no case can change sides, so the first pass is also the last. The centroid
    // must still move from its starting row to the column means, 27/6 and 22/6, which are not a
    // row of the data.
    EXPECT_EQ(result->iterations, 1);
    EXPECT_TRUE(result->converged);
    EXPECT_EQ(result->centroids[0], (std::vector<double>{27.0 / 6, 22.0 / 6}));
    // Total sum of squares about the means, by hand: 47.5 + 37.333...
    EXPECT_NEAR(result->totalWithinClusterSumOfSquares, 47.5 + 112.0 / 3, 1e-12);
}

TEST(ClusterAnalysisKMeans, DistinctRowsBoundK) {
    std::vector<std::vector<double>> rows;
    for (int i = 0; i < 10; ++i) rows.push_back({static_cast<double>(i % 3), 1.0});
    // There are ten rows but just three distinct ones, and it is the distinct count that limits k.
    EXPECT_FALSE(ClusterAnalysis::kMeans(rows, 4, false, 100, 1));
    EXPECT_TRUE(ClusterAnalysis::kMeans(rows, 3, false, 100, 1));
    // -0 and +0 are the same value.
    EXPECT_EQ(ClusterAnalysis::distinctRowCount({0.0, 1.0, -0.0, 1.0, 2.0, 1.0}, 3, 2), 2);

    std::vector<std::vector<double>> four;
    for (int i = 0; i < 10; ++i) four.push_back({static_cast<double>(i % 4) * 2.5});
    // The requested range 0 to 6 is narrowed to what the data allow, 1 to the four distinct
    // values, rather than refused. At k = 4 each distinct value has its own centroid, so the last
    // sum of squares is exactly zero.
    const auto elbow = ClusterAnalysis::elbowCurve(four, 0, 6, false, 100, 3);
    ASSERT_EQ(elbow.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(elbow[i].k, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(elbow.back().totalWithinClusterSumOfSquares, 0.0);
}

// In order: k below 1, k above the number of rows, no iterations allowed, no rows, rows without
// columns, and rows of unequal length.
TEST(ClusterAnalysisKMeans, ArgumentsThatGiveNothing) {
    const std::vector<std::vector<double>> rows{{1}, {2}, {3}};
    EXPECT_FALSE(ClusterAnalysis::kMeans(rows, 0, false, 100, 1));
    EXPECT_FALSE(ClusterAnalysis::kMeans(rows, 4, false, 100, 1));
    EXPECT_FALSE(ClusterAnalysis::kMeans(rows, 2, false, 0, 1));
    EXPECT_FALSE(ClusterAnalysis::kMeans({}, 1, false, 100, 1));
    EXPECT_FALSE(ClusterAnalysis::kMeans({{}, {}}, 1, false, 100, 1));
    EXPECT_FALSE(ClusterAnalysis::kMeans({{1, 2}, {3}}, 1, false, 100, 1));
}

TEST(ClusterAnalysisKMeans, ReadinessCautionsInOrder) {
    std::vector<std::vector<double>> rows;
    for (int i = 0; i < 12; ++i) rows.push_back({std::sin(1.7 * i) * 10, std::cos(0.3 * i * i) * 10});
    const auto capped = ClusterAnalysis::kMeans(rows, 3, false, 1, 5);
    ASSERT_TRUE(capped);
    EXPECT_EQ(capped->readiness.minimumRequired, "at least k distinct cases, ideally several cases per cluster");
    EXPECT_EQ(capped->readiness.usableGroups, 3);
    const auto full = ClusterAnalysis::kMeans(rows, 3, false, 100, 5);
    ASSERT_TRUE(full);
    // Guards the premise of the test: if the data settled in one pass, the capped run would
    // converge too and the first caution would not be there to check.
    ASSERT_GT(full->iterations, 1) << "the data must need more than one pass";
    EXPECT_FALSE(capped->converged);
    EXPECT_EQ(capped->iterations, 1);
    // The caution about the cap comes before the one about size, which applies because 12 cases
    // are fewer than 5 * 3 = 15.
    ASSERT_EQ(capped->readiness.issues.size(), 2u);
    EXPECT_EQ(capped->readiness.issues[0].message,
              "K-means reached the iteration cap before assignments stabilized; treat the partition as approximate.");
    EXPECT_EQ(capped->readiness.issues[1].message,
              "There are fewer than 5 cases per cluster (12 cases, k = 3); cluster centers may be unstable.");
    EXPECT_EQ(capped->readiness.status, AnalysisReadinessStatus::caution);
    EXPECT_EQ(*ClusterAnalysis::kMeans(rows, 3, false, 100, 5), *full);  // deterministic
}

// By hand: seed 0 picks rows 7, 5 and 1 (0, 8 and 1; tools/kmeans_seed_rows.py agrees). Pass 1
// gives {0, 0}, {5, 5, 8}, {1, 1, 4}, centroids 0, 6, 2; in pass 2 the 1s tie between 0 and 2
// and the 4 between 6 and 2, and the lower index takes them, so cluster 2 is left empty and
// keeps its centroid 2; pass 3 changes nothing.
TEST(ClusterAnalysisKMeans, EmptyClusterKeepsItsCentroidAndIsReported) {
    const std::vector<std::vector<double>> rows{{0}, {1}, {5}, {5}, {1}, {8}, {4}, {0}};
    const auto result = ClusterAnalysis::kMeans(rows, 3, false, 100, 0);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->assignments, (std::vector<std::int64_t>{0, 0, 1, 1, 0, 1, 1, 0}));
    // The count includes the final pass that only confirms the assignments.
    EXPECT_EQ(result->iterations, 3);
    EXPECT_TRUE(result->converged);
    EXPECT_EQ(result->clusters[2].size, 0);
    // The first two are the means of their final members, (0 + 1 + 1 + 0) / 4 and (5 + 5 + 8 + 4)
    // / 4. The third has no members to average, and dividing by its size would give NaN.
    EXPECT_EQ(result->centroids, (std::vector<std::vector<double>>{{0.5}, {5.5}, {2.0}}));
    ASSERT_EQ(result->readiness.issues.size(), 2u);
    EXPECT_EQ(result->readiness.issues[0].message, "1 of 3 requested clusters ended up empty; consider a smaller k.");
    EXPECT_EQ(result->readiness.issues[1].message,
              "There are fewer than 5 cases per cluster (8 cases, k = 3); cluster centers may be unstable.");
}

TEST(ClusterAnalysisKMeans, TiesGoToTheLowerCentroidAndConstantColumnsStandardizeToZero) {
    // When the seeds are the rows at 0 and 2, in either order, the row at 1 is equally far from
    // both and the first pass puts it in cluster 0.
    const std::vector<std::vector<double>> line{{0}, {2}, {1}};
    int tied = 0;
    for (std::uint64_t seed = 0; seed < 40; ++seed) {
        const auto seeds = ClusterAnalysis::kMeansPlusPlusSeedRows({0, 2, 1}, 3, 1, 2, seed);
        // Which rows are drawn depends on the seed, so many seeds are tried and those that pick
        // the row at 1 itself are skipped, since that row is then no tie.
        if (seeds[0] == 2 || seeds[1] == 2) continue;
        ++tied;
        const auto result = ClusterAnalysis::kMeans(line, 2, false, 1, seed);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->assignments[2], 0) << seed;
    }
    // Without this the test could pass having checked no tie at all.
    EXPECT_GT(tied, 0);
    const std::vector<std::vector<double>> rows{{0, 5}, {1, 5}, {2, 5}};
    const auto standardized = ClusterAnalysis::standardizeColumns(rows);
    for (const auto& row : standardized) EXPECT_EQ(row[1], 0.0);
    // The values 0, 1, 2 have mean 1 and, dividing by n - 1, standard deviation 1, so the first
    // becomes exactly -1. Dividing by n would give about -1.22.
    EXPECT_EQ(standardized[0][0], -1.0);
    const auto result = ClusterAnalysis::kMeans(rows, 2, true, 100, 1);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->standardized);
    // Centroids are reported in standardized units; in the units of the data this column would
    // read 5.
    for (const auto& c : result->centroids) EXPECT_EQ(c[1], 0.0);
}

TEST(ClusterAnalysisKMeans, NonFiniteRowsAreLeftOutAndCancelStops) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::vector<double>> rows{{0, 0}, {nan, 1}, {10, 10}, {0, 1}, {10, 11}, {1, std::numeric_limits<double>::infinity()}};
    const auto result = ClusterAnalysis::kMeans(rows, 2, false, 100, 3);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->rowsUsed, (std::vector<std::int64_t>{0, 2, 3, 4}));
    EXPECT_EQ(result->assignments.size(), 4u);
    // Assignments are indexed by position among the kept rows, so 0 and 2 are the input rows (0,
    // 0) and (0, 1), and 1 is (10, 10). Only same or different is checked, because the label each
    // group gets depends on the seed.
    EXPECT_EQ(result->assignments[0], result->assignments[2]);
    EXPECT_NE(result->assignments[0], result->assignments[1]);
    EXPECT_EQ(result->readiness.totalRows, 6);
    EXPECT_EQ(result->readiness.validCases, 4);
    auto cancel = std::make_shared<std::atomic<bool>>(true);
    EXPECT_FALSE(ClusterAnalysis::kMeans(rows, 2, false, 100, 3, cancel));
}

}  // namespace
}  // namespace zentra
