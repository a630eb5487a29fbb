#pragma once

// Proportional-odds (cumulative-logit) regression of an ordered outcome with three or more levels
// on numeric predictors: logit P(Y <= j | x) = tau_j - sum_k beta_k x_k, so a positive slope moves
// probability towards the higher levels. Fitted by Newton steps on the log-likelihood with an
// information matrix from central differences of the analytic gradient.

#include "core/model/analysis_readiness.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zentra {

struct OrdinalPredictorEffect {
    std::string name;
    double estimate = 0.0;
    double standardError = 0.0;  // 0 when the variance of the estimate is not above 0
    double z = 0.0;              // NaN when the standard error is 0
    double pValue = 0.0;         // two-sided normal; NaN when z is not finite
    double oddsRatio = 0.0;

    bool operator==(const OrdinalPredictorEffect&) const = default;
};

struct OrdinalThreshold {
    std::string name;  // the two levels the cut point separates, "low | high"
    double estimate = 0.0;
    double standardError = 0.0;  // 0 when the variance of the estimate is not above 0

    bool operator==(const OrdinalThreshold&) const = default;
};

struct OrdinalRegressionResult {
    std::vector<OrdinalPredictorEffect> predictorEffects;  // empty when blocked
    std::vector<OrdinalThreshold> thresholds;              // K - 1 rows; empty when blocked
    std::int64_t n = 0;                                    // complete rows used
    std::int64_t predictorCount = 0;
    std::int64_t levelCount = 0;  // distinct levels among the complete rows
    double logLikelihood = 0.0;
    bool converged = false;
    std::int64_t iterations = 0;
    AnalysisReadiness readiness;

    bool operator==(const OrdinalRegressionResult&) const = default;
};

namespace OrdinalRegressionTests {

// Levels are any integers; only their order matters. A row missing its level or a predictor is
// dropped (a NaN is a present value). Threshold names use `levelLabels` when it holds exactly one
// label per level present, else the 0-based codes. Nothing for no predictors, a name list of
// another length or columns of unequal length; a blocked result for fewer than three levels, too
// few cases, or a fit that is not accepted. `confidenceLevel` has no effect (no intervals).
std::optional<OrdinalRegressionResult> proportionalOdds(
    const std::vector<std::vector<std::optional<double>>>& predictors,
    const std::vector<std::string>& predictorNames, std::span<const std::optional<std::int64_t>> outcomeLevels,
    const std::optional<std::vector<std::string>>& levelLabels, double confidenceLevel);

// Every value present; equal results to the form above on the same numbers.
std::optional<OrdinalRegressionResult> proportionalOdds(const std::vector<std::vector<double>>& predictors,
                                                        const std::vector<std::string>& predictorNames,
                                                        std::span<const std::int64_t> outcomeLevels,
                                                        const std::optional<std::vector<std::string>>& levelLabels,
                                                        double confidenceLevel);

// Text levels in the given order, lowest first (compared as canonically equivalent text). A label
// not in `orderedLevels` is missing. Nothing for fewer than three ordered levels, or when two of
// them are the same text (their order would be undefined).
std::optional<OrdinalRegressionResult> proportionalOdds(
    const std::vector<std::vector<std::optional<double>>>& predictors,
    const std::vector<std::string>& predictorNames, std::span<const std::optional<std::string>> outcomeLabels,
    const std::vector<std::string>& orderedLevels, double confidenceLevel);

}  // namespace OrdinalRegressionTests

}  // namespace zentra
