#pragma once

// Binary logistic regression of a 0/1 outcome on numeric predictors with an intercept, by maximum
// likelihood (the Newton scheme of generalized_linear_model.h with the logit link). Coefficient
// rows come intercept first ("Intercept"), then the predictors in input order. A result that is
// not a converged fit is blocked and carries no coefficient rows, so nothing downstream can show
// or stage estimates that are not valid.

#include "core/model/analysis_readiness.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zentra {

struct LogisticCoefficient {
    std::string name;
    double estimate = 0.0;       // log-odds scale
    double standardError = 0.0;  // 0 when the variance of the estimate is not above 0
    double z = 0.0;              // NaN when the standard error is 0
    double pValue = 0.0;         // two-sided normal; NaN when z is not finite
    double lowerBound = 0.0;     // Wald interval
    double upperBound = 0.0;
    double oddsRatio = 0.0;
    double oddsRatioLowerBound = 0.0;
    double oddsRatioUpperBound = 0.0;

    bool operator==(const LogisticCoefficient&) const = default;
};

struct LogisticRegressionResult {
    std::vector<LogisticCoefficient> coefficients;  // empty when blocked
    std::int64_t n = 0;                             // complete rows used
    std::int64_t predictorCount = 0;
    std::int64_t events = 0;  // rows with outcome 1; 0 when blocked before the fit
    double logLikelihood = 0.0;
    double nullLogLikelihood = 0.0;
    double residualDeviance = 0.0;
    double nullDeviance = 0.0;
    double mcFaddenR2 = 0.0;
    bool converged = false;
    std::int64_t iterations = 0;
    AnalysisReadiness readiness;

    bool operator==(const LogisticRegressionResult&) const = default;
};

namespace LogisticRegressionTests {

// Rows are aligned by position; a row missing the outcome or any predictor is dropped (a NaN is
// a present value). Nothing for no predictors, a name list of another length or columns of
// unequal length; a blocked result for an outcome not coded 0/1, too few cases, one outcome
// level, or a fit that does not converge (separation among them).
std::optional<LogisticRegressionResult> binaryLogistic(
    const std::vector<std::vector<std::optional<double>>>& predictors,
    const std::vector<std::string>& predictorNames, std::span<const std::optional<double>> outcome,
    double confidenceLevel);

// Every value present; equal results to the form above on the same numbers.
std::optional<LogisticRegressionResult> binaryLogistic(const std::vector<std::vector<double>>& predictors,
                                                       const std::vector<std::string>& predictorNames,
                                                       std::span<const double> outcome, double confidenceLevel);

// A two-label outcome: the positive label (coded 1) is `positiveLabel` when it is one of the two
// labels (compared as canonically equivalent text), otherwise the later of the two in code-point
// order. Nothing unless exactly two distinct labels are present; an absent label is missing.
std::optional<LogisticRegressionResult> binaryLogistic(
    const std::vector<std::vector<std::optional<double>>>& predictors,
    const std::vector<std::string>& predictorNames, std::span<const std::optional<std::string>> outcomeLabels,
    const std::optional<std::string>& positiveLabel, double confidenceLevel);

}  // namespace LogisticRegressionTests

}  // namespace zentra
