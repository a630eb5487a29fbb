/*
 * Estimates the relative covariance G of a random intercept and, optionally, one random slope in a
 * clustered linear model. NestedProfiler reduces the rows once to small per-cluster and pooled
 * summaries; profile() then solves for the fixed effects and residual variance at a given G from
 * those summaries alone. optimizeG looks for the G with the lowest criterion through an evaluator
 * callback, first on a grid and then by Brent's method or the simplex. The matrix and
 * triangular-factor helpers serve these steps. Numerical failure travels as nullopt, and the
 * search passes over such points.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include <Eigen/Dense>

#include "core/multilevel/linear_mixed_model_internals.h"
#include "core/multilevel/nelder_mead.h"
#include "core/numerics/linear_algebra.h"

namespace zentra::MultilevelModel::detail {

// Builds the row-major lower factor L of a = LL' row by row, reading only the lower triangle of a.
// halfLogDet collects the logs of the diagonal, so twice its value is ln det a: for {4, 2, 2, 5}
// the factor is {2, 0, 1, 2}, halfLogDet is ln 4, and the doubled value is ln 16.
std::optional<Chol> choleskyFactor(const std::vector<double>& a, std::int64_t n) {
    Chol factor;
    factor.lower.assign(static_cast<std::size_t>(n * n), 0.0);
    auto& l = factor.lower;
    for (std::int64_t i = 0; i < n; ++i) {
        for (std::int64_t j = 0; j <= i; ++j) {
            double s = a[i * n + j];
            for (std::int64_t t = 0; t < j; ++t) s -= l[i * n + t] * l[j * n + t];
            if (j < i) {
                if (std::fabs(l[j * n + j]) < 1e-18) return std::nullopt;
                l[i * n + j] = s / l[j * n + j];
            } else {
                // Written as a negated comparison so that a NaN pivot is refused along with zero
                // and negative ones.
                if (!(s > 1e-18)) return std::nullopt;
                l[i * n + i] = std::sqrt(s);
                factor.halfLogDet += std::log(l[i * n + i]);
            }
        }
    }
    return factor;
}

// Solves LL'x = b in place: the first loop solves with L, the second with L'. On false, b may
// already be partly overwritten and must not be used.
bool cholSolve(const Chol& factor, std::int64_t n, std::vector<double>& b) {
    const auto& l = factor.lower;
    for (std::int64_t i = 0; i < n; ++i) {
        double s = b[i];
        for (std::int64_t t = 0; t < i; ++t) s -= l[i * n + t] * b[t];
        if (std::fabs(l[i * n + i]) < 1e-18) return false;
        b[i] = s / l[i * n + i];
    }
    // Runs from the last row up and reads column i of L, which is row i of L'.
    for (std::int64_t i = n - 1; i >= 0; --i) {
        double s = b[i];
        for (std::int64_t t = i + 1; t < n; ++t) s -= l[t * n + i] * b[t];
        if (std::fabs(l[i * n + i]) < 1e-18) return false;
        b[i] = s / l[i * n + i];
    }
    return true;
}

// Multiplies b by the explicit inverse of a; nullopt when the inversion yields none.
std::optional<std::vector<double>> solveSymmetric(const std::vector<double>& a,
                                                  const std::vector<double>& b, std::int64_t n) {
    auto inverse = LinearAlgebra::invert(a, n);
    if (!inverse) return std::nullopt;
    std::vector<double> x(static_cast<std::size_t>(n), 0.0);
    for (std::int64_t i = 0; i < n; ++i)
        for (std::int64_t j = 0; j < n; ++j) x[i] += (*inverse)[i * n + j] * b[j];
    return x;
}

namespace {
// Rows buffered between two folds. It trades memory for fewer QR steps and changes the factor by
// rounding only.
constexpr std::int64_t kFactorBlockRows = 1024;
}  // namespace

// The first cols rows of the stack hold the triangular factor so far, all zero at the start; the
// rows after them are the buffer for incoming data.
TriangularFactorBuilder::TriangularFactorBuilder(std::int64_t cols)
    : cols_(cols), stack_(static_cast<std::size_t>((cols + kFactorBlockRows) * cols), 0.0) {}

// The caller must fill all cols_ entries of the returned row, because a reused slot still holds
// values from before the last fold.
double* TriangularFactorBuilder::nextRow() {
    if (pending_ == kFactorBlockRows) fold();
    return &stack_[static_cast<std::size_t>((cols_ + pending_++) * cols_)];
}

// Replaces the factor R and the pending rows A by the R of their joint QR. Since R'R + A'A is
// unchanged by this, the factor keeps the cross-products of every row folded so far without
// storing the rows.
void TriangularFactorBuilder::fold() {
    using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    const Eigen::HouseholderQR<Eigen::MatrixXd> qr(Eigen::Map<const RowMatrix>(stack_.data(), cols_ + pending_, cols_));
    // Entries below the diagonal are set to zero because matrixQR() keeps the Householder vectors
    // there. The QR works on its own copy, so the stack can be overwritten while reading it.
    for (std::int64_t i = 0; i < cols_; ++i)
        for (std::int64_t j = 0; j < cols_; ++j) stack_[i * cols_ + j] = j >= i ? qr.matrixQR()(i, j) : 0.0;
    pending_ = 0;
}

// Folds what is still pending, then returns the cols by cols factor in row-major order; with no
// rows added it is all zeros.
std::vector<double> TriangularFactorBuilder::finish() {
    if (pending_ > 0) fold();
    return {stack_.begin(), stack_.begin() + cols_ * cols_};
}

// Returns |Rv|^2, which equals |Av|^2 for the rows A that R was built from. For r = {3, 1, 0, 2}
// and v = {1, 1} the entries are 4 and 2, giving 20.
double factorSquaredNorm(const std::vector<double>& r, const std::vector<double>& v) {
    const std::size_t cols = v.size();
    double sum = 0;
    for (std::size_t i = 0; i < cols; ++i) {
        double entry = 0;
        for (std::size_t j = i; j < cols; ++j) entry += r[i * cols + j] * v[j];
        sum += entry * entry;
    }
    return sum;
}

// Theta is the lower Cholesky factor of G, which is stored row-major as 2 x 2. With correlation,
// {4, 2, 2, 5} gives {2, 1, 2}; without it, theta is just the square roots of the two diagonal
// entries.
std::vector<double> thetaFromRelativeG(const RelativeG& g, std::int64_t q, bool correlate) {
    const double t0 = std::sqrt(std::max(g[0], 0.0));
    if (q == 1) return {t0};
    if (correlate) {
        // With a practically zero intercept variance the ratio is undefined, so the off-diagonal
        // term is taken as 0.
        const double t1 = t0 > 1e-14 ? g[1] / t0 : 0.0;
        return {t0, t1, std::sqrt(std::max(g[3] - t1 * t1, 0.0))};
    }
    return {t0, std::sqrt(std::max(g[3], 0.0))};
}

// Inverse of thetaFromRelativeG: {2, 1, 2} gives back {4, 2, 2, 5}. Negative diagonal entries of
// theta count as 0, while the off-diagonal one keeps its sign, so the result is a valid covariance
// for finite theta.
RelativeG relativeGFromTheta(const std::vector<double>& theta, std::int64_t q, bool correlate) {
    auto positive = [](double v) { return v > 0 ? v : 0.0; };
    const double t0 = positive(theta[0]);
    if (q == 1) return {t0 * t0, 0, 0, 0};
    if (correlate) {
        const double t1 = theta[1];
        const double t2 = positive(theta[2]);
        return {t0 * t0, t0 * t1, t0 * t1, t1 * t1 + t2 * t2};
    }
    const double t1 = positive(theta[1]);
    return {t0 * t0, 0, 0, t1 * t1};
}

// For each cluster, factors its random-effect columns as Z = QR with orthonormal Q, and stores R
// (four entries), Q'X (two rows of p_) and Q'y (two entries). Rows of a cluster must be
// contiguous, with data.start giving the begin of each cluster and, one past the last, the end.
NestedProfiler::NestedProfiler(const NestedData& data, std::optional<std::int64_t> slopeIndex)
    : n_(data.n()), p_(data.k + 1), q_(slopeIndex ? 2 : 1) {
    const std::int64_t clusters = data.clusters();
    const std::int64_t k = data.k;
    rank_.assign(clusters, 1);
    size_.assign(clusters, 0);
    r_.assign(4 * clusters, 0.0);
    qtx_.assign(2 * p_ * clusters, 0.0);
    qty_.assign(2 * clusters, 0.0);
    // The data with each cluster's Z columns projected out, a cluster at a time; only its
    // cross-products and the triangular factor of [X y] less the intercept column (which the
    // projection leaves at zero) are kept.
    std::vector<double> xt, yt;
    TriangularFactorBuilder projected(p_);
    exx_.assign(p_ * p_, 0.0);
    exy_.assign(p_, 0.0);
    auto design = [&](std::int64_t row, std::int64_t col) {
        return col == 0 ? 1.0 : data.x[row * k + col - 1];
    };
    std::vector<double> q2;
    for (std::int64_t c = 0; c < clusters; ++c) {
        const std::int64_t begin = data.start[c], end = data.start[c + 1];
        const std::int64_t m = end - begin;
        size_[c] = m;
        // An empty cluster gets rank 0, which profile() skips; going on would divide by zero.
        if (m == 0) {
            rank_[c] = 0;
            continue;
        }
        const double md = static_cast<double>(m);
        const double root = std::sqrt(md);
        double* rc = &r_[4 * c];
        rc[0] = root;
        // Second column: the slope predictor less its cluster mean, normalised. A slope that
        // does not vary inside the cluster adds no direction (rank 1).
        std::int64_t rank = 1;
        q2.assign(m, 0.0);
        if (q_ == 2) {
            double sum = 0, sumSquares = 0;
            for (std::int64_t i = begin; i < end; ++i) {
                const double z = data.x[i * k + *slopeIndex];
                sum += z;
                sumSquares += z * z;
            }
            const double mean = sum / md;
            // Slopes 1, 2, 3 give sum 6, mean 2, rc[1] = 6/sqrt(3) = 3.464 and later rc[3] =
            // sqrt(2) = 1.414. As a check, rc[1]^2 + rc[3]^2 = 14, the raw sum of squares.
            rc[1] = sum / root;
            double norm = 0;
            for (std::int64_t i = begin; i < end; ++i) {
                q2[i - begin] = data.x[i * k + *slopeIndex] - mean;
                norm += q2[i - begin] * q2[i - begin];
            }
            norm = std::sqrt(norm);
            // The threshold is relative to the slope's own size, so rounding left over from
            // centring a constant slope is not taken for a direction. rc[1] stays in place even at
            // rank 1, since a constant slope still adds variance along the first direction.
            if (norm > 1e-12 * std::sqrt(sumSquares) && norm > 0) {
                rank = 2;
                rc[3] = norm;
                for (double& v : q2) v /= norm;
            }
        }
        rank_[c] = rank;
        xt.assign(m * p_, 0.0);
        yt.assign(m, 0.0);
        // Q'v and (I - QQ')v for every design column and the outcome.
        auto project = [&](auto value, double* qtv, double* residualOut, std::int64_t stride) {
            double sum = 0;
            for (std::int64_t i = begin; i < end; ++i) sum += value(i);
            const double mean = sum / md;
            qtv[0] = sum / root;
            double along = 0;
            // q2 sums to zero, so subtracting the mean leaves the product the same in exact
            // arithmetic but keeps the summed terms small.
            if (rank == 2)
                for (std::int64_t i = begin; i < end; ++i) along += q2[i - begin] * (value(i) - mean);
            if (rank == 2) qtv[1] = along;
            for (std::int64_t i = begin; i < end; ++i) {
                double e = value(i) - mean;
                if (rank == 2) e -= along * q2[i - begin];
                residualOut[(i - begin) * stride] = e;
            }
        };
        for (std::int64_t col = 0; col < p_; ++col) {
            double qtv[2] = {0, 0};
            project([&](std::int64_t i) { return design(i, col); }, qtv, &xt[col], p_);
            qtx_[2 * p_ * c + col] = qtv[0];
            qtx_[2 * p_ * c + p_ + col] = qtv[1];
        }
        double qtv[2] = {0, 0};
        project([&](std::int64_t i) { return data.y[i]; }, qtv, &yt[0], 1);
        qty_[2 * c] = qtv[0];
        qty_[2 * c + 1] = qtv[1];
        for (std::int64_t i = 0; i < m; ++i) {
            const double* row = &xt[i * p_];
            for (std::int64_t r = 0; r < p_; ++r) {
                exy_[r] += row[r] * yt[i];
                for (std::int64_t s = 0; s < p_; ++s) exx_[r * p_ + s] += row[r] * row[s];
            }
            double* out = projected.nextRow();
            // Column order is the predictors without the intercept, then the outcome; profile()
            // must lay out its coefficients the same way.
            for (std::int64_t a = 1; a < p_; ++a) out[a - 1] = row[a];
            out[p_ - 1] = yt[i];
        }
    }
    projectedFactor_ = projected.finish();
}

// With V = I + ZGZ' in each cluster, starts from the projected cross-products, adds each cluster's
// share, solves for beta and then profiles out sigma2. The criterion is minus twice the
// log-likelihood, restricted for REML, without constants that do not depend on G. Only local
// copies are changed, so one profiler can score many G. nullopt means that no usable fit exists at
// this G.
std::optional<Profile> NestedProfiler::profile(const RelativeG& g, MultilevelEstimator estimator) const {
    const std::int64_t p = p_;
    std::vector<double> xtwx = exx_, xtwy = exy_;
    double sumLogDetV = 0;
    const std::int64_t clusters = clusterCount();
    // Per cluster: S = I + R G R' (r x r), its Cholesky factor L, and B = L^-1 Q'X, b = L^-1 Q'y,
    // so that the cluster adds B'B to X'V^-1 X and B'b to X'V^-1 y.
    std::vector<double> factors(3 * clusters, 0.0);
    std::vector<double> bx(2 * p), by(2);
    // Writes L as l[0], l[1] (below the diagonal) and l[2]. For an intercept-only cluster of 4
    // rows with g[0] = 0.5, r0 is 2 and S is 1 + 2 * 0.5 * 2 = 3, that is 1 + m * g.
    auto cholesky = [&](std::int64_t c, double* l) -> bool {
        const double* rc = r(c);
        const std::int64_t rk = rank_[c];
        // R G R' for R = [[r0, r1], [0, r3]] (only the first row when rank 1); q = 1 reads g[0].
        const double g00 = g[0], g01 = q_ == 2 ? g[1] : 0.0, g11 = q_ == 2 ? g[3] : 0.0;
        const double r0 = rc[0], r1 = q_ == 2 ? rc[1] : 0.0, r3 = rc[3];
        // first row of R times G
        const double a0 = r0 * g00 + r1 * g01, a1 = r0 * g01 + r1 * g11;
        const double s00 = 1.0 + a0 * r0 + a1 * r1;
        if (!(s00 > 1e-18)) return false;
        l[0] = std::sqrt(s00);
        if (rk == 2) {
            // Second row of R times G, then times the first row of R.
            const double s10 = (r3 * g01) * r0 + (r3 * g11) * r1;
            const double s11 = 1.0 + r3 * g11 * r3;
            l[1] = s10 / l[0];
            const double rem = s11 - l[1] * l[1];
            if (!(rem > 1e-18)) return false;
            l[2] = std::sqrt(rem);
        }
        return true;
    };
    // Solves L out = v for count right-hand sides at once; the second output row starts at
    // out[count] and is written only at rank 2.
    auto forward = [&](std::int64_t rk, const double* l, const double* v0, const double* v1,
                       std::int64_t count, double* out) {
        for (std::int64_t j = 0; j < count; ++j) {
            out[j] = v0[j] / l[0];
            if (rk == 2) out[count + j] = (v1[j] - l[1] * out[j]) / l[2];
        }
    };
    for (std::int64_t c = 0; c < clusters; ++c) {
        const std::int64_t rk = rank_[c];
        if (rk == 0) continue;
        double* l = &factors[3 * c];
        if (!cholesky(c, l)) return std::nullopt;
        // Q is orthonormal, so det(I + ZGZ') equals det S, and the small factor gives the
        // log-determinant of the whole cluster block.
        sumLogDetV += 2.0 * (std::log(l[0]) + (rk == 2 ? std::log(l[2]) : 0.0));
        const double* qx = qtx(c);
        forward(rk, l, qx, qx + p, p, bx.data());
        forward(rk, l, &qty_[2 * c], &qty_[2 * c + 1], 1, by.data());
        for (std::int64_t t = 0; t < rk; ++t) {
            const double* row = &bx[t * p];
            for (std::int64_t a = 0; a < p; ++a) {
                xtwy[a] += row[a] * by[t];
                for (std::int64_t b = 0; b < p; ++b) xtwx[a * p + b] += row[a] * row[b];
            }
        }
    }
    auto beta = solveSymmetric(xtwx, xtwy, p);
    if (!beta) return std::nullopt;
    // Factored as well as inverted because the log-determinant is needed; this also turns away a
    // matrix that is not positive definite.
    auto xtwxFactor = choleskyFactor(xtwx, p);
    if (!xtwxFactor) return std::nullopt;
    const double logDetXtWX = 2.0 * xtwxFactor->halfLogDet;

    // Weighted residual sum of squares: the part outside each cluster's Z columns from the
    // projected data, the part inside through the r x r factor.
    std::vector<double> coefficients(p);
    // Matches the row layout of the projected factor, so its product with this vector has the
    // length of y - X beta. A beta of {10, 2, -1} becomes {-2, 1, 1}; the intercept 10 drops out.
    for (std::int64_t a = 1; a < p; ++a) coefficients[a - 1] = -(*beta)[a];
    coefficients[p - 1] = 1.0;
    double rss = factorSquaredNorm(projectedFactor_, coefficients);
    for (std::int64_t c = 0; c < clusters; ++c) {
        const std::int64_t rk = rank_[c];
        if (rk == 0) continue;
        const double* l = &factors[3 * c];
        const double* qx = qtx(c);
        // Becomes Q'(y - X beta); solving with L then weights it by the inverse of S.
        double e[2] = {qty_[2 * c], qty_[2 * c + 1]};
        for (std::int64_t a = 0; a < p; ++a) {
            e[0] -= qx[a] * (*beta)[a];
            e[1] -= qx[p + a] * (*beta)[a];
        }
        const double w0 = e[0] / l[0];
        rss += w0 * w0;
        if (rk == 2) {
            const double w1 = (e[1] - l[1] * w0) / l[2];
            rss += w1 * w1;
        }
    }
    if (!std::isfinite(rss) || rss < 0) return std::nullopt;
    Profile out;
    const double nd = static_cast<double>(n_);
    // REML divides by n - p and adds ln det X'V^-1X; ML divides by n and leaves that term out.
    // With rss 34, n = 20 and p = 3, sigma2 is 2.0 under REML and 1.7 under ML.
    if (estimator == MultilevelEstimator::reml) {
        const double d = nd - static_cast<double>(p);
        if (d < 1) return std::nullopt;
        out.sigma2 = rss / d;
        // A zero sigma2 would make the logarithm minus infinity, and such a point would beat every
        // other in the search.
        if (!(out.sigma2 > 0) || !std::isfinite(out.sigma2)) return std::nullopt;
        out.criterion = logDetXtWX + sumLogDetV + d * std::log(out.sigma2);
    } else {
        out.sigma2 = rss / nd;
        if (!(out.sigma2 > 0) || !std::isfinite(out.sigma2)) return std::nullopt;
        out.criterion = sumLogDetV + nd * std::log(out.sigma2);
    }
    out.beta = std::move(*beta);
    // Not yet scaled: the covariance of beta is sigma2 times the inverse of this matrix.
    out.xtwx = std::move(xtwx);
    out.sumLogDetV = sumLogDetV;
    out.logDetXtWX = logDetXtWX;
    return out;
}

// One-way analysis-of-variance estimate of the intercept variance over the residual variance,
// ignoring the predictors. Clusters {1, 3} and {5, 7} give ssw 4, ssb 16, an effective size of 2
// and msw 2, so tau2 = (16 - 2) / 2 = 7 and the result is 3.5.
std::optional<double> momentLambda(const NestedData& data) {
    const std::int64_t clusters = data.clusters();
    if (clusters < 2) return std::nullopt;
    const double total = static_cast<double>(data.n());
    double grand = 0;
    for (double v : data.y) grand += v;
    grand /= total;
    double ssw = 0, ssb = 0, s2 = 0;
    for (std::int64_t c = 0; c < clusters; ++c) {
        const std::int64_t begin = data.start[c], end = data.start[c + 1];
        const double m = static_cast<double>(end - begin);
        if (m == 0) continue;
        double mean = 0;
        for (std::int64_t i = begin; i < end; ++i) mean += data.y[i];
        mean /= m;
        for (std::int64_t i = begin; i < end; ++i) ssw += (data.y[i] - mean) * (data.y[i] - mean);
        ssb += m * (mean - grand) * (mean - grand);
        s2 += m * m;
    }
    const double jd = static_cast<double>(clusters);
    if (total - jd < 1) return std::nullopt;
    // Average cluster size corrected for imbalance; with equal non-empty clusters it is their
    // common size.
    const double effective = (total - s2 / total) / (jd - 1);
    if (!(effective > 0)) return std::nullopt;
    const double msw = ssw / (total - jd);
    if (!(msw > 0)) return std::nullopt;
    double tau2 = (ssb / (jd - 1) - msw) / effective;
    // Cluster means that differ less than the within-cluster noise predicts would give a negative
    // variance, which is cut to 0.
    if (!(tau2 >= 0)) tau2 = 0;
    return tau2 / msw;
}

namespace {

struct BestPoint {
    RelativeG g{0, 0, 0, 0};
    std::optional<Profile> profile;
    double criterion = std::numeric_limits<double>::infinity();

    // Keeps the candidate with the lowest criterion. A missing profile or a NaN criterion loses,
    // and on a tie the earlier candidate stays, so the order of offers matters.
    void offer(const RelativeG& candidate, std::optional<Profile> candidateProfile) {
        if (candidateProfile && candidateProfile->criterion < criterion) {
            criterion = candidateProfile->criterion;
            g = candidate;
            profile = std::move(candidateProfile);
        }
    }
};

constexpr double kGolden = 0.3819660112501051;

// Brent's minimisation of g on [a, b]; at most 80 evaluations after the first.
double brentMinimum(double a, double b, const std::function<double(double)>& g) {
    // x is the best point so far, w the second best and v the previous w; all three start
    // together, so the first step is a golden-section one.
    double x = a + kGolden * (b - a), w = x, v = x;
    double fx = g(x), fw = fx, fv = fx;
    double e = 0, d = 0;
    for (int evaluations = 0; evaluations < 80;) {
        const double m = 0.5 * (a + b);
        const double tol1 = 1e-10 * std::fabs(x) + 1e-12;
        const double tol2 = 2 * tol1;
        // Ends once both ends of the bracket lie within about tol2 of x.
        if (std::fabs(x - m) <= tol2 - 0.5 * (b - a)) break;
        bool golden = true;
        if (std::fabs(e) > tol1) {
            // Step pp / qq to the minimum of the parabola through x, w and v.
            const double r = (x - w) * (fx - fv);
            double s = (x - v) * (fx - fw);
            double pp = (x - v) * s - (x - w) * r;
            double qq = 2 * (s - r);
            if (qq > 0) pp = -pp;
            qq = std::fabs(qq);
            const double eOld = e;
            e = d;
            // The parabola is trusted only if its step is under half the step before last and
            // lands inside the bracket. The strict comparison also fails for qq = 0, so the
            // division below cannot be by zero.
            if (std::fabs(pp) < std::fabs(0.5 * qq * eOld) && pp > qq * (a - x) && pp < qq * (b - x)) {
                d = pp / qq;
                const double u = x + d;
                if (u - a < tol2 || b - u < tol2) d = (m - x >= 0) ? tol1 : -tol1;
                golden = false;
            }
        }
        if (golden) {
            // Falls back to stepping a fixed fraction into the larger side of the bracket.
            e = x >= m ? a - x : b - x;
            d = kGolden * e;
        }
        // Steps shorter than tol1 are lengthened to it, as closer values would differ by little
        // more than rounding.
        const double u = std::fabs(d) >= tol1 ? x + d : x + (d >= 0 ? tol1 : -tol1);
        const double fu = g(u);
        ++evaluations;
        if (fu <= fx) {
            // The better point becomes x and the old x becomes an end of the bracket; otherwise, u
            // itself becomes the end, so x stays bracketed.
            if (u >= x) a = x; else b = x;
            v = w; fv = fw; w = x; fw = fx; x = u; fx = fu;
        } else {
            if (u < x) a = u; else b = u;
            if (fu <= fw || w == x) {
                v = w; fv = fw; w = u; fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u; fv = fu;
            }
        }
    }
    return x;
}

}  // namespace

// Offers G = 0 first, so a positive variance has to beat having none, then a coarse grid, then a
// local refinement around the best point. Refinement works on logarithms, which keeps variances
// positive without constraints. The last member of the result tells whether any profile was found.
NestedSearch optimizeG(std::int64_t q, bool correlate, const std::optional<double>& moment,
                       const NestedEvaluator& evaluate) {
    BestPoint best;
    {
        auto base = evaluate({0, 0, 0, 0});
        if (base && std::isfinite(base->criterion)) best.offer({0, 0, 0, 0}, std::move(base));
    }
    auto score = [&](const RelativeG& g) {
        auto prof = evaluate(g);
        // A huge finite score keeps the comparisons and the parabola arithmetic working where no
        // fit exists.
        return prof ? prof->criterion : 1e300;
    };
    if (q == 1) {
        // Fifteen ratios from 1e-8 to 1e6, one per power of ten.
        for (int e = -8; e <= 6; ++e) {
            const RelativeG g{std::pow(10.0, e), 0, 0, 0};
            best.offer(g, evaluate(g));
        }
        if (moment) {
            const RelativeG g{*moment, 0, 0, 0};
            best.offer(g, evaluate(g));
        }
        // Zero has no logarithm to search around, so the fit without random variance is returned
        // as it stands.
        if (!(best.g[0] > 0)) return {best.g, best.profile, best.profile.has_value()};
        const double center = std::log(best.g[0]);
        // The window of 4 on each side exceeds the grid spacing of ln 10 = 2.303, so it reaches
        // past both neighbouring grid points.
        const double x = brentMinimum(center - 4, center + 4,
                                      [&](double t) { return score({std::exp(t), 0, 0, 0}); });
        const RelativeG g{std::exp(x), 0, 0, 0};
        best.offer(g, evaluate(g));
        return {best.g, best.profile, best.profile.has_value()};
    }
    for (int a = -4; a <= 4; ++a) {
        for (int b = -4; b <= 4; ++b) {
            // Variances from 0.01 to 100 in half powers of ten; a = 1 gives 3.162.
            const double g1 = std::pow(10.0, a / 2.0), g2 = std::pow(10.0, b / 2.0);
            const double s1 = std::sqrt(g1), s2 = std::sqrt(g2);
            if (correlate) {
                for (double rho : {-0.2, 0.0, 0.2}) {
                    // This is LL' for L = [[s1, 0], [s2 * rho, s2]], so G is positive definite for
                    // each rho. The actual correlation is rho / sqrt(1 + rho^2), about 0.196 for
                    // 0.2: s1 = s2 = 1 gives {1, 0.2, 0.2, 1.04}.
                    const RelativeG g{s1 * s1, s1 * s2 * rho, s1 * s2 * rho,
                                      s2 * s2 + (s2 * rho) * (s2 * rho)};
                    best.offer(g, evaluate(g));
                }
            } else {
                const RelativeG g{g1, 0, 0, g2};
                best.offer(g, evaluate(g));
            }
        }
    }
    // With correlation the coordinates are ln l00, l10 and ln l11 of the Cholesky factor; without
    // it, the logs of the two variances.
    auto fromSearch = [&](const std::vector<double>& t) -> RelativeG {
        if (correlate) {
            const double e0 = std::exp(t[0]), e2 = std::exp(t[2]);
            return {e0 * e0, e0 * t[1], e0 * t[1], t[1] * t[1] + e2 * e2};
        }
        return {std::exp(t[0]), 0, 0, std::exp(t[1])};
    };
    std::vector<double> start;
    if (correlate) {
        // The floors keep the logarithm finite when the best point so far has a zero variance.
        const double s1 = std::max(std::sqrt(std::max(best.g[0], 1e-8)), 1e-4);
        const double s2 = std::max(std::sqrt(std::max(best.g[3], 1e-8)), 1e-4);
        start = {std::log(s1), best.g[1] / s1, std::log(s2)};
    } else {
        start = {std::log(std::max(best.g[0], 1e-8)), std::log(std::max(best.g[3], 1e-8))};
    }
    const NelderMeadFit simplex = NelderMead::minimize(
        start, NelderMeadSettings::nestedVariance(),
        [&](const std::vector<double>& t) { return score(fromSearch(t)); });
    const RelativeG g = fromSearch(simplex.point);
    // The simplex result is used whether or not it converged, since it replaces the grid's best
    // only with a lower criterion.
    best.offer(g, evaluate(g));
    return {best.g, best.profile, best.profile.has_value()};
}

// Bisects the standard normal distribution function on [0, 8] for the point with half of alpha
// above it: 0.05 gives a target of 0.975 and about 1.96. Results cannot leave that interval, so an
// alpha of 1 or more ends at practically 0.
double normalCritical(double twoTailedAlpha) {
    const double target = 1 - twoTailedAlpha / 2;
    double lo = 0, hi = 8;
    for (int i = 0; i < 80; ++i) {
        const double mid = 0.5 * (lo + hi);
        const double phi = 0.5 * (1 + std::erf(mid / 1.4142135623730951));
        if (phi < target) lo = mid; else hi = mid;
    }
    return 0.5 * (lo + hi);
}

}  // namespace zentra::MultilevelModel::detail
