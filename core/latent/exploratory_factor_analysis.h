#pragma once

// Exploratory factor analysis: principal-axis factoring of the item correlation matrix, started
// from squared multiple correlations (or, when the matrix is singular, from each item's largest
// absolute correlation) and iterated on the communalities until the largest change is below
// 1e-7 (at most 100 iterations), then a normalized varimax rotation. Missing and non-finite
// cells drop their row.

#include "core/model/analysis_readiness.h"
#include "core/numerics/latent_variable_support.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zentra {

struct FactorAnalysisResult {
    std::int64_t itemCount = 0;
    std::int64_t casesUsed = 0;
    std::int64_t factorCount = 0;
    std::vector<std::vector<double>> loadings;         // unrotated, row = item, column = factor
    std::vector<std::vector<double>> varimaxLoadings;  // equal to loadings for one factor
    std::vector<double> communalities;
    std::vector<double> uniquenesses;  // 1 - communality, never negative
    std::vector<double> varianceExplained;    // of the unrotated loadings
    std::vector<double> proportionExplained;  // varianceExplained / p
    std::int64_t iterations = 0;
    bool converged = false;
    std::optional<AnalysisReadiness> readiness;

    bool operator==(const FactorAnalysisResult&) const = default;
};

namespace FactorAnalyzer {

inline constexpr std::int64_t kMaxIterations = 100;
inline constexpr double kCommunalityTolerance = 1e-7;

// Nothing when factorCount < 1 or > p - 1, the items cannot be prepared (fewer than two, unequal
// lengths, an empty first column, fewer than three complete rows, a constant item), an
// eigen-decomposition fails, or `cancel` is set (read once per iteration).
std::optional<FactorAnalysisResult> analyze(const std::vector<std::vector<std::optional<double>>>& items,
                                            std::int64_t factorCount,
                                            const std::shared_ptr<const std::atomic<bool>>& cancel = nullptr);
// The same on columns read in place, with the same result to the bit.
std::optional<FactorAnalysisResult> analyze(const std::vector<ItemColumnView>& items, std::int64_t factorCount,
                                            const std::shared_ptr<const std::atomic<bool>>& cancel = nullptr);

// 1 - 1/diag(R^-1), held within [0, 0.999]; nothing when R cannot be inverted or a diagonal
// entry of the inverse is 0.
std::optional<std::vector<double>> squaredMultipleCorrelations(const std::vector<double>& correlation, std::int64_t n);

// Each row's largest absolute entry off the diagonal (0 when there is none).
std::vector<double> maxAbsoluteCorrelations(const std::vector<double>& correlation, std::int64_t n);

// Kaiser-normalized varimax by pairwise planar rotations; each column reflected so that its
// entry of largest magnitude is positive. Columns keep their order.
std::vector<std::vector<double>> varimaxRotation(std::vector<std::vector<double>> loadings, std::int64_t maxIterations,
                                                 double tolerance);

}  // namespace FactorAnalyzer

}  // namespace zentra
