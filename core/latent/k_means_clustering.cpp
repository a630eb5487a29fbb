/*
 * Partitions rows of numbers into k groups by repeated assignment and averaging, and supplies the
 * row screening and scaling that hierarchical clustering also uses. A run flattens the finite
 * rows, scales them if asked, checks that k distinct rows exist, picks starting rows with a seeded
 * generator, and then iterates until stable or capped. Data is held row after row in one list, so
 * value j of row i sits at i * p + j throughout. The same input and seed give the same seeding,
 * and the elbow curve relies on full runs for successive k.
 */
#include "core/latent/k_means_clustering.h"

#include "core/model/text.h"
#include "core/numerics/split_mix64.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <string>

namespace zentra::ClusterAnalysis {

namespace {

// Leaves out the square root: the order of distances is unchanged by it, and the seeding weights
// and within-cluster sums need the squares.
double kMeansSquaredDistance(const double* a, const double* b, std::int64_t p) {
    double sum = 0.0;
    for (std::int64_t j = 0; j < p; ++j) {
        const double d = a[j] - b[j];
        sum += d * d;
    }
    return sum;
}

bool kMeansRowsEqual(const double* a, const double* b, std::int64_t p) {
    for (std::int64_t j = 0; j < p; ++j) {
        if (!(a[j] == b[j])) return false;
    }
    return true;
}

// A null flag means the run cannot be cancelled.
bool kMeansCancelRequested(const ClusterCancelFlag& cancel) {
    return cancel && cancel->load(std::memory_order_relaxed);
}

// Issues add up independently, and any one of them lowers the status to caution. The size check
// compares the total with 5 * k, so 14 cases with k = 3 are flagged (14 < 15) and 15 are not; it
// says nothing about how evenly the clusters are filled.
AnalysisReadiness kMeansReadiness(std::int64_t totalRows, std::int64_t n, std::int64_t k,
                                  const std::vector<std::int64_t>& clusterSizes, bool converged) {
    AnalysisReadiness readiness;
    readiness.minimumRequired = "at least k distinct cases, ideally several cases per cluster";
    readiness.totalRows = totalRows;
    readiness.validCases = n;
    readiness.usableGroups = k;
    if (!converged) {
        readiness.issues.push_back({AnalysisReadinessStatus::caution,
                                    "K-means reached the iteration cap before assignments stabilized; treat the "
                                    "partition as approximate."});
    }
    const auto empty = std::count(clusterSizes.begin(), clusterSizes.end(), std::int64_t{0});
    if (empty >= 1) {
        readiness.issues.push_back({AnalysisReadinessStatus::caution,
                                    Text::formatInteger(empty) + " of " + Text::formatInteger(k) +
                                        " requested clusters ended up empty; consider a smaller k."});
    }
    if (n < 5 * k) {
        readiness.issues.push_back({AnalysisReadinessStatus::caution,
                                    "There are fewer than 5 cases per cluster (" + Text::formatInteger(n) +
                                        " cases, k = " + Text::formatInteger(k) + "); cluster centers may be unstable."});
    }
    readiness.status = readiness.issues.empty() ? AnalysisReadinessStatus::ready : AnalysisReadinessStatus::caution;
    return readiness;
}

}  // namespace

// Row lengths are all checked before anything is copied, so a ragged row rejects the input even if
// it also holds a non-finite value. If row 1 of four holds a NaN, n is 3 and rowsUsed is 0, 2, 3.
// When no row is finite the result is present with n = 0, so callers have to test n themselves.
std::optional<ClusterRows> finiteClusterRows(const std::vector<std::vector<double>>& rows) {
    if (rows.empty() || rows.front().empty()) return std::nullopt;
    ClusterRows out;
    out.p = static_cast<std::int64_t>(rows.front().size());
    out.totalRows = static_cast<std::int64_t>(rows.size());
    for (const auto& row : rows) {
        if (row.size() != rows.front().size()) return std::nullopt;
    }
    out.data.reserve(rows.size() * rows.front().size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto& row = rows[r];
        if (!std::all_of(row.begin(), row.end(), [](double v) { return std::isfinite(v); })) continue;
        out.data.insert(out.data.end(), row.begin(), row.end());
        out.rowsUsed.push_back(static_cast<std::int64_t>(r));
    }
    out.n = static_cast<std::int64_t>(out.rowsUsed.size());
    return out;
}

// Rewrites the flat data in place. A column 2, 4, 6 has mean 4 and deviation sqrt(8 / 2) = 2, and
// becomes -1, 0, 1.
void standardizeClusterRows(ClusterRows& rows) {
    const std::int64_t n = rows.n;
    const std::int64_t p = rows.p;
    if (n == 0 || p == 0) return;
    auto& x = rows.data;
    for (std::int64_t j = 0; j < p; ++j) {
        double sum = 0.0;
        for (std::int64_t i = 0; i < n; ++i) sum += x[i * p + j];
        const double mean = sum / static_cast<double>(n);
        double squares = 0.0;
        for (std::int64_t i = 0; i < n; ++i) {
            const double d = x[i * p + j] - mean;
            squares += d * d;
        }
        const double sd = std::sqrt(squares / static_cast<double>(n - 1));
        // A single row has divisor 0 and a constant column has deviation 0. Setting both to 0
        // avoids dividing by zero and leaves the column without influence on distances.
        if (n > 1 && sd > 0) {
            for (std::int64_t i = 0; i < n; ++i) x[i * p + j] = (x[i * p + j] - mean) / sd;
        } else {
            for (std::int64_t i = 0; i < n; ++i) x[i * p + j] = 0.0;
        }
    }
}

// The same scaling for nested rows, done on the by-value parameter. The column count comes from
// the first row, so every row has to be at least that long; unlike finiteClusterRows, nothing here
// checks it.
std::vector<std::vector<double>> standardizeColumns(std::vector<std::vector<double>> rows) {
    if (rows.empty() || rows.front().empty()) return rows;
    const std::size_t n = rows.size();
    const std::size_t p = rows.front().size();
    for (std::size_t j = 0; j < p; ++j) {
        double sum = 0.0;
        for (const auto& row : rows) sum += row[j];
        const double mean = sum / static_cast<double>(n);
        double squares = 0.0;
        for (const auto& row : rows) squares += (row[j] - mean) * (row[j] - mean);
        const double sd = std::sqrt(squares / static_cast<double>(n - 1));
        for (auto& row : rows) row[j] = (n > 1 && sd > 0) ? (row[j] - mean) / sd : 0.0;
    }
    return rows;
}

// Sorts row indices rather than rows, which puts equal rows next to each other, so counting the
// changes between neighbours is enough. Rows (1,2), (3,4), (1,2) sort to two equal rows and one
// other, giving 2.
std::int64_t distinctRowCount(const std::vector<double>& data, std::int64_t n, std::int64_t p) {
    if (n <= 0) return 0;
    std::vector<std::int64_t> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), std::int64_t{0});
    // Values are finite here, so < is a strict weak order in which -0 and +0 are equivalent.
    std::sort(order.begin(), order.end(), [&](std::int64_t a, std::int64_t b) {
        return std::lexicographical_compare(data.begin() + a * p, data.begin() + (a + 1) * p, data.begin() + b * p,
                                            data.begin() + (b + 1) * p);
    });
    std::int64_t distinct = 1;
    for (std::size_t i = 1; i < order.size(); ++i) {
        if (!kMeansRowsEqual(&data[order[i - 1] * p], &data[order[i] * p], p)) ++distinct;
    }
    return distinct;
}

