/*
 * Builds the text and result records for the linear mixed model fits. One part makes the blocked
 * record, with a row of missing numbers for each coefficient; the other turns estimates and
 * variances into tests and intervals. Neither fits anything, so the caller must supply estimates,
 * variances and degrees of freedom in the order of the names.
 */
#include "core/multilevel/linear_mixed_model_fit_support.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/multilevel/linear_mixed_model_internals.h"
#include "core/numerics/math_distributions.h"

namespace zentra::MultilevelModel::detail {

// A 64-bit integer needs at most 20 characters, so the buffer cannot run out. The conversion
// writes no terminating zero, hence the string is built from both ends of the range.
std::string integerText(std::int64_t value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

std::string slopeBlockedText(const std::string& slopeName) {
    return "No cluster has two or more different values of " + slopeName +
           ", so its random slope cannot be estimated.";
}

std::string slopeCautionText(const std::string& slopeName, std::int64_t varyingClusters) {
    return "Only " + integerText(varyingClusters) + " cluster(s) have two or more different values of " + slopeName +
           "; the random-slope variance is poorly determined.";
}

MultilevelResult blockedResult(const std::vector<std::string>& names, MultilevelEstimator estimator,
                               std::int64_t n, std::int64_t clusters, std::int64_t predictorCount,
                               AnalysisReadiness readiness, const char* message) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    MultilevelResult result;
    for (const auto& name : names)
        result.fixedEffects.push_back({name, nan, nan, nan, nan, nan, nan, std::nullopt});
    result.logLikelihood = nan;
    result.estimator = estimator;
    result.n = n;
    result.nClusters = clusters;
    result.predictorCount = predictorCount;
    result.converged = false;
    result.iterations = 0;
    readiness.status = AnalysisReadinessStatus::blocked;
    // Replaces the whole list, so issues already in the record passed in are dropped and the
    // blocking reason stands alone.
    readiness.issues = {{AnalysisReadinessStatus::blocked, message}};
    result.readiness = std::move(readiness);
    return result;
}

std::vector<MultilevelFixedEffect> fixedEffectRows(const std::vector<std::string>& names,
                                                   const std::vector<double>& beta,
                                                   const std::vector<double>& variances,
                                                   MultilevelDFMethod method,
                                                   double confidenceLevel, double containment,
                                                   const std::vector<double>* dfs) {
    // Keeps the tail probability away from 0 and 1, where the critical value would be infinite or
    // zero. A confidence level of 0.95 gives about 0.05, and a level of 1 gives 0.001.
    const double alpha = std::min(std::max(1.0 - confidenceLevel, 0.001), 0.999);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<MultilevelFixedEffect> rows;
    for (std::size_t j = 0; j < names.size(); ++j) {
        double v = variances[j];
        // Written as a negated test so that NaN is caught along with negative values. The standard
        // error is then 0, z is NaN and both interval bounds equal the estimate.
        if (!(v >= 0)) v = 0;
        const double se = std::sqrt(v);
        const double z = v > 0 ? beta[j] / se : nan;
        MultilevelFixedEffect row;
        row.name = names[j];
        row.estimate = beta[j];
        row.standardError = se;
        row.z = z;
        double critical = 0;
        if (method == MultilevelDFMethod::wald) {
            // The two-sided normal tail, with the normal distribution function written through
            // erf; z = 1.96 gives about 0.05.
            row.pValue = std::isfinite(z)
                             ? std::clamp(2.0 * (1.0 - 0.5 * (1.0 + std::erf(std::fabs(z) / 1.4142135623730951))), 0.0, 1.0)
                             : nan;
            critical = normalCritical(alpha);
        } else {
            double df = containment;
            // Per-coefficient values are used only if the method asks for them and they were
            // computed; otherwise containment stays. Values below 1 are raised to 1, so 0.4
            // becomes 1.
            if (method != MultilevelDFMethod::containment && dfs) df = std::max((*dfs)[j], 1.0);
            row.df = df;
            row.pValue = MathDistributions::studentTPValue(z, df);
            critical = MathDistributions::studentTCritical(alpha, df);
        }
        // Symmetric around the estimate: 2 with standard error 0.5 and critical value 1.96 gives
        // 1.02 to 2.98.
        row.lowerBound = beta[j] - critical * se;
        row.upperBound = beta[j] + critical * se;
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace zentra::MultilevelModel::detail
