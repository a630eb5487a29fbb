#pragma once

// Linear discriminant analysis of numeric predictors across the groups named by a text column:
// pooled within-group and between-group covariance, whitening by the Cholesky factor of the
// within-group covariance, discriminant functions from the eigen-decomposition, raw and
// standardized coefficients, group centroids and means, priors, and the resubstitution
// classification of the cases used. Rows with an empty label, a missing predictor or a
// non-finite one are left out.

#include "core/model/analysis_readiness.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zentra {

struct DiscriminantResult {
    std::vector<std::string> predictorNames;
    std::vector<std::string> groupLabels;  // trimmed, in order of first appearance
    std::int64_t casesUsed = 0;
    std::int64_t predictorCount = 0;
    std::int64_t groupCount = 0;
    std::int64_t functionCount = 0;  // min(p, g - 1)
    std::vector<double> eigenvalues;
    std::vector<double> proportionOfTrace;
    std::vector<double> canonicalCorrelations;
    std::vector<std::vector<double>> rawCoefficients;           // p rows of m
    std::vector<std::vector<double>> standardizedCoefficients;  // p rows of m
    std::vector<std::vector<double>> groupCentroids;            // g rows of m
    std::vector<double> priorProportions;
    std::vector<std::vector<double>> groupMeans;  // g rows of p
    double resubstitutionAccuracy = 0.0;
    std::int64_t misclassifiedCount = 0;
    std::optional<AnalysisReadiness> readiness;

    bool operator==(const DiscriminantResult&) const = default;
};

namespace DiscriminantAnalysis {

// Nothing for malformed input, fewer than two groups, no more cases than groups + predictors, a
// pooled within-group covariance without a Cholesky factor, or a failed eigen-decomposition.
std::optional<DiscriminantResult> analyze(const std::vector<std::vector<std::optional<double>>>& predictorColumns,
                                          const std::vector<std::string>& predictorNames,
                                          const std::vector<std::string>& groups);

// Lower-triangular L with L L' = A; nothing when a pivot remainder is not above 1e-12.
std::optional<std::vector<double>> cholesky(const std::vector<double>& a, std::int64_t n);
// Inverse of a lower-triangular matrix; nothing when a diagonal entry is not above 1e-15 in size.
std::optional<std::vector<double>> lowerTriangularInverse(const std::vector<double>& l, std::int64_t n);

}  // namespace DiscriminantAnalysis

}  // namespace zentra
