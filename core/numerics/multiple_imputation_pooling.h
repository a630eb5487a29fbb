#pragma once

// Rubin's rules for one scalar estimated in each of m completed (imputed) data sets: the pooled
// estimate, its within-, between- and total variance, the classic degrees of freedom and the
// fraction of missing information.

#include "core/model/analysis_readiness.h"

#include <cstdint>
#include <optional>
#include <span>

namespace zentra {

struct PooledEstimate {
    double estimate = 0.0;          // mean of the m estimates
    double withinVariance = 0.0;    // mean of the m variances
    double betweenVariance = 0.0;   // variance of the estimates (divisor m - 1)
    double totalVariance = 0.0;     // within + (1 + 1/m) between
    double standardError = 0.0;     // sqrt(total), 0 when total is not above 0
    double degreesOfFreedom = 0.0;  // +inf when the estimates agree exactly
    double confidenceIntervalLower = 0.0;
    double confidenceIntervalUpper = 0.0;
    double fractionMissingInfo = 0.0;
    std::int64_t m = 0;
    // Blocked, with every figure above NaN, when an imputed data set gave no finite estimate or
    // variance: Rubin's rules have nothing to combine from it.
    AnalysisReadiness readiness;

    bool operator==(const PooledEstimate&) const = default;
};

namespace MultipleImputation {

// Nothing for fewer than 2 estimates or a variance list of another length; a blocked estimate when
// one of them is not finite. The interval uses the Student critical value on the pooled degrees
// of freedom, the normal one when they are infinite; its ends are NaN for a confidence level
// outside (0, 1).
std::optional<PooledEstimate> pool(std::span<const double> estimates, std::span<const double> variances,
                                   double confidenceLevel);

// The c > 0 with P(|Z| >= c) = twoTailedAlpha for a standard normal Z; NaN unless 0 < alpha < 1.
double normalCritical(double twoTailedAlpha);

}  // namespace MultipleImputation

}  // namespace zentra
