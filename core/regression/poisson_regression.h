#pragma once

// Log-linear Poisson regression of a count outcome on numeric predictors with an intercept, by
// maximum likelihood (the Newton scheme of generalized_linear_model.h with the log link).
// Coefficient rows come intercept first ("Intercept"), then the predictors in input order. A
// result that is not a converged fit is blocked and carries no coefficient rows.

#include "core/model/analysis_readiness.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zentra {

struct PoissonCoefficient {
    std::string name;
    double estimate = 0.0;       // log-rate scale
    double standardError = 0.0;  // 0 when the variance of the estimate is not above 0
    double z = 0.0;              // NaN when the standard error is 0
    double pValue = 0.0;         // two-sided normal; NaN when z is not finite
    double lowerBound = 0.0;     // Wald interval
    double upperBound = 0.0;
    double rateRatio = 0.0;
    double rateRatioLowerBound = 0.0;
    double rateRatioUpperBound = 0.0;

    bool operator==(const PoissonCoefficient&) const = default;
};

struct PoissonRegressionResult {
    std::vector<PoissonCoefficient> coefficients;  // empty when blocked
    std::int64_t n = 0;                            // complete rows used
    std::int64_t predictorCount = 0;
    double logLikelihood = 0.0;  // with the log-factorial term
    double residualDeviance = 0.0;
    std::int64_t residualDegreesOfFreedom = 0;
    double dispersion = 0.0;  // deviance per residual degree of freedom
    bool converged = false;
    std::int64_t iterations = 0;
    AnalysisReadiness readiness;

    bool operator==(const PoissonRegressionResult&) const = default;
};

namespace PoissonRegressionTests {

// Rows are aligned by position; a row missing the outcome or any predictor is dropped (a NaN is
// a present value). Nothing for no predictors, a name list of another length or columns of
// unequal length; a blocked result for an outcome that is not made of whole non-negative counts,
// too few cases, or a fit that does not converge (an outcome of all zeros among them).
std::optional<PoissonRegressionResult> poisson(const std::vector<std::vector<std::optional<double>>>& predictors,
                                               const std::vector<std::string>& predictorNames,
                                               std::span<const std::optional<double>> outcome,
                                               double confidenceLevel);

// Every value present; equal results to the form above on the same numbers.
std::optional<PoissonRegressionResult> poisson(const std::vector<std::vector<double>>& predictors,
                                               const std::vector<std::string>& predictorNames,
                                               std::span<const double> outcome, double confidenceLevel);

}  // namespace PoissonRegressionTests

}  // namespace zentra
