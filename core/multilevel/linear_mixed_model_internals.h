#pragma once

// The working pieces of the linear mixed model, shared by its source files and its tests:
// small dense solvers, the profiled likelihoods of the nested and crossed models, the
// variance-parameter searches and the two small-sample degrees-of-freedom methods.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/multilevel/multilevel_result.h"

namespace zentra::MultilevelModel::detail {

using RelativeG = std::array<double, 4>;  // G / sigma^2 as a row-major 2 x 2

struct Chol {
    std::vector<double> lower;  // n x n, zeros above the diagonal
    double halfLogDet = 0;
};

// Cholesky of a symmetric matrix from its lower triangle; nothing when a pivot is at or below
// 1e-18 (or a divisor's magnitude below it).
std::optional<Chol> choleskyFactor(const std::vector<double>& a, std::int64_t n);
// Solves A x = b in place; false when a diagonal entry of L is below 1e-18 in magnitude.
bool cholSolve(const Chol& factor, std::int64_t n, std::vector<double>& b);
// A^-1 b through the Gauss-Jordan inverse; nothing when A is singular.
std::optional<std::vector<double>> solveSymmetric(const std::vector<double>& a,
                                                  const std::vector<double>& b, std::int64_t n);

// The upper-triangular factor R (cols x cols, row-major) of a tall matrix A, so that
// A'A = R'R, built from A's rows as they come: each block of rows is stacked under the factor so
// far and reduced by Householder QR, so A itself is never held.
class TriangularFactorBuilder {
public:
    explicit TriangularFactorBuilder(std::int64_t cols);
    // Room for the next row of A (cols values), to be filled before the next call.
    double* nextRow();
    std::vector<double> finish();

private:
    void fold();
    std::int64_t cols_ = 0, pending_ = 0;
    std::vector<double> stack_;  // row-major: the factor so far, then the pending rows
};
// |R v|^2 with R from TriangularFactorBuilder: |A v|^2 without reading A again.
double factorSquaredNorm(const std::vector<double>& r, const std::vector<double>& v);

struct Profile {
    std::vector<double> beta;
    std::vector<double> xtwx;  // X'V^-1 X, p x p, V the relative marginal covariance
    double sigma2 = 0;
    double sumLogDetV = 0;
    double logDetXtWX = 0;
    double criterion = 0;  // -2 log-likelihood less its constant (minimised)
};

std::vector<double> thetaFromRelativeG(const RelativeG& g, std::int64_t q, bool correlate);
RelativeG relativeGFromTheta(const std::vector<double>& theta, std::int64_t q, bool correlate);

// Complete cases grouped by cluster: rows of cluster c are start[c] ..< start[c + 1].
struct NestedData {
    std::int64_t k = 0;              // predictors (without the intercept)
    std::vector<double> y;
    std::vector<double> x;           // n x k, row-major
    std::vector<std::int64_t> start; // clusters + 1 entries

    std::int64_t n() const { return static_cast<std::int64_t>(y.size()); }
    std::int64_t clusters() const { return start.empty() ? 0 : static_cast<std::int64_t>(start.size()) - 1; }
};

// The profiled criterion of the nested model. Each cluster's random-effect columns Z_c (the ones
// column, and the slope predictor when q = 2) are orthonormalised once, Z_c = Q_c R_c, so that
// V_c = I + Z_c G Z_c' = (I - Q_c Q_c') + Q_c (I + R_c G R_c') Q_c' needs only an r x r matrix
// (r <= 2) per cluster: nothing is quadratic in a cluster's size.
class NestedProfiler {
public:
    NestedProfiler(const NestedData& data, std::optional<std::int64_t> slopeIndex);

    std::optional<Profile> profile(const RelativeG& gRel, MultilevelEstimator estimator) const;

    std::int64_t q() const { return q_; }
    std::int64_t p() const { return p_; }
    std::int64_t n() const { return n_; }
    std::int64_t clusterCount() const { return static_cast<std::int64_t>(rank_.size()); }
    // Per cluster: the rank r of Z_c, R_c (r x 2, row-major in a 2 x 2), Q_c'X (r x p in a
    // 2 x p block) and the cluster size.
    std::int64_t rank(std::int64_t c) const { return rank_[c]; }
    const double* r(std::int64_t c) const { return &r_[4 * c]; }
    const double* qtx(std::int64_t c) const { return &qtx_[2 * p_ * c]; }
    std::int64_t size(std::int64_t c) const { return size_[c]; }
    // X'(I - QQ')X summed over clusters (p x p).
    const std::vector<double>& exx() const { return exx_; }

private:
    std::int64_t n_ = 0, p_ = 0, q_ = 1;
    std::vector<std::int64_t> rank_, size_;
    std::vector<double> r_, qtx_, qty_;
    std::vector<double> exx_, exy_;
    // Upper-triangular factor of the data with each cluster's Z columns projected out,
    // [X y] without the intercept column (rows x p): its residual sum of squares at any beta is
    // |R (-beta_1..., 1)|^2, so an evaluation never reads the cases again.
    std::vector<double> projectedFactor_;
};

// Method-of-moments lambda from the cluster outcomes (one-way analysis of variance).
std::optional<double> momentLambda(const NestedData& data);

struct NestedSearch {
    RelativeG g{0, 0, 0, 0};
    std::optional<Profile> profile;
    bool converged = false;
};

// `evaluate` wraps every criterion evaluation (and counts it); it gives nothing for a failed
// point, so cancellation can end the search by answering nothing cheaply.
using NestedEvaluator = std::function<std::optional<Profile>(const RelativeG&)>;
NestedSearch optimizeG(std::int64_t q, bool correlate, const std::optional<double>& moment,
                       const NestedEvaluator& evaluate);

// Crossed data: complete cases with dense level codes of the two factors.
struct CrossedData {
    std::int64_t k = 0;
    std::vector<double> y;
    std::vector<double> x;  // n x k
    std::vector<std::int64_t> a, b;
    std::int64_t levelsA = 0, levelsB = 0;

