/*
 * Fits two-level random-intercept models for 0/1 outcomes (logit link) and counts (log link) by
 * maximum likelihood. Usable rows are grouped by cluster, an ordinary regression gives first
 * coefficients, and repeated weighted linear mixed fits add a rough cluster variance. Those values
 * start two simplex searches on the marginal likelihood, where each cluster's random effect is
 * integrated out by adaptive Gauss-Hermite quadrature. Standard errors come from the numerical
 * curvature of that same objective, whose optimum may be polished on the way. Predictors are
 * stored row by row without the intercept, and parameter vectors put the fixed effects first and
 * the spread parameter last, which the stages rely on when they slice them.
 */
#include "core/multilevel/generalized_mixed_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>

#include <Eigen/Dense>

#include "core/model/text.h"
#include "core/multilevel/gauss_hermite.h"
#include "core/multilevel/linear_mixed_model_fit_support.h"
#include "core/multilevel/linear_mixed_model_internals.h"
#include "core/numerics/linear_algebra.h"

namespace zentra::MultilevelGLMM {

namespace {

constexpr double kGlmmNaN = std::numeric_limits<double>::quiet_NaN();

// Linear predictor of row i without its random part: beta_0 + x_i' beta_1..k.
inline double glmmFixedPart(const std::vector<double>& beta, const double* row, std::int64_t k) {
    // Only the first k + 1 entries are read, so the likelihood can pass its whole parameter
    // vector, with the log standard deviation at the end, and get the same predictor.
    double eta = beta[0];
    for (std::int64_t a = 0; a < k; ++a) eta += beta[a + 1] * row[a];
    return eta;
}

// The ordinary fits share one loop; `poisson` chooses the start, mean and weight.
std::vector<double> glmmIrls(const std::vector<double>& y, const std::vector<double>& x,
                             std::int64_t p, bool poisson) {
    const std::int64_t n = static_cast<std::int64_t>(y.size());
    const std::int64_t k = p - 1;
    std::vector<double> beta(p, 0.0);
    // A count model starts at the intercept-only solution, log(mean), while the logistic fit
    // starts at zero, i.e. probability 0.5. The floor on the mean keeps the logarithm finite for
    // all-zero counts: log(1e-6) is about -13.8.
    if (poisson) {
        double sum = 0;
        for (double v : y) sum += v;
        double mean = n > 0 ? sum / static_cast<double>(n) : 0.0;
        if (mean <= 1e-6) mean = 1e-6;
        beta[0] = std::log(mean);
    }
    std::vector<double> h(p * p), g(p), d(p);
    for (int iteration = 1; iteration <= 25; ++iteration) {
        std::fill(h.begin(), h.end(), 0.0);
        std::fill(g.begin(), g.end(), 0.0);
        for (std::int64_t i = 0; i < n; ++i) {
            const double* row = x.data() + i * k;
            const double eta = glmmFixedPart(beta, row, k);
            double mu, w;
            if (poisson) {
                // The predictor is capped before exp so that one wild step cannot overflow the
                // mean, and the lower limit keeps the weight, a divisor below, above zero.
                if (eta >= 20) mu = std::exp(20.0);
                else if (eta < -20) mu = 1e-8;
                else mu = std::max(std::exp(eta), 1e-8);
                if (mu <= 1e-8) mu = 1e-8;
                w = mu;
            } else {
                mu = 1.0 / (1.0 + std::exp(-eta));
                // Keeping the probability off 0 and 1 holds the weight mu(1 - mu) at about 1e-8 or
                // more, so the division in z stays finite.
                if (mu <= 1e-8) mu = 1e-8;
                if (mu > 0.99999999) mu = 0.99999999;
                w = mu * (1 - mu);
            }
            // Working response: the outcome linearised around the current predictor, so that a
            // weighted least-squares fit to z is one Newton step. With eta = 0 and y = 1 in the
            // logistic case, mu = 0.5 and w = 0.25, giving z = 0 + 0.5 / 0.25 = 2.
            const double z = eta + (y[i] - mu) / w;
            d[0] = 1;
            for (std::int64_t a = 0; a < k; ++a) d[a + 1] = row[a];
            // Accumulates the normal equations: h becomes X'WX and g becomes X'Wz, with d as the
            // row including its leading 1 for the intercept.
            for (std::int64_t a = 0; a < p; ++a) {
                g[a] += w * z * d[a];
                for (std::int64_t b = 0; b < p; ++b) h[a * p + b] += w * d[a] * d[b];
            }
        }
        const auto inverse = LinearAlgebra::invert(h, p);
        // A singular system, for example from collinear predictors, ends the loop with the latest
        // coefficients. The result is only a starting value, so this is not reported as a failure.
        if (!inverse) return beta;
        std::vector<double> next(p, 0.0);
        for (std::int64_t a = 0; a < p; ++a)
            for (std::int64_t b = 0; b < p; ++b) next[a] += (*inverse)[a * p + b] * g[b];
        double change = 0;
        for (std::int64_t a = 0; a < p; ++a) change = std::max(change, std::fabs(beta[a] - next[a]));
        if (std::isnan(change)) change = kGlmmNaN;
        beta = std::move(next);
        // The largest move of a single coefficient decides convergence; after 25 rounds the
        // current values are returned either way.
        if (change < 1e-8) break;
    }
    return beta;
}

// Uses Phi(z) = (1 + erf(z / sqrt 2)) / 2, so |z| = 1.96 gives about 0.05. A NaN or infinite z
// yields NaN, and the clamp removes rounding that would fall just outside 0 to 1.
double glmmNormalTwoSidedP(double z) {
    if (!std::isfinite(z)) return kGlmmNaN;
    return std::clamp(2.0 * (1.0 - 0.5 * (1.0 + std::erf(std::fabs(z) / 1.4142135623730951))), 0.0, 1.0);
}

}  // namespace

// The optional is filled on every path here, because the shared loop returns its current
// coefficients even when it stops early.
std::optional<std::vector<double>> ordinaryLogisticStart(const std::vector<double>& y,
                                                         const std::vector<double>& x,
                                                         std::int64_t p) {
    return glmmIrls(y, x, p, false);
}

std::optional<std::vector<double>> ordinaryPoissonStart(const std::vector<double>& y,
                                                        const std::vector<double>& x,
                                                        std::int64_t p) {
    return glmmIrls(y, x, p, true);
}

double normalCritical(double twoTailedAlpha) {
    return MultilevelModel::detail::normalCritical(twoTailedAlpha);
}

NMFit nelderMead(const std::vector<double>& start, const Objective& f, std::int64_t maxIterations,
                 const CancelFlag& cancel) {
    // Cancellation is polled through the settings, and the returned fit is not marked as cancelled
    // here. Callers must ask the flag again before they use the point.
    NelderMeadSettings settings = NelderMeadSettings::generalized(maxIterations);
    settings.stopRequested = cancel;
    return NelderMead::minimize(start, settings, f);
}

namespace {

// Central-difference Hessian of f at x, steps max(1e-4 |x_j|, 1e-4), row-major.
std::vector<double> centralHessian(const std::vector<double>& x, const Objective& f) {
    const std::int64_t p = static_cast<std::int64_t>(x.size());
    std::vector<double> h(p);
    for (std::int64_t j = 0; j < p; ++j) h[j] = std::max(1e-4 * std::fabs(x[j]), 1e-4);
    // The centre value is shared by all diagonal entries. With two further calls per diagonal
    // entry and four per pair, the matrix costs 1 + 2p^2 evaluations, 19 for p = 3, and each one
    // may be a full likelihood pass.
    const double f0 = f(x);
    std::vector<double> hessian(p * p, 0.0);
    std::vector<double> point = x;
    // Evaluates f with coordinates j and k moved by the signed steps. The scratch point is reset
    // from x on each call, so no shift leaks into the next evaluation.
    auto at = [&](std::int64_t j, double sj, std::int64_t k, double sk) {
        point = x;
        point[j] += sj * h[j];
        point[k] += sk * h[k];
        return f(point);
    };
    for (std::int64_t j = 0; j < p; ++j) {
        for (std::int64_t k = j; k < p; ++k) {
            if (k == j) {
                point = x;
                point[j] += h[j];
                const double up = f(point);
                // Set from x rather than by subtracting twice the step from the shifted value, so
                // both sides are measured from the same centre.
                point[j] = x[j] - h[j];
                const double down = f(point);
                hessian[j * p + j] = (up - 2 * f0 + down) / (h[j] * h[j]);
            } else {
                const double value = (at(j, 1, k, 1) - at(j, 1, k, -1) - at(j, -1, k, 1) + at(j, -1, k, -1)) /
                                     (4 * h[j] * h[k]);
                // Only the upper triangle is evaluated and then mirrored. The exact symmetry lets
                // later code read the row-major buffer in column-major order without a transpose.
                hessian[j * p + k] = value;
                hessian[k * p + j] = value;
            }
        }
    }
    return hessian;
}

}  // namespace

// f must be a negative log-likelihood in the coefficients alone: the inverse of its curvature at
// the minimum is then the covariance matrix. The result is empty when the Hessian cannot be
// inverted.
std::optional<std::vector<double>> numericalBetaCovariance(const std::vector<double>& beta,
                                                           std::int64_t p, const Objective& f) {
    return LinearAlgebra::invert(centralHessian(beta, f), p);
}

namespace {

// The inverse of a symmetric matrix when it is positive definite.
std::optional<Eigen::MatrixXd> positiveDefiniteInverse(const std::vector<double>& matrix, Eigen::Index q) {
    // Eigen's default layout is column-major while the buffer is row-major; the two agree because
    // the matrix is symmetric. The map does not copy, so the buffer must outlive the
    // factorisation.
    const Eigen::Map<const Eigen::MatrixXd> m(matrix.data(), q, q);
    const Eigen::LLT<Eigen::MatrixXd> factor(m);
    // The Cholesky factorisation doubles as the test for a proper minimum: a non-positive pivot
    // means the objective is flat or bends downwards in some direction, and its inverse would not
    // be a covariance.
    if (factor.info() != Eigen::Success) return std::nullopt;
    Eigen::MatrixXd inverse = factor.solve(Eigen::MatrixXd::Identity(q, q));
    // Catches infinities and NaN that the factorisation itself did not report.
    if (!inverse.allFinite()) return std::nullopt;
    return inverse;
}

// Cuts the leading p by p corner out of the full inverse, which works because the fixed effects
// come first in the point. Cutting after inverting keeps the uncertainty of the variance
// parameters in the standard errors; cutting the Hessian first would treat them as known.
std::optional<std::vector<double>> fixedEffectBlock(const Eigen::MatrixXd& inverse, std::int64_t p) {
    std::vector<double> block(p * p);
    for (std::int64_t j = 0; j < p; ++j)
        for (std::int64_t k = 0; k < p; ++k) block[j * p + k] = inverse(j, k);
    // Written as a negation so that a NaN variance is refused along with zero and negative ones.
    for (std::int64_t j = 0; j < p; ++j)
        if (!(block[j * p + j] > 0)) return std::nullopt;
    return block;
}

}  // namespace

// point holds the p fixed effects followed by the variance parameters, and f takes that whole
// vector. The result is empty unless the joint curvature is positive definite.
std::optional<std::vector<double>> jointBetaCovariance(const std::vector<double>& point, std::int64_t p,
                                                       const Objective& f) {
    const auto inverse = positiveDefiniteInverse(centralHessian(point, f), static_cast<Eigen::Index>(point.size()));
    if (!inverse) return std::nullopt;
    return fixedEffectBlock(*inverse, p);
}

namespace detail {

// Tries the curvature in all parameters together first and falls back to the coefficients alone
// with the variances held fixed. out.point and out.value are set only by the joint route, so an
// empty point tells the caller to keep its own estimates. Fallback results carry a caution because
// they leave out the uncertainty of the variances.
BetaCovariance fixedEffectCovariance(const std::vector<double>& beta, const std::vector<double>& variance,
                                     bool boundary, const Objective& f) {
    const std::int64_t p = static_cast<std::int64_t>(beta.size());
    BetaCovariance out;
    // Near a zero variance the central differences would step across the edge of the parameter
    // space, where the curvature has no normal interpretation, so the joint route is skipped.
    if (!boundary) {
        std::vector<double> point = beta;
        point.insert(point.end(), variance.begin(), variance.end());
        const auto q = static_cast<Eigen::Index>(point.size());
        if (auto inverse = positiveDefiniteInverse(centralHessian(point, f), q)) {
            // The simplex leaves the optimum a little uncertain (its tolerance is on the
            // objective), and the curvature moves with it: one Newton step on a central-difference
            // gradient, kept only when it lowers the objective and the curvature there is
            // positive definite as well.
            const double value = f(point);
            Eigen::VectorXd gradient(q);
            std::vector<double> shifted = point;
            for (Eigen::Index j = 0; j < q; ++j) {
                const double h = std::max(1e-4 * std::fabs(point[j]), 1e-4);
                shifted[j] = point[j] + h;
                const double up = f(shifted);
                shifted[j] = point[j] - h;
                const double down = f(shifted);
                // Restoring the coordinate keeps each gradient component a change in one parameter
                // only.
                shifted[j] = point[j];
                gradient(j) = (up - down) / (2 * h);
            }
            const Eigen::VectorXd step = *inverse * gradient;
            std::vector<double> polished(point.size());
            // A Newton step to a minimum: the inverse Hessian times the gradient is subtracted
            // from the point.
            for (Eigen::Index j = 0; j < q; ++j) polished[j] = point[j] - step(j);
            // A non-finite step reuses the old value, which makes the strict comparison below fail
            // and keeps the simplex point.
            const double polishedValue = step.allFinite() ? f(polished) : value;
            if (polishedValue < value) {
                // Matrix and point are replaced together. If the curvature at the new point is not
                // positive definite, both stay at the old one, so the standard errors belong to
                // the estimates that are returned.
                if (auto inverseThere = positiveDefiniteInverse(centralHessian(polished, f), q)) {
                    inverse = std::move(inverseThere);
                    point = std::move(polished);
                }
            }
            out.matrix = fixedEffectBlock(*inverse, p);
            if (out.matrix) {
                out.point = std::move(point);
                // The point may be the original or the polished one, so the objective is taken
                // again at whichever was kept.
                out.value = f(out.point);
                return out;
            }
        }
    }
    std::vector<double> point;
    // Wraps f as a function of the coefficients alone by appending the fixed variances to each
    // trial vector, in the order f expects.
    out.matrix = numericalBetaCovariance(beta, p, [&](const std::vector<double>& b) {
        point = b;
        point.insert(point.end(), variance.begin(), variance.end());
        return f(point);
    });
    // Without a matrix there are no standard errors for the caution to describe, so it is left
    // off; waldRows then reports NaN for them.
    if (out.matrix)
        out.caution = AnalysisReadinessIssue{
            AnalysisReadinessStatus::caution,
            boundary ? "A variance is estimated at or near zero, so the standard errors treat the variances as "
                       "known and may be too small."
                     : "The likelihood is not clearly curved in the variances at the estimate, so the standard "
                       "errors treat the variances as known and may be too small."};
    return out;
}

}  // namespace detail

// Looks for the signs of separation in the finished table and stops at the first row that shows
// them. On the logit scale a coefficient of 8 is an odds ratio near 2981. A missing covariance
// also triggers it, since its standard errors are NaN. Count models never get this issue.
std::optional<AnalysisReadinessIssue> separationIssue(MultilevelFamily family,
                                                      const std::vector<MultilevelFixedEffect>& fixedEffects) {
    if (family != MultilevelFamily::binomial) return std::nullopt;
    for (const auto& row : fixedEffects) {
        const bool extreme = std::isnan(row.estimate) || std::fabs(row.estimate) > 8 ||
                             std::isnan(row.standardError) || std::isinf(row.standardError) ||
                             row.standardError > 20;
        if (extreme)
            return AnalysisReadinessIssue{
                AnalysisReadinessStatus::caution,
                "One or more coefficients are extreme with very large standard errors, which usually "
                "means the data are (quasi) perfectly separated within clusters. Treat these estimates "
                "as unstable; consider collapsing sparse categories or removing the offending predictor."};
    }
    return std::nullopt;
}

namespace detail {

std::string countText(std::int64_t value) {
    char buffer[32];
    // to_chars writes no terminator, so the string is built from the returned end. A 64-bit
    // integer takes at most 20 characters, sign included, and therefore fits the buffer.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// Turns a raw outcome into a model value, or nothing when the row must be dropped. Binary values
// within 1e-12 of 0 or 1 snap to exactly 0.0 or 1.0, which lets later code count events by
// summing; a 2 or a NaN is dropped. Counts need only be finite and non-negative, so 2.5 is
// accepted.
std::optional<double> codedOutcome(MultilevelFamily family, const std::optional<double>& value) {
    if (!value) return std::nullopt;
    const double v = *value;
    if (family == MultilevelFamily::binomial) {
        if (std::fabs(v) < 1e-12) return 0.0;
        if (std::fabs(v - 1) < 1e-12) return 1.0;
        return std::nullopt;
    }
    if (family == MultilevelFamily::poisson) {
        if (std::isfinite(v) && v >= 0) return v;
        return std::nullopt;
    }
    return std::nullopt;
}

// Builds the compact data set used by the fit. Rows with a blank cluster, an unusable outcome or a
// missing predictor are skipped, and the kept ones are renumbered from zero. Returns nothing for
// mismatched lengths, another family or too little data.
std::optional<PreparedGLMM> prepareGLMMCases(MultilevelFamily family,
                                             std::span<const std::optional<double>> outcome,
                                             const Columns& fixedPredictors,
                                             const std::vector<std::string>& fixedNames,
                                             std::span<const std::string> cluster) {
    // Later loops use one row number for the outcome, cluster and predictor columns, so unequal
    // lengths would read out of range.
    if (fixedNames.size() != fixedPredictors.size() || cluster.size() != outcome.size())
        return std::nullopt;
    for (const auto& column : fixedPredictors)
        if (column.size() != outcome.size()) return std::nullopt;
    if (family != MultilevelFamily::binomial && family != MultilevelFamily::poisson) return std::nullopt;
    PreparedGLMM prepared;
    prepared.pPred = static_cast<std::int64_t>(fixedPredictors.size());
    prepared.p = prepared.pPred + 1;
    prepared.rowCount = static_cast<std::int64_t>(outcome.size());
    prepared.names.push_back("(Intercept)");
    prepared.names.insert(prepared.names.end(), fixedNames.begin(), fixedNames.end());
    std::unordered_map<std::string, std::int64_t> levels;
    std::vector<double> row(prepared.pPred);
    for (std::size_t r = 0; r < outcome.size(); ++r) {
        // Labels are compared after trimming, so " A" and "A" share one cluster.
        std::string label = Text::trimmed(cluster[r]);
        if (label.empty()) continue;
        const auto coded = codedOutcome(family, outcome[r]);
        if (!coded) continue;
        bool complete = true;
        for (std::int64_t a = 0; a < prepared.pPred && complete; ++a) {
            const auto& value = fixedPredictors[a][r];
            // A NaN or infinite predictor would make every likelihood value NaN: it is missing.
            if (!value || !std::isfinite(*value)) complete = false;
            else row[a] = *value;
        }
        if (!complete) continue;
        // Index of the case in the kept data, taken before the push so that it matches the entries
        // added to y and x next. A row must pass every check before this point, or the arrays
        // would fall out of step.
        const std::int64_t position = static_cast<std::int64_t>(prepared.y.size());
        prepared.y.push_back(*coded);
        prepared.x.insert(prepared.x.end(), row.begin(), row.end());
        // A new label gets the current cluster count as its number, and an empty member list
        // follows at that position. Kept labels B, A, B give clusterIdx {{0, 2}, {1}}: numbering
        // follows first appearance. The label is moved from here and must not be read afterwards.
        const auto [found, inserted] =
            levels.emplace(std::move(label), static_cast<std::int64_t>(prepared.clusterIdx.size()));
        if (inserted) prepared.clusterIdx.emplace_back();
        prepared.clusterIdx[found->second].push_back(position);
    }
    prepared.n = static_cast<std::int64_t>(prepared.y.size());
    prepared.nClusters = static_cast<std::int64_t>(prepared.clusterIdx.size());
    // More cases than fixed coefficients are required: with two predictors, three complete rows
    // are refused and four are enough. A single cluster gives no information on variation between
    // clusters.
    if (prepared.n <= prepared.pPred + 1 || prepared.nClusters < 2) return std::nullopt;
    return prepared;
}

// Collects cautions and blocks without stopping at the first, so a small sample with a constant
// outcome yields both. For binary data y must already be coded as exact 0 and 1, because the sum
// is taken as the number of events.
std::vector<AnalysisReadinessIssue> glmmOutcomeIssues(MultilevelFamily family,
                                                      const std::vector<double>& y, std::int64_t n,
                                                      std::int64_t nClusters) {
    std::vector<AnalysisReadinessIssue> issues;
    if (nClusters <= 9)
        issues.push_back({AnalysisReadinessStatus::caution,
                          "Only " + countText(nClusters) +
                              " clusters; variance components are unstable with fewer than 10 groups."});
    if (family == MultilevelFamily::binomial) {
        double sum = 0;
        for (double v : y) sum += v;
        const auto events = static_cast<std::int64_t>(sum);
        if (events == 0 || events == n)
            issues.push_back({AnalysisReadinessStatus::blocked, "Outcome has no variation (all 0 or all 1)."});
    } else if (family == MultilevelFamily::poisson) {
        double largest = 0;
        for (double v : y) largest = std::max(largest, v);
        if (y.empty() || largest == 0)
            issues.push_back({AnalysisReadinessStatus::blocked, "Outcome has no variation."});
    }
    return issues;
}

// Returns the log of one cluster's likelihood integrated over its random effect, written as sigma
// * b with b standard normal. It finds the mode of the integrand by Newton steps, then places the
// quadrature nodes around it, scaled by the curvature there. y, eta0 and, for counts, logGammaY1
// must list the same cases in the same order.
double agqClusterLogLik(MultilevelFamily family, std::span<const double> y,
                        std::span<const double> eta0, std::span<const double> logGammaY1,
                        double sigma) {
    const bool poisson = family == MultilevelFamily::poisson;
    const std::size_t m = y.size();
    // Every pass shifts the cluster's linear predictors by the same sigma * b, so exp(eta0) is
    // taken once and each pass multiplies it by exp(sigma * b). That is exact while no case's
    // predictor meets the limits on eta, q or the Poisson mean; otherwise the pass takes every
    // case's terms directly.
    double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
    double sumY = 0, sumYEta0 = 0, sumExp = 0, sumLogGamma = 0;
    std::vector<double> expEta0(m);
    for (std::size_t i = 0; i < m; ++i) {
        lowest = std::min(lowest, eta0[i]);
        highest = std::max(highest, eta0[i]);
    }
    // exp(600) is about 4e260 and still fits a double, as does exp(-600). Outside that range the
    // cached sums stay unset and each pass takes the direct route.
    const bool exponentialsFinite = lowest >= -600 && highest <= 600;
    if (exponentialsFinite)
        for (std::size_t i = 0; i < m; ++i) {
            expEta0[i] = std::exp(eta0[i]);
            sumY += y[i];
            sumYEta0 += y[i] * eta0[i];
            sumExp += expEta0[i];
            if (poisson) sumLogGamma += logGammaY1[i];
        }
    // log f(y | b) - b^2 / 2 with the score S and information W of the cluster's cases at b.
    auto pass = [&](double b, double& score, double& weight) {
        const double shift = sigma * b;
        // The limit of 27 keeps the shortcut away from the clamps of the direct route: 27 is
        // inside the bound of 30 on the predictor, and exp(-27), about 1.9e-12, is above the floor
        // of 1e-12. Changing either set of limits means changing both, or the two routes would
        // disagree.
        if (exponentialsFinite && std::fabs(shift) <= 600 && lowest + shift >= -27 && highest + shift <= 27) {
            const double factor = std::exp(shift);
            if (poisson) {
                // For counts the whole cluster collapses into the precomputed sums, so a pass
                // costs the same for five cases as for five thousand.
                const double total = factor * sumExp;
                score = sumY - total;
                weight = total;
                return sumYEta0 + shift * sumY - total - sumLogGamma - 0.5 * b * b;
            }
            // Probabilities of at least 1e-12 multiply safely in runs; one logarithm per run.
            double logSum = 0, product = 1;
            score = 0;
            weight = 0;
            for (std::size_t i = 0; i < m; ++i) {
                const double t = expEta0[i] * factor;
                // 1 - q is obtained directly as 1 / (1 + t) instead of by subtraction, which would
                // lose digits when q is near 1.
                const double complement = 1.0 / (1.0 + t);
                const double q = t * complement;
                score += y[i] - q;
                weight += q * complement;
                product *= y[i] > 0.5 ? q : complement;
                // Before each multiplication the product is at least 1e-200, so one more factor
                // leaves it at 1e-212 or above, well clear of underflow to zero and an infinite
                // logarithm.
                if (product < 1e-200) {
                    logSum += std::log(product);
                    product = 1;
                }
            }
            return logSum + std::log(product) - 0.5 * b * b;
        }
        double ll = 0;
        score = 0;
        weight = 0;
        for (std::size_t i = 0; i < m; ++i) {
            // Direct route for extreme predictors: each case is clamped by itself, which the
            // shared factor cannot do.
            const double e = std::clamp(eta0[i] + shift, -30.0, 30.0);
            if (poisson) {
                const double mu = std::exp(e);
                const double v = std::max(mu, 1e-12);
                score += y[i] - mu;
                weight += v;
                ll += y[i] * e - v - logGammaY1[i];
            } else {
                const double mu = 1.0 / (1.0 + std::exp(-e));
                const double q = std::clamp(mu, 1e-12, 0.999999999999);
                score += y[i] - mu;
                weight += q * (1 - q);
                ll += y[i] > 0.5 ? std::log(q) : std::log1p(-q);
            }
        }
        return ll - 0.5 * b * b;
    };
    // Newton steps on the standardised effect. The penalised log-likelihood is concave, so a
    // step that lowers it is halved: plain Newton can overshoot far when counts are large.
    double b = 0, score = 0, weight = 0;
    double current = pass(b, score, weight);
    for (int stepCount = 0; stepCount < 60; ++stepCount) {
        // First derivative over negated second derivative of the penalised log-likelihood in b.
        // The prior adds 1 to the denominator, so it cannot reach zero even when sigma or the
        // weight does. One case with y = 1, eta0 = 0 and sigma = 1 has score 0.5 and weight 0.25,
        // so the first step is 0.5 / 1.25 = 0.4.
        double step = (sigma * score - b) / (sigma * sigma * weight + 1);
        if (!std::isfinite(step)) break;
        double nextScore = 0, nextWeight = 0;
        double next = pass(b + step, nextScore, nextWeight);
        int halvings = 0;
        // The negated comparison also halves the step when the new value is NaN. The small
        // relative tolerance stops rounding noise near the mode from being taken for a decrease.
        while (!(next >= current - 1e-12 * std::fabs(current)) && halvings < 40) {
            step *= 0.5;
            next = pass(b + step, nextScore, nextWeight);
            ++halvings;
        }
        b += step;
        current = next;
        // Score and weight move on with b, so the next step needs no extra pass and the curvature
        // after the loop belongs to the last accepted point.
        score = nextScore;
        weight = nextWeight;
        if (std::fabs(step) < 1e-11) break;
    }
    const double curvature = 1 + sigma * sigma * weight;
    // A normal-shaped peak exp(-c(b - mode)^2 / 2) turns into exp(-t^2), the weight of the
    // Gauss-Hermite rule, when b = mode + t * sqrt(2 / c). With curvature 1 the scale is about
    // 1.414; a large informative cluster gets a narrower spread of nodes.
    const double s = std::sqrt(2.0 / std::max(curvature, 1e-12));
    std::array<double, GaussHermite15::kPoints> terms{};
    double largest = -std::numeric_limits<double>::infinity();
    for (int k = 0; k < GaussHermite15::kPoints; ++k) {
        const double t = GaussHermite15::nodes[k];
        const double bk = b + s * t;
        double ignoredScore = 0, ignoredWeight = 0;
        // pass() already holds -bk^2 / 2.
        terms[k] = pass(bk, ignoredScore, ignoredWeight) + GaussHermite15::kLogStandardNormalConstant +
                   t * t + GaussHermite15::logWeights[k];
        largest = std::max(largest, terms[k]);
    }
    double sum = 0;
    // Taking out the largest term first makes it exp(0) = 1, so the sum cannot underflow to zero
    // however small the likelihood is. The largest term and log(s), the change of variable from t
    // to b, are added back outside.
    for (double term : terms) sum += std::exp(term - largest);
    return largest + std::log(s) + std::log(sum);
}

// Fits a linear random-intercept model to the working response z, with residual variance 1 / w for
// each case. For a given tau2 the coefficients and cluster effects have closed forms, so only tau2
// is searched: first on a coarse grid, then by narrowing an interval around its best value.
WeightedStep weightedRILMM(const std::vector<double>& z, const std::vector<double>& w,
                           const std::vector<double>& x, std::int64_t p,
                           const std::vector<std::vector<std::int64_t>>& clusters) {
    const std::int64_t k = p - 1;
    const std::size_t m = clusters.size();
    struct Evaluation {
        double crit = 0;
        std::vector<double> beta, u;
    };
    std::vector<double> d(p);
    auto design = [&](std::int64_t i) {
        // Fills the shared buffer d with the case's row including the intercept. Each call
        // overwrites the last, so d must be used before the next case.
        d[0] = 1;
        for (std::int64_t a = 0; a < k; ++a) d[a + 1] = x[i * k + a];
    };
    // Solves for one tau2 without forming an n by n matrix. The covariance in a cluster is
    // diagonal plus a constant, so its inverse is the diagonal weights minus a rank-one correction
    // built from the cluster sums s, swz and sd.
    auto evaluate = [&](double tau2) -> std::optional<Evaluation> {
        std::vector<double> a(p * p, 0.0), g(p, 0.0), sd(p), denominators(m);
        double logdet = 0;
        for (std::size_t c = 0; c < m; ++c) {
            double s = 0, swz = 0;
            std::fill(sd.begin(), sd.end(), 0.0);
            for (std::int64_t i : clusters[c]) {
                design(i);
                s += w[i];
                swz += w[i] * z[i];
                for (std::int64_t r = 0; r < p; ++r) {
                    sd[r] += w[i] * d[r];
                    g[r] += w[i] * d[r] * z[i];
                    for (std::int64_t col = 0; col < p; ++col) a[r * p + col] += w[i] * d[r] * d[col];
                }
                // The determinant is gathered in two parts: -log(w) for each case's own variance
                // here, and log(dc) for the cluster's shared part below.
                logdet -= std::log(std::max(w[i], 1e-15));
            }
            // Two cases of weight 0.25 with tau2 = 2 give 1 + 2 * 0.5 = 2. The negated test that
            // follows also refuses NaN.
            const double dc = 1 + tau2 * s;
            if (!(dc > 1e-14)) return std::nullopt;
            denominators[c] = dc;
            logdet += std::log(dc);
            // Takes the cluster's correction off the plain weighted sums added above, leaving the
            // generalised least-squares equations once every cluster is done.
            for (std::int64_t r = 0; r < p; ++r) {
                g[r] -= tau2 * sd[r] * swz / dc;
                for (std::int64_t col = 0; col < p; ++col) a[r * p + col] -= tau2 * sd[r] * sd[col] / dc;
            }
        }
        const auto inverse = LinearAlgebra::invert(a, p);
        if (!inverse) return std::nullopt;
        Evaluation out;
        out.beta.assign(p, 0.0);
        for (std::int64_t r = 0; r < p; ++r)
            for (std::int64_t col = 0; col < p; ++col) out.beta[r] += (*inverse)[r * p + col] * g[col];
        out.u.assign(m, 0.0);
        double crit = logdet;
        for (std::size_t c = 0; c < m; ++c) {
            double swr = 0;
            for (std::int64_t i : clusters[c]) {
                design(i);
                double fitted = 0;
                for (std::int64_t r = 0; r < p; ++r) fitted += d[r] * out.beta[r];
                swr += w[i] * (z[i] - fitted);
            }
            // The predicted cluster effect is the weighted residual sum shrunk towards zero. With
            // two cases of weight 0.25, residuals of 1 and tau2 = 2 it is 2 * 0.5 / 2 = 0.5, half
            // the mean residual.
            out.u[c] = tau2 * swr / denominators[c];
            for (std::int64_t i : clusters[c]) {
                design(i);
                double fitted = out.u[c];
                for (std::int64_t r = 0; r < p; ++r) fitted += d[r] * out.beta[r];
                // The squares use residuals after the cluster effect, which is why a second pass
                // over the cluster is needed once u is known.
                crit += w[i] * (z[i] - fitted) * (z[i] - fitted);
            }
        }
        out.crit = crit;
        return out;
    };
    // An infinite criterion lets the first successful trial win. If none succeeds, zero
    // coefficients and effects are returned with tau2 = 0.5.
    Evaluation best{std::numeric_limits<double>::infinity(), std::vector<double>(p, 0.0),
                    std::vector<double>(m, 0.0)};
    double bestTau2 = 0.5;
    // Half-decade steps from 0.01 to 100: e = -4 gives 10^-2, e = 1 gives about 3.16. Division by
    // 2.0 rather than 2 keeps the half steps.
    for (int e = -4; e <= 4; ++e) {
        const double tau2 = std::pow(10.0, e / 2.0);
        auto trial = evaluate(tau2);
        if (trial && trial->crit < best.crit) {
            best = std::move(*trial);
            bestTau2 = tau2;
        }
    }
    const double centre = std::log(bestTau2 > 1e-8 ? bestTau2 : 1e-8);
    // The interval is on the log scale and reaches a factor of about 7.4 either way, past the
    // neighbouring grid values at a factor of 3.16.
    double lo = centre - 2, hi = centre + 2;
    // Each round drops a third of the interval, so 30 rounds shrink its width from 4 to about
    // 2e-5. This assumes one minimum inside it; a failed evaluation counts as 1e300 and pushes the
    // search away.
    for (int step = 0; step < 30; ++step) {
        const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        const auto e1 = evaluate(std::exp(m1));
        const auto e2 = evaluate(std::exp(m2));
        const double f1 = e1 ? e1->crit : 1e300, f2 = e2 ? e2->crit : 1e300;
        if (f1 < f2) hi = m2; else lo = m1;
    }
    const double tau2 = std::exp((lo + hi) / 2);
    auto final = evaluate(tau2);
    // The refined value is used only if it is no worse than the best grid point, so a failed or
    // misled search costs nothing but time.
    if (final && final->crit <= best.crit) return {std::move(final->beta), std::move(final->u), tau2};
    return {std::move(best.beta), std::move(best.u), bestTau2};
}

bool everyClusterSingle(const PreparedGLMM& data) {
    return std::all_of(data.clusterIdx.begin(), data.clusterIdx.end(),
                       [](const std::vector<std::int64_t>& cases) { return cases.size() == 1; });
}

MultilevelResult blockedGLMM(const std::vector<std::string>& names, std::int64_t n,
                             std::int64_t clusters, std::int64_t predictorCount,
                             AnalysisReadiness readiness, const char* message) {
    return MultilevelModel::detail::blockedResult(names, MultilevelEstimator::ml, n, clusters,
                                                  predictorCount, std::move(readiness), message);
}

std::vector<MultilevelFixedEffect> waldRows(const std::vector<std::string>& names,
                                            const std::vector<double>& beta,
                                            const std::optional<std::vector<double>>& covariance,
                                            double confidenceLevel) {
    // A level of 0.95 gives alpha 0.05, and a level of 1 is held at 0.001 so the critical value
    // stays finite. NaN needs its own test because clamp lets it through.
    double alpha = 1.0 - confidenceLevel;
    if (std::isnan(alpha)) alpha = 0.999;
    alpha = std::clamp(alpha, 0.001, 0.999);
    const double zc = normalCritical(alpha);
    const std::size_t p = names.size();
    std::vector<MultilevelFixedEffect> rows;
    for (std::size_t j = 0; j < p; ++j) {
        MultilevelFixedEffect row;
        row.name = names[j];
        row.estimate = beta[j];
        double se = kGlmmNaN;
        // Without a covariance the standard error stays NaN and carries into z, p and both bounds,
        // while the estimate is still reported. A zero standard error gives NaN for z and p and an
        // interval of zero width.
        if (covariance) {
            double v = (*covariance)[j * p + j];
            if (!(v >= 0)) v = 0;
            se = std::sqrt(v);
        }
        row.standardError = se;
        row.z = se > 0 ? beta[j] / se : kGlmmNaN;
        row.pValue = glmmNormalTwoSidedP(row.z);
        row.lowerBound = beta[j] - zc * se;
        row.upperBound = beta[j] + zc * se;
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace detail

namespace {

using detail::PreparedGLMM;

// Runs the whole fit for both families. No value means unusable input or cancellation; a blocked
// result means the data were readable but cannot support the model, and says why.
std::optional<MultilevelResult> fitGLMMRI(MultilevelFamily family,
                                          std::span<const std::optional<double>> outcome,
                                          const Columns& fixedPredictors,
                                          const std::vector<std::string>& fixedNames,
                                          std::span<const std::string> cluster,
                                          double confidenceLevel, const std::string& clusterLabel,
                                          std::int64_t maxIterations, const CancelFlag& cancel) {
    if (family != MultilevelFamily::binomial && family != MultilevelFamily::poisson) return std::nullopt;
    auto prepared = detail::prepareGLMMCases(family, outcome, fixedPredictors, fixedNames, cluster);
    if (!prepared) return std::nullopt;
    const PreparedGLMM& data = *prepared;
    const bool poisson = family == MultilevelFamily::poisson;
    const std::int64_t n = data.n, p = data.p, k = data.pPred, m = data.nClusters;
    auto cancelled = [&] { return cancel && cancel(); };
    const char* minimum = poisson ? "Non-negative count outcome; ≥2 clusters; n > fixed parameters"
                                  : "Binary 0/1 outcome; ≥2 clusters; n > fixed parameters";
    // A binary case says nothing about a variance of its own: with one case in every cluster the
    // cluster variance is not identified. (One count per cluster is the usual overdispersion
    // term, which is.)
    if (!poisson && detail::everyClusterSingle(data)) {
        AnalysisReadiness readiness;
        readiness.minimumRequired = minimum;
        readiness.totalRows = static_cast<std::int64_t>(outcome.size());
        readiness.validCases = n;
        readiness.usableGroups = m;
        return detail::blockedGLMM(data.names, n, m, k, std::move(readiness),
                                   MultilevelModel::detail::kEveryClusterSingle);
    }
    // An outcome without variation has no estimate to offer: the fit is not attempted, and the
    // result carries no figures and no sentence but why.
    std::vector<AnalysisReadinessIssue> outcomeIssues;
    if (!poisson) {
        double sum = 0;
        for (double v : data.y) sum += v;
        const auto events = static_cast<std::int64_t>(sum);
        if (events == 0 || events == n)
            outcomeIssues.push_back({AnalysisReadinessStatus::blocked, "Outcome has no variation (all 0 or all 1)."});
    } else {
        double sum = 0, largest = 0;
        for (double v : data.y) {
            sum += v;
            largest = std::max(largest, v);
        }
        // All-zero counts raise both this issue and the next; both are kept in the list, while the
        // first supplies the headline message.
        if (sum / static_cast<double>(n) < 1e-12)
            outcomeIssues.push_back({AnalysisReadinessStatus::blocked, "Outcome has no events (all zeros)."});
        if (largest == 0) outcomeIssues.push_back({AnalysisReadinessStatus::blocked, "Outcome has no variation."});
    }
    if (!outcomeIssues.empty()) {
        AnalysisReadiness readiness;
        readiness.minimumRequired = minimum;
        readiness.totalRows = static_cast<std::int64_t>(outcome.size());
        readiness.validCases = n;
        readiness.usableGroups = m;
        MultilevelResult result =
            detail::blockedGLMM(data.names, n, m, k, std::move(readiness), outcomeIssues.front().message.c_str());
        // The list is moved only after the call above has read its first message through a raw
        // pointer; moving it earlier would leave that pointer dangling.
        result.readiness.issues = std::move(outcomeIssues);
        return result;
    }

    // Stage 2: ordinary GLM, then penalised quasi-likelihood iterations.
    std::vector<double> beta = (poisson ? ordinaryPoissonStart(data.y, data.x, p)
                                        : ordinaryLogisticStart(data.y, data.x, p))
                                   .value_or(std::vector<double>(p, 0.0));
    std::vector<double> u(m, 0.0);
    std::vector<std::int64_t> clusterOf(n);
    // Reverse of clusterIdx: gives each case its cluster so that the predictor can include that
    // cluster's current effect.
    for (std::int64_t c = 0; c < m; ++c)
        for (std::int64_t i : data.clusterIdx[c]) clusterOf[i] = c;
    double tau2 = 0.5, tau2Previous = 0.5;
    std::int64_t pqlIterations = 0;
    std::vector<double> z(n), w(n);
    // maxIterations limits this stage only. At zero the loop is skipped and the search starts from
    // the ordinary coefficients with tau2 = 0.5.
    while (pqlIterations < maxIterations) {
        if (cancelled()) return std::nullopt;
        ++pqlIterations;
        for (std::int64_t i = 0; i < n; ++i) {
            const double eta = glmmFixedPart(beta, data.x.data() + i * k, k) + u[clusterOf[i]];
            double mu;
            if (poisson) {
                if (eta >= 20) mu = std::exp(20.0);
                else if (eta < -20) mu = 1e-8;
                else mu = std::max(std::exp(eta), 1e-8);
                w[i] = mu;
            } else {
                mu = std::clamp(1.0 / (1.0 + std::exp(-eta)), 1e-8, 0.99999999);
                w[i] = mu * (1 - mu);
            }
            // The same linearisation as in the ordinary fit, but around a predictor that includes
            // the cluster effect, so the weighted mixed fit can estimate that effect again.
            z[i] = eta + (data.y[i] - mu) / w[i];
        }
        detail::WeightedStep step = detail::weightedRILMM(z, w, data.x, p, data.clusterIdx);
        double change = 0;
        for (std::int64_t j = 0; j < p; ++j) change = std::max(change, std::fabs(beta[j] - step.beta[j]));
        // Both the coefficients and the variance must have settled. The test has to come before
        // the old values are overwritten below.
        const bool converged = change < 1e-6 && std::fabs(tau2Previous - step.tau2) < 1e-6;
        beta = std::move(step.beta);
        u = std::move(step.u);
        tau2 = std::max(step.tau2, 1e-10);
        tau2Previous = tau2;
        if (converged) break;
    }
    const double sigma0 = std::sqrt(std::max(tau2, 1e-6));

    // Stage 3: maximum likelihood by adaptive quadrature.
    std::vector<double> logGammaY1(n, 0.0);
    // log(y!) does not depend on the parameters, so it is computed once instead of in each
    // likelihood call.
    if (poisson)
        for (std::int64_t i = 0; i < n; ++i) logGammaY1[i] = std::lgamma(data.y[i] + 1);
    // Outcomes are split by cluster in the order of clusterIdx, the order in which the objective
    // fills eta0, so the three spans match case by case.
    std::vector<std::vector<double>> clusterY(m), clusterLogGamma(m);
    for (std::int64_t c = 0; c < m; ++c)
        for (std::int64_t i : data.clusterIdx[c]) {
            clusterY[c].push_back(data.y[i]);
            clusterLogGamma[c].push_back(logGammaY1[i]);
        }
    // Scratch buffer reused by the objective across clusters and calls. The objective therefore
    // must not run on two threads at once.
    std::vector<double> eta0;
    const Objective negMarginalLL = [&](const std::vector<double>& theta) {
        const double l = theta[p];
        // Searching on log sigma keeps the standard deviation positive without a constraint. The
        // limits hold it between exp(-10), about 4.5e-5, and exp(5), about 148, so far-off simplex
        // points still give a finite value.
        const double sigma = l <= -10 ? std::exp(-10.0) : std::exp(std::min(l, 5.0));
        double total = 0;
        for (std::int64_t c = 0; c < m; ++c) {
            const auto& idx = data.clusterIdx[c];
            eta0.resize(idx.size());
            for (std::size_t r = 0; r < idx.size(); ++r)
                eta0[r] = glmmFixedPart(theta, data.x.data() + idx[r] * k, k);
            total += detail::agqClusterLogLik(family, clusterY[c], eta0, clusterLogGamma[c], sigma);
        }
        return -total;
    };
    // Two starts share the coefficients but differ in the spread: sigma0 = 0.5 gives 0.5 and 1.3.
    // The better of the two optima is used, which lowers the dependence on a poor first variance.
    std::vector<double> startA = beta, startB = beta;
    startA.push_back(std::log(std::max(sigma0, 0.001)));
    startB.push_back(std::log(std::max(2 * sigma0 + 0.3, 0.001)));
    NMFit fitA = nelderMead(startA, negMarginalLL, 2000, cancel);
    if (cancelled()) return std::nullopt;
    NMFit fitB = nelderMead(startB, negMarginalLL, 2000, cancel);
    if (cancelled()) return std::nullopt;
    const NMFit& chosen = fitA.value > fitB.value ? fitB : fitA;
    std::vector<double> betaHat(chosen.point.begin(), chosen.point.begin() + p);
    const double l = chosen.point[p];
    // Must repeat the limits used inside the objective; otherwise the reported sigma would differ
    // from the one the likelihood was evaluated at.
    double sigmaHat = l <= -10 ? std::exp(-10.0) : std::exp(std::min(l, 5.0));
    double objective = chosen.value;

    // Stage 4: inference.
    std::vector<double> theta(p + 1);
    // Inference works on sigma itself, not its logarithm, so this wrapper converts back before
    // calling the objective. The floor of 1e-300 keeps the logarithm defined if a difference or
    // Newton step takes sigma to zero or below.
    const detail::BetaCovariance covariance = detail::fixedEffectCovariance(
        betaHat, {sigmaHat}, sigmaHat * sigmaHat < detail::kBoundaryVariance, [&](const std::vector<double>& point) {
            std::copy(point.begin(), point.begin() + p, theta.begin());
            theta[p] = std::log(std::max(point[p], 1e-300));
            return negMarginalLL(theta);
        });
    // The covariance step does not poll the flag, so a request made during it is honoured only
    // here.
    if (cancelled()) return std::nullopt;
    // A filled point means the joint curvature was usable. Coefficients, sigma and objective are
    // then replaced together, before the table is built, so that estimates, standard errors and
    // log-likelihood describe one point.
    if (!covariance.point.empty()) {
        std::copy(covariance.point.begin(), covariance.point.begin() + p, betaHat.begin());
        const double polished = std::log(std::max(covariance.point[p], 1e-300));
        sigmaHat = polished <= -10 ? std::exp(-10.0) : std::exp(std::min(polished, 5.0));
        objective = covariance.value;
    }

    MultilevelResult result;
    result.fixedEffects = detail::waldRows(data.names, betaHat, covariance.matrix, confidenceLevel);
    result.varianceComponents.push_back({clusterLabel + " (Intercept)", sigmaHat * sigmaHat, sigmaHat});
    result.logLikelihood = -objective;
    result.estimator = MultilevelEstimator::ml;
    result.n = n;
    result.nClusters = m;
    result.predictorCount = k;
    // Adds the mixed-fit rounds to the iterations of the chosen search; those of the other search
    // are not counted.
    result.iterations = pqlIterations + chosen.iterations;

    std::vector<AnalysisReadinessIssue> issues;
    if (!chosen.converged)
        issues.push_back({AnalysisReadinessStatus::caution,
                          "The likelihood optimizer stopped without a clean convergence signal."});
    if (m <= 9)
        issues.push_back({AnalysisReadinessStatus::caution,
                          "Only " + detail::countText(m) +
                              " clusters; the intercept variance and cluster-level inferences are "
                              "unstable with fewer than 10 groups."});
    // Reads the finished coefficient table, so it has to follow waldRows.
    if (auto separation = separationIssue(family, result.fixedEffects)) issues.push_back(*separation);
    if (covariance.caution) issues.push_back(*covariance.caution);
    AnalysisReadiness& readiness = result.readiness;
    readiness.status = AnalysisReadinessStatus::ready;
    // The overall status is the most severe issue, which relies on the enum values rising from
    // ready through caution to blocked.
    for (const auto& issue : issues) readiness.status = std::max(readiness.status, issue.status);
    readiness.minimumRequired = minimum;
    readiness.totalRows = static_cast<std::int64_t>(outcome.size());
    readiness.validCases = n;
    readiness.usableGroups = m;
    readiness.issues = std::move(issues);
    result.converged = chosen.converged && readiness.status != AnalysisReadinessStatus::blocked;
    return result;
}

}  // namespace

// Entry point for 0/1 outcomes; values other than 0 and 1 are dropped as missing rather than
// rejected.
std::optional<MultilevelResult> fitLogisticRI(std::span<const std::optional<double>> outcome,
                                              const Columns& fixedPredictors,
                                              const std::vector<std::string>& fixedNames,
                                              std::span<const std::string> cluster,
                                              double confidenceLevel, const std::string& clusterLabel,
                                              std::int64_t maxIterations,
                                              const std::function<bool()>& cancelRequested) {
    return fitGLMMRI(MultilevelFamily::binomial, outcome, fixedPredictors, fixedNames, cluster,
                     confidenceLevel, clusterLabel, maxIterations, cancelRequested);
}

// Entry point for counts; negative and non-finite values are dropped as missing. Unlike the
// logistic model it accepts data with one case in every cluster.
std::optional<MultilevelResult> fitPoissonRI(std::span<const std::optional<double>> outcome,
                                             const Columns& fixedPredictors,
                                             const std::vector<std::string>& fixedNames,
                                             std::span<const std::string> cluster,
                                             double confidenceLevel, const std::string& clusterLabel,
                                             std::int64_t maxIterations,
                                             const std::function<bool()>& cancelRequested) {
    return fitGLMMRI(MultilevelFamily::poisson, outcome, fixedPredictors, fixedNames, cluster,
                     confidenceLevel, clusterLabel, maxIterations, cancelRequested);
}

}  // namespace zentra::MultilevelGLMM
