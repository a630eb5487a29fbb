#include "core/numerics/linear_algebra.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>

namespace zentra::LinearAlgebra {

namespace {

using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

constexpr double kPivotTolerance = 1e-12;
constexpr double kTiny = 1e-300;
constexpr double kCholeskyTolerance = 1e-18;
// Below this the strictly upper triangle already counts as zero: the matrix is treated as
// diagonal and no rotation is made.
constexpr double kDiagonalOffNorm = 1e-30;

bool hasSquareSize(const std::vector<double>& a, std::int64_t n) {
    return n >= 1 && a.size() == static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
}

// NaN or infinity in an input would run through the arithmetic into a result that looks
// valid; every kernel that can be absent answers such input with nothing instead.
bool allFinite(const std::vector<double>& values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

std::size_t largestEntryIndex(const std::vector<double>& v) {
    std::size_t largest = 0;
    for (std::size_t i = 1; i < v.size(); ++i) {
        if (std::abs(v[i]) > std::abs(v[largest])) largest = i;
    }
    return largest;
}

// Unit length, then the entry of largest magnitude (first on ties) made positive, so a vector
// is reported the same way whichever sign the factorisation happened to produce.
void normaliseEigenvector(std::vector<double>& v) {
    if (v.empty()) return;
    double length = 0;
    for (const double x : v) length += x * x;
    length = std::sqrt(length);
    if (length > 0) {
        for (double& x : v) x /= length;
    }
    const double sign = v[largestEntryIndex(v)] < 0 ? -1.0 : 1.0;
    // Adding +0 turns a -0 entry into 0, so printed loadings never show "-0".
    for (double& x : v) x = sign * x + 0.0;
}

}  // namespace

std::optional<std::vector<double>> invert(const std::vector<double>& a, std::int64_t n) {
    if (!hasSquareSize(a, n) || !allFinite(a)) return std::nullopt;
    // LU with partial pivoting meets exactly the pivots Gauss-Jordan elimination meets (rows
    // below the pivot see the same Schur complement), so the pivot test is the same test.
    const Eigen::Map<const RowMatrix> matrix(a.data(), n, n);
    const Eigen::PartialPivLU<Eigen::MatrixXd> lu(matrix);
    const auto& factors = lu.matrixLU();
    for (Eigen::Index i = 0; i < n; ++i) {
        if (!(std::abs(factors(i, i)) > kPivotTolerance)) return std::nullopt;
    }
    std::vector<double> inverse(a.size());
    Eigen::Map<RowMatrix>(inverse.data(), n, n) = lu.inverse();
    if (!allFinite(inverse)) return std::nullopt;
    return inverse;
}

std::vector<double> gramMatrix(const std::vector<double>& x, std::int64_t rows, std::int64_t cols) {
    if (cols < 1) return {};
    const auto p = static_cast<std::size_t>(cols);
    if (rows < 0 || x.size() != static_cast<std::size_t>(rows) * p) {
        return std::vector<double>(p * p, std::numeric_limits<double>::quiet_NaN());
    }
    std::vector<double> gram(p * p, 0.0);
    if (rows == 0) return gram;
    const Eigen::Map<const RowMatrix> matrix(x.data(), rows, cols);
    Eigen::MatrixXd product = Eigen::MatrixXd::Zero(cols, cols);
    // One triangle, mirrored: the result is exactly symmetric, which the eigen and Cholesky
    // kernels downstream rely on.
    product.selfadjointView<Eigen::Lower>().rankUpdate(matrix.transpose());
    for (std::size_t i = 0; i < p; ++i) {
        for (std::size_t j = 0; j <= i; ++j) {
            const double v = product(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j));
            gram[i * p + j] = v;
            gram[j * p + i] = v;
        }
    }
    return gram;
}

std::optional<QRFactorization> qrDecompose(const std::vector<double>& x, std::int64_t rows,
                                           std::int64_t cols) {
    if (cols < 1 || rows < cols) return std::nullopt;
    const auto m = static_cast<std::size_t>(rows);
    const auto p = static_cast<std::size_t>(cols);
    if (x.size() != m * p || !allFinite(x)) return std::nullopt;

    // Column-major working copy: every Householder step walks columns.
    std::vector<double> a(m * p);
    for (std::size_t i = 0; i < m; ++i) {
        for (std::size_t j = 0; j < p; ++j) a[j * m + i] = x[i * p + j];
    }

    QRFactorization f;
    f.rows = rows;
    f.cols = cols;
    f.householderVectors.assign(p, std::vector<double>(m, 0.0));
    f.betas.assign(p, 0.0);

    double runningMax = 0;
    const double md = static_cast<double>(m);
    for (std::size_t k = 0; k < p; ++k) {
        double* column = &a[k * m];
        double squares = 0;
        for (std::size_t i = k; i < m; ++i) squares += column[i] * column[i];
        const double norm = std::sqrt(squares);
        if (!std::isfinite(norm)) return std::nullopt;
        runningMax = std::max(runningMax, norm);
        // Relative rank test: a column that is (numerically) a combination of earlier columns.
        const double tol = runningMax * md * 1e-12;
        if (tol >= kTiny ? norm < tol : norm < kTiny) return std::nullopt;

        auto& v = f.householderVectors[k];
        v[k] = column[k] >= 0 ? column[k] + norm : column[k] - norm;
        for (std::size_t i = k + 1; i < m; ++i) v[i] = column[i];
        double vtv = 0;
        for (std::size_t i = k; i < m; ++i) vtv += v[i] * v[i];
        if (!(vtv > 0)) return std::nullopt;
        const double beta = 2.0 / vtv;

        for (std::size_t j = k; j < p; ++j) {
            double* cj = &a[j * m];
            double d = 0;
            for (std::size_t i = k; i < m; ++i) d += cj[i] * v[i];
            const double scale = beta * d;
            for (std::size_t i = k; i < m; ++i) cj[i] -= scale * v[i];
        }
        f.betas[k] = beta;
    }

    f.r.assign(p * p, 0.0);
    for (std::size_t i = 0; i < p; ++i) {
        for (std::size_t j = i; j < p; ++j) f.r[i * p + j] = a[j * m + i];
    }
    return f;
}

std::vector<double> QRFactorization::qtb(std::vector<double> b) const {
    const auto m = static_cast<std::size_t>(std::max<std::int64_t>(rows, 0));
    const auto p = static_cast<std::size_t>(std::max<std::int64_t>(cols, 0));
    if (b.size() < m || householderVectors.size() < p || betas.size() < p) {
        return std::vector<double>(p, std::numeric_limits<double>::quiet_NaN());
    }
    for (std::size_t k = 0; k < p && k < m; ++k) {
        const double beta = betas[k];
        if (beta == 0) continue;
        const auto& v = householderVectors[k];
        double d = 0;
        for (std::size_t i = k; i < m; ++i) d += v[i] * b[i];
        const double scale = beta * d;
        for (std::size_t i = k; i < m; ++i) b[i] -= scale * v[i];
    }
    b.resize(p);
    return b;
}

std::optional<std::vector<double>> solveUpperTriangular(const std::vector<double>& r,
                                                        std::int64_t n,
                                                        const std::vector<double>& b) {
    if (n < 0) return std::nullopt;
    const auto size = static_cast<std::size_t>(n);
    if (b.size() != size || r.size() != size * size) return std::nullopt;
    std::vector<double> x(size, 0.0);
    for (std::size_t i = size; i-- > 0;) {
        double s = b[i];
        for (std::size_t j = i + 1; j < size; ++j) s -= r[i * size + j] * x[j];
        const double diagonal = r[i * size + i];
        if (!(std::abs(diagonal) > kTiny)) return std::nullopt;
        x[i] = s / diagonal;
    }
    return x;
}

std::optional<std::vector<double>> covarianceFactorFromR(const std::vector<double>& r,
                                                         std::int64_t n) {
    if (!hasSquareSize(r, n)) return std::nullopt;
    const auto size = static_cast<std::size_t>(n);
    // rInverse[i * size + k] = R^-1 (i, k), filled column by column.
    std::vector<double> rInverse(size * size, 0.0);
    std::vector<double> unit(size, 0.0);
    for (std::size_t j = 0; j < size; ++j) {
        unit[j] = 1.0;
        const auto column = solveUpperTriangular(r, n, unit);
        unit[j] = 0.0;
        if (!column) return std::nullopt;
        for (std::size_t i = 0; i < size; ++i) rInverse[i * size + j] = (*column)[i];
    }
    std::vector<double> covariance(size * size, 0.0);
    for (std::size_t i = 0; i < size; ++i) {
        for (std::size_t j = i; j < size; ++j) {
            double c = 0;
            for (std::size_t k = 0; k < size; ++k) c += rInverse[i * size + k] * rInverse[j * size + k];
            covariance[i * size + j] = c;
            covariance[j * size + i] = c;
        }
    }
    return covariance;
}

std::optional<SymmetricEigenResult> symmetricEigen(const std::vector<double>& a, std::int64_t n) {
    if (!hasSquareSize(a, n) || !allFinite(a)) return std::nullopt;
    const auto size = static_cast<std::size_t>(n);
    SymmetricEigenResult result;
    if (size == 1) {
        result.values = {a[0]};
        result.vectors = {{1.0}};
        return result;
    }

    std::vector<double> values(size);
    std::vector<std::vector<double>> vectors(size, std::vector<double>(size, 0.0));
    double off = 0;
    for (std::size_t i = 0; i + 1 < size; ++i) {
        for (std::size_t j = i + 1; j < size; ++j) off += a[i * size + j] * a[i * size + j];
    }
    if (off < kDiagonalOffNorm) {
        // Already diagonal: the diagonal itself with the unit vectors, nothing rotated.
        for (std::size_t i = 0; i < size; ++i) {
            values[i] = a[i * size + i];
            vectors[i][i] = 1.0;
        }
    } else {
        const Eigen::Map<const RowMatrix> matrix(a.data(), n, n);
        // Both triangles count: an input that is symmetric up to rounding is read as its
        // symmetric part rather than as one triangle.
        const Eigen::MatrixXd symmetric = (matrix + matrix.transpose()) * 0.5;
        const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(symmetric);
        if (solver.info() != Eigen::Success) return std::nullopt;
        const auto& eigenvalues = solver.eigenvalues();
        const auto& eigenvectors = solver.eigenvectors();
        for (std::size_t i = 0; i < size; ++i) {
            values[i] = eigenvalues(static_cast<Eigen::Index>(i));
            for (std::size_t k = 0; k < size; ++k) {
                vectors[i][k] =
                    eigenvectors(static_cast<Eigen::Index>(k), static_cast<Eigen::Index>(i));
            }
        }
        if (!allFinite(values)) return std::nullopt;
    }

    std::vector<std::size_t> tieKey(size);
    for (std::size_t i = 0; i < size; ++i) {
        normaliseEigenvector(vectors[i]);
        tieKey[i] = largestEntryIndex(vectors[i]);
    }
    // Largest first. Exactly equal values are listed in the order of the coordinate each vector
    // is aligned with, which for a diagonal input is the index order.
    std::vector<std::size_t> order(size);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        if (values[x] != values[y]) return values[x] > values[y];
        return tieKey[x] < tieKey[y];
    });
    result.values.reserve(size);
    result.vectors.reserve(size);
    for (const auto i : order) {
        result.values.push_back(values[i]);
        result.vectors.push_back(std::move(vectors[i]));
    }
    return result;
}

std::optional<double> logAbsDeterminant(const std::vector<double>& a, std::int64_t n) {
    if (!hasSquareSize(a, n)) return std::nullopt;
    const auto size = static_cast<std::size_t>(n);
    std::vector<double> lower(size * size, 0.0);
    double logDet = 0;
    for (std::size_t i = 0; i < size; ++i) {
        for (std::size_t j = 0; j <= i; ++j) {
            double s = a[i * size + j];
            for (std::size_t k = 0; k < j; ++k) s -= lower[i * size + k] * lower[j * size + k];
            if (j < i) {
                lower[i * size + j] = s / lower[j * size + j];
            } else {
                if (!(s > kCholeskyTolerance) || !std::isfinite(s)) return std::nullopt;
                lower[i * size + i] = std::sqrt(s);
                logDet += 2.0 * std::log(lower[i * size + i]);
            }
        }
    }
    return logDet;
}

}  // namespace zentra::LinearAlgebra
