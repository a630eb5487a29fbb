/*
 * Computes three kinds of diagnostics for a linear regression: variance inflation per predictor,
 * the Breusch-Pagan test and per-row influence measures. Each entry point checks shapes and row
 * counts first, then passes column views to the least-squares engine and derives its figures from
 * the factorisation, sums of squares or residuals that come back. Variance inflation has a quick
 * route through one factorisation and a slower one that regresses each predictor on the others.
 * The entry points share no state, and unusable input gives nullopt.
 */
#include "core/regression/regression_diagnostics.h"

#include "core/numerics/math_distributions.h"
#include "core/regression/least_squares_engine.h"
#include "core/regression/regression_tests.h"

#include <cmath>
#include <limits>

namespace zentra {

namespace {

using LeastSquaresEngine::Status;

// The spans point into the caller's columns without copying values, so the columns must outlive
// them and must not be resized meanwhile.
std::vector<std::span<const double>> columnSpans(const std::vector<std::vector<double>>& columns) {
    return {columns.begin(), columns.end()};
}

bool equalLengths(const std::vector<std::vector<double>>& columns, std::size_t length) {
    for (const auto& column : columns)
        if (column.size() != length) return false;
    return true;
}

// Turns an auxiliary R^2 into an entry: 0.8 gives a factor of 1 / 0.2 = 5 and a tolerance of 0.2.
// An R^2 of 1 or more is caught first, as the division would otherwise give infinity or a negative
// factor.
VIFEntry vifEntry(const std::string& name, double rSquared) {
    if (rSquared >= 1) return {name, std::numeric_limits<double>::infinity(), 0.0};
    const double vif = 1.0 / (1.0 - rSquared);  // NaN stays NaN
    return {name, vif, 1.0 / vif};
}

}  // namespace

namespace VarianceInflation {

std::optional<std::vector<VIFEntry>> factors(const std::vector<std::vector<double>>& predictors,
                                             const std::vector<std::string>& names) {
    const std::size_t p = predictors.size();
    if (p < 2 || names.size() != p) return std::nullopt;
    const std::size_t m = predictors.front().size();
    // Two predictors need at least 4 rows. The length m comes from the first column, which is why
    // the count of predictors is checked beforehand.
    if (m <= p + 1 || !equalLengths(predictors, m)) return std::nullopt;

    // When the whole design is of full rank, every auxiliary R^2 follows from one factorisation:
    // 1 / (1 - R^2_j) is the j-th diagonal entry of (X'X)^-1 (centred) times x_j's sum of squares.
    const auto spans = columnSpans(predictors);
    const LeastSquaresEngine::Design design = LeastSquaresEngine::factorDesign(spans);
    if (design.status == Status::fitted) {
        std::vector<VIFEntry> entries;
        const auto k = static_cast<std::size_t>(design.k);
        for (std::size_t j = 0; j < p; ++j) {
            const double sd = design.sampleSd[j];
            // Undoes the division in the sample variance to get the centred sum of squares: a
            // deviation of 2 over 11 rows gives 4 * 10 = 40.
            const double ss = sd * sd * static_cast<double>(m - 1);
            // Row and column 0 belong to the intercept, so predictor j sits at j + 1. A diagonal
            // entry of 0.125 times a sum of squares of 40 gives a factor of 5.
            const double vif = design.shiftedCovariance[(j + 1) * k + (j + 1)] * ss;
            // One unusable factor leaves the list short, so the size test below rejects the whole
            // quick result and the slower route starts afresh with its own list.
            if (!std::isfinite(vif) || !(vif > 0)) break;
            entries.push_back({names[j], vif, 1.0 / vif});
        }
        if (entries.size() == p) return entries;
    }

    // Otherwise each predictor's own regression on the others says what can be said about it.
    std::vector<VIFEntry> entries;
    for (std::size_t j = 0; j < p; ++j) {
        std::vector<std::vector<double>> others;
        std::vector<std::string> otherNames;
        for (std::size_t i = 0; i < p; ++i) {
            if (i == j) continue;
            others.push_back(predictors[i]);
            otherNames.push_back(names[i]);
        }
        // Only R^2 is read from this fit, so the confidence level has no effect on the entry. When
        // the other predictors are collinear among themselves the result is blocked with a NaN
        // R^2, which becomes a NaN entry; nullopt abandons the whole call.
        const auto fit = RegressionTests::ordinaryLeastSquares(others, otherNames, predictors[j], 0.95);
        if (!fit) return std::nullopt;
        entries.push_back(vifEntry(names[j], fit->rSquared));
    }
    return entries;
}

}  // namespace VarianceInflation

namespace BreuschPagan {

// Regresses the squared residuals of the main fit on the same predictors. If the predictors
// explain them well, the error variance changes with the predictors, and both statistics grow with
// that auxiliary R^2.
std::optional<BreuschPaganResult> test(const std::vector<std::vector<double>>& predictors,
                                       std::span<const double> outcome) {
    const std::size_t p = predictors.size();
    const std::size_t n = outcome.size();
    if (p == 0 || n <= p + 2 || !equalLengths(predictors, n)) return std::nullopt;

    const auto spans = columnSpans(predictors);
    const LeastSquaresEngine::Fit main = LeastSquaresEngine::fit(spans, outcome, true);
    if (main.status != Status::fitted) return std::nullopt;
    std::vector<double> u(n);
    double ssr = 0;
    for (std::size_t i = 0; i < n; ++i) {
        u[i] = main.residuals[i] * main.residuals[i];
        ssr += u[i];
    }
    // A zero sum means there is no error variance to study and would make the mean below a zero
    // divisor. The negated comparison also catches NaN.
    if (!(ssr > 0) || !std::isfinite(ssr)) return std::nullopt;

    const LeastSquaresEngine::Fit aux = LeastSquaresEngine::fit(spans, u, false);
    if (aux.status != Status::fitted) return std::nullopt;
    const double rSquared = 1.0 - aux.sse / aux.sst;
    const auto df = static_cast<double>(p);

    // The classic form scales u by its mean, so its total sum of squares is that of u over the
    // squared mean.
    const double meanU = ssr / static_cast<double>(n);
    // Squared residuals 1, 1, 4, 4 have mean 2.5 and total sum of squares 9, so the scaled total
    // is 9 / 6.25 = 1.44. The classic statistic is then 0.72 R^2 and the Koenker one 4 R^2.
    const double tssG = aux.sst / (meanU * meanU);

    BreuschPaganResult result;
    result.koenkerStatistic = rSquared * static_cast<double>(n);
    result.koenkerPValue = MathDistributions::chiSquareRightTailPValue(result.koenkerStatistic, df);
    result.classicStatistic = rSquared * tssG * 0.5;
    result.classicPValue = MathDistributions::chiSquareRightTailPValue(result.classicStatistic, df);
    result.df = static_cast<std::int64_t>(p);
    result.n = static_cast<std::int64_t>(n);
    return result;
}

}  // namespace BreuschPagan

namespace RegressionInfluence {

std::optional<CaseInfluence> cases(const std::vector<std::vector<double>>& predictors,
                                   std::span<const double> outcome) {
    const std::size_t p = predictors.size();
    const std::size_t n = outcome.size();
    if (p == 0 || n <= p + 1 || !equalLengths(predictors, n)) return std::nullopt;
    const auto spans = columnSpans(predictors);
    LeastSquaresEngine::Fit fit = LeastSquaresEngine::fit(spans, outcome, true);
    // An exact fit is turned away because s and mse are divisors below.
    if (fit.status != Status::fitted || !(fit.sse > 0)) return std::nullopt;

    // Counts the intercept as well, as Cook's distance averages over all coefficients.
    const auto k = static_cast<double>(p + 1);
    const double mse = fit.sse / static_cast<double>(n - p - 1);
    const double s = std::sqrt(mse);
    CaseInfluence result;
    result.leverage = LeastSquaresEngine::leverages(fit.design, spans);
    result.residuals = std::move(fit.residuals);
    result.fitted.resize(n);
    result.standardizedResiduals.resize(n);
    result.cooksDistance.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double e = result.residuals[i];
        const double h = result.leverage[i];
        result.fitted[i] = outcome[i] - e;
        // With e = 2, s = 1, h = 0.75 and k = 2, the standardized residual is 2 / 0.5 = 4 and
        // Cook's distance is 4 * 0.75 / (2 * 0.0625) = 24. High leverage thus magnifies an
        // ordinary residual.
        result.standardizedResiduals[i] = e / (s * std::sqrt(1.0 - h));
        result.cooksDistance[i] = e * e * h / (k * mse * (1.0 - h) * (1.0 - h));
    }
    return result;
}

}  // namespace RegressionInfluence

}  // namespace zentra
