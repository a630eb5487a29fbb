#pragma once

// One derivative-free simplex minimiser for every mixed-model search. The fits differ only in
// their settings (first-simplex steps, spread test, pass cap, treatment of non-finite values),
// so the method lives here once and each caller names its settings record.

#include <cmath>
#include <cstdint>
#include <functional>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

namespace zentra {

struct NelderMeadSettings {
    enum class SpreadTest { relative, absolute };

    double initialStepFraction = 0.1;
    double smallCoordinateThreshold = 1e-8;  // at or below: the absolute step is used
    double absoluteInitialStep = 0.1;
    double tolerance = 1e-10;
    SpreadTest spreadTest = SpreadTest::relative;
    std::int64_t passCap = 4000;
    double reflection = 1.0;
    double expansion = 2.0;
    double contraction = 0.5;
    double shrink = 0.5;
    // Absent: a non-finite value takes part in the comparisons as returned.
    std::optional<double> nonFiniteValue;
    // Asked before every pass; answering true ends the search there, not converged.
    std::function<bool()> stopRequested;

    // The general minimiser (ordinal mixed model), with its caller's pass cap.
    static NelderMeadSettings general(std::int64_t maxIterations);
    // The logistic and Poisson mixed fits: the general settings under their own pass caps.
    static NelderMeadSettings generalized(std::int64_t maxIterations);
    // Relative-covariance search of the nested linear mixed model.
    static NelderMeadSettings nestedVariance();
    // (ln lambdaA, ln lambdaB) search of the crossed linear mixed model.
    static NelderMeadSettings crossedVariance();
};

struct NelderMeadFit {
    std::vector<double> point;
    double value = 0;
    bool converged = false;          // only the spread test sets it
    std::int64_t iterations = 0;     // passes started
    std::int64_t evaluations = 0;    // objective calls
};

namespace NelderMead {

// Minimises f from `start` (at least one coordinate). f is called synchronously with vectors of
// start.size() entries: first the n + 1 vertices in order, then once per trial point and once
// per vertex a shrink moves.
template <typename F>
NelderMeadFit minimize(const std::vector<double>& start, const NelderMeadSettings& settings, F&& f) {
    const std::size_t n = start.size();
    NelderMeadFit fit;
    auto evaluate = [&](const std::vector<double>& x) {
        ++fit.evaluations;
        double value = f(x);
        if (settings.nonFiniteValue && !std::isfinite(value)) value = *settings.nonFiniteValue;
        return value;
    };
    std::vector<std::vector<double>> simplex(n + 1, start);
    for (std::size_t i = 1; i <= n; ++i) {
        const double c = start[i - 1];
        const double magnitude = std::fabs(c);
        simplex[i][i - 1] = c + (magnitude > settings.smallCoordinateThreshold
                                     ? settings.initialStepFraction * magnitude
                                     : settings.absoluteInitialStep);
    }
    std::vector<double> values(n + 1);
    for (std::size_t i = 0; i <= n; ++i) values[i] = evaluate(simplex[i]);

    std::vector<std::size_t> order(n + 1);
    std::vector<std::vector<double>> sortedSimplex(n + 1);
    std::vector<double> sortedValues(n + 1);
    // Stable ascending order; a NaN (which compares false both ways) goes behind every number
    // so the sort keeps a consistent order.
    auto before = [&](std::size_t a, std::size_t b) {
        const double va = values[a], vb = values[b];
        if (std::isnan(va)) return false;
        if (std::isnan(vb)) return true;
        return va < vb;
    };
    auto combine = [&](const std::vector<double>& centroid, double a) {
        std::vector<double> point(n);
        for (std::size_t j = 0; j < n; ++j)
            point[j] = centroid[j] + a * (centroid[j] - simplex[n][j]);
        return point;
    };

    while (fit.iterations < settings.passCap) {
        if (settings.stopRequested && settings.stopRequested()) break;
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), before);
        for (std::size_t i = 0; i <= n; ++i) {
            sortedSimplex[i] = std::move(simplex[order[i]]);
            sortedValues[i] = values[order[i]];
        }
        std::swap(simplex, sortedSimplex);
        std::swap(values, sortedValues);
        ++fit.iterations;

        const double spread = std::fabs(values[n] - values[0]);
        const double limit = settings.spreadTest == NelderMeadSettings::SpreadTest::relative
                                 ? settings.tolerance * (std::fabs(values[0]) + settings.tolerance)
                                 : settings.tolerance;
        if (spread < limit) {
            fit.converged = true;
            break;
        }

        std::vector<double> centroid(n, 0.0);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) centroid[j] += simplex[i][j] / static_cast<double>(n);

        std::vector<double> reflected = combine(centroid, settings.reflection);
        const double fr = evaluate(reflected);
        if (fr < values[0]) {
            std::vector<double> expanded = combine(centroid, settings.expansion);
            const double fe = evaluate(expanded);
            if (fe < fr) {
                simplex[n] = std::move(expanded);
                values[n] = fe;
            } else {
                simplex[n] = std::move(reflected);
                values[n] = fr;
            }
            continue;
        }
        if (fr < values[n - 1]) {  // the second-worst; with n = 1 the best
            simplex[n] = std::move(reflected);
            values[n] = fr;
            continue;
        }
        const double fn = values[n];
        std::vector<double> contracted =
            combine(centroid, fr < fn ? settings.contraction : -settings.contraction);
        const double fc = evaluate(contracted);
        const double smaller = fn < fr ? fn : fr;
        if (fc < smaller) {
            simplex[n] = std::move(contracted);
            values[n] = fc;
            continue;
        }
        for (std::size_t i = 1; i <= n; ++i) {
            for (std::size_t j = 0; j < n; ++j)
                simplex[i][j] = simplex[0][j] + settings.shrink * (simplex[i][j] - simplex[0][j]);
            values[i] = evaluate(simplex[i]);
        }
    }

    double best = values[0];
    for (std::size_t i = 1; i <= n; ++i)
        if (values[i] < best) best = values[i];
    std::size_t chosen = 0;
    for (std::size_t i = 0; i <= n; ++i) {
        if (values[i] == best) {
            chosen = i;
            break;
        }
    }
    fit.point = simplex[chosen];
    fit.value = values[chosen];
    return fit;
}

}  // namespace NelderMead

// The general minimiser under its own name, as the ordinal mixed model calls it.
namespace NelderMeadOptimizer {

struct Fit {
    std::vector<double> point;
    double value = 0;
    bool converged = false;
    std::int64_t iterations = 0;

    bool operator==(const Fit&) const = default;
};

template <typename F>
Fit minimize(const std::vector<double>& start, std::int64_t maxIterations, F&& f) {
    NelderMeadFit fit =
        NelderMead::minimize(start, NelderMeadSettings::general(maxIterations), std::forward<F>(f));
    return Fit{std::move(fit.point), fit.value, fit.converged, fit.iterations};
}

}  // namespace NelderMeadOptimizer

}  // namespace zentra
