#pragma once

// The numerical core under every least-squares fit of the regression folder: one Householder QR
// of the shifted design [1, X - s] (with the outcome appended), taken block by block so no
// n x (p + 1) design matrix is ever stored, then refined with residuals accumulated in extended
// precision. Columns are read in place as spans; rows are all used (listwise deletion happens
// before).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zentra::LeastSquaresEngine {

enum class Status { fitted, blocked, nothing };

// The factorisation of the design alone; `blocked` when a column is (numerically) a combination
// of the columns before it or holds a value that is not finite.
struct Design {
    Status status = Status::nothing;
    std::int64_t n = 0;
    std::int64_t k = 0;                 // coefficients: intercept + predictors
    std::vector<double> shifts;         // per predictor: its mean over the rows
    std::vector<double> sampleSd;       // per predictor: sample standard deviation (divisor n - 1)
    std::vector<double> r;              // k x k upper triangle of [1, X - shifts], row-major
    std::vector<double> shiftedCovariance;  // (R'R)^-1, k x k, in the shifted parametrisation
};

struct Fit {
    Status status = Status::nothing;
    Design design;
    std::vector<double> beta;        // intercept first, original scale
    std::vector<double> covariance;  // (X'X)^-1 of the original design, k x k row-major
    double sse = 0.0;
    double sst = 0.0;
    double outcomeSd = 0.0;          // sample standard deviation of the outcome
    std::vector<double> residuals;   // y - X beta, only when asked for
};

// The design [1, X] of the given columns (all of one length n >= 1).
Design factorDesign(std::span<const std::span<const double>> predictors);

// Least squares of y on [1, X]. `nothing` when y is constant or holds a value that is not finite
// (a blocked design is reported first, as the factorisation comes first).
Fit fit(std::span<const std::span<const double>> predictors, std::span<const double> y,
        bool keepResiduals);

// Leverage of every row: the diagonal of the hat matrix X (X'X)^-1 X'. Needs a fitted design.
std::vector<double> leverages(const Design& design,
                              std::span<const std::span<const double>> predictors);

}  // namespace zentra::LeastSquaresEngine
