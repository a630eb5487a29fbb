#pragma once

// k-means clustering of rows of numbers: k-means++ seeds drawn from one seeded generator, then
// Lloyd passes (assign every row to its nearest centroid, the lowest index winning ties; move
// every centroid to its members' means) until a pass changes nothing or the pass cap is reached.
// Also the elbow curve over a range of k and the column standardization hierarchical clustering
// shares.
//
// A row holding a value that is not finite counts as a row with a missing value and is left out;
// `rowsUsed` maps the rows clustered back to the rows passed.

#include "core/model/analysis_readiness.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zentra {

struct KMeansClusterSummary {
    std::int64_t size = 0;
    std::vector<double> centroid;
    double withinClusterSumOfSquares = 0.0;

    bool operator==(const KMeansClusterSummary&) const = default;
};

struct KMeansResult {
    std::vector<std::int64_t> assignments;  // per row used, in row order, 0-based cluster index
    std::vector<std::vector<double>> centroids;  // in standardized units when standardized
    std::vector<KMeansClusterSummary> clusters;
    double totalWithinClusterSumOfSquares = 0.0;
    std::int64_t iterations = 0;  // assignment passes performed
    bool converged = false;       // the last pass changed no assignment
    std::int64_t k = 0;
    bool standardized = false;
    AnalysisReadiness readiness;
    std::vector<std::int64_t> rowsUsed;  // index of each clustered row among the rows passed

    bool operator==(const KMeansResult&) const = default;
};

struct ElbowPoint {
    std::int64_t k = 0;
    double totalWithinClusterSumOfSquares = 0.0;

    bool operator==(const ElbowPoint&) const = default;
};

using ClusterCancelFlag = std::shared_ptr<const std::atomic<bool>>;

namespace ClusterAnalysis {

// The seed the data-reduction screen passes.
inline constexpr std::uint64_t kDefaultSeed = 0x9e3779b97f4a7c15ULL;

// Nothing when k < 1, there are no rows, the first row is empty, a row's length differs from the
// first's, fewer than k rows are usable, maxIterations < 1, fewer than k of them are distinct
// (after standardization, when asked for), or `cancel` is set (it is read once per pass).
std::optional<KMeansResult> kMeans(const std::vector<std::vector<double>>& rows, std::int64_t k, bool standardize,
                                   std::int64_t maxIterations, std::uint64_t seed,
                                   const ClusterCancelFlag& cancel = nullptr);

// Total within-cluster sum of squares for each k of [kFirst, kLast] (values below 1 skipped);
// a k for which kMeans gives nothing leaves no point.
std::vector<ElbowPoint> elbowCurve(const std::vector<std::vector<double>>& rows, std::int64_t kFirst,
                                   std::int64_t kLast, bool standardize, std::int64_t maxIterations,
                                   std::uint64_t seed);

// Each column to z-scores (divisor n - 1); a column that does not vary (or a single row) becomes 0.
std::vector<std::vector<double>> standardizeColumns(std::vector<std::vector<double>> rows);

// Number of distinct rows (element-wise equality, -0 equal to +0), by sorting, not by pairs.
std::int64_t distinctRowCount(const std::vector<double>& data, std::int64_t n, std::int64_t p);

// The row indices the k-means++ seeding picks (k rows of the n x p data).
std::vector<std::int64_t> kMeansPlusPlusSeedRows(const std::vector<double>& data, std::int64_t n, std::int64_t p,
                                                 std::int64_t k, std::uint64_t seed);

// The rows as one flat n x p list, rows holding a non-finite value left out; shared by both
// clusterings. Nothing when there are no rows, the first row is empty or a row's length differs.
struct ClusterRows {
    std::vector<double> data;
    std::int64_t n = 0;
    std::int64_t p = 0;
    std::int64_t totalRows = 0;
    std::vector<std::int64_t> rowsUsed;
};
std::optional<ClusterRows> finiteClusterRows(const std::vector<std::vector<double>>& rows);
void standardizeClusterRows(ClusterRows& rows);

}  // namespace ClusterAnalysis

}  // namespace zentra
