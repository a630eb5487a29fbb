#pragma once

// The cumulative-logit (proportional-odds) model for an ordered outcome with a normal random
// intercept for one grouping factor: marginal maximum likelihood with each cluster's intercept
// integrated by 15-point adaptive Gauss-Hermite quadrature around its mode, the simplex search
// from two starts, and standard errors from a numerical Hessian in the thresholds themselves.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/model/analysis_readiness.h"

namespace zentra {

struct OrdinalMixedParameter {
    std::string name;
    double estimate = 0;
    double standardError = 0;
    double z = 0;
    double pValue = 0;
    bool isThreshold = false;

    bool operator==(const OrdinalMixedParameter&) const = default;
};

struct OrdinalMixedResult {
    std::vector<OrdinalMixedParameter> thresholds;    // K - 1 rows, lowest cut first
    std::vector<OrdinalMixedParameter> coefficients;  // one per predictor
    double interceptVariance = 0;
    double logLikelihood = 0;
    std::vector<std::string> categories;  // the K outcome levels, ascending
    std::int64_t n = 0;
    std::int64_t nClusters = 0;
    bool converged = false;
    std::int64_t iterations = 0;
    AnalysisReadiness readiness;

    bool operator==(const OrdinalMixedResult&) const = default;
};

namespace MultilevelOrdinal {

// Nothing for inconsistent lengths, fewer than 30 complete cases, fewer than 3 or more than 12
// outcome levels, or fewer than 2 clusters. A predictor value that is absent or not finite
// removes its row. `confidenceLevel` and `clusterLabel` do not change the result.
// `cancelRequested`, when given, is asked once per simplex pass; once it answers true the fit
// stops and gives nothing.
std::optional<OrdinalMixedResult> fitCumulativeRI(std::span<const std::optional<double>> outcome,
                                                  const std::vector<std::vector<std::optional<double>>>& fixedPredictors,
                                                  const std::vector<std::string>& fixedNames,
                                                  std::span<const std::string> cluster,
                                                  double confidenceLevel, const std::string& clusterLabel,
                                                  const std::function<bool()>& cancelRequested = {});

namespace detail {

// One cluster's log marginal likelihood: level codes (0 .. K-1) and fixed linear predictors of
// its cases, the K - 1 increasing thresholds and the intercept standard deviation.
double ordinalClusterLogLik(std::span<const std::int64_t> codes, std::span<const double> eta,
                            const std::vector<double>& thresholds, double sigma);

// The text of an outcome level: an integer without decimals, otherwise the shortest decimal
// that reads back to the same number.
std::string ordinalLevelLabel(double value);

}  // namespace detail

}  // namespace MultilevelOrdinal

}  // namespace zentra
