// The logistic and Poisson mixed models fitted by the Laplace approximation: a random intercept
// and slope for one grouping factor (two-dimensional cluster integrals, solved in closed form),
// and two random intercepts, crossed or nested (one joint integral over all level effects).

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "core/model/missing_value.h"
#include "core/model/text.h"
#include "core/multilevel/generalized_mixed_model.h"
#include "core/multilevel/linear_mixed_model_fit_support.h"
#include "core/multilevel/linear_mixed_model_internals.h"

namespace zentra::MultilevelGLMM {

namespace {

// Fits logistic and Poisson mixed models by searching for the parameters with the largest
// Laplace-approximated likelihood. The public functions at the end choose the family and hand over
// to one of two fitters; nested data is first recast as two factors. Both fitters screen the rows,
// run a simplex search from three starts, then obtain the fixed-effect covariance from the same
// objective. Parameter vectors hold the fixed effects first and the variance parameters after
// them, with standard deviations as logs for the simplex but as plain values for the covariance
// step. Objectives reuse captured buffers, so one fit's objective must not run concurrently.
constexpr double kLaplaceNaN = std::numeric_limits<double>::quiet_NaN();
constexpr const char* kSingularBetaHessian =
    "The fixed-effect information matrix is singular, so standard errors cannot be computed; check "
    "for a predictor that is constant or duplicates another.";

// A log standard deviation as the Laplace fits read it: above 4 as 4, at or below -8 as -8.
inline double laplaceSd(double phi) {
    // The constant is exp(-8), so the function is continuous at the cut. The result stays between
    // about 0.000335 and exp(4), about 54.6: a standard deviation can neither reach zero nor
    // overflow while the simplex wanders. Beyond the limits the objective is flat in phi.
    if (phi <= -8) return 0.00033546262790251185;
    return std::exp(std::min(phi, 4.0));
}

// Mean, weight and log-likelihood term of one case (eta limited to [-30, 30]).
struct LaplaceTerms {
    // The score uses mu and the information matrix uses w. They are kept apart because w has a
    // floor and mu does not.
    double mu, w, ll;
};
// For a count the term is y * eta - mu - log(y!), and for a binary outcome it is log q or log(1 -
// q). At eta = 0 a binary case gives mu = 0.5, w = 0.25 and ll = -0.693 for either outcome.
inline LaplaceTerms laplaceTerms(bool poisson, double y, double eta, double logGammaY1) {
    const double e = std::clamp(eta, -30.0, 30.0);
    if (poisson) {
        const double mu = std::exp(e);
        // The floor takes effect within the allowed range: at e = -30 the mean is about 9.4e-14,
        // so the weight becomes 1e-12.
        const double w = std::max(mu, 1e-12);
        return {mu, w, y * e - w - logGammaY1};
    }
    const double mu = 1.0 / (1.0 + std::exp(-e));
    // At e = 30, mu is about 1 - 9.4e-14, so the clamp takes effect. It keeps both logarithms
    // finite and holds the weight q * (1 - q) near 1e-12 instead of letting it vanish.
    const double q = std::clamp(mu, 1e-12, 0.999999999999);
    return {mu, q * (1 - q), y > 0.5 ? std::log(q) : std::log1p(-q)};
}

// The intercept sits in theta[0] and is not a column of the row, hence the shift by one: predictor
// a pairs with theta[a + 1]. With k = 0 the result is the intercept alone and row is not read.
inline double laplaceFixedPart(const std::vector<double>& theta, const double* row, std::int64_t k) {
    double eta = theta[0];
    for (std::int64_t a = 0; a < k; ++a) eta += theta[a + 1] * row[a];
    return eta;
}

// The overall status is the worst one among the issues, found with std::max, so it relies on the
// status enumerators being declared in order of severity. An empty issue list leaves the status at
// ready. The issues are moved into the result last, after the loop has read them.
AnalysisReadiness laplaceReadiness(std::vector<AnalysisReadinessIssue> issues, std::string minimum,
                                   std::int64_t rows, std::int64_t n, std::int64_t groups) {
    AnalysisReadiness readiness;
    readiness.status = AnalysisReadinessStatus::ready;
    for (const auto& issue : issues) readiness.status = std::max(readiness.status, issue.status);
    readiness.minimumRequired = std::move(minimum);
    readiness.totalRows = rows;
    readiness.validCases = n;
    readiness.usableGroups = groups;
    readiness.issues = std::move(issues);
    return readiness;
}

// When cancelled is set, best may be empty or come from only some of the starts, so callers must
// test the flag before reading best.
struct LaplaceRun {
    NMFit best;
    bool cancelled = false;
};

// Runs the simplex from each start in order; a later run wins only with a strictly smaller value.
LaplaceRun bestOfStarts(const std::vector<std::vector<double>>& starts, const Objective& f,
                        std::int64_t cap, const CancelFlag& cancel) {
    LaplaceRun run;
    bool first = true;
    for (const auto& start : starts) {
        NMFit fit = nelderMead(start, f, cap, cancel);
        // The flag is tested right after the search because a cancelled search may have stopped
        // early; its value must not compete with the finished runs. An empty callback means the
        // fit cannot be cancelled.
        if (cancel && cancel()) {
            run.cancelled = true;
            return run;
        }
        // The first run is taken whatever its value, since run.best holds no real fit to compare
        // with yet. On a tie the earlier start stays, which keeps the result independent of
        // anything but the order of the starts.
        if (first || fit.value < run.best.value) run.best = std::move(fit);
        first = false;
    }
    return run;
}

// ---- Random intercept and slope ---------------------------------------------------------------

std::optional<MultilevelResult> fitGLMMRS(MultilevelFamily family,
                                          std::span<const std::optional<double>> outcome,
                                          const Columns& fixedPredictors,
                                          const std::vector<std::string>& fixedNames,
                                          std::span<const std::string> cluster,
                                          const std::string& randomSlopeName, bool correlate,
                                          double confidenceLevel, const std::string& clusterLabel,
                                          const CancelFlag& cancel) {
    // An empty return means the request does not fit this model or was cancelled. Data that fits
    // the model but cannot be estimated gets a blocked result with a message instead.
    if (family != MultilevelFamily::binomial && family != MultilevelFamily::poisson) return std::nullopt;
    const auto slopeAt = std::find(fixedNames.begin(), fixedNames.end(), randomSlopeName);
    if (slopeAt == fixedNames.end()) return std::nullopt;
    // The index counts predictors without the intercept, so it addresses a column of data.x
    // directly; the matching coefficient is theta[s + 1]. If a name occurs twice, the first column
    // is used.
    const std::int64_t s = slopeAt - fixedNames.begin();
    auto prepared = detail::prepareGLMMCases(family, outcome, fixedPredictors, fixedNames, cluster);
    if (!prepared) return std::nullopt;
    const detail::PreparedGLMM& data = *prepared;
    const bool poisson = family == MultilevelFamily::poisson;
    const std::int64_t p = data.p, k = data.pPred, m = data.nClusters;

    const std::string minimum = poisson ? "Non-negative count outcome; ≥2 clusters; slope in fixed predictors"
                                        : "Binary 0/1 outcome; ≥2 clusters; slope in fixed predictors";
    const std::int64_t rows = static_cast<std::int64_t>(outcome.size());
    // Ends the fit with a result that carries a reason and the case counts. The slope name is set
    // here as well, so a blocked result still says which random slope was asked for.
    auto blocked = [&](const std::string& message) {
        MultilevelResult result = detail::blockedGLMM(data.names, data.n, m, k,
                                                      laplaceReadiness({}, minimum, rows, data.n, m), message.c_str());
        result.randomSlopeName = randomSlopeName;
        return result;
    };
    // The slope variance needs clusters in which the slope variable varies.
    if (!poisson && detail::everyClusterSingle(data)) return blocked(MultilevelModel::detail::kEveryClusterSingle);
    // Counts the clusters in which the slope variable takes at least two different values. A
    // cluster with slope values 2, 2, 3 counts once, at its third case, and the break stops a
    // second count. A cluster with one case cannot count, so a Poisson model made up of such
    // clusters is stopped by the zero test below.
    std::int64_t slopeClusters = 0;
    for (const auto& cases : data.clusterIdx)
        for (std::int64_t i : cases)
            if (data.x[i * k + s] != data.x[cases.front() * k + s]) {
                ++slopeClusters;
                break;
            }
    if (slopeClusters == 0) return blocked(MultilevelModel::detail::slopeBlockedText(randomSlopeName));
    // An outcome without variation is not fitted: its result carries no figures.
    for (const auto& issue : detail::glmmOutcomeIssues(family, data.y, data.n, m))
        if (issue.status == AnalysisReadinessStatus::blocked) return blocked(issue.message);

    // log(y!) does not depend on the parameters, so it is computed once per case and reused in
    // every evaluation; a count of 3 gives log 6, about 1.79. The logistic model leaves the zeros
    // in place.
    std::vector<double> logGammaY1(data.n, 0.0);
    if (poisson)
        for (std::int64_t i = 0; i < data.n; ++i) logGammaY1[i] = std::lgamma(data.y[i] + 1);

    // The lower-triangular factor that turns two independent standard normal effects u into the
    // cluster's effects: the intercept is l00 * u0 and the slope is l10 * u0 + l11 * u1. The
    // intercept variance is therefore l00 squared, the covariance l00 * l10, and the slope
    // variance l10 squared plus l11 squared.
    struct Lambda {
        double l00, l10, l11;
    };
    // With correlation phi holds three values (log l00, l10, log l11), and without it two (log
    // l00, log l11). l10 may be negative, so it is stored as it is and clamped rather than
    // exponentiated. The starts, the covariance callback and the copy back into phiHat must keep
    // this layout.
    auto unpackLambda = [&](const double* phi) {
        if (correlate) return Lambda{laplaceSd(phi[0]), std::clamp(phi[1], -8.0, 8.0), laplaceSd(phi[2])};
        return Lambda{laplaceSd(phi[0]), 0.0, laplaceSd(phi[1])};
    };

    // Buffers shared by successive clusters and evaluations, so the objective does not allocate
    // for each cluster once they have grown. They are overwritten before they are read.
    std::vector<double> eta0, zs;
    // Returns the negative log-likelihood for theta, the p fixed effects followed by phi. Clusters
    // are independent given theta, so each contributes its own two-dimensional integral,
    // approximated at the mode of u, and the logarithms are summed.
    const Objective negLaplace = [&](const std::vector<double>& theta) {
        const Lambda lambda = unpackLambda(theta.data() + p);
        double total = 0;
        for (std::int64_t c = 0; c < m; ++c) {
            const auto& idx = data.clusterIdx[c];
            const std::size_t size = idx.size();
            eta0.resize(size);
            zs.resize(size);
            for (std::size_t r = 0; r < size; ++r) {
                const double* row = data.x.data() + idx[r] * k;
                eta0[r] = laplaceFixedPart(theta, row, k);
                zs[r] = row[s];
            }
            // Penalised log-likelihood, score and information at u.
            struct State {
                // The two ones on the diagonal are the curvature of the standard normal density of
                // u. As the case weights are not negative, the information matrix is at least the
                // identity, even for cases that carry almost no information. g0 and g1 hold the
                // data part of the score; the density's part, -u, is subtracted in the Newton
                // step.
                double h = 0, ll = 0, g0 = 0, g1 = 0, h00 = 1, h01 = 0, h11 = 1;
            };
            auto at = [&](double u0, double u1) {
                State st;
                for (std::size_t r = 0; r < size; ++r) {
                    // d0 and d1 are the derivatives of eta with respect to u0 and u1. With l00 =
                    // 1, l10 = 0.5, l11 = 2 and z = 3 they are 2.5 and 6.
                    const double d0 = lambda.l00 + lambda.l10 * zs[r], d1 = lambda.l11 * zs[r];
                    const double eta = eta0[r] + d0 * u0 + d1 * u1;
                    const std::int64_t i = idx[r];
                    const LaplaceTerms t = laplaceTerms(poisson, data.y[i], eta, logGammaY1[i]);
                    st.ll += t.ll;
                    st.g0 += (data.y[i] - t.mu) * d0;
                    st.g1 += (data.y[i] - t.mu) * d1;
                    st.h00 += t.w * d0 * d0;
                    st.h01 += t.w * d0 * d1;
                    st.h11 += t.w * d1 * d1;
                }
                st.h = st.ll - 0.5 * (u0 * u0 + u1 * u1);
                return st;
            };
            // The search begins at zero for every cluster and evaluation instead of at an earlier
            // mode, so the objective depends on theta alone and not on the order in which points
            // are tried.
            double u0 = 0, u1 = 0;
            State st = at(u0, u1);
            // Newton steps; the objective in u is concave, so a step that lowers it is halved.
            for (int steps = 0; steps < 40; ++steps) {
                // In exact arithmetic this determinant is at least 1; the guard covers the loss of
                // digits when two large products nearly cancel. Leaving the loop keeps the last
                // accepted u together with its state.
                const double det = st.h00 * st.h11 - st.h01 * st.h01;
                if (std::fabs(det) < 1e-18) break;
                const double r0 = st.g0 - u0, r1 = st.g1 - u1;
                // The two-by-two system solved by Cramer's rule. With h00 = 3, h01 = 1, h11 = 2
                // and r = (5, 5), det is 5 and the step is (1, 2).
                double delta0 = (st.h11 * r0 - st.h01 * r1) / det;
                double delta1 = (st.h00 * r1 - st.h01 * r0) / det;
                if (!std::isfinite(delta0) || !std::isfinite(delta1)) break;
                State next = at(u0 + delta0, u1 + delta1);
                // The small relative tolerance lets a drop of rounding size pass, which would
                // otherwise cause pointless halvings next to the mode. The test is negated so that
                // a NaN objective also counts as a failed step. After 40 halvings the step is
                // about 1e-12 of its first length and is taken as it stands.
                for (int halving = 0; halving < 40 && !(next.h >= st.h - 1e-12 * std::fabs(st.h)); ++halving) {
                    delta0 *= 0.5;
                    delta1 *= 0.5;
                    next = at(u0 + delta0, u1 + delta1);
                }
                u0 += delta0;
                u1 += delta1;
                // The state moves together with u, so the determinant taken after the loop belongs
                // to the final point and not to the one before it.
                st = next;
                if (std::fabs(delta0) + std::fabs(delta1) < 1e-10) break;
            }
            const double det = st.h00 * st.h11 - st.h01 * st.h01;
            // The Laplace value of a cluster is h at the mode minus half the log determinant of
            // the information. The factor 2 pi from the normal density of u cancels the one from
            // the Gaussian integral, so no constant is added.
            total += st.h - 0.5 * std::log(std::max(det, 1e-18));
        }
        return -total;
    };

    // The search starts from fixed effects estimated without random effects. If that start yields
    // no value, zeros of the same length take its place, so theta keeps its layout.
    std::vector<double> beta0 = (poisson ? ordinaryPoissonStart(data.y, data.x, p)
                                         : ordinaryLogisticStart(data.y, data.x, p))
                                    .value_or(std::vector<double>(p, 0.0));
    // Three spreads to start from, written as logs apart from l10. The standard deviation entries
    // are 1 and 1, then 1.5 and 0.7, then 0.6 with 0.5 in the correlated model or with 1 in the
    // uncorrelated one. The third correlated start also sets l10 to 0.2, which gives a slope
    // variance of 0.04 + 0.25 = 0.29.
    const std::vector<std::vector<double>> phis =
        correlate ? std::vector<std::vector<double>>{{0, 0, 0},
                                                     {0.4054651081081644, 0, -0.35667494393873245},
                                                     {-0.5108256237659907, 0.2, -0.6931471805599453}}
                  : std::vector<std::vector<double>>{{0, 0},
                                                     {0.4054651081081644, -0.35667494393873245},
                                                     {-0.5108256237659907, 0}};
    std::vector<std::vector<double>> starts;
    for (const auto& phi : phis) {
        starts.push_back(beta0);
        starts.back().insert(starts.back().end(), phi.begin(), phi.end());
    }
    const LaplaceRun run = bestOfStarts(starts, negLaplace, 4000, cancel);
    // A cancelled search gives no result at all, so that a half-finished estimate cannot be taken
    // for a fit.
    if (run.cancelled) return std::nullopt;
    const NMFit& best = run.best;
    std::vector<double> betaHat(best.point.begin(), best.point.begin() + p);
    std::vector<double> phiHat(best.point.begin() + p, best.point.end());
    Lambda lambda = unpackLambda(phiHat.data());
    // The variance parameters on lme4's scale: the entries of the relative Cholesky factor.
    std::vector<double> lambdaHat{lambda.l00, lambda.l11};
    if (correlate) lambdaHat = {lambda.l00, lambda.l10, lambda.l11};
    // Tested on the diagonal entries of the factor, not on the slope variance itself: l11 can be
    // tiny while l10 still gives the slope a clear variance. The next flag separates that case.
    const bool boundary = lambda.l00 * lambda.l00 < detail::kBoundaryVariance ||
                          lambda.l11 * lambda.l11 < detail::kBoundaryVariance;
    // l11 also goes to zero when the intercept and slope become perfectly correlated while both
    // variances stay clear of zero: the covariance matrix is singular for that reason instead.
    const bool perfectlyCorrelated = correlate && lambda.l11 * lambda.l11 < detail::kBoundaryVariance &&
                                     lambda.l00 * lambda.l00 >= detail::kBoundaryVariance &&
                                     lambda.l10 * lambda.l10 + lambda.l11 * lambda.l11 >= detail::kBoundaryVariance;
    // Working copy for the callback below, which fills all p + 2 or p + 3 entries on each call
    // before the objective reads them.
    std::vector<double> theta(best.point.size());
    // The covariance step varies the factor entries themselves, while negLaplace expects logs for
    // the diagonal ones, so the callback converts each point. An entry of zero or below becomes
    // log(1e-300), about -691, which laplaceSd then reads as exp(-8); the objective therefore
    // stays defined past the boundary. l10 passes through unchanged.
    detail::BetaCovariance betaCovariance =
        detail::fixedEffectCovariance(betaHat, lambdaHat, boundary, [&](const std::vector<double>& point) {
            std::copy(point.begin(), point.begin() + p, theta.begin());
            theta[p] = std::log(std::max(point[p], 1e-300));
            if (correlate) {
                theta[p + 1] = point[p + 1];
                theta[p + 2] = std::log(std::max(point[p + 2], 1e-300));
            } else {
                theta[p + 1] = std::log(std::max(point[p + 1], 1e-300));
            }
            return negLaplace(theta);
        });
    const std::optional<std::vector<double>>& covariance = betaCovariance.matrix;
    // Tested before the covariance is looked at, so a fit cancelled during this step returns
    // nothing instead of a message about a singular matrix.
    if (cancel && cancel()) return std::nullopt;

    if (!covariance) return blocked(kSingularBetaHessian);
    double objective = best.value;
    // When the covariance step hands back a point of its own, the coefficients, the factor and the
    // objective are all taken from it. Replacing just some of them would report a log-likelihood
    // that belongs to other estimates. The factor goes through phiHat and unpackLambda, so it
    // meets the same limits as during the search.
    if (!betaCovariance.point.empty()) {
        const std::vector<double>& point = betaCovariance.point;
        std::copy(point.begin(), point.begin() + p, betaHat.begin());
        phiHat[0] = std::log(std::max(point[p], 1e-300));
        if (correlate) {
            phiHat[1] = point[p + 1];
            phiHat[2] = std::log(std::max(point[p + 2], 1e-300));
        } else {
            phiHat[1] = std::log(std::max(point[p + 1], 1e-300));
        }
        lambda = unpackLambda(phiHat.data());
        objective = betaCovariance.value;
    }
    // The correlation is the covariance over the product of the standard deviations. With l00 = 2,
    // l10 = 0.3 and l11 = 0.4 the slope variance is 0.25 and the correlation 0.6 / (2 * 0.5) =
    // 0.6. The clamp removes rounding just past 1. Without a correlated model the field stays
    // empty rather than zero.
    std::optional<double> correlation;
    if (correlate) {
        const double denominator = std::sqrt(std::max(lambda.l00 * lambda.l00, 1e-16) *
                                             std::max(lambda.l10 * lambda.l10 + lambda.l11 * lambda.l11, 1e-16));
        if (denominator > 0) correlation = std::clamp(lambda.l00 * lambda.l10 / denominator, -1.0, 1.0);
    }
    // Replaces the wording of a caution that already exists and adds none of its own. It must run
    // before the caution is copied into the issue list further down.
    if (perfectlyCorrelated && betaCovariance.caution && correlation)
        betaCovariance.caution->message = "The random intercept and slope are estimated as perfectly correlated (r = " +
                                          Text::formatFixed(*correlation, 2) +
                                          "); the random-effect covariance is singular, so the standard errors treat "
                                          "the variances as known and may be too small.";

    MultilevelResult result;
    result.fixedEffects = detail::waldRows(data.names, betaHat, covariance, confidenceLevel);
    const double interceptVariance = lambda.l00 * lambda.l00;
    // Both entries of the factor's second row count: the part shared with the intercept and the
    // slope's own part. In the uncorrelated model l10 is zero and the slope variance is l11
    // squared.
    const double slopeVariance = lambda.l10 * lambda.l10 + lambda.l11 * lambda.l11;
    result.varianceComponents = {
        {clusterLabel + " (Intercept)", interceptVariance, std::sqrt(interceptVariance)},
        {clusterLabel + " (" + randomSlopeName + ")", slopeVariance, std::sqrt(slopeVariance)}};
    // The objective is a negative log-likelihood, so the sign is turned back here.
    result.logLikelihood = -objective;
    result.estimator = MultilevelEstimator::ml;
    result.n = data.n;
    result.nClusters = m;
    result.predictorCount = k;
    result.iterations = best.iterations;
    result.randomSlopeName = randomSlopeName;
    result.randomEffectCorrelation = correlation;

    // The earlier pass over these issues stopped at blocked ones; this one carries the remaining
    // remarks into the finished result.
    std::vector<AnalysisReadinessIssue> issues = detail::glmmOutcomeIssues(family, data.y, data.n, m);
    if (slopeClusters < 5)
        issues.push_back({AnalysisReadinessStatus::caution,
                          MultilevelModel::detail::slopeCautionText(randomSlopeName, slopeClusters)});
    if (!best.converged)
        issues.push_back({AnalysisReadinessStatus::caution,
                          "The Laplace optimizer stopped without a clean convergence signal."});
    // Reads the coefficient rows, so it must come after result.fixedEffects has been filled.
    if (auto separation = separationIssue(family, result.fixedEffects)) issues.push_back(*separation);
    if (betaCovariance.caution) issues.push_back(*betaCovariance.caution);
    // Added to every fitted result, so a successful fit is reported with at least a caution and
    // not as plain ready.
    issues.push_back({AnalysisReadinessStatus::caution,
                      "Random-slope GLMM uses Laplace approximation for the cluster integrals (matching "
                      "multi-RE glmer); adaptive Gauss–Hermite is used only for scalar random intercepts."});
    result.readiness = laplaceReadiness(std::move(issues), minimum, rows, data.n, m);
    result.converged = best.converged && result.readiness.status != AnalysisReadinessStatus::blocked;
    return result;
}

// ---- Two random intercepts ---------------------------------------------------------------------

// Factor B's level of a row: (outer, inner) for nested factors, ("", label) for crossed ones.
// Pairs, not joined texts, so that labels holding the separator cannot meet.
using LevelKey = std::pair<std::string, std::string>;

// The kept rows in parallel arrays: entry i of y, a, b, cell and logGammaY1, and the k values of x
// from i * k, describe the same row. Levels and cells are numbered from 0 in order of first
// appearance. cell[i] indexes cellA and cellB, which hold one entry per combination of levels that
// occurs in the data.
struct TwoFactorData {
    std::vector<double> y, x, logGammaY1;
    std::vector<std::int64_t> a, b, cell;
    std::int64_t nA = 0, nB = 0;
    // Cells (a, b) with their cases, grouped by the level of the larger factor.
    std::vector<std::int64_t> cellA, cellB;
    std::vector<std::vector<std::int64_t>> cellsOfLarge;
    bool largeIsA = true;
};

// Fits two random intercepts as one joint problem. With crossed factors a row ties a level of A to
// a level of B, so the integral does not split by cluster; the mode is sought over all nA + nB
// effects together. Nested factors take the same path with keys that contain the outer label.
std::optional<MultilevelResult> fitGLMMTwoFactorRI(MultilevelFamily family,
                                                   std::span<const std::optional<double>> outcome,
                                                   const Columns& fixedPredictors,
                                                   const std::vector<std::string>& fixedNames,
                                                   std::span<const std::string> factorA,
                                                   const std::vector<LevelKey>& factorB,
                                                   double confidenceLevel, const std::string& labelA,
                                                   const std::string& labelB, const CancelFlag& cancel) {
    if (family != MultilevelFamily::binomial && family != MultilevelFamily::poisson) return std::nullopt;
    if (fixedNames.size() != fixedPredictors.size() || factorA.size() != outcome.size() ||
        factorB.size() != outcome.size())
        return std::nullopt;
    for (const auto& column : fixedPredictors)
        if (column.size() != outcome.size()) return std::nullopt;
    const bool poisson = family == MultilevelFamily::poisson;
    const std::int64_t k = static_cast<std::int64_t>(fixedPredictors.size()), p = k + 1;

    TwoFactorData data;
    std::map<std::string, std::int64_t> levelsA;
    std::map<LevelKey, std::int64_t> levelsB;
    std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> cells;
    // Filled for one input row at a time and copied into data.x after the row has proved complete,
    // so a row dropped halfway leaves no partial values behind.
    std::vector<double> row(k);
    for (std::size_t r = 0; r < outcome.size(); ++r) {
        std::string labelOfA = Text::trimmed(factorA[r]);
        // Levels are registered further down, after the remaining checks, so a label that occurs
        // only in dropped rows does not count as a level. For factor B the second member alone
        // decides; the keys must arrive already trimmed.
        if (labelOfA.empty() || factorB[r].second.empty()) continue;
        const auto coded = detail::codedOutcome(family, outcome[r]);
        if (!coded) continue;
        bool complete = true;
        for (std::int64_t j = 0; j < k && complete; ++j) {
            const auto& value = fixedPredictors[j][r];
            if (!value || !std::isfinite(*value)) complete = false;
            else row[j] = *value;
        }
        if (!complete) continue;
        // emplace offers the next free number and returns the existing one if the label is known.
        // Labels x, y, x get 0, 1, 0 and leave nA at 2; the comparison with nA recognises a new
        // level.
        const std::int64_t a = levelsA.emplace(std::move(labelOfA), data.nA).first->second;
        if (a == data.nA) ++data.nA;
        const std::int64_t b = levelsB.emplace(factorB[r], data.nB).first->second;
        if (b == data.nB) ++data.nB;
        // A new combination takes the current length of cellA as its number, so the entries pushed
        // next land at exactly that index.
        const auto [cellAt, newCell] = cells.emplace(std::make_pair(a, b), static_cast<std::int64_t>(data.cellA.size()));
        if (newCell) {
            data.cellA.push_back(a);
            data.cellB.push_back(b);
        }
        data.y.push_back(*coded);
        data.x.insert(data.x.end(), row.begin(), row.end());
        data.logGammaY1.push_back(poisson ? std::lgamma(*coded + 1) : 0.0);
        data.a.push_back(a);
        data.b.push_back(b);
        data.cell.push_back(cellAt->second);
    }
    const std::int64_t n = static_cast<std::int64_t>(data.y.size());
    // There must be more rows than fixed parameters: with two predictors, three kept rows are
    // refused and four are accepted.
    if (n <= k + 1) return std::nullopt;
    if (data.nA < 2 || data.nB < 2) return std::nullopt;
    std::vector<std::string> names{"(Intercept)"};
    names.insert(names.end(), fixedNames.begin(), fixedNames.end());
    const std::string minimum = "≥2 levels per factor; complete cases; n > fixed parameters";
    const std::int64_t rows = static_cast<std::int64_t>(outcome.size());
    auto blocked = [&](const char* message) {
        MultilevelResult result = detail::blockedGLMM(
            names, n, data.nA, k, laplaceReadiness({}, minimum, rows, n, data.nA), message);
        result.nClustersSecondary = data.nB;
        return result;
    };
    // The limit applies to the sum of both factors, so the smaller one has at most 200 levels, and
    // that is the largest dense matrix factorised in the Newton steps.
    if (data.nA + data.nB > 400)
        return blocked("Two-factor logistic and Poisson mixed models are limited to 400 total random-effect "
                       "levels in this build.");
    for (const auto& issue : detail::glmmOutcomeIssues(family, data.y, n, data.nA))
        if (issue.status == AnalysisReadinessStatus::blocked) return blocked(issue.message.c_str());

    // The Hessian I + Z'WZ has diagonal blocks for each factor; the factor with more levels is
    // eliminated, leaving a dense system on the other (its Schur complement).
    const std::int64_t nA = data.nA, nB = data.nB;
    // On a tie factor A is eliminated. For nested data where B is the larger factor, each inner
    // level belongs to one outer level, so its list holds a single cell and the reduced matrix
    // stays diagonal.
    data.largeIsA = nA >= nB;
    const std::int64_t nLarge = data.largeIsA ? nA : nB, nSmall = data.largeIsA ? nB : nA;
    const std::int64_t cellCount = static_cast<std::int64_t>(data.cellA.size());
    data.cellsOfLarge.assign(nLarge, {});
    for (std::int64_t c = 0; c < cellCount; ++c)
        data.cellsOfLarge[data.largeIsA ? data.cellA[c] : data.cellB[c]].push_back(c);
    auto smallOf = [&](std::int64_t c) { return data.largeIsA ? data.cellB[c] : data.cellA[c]; };

    struct ModeState {
        double h = 0;
        std::vector<double> g, dA, dB, cross;  // score, diagonal blocks, cell couplings
    };
    std::vector<double> eta0(n);
    std::vector<double> schur, rhs;
    using MultilevelModel::detail::Chol;
    // The Newton step H^-1 r and log det H from a state; nothing when H is not positive definite.
    auto solve = [&](const ModeState& st, const std::vector<double>& r, std::vector<double>* step) -> std::optional<double> {
        const std::vector<double>& dLarge = data.largeIsA ? st.dA : st.dB;
        const std::vector<double>& dSmall = data.largeIsA ? st.dB : st.dA;
        const std::int64_t offLarge = data.largeIsA ? 0 : nA, offSmall = data.largeIsA ? nA : 0;
        schur.assign(nSmall * nSmall, 0.0);
        rhs.assign(nSmall, 0.0);
        double logDet = 0;
        for (std::int64_t s = 0; s < nSmall; ++s) {
            schur[s * nSmall + s] = dSmall[s];
            rhs[s] = r[offSmall + s];
        }
        for (std::int64_t l = 0; l < nLarge; ++l) {
            // Each diagonal entry starts at 1 and gains weights that are not negative, so both
            // this logarithm and the division below are defined.
            logDet += std::log(dLarge[l]);
            const auto& list = data.cellsOfLarge[l];
            for (std::int64_t c1 : list) {
                const double scaled = st.cross[c1] / dLarge[l];
                rhs[smallOf(c1)] -= scaled * r[offLarge + l];
                // Each pair of cells that shares a large-factor level couples two small-factor
                // levels. Looping over c2 from the start fills both halves of the symmetric
                // matrix.
                for (std::int64_t c2 : list) schur[smallOf(c1) * nSmall + smallOf(c2)] -= scaled * st.cross[c2];
            }
        }
        const auto factor = MultilevelModel::detail::choleskyFactor(schur, nSmall);
        if (!factor) return std::nullopt;
        // The log determinant of the whole matrix is the sum over the eliminated diagonal plus
        // that of the reduced matrix; the factor supplies half of the latter.
        logDet += 2 * factor->halfLogDet;
        // With a null step only the determinant is wanted, as in the final call of the objective,
        // and the back-substitution is skipped.
        if (step) {
            if (!MultilevelModel::detail::cholSolve(*factor, nSmall, rhs)) return std::nullopt;
            step->assign(nA + nB, 0.0);
            for (std::int64_t s = 0; s < nSmall; ++s) (*step)[offSmall + s] = rhs[s];
            // Back-substitution: once the small factor's effects are in rhs, each large-factor
            // effect follows on its own, because its diagonal block couples it to no other level
            // of that factor.
            for (std::int64_t l = 0; l < nLarge; ++l) {
                double value = r[offLarge + l];
                for (std::int64_t c : data.cellsOfLarge[l]) value -= st.cross[c] * rhs[smallOf(c)];
                (*step)[offLarge + l] = value / dLarge[l];
            }
        }
        return logDet;
    };

    const Objective negLaplace = [&](const std::vector<double>& theta) {
        const double sA = laplaceSd(theta[p]), sB = laplaceSd(theta[p + 1]);
        // The fixed part does not change while u is sought, so it is computed once per theta and
        // not in each Newton evaluation.
        for (std::int64_t i = 0; i < n; ++i) eta0[i] = laplaceFixedPart(theta, data.x.data() + i * k, k);
        auto at = [&](const std::vector<double>& u) {
            ModeState st;
            st.g.assign(nA + nB, 0.0);
            // The ones come from the standard normal density of u. A row adds to one entry in each
            // diagonal block and to its cell's coupling, which is why no full matrix is built
            // here.
            st.dA.assign(nA, 1.0);
            st.dB.assign(nB, 1.0);
            st.cross.assign(cellCount, 0.0);
            double ll = 0;
            for (std::int64_t i = 0; i < n; ++i) {
                const std::int64_t a = data.a[i], b = data.b[i];
                const LaplaceTerms t =
                    laplaceTerms(poisson, data.y[i], eta0[i] + sA * u[a] + sB * u[nA + b], data.logGammaY1[i]);
                ll += t.ll;
                const double residual = data.y[i] - t.mu;
                st.g[a] += sA * residual;
                st.g[nA + b] += sB * residual;
                st.dA[a] += sA * sA * t.w;
                st.dB[b] += sB * sB * t.w;
                st.cross[data.cell[i]] += sA * sB * t.w;
            }
            double squares = 0;
            for (double v : u) squares += v * v;
            st.h = ll - 0.5 * squares;
            return st;
        };
        std::vector<double> u(nA + nB, 0.0), r(nA + nB), step, trial(nA + nB);
        ModeState st = at(u);
        for (int count = 0; count < 50; ++count) {
            // The gradient of the penalised objective: the data score minus u, the pull of the
            // normal density towards zero.
            for (std::int64_t j = 0; j < nA + nB; ++j) r[j] = st.g[j] - u[j];
            // If the matrix cannot be factorised, the search stops at the current state; the final
            // call then meets the same state and returns the large value.
            if (!solve(st, r, &step)) break;
            double largest = 0;
            bool finite = true;
            for (double v : step) {
                largest = std::max(largest, std::fabs(v));
                finite = finite && std::isfinite(v);
            }
            if (!finite) break;
            double scale = 1;
            for (std::int64_t j = 0; j < nA + nB; ++j) trial[j] = u[j] + step[j];
            ModeState next = at(trial);
            // Concave in u: a step that lowers the objective is halved.
            for (int halving = 0; halving < 40 && !(next.h >= st.h - 1e-12 * std::fabs(st.h)); ++halving) {
                scale *= 0.5;
                for (std::int64_t j = 0; j < nA + nB; ++j) trial[j] = u[j] + scale * step[j];
                next = at(trial);
            }
            u = trial;
            st = std::move(next);
            // scale * largest is the greatest change that was really made to one effect after
            // halving, not the length of the full Newton step.
            if (scale * largest < 1e-9) break;
        }
        // Uses the state at the final u. Here r may still be the gradient from before the last
        // step, which does no harm because a null step means only the determinant is used.
        const auto logDet = solve(st, r, nullptr);
        // A huge finite value makes the simplex turn away from such a point, while its comparisons
        // still work as usual.
        if (!logDet) return 1e100;
        return -(st.h - 0.5 * *logDet);
    };

    std::vector<double> beta0 = (poisson ? ordinaryPoissonStart(data.y, data.x, p)
                                         : ordinaryLogisticStart(data.y, data.x, p))
                                    .value_or(std::vector<double>(p, 0.0));
    std::vector<std::vector<double>> starts;
    // The starting standard deviations for A and B are 1 and 1, then 1.2 and 0.8, then 0.6 and
    // 0.6, written as logs.
    for (const auto& phi : {std::pair{0.0, 0.0}, std::pair{0.1823215567939546, -0.2231435513142097},
                            std::pair{-0.5108256237659907, -0.5108256237659907}}) {
        starts.push_back(beta0);
        starts.back().push_back(phi.first);
        starts.back().push_back(phi.second);
    }
    const LaplaceRun run = bestOfStarts(starts, negLaplace, 5000, cancel);
    if (run.cancelled) return std::nullopt;
    const NMFit& best = run.best;
    std::vector<double> betaHat(best.point.begin(), best.point.begin() + p);
    // Read through laplaceSd, so the reported values are the ones the objective really used, even
    // where the simplex ended beyond the limits.
    double sigmaA = laplaceSd(best.point[p]), sigmaB = laplaceSd(best.point[p + 1]);
    std::vector<double> theta(p + 2);
    // As in the random-slope fit, the points varied here hold standard deviations, and the
    // callback turns them into the logs that negLaplace reads. Values of zero or below end up at
    // the lower limit exp(-8).
    const detail::BetaCovariance betaCovariance = detail::fixedEffectCovariance(
        betaHat, {sigmaA, sigmaB},
        sigmaA * sigmaA < detail::kBoundaryVariance || sigmaB * sigmaB < detail::kBoundaryVariance,
        [&](const std::vector<double>& point) {
            std::copy(point.begin(), point.begin() + p, theta.begin());
            theta[p] = std::log(std::max(point[p], 1e-300));
            theta[p + 1] = std::log(std::max(point[p + 1], 1e-300));
            return negLaplace(theta);
        });
    const std::optional<std::vector<double>>& covariance = betaCovariance.matrix;
    if (cancel && cancel()) return std::nullopt;
    if (!covariance) return blocked(kSingularBetaHessian);
    double objective = best.value;
    // Coefficients, standard deviations and objective change together, so the reported
    // log-likelihood belongs to the reported estimates.
    if (!betaCovariance.point.empty()) {
        std::copy(betaCovariance.point.begin(), betaCovariance.point.begin() + p, betaHat.begin());
        sigmaA = laplaceSd(std::log(std::max(betaCovariance.point[p], 1e-300)));
        sigmaB = laplaceSd(std::log(std::max(betaCovariance.point[p + 1], 1e-300)));
        objective = betaCovariance.value;
    }

    MultilevelResult result;
    result.fixedEffects = detail::waldRows(names, betaHat, covariance, confidenceLevel);
    result.varianceComponents = {{labelA + " (Intercept)", sigmaA * sigmaA, sigmaA},
                                 {labelB + " (Intercept)", sigmaB * sigmaB, sigmaB}};
    result.logLikelihood = -objective;
    result.estimator = MultilevelEstimator::ml;
    result.n = n;
    // The main cluster count is that of factor A even when B has more levels; which factor was
    // eliminated does not show in the result.
    result.nClusters = nA;
    result.nClustersSecondary = nB;
    result.predictorCount = k;
    result.iterations = best.iterations;

    std::vector<AnalysisReadinessIssue> issues = detail::glmmOutcomeIssues(family, data.y, n, nA);
    // For nested factors nB counts the distinct pairs of outer and inner label, so three outer
    // clusters with three inner ones each give 9 and still draw this caution.
    if (nB <= 9)
        issues.push_back({AnalysisReadinessStatus::caution, "Only " + detail::countText(nB) + " levels of " +
                                                                labelB + "; variance components are unstable with few groups."});
    if (!best.converged)
        issues.push_back({AnalysisReadinessStatus::caution,
                          "The Laplace optimizer stopped without a clean convergence signal."});
    if (auto separation = separationIssue(family, result.fixedEffects)) issues.push_back(*separation);
    if (betaCovariance.caution) issues.push_back(*betaCovariance.caution);
    issues.push_back({AnalysisReadinessStatus::caution,
                      "Two-factor GLMM uses a dense Laplace approximation over both random-intercept vectors "
                      "(matching multi-RE glmer)."});
    result.readiness = laplaceReadiness(std::move(issues), minimum, rows, n, nA);
    result.converged = best.converged && result.readiness.status != AnalysisReadinessStatus::blocked;
    return result;
}

// Leaves the first member empty so that equal labels meet as one level wherever they occur. A
// label that is blank after trimming gives an empty second member, which makes the fit drop the
// row.
std::vector<LevelKey> crossedKeys(std::span<const std::string> labels) {
    std::vector<LevelKey> keys;
    keys.reserve(labels.size());
    for (const auto& label : labels) keys.emplace_back(std::string(), Text::trimmed(label));
    return keys;
}

// Turns nesting into the two-factor form by keying factor B on the pair of labels. Inner label 1
// under outer clusters A and B gives the keys (A, 1) and (B, 1), two separate levels.
std::optional<MultilevelResult> fitThreeLevel(MultilevelFamily family,
                                              std::span<const std::optional<double>> outcome,
                                              const Columns& fixedPredictors,
                                              const std::vector<std::string>& fixedNames,
                                              std::span<const std::string> outerCluster,
                                              std::span<const std::string> innerCluster,
                                              double confidenceLevel, const std::string& outerLabel,
                                              const std::string& innerLabel, const CancelFlag& cancel) {
    // Checked here, before the loop below indexes both label columns by the outcome's row number.
    if (outerCluster.size() != outcome.size() || innerCluster.size() != outcome.size()) return std::nullopt;
    // An inner label that is blank or a missing-value marker names no inner cluster: the row is
    // dropped (an empty second member drops it in the fit).
    std::vector<LevelKey> keys;
    keys.reserve(outcome.size());
    for (std::size_t r = 0; r < outcome.size(); ++r) {
        std::string inner = Text::trimmed(innerCluster[r]);
        // Clearing the label instead of skipping the row keeps keys the same length as the
        // outcome, which the fit requires.
        if (MissingValue::isMissing(inner)) inner.clear();
        keys.emplace_back(Text::trimmed(outerCluster[r]), std::move(inner));
    }
    // The second variance component is labelled with both names, so labels school and class give
    // "school:class (Intercept)".
    return fitGLMMTwoFactorRI(family, outcome, fixedPredictors, fixedNames, outerCluster, keys,
                              confidenceLevel, outerLabel, outerLabel + ":" + innerLabel, cancel);
}

}  // namespace

// Selects the binomial family for the random-slope fit. The unnamed integer argument is accepted
// but not read.
std::optional<MultilevelResult> fitLogisticRS(std::span<const std::optional<double>> outcome,
                                              const Columns& fixedPredictors,
                                              const std::vector<std::string>& fixedNames,
                                              std::span<const std::string> cluster,
                                              const std::string& randomSlopeName,
                                              bool correlateRandomEffects, double confidenceLevel,
                                              const std::string& clusterLabel, std::int64_t,
                                              const std::function<bool()>& cancelRequested) {
    return fitGLMMRS(MultilevelFamily::binomial, outcome, fixedPredictors, fixedNames, cluster,
                     randomSlopeName, correlateRandomEffects, confidenceLevel, clusterLabel, cancelRequested);
}

// The count-outcome counterpart: the outcome checks, starting values and likelihood terms all
// follow from the family passed here.
std::optional<MultilevelResult> fitPoissonRS(std::span<const std::optional<double>> outcome,
                                             const Columns& fixedPredictors,
                                             const std::vector<std::string>& fixedNames,
                                             std::span<const std::string> cluster,
                                             const std::string& randomSlopeName,
                                             bool correlateRandomEffects, double confidenceLevel,
                                             const std::string& clusterLabel, std::int64_t,
                                             const std::function<bool()>& cancelRequested) {
    return fitGLMMRS(MultilevelFamily::poisson, outcome, fixedPredictors, fixedNames, cluster,
                     randomSlopeName, correlateRandomEffects, confidenceLevel, clusterLabel, cancelRequested);
}

// Crossed factors: clusterB's labels are keyed without reference to clusterA, so the same label
// under two levels of A is one level of B.
std::optional<MultilevelResult> fitLogisticCrossed(
    std::span<const std::optional<double>> outcome, const Columns& fixedPredictors,
    const std::vector<std::string>& fixedNames, std::span<const std::string> clusterA,
    std::span<const std::string> clusterB, double confidenceLevel, const std::string& clusterLabelA,
    const std::string& clusterLabelB, std::int64_t, const std::function<bool()>& cancelRequested) {
    return fitGLMMTwoFactorRI(MultilevelFamily::binomial, outcome, fixedPredictors, fixedNames, clusterA,
                              crossedKeys(clusterB), confidenceLevel, clusterLabelA, clusterLabelB,
                              cancelRequested);
}

// Swapping clusterA and clusterB describes the same model, but it changes which factor supplies
// the main cluster count and the order of the variance components.
std::optional<MultilevelResult> fitPoissonCrossed(
    std::span<const std::optional<double>> outcome, const Columns& fixedPredictors,
    const std::vector<std::string>& fixedNames, std::span<const std::string> clusterA,
    std::span<const std::string> clusterB, double confidenceLevel, const std::string& clusterLabelA,
    const std::string& clusterLabelB, std::int64_t, const std::function<bool()>& cancelRequested) {
    return fitGLMMTwoFactorRI(MultilevelFamily::poisson, outcome, fixedPredictors, fixedNames, clusterA,
                              crossedKeys(clusterB), confidenceLevel, clusterLabelA, clusterLabelB,
                              cancelRequested);
}

// The outer clusters become factor A, so the main cluster count is that of the outer level and the
// secondary count that of the inner clusters.
std::optional<MultilevelResult> fitLogisticThreeLevel(
    std::span<const std::optional<double>> outcome, const Columns& fixedPredictors,
    const std::vector<std::string>& fixedNames, std::span<const std::string> outerCluster,
    std::span<const std::string> innerCluster, double confidenceLevel, const std::string& outerLabel,
    const std::string& innerLabel, std::int64_t, const std::function<bool()>& cancelRequested) {
    return fitThreeLevel(MultilevelFamily::binomial, outcome, fixedPredictors, fixedNames, outerCluster,
                         innerCluster, confidenceLevel, outerLabel, innerLabel, cancelRequested);
}

// Rows with a blank or missing inner label are left out of the fit altogether; they do not
// contribute to the outer level either.
std::optional<MultilevelResult> fitPoissonThreeLevel(
    std::span<const std::optional<double>> outcome, const Columns& fixedPredictors,
    const std::vector<std::string>& fixedNames, std::span<const std::string> outerCluster,
    std::span<const std::string> innerCluster, double confidenceLevel, const std::string& outerLabel,
    const std::string& innerLabel, std::int64_t, const std::function<bool()>& cancelRequested) {
    return fitThreeLevel(MultilevelFamily::poisson, outcome, fixedPredictors, fixedNames, outerCluster,
                         innerCluster, confidenceLevel, outerLabel, innerLabel, cancelRequested);
}

}  // namespace zentra::MultilevelGLMM
