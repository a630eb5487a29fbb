#pragma once

// Canonical correlation of two variable sets: both within-set covariance matrices are whitened
// by their Cholesky factors, the whitened cross-covariance product is eigen-decomposed, and each
// canonical function gets its correlation, raw coefficients for both sets (variates of unit
// variance) and the dimension-reduction test (Wilks' lambda of this and later functions with
// Bartlett's chi-square). Rows missing any value, or holding a non-finite one, are left out.

#include "core/model/analysis_readiness.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zentra {

struct CanonicalFunction {
    double canonicalCorrelation = 0.0;
    double eigenvalue = 0.0;
    double wilksLambda = 0.0;  // at least 1e-300
    double chiSquare = 0.0;
    double degreesOfFreedom = 0.0;
    double pValue = 0.0;  // NaN below one degree of freedom

    bool operator==(const CanonicalFunction&) const = default;
};

struct CanonicalCorrelationResult {
    std::vector<std::string> namesX;
    std::vector<std::string> namesY;
    std::int64_t pCount = 0;
    std::int64_t qCount = 0;
    std::int64_t casesUsed = 0;
    std::int64_t functionCount = 0;  // min(p, q), also when blocked
    std::vector<double> canonicalCorrelations;
    std::vector<double> eigenvalues;
    std::vector<std::vector<double>> coefficientsX;  // p rows of k; empty when blocked
    std::vector<std::vector<double>> coefficientsY;  // q rows of k
    std::vector<CanonicalFunction> functions;
    std::optional<AnalysisReadiness> readiness;

    bool operator==(const CanonicalCorrelationResult&) const = default;
};

namespace CanonicalCorrelation {

// Nothing for malformed input (an empty set, names of the wrong length, an empty first X column,
// columns of another length) or when no row is complete; a blocked result when the complete rows
// are too few or a covariance matrix cannot be whitened.
std::optional<CanonicalCorrelationResult> analyze(const std::vector<std::vector<std::optional<double>>>& setX,
                                                  const std::vector<std::string>& namesX,
                                                  const std::vector<std::vector<std::optional<double>>>& setY,
                                                  const std::vector<std::string>& namesY);

}  // namespace CanonicalCorrelation

}  // namespace zentra
