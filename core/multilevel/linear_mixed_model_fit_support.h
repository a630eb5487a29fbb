#pragma once

// What the nested and crossed fits share when they turn a profile into a result record.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/multilevel/multilevel_result.h"

namespace zentra::MultilevelModel::detail {

inline constexpr double kOnePlusLogTwoPi = 2.8378770664093453;

// Absent and non-finite values are missing, so a NaN never enters a fit.
inline bool isUsable(const std::optional<double>& value) {
    return value.has_value() && std::isfinite(*value);
}

std::string integerText(std::int64_t value);

// Data that cannot identify a mixed model, shared by the linear and generalised fits.
inline constexpr const char* kNoOutcomeVariation = "Outcome has no variation.";
inline constexpr const char* kEveryClusterSingle =
    "Every cluster has only one case, so the cluster variance cannot be told apart from the residual "
    "variance.";
// Blocked when no cluster holds two or more different values of the slope variable; a caution
// when fewer than five do.
std::string slopeBlockedText(const std::string& slopeName);
std::string slopeCautionText(const std::string& slopeName, std::int64_t varyingClusters);

// The blocked shape: NaN rows without df, no variance rows, NaN likelihood, not converged,
// one blocked issue.
MultilevelResult blockedResult(const std::vector<std::string>& names, MultilevelEstimator estimator,
                               std::int64_t n, std::int64_t clusters, std::int64_t predictorCount,
                               AnalysisReadiness readiness, const char* message);

// One row per coefficient from its estimate and variance (negative or NaN taken as 0). `dfs`,
// when given, holds the Satterthwaite or Kenward-Roger values; otherwise those methods use the
// containment df.
std::vector<MultilevelFixedEffect> fixedEffectRows(const std::vector<std::string>& names,
                                                   const std::vector<double>& beta,
                                                   const std::vector<double>& variances,
                                                   MultilevelDFMethod method,
                                                   double confidenceLevel, double containment,
                                                   const std::vector<double>* dfs);

std::optional<MultilevelResult> fitCrossed(
    std::span<const std::optional<double>> outcome,
    const std::vector<std::vector<std::optional<double>>>& fixedPredictors,
    const std::vector<std::string>& fixedNames, std::span<const std::string> cluster,
    std::span<const std::string> cluster2, MultilevelEstimator estimator, double confidenceLevel,
    const std::string& clusterLabel, const std::string& cluster2Label, MultilevelDFMethod dfMethod,
    const std::function<bool()>& cancelRequested);

}  // namespace zentra::MultilevelModel::detail
