/*
 * Fits an ordered-outcome regression whose cases share a random intercept within each cluster. The
 * rows are first filtered and recoded into level codes and per-cluster index lists, which the
 * likelihood closures then capture by reference. Each likelihood evaluation goes cluster by
 * cluster: linear predictors become cut arguments, and the random intercept is integrated out
 * around its mode. The same negative log-likelihood serves the simplex search, on unconstrained
 * parameters, and then the finite-difference Hessian, on the thresholds themselves. The eta and
 * cut buffers are shared between evaluations, so these closures must not run concurrently.
 */
#include "core/multilevel/ordinal_mixed_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "core/model/text.h"
#include "core/multilevel/gauss_hermite.h"
#include "core/multilevel/nelder_mead.h"
#include "core/numerics/linear_algebra.h"

namespace zentra::MultilevelOrdinal {

namespace {

constexpr double kOrdinalNaN = std::numeric_limits<double>::quiet_NaN();
// The logistic argument is limited to [-35, 35]; on the exponential scale that is [e^-35, e^35].
constexpr double kOrdinalExpLow = 6.305116760146989e-16;
constexpr double kOrdinalExpHigh = 1.5860134523134308e15;
// Below this magnitude an argument's exponential is kept and shifted by the random part with one
// multiplication; beyond it the exponential is taken directly.
constexpr double kOrdinalFastRange = 300;

// One case's two cut arguments without the random part: t_y - eta (none for the top level) and
// t_(y-1) - eta (none for the bottom level), with their exponentials.
struct OrdinalCut {
    // An exponential is meaningful only while its fast flag is set; ordinalFillCuts leaves it
    // untouched otherwise.
    double up = 0, low = 0, expUp = 0, expLow = 0;
    bool hasUp = false, hasLow = false, fastUp = false, fastLow = false;
};

// Gives exp(arg - shift), limited to the range above. The quick route uses exp(arg) * exp(-shift):
// with arg 1 and shift 0.5 that is 2.718 * 0.607 = 1.649. Both magnitudes are at most 300 there,
// so the product stays between e^-600 and e^600, which a double can hold.
inline double ordinalExpOfCut(double arg, double expArg, bool fast, double shiftExp, bool shiftFast,
                              double shift) {
    double value = fast && shiftFast ? expArg * shiftExp : std::exp(std::clamp(arg - shift, -35.0, 35.0));
    return std::clamp(value, kOrdinalExpLow, kOrdinalExpHigh);
}

// The cluster's log marginal likelihood from its cuts (every argument's random part is sigma u).
double ordinalClusterFromCuts(const std::vector<OrdinalCut>& cuts, double sigma) {
    // g'(u) and its derivative, both in closed form.
    auto slopes = [&](double u, double& first, double& second) {
        const double shift = sigma * u;
        const bool shiftFast = std::fabs(shift) <= kOrdinalFastRange;
        // The zero is a filler: ordinalExpOfCut reads shiftExp only when shiftFast is true.
        const double shiftExp = shiftFast ? std::exp(-shift) : 0.0;
        double sumRatio = 0, sumCurvature = 0;
        for (const OrdinalCut& c : cuts) {
            // The defaults stand for the missing cuts: the top level has cumulative probability 1
            // above it and the bottom level 0 below it, both with zero slope.
            double fUp = 1, fLow = 0, dUp = 0, dLow = 0, eUp = 0, eLow = 0;
            if (c.hasUp) {
                const double e = ordinalExpOfCut(c.up, c.expUp, c.fastUp, shiftExp, shiftFast, shift);
                // The logistic function from its exponential, followed by its first and second
                // derivatives in the argument. The cap on e keeps the quotient finite.
                fUp = e / (1 + e);
                dUp = fUp * (1 - fUp);
                eUp = dUp * (1 - 2 * fUp);
            }
            if (c.hasLow) {
                const double e = ordinalExpOfCut(c.low, c.expLow, c.fastLow, shiftExp, shiftFast, shift);
                fLow = e / (1 + e);
                dLow = fLow * (1 - fLow);
                eLow = dLow * (1 - 2 * fLow);
            }
            // The floor keeps the divisions below finite when the two cumulative probabilities
            // coincide after rounding.
            const double probability = std::max(fUp - fLow, 1e-12);
            const double d = dUp - dLow;
            sumRatio += d / probability;
            sumCurvature += (eUp - eLow) / probability - d * d / (probability * probability);
        }
        // The chain rule brings in -sigma for each derivative in u, hence the minus here and the
        // squared sigma in the next line. The terms -u and -1 come from the standard normal log
        // density of u.
        first = -u - sigma * sumRatio;
        second = -1 + sigma * sigma * sumCurvature;
    };
    auto logProbability = [&](double u) {
        const double shift = sigma * u;
        const bool shiftFast = std::fabs(shift) <= kOrdinalFastRange;
        const double shiftExp = shiftFast ? std::exp(-shift) : 0.0;
        double sumLog = 0, product = 1;
        for (const OrdinalCut& c : cuts) {
            double fUp = 1, fLow = 0;
            if (c.hasUp) {
                const double e = ordinalExpOfCut(c.up, c.expUp, c.fastUp, shiftExp, shiftFast, shift);
                fUp = e / (1 + e);
            }
            if (c.hasLow) {
                const double e = ordinalExpOfCut(c.low, c.expLow, c.fastLow, shiftExp, shiftFast, shift);
                fLow = e / (1 + e);
            }
            // Probabilities of at least 1e-12 multiply safely in runs; one logarithm per run.
            product *= std::max(fUp - fLow, 1e-12);
            // Flushing below 1e-200 leaves room for one more factor: the product was at least
            // 1e-200 before this case, so it is at least about 1e-212 now and has not underflowed.
            if (product < 1e-200) {
                sumLog += std::log(product);
                product = 1;
            }
        }
        // Adds the last, unflushed run; a product of 1 contributes nothing.
        return sumLog + std::log(product);
    };

    // Newton's method for the mode of the integrand, starting at the prior mean of zero.
    double u = 0, first = 0, second = 0;
    for (int step = 0; step < 60; ++step) {
        slopes(u, first, second);
        // Stops where the curvature is not clearly negative, since a Newton step would then not
        // head for a maximum. Written as a negation, the test also stops on NaN.
        if (!(second < -1e-10)) break;
        double change = -first / second;
        // Limits one step to 2 in either direction, so a nearly flat region cannot throw u far
        // away.
        change = std::clamp(change, -2.0, 2.0);
        u += change;
        if (std::fabs(change) < 1e-10) break;
    }
    // The loop can end just after moving u, so the curvature is taken again at the final point.
    slopes(u, first, second);
    // Keeping the curvature at or below -1e-8 makes the root real and r finite. With sigma near 0
    // the curvature is about -1 and r about 1.414.
    const double curvature = std::min(second, -1e-8);
    const double r = std::sqrt(-2 / curvature);
    std::array<double, GaussHermite15::kPoints> terms{};
    double largest = -std::numeric_limits<double>::infinity();
    for (int q = 0; q < GaussHermite15::kPoints; ++q) {
        const double x = GaussHermite15::nodes[q];
        const double uq = u + r * x;
        // The integral over u is rewritten with u = mode + r x. The x * x term cancels the
        // e^(-x^2) weight built into Gauss-Hermite rules; the rest is the log weight, the normal
        // log density at uq and the cases' log probability.
        terms[q] = x * x + GaussHermite15::logWeights[q] - 0.5 * uq * uq +
                   GaussHermite15::kLogStandardNormalConstant + logProbability(uq);
        largest = std::max(largest, terms[q]);
    }
    double sum = 0;
    // Summing relative to the largest term avoids underflow: with terms near -800 each exp would
    // be 0, while the largest one now contributes exactly 1. The largest term is added back below,
    // and log(r) accounts for du = r dx.
    for (double term : terms) sum += std::exp(term - largest);
    return std::log(r) + largest + std::log(sum);
}

// Turns level codes into cut arguments. With three thresholds, code 0 uses only t[0], code 1 uses
// t[1] above and t[0] below, and code 3 uses only t[2]. Codes must lie in 0 to t.size(), and eta
// must be as long as codes.
void ordinalFillCuts(std::span<const std::int64_t> codes, std::span<const double> eta,
                     const std::vector<double>& t, std::vector<OrdinalCut>& cuts) {
    const std::int64_t m = static_cast<std::int64_t>(t.size());
    cuts.resize(codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        OrdinalCut& c = cuts[i];
        const std::int64_t y = codes[i];
        // Both flags are set for every case because the vector is reused and may hold another
        // cluster's cuts.
        c.hasUp = y < m;
        c.hasLow = y >= 1;
        if (c.hasUp) {
            c.up = t[y] - eta[i];
            c.fastUp = std::fabs(c.up) <= kOrdinalFastRange;
            if (c.fastUp) c.expUp = std::exp(c.up);
        }
        if (c.hasLow) {
            c.low = t[y - 1] - eta[i];
            c.fastLow = std::fabs(c.low) <= kOrdinalFastRange;
            if (c.fastLow) c.expLow = std::exp(c.low);
        }
    }
}

// The two-sided normal p-value from the error function; z = 1.96 gives about 0.05. A z that is NaN
// or infinite gives NaN.
double ordinalTwoSidedP(double z) {
    if (!std::isfinite(z)) return kOrdinalNaN;
    return std::clamp(2.0 * (1.0 - 0.5 * (1.0 + std::erf(std::fabs(z) / 1.4142135623730951))), 0.0, 1.0);
}

std::string ordinalCount(std::int64_t value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

}  // namespace

namespace detail {

double ordinalClusterLogLik(std::span<const std::int64_t> codes, std::span<const double> eta,
                            const std::vector<double>& thresholds, double sigma) {
    std::vector<OrdinalCut> cuts;
    ordinalFillCuts(codes, eta, thresholds, cuts);
    return ordinalClusterFromCuts(cuts, sigma);
}

std::string ordinalLevelLabel(double value) {
    char buffer[64];
    // The magnitude test keeps the cast inside the 64-bit range. So 3.0 becomes "3", while 2.5
    // takes the branch below and stays "2.5".
    if (value == std::floor(value) && std::fabs(value) < 9.2e18) {
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value)).ptr;
        return std::string(buffer, end);
    }
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

}  // namespace detail

std::optional<OrdinalMixedResult> fitCumulativeRI(std::span<const std::optional<double>> outcome,
                                                  const std::vector<std::vector<std::optional<double>>>& fixedPredictors,
                                                  const std::vector<std::string>& fixedNames,
                                                  std::span<const std::string> cluster,
                                                  double /*confidenceLevel*/, const std::string& /*clusterLabel*/,
                                                  const std::function<bool()>& cancelRequested) {
    if (fixedNames.size() != fixedPredictors.size() || cluster.size() != outcome.size()) return std::nullopt;
    for (const auto& column : fixedPredictors)
        if (column.size() != outcome.size()) return std::nullopt;
    const std::int64_t p = static_cast<std::int64_t>(fixedPredictors.size());

    // Complete cases.
    std::vector<double> values, x;
    std::vector<std::string> labels;
    std::vector<double> row(p);
    for (std::size_t r = 0; r < outcome.size(); ++r) {
        // Labels are compared after trimming, so " A" and "A" name the same cluster; a label that
        // is blank after trimming drops the row.
        std::string label = Text::trimmed(cluster[r]);
        if (label.empty() || !outcome[r] || !std::isfinite(*outcome[r])) continue;
        bool complete = true;
        for (std::int64_t j = 0; j < p && complete; ++j) {
            const auto& value = fixedPredictors[j][r];
            // A NaN predictor would make the likelihood NaN and the simplex order undefined.
            if (!value || !std::isfinite(*value)) complete = false;
            else row[j] = *value;
        }
        if (!complete) continue;
        values.push_back(*outcome[r]);
        // Predictors are stored row by row: predictor j of kept case i sits at x[i * p + j].
        x.insert(x.end(), row.begin(), row.end());
        labels.push_back(std::move(label));
    }
    const std::int64_t n = static_cast<std::int64_t>(values.size());
    std::vector<double> levels = values;
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    const std::int64_t K = static_cast<std::int64_t>(levels.size());
    if (n < 30 || K < 3 || K > 12) return std::nullopt;
    std::vector<std::int64_t> codes(n);
    std::vector<std::int64_t> levelCounts(K, 0);
    for (std::int64_t i = 0; i < n; ++i) {
        // Every value occurs in levels, so the search lands on its exact position: with levels 1,
        // 2 and 5, the value 5 gets code 2.
        codes[i] = std::lower_bound(levels.begin(), levels.end(), values[i]) - levels.begin();
        ++levelCounts[codes[i]];
    }
    std::unordered_map<std::string, std::int64_t> clusterIndex;
    std::vector<std::vector<std::int64_t>> clusters;
    for (std::int64_t i = 0; i < n; ++i) {
        // The proposed index is the current number of clusters and is used only for a new label.
        // Clusters are thus numbered by first appearance, independent of the hash map's order.
        const auto [found, inserted] = clusterIndex.emplace(labels[i], static_cast<std::int64_t>(clusters.size()));
        if (inserted) clusters.emplace_back();
        clusters[found->second].push_back(i);
    }
    const std::int64_t nClusters = static_cast<std::int64_t>(clusters.size());
    if (nClusters < 2) return std::nullopt;
    std::vector<std::vector<std::int64_t>> clusterCodes(nClusters);
    for (std::int64_t c = 0; c < nClusters; ++c)
        for (std::int64_t i : clusters[c]) clusterCodes[c].push_back(codes[i]);

    const std::int64_t m = K - 1;
    // Maps unconstrained parameters to increasing thresholds: the first is taken as it is, each
    // later one adds the exponential of its parameter. For example (-1, 0, 0.6931) gives -1, 0 and
    // 2. Gaps stay between e^-10 and e^5, so the order holds wherever the simplex moves.
    auto thresholdsFrom = [&](const std::vector<double>& theta) {
        std::vector<double> t(m);
        t[0] = theta[0];
        for (std::int64_t j = 1; j < m; ++j) {
            const double d = theta[j] <= -10 ? std::exp(-10.0) : std::exp(std::min(theta[j], 5.0));
            t[j] = t[j - 1] + d;
        }
        return t;
    };
    // Keeps sigma positive and between about 0.000335 and 54.6 during the search.
    auto sigmaFrom = [](double logSigma) { return std::exp(std::clamp(logSigma, -8.0, 4.0)); };
    std::vector<double> eta;
    std::vector<OrdinalCut> cuts;
    auto negLogLik = [&](const std::vector<double>& t, const double* beta, double sigma) {
        double total = 0;
        for (std::int64_t c = 0; c < nClusters; ++c) {
            const auto& members = clusters[c];
            eta.resize(members.size());
            for (std::size_t r = 0; r < members.size(); ++r) {
                double value = 0;
                for (std::int64_t j = 0; j < p; ++j) value += x[members[r] * p + j] * beta[j];
                eta[r] = value;
            }
            ordinalFillCuts(clusterCodes[c], eta, t, cuts);
            total += ordinalClusterFromCuts(cuts, sigma);
        }
        return -total;
    };
    auto negLL = [&](const std::vector<double>& theta) {
        // The parameter vector holds m threshold parameters, then p slopes, then the log of sigma.
        // The start values and the result use the same layout.
        return negLogLik(thresholdsFrom(theta), theta.data() + m, sigmaFrom(theta[m + p]));
    };

    // Starts from the marginal cumulative proportions.
    std::vector<double> start(m + p + 1, 0.0);
    double cumulative = 0, previous = 0;
    for (std::int64_t j = 0; j < m; ++j) {
        cumulative += static_cast<double>(levelCounts[j]) / static_cast<double>(n);
        // The clamp keeps the logit finite and moderate when a level is very rare or very common.
        const double clamped = std::clamp(cumulative, 0.01, 0.99);
        const double s = std::log(clamped / (1 - clamped));
        // Inverts thresholdsFrom. Counts 10, 20 and 30 give cumulative shares 1/6 and 1/2, logits
        // -1.609 and 0, and so the starts -1.609 and log(1.609) = 0.476. The 0.05 floor protects
        // the logarithm when clamping makes two logits equal.
        start[j] = j == 0 ? s : std::log(std::max(s - previous, 0.05));
        previous = s;
    }
    // On the log scale: sigma starts at 0.8 here and at 0.3 in the second start.
    start[m + p] = -0.2231435513142097;
    std::vector<double> secondStart = start;
    secondStart[m + p] = -1.2039728043259361;

    NelderMeadSettings settings = NelderMeadSettings::general(4000);
    settings.stopRequested = cancelRequested;
    auto cancelled = [&] { return cancelRequested && cancelRequested(); };
    NelderMeadFit first = NelderMead::minimize(start, settings, negLL);
    // A cancelled search may have ended early, so its point is discarded.
    if (cancelled()) return std::nullopt;
    NelderMeadFit second = NelderMead::minimize(secondStart, settings, negLL);
    if (cancelled()) return std::nullopt;
    // The values are negative log-likelihoods, so the smaller wins; a tie keeps the first fit.
    const NelderMeadFit& chosen = first.value > second.value ? second : first;

    const std::vector<double> t = thresholdsFrom(chosen.point);
    const std::vector<double> beta(chosen.point.begin() + m, chosen.point.begin() + m + p);
    const double logSigma = chosen.point[m + p];
    const double sigma = sigmaFrom(logSigma);

    // Standard errors from the Hessian in the thresholds themselves.
    std::vector<double> phi = t;
    phi.insert(phi.end(), beta.begin(), beta.end());
    phi.push_back(logSigma);
    const std::int64_t d = static_cast<std::int64_t>(phi.size());
    auto negLLNatural = [&](const std::vector<double>& v) {
        for (std::int64_t j = 0; j + 1 < m; ++j)
            if (!(v[j + 1] > v[j])) return 1e10;
        const std::vector<double> cutPoints(v.begin(), v.begin() + m);
        return negLogLik(cutPoints, v.data() + m, sigmaFrom(v[m + p]));
    };
    std::vector<double> h(d);
    // Steps scale with the estimate but are at least 1e-4: an estimate of 20 moves by 0.002, one
    // of 0.2 by 0.0001.
    for (std::int64_t i = 0; i < d; ++i) h[i] = std::max(1e-4 * std::fabs(phi[i]), 1e-4);
    const double f0 = negLLNatural(phi);
    std::vector<double> hessian(d * d, 0.0), point;
    // Starts from a fresh copy of phi on each call, so the four calls in one expression can run in
    // any order.
    auto shifted = [&](std::int64_t i, double si, std::int64_t j, double sj) {
        point = phi;
        point[i] += si * h[i];
        point[j] += sj * h[j];
        return negLLNatural(point);
    };
    for (std::int64_t i = 0; i < d; ++i) {
        if (cancelled()) return std::nullopt;
        for (std::int64_t j = i; j < d; ++j) {
            if (i == j) {
                point = phi;
                point[i] += h[i];
                const double up = negLLNatural(point);
                point[i] = phi[i] - h[i];
                const double down = negLLNatural(point);
                // Central second difference on the diagonal; the mixed four-point difference below
                // fills both symmetric entries.
                hessian[i * d + i] = (up - 2 * f0 + down) / (h[i] * h[i]);
            } else {
                const double value = (shifted(i, 1, j, 1) - shifted(i, 1, j, -1) - shifted(i, -1, j, 1) +
                                      shifted(i, -1, j, -1)) / (4 * h[i] * h[j]);
                hessian[i * d + j] = value;
                hessian[j * d + i] = value;
            }
        }
    }
    // The inverse Hessian of the negative log-likelihood estimates the covariance matrix. When
    // there is no inverse, every standard error becomes NaN and the estimates are still returned.
    const auto inverse = LinearAlgebra::invert(hessian, d);
    auto standardError = [&](std::int64_t i) {
        if (!inverse) return kOrdinalNaN;
        const double v = (*inverse)[i * d + i];
        return v >= 0 ? std::sqrt(v) : 0.0;
    };
    auto parameter = [&](std::string name, double estimate, double se, bool isThreshold) {
        // A standard error of zero or NaN yields a NaN z, which ordinalTwoSidedP passes on as a
        // NaN p-value.
        const double z = se > 0 ? estimate / se : kOrdinalNaN;
        return OrdinalMixedParameter{std::move(name), estimate, se, z, ordinalTwoSidedP(z), isThreshold};
    };

    OrdinalMixedResult result;
    // Filled before the thresholds, whose names join neighbouring labels, such as "1|2".
    for (double level : levels) result.categories.push_back(detail::ordinalLevelLabel(level));
    for (std::int64_t j = 0; j < m; ++j)
        result.thresholds.push_back(parameter(result.categories[j] + "|" + result.categories[j + 1], t[j],
                                              standardError(j), true));
    for (std::int64_t j = 0; j < p; ++j)
        result.coefficients.push_back(parameter(fixedNames[j], beta[j], standardError(m + j), false));
    result.interceptVariance = sigma * sigma;
    result.logLikelihood = -chosen.value;
    result.n = n;
    result.nClusters = nClusters;
    result.converged = chosen.converged;
    result.iterations = chosen.iterations;

    std::vector<AnalysisReadinessIssue> issues;
    if (!chosen.converged)
        issues.push_back({AnalysisReadinessStatus::caution,
                          "The likelihood optimizer stopped without a clean convergence signal."});
    if (nClusters < 10)
        issues.push_back({AnalysisReadinessStatus::caution,
                          "Only " + ordinalCount(nClusters) +
                              " clusters; the intercept variance and cluster-level inferences are unstable "
                              "with fewer than 10 groups."});
    const auto sparse = std::count_if(levelCounts.begin(), levelCounts.end(), [](std::int64_t c) { return c <= 4; });
    if (sparse > 0)
        issues.push_back({AnalysisReadinessStatus::caution,
                          ordinalCount(sparse) + " outcome categor" + (sparse == 1 ? "y has" : "ies have") +
                              " fewer than five observations; thresholds near sparse categories are unstable."});
    // Added on every successful fit, which is why the overall status below is caution without
    // looking at the other issues.
    issues.push_back({AnalysisReadinessStatus::caution,
                      "Proportional odds is assumed: each predictor shifts all category thresholds equally."});
    AnalysisReadiness& readiness = result.readiness;
    readiness.status = AnalysisReadinessStatus::caution;
    readiness.minimumRequired = "An ordered outcome with 3–12 levels, ≥2 clusters, ≥30 complete cases";
    readiness.totalRows = static_cast<std::int64_t>(outcome.size());
    readiness.validCases = n;
    readiness.usableGroups = nClusters;
    readiness.issues = std::move(issues);
    return result;
}

}  // namespace zentra::MultilevelOrdinal