// The first row is drawn uniformly by remainder, and each later one with a chance proportional to
// its squared distance from the closest row already chosen. Rows are added one at a time and k
// only decides when to stop, so the picks for k are the first k picks for k + 1.
std::vector<std::int64_t> kMeansPlusPlusSeedRows(const std::vector<double>& data, std::int64_t n, std::int64_t p,
                                                 std::int64_t k, std::uint64_t seed) {
    std::vector<std::int64_t> chosen;
    if (n <= 0 || k <= 0) return chosen;
    SplitMix64 generator(seed);
    chosen.push_back(static_cast<std::int64_t>(generator.next() % static_cast<std::uint64_t>(n)));
    std::vector<double> nearest(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) nearest[i] = kMeansSquaredDistance(&data[i * p], &data[chosen[0] * p], p);
    while (static_cast<std::int64_t>(chosen.size()) < k) {
        double total = 0.0;
        for (const double d : nearest) total += d;
        // The last row stands if the running sum below never reaches the target.
        std::int64_t next = n - 1;
        // No weight is left to draw from. Distinct rows can still remain, because a difference of
        // 1e-200 squares to 0 in a double, so the first row unequal to all chosen ones is taken,
        // or row 0 if there is none.
        if (total <= 0) {
            next = 0;
            for (std::int64_t i = 0; i < n; ++i) {
                const bool taken = std::any_of(chosen.begin(), chosen.end(), [&](std::int64_t c) {
                    return kMeansRowsEqual(&data[i * p], &data[c * p], p);
                });
                if (!taken) {
                    next = i;
                    break;
                }
            }
        } else {
            // With weights 0, 1, 9 the total is 10; a draw of 0.25 gives target 2.5, the running
            // sums are 0, 1, 10, and row 2 is picked.
            const double target = total * generator.nextUnitDouble();
            double running = 0.0;
            for (std::int64_t i = 0; i < n; ++i) {
                running += nearest[i];
                if (target <= running) {
                    next = i;
                    break;
                }
            }
        }
        chosen.push_back(next);
        // Only the new row can bring a row closer, so one comparison per row keeps the distances
        // current. The picked row's own distance drops to 0.
        for (std::int64_t i = 0; i < n; ++i) {
            const double d = kMeansSquaredDistance(&data[i * p], &data[next * p], p);
            if (d < nearest[i]) nearest[i] = d;
        }
    }
    return chosen;
}