    std::int64_t n() const { return static_cast<std::int64_t>(y.size()); }
};

// The profiled criterion of the crossed model. M = Lambda^-1 + Z'Z is reduced to the Schur
// complement on the factor with fewer levels (the other block is diagonal), so the only dense
// factorisation is min(LA, LB) squared.
// The Schur complement is factored in place in a workspace the profiler keeps, so one profiler
// must not evaluate on two threads at once.
class CrossedProfiler {
public:
    explicit CrossedProfiler(const CrossedData& data);
    std::optional<Profile> profile(double lambdaA, double lambdaB,
                                   MultilevelEstimator estimator) const;
    std::optional<Profile> identityProfile(MultilevelEstimator estimator) const;
    // Moment estimates of (lambdaA, lambdaB) from one-way analyses of variance of the
    // least-squares residuals by each factor; nothing when either has no within-level variance,
    // and a zero entry when a factor's between-level mean square does not exceed its within one.
    std::optional<std::array<double, 2>> momentLambdas() const;
    std::int64_t n() const { return data_.n(); }

private:
    // e'e for e = y - X beta, from the kept triangular factor of [X y].
    double residualSquares(const std::vector<double>& beta) const;

    const CrossedData& data_;
    std::int64_t p_ = 0;
    std::vector<double> xtx_, xty_;
    std::vector<double> dataFactor_;  // upper-triangular R of [X y], (p + 1) x (p + 1), row-major
    mutable std::vector<double> schurWorkspace_;
    std::vector<double> ztxA_, ztxB_, ztyA_, ztyB_;  // level x p and level
    std::vector<double> countA_, countB_;
    // Cells (level of A, level of B, count), sorted by level of A then B.
    struct Cell {
        std::int64_t a, b;
        double count;
    };
    std::vector<Cell> cells_;
    std::vector<std::int64_t> cellStartA_, cellStartB_;  // cells grouped by A; indices by B
    std::vector<std::int64_t> cellsByB_;
};

struct CrossedSearch {
    double lambdaA = 0, lambdaB = 0;
    std::optional<Profile> profile;
    bool converged = false;
};
using CrossedEvaluator = std::function<std::optional<Profile>(double, double)>;
// From a moment start, Newton steps on (ln lambdaA, ln lambdaB) with derivatives from
// differences of the criterion; without a usable start, or when the steps do not settle on an
// interior minimum, the start grid and the simplex.
CrossedSearch optimizeCrossedLambdas(const std::optional<std::array<double, 2>>& moment,
                                     const CrossedEvaluator& evaluate);

struct DFAnswer {
    std::vector<double> dfs;
    std::vector<double> variances;
};

// Satterthwaite from the numerical Hessian of `deviance` at x and the derivatives of the
// coefficient variances (the diagonal of `covarianceAt`, p x p); `floored` marks the
// coordinates raised to at least 1e-8 when perturbed. `perCoefficient` floors each variance at 0
// before differencing (the crossed form). Nothing when the deviance at x, a Hessian entry, an
// eigenvalue or a derivative is not finite, or a covariance cannot be formed.
using DevianceFunction = std::function<double(const std::vector<double>&)>;
using CovarianceFunction = std::function<std::optional<std::vector<double>>(const std::vector<double>&)>;
std::optional<DFAnswer> satterthwaiteFromDeviance(const std::vector<double>& x, std::int64_t p,
                                                  const std::vector<bool>& floored,
                                                  const DevianceFunction& deviance,
                                                  const CovarianceFunction& covarianceAt,
                                                  bool perCoefficient);

// Satterthwaite from the numerical Hessian of the deviance in (theta, sigma); nothing on any
// numerical failure, a non-finite Hessian entry or eigenvalue included.
std::optional<DFAnswer> satterthwaiteOnlyNested(const RelativeG& gRel, double sigma,
                                                const NestedProfiler& profiler, bool correlate,
                                                MultilevelEstimator estimator);
std::optional<std::vector<double>> satterthwaiteDFsCrossed(double lambdaA, double lambdaB,
                                                           double sigma,
                                                           const CrossedProfiler& profiler,
                                                           std::int64_t p,
                                                           MultilevelEstimator estimator);

std::optional<std::vector<double>> numericalHessian(const std::vector<double>& at,
                                                    const std::function<double(const std::vector<double>&)>& f);
std::optional<std::vector<double>> twoTimesPseudoInverse(const std::vector<double>& h, std::int64_t n);

// Kenward-Roger (REML information) for n <= 2500 observations.
std::optional<DFAnswer> kenwardRogerNested(const RelativeG& gRel, double sigma,
                                           const NestedProfiler& profiler, bool correlate);
double kenwardRogerDDF1(const std::vector<double>& lcoef, const std::vector<double>& phi,
                        const std::vector<std::vector<double>>& pp, const std::vector<double>& ww,
                        std::int64_t nG, std::int64_t p);

double normalCritical(double twoTailedAlpha);

}  // namespace zentra::MultilevelModel::detail
