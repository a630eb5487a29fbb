/*
 * Fits a weighted logistic or Poisson regression and reports design-based standard errors, tests
 * and intervals. fit() drops incomplete rows, checks the outcome coding and the design, then
 * repeats a weighted least-squares solve until the coefficients settle. The last solve supplies
 * the bread of the sandwich, and per-row scores summed by PSU supply the meat. Arrays built after
 * the case filter are indexed by kept row, with cases.rows leading back to the caller's rows.
 * Inconsistent shapes return nothing; later failures return a blocked result that carries the
 * counts but no coefficients.
 */
#include "core/survey/survey_glm.h"

#include "core/numerics/linear_algebra.h"
#include "core/numerics/math_distributions.h"
#include "core/survey/survey_cases.h"
#include "core/survey/survey_variance.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zentra {

std::string_view displayName(SurveyGLMFamily family) {
    return family == SurveyGLMFamily::logistic ? "Weighted logistic" : "Weighted Poisson";
}

namespace SurveyGLM {

namespace {

constexpr double kGlmNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t kGlmMaxIterations = 50;
constexpr double kGlmTolerance = 1e-10;
constexpr const char* kGlmNotConverged =
    "The weighted fit did not converge. This often signals separation, collinearity, or extreme values.";
constexpr const char* kGlmSingular =
    "The information matrix is singular at the fitted estimates; standard errors cannot be computed.";

struct GlmMoments {
    double mu = 0.0;
    double v = 0.0;
};

// Both families use their canonical link, where the variance v is also the derivative of the mean,
// so one number serves as working weight and as divisor in the working response. At eta = 0
// logistic gives 0.5 and 0.25, Poisson 1 and 1. For a large eta the logistic mean rounds to 1 and
// v to 0, which fit() treats as non-convergence.
GlmMoments glmMoments(SurveyGLMFamily family, double eta) {
    if (family == SurveyGLMFamily::logistic) {
        const double mu = 1.0 / (1.0 + std::exp(-eta));
        return {mu, mu * (1.0 - mu)};
    }
    const double mu = std::exp(eta);
    return {mu, mu};
}

}  // namespace

std::optional<SurveyGLMResult> fit(SurveyGLMFamily family, const std::vector<std::vector<std::optional<double>>>& predictors,
                                   const std::vector<std::string>& predictorNames,
                                   const std::vector<std::optional<double>>& outcome,
                                   const std::vector<std::optional<double>>& weights,
                                   const std::optional<std::vector<std::string>>& strata,
                                   const std::optional<std::vector<std::string>>& clusters, double confidenceLevel) {
    const std::size_t total = outcome.size();
    if (predictors.empty() || predictorNames.size() != predictors.size()) return std::nullopt;
    for (const auto& column : predictors)
        if (column.size() != total) return std::nullopt;
    if (weights.size() != total || (strata && strata->size() != total) || (clusters && clusters->size() != total))
        return std::nullopt;
    const auto finite = [](const std::optional<double>& v) { return v && std::isfinite(*v); };
    const SurveyCases::KeptCases cases = SurveyCases::keepCases(weights, strata, clusters, [&](std::size_t i) {
        if (!finite(outcome[i])) return false;
        for (const auto& column : predictors)
            if (!finite(column[i])) return false;
        return true;
    });
    const std::int64_t n = cases.size();
    const auto p = static_cast<std::int64_t>(predictors.size());
    const std::int64_t k = p + 1;

    SurveyGLMResult result;
    result.family = std::string(displayName(family));
    result.validN = n;
    result.totalN = static_cast<std::int64_t>(total);
    result.predictorCount = p;
    // Copies the result as filled so far, so a blocked answer still reports the family and case
    // counts. Coefficients are added after the last blocking return, which keeps them empty here.
    const auto blocked = [&](std::string message, std::int64_t iterations) {
        SurveyGLMResult out = result;
        out.iterations = iterations;
        out.readiness = AnalysisReadiness{AnalysisReadinessStatus::blocked,
                                          "positive weights; a converged fit; valid outcome coding", result.totalN, n,
                                          std::nullopt, {{AnalysisReadinessStatus::blocked, std::move(message)}}};
        return out;
    };
    // k counts the intercept, so two predictors give k = 3 and need at least 4 complete cases.
    if (n <= k)
        return blocked("Not enough complete cases (" + std::to_string(n) + ") to estimate " + std::to_string(k) +
                           " coefficients.",
                       0);

    const auto nn = static_cast<std::size_t>(n);
    const auto kk = static_cast<std::size_t>(k);
    std::vector<double> y(nn);
    for (std::size_t i = 0; i < nn; ++i) y[i] = *outcome[static_cast<std::size_t>(cases.rows[i])];
    if (family == SurveyGLMFamily::logistic) {
        if (!std::all_of(y.begin(), y.end(), [](double v) { return v == 0.0 || v == 1.0; }))
            return blocked("Logistic needs a 0/1 outcome.", 0);
        double ones = 0.0;
        for (const double v : y) ones += v;
        if (ones == 0.0 || ones == static_cast<double>(n))
            return blocked("The outcome has only one level present; both 0 and 1 must occur.", 0);
    } else if (!std::all_of(y.begin(), y.end(), [](double v) { return v >= 0.0 && v == std::round(v); })) {
        // Counts that are all zero pass this check. From b = 0 the intercept then drops by about 1
        // per iteration, so the change stays above the tolerance and the fit ends as not
        // converged.
        return blocked("Poisson needs a non-negative integer count outcome.", 0);
    }
    if (cases.blocked || SurveyLayout::hasBlockingIssue(cases.issues)) {
        for (const AnalysisReadinessIssue& issue : cases.issues)
            if (issue.status == AnalysisReadinessStatus::blocked) return blocked(issue.message, 0);
    }

    const std::vector<double>& w = cases.design.weights;
    std::vector<double> x(nn * kk);
    for (std::size_t i = 0; i < nn; ++i) {
        const auto row = static_cast<std::size_t>(cases.rows[i]);
        x[i * kk] = 1.0;
        for (std::size_t j = 0; j < predictors.size(); ++j) x[i * kk + j + 1] = *predictors[j][row];
    }

    std::vector<double> b(kk, 0.0);
    std::vector<double> mu(nn);
    std::vector<double> workingWeight(nn);
    std::vector<double> scaled(nn * kk);
    std::vector<double> z(nn);
    std::int64_t t = 1;
    std::optional<LinearAlgebra::QRFactorization> lastQr;
    // Each pass linearises the model at the current b, solves for the next b and compares the two.
    // t starts at 1 and is not advanced on the converging pass, so it equals the number of solves,
    // at most 50.
    for (;; ++t) {
        for (std::size_t i = 0; i < nn; ++i) {
            double eta = 0.0;
            for (std::size_t j = 0; j < kk; ++j) eta += x[i * kk + j] * b[j];
            const GlmMoments m = glmMoments(family, eta);
            // Stops before the division by v below: a fitted mean at its limit or an overflowing
            // exponential would put infinity or NaN into the solve.
            if (!std::isfinite(m.mu) || !(m.v > 0.0)) return blocked(kGlmNotConverged, t);
            mu[i] = m.mu;
            workingWeight[i] = w[i] * m.v;
            const double root = std::sqrt(workingWeight[i]);
            // Scaling the working response and the row by sqrt(W) turns the weighted problem into
            // ordinary least squares. For logistic with b = 0, weight 1 and y = 1, root is 0.5,
            // the working response is 0 + 0.5 / 0.25 = 2, and z is 1.
            z[i] = root * (eta + (y[i] - m.mu) / m.v);
            for (std::size_t j = 0; j < kk; ++j) scaled[i * kk + j] = root * x[i * kk + j];
        }
        auto qr = LinearAlgebra::qrDecompose(scaled, n, k);
        if (!qr) return blocked(kGlmNotConverged, t);
        const auto next = LinearAlgebra::solveUpperTriangular(qr->r, k, qr->qtb(z));
        if (!next) return blocked(kGlmNotConverged, t);
        double delta = 0.0;
        for (std::size_t j = 0; j < kk; ++j) {
            if (!std::isfinite((*next)[j])) return blocked(kGlmNotConverged, t);
            delta = std::max(delta, std::fabs((*next)[j] - b[j]));
        }
        b = *next;
        if (delta < kGlmTolerance) {
            // R'R equals X'WX, so the factor already holds what the bread needs and no further
            // decomposition is made. The stored means belong to the b before this final update,
            // which differs by less than 1e-10 per coefficient.
            lastQr = std::move(qr);
            break;
        }
        if (t == kGlmMaxIterations) return blocked(kGlmNotConverged, t);
    }

    // The bread and the scores use the working weights and means of the last iteration, whose
    // factorisation of diag(sqrt(W)) X is the one that iteration made.
    const auto bread = LinearAlgebra::covarianceFactorFromR(lastQr->r, k);
    if (!bread) return blocked(kGlmSingular, t);
    std::vector<double> u(nn * kk);
    for (std::size_t i = 0; i < nn; ++i) {
        // Row i's contribution to the score equations. With the canonical link v cancels, leaving
        // the sampling weight times the residual times x, so w is used here and not workingWeight.
        const double r = w[i] * (y[i] - mu[i]);
        for (std::size_t j = 0; j < kk; ++j) u[i * kk + j] = r * x[i * kk + j];
    }
    const std::vector<double> meat = SurveyLayout::scoreCovariance(u, k, cases.layout);
    const std::vector<double> v = SurveyVariance::sandwich(*bread, meat, k);

    const std::int64_t df = SurveyLayout::designDegreesOfFreedom(cases.design, cases.layout);
    const double dRef = static_cast<double>(std::max<std::int64_t>(df, 1));
    const double crit = MathDistributions::studentTCritical(1.0 - confidenceLevel, dRef);
    for (std::size_t j = 0; j < kk; ++j) {
        SurveyGLMCoefficient c;
        c.name = j == 0 ? "Intercept" : predictorNames[j - 1];
        c.estimate = b[j];
        const double variance = v[j * kk + j];
        // A zero variance arises, for example, when no stratum has two PSUs, because the meat is
        // then all zeros. NaN also fails this test. Either way z and the p-value are NaN and the
        // standard error is 0.
        if (variance > 0.0) {
            c.standardError = std::sqrt(variance);
            c.z = c.estimate / c.standardError;
        } else {
            c.standardError = 0.0;
            c.z = kGlmNaN;
        }
        if (std::isnan(c.z)) c.pValue = kGlmNaN;
        else if (std::isinf(c.z)) c.pValue = 0.0;
        else c.pValue = std::clamp(2.0 * (1.0 - MathDistributions::studentTCDF(std::fabs(c.z), dRef)), 0.0, 1.0);
        const double half = std::isfinite(crit) ? crit * c.standardError : kGlmNaN;
        c.lowerBound = c.estimate - half;
        c.upperBound = c.estimate + half;
        // The endpoints are exponentiated, not the standard error, so the ratio's interval is
        // asymmetric: 0.7 with half-width 0.2 gives 2.01 with bounds 1.65 and 2.46.
        c.expEstimate = std::exp(c.estimate);
        c.expLowerBound = std::exp(c.lowerBound);
        c.expUpperBound = std::exp(c.upperBound);
        result.coefficients.push_back(std::move(c));
    }
    result.sumOfWeights = cases.sumOfWeights();
    result.designDegreesOfFreedom = df;
    result.converged = true;
    result.iterations = t;
    result.varianceMethod =
        cases.hasStructure ? DesignVarianceMethod::taylorLinearization : DesignVarianceMethod::naiveWeighted;
    std::vector<AnalysisReadinessIssue> issues = cases.issues;
    if (cases.hasStructure) {
        if (df < 15)
            issues.push_back({AnalysisReadinessStatus::caution,
                              "Design degrees of freedom is " + std::to_string(df) +
                                  "; coefficient tests rely on a small-df t reference."});
    } else {
        issues.push_back({AnalysisReadinessStatus::caution,
                          "No strata or clusters were supplied, so standard errors use the weighted robust "
                          "(Huber-White) sandwich. Supply strata and cluster ids for fully design-based variance."});
    }
    // Braced initialisers are evaluated left to right, so statusOf() reads issues before the last
    // element moves it away. Keep the braces and this order.
    result.readiness = AnalysisReadiness{
        SurveyLayout::statusOf(issues),
        "positive weights; a converged fit; at least two PSUs per stratum for design-based variance", result.totalN, n,
        cases.usableGroups(), std::move(issues)};
    return result;
}

}  // namespace SurveyGLM

}  // namespace zentra
