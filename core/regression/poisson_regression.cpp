/*
 * Fits a log-link Poisson model to a count outcome and turns the fit into coefficient rows,
 * goodness-of-fit figures and a readiness verdict. Both public overloads check the name list,
 * build a listwise design and hand it to one shared routine, so optional and plain inputs get the
 * same arithmetic. That routine validates the counts, checks the number of rows, runs the
 * iterative fit and inverts the information matrix, in that order, and a failed step ends in a
 * blocked result with a message. Malformed input gives nullopt instead, so callers must tell the
 * two outcomes apart.
 */
#include "core/regression/poisson_regression.h"

#include "core/numerics/linear_algebra.h"
#include "core/numerics/math_distributions.h"
#include "core/numerics/multiple_imputation_pooling.h"
#include "core/regression/generalized_linear_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace zentra::PoissonRegressionTests {

namespace {

// Marks figures of a blocked result that were never computed, so that they cannot be mistaken for
// a real 0.
constexpr double kPoissonNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t kPoissonMaxIterations = 100;
constexpr double kPoissonTolerance = 1e-10;
// Lower bound for the fitted mean. It takes effect once the linear predictor falls below about
// -34.5, since exp(-34.5) is roughly 1e-15.
constexpr double kPoissonMuFloor = 1e-15;
// Compared with the sum of absolute coefficients, intercept included, and only after a fit has
// already failed to converge.
constexpr double kPoissonDivergedSum = 1e6;
constexpr double kPoissonOverdispersed = 1.5;
constexpr const char* kPoissonFittedMinimum =
    "a converged fit on count data, ideally 10+ cases per predictor with no strong overdispersion";
constexpr const char* kPoissonBlockedMinimum = "a converged fit on count data, ideally 10+ cases per predictor";

std::string poissonCount(std::int64_t value) { return std::to_string(value); }

// Two decimals, independent of the process locale.
std::string poissonTwoDecimals(double value) {
    char buffer[64];
    const auto out = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return std::string(buffer, out.ptr);
}

// Builds the result for data that was accepted but could not be fitted. The coefficient list stays
// empty and the three fit figures are NaN, so the defaulted operator== finds a blocked result
// unequal even to its own copy. One design column is the intercept, hence cols - 1 predictors.
PoissonRegressionResult poissonBlocked(const IRLS::ListwiseDesign& d, std::int64_t dfResidual,
                                       std::int64_t iterations, std::string message) {
    PoissonRegressionResult result;
    result.n = d.rows;
    result.predictorCount = d.cols - 1;
    result.logLikelihood = result.residualDeviance = result.dispersion = kPoissonNaN;
    result.residualDegreesOfFreedom = dfResidual;
    result.converged = false;
    result.iterations = iterations;
    result.readiness.status = AnalysisReadinessStatus::blocked;
    result.readiness.minimumRequired = kPoissonBlockedMinimum;
    result.readiness.totalRows = d.totalRows;
    result.readiness.validCases = d.rows;
    result.readiness.issues.push_back({AnalysisReadinessStatus::blocked, std::move(message)});
    return result;
}

// Picks the message for a fit that did not converge. Coefficient size is tested before the
// recorded ending, because a runaway fit may stop for several reasons and divergence explains more
// than the iteration limit or a singular matrix would.
std::string poissonFitFailure(const OptimizerResult& fit) {
    double sum = 0.0;
    for (double b : fit.coefficients) sum += std::abs(b);
    // An infinite sum passes this test and counts as divergence. A NaN sum fails the comparison
    // and falls through to the switch.
    if (sum > kPoissonDivergedSum) {
        return "The fit diverged (a linear combination of predictors drives the fitted rate to extremes). "
               "Poisson coefficients cannot be estimated.";
    }
    switch (fit.ending) {
        case OptimizerEnding::iterationLimit:
            return "The fit did not converge within the iteration budget. The estimates are not reliable; check "
                   "for near-collinear predictors or extreme values.";
        case OptimizerEnding::singularInformation:
            return "The information matrix is singular, so unique coefficients cannot be estimated. Remove or "
                   "combine redundant predictors.";
        // The caller asks for a message only when the fit has not converged, so that case is here
        // to complete the switch and shares the general text.
        case OptimizerEnding::converged:
        case OptimizerEnding::nonFiniteValue:
            break;
    }
    return "The fit produced non-finite values and could not converge. Check the data for extreme values.";
}

// Does the work behind both overloads. Here p counts coefficients with the intercept and k counts
// predictors without it; degrees of freedom use p, while the cases-per-predictor rule uses k.
std::optional<PoissonRegressionResult> poissonFit(const IRLS::ListwiseDesign& d,
                                                  const std::vector<std::string>& names, double confidenceLevel) {
    const std::int64_t n = d.rows;
    const std::int64_t k = d.cols - 1;
    const std::int64_t p = d.cols;

    // An infinite value is no count either (it would pass a rounding test).
    for (double y : d.response) {
        // NaN and infinity fail isfinite, -1 fails the sign test and 2.5 fails because it rounds
        // to 3. Zero is a valid count.
        if (!(std::isfinite(y) && y >= 0.0 && y == std::round(y))) {
            // The outcome is checked before the row count, so n may still be below p here. With 2
            // rows and 3 coefficients the clamp reports 0 degrees of freedom, not -1.
            return poissonBlocked(d, std::max<std::int64_t>(n - p, 0), 0,
                                  "The outcome contains values that are not non-negative whole counts. Poisson "
                                  "regression needs a count outcome (0, 1, 2, ...).");
        }
    }
    // At least one residual degree of freedom is needed, because the dispersion divides by n - p.
    // Two predictors give p = 3, so 3 rows are blocked and 4 go on.
    if (n <= p) {
        return poissonBlocked(d, 0, 0,
                              "There are not enough complete cases (" + poissonCount(n) + ") to estimate " +
                                  poissonCount(p) + " coefficient(s).");
    }

    const GLMLink link = GLMLink::log();
    const OptimizerResult fit = IRLS::fit(d.design, n, p, d.response, link, kPoissonMaxIterations, kPoissonTolerance);
    if (!fit.converged()) return poissonBlocked(d, n - p, fit.iterations, poissonFitFailure(fit));

    const auto& b = fit.coefficients;
    // The information matrix is rebuilt at the final coefficients. Its inverse is their covariance
    // matrix, whose diagonal supplies the variances for the Wald figures below, so a fit without
    // an inverse is reported as blocked even though it converged.
    const auto inverse = LinearAlgebra::invert(IRLS::information(d.design, n, p, b, link), p);
    if (!inverse) {
        return poissonBlocked(d, n - p, fit.iterations,
                              "The information matrix is singular at the fitted estimates, so standard errors "
                              "cannot be computed. Check for redundant predictors.");
    }

    PoissonRegressionResult result;
    result.n = n;
    result.predictorCount = k;
    result.residualDegreesOfFreedom = n - p;
    result.converged = true;
    result.iterations = fit.iterations;

    const auto pc = static_cast<std::size_t>(p);
    double logLikelihood = 0.0, deviance = 0.0;
    for (std::int64_t i = 0; i < n; ++i) {
        const auto row = static_cast<std::size_t>(i);
        double eta = 0.0;
        // The design is stored row by row with the intercept first. With 3 columns, row 2 starts
        // at index 6.
        for (std::size_t j = 0; j < pc; ++j) eta += d.design[row * pc + j] * b[j];
        // For a very negative eta, exp underflows to 0, and the logarithm of y / mu would then be
        // infinite for a positive count.
        const double mu = std::max(std::exp(eta), kPoissonMuFloor);
        const double y = d.response[row];
        // Loader's saddle-point form: y ln mu - mu - ln y! cancels to nothing for large counts
        // (near 1e15 not one digit of the sum is left), while the half deviance y ln(y/mu) - (y - mu)
        // is summed as a series where y is near mu.
        logLikelihood += MathDistributions::poissonLogProbability(y, mu);
        deviance += MathDistributions::poissonDevianceTerm(y, mu);
    }
    result.logLikelihood = logLikelihood;
    // The loop sums half deviances, so the factor 2 is applied once here. For y = 2 and mu = 1 the
    // half term is 2 ln 2 - 1 = 0.386, which adds 0.773 to the deviance.
    result.residualDeviance = 2.0 * deviance;
    result.dispersion = result.residualDeviance / static_cast<double>(result.residualDegreesOfFreedom);

    // The helper is given the share outside the interval: a level of 0.95 is passed on as 0.05.
    const double zStar = MultipleImputation::normalCritical(1.0 - confidenceLevel);
    for (std::size_t j = 0; j < pc; ++j) {
        PoissonCoefficient row;
        // Names cover predictors only, so they lag the coefficients by one. The length check in
        // the public overloads is what keeps this index in range.
        row.name = j == 0 ? "Intercept" : names[j - 1];
        row.estimate = b[j];
        const WaldFigures wald = waldFigures(row.estimate, (*inverse)[j * pc + j], zStar);
        row.standardError = wald.standardError;
        row.z = wald.z;
        row.pValue = wald.pValue;
        row.lowerBound = wald.lowerBound;
        row.upperBound = wald.upperBound;
        // Exponentiating turns a log-rate difference into a ratio: an estimate of 0.693 means the
        // rate doubles per unit of the predictor. exp is increasing, so the bounds keep their
        // order, but the interval is no longer symmetric around the ratio.
        row.rateRatio = std::exp(row.estimate);
        row.rateRatioLowerBound = std::exp(wald.lowerBound);
        row.rateRatioUpperBound = std::exp(wald.upperBound);
        result.coefficients.push_back(std::move(row));
    }

    auto& readiness = result.readiness;
    readiness.minimumRequired = kPoissonFittedMinimum;
    readiness.totalRows = d.totalRows;
    readiness.validCases = n;
    const auto caution = [&](std::string message) {
        readiness.issues.push_back({AnalysisReadinessStatus::caution, std::move(message)});
    };
    // Real division keeps the boundary exact: 49 cases for 5 predictors give 9.8 and a caution, 50
    // give 10 and none.
    if (static_cast<double>(n) / static_cast<double>(k) < 10.0) {
        caution("There are fewer than 10 cases per predictor (" + poissonCount(n) + " cases, " + poissonCount(k) +
                " predictor(s)). Estimates may be unstable; treat this as exploratory.");
    }
    if (std::isfinite(result.dispersion) && result.dispersion > kPoissonOverdispersed) {
        caution("The residual deviance per degree of freedom is " + poissonTwoDecimals(result.dispersion) +
                ", which is well above 1. This signals overdispersion (the variance exceeds the mean). Poisson "
                "standard errors are likely too small here; consider a negative binomial or quasi-Poisson model.");
    }
    if (d.totalRows - n >= 1) {
        caution(poissonCount(d.totalRows - n) +
                " row(s) were dropped by listwise deletion because the outcome or a predictor was missing.");
    }
    // Must come after the last caution, because the status is read off the list of issues.
    readiness.status = readiness.issues.empty() ? AnalysisReadinessStatus::ready : AnalysisReadinessStatus::caution;
    return result;
}

}  // namespace

std::optional<PoissonRegressionResult> poisson(const std::vector<std::vector<std::optional<double>>>& predictors,
                                               const std::vector<std::string>& predictorNames,
                                               std::span<const std::optional<double>> outcome,
                                               double confidenceLevel) {
    // Checked before the design is built, since names are later looked up by coefficient position
    // without another check.
    if (predictorNames.size() != predictors.size()) return std::nullopt;
    const auto design = IRLS::listwiseDesign(predictors, outcome);
    if (!design) return std::nullopt;
    return poissonFit(*design, predictorNames, confidenceLevel);
}

std::optional<PoissonRegressionResult> poisson(const std::vector<std::vector<double>>& predictors,
                                               const std::vector<std::string>& predictorNames,
                                               std::span<const double> outcome, double confidenceLevel) {
    if (predictorNames.size() != predictors.size()) return std::nullopt;
    const auto design = IRLS::listwiseDesign(predictors, outcome);
    if (!design) return std::nullopt;
    return poissonFit(*design, predictorNames, confidenceLevel);
}

}  // namespace zentra::PoissonRegressionTests
