#pragma once

// When an EM run of a mixture fit has converged. The log-likelihood flattens well before the
// parameters settle (EM's steps shrink only linearly), so a run stops when the log-likelihood
// and the parameters have both stopped moving.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace zentra::MixtureConvergence {

inline constexpr double kTolerance = 1e-8;

// |change| / (|before| + 1): relative for large values, absolute near zero, so that a
// probability shrinking towards 0 counts as settled.
inline double largestChange(const std::vector<double>& before, const std::vector<double>& after) {
    double largest = 0.0;
    const std::size_t count = std::min(before.size(), after.size());
    for (std::size_t i = 0; i < count; ++i) {
        const double change = std::fabs(after[i] - before[i]) / (std::fabs(before[i]) + 1.0);
        if (!(change <= largest)) largest = change;  // a NaN counts as not settled
    }
    return largest;
}

inline bool logLikelihoodSettled(double logLikelihood, double previous) {
    return std::fabs(logLikelihood - previous) < kTolerance * (std::fabs(logLikelihood) + 1.0);
}

}  // namespace zentra::MixtureConvergence
