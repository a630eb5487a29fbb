/*
 * Turns a test statistic and its sample sizes into BF10 by integrating a likelihood ratio over a
 * prior on g. The t, ANOVA and linear-model functions check their inputs, build a log-likelihood
 * in g and pass it with a prior scale to one shared integrator; a correlation goes through the
 * linear model. The chi-square form uses a closed formula instead. Values stay logarithms until
 * the last step, so a factor too large for a double still has its log.
 */
#include "core/compare/bayes_factors.h"

#include <cmath>
#include <limits>
#include <vector>

namespace zentra::BayesFactors {

namespace {

// ln ∫ L(g) · InvGamma(g; ½, s) dg over x = ln g, in log space throughout: the integrand's peak
// is found on a grid, bounds are walked out to 45 log units below it, and a 4000-interval
// Simpson rule is summed by log-sum-exp.
template <class LogLikelihood>
std::optional<double> logPriorIntegral(double s, LogLikelihood logLikelihood) {
    const double halfLogS = 0.5 * std::log(s);
    const double logGammaHalf = std::lgamma(0.5);
    const auto integrand = [&](double x) {
        // The lone x is the log of dg/dx, as g = exp(x). The rest of the prior is the log InvGamma
        // density, with -1.5 x for g^(-3/2) and s * exp(-x) for s / g.
        return x + halfLogS - logGammaHalf - 1.5 * x - s * std::exp(-x) + logLikelihood(std::exp(x));
    };

    // A strictly greater value moves the peak, so the earliest point wins ties and NaN never does.
    double peak = -std::numeric_limits<double>::infinity();
    double peakX = -30.0;
    for (int i = 0; i <= 240; ++i) {
        const double x = -30.0 + 0.25 * i;
        const double value = integrand(x);
        if (value > peak) {
            peak = value;
            peakX = x;
        }
    }
    if (!std::isfinite(peak)) return std::nullopt;

    // exp(-45) is about 3e-20, below a double's relative precision. The limits of -60 and 60 end
    // the walks when the integrand falls too slowly.
    constexpr double kDrop = 45.0;
    double a = peakX;
    while (!(a <= -60.0 || integrand(a) <= peak - kDrop)) a -= 0.5;
    double b = peakX;
    while (!(b >= 60.0 || integrand(b) <= peak - kDrop)) b += 0.5;

    constexpr int kIntervals = 4000;
    const double h = (b - a) / kIntervals;
    std::vector<double> terms(kIntervals + 1);
    double largest = -std::numeric_limits<double>::infinity();
    for (int i = 0; i <= kIntervals; ++i) {
        // Simpson weights 1, 4, 2, ..., 4, 1 need an even number of intervals, so kIntervals must
        // stay even.
        const double weight = (i == 0 || i == kIntervals) ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
        terms[static_cast<std::size_t>(i)] = std::log(weight) + integrand(a + i * h);
        if (terms[static_cast<std::size_t>(i)] > largest) largest = terms[static_cast<std::size_t>(i)];
    }
    if (!std::isfinite(largest)) return std::nullopt;
    double sum = 0.0;
    // With the largest log taken out, no exponential exceeds 1 and the sum cannot overflow.
    for (const double v : terms) sum += std::exp(v - largest);
    return std::log(h / 3.0) + largest + std::log(sum);
}

Result makeResult(double logBF10, double rscale) { return Result{std::exp(logBF10), logBF10, rscale}; }

}  // namespace

std::optional<Result> jzsTTest(double t, std::int64_t n1, std::optional<std::int64_t> n2, double rscale) {
    if (!std::isfinite(t) || n1 < 2) return std::nullopt;
    double nu = 0.0, effectiveN = 0.0;
    if (!n2 || *n2 < 1) {
        nu = static_cast<double>(n1 - 1);
        effectiveN = static_cast<double>(n1);
    } else {
        if (*n2 == 1) return std::nullopt;
        // Samples of 20 and 30 give nu = 48 and effectiveN = 600 / 50 = 12; a single sample of 20
        // gives 19 and 20.
        nu = static_cast<double>(n1 + *n2 - 2);
        effectiveN = static_cast<double>(n1) * static_cast<double>(*n2) / static_cast<double>(n1 + *n2);
    }
    if (!(nu >= 1.0 && effectiveN >= 1.0)) return std::nullopt;
    const double t2 = t * t;
    const auto logLikelihood = [&](double g) {
        return -0.5 * std::log(1.0 + effectiveN * g) - ((nu + 1.0) / 2.0) * std::log1p(t2 / (nu * (1.0 + effectiveN * g)));
    };
    const auto logI = logPriorIntegral(rscale * rscale / 2.0, logLikelihood);
    if (!logI) return std::nullopt;
    // The integral holds the alternative's likelihood alone; this term divides it by the null's,
    // (1 + t²/nu)^(-(nu + 1)/2).
    return makeResult(*logI + ((nu + 1.0) / 2.0) * std::log1p(t2 / nu), rscale);
}

std::optional<Result> oneWayAnovaBF(double F, std::int64_t groups, std::int64_t perGroupN, double rscale) {
    if (!std::isfinite(F) || F < 0.0 || groups < 2 || perGroupN < 2) return std::nullopt;
    const auto k = static_cast<double>(groups);
    const auto n = static_cast<double>(perGroupN);
    const double total = k * n;
    // q is the total over the within-group sum of squares: F = 5 with 3 groups of 10 gives 1 + 10
    // / 27, about 1.37. The log-likelihood below is 0 at g = 0, so the null is already divided
    // out.
    const double q = 1.0 + F * (k - 1.0) / (total - k);
    const auto logLikelihood = [&](double g) {
        return -((k - 1.0) / 2.0) * std::log(1.0 + n * g) - ((total - 1.0) / 2.0) * std::log((1.0 + n * g / q) / (1.0 + n * g));
    };
    const auto logI = logPriorIntegral(rscale * rscale / 2.0, logLikelihood);
    if (!logI) return std::nullopt;
    return makeResult(*logI, rscale);
}

std::optional<Result> gPriorLinearModel(std::int64_t n, std::int64_t p, double r2, double rscale) {
    // p < n - 1 leaves at least one residual degree of freedom; the negated comparison also
    // rejects a NaN r2.
    if (p < 1 || p >= n - 1 || r2 < 0.0 || !(r2 < 1.0)) return std::nullopt;
    const auto nd = static_cast<double>(n);
    const auto pd = static_cast<double>(p);
    const auto logLikelihood = [&](double g) {
        return 0.5 * ((nd - pd - 1.0) * std::log1p(g) - (nd - 1.0) * std::log1p((1.0 - r2) * g));
    };
    const auto logI = logPriorIntegral(rscale * rscale * nd / 2.0, logLikelihood);
    if (!logI) return std::nullopt;
    return makeResult(*logI, rscale);
}

std::optional<Result> correlationBF(double r, std::int64_t n) {
    if (!std::isfinite(r) || !(std::abs(r) < 1.0)) return std::nullopt;
    return gPriorLinearModel(n, 1, r * r, kCorrelationRScale);
}

std::optional<Result> semApproximateBF(double chiSquare, std::int64_t degreesOfFreedom, std::int64_t n) {
    if (!std::isfinite(chiSquare) || chiSquare < 0.0 || degreesOfFreedom < 1 || n < 2) return std::nullopt;
    // 10 degrees of freedom, n = 100 and a chi-square of 30 give (46.05 - 30) / 2, about 8.03.
    const double logBF10 = (static_cast<double>(degreesOfFreedom) * std::log(static_cast<double>(n)) - chiSquare) / 2.0;
    return makeResult(logBF10, std::numeric_limits<double>::quiet_NaN());
}

std::string evidenceLabel(double bf10, std::string_view alternative, std::string_view null) {
    if (!std::isfinite(bf10)) return std::string(kNotAvailableLabel);
    // Factors below 1 are inverted so that one scale serves both sides: 0.2 becomes 5, moderate
    // evidence for the null. A cut-off belongs to the stronger word, so exactly 3 is moderate.
    const bool forAlternative = bf10 >= 1.0;
    const double strength = forAlternative ? bf10 : 1.0 / bf10;
    const std::string_view side = forAlternative ? alternative : null;
    if (strength < 1.0) return "no evidence either way";
    std::string_view word = "extreme";
    if (strength < 3.0) word = "anecdotal";
    else if (strength < 10.0) word = "moderate";
    else if (strength < 30.0) word = "strong";
    else if (strength < 100.0) word = "very strong";
    std::string text(word);
    text += " evidence for ";
    text += side;
    return text;
}

}  // namespace zentra::BayesFactors
