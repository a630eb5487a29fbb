#pragma once

// The engine's dense matrix kernels. A matrix is a flat row-major list with explicit sizes:
// element (i, j) of an r-by-c matrix is at i*c + j. Every kernel that can fail (wrong size,
// singular or rank-deficient input, not positive definite, no convergence, non-finite entries)
// answers with nothing; the caller decides what to tell the user.

#include <cstdint>
#include <optional>
#include <vector>

namespace zentra::LinearAlgebra {

struct QRFactorization {
    std::int64_t rows = 0;  // m
    std::int64_t cols = 0;  // p <= m
    std::vector<double> r;  // p x p upper triangle, zeros below the diagonal
    // Householder vector of step k (length m, zeros before index k) and its scale 2 / (v'v).
    std::vector<std::vector<double>> householderVectors;
    std::vector<double> betas;

    // The first p entries of Q'b; b must hold at least m values.
    std::vector<double> qtb(std::vector<double> b) const;
};

struct SymmetricEigenResult {
    std::vector<double> values;                // largest first
    std::vector<std::vector<double>> vectors;  // vectors[i] belongs to values[i]
};

// Gauss-Jordan inverse with partial pivoting; nothing when a pivot is not above 1e-12 in size.
std::optional<std::vector<double>> invert(const std::vector<double>& a, std::int64_t n);

// X'X (p x p) of the m x p matrix x. The caller guarantees x holds m*p values; when it does
// not, the result is p x p NaN rather than a read out of bounds.
std::vector<double> gramMatrix(const std::vector<double>& x, std::int64_t rows, std::int64_t cols);

// Householder QR of the m x p matrix x (m >= p) with a relative rank test: a column that is
// numerically a combination of earlier ones makes the whole factorisation absent.
std::optional<QRFactorization> qrDecompose(const std::vector<double>& x, std::int64_t rows,
                                           std::int64_t cols);

// Back substitution R x = b, reading only the diagonal and upper triangle of r.
std::optional<std::vector<double>> solveUpperTriangular(const std::vector<double>& r,
                                                        std::int64_t n,
                                                        const std::vector<double>& b);

// (R'R)^-1 = R^-1 R^-T, the unscaled covariance of least-squares estimates.
std::optional<std::vector<double>> covarianceFactorFromR(const std::vector<double>& r,
                                                         std::int64_t n);

// Eigenpairs of a symmetric matrix, largest value first (equal values keep their index order).
// Each vector has unit length and its entry of largest magnitude (the first on ties) positive.
std::optional<SymmetricEigenResult> symmetricEigen(const std::vector<double>& a, std::int64_t n);

// log det A through a Cholesky factor of the lower triangle; nothing when a pivot is not
// above 1e-18 (not positive definite).
std::optional<double> logAbsDeterminant(const std::vector<double>& a, std::int64_t n);

}  // namespace zentra::LinearAlgebra
