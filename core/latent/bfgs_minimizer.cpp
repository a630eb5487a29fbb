/*
 * Minimises a scalar function of a vector by keeping an approximate inverse Hessian h, row-major,
 * and moving along -h*g. A pass of the main loop picks a direction, halves the step until the
 * value drops enough, takes the gradient at the new point and folds the observed step and gradient
 * change into h. The current point, value and gradient advance together at the end of a pass, so
 * an exit before that still holds the last accepted point.
 */
#include "core/latent/bfgs_minimizer.h"

#include <algorithm>
#include <cmath>

namespace zentra::BFGSMinimizer {
namespace {

double bfgsDot(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i) sum += a[i] * b[i];
    return sum;
}

double bfgsNorm(const std::vector<double>& a) { return std::sqrt(bfgsDot(a, a)); }

void resetToIdentity(std::vector<double>& h, size_t n) {
    std::fill(h.begin(), h.end(), 0.0);
    for (size_t i = 0; i < n; ++i) h[i * n + i] = 1.0;
}

}  // namespace

std::vector<double> identity(std::int64_t n) {
    const auto size = static_cast<size_t>(std::max<std::int64_t>(n, 0));
    std::vector<double> h(size * size, 0.0);
    resetToIdentity(h, size);
    return h;
}

void numericalGradient(const Objective& objective, std::vector<double> x, std::vector<double>& g) {
    g.resize(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        const double xi = x[i];
        // The floor keeps the step above zero at xi = 0; xi = 100 gives a step of 1e-4, xi = 0.5
        // gives 1e-6.
        const double h = std::max(1e-6 * std::abs(xi), 1e-6);
        x[i] = xi + h;
        const double up = objective(x);
        x[i] = xi - h;
        const double down = objective(x);
        x[i] = xi;
        g[i] = (up - down) / (2.0 * h);
    }
}

Result minimize(const std::vector<double>& start, const Objective& objective,
                std::int64_t maxIterations, double gradientTolerance, const Gradient& gradient,
                const std::atomic<bool>* cancel) {
    const size_t n = start.size();
    if (n == 0) return Result{start, objective(start), true, 0, false};

    const auto gradientAt = [&](const std::vector<double>& x, std::vector<double>& g) {
        if (!gradient || !gradient(x, g)) numericalGradient(objective, x, g);
    };

    std::vector<double> x = start;
    double f = objective(x);
    std::vector<double> g(n), gNew(n), d(n), xNew(n), s(n), y(n), u(n);
    gradientAt(x, g);
    std::vector<double> h = identity(static_cast<std::int64_t>(n));
    if (maxIterations <= 0) return Result{x, f, false, 0, false};

    for (std::int64_t k = 1;; ++k) {
        if (cancel && cancel->load(std::memory_order_relaxed)) return Result{x, f, false, k - 1, true};

        for (size_t i = 0; i < n; ++i) {
            double sum = 0.0;
            for (size_t j = 0; j < n; ++j) sum += h[i * n + j] * g[j];
            d[i] = -sum;
        }
        double slope = bfgsDot(g, d);
        // The negated test also catches a NaN slope. Dropping h falls back to steepest descent,
        // whose slope is -|g|^2.
        if (!(slope < 0.0)) {
            resetToIdentity(h, n);
            for (size_t i = 0; i < n; ++i) d[i] = -g[i];
            slope = bfgsDot(g, d);
        }

        double alpha = 1.0;
        double fNew = 0.0;
        bool accepted = false;
        for (int trial = 1; trial <= 60; ++trial) {
            for (size_t i = 0; i < n; ++i) xNew[i] = x[i] + alpha * d[i];
            fNew = objective(xNew);
            // With f = 10, slope = -4 and alpha = 0.5 the new value must be at most 9.9998. A
            // non-finite value counts as a failed trial, so the search backs out of regions where
            // the objective is undefined.
            if (std::isfinite(fNew) && fNew <= f + 1e-4 * alpha * slope) {
                accepted = true;
                break;
            }
            alpha /= 2.0;
        }
        if (!accepted) return Result{x, f, bfgsNorm(g) < 100.0 * gradientTolerance, k, false};

        gradientAt(xNew, gNew);
        for (size_t i = 0; i < n; ++i) {
            s[i] = xNew[i] - x[i];
            y[i] = gNew[i] - g[i];
        }
        const double sy = bfgsDot(s, y);
        // Positive curvature along the step keeps h positive definite; otherwise h is carried over
        // unchanged.
        if (sy > 1e-12) {
            const double rho = 1.0 / sy;
            for (size_t i = 0; i < n; ++i) {
                double sum = 0.0;
                for (size_t j = 0; j < n; ++j) sum += h[i * n + j] * y[j];
                u[i] = sum;
            }
            const double yu = bfgsDot(y, u);
            const double scale = rho * rho * (sy + yu);
            for (size_t i = 0; i < n; ++i) {
                for (size_t j = 0; j < n; ++j) {
                    // This expanded update relies on h being symmetric, with u = h*y. In one
                    // dimension, h = 1, s = 1, y = 2 gives scale 1.5 and a change of 1.5 - 2 =
                    // -0.5, so h becomes s / y = 0.5.
                    h[i * n + j] += scale * s[i] * s[j] - rho * (u[i] * s[j] + s[i] * u[j]);
                }
            }
        }

        const double gradientNorm = bfgsNorm(gNew);
        if (gradientNorm < gradientTolerance) return Result{xNew, fNew, true, k, false};
        if (bfgsNorm(s) < 1e-10) return Result{xNew, fNew, gradientNorm < 50.0 * gradientTolerance, k, false};

        x.swap(xNew);
        f = fNew;
        g.swap(gNew);
        // Tested after the swaps, so x and f are the newest point.
        if (k == maxIterations) return Result{x, f, false, maxIterations, false};
    }
}

}  // namespace zentra::BFGSMinimizer