std::optional<KMeansResult> kMeans(const std::vector<std::vector<double>>& rows, std::int64_t k, bool standardize,
                                   std::int64_t maxIterations, std::uint64_t seed, const ClusterCancelFlag& cancel) {
    if (k < 1 || maxIterations < 1) return std::nullopt;
    auto prepared = finiteClusterRows(rows);
    if (!prepared || prepared->n < k) return std::nullopt;
    if (standardize) standardizeClusterRows(*prepared);
    const std::int64_t n = prepared->n;
    const std::int64_t p = prepared->p;
    const auto& x = prepared->data;
    // Counted after scaling, because scaling can make rows equal. With fewer distinct rows than k,
    // the seeding would have to repeat a row.
    if (distinctRowCount(x, n, p) < k) return std::nullopt;
    if (kMeansCancelRequested(cancel)) return std::nullopt;

    std::vector<double> centroids(static_cast<std::size_t>(k * p));
    const auto seeds = kMeansPlusPlusSeedRows(x, n, p, k, seed);
    for (std::int64_t c = 0; c < k; ++c) std::copy_n(&x[seeds[c] * p], p, &centroids[c * p]);

    // All rows start in cluster 0, so a first pass that puts every row there counts as no change.
    // With k = 1 the run therefore ends after one pass, with the centroid already moved to the
    // mean.
    std::vector<std::int64_t> assignment(static_cast<std::size_t>(n), 0);
    std::vector<double> sums(static_cast<std::size_t>(k * p));
    std::vector<std::int64_t> sizes(static_cast<std::size_t>(k));
    std::int64_t iterations = 0;
    bool changed = false;
    do {
        if (kMeansCancelRequested(cancel)) return std::nullopt;
        ++iterations;
        changed = false;
        for (std::int64_t i = 0; i < n; ++i) {
            // The strict comparison below keeps the earlier cluster on a tie, which stops
            // equidistant rows from switching back and forth between passes.
            double best = std::numeric_limits<double>::max();
            std::int64_t bestCluster = 0;
            const double* row = &x[i * p];
            for (std::int64_t c = 0; c < k; ++c) {
                const double d = kMeansSquaredDistance(row, &centroids[c * p], p);
                if (d < best) {
                    best = d;
                    bestCluster = c;
                }
            }
            if (bestCluster != assignment[i]) {
                assignment[i] = bestCluster;
                changed = true;
            }
        }
        std::fill(sums.begin(), sums.end(), 0.0);
        std::fill(sizes.begin(), sizes.end(), 0);
        for (std::int64_t i = 0; i < n; ++i) {
            const std::int64_t c = assignment[i];
            ++sizes[c];
            for (std::int64_t j = 0; j < p; ++j) sums[c * p + j] += x[i * p + j];
        }
        for (std::int64_t c = 0; c < k; ++c) {
            // An empty cluster keeps its last centroid, which avoids a division by zero and lets
            // it win rows again in a later pass.
            if (sizes[c] == 0) continue;
            for (std::int64_t j = 0; j < p; ++j) {
                centroids[c * p + j] = sums[c * p + j] / static_cast<double>(sizes[c]);
            }
        }
    } while (changed && iterations < maxIterations);

    KMeansResult result;
    result.assignments = assignment;
    result.k = k;
    result.standardized = standardize;
    result.iterations = iterations;
    // Judged by the last pass, not by the count: a run whose final allowed pass changes nothing
    // still counts as converged.
    result.converged = !changed;
    result.rowsUsed = prepared->rowsUsed;
    std::vector<double> within(static_cast<std::size_t>(k), 0.0);
    // Centroids were moved after the last assignment, so these sums are taken around the means of
    // the final members even when the cap ended the loop.
    for (std::int64_t i = 0; i < n; ++i) {
        within[assignment[i]] += kMeansSquaredDistance(&x[i * p], &centroids[assignment[i] * p], p);
    }
    for (std::int64_t c = 0; c < k; ++c) {
        std::vector<double> centroid(centroids.begin() + c * p, centroids.begin() + (c + 1) * p);
        // Copied here first, because the next statement moves the same vector into the cluster
        // summary.
        result.centroids.push_back(centroid);
        result.clusters.push_back({sizes[c], std::move(centroid), within[c]});
        result.totalWithinClusterSumOfSquares += within[c];
    }
    result.readiness = kMeansReadiness(prepared->totalRows, n, k, sizes, result.converged);
    return result;
}

// Runs kMeans from scratch for each k with the same seed. Four distinct finite rows and a range of
// 0 to 6 give points for k = 1 to 4 only, so callers should read k from the point and not from its
// position. An empty range gives no points.
std::vector<ElbowPoint> elbowCurve(const std::vector<std::vector<double>>& rows, std::int64_t kFirst,
                                   std::int64_t kLast, bool standardize, std::int64_t maxIterations,
                                   std::uint64_t seed) {
    std::vector<ElbowPoint> points;
    for (std::int64_t k = std::max<std::int64_t>(kFirst, 1); k <= kLast; ++k) {
        if (const auto result = kMeans(rows, k, standardize, maxIterations, seed)) {
            points.push_back({k, result->totalWithinClusterSumOfSquares});
        }
    }
    return points;
}

}  // namespace zentra::ClusterAnalysis
