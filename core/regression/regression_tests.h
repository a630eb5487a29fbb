#pragma once

// Multiple linear regression of one outcome on numeric predictors with an intercept. The
// coefficient rows come intercept first ("Intercept"), then the predictors in the order given;
// every caller (diagnostics, audits, pooling) relies on that order and on a blocked result
// carrying no rows.

#include "core/model/analysis_readiness.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zentra {

class ImportedDataset;

struct RegressionCoefficient {
    std::string name;
    double estimate = 0.0;
    double standardError = 0.0;  // 0 when the variance of the estimate is not above 0
    double t = 0.0;              // NaN when the standard error is 0
    double pValue = 0.0;         // two-sided; NaN when t is NaN
    double lowerBound = 0.0;
    double upperBound = 0.0;
    std::optional<double> standardizedEstimate;  // never for the intercept

    bool operator==(const RegressionCoefficient&) const = default;
};

struct MultipleRegressionResult {
    std::vector<RegressionCoefficient> coefficients;  // empty when blocked
    std::int64_t n = 0;                               // complete rows used
    std::int64_t predictorCount = 0;
    double rSquared = 0.0;
    double adjustedRSquared = 0.0;
    double fStatistic = 0.0;
    std::int64_t dfModel = 0;
    std::int64_t dfResidual = 0;
    double pValue = 0.0;
    double residualStandardError = 0.0;
    AnalysisReadiness readiness;

    bool operator==(const MultipleRegressionResult&) const = default;
};

namespace RegressionTests {

inline constexpr std::string_view kCollinearMessage =
    "The predictors are perfectly collinear, so unique coefficients cannot be estimated. Remove or "
    "combine redundant predictors.";

// Rows are aligned by position; a row missing the outcome or any predictor is dropped. Nothing
// for no predictors, a name list of another length, columns of unequal length, fewer than
// p + 2 complete rows, or an outcome that does not vary over the complete rows. Perfectly
// collinear predictors (a non-finite predictor value counts as such) give a blocked result.
std::optional<MultipleRegressionResult> ordinaryLeastSquares(
    const std::vector<std::vector<std::optional<double>>>& predictors,
    const std::vector<std::string>& predictorNames, std::span<const std::optional<double>> outcome,
    double confidenceLevel);

// Every value present; same results as the form above on the same numbers, without copying.
std::optional<MultipleRegressionResult> ordinaryLeastSquares(
    const std::vector<std::vector<double>>& predictors,
    const std::vector<std::string>& predictorNames, std::span<const double> outcome,
    double confidenceLevel);

// The data set's columns by header, read as numbers (a cell that is no number is missing).
// An unknown outcome or predictor name gives nothing.
std::optional<MultipleRegressionResult> ordinaryLeastSquares(
    const ImportedDataset& dataset, std::string_view outcome,
    const std::vector<std::string>& predictors, double confidenceLevel);

}  // namespace RegressionTests

}  // namespace zentra
