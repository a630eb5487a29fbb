/*
 * Averages the per-data-set estimates and variances, then widens the average variance by the
 * spread between the estimates, so the uncertainty of imputing reaches the standard error. Input
 * that cannot be paired returns nothing and non-finite input returns blocked, both before any
 * averaging. The relative size of the two variance parts sets the degrees of freedom, which decide
 * whether the interval's multiplier comes from Student's t or from the bisection in
 * normalCritical.
 */
#include "core/numerics/multiple_imputation_pooling.h"

#include "core/numerics/math_distributions.h"

#include <cmath>
#include <limits>

namespace zentra::MultipleImputation {

namespace {

constexpr const char* kPoolingMinimum = "a finite estimate and variance from each of 2+ imputed data sets";

}  // namespace

double normalCritical(double twoTailedAlpha) {
    // The negated form also rejects a NaN alpha, which fails both comparisons.
    if (!(twoTailedAlpha > 0 && twoTailedAlpha < 1)) return std::numeric_limits<double>::quiet_NaN();
    // Bisects for Phi(c) = 1 - alpha/2: alpha 0.05 gives the target 0.975 and c near 1.96.
    const double target = 1.0 - twoTailedAlpha / 2.0;
    double lo = 0.0, hi = 40.0;
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2.0;
        const double phi = 0.5 * (1.0 + std::erf(mid / std::sqrt(2.0)));
        (phi < target ? lo : hi) = mid;
    }
    return (lo + hi) / 2.0;
}

std::optional<PooledEstimate> pool(std::span<const double> estimates, std::span<const double> variances,
                                   double confidenceLevel) {
    const std::size_t count = estimates.size();
    if (count < 2 || variances.size() != count) return std::nullopt;
    PooledEstimate out;
    out.m = static_cast<std::int64_t>(count);
    // The readiness counts imputed data sets: all of them, and those with finite figures.
    out.readiness.minimumRequired = kPoolingMinimum;
    out.readiness.totalRows = out.m;
    for (std::size_t i = 0; i < count; ++i)
        if (std::isfinite(estimates[i]) && std::isfinite(variances[i])) ++out.readiness.validCases;
    if (out.readiness.validCases < out.m) {
        // A NaN would otherwise pass every "> 0" test as false and leave SE 0 and df infinite.
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        out.estimate = out.withinVariance = out.betweenVariance = out.totalVariance = out.standardError = nan;
        out.degreesOfFreedom = out.confidenceIntervalLower = out.confidenceIntervalUpper = out.fractionMissingInfo = nan;
        out.readiness.status = AnalysisReadinessStatus::blocked;
        out.readiness.issues.push_back(
            {AnalysisReadinessStatus::blocked, "Pooling needs a finite estimate and variance from every imputed data set."});
        return out;
    }
    const auto m = static_cast<double>(count);
    double qBar = 0, uBar = 0;
    for (std::size_t i = 0; i < count; ++i) {
        qBar += estimates[i];
        uBar += variances[i];
    }
    qBar /= m;
    uBar /= m;
    double b = 0;
    for (double q : estimates) b += (q - qBar) * (q - qBar);
    b /= m - 1.0;
    // Estimates 1, 2, 3 with variances of 0.5 give b = 1, inflated = 4/3 and t = 1.833; below,
    // ratio is 1.375, the degrees of freedom 2 * 1.375^2 = 3.78 and the missing fraction 0.727.
    const double inflated = (1.0 + 1.0 / m) * b;
    const double t = uBar + inflated;

    out.estimate = qBar;
    out.withinVariance = uBar;
    out.betweenVariance = b;
    out.totalVariance = t;
    out.standardError = t > 0 ? std::sqrt(t) : 0.0;
    // With no spread between the estimates the ratio would divide by zero; the other branch sets
    // its limit, infinity, directly.
    if (inflated > 0) {
        const double ratio = 1.0 + uBar / inflated;
        out.degreesOfFreedom = (m - 1.0) * ratio * ratio;
        out.fractionMissingInfo = inflated / t;
    } else {
        out.degreesOfFreedom = std::numeric_limits<double>::infinity();
        out.fractionMissingInfo = 0.0;
    }
    const double alpha = 1.0 - confidenceLevel;
    const double c = std::isfinite(out.degreesOfFreedom)
                         ? MathDistributions::studentTCritical(alpha, out.degreesOfFreedom)
                         : normalCritical(alpha);
    // An unusable critical value spoils only the interval ends; the estimate and standard error
    // stay valid.
    const double half = std::isfinite(c) ? out.standardError * c : std::numeric_limits<double>::quiet_NaN();
    out.confidenceIntervalLower = qBar - half;
    out.confidenceIntervalUpper = qBar + half;
    return out;
}

}  // namespace zentra::MultipleImputation
