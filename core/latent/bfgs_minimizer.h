#pragma once

// An unconstrained quasi-Newton minimizer (BFGS inverse-Hessian updates with an Armijo
// backtracking line search), shared by the latent-variable models that minimise a discrepancy
// over a parameter vector.

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace zentra::BFGSMinimizer {

struct Result {
    std::vector<double> point;
    double value = 0.0;
    bool converged = false;
    std::int64_t iterations = 0;  // iterations started
    bool cancelled = false;       // the cancel flag was set; `point` is where it stopped

    bool operator==(const Result&) const = default;
};

using Objective = std::function<double(const std::vector<double>&)>;
// Writes the gradient at x into g (already sized); answers false when it cannot, in which case
// the minimizer takes central differences of the objective instead.
using Gradient = std::function<bool(const std::vector<double>& x, std::vector<double>& g)>;

// The n x n identity, row-major.
std::vector<double> identity(std::int64_t n);

// Central-difference gradient with steps max(1e-6 |x_i|, 1e-6): 2n evaluations.
void numericalGradient(const Objective& objective, std::vector<double> x, std::vector<double>& g);

// Minimises from `start`. The gradient is the analytic one when given, else central
// differences. Converged when the gradient norm falls below `gradientTolerance` (or, when the
// step or the line search gives out, when it is within 50 or 100 times that). `cancel`, when
// given, is read once per iteration; once set, the minimizer stops with `cancelled` true.
Result minimize(const std::vector<double>& start, const Objective& objective,
                std::int64_t maxIterations, double gradientTolerance,
                const Gradient& gradient = {}, const std::atomic<bool>* cancel = nullptr);

}  // namespace zentra::BFGSMinimizer
