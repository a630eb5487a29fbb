/*
 * Computes a weighted correlation r with a standard error that takes strata and clusters into
 * account. Two passes over the kept rows give the weighted means, then the variances and
 * covariance; a third turns each case into a score, and the design covariance of these scores is
 * the variance of r. The t test works on r itself, while the interval is formed on the atanh scale
 * and mapped back. Both use the same reference degrees of freedom, dRef.
 */
#include "core/survey/survey_correlation.h"

#include "core/numerics/math_distributions.h"
#include "core/survey/survey_cases.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zentra::SurveyCorrelation {

std::optional<SurveyCorrelationResult> weightedPearson(const std::vector<std::optional<double>>& x,
                                                       const std::vector<std::optional<double>>& y,
                                                       const std::vector<std::optional<double>>& weights,
                                                       const std::optional<std::vector<std::string>>& strata,
                                                       const std::optional<std::vector<std::string>>& clusters,
                                                       double confidenceLevel) {
    const std::size_t total = x.size();
    if (y.size() != total || weights.size() != total) return std::nullopt;
    if ((strata && strata->size() != total) || (clusters && clusters->size() != total)) return std::nullopt;
    const auto finite = [](const std::optional<double>& v) { return v && std::isfinite(*v); };
    const SurveyCases::KeptCases cases =
        SurveyCases::keepCases(weights, strata, clusters, [&](std::size_t i) { return finite(x[i]) && finite(y[i]); });
    const std::int64_t n = cases.size();
    if (n < 3) return std::nullopt;
    if (cases.blocked || SurveyLayout::hasBlockingIssue(cases.issues)) return std::nullopt;

    const std::vector<double>& w = cases.design.weights;
    const auto nn = static_cast<std::size_t>(n);
    std::vector<double> xs(nn);
    std::vector<double> ys(nn);
    for (std::size_t i = 0; i < nn; ++i) {
        xs[i] = *x[static_cast<std::size_t>(cases.rows[i])];
        ys[i] = *y[static_cast<std::size_t>(cases.rows[i])];
    }
    double sumW = 0.0;
    double sx = 0.0;
    double sy = 0.0;
    for (std::size_t i = 0; i < nn; ++i) {
        sumW += w[i];
        sx += w[i] * xs[i];
        sy += w[i] * ys[i];
    }
    if (!(sumW > 0.0)) return std::nullopt;
    const double mx = sx / sumW;
    const double my = sy / sumW;
    double vx = 0.0;
    double vy = 0.0;
    double cxy = 0.0;
    for (std::size_t i = 0; i < nn; ++i) {
        const double dx = xs[i] - mx;
        const double dy = ys[i] - my;
        vx += w[i] * dx * dx;
        vy += w[i] * dy * dy;
        cxy += w[i] * dx * dy;
    }
    vx /= sumW;
    vy /= sumW;
    cxy /= sumW;
    // A constant variable has no correlation to report; written as a negation, the test turns away
    // NaN too.
    if (!(vx > 0.0) || !(vy > 0.0)) return std::nullopt;
    // Two roots rather than the root of vx * vy, since that product could overflow or underflow
    // for very large or very small variances.
    const double scale = std::sqrt(vx) * std::sqrt(vy);
    const double r = cxy / scale;

    // Influence of each case on r.
    std::vector<double> u(nn);
    for (std::size_t i = 0; i < nn; ++i) {
        const double dx = xs[i] - mx;
        const double dy = ys[i] - my;
        // The scores sum to 0: the weighted cross products average to r and each squared term
        // averages to 1, which leaves r - r / 2 * 2.
        u[i] = w[i] / sumW * (dx * dy / scale - r / 2.0 * (dx * dx / vx + dy * dy / vy));
    }
    const double s = SurveyLayout::scoreCovariance(u, 1, cases.layout)[0];
    const double se = s > 0.0 ? std::sqrt(s) : 0.0;

    const std::int64_t d = SurveyLayout::designDegreesOfFreedom(cases.design, cases.layout);
    // A design without positive degrees of freedom is referred to t with 1, while the result still
    // reports d itself.
    const double dRef = static_cast<double>(d > 0 ? d : 1);
    // atanh is infinite at 1 and NaN beyond it, where rounding could take r, so z uses a limited
    // copy; the reported r is not limited.
    const double limited = std::clamp(r, -0.999999999999, 0.999999999999);
    const double z = std::atanh(limited);
    // The slope of atanh at r is 1 / (1 - r * r), which carries se over to the z scale. With r =
    // 0.6 and se = 0.08, seZ is 0.08 / 0.64 = 0.125; a crit of 2 then gives 0.693 plus or minus
    // 0.25, or about 0.416 to 0.737 after tanh, reaching further below 0.6 than above it.
    const double seZ = se / std::max(1.0 - r * r, 1e-12);
    const double crit = MathDistributions::studentTCritical(1.0 - confidenceLevel, dRef);

    SurveyCorrelationResult result;
    result.r = r;
    result.standardError = se;
    result.t = se > 0.0 ? r / se : std::numeric_limits<double>::quiet_NaN();
    result.pValue = se > 0.0 ? MathDistributions::studentTPValue(result.t, dRef) : std::numeric_limits<double>::quiet_NaN();
    result.lowerBound = std::tanh(z - crit * seZ);
    result.upperBound = std::tanh(z + crit * seZ);
    result.designDegreesOfFreedom = d;
    result.validN = n;
    result.totalN = static_cast<std::int64_t>(total);
    result.sumOfWeights = sumW;
    result.varianceMethod =
        cases.hasStructure ? DesignVarianceMethod::taylorLinearization : DesignVarianceMethod::naiveWeighted;
    std::vector<AnalysisReadinessIssue> issues = cases.issues;
    // At most one caution joins the design's own issues: the one on small degrees of freedom is
    // considered just when strata or clusters were given.
    if (!cases.hasStructure)
        issues.push_back({AnalysisReadinessStatus::caution,
                          "No strata or clusters were supplied, so the standard error uses the weighted robust "
                          "sandwich. Supply strata and cluster ids for fully design-based variance."});
    else if (d < 15)
        issues.push_back({AnalysisReadinessStatus::caution, "Design degrees of freedom is " + std::to_string(d) +
                                                                "; the interval relies on a small-df t reference."});
    result.readiness = AnalysisReadiness{SurveyLayout::statusOf(issues),
                                         "at least 3 complete weighted cases; non-zero variance in both variables",
                                         result.totalN, n, cases.usableGroups(), std::move(issues)};
    return result;
}

}  // namespace zentra::SurveyCorrelation
