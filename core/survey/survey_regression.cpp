/*
 * Fits a weighted linear regression with design-based standard errors and reuses it to compare two
 * group means. weightedLeastSquares keeps complete cases, solves the square-root-weighted problem
 * by QR, then builds the sandwich variance from unscaled rows and residuals. compareTwoGroups
 * recasts its question as a regression on a 0/1 indicator and reads both means off the intercept
 * and slope. Rows stay aligned with the caller's input until the case filter runs, and after it
 * everything follows the kept-case order.
 */
#include "core/survey/survey_regression.h"

#include "core/numerics/linear_algebra.h"
#include "core/numerics/math_distributions.h"
#include "core/survey/survey_cases.h"
#include "core/survey/survey_variance.h"

#include <cmath>
#include <limits>

namespace zentra {

namespace SurveyRegression {

namespace {

constexpr double kRegressionNaN = std::numeric_limits<double>::quiet_NaN();

// The coefficient list stays empty, which compareTwoGroups relies on to recognise a fit it cannot
// use. R-squared is NaN so that it cannot be read as a real zero.
SurveyRegressionResult blockedRegression(std::int64_t n, std::int64_t total, std::int64_t k,
                                         std::vector<AnalysisReadinessIssue> issues) {
    SurveyRegressionResult result;
    result.validN = n;
    result.totalN = total;
    result.predictorCount = k;
    result.weightedRSquared = kRegressionNaN;
    result.readiness = AnalysisReadiness{AnalysisReadinessStatus::blocked,
                                         "positive weights; more cases than coefficients; non-collinear predictors",
                                         total, n, std::nullopt, std::move(issues)};
    return result;
}

}  // namespace

// Returns nothing for mismatched shapes, no predictors or too few cases, and a blocked result for
// an invalid design or collinear predictors.
std::optional<SurveyRegressionResult> weightedLeastSquares(
    const std::vector<std::vector<std::optional<double>>>& predictors, const std::vector<std::string>& predictorNames,
    const std::vector<std::optional<double>>& outcome, const std::vector<std::optional<double>>& weights,
    const std::optional<std::vector<std::string>>& strata, const std::optional<std::vector<std::string>>& clusters,
    double confidenceLevel) {
    const auto k = static_cast<std::int64_t>(predictors.size());
    const std::size_t total = outcome.size();
    if (k < 1 || predictorNames.size() != predictors.size()) return std::nullopt;
    for (const auto& column : predictors)
        if (column.size() != total) return std::nullopt;
    if (weights.size() != total || (strata && strata->size() != total) || (clusters && clusters->size() != total))
        return std::nullopt;
    const auto finite = [](const std::optional<double>& v) { return v && std::isfinite(*v); };
    // NaN and infinite values count as missing, so one bad predictor value removes the whole case.
    const SurveyCases::KeptCases cases = SurveyCases::keepCases(weights, strata, clusters, [&](std::size_t i) {
        if (!finite(outcome[i])) return false;
        for (const auto& column : predictors)
            if (!finite(column[i])) return false;
        return true;
    });
    const std::int64_t n = cases.size();
    const std::int64_t p = k + 1;
    // p includes the intercept, so two predictors need at least 4 kept cases. This leaves at least
    // one more row than columns for the QR step.
    if (n <= p) return std::nullopt;
    const auto totalN = static_cast<std::int64_t>(total);
    if (cases.blocked || SurveyLayout::hasBlockingIssue(cases.issues))
        return blockedRegression(n, totalN, k, cases.issues);

    const auto nn = static_cast<std::size_t>(n);
    const auto pp = static_cast<std::size_t>(p);
    const std::vector<double>& w = cases.design.weights;
    // Two versions are kept: xw and yw are scaled for solving, while x and y stay on the original
    // scale for residuals and scores.
    std::vector<double> x(nn * pp);
    std::vector<double> y(nn);
    std::vector<double> xw(nn * pp);
    std::vector<double> yw(nn);
    for (std::size_t i = 0; i < nn; ++i) {
        const auto row = static_cast<std::size_t>(cases.rows[i]);
        // Ordinary least squares on rows scaled by the root minimises the weighted sum of squares:
        // with weight 4 the row is doubled and its squared error counts 4 times.
        const double root = std::sqrt(w[i]);
        x[i * pp] = 1.0;
        for (std::size_t j = 0; j < predictors.size(); ++j) x[i * pp + j + 1] = *predictors[j][row];
        y[i] = *outcome[row];
        for (std::size_t j = 0; j < pp; ++j) xw[i * pp + j] = root * x[i * pp + j];
        yw[i] = root * y[i];
    }
    // Shared by the three steps that can fail on a rank-deficient matrix: the decomposition, the
    // back substitution and the variance factor.
    const auto collinear = [&] {
        return blockedRegression(n, totalN, k,
                                 {{AnalysisReadinessStatus::blocked,
                                   "The predictors are perfectly collinear under the weights, so unique coefficients "
                                   "cannot be estimated. Remove or combine redundant predictors."}});
    };
    const auto qr = LinearAlgebra::qrDecompose(xw, n, p);
    if (!qr) return collinear();
    // Solves R beta = Q'yw by back substitution, without forming X'WX, whose condition number is
    // the square of that of xw.
    const auto beta = LinearAlgebra::solveUpperTriangular(qr->r, p, qr->qtb(yw));
    if (!beta) return collinear();
    // R'R equals X'WX, so the outer factor of the sandwich can be had from R alone.
    const auto bread = LinearAlgebra::covarianceFactorFromR(qr->r, p);
    if (!bread) return collinear();

    std::vector<double> residual(nn);
    std::vector<double> u(nn * pp);
    for (std::size_t i = 0; i < nn; ++i) {
        double fitted = 0.0;
        for (std::size_t j = 0; j < pp; ++j) fitted += x[i * pp + j] * (*beta)[j];
        residual[i] = y[i] - fitted;
        // The score takes the full weight once, with unscaled residual and predictor: weight 2,
        // residual 3 and x = 5 give 30. Using xw here as well would count part of the weight
        // twice.
        for (std::size_t j = 0; j < pp; ++j) u[i * pp + j] = w[i] * residual[i] * x[i * pp + j];
    }
    const std::vector<double> meat = SurveyLayout::scoreCovariance(u, p, cases.layout);
    const std::vector<double> v = SurveyVariance::sandwich(*bread, meat, p);

    const std::int64_t d = SurveyLayout::designDegreesOfFreedom(cases.design, cases.layout);
    // The t distribution needs at least 1 degree of freedom. The result and the small-df caution
    // use the unclamped d.
    const double dRef = static_cast<double>(d > 0 ? d : 1);
    const double crit = MathDistributions::studentTCritical(1.0 - confidenceLevel, dRef);

    double sumW = 0.0;
    double sumWY = 0.0;
    for (std::size_t i = 0; i < nn; ++i) {
        sumW += w[i];
        sumWY += w[i] * y[i];
    }
    const double meanY = sumW > 0.0 ? sumWY / sumW : 0.0;
    double sst = 0.0;
    double sse = 0.0;
    for (std::size_t i = 0; i < nn; ++i) {
        // Both sums of squares are weighted, and the total is taken about the weighted mean so
        // that it matches the fitted intercept. With sst = 200 and sse = 50, R-squared is 0.75; a
        // constant outcome gives sst = 0 and NaN.
        sst += w[i] * (y[i] - meanY) * (y[i] - meanY);
        sse += w[i] * residual[i] * residual[i];
    }

    SurveyRegressionResult result;
    for (std::size_t j = 0; j < pp; ++j) {
        RegressionCoefficient c;
        // Column 0 is the constant, so predictor names lag the coefficients by one.
        c.name = j == 0 ? "Intercept" : predictorNames[j - 1];
        c.estimate = (*beta)[j];
        const double variance = v[j * pp + j];
        if (variance > 0.0) {
            c.standardError = std::sqrt(variance);
            c.t = c.estimate / c.standardError;
            c.pValue = MathDistributions::studentTPValue(c.t, dRef);
        } else {
            // With a zero standard error the test is undefined, but a finite critical value still
            // gives bounds, both equal to the estimate.
            c.standardError = 0.0;
            c.t = kRegressionNaN;
            c.pValue = kRegressionNaN;
        }
        if (std::isfinite(crit)) {
            c.lowerBound = c.estimate - crit * c.standardError;
            c.upperBound = c.estimate + crit * c.standardError;
        } else {
            c.lowerBound = c.upperBound = kRegressionNaN;
        }
        result.coefficients.push_back(std::move(c));
    }
    result.validN = n;
    result.totalN = totalN;
    result.predictorCount = k;
    result.sumOfWeights = sumW;
    result.designDegreesOfFreedom = d;
    result.weightedRSquared = sst > 0.0 ? 1.0 - sse / sst : kRegressionNaN;
    result.varianceMethod =
        cases.hasStructure ? DesignVarianceMethod::taylorLinearization : DesignVarianceMethod::naiveWeighted;
    std::vector<AnalysisReadinessIssue> issues = cases.issues;
    // Applies to designs with strata or clusters: 14 degrees of freedom raise the caution and 15
    // do not.
    if (cases.hasStructure && d < 15)
        issues.push_back({AnalysisReadinessStatus::caution,
                          "Design degrees of freedom is " + std::to_string(d) +
                              "; coefficient tests rely on a small-df t reference and intervals are wide."});
    if (!cases.hasStructure)
        issues.push_back({AnalysisReadinessStatus::caution,
                          "No strata or clusters were supplied, so standard errors use the weighted robust "
                          "(Huber-White) sandwich. Supply strata and cluster ids for fully design-based variance."});
    // The ratio counts predictors without the intercept, and k is at least 1 here. For example, 95
    // cases and 10 predictors give 9.5 and raise the caution.
    if (static_cast<double>(n) / static_cast<double>(k) < 10.0)
        issues.push_back({AnalysisReadinessStatus::caution,
                          "Fewer than 10 cases per predictor (" + std::to_string(n) + " cases, " + std::to_string(k) +
                              " predictor(s)); treat coefficients as exploratory."});
    // Braced initialisers are evaluated left to right, so statusOf reads the issues before the
    // last entry moves them away.
    result.readiness = AnalysisReadiness{
        SurveyLayout::statusOf(issues),
        "positive weights; more cases than coefficients; at least two PSUs per stratum for design-based variance",
        totalN, n, cases.usableGroups(), std::move(issues)};
    return result;
}

}  // namespace SurveyRegression

namespace SurveyMeans {

// With the indicator 0 for group1 and 1 for group2, the intercept is the weighted mean of group1
// and the slope is group2 minus group1. Means of 10 and 12 give an intercept of 10 and a slope of
// 2, so the slope's standard error, test and interval are those of the difference.
std::optional<SurveyMeansComparison> compareTwoGroups(const std::vector<std::optional<double>>& outcome,
                                                      const std::vector<std::string>& group,
                                                      const std::vector<std::optional<double>>& weights,
                                                      const std::optional<std::vector<std::string>>& strata,
                                                      const std::optional<std::vector<std::string>>& clusters,
                                                      const std::string& group1, const std::string& group2,
                                                      double confidenceLevel) {
    const std::size_t total = outcome.size();
    if (group.size() != total || weights.size() != total || group1 == group2) return std::nullopt;
    // Full length, so rows of other groups keep their place as absent values; the regression's
    // case filter then drops them.
    std::vector<std::optional<double>> indicator(total);
    std::vector<std::optional<double>> y(total);
    std::vector<std::optional<double>> w(total);
    std::optional<std::vector<std::string>> keptStrata;
    std::optional<std::vector<std::string>> keptClusters;
    if (strata) keptStrata.emplace(total);
    if (clusters) keptClusters.emplace(total);
    std::int64_t n1 = 0;
    std::int64_t n2 = 0;
    for (std::size_t i = 0; i < total; ++i) {
        const bool first = group[i] == group1;
        const bool second = group[i] == group2;
        if (!first && !second) continue;  // leaves the design: absent values and empty labels
        indicator[i] = second ? 1.0 : 0.0;
        y[i] = outcome[i];
        w[i] = weights[i];
        // The bound matters because label columns of the wrong length are rejected after this
        // loop, not before it.
        if (strata && i < strata->size()) (*keptStrata)[i] = (*strata)[i];
        if (clusters && i < clusters->size()) (*keptClusters)[i] = (*clusters)[i];
        if (outcome[i] && weights[i] && *weights[i] > 0.0) ++(second ? n2 : n1);
    }
    // If one group had no usable row the indicator would be constant, and the slope could not be
    // told apart from the intercept.
    if (n1 < 1 || n2 < 1) return std::nullopt;
    // The regression checks the label columns' lengths against the outcome's.
    if ((strata && strata->size() != total) || (clusters && clusters->size() != total)) return std::nullopt;
    const auto fit = SurveyRegression::weightedLeastSquares({indicator}, {"group"}, y, w, keptStrata, keptClusters,
                                                            confidenceLevel);
    // A blocked fit has no coefficients, so it also ends as nothing and its issues are not passed
    // on. The check makes the two index reads below valid.
    if (!fit || fit->coefficients.size() != 2) return std::nullopt;
    const RegressionCoefficient& intercept = fit->coefficients[0];
    const RegressionCoefficient& slope = fit->coefficients[1];
    SurveyMeansComparison out;
    out.group1 = group1;
    out.group2 = group2;
    out.mean1 = intercept.estimate;
    out.mean2 = intercept.estimate + slope.estimate;
    out.difference = slope.estimate;
    out.standardError = slope.standardError;
    out.t = slope.t;
    out.pValue = slope.pValue;
    out.lowerBound = slope.lowerBound;
    out.upperBound = slope.upperBound;
    out.designDegreesOfFreedom = fit->designDegreesOfFreedom;
    out.n1 = n1;
    out.n2 = n2;
    out.varianceMethod = fit->varianceMethod;
    // The total inside this readiness counts every input row, including those of groups not being
    // compared.
    out.readiness = fit->readiness;
    return out;
}

}  // namespace SurveyMeans

}  // namespace zentra
