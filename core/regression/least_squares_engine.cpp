#include "core/regression/least_squares_engine.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace zentra::LeastSquaresEngine {

namespace {

using Columns = std::span<const std::span<const double>>;
using Extended = long double;

// Rows per Householder block: the block and the triangle above it stay in the L2 cache.
constexpr std::int64_t kBlockRows = 1024;
constexpr double kTinyNorm = 1e-300;
// Refinement steps of the corrected semi-normal equations; each one multiplies the error by
// about cond(X) * eps, so two reach full accuracy on any design the rank test lets through.
constexpr int kRefinementSteps = 2;

bool allFinite(std::span<const double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Mean and sample standard deviation by two passes, the second correcting the first.
struct Moments {
    double mean = 0.0;
    double sampleSd = 0.0;
};

Moments moments(std::span<const double> values) {
    const auto n = static_cast<Extended>(values.size());
    Extended sum = 0;
    for (double v : values) sum += v;
    const Extended first = sum / n;
    Extended d = 0, dd = 0;
    for (double v : values) {
        const Extended e = static_cast<Extended>(v) - first;
        d += e;
        dd += e * e;
    }
    Moments m;
    m.mean = static_cast<double>(first + d / n);
    if (values.size() >= 2) {
        const Extended ss = std::max<Extended>(dd - d * d / n, 0);
        m.sampleSd = static_cast<double>(std::sqrt(ss / (n - 1)));
    } else {
        m.sampleSd = std::nan("");
    }
    return m;
}

// The upper triangle of the QR factor of [1, X - shifts, (y - yShift)] accumulated block by
// block: each block of rows is stacked under the triangle so far and factored again, a sequence
// of orthogonal transformations like one Householder QR of the whole matrix.
Eigen::MatrixXd blockTriangle(Columns x, std::span<const double> shifts, const double* y,
                              double yShift, std::int64_t n) {
    const auto p = static_cast<Eigen::Index>(x.size());
    const Eigen::Index cols = p + 1 + (y ? 1 : 0);
    const Eigen::Index blockRows = static_cast<Eigen::Index>(std::min(kBlockRows, n));
    Eigen::MatrixXd w = Eigen::MatrixXd::Zero(blockRows + cols, cols);
    Eigen::HouseholderQR<Eigen::MatrixXd> qr(w.rows(), w.cols());
    for (std::int64_t start = 0; start < n; start += blockRows) {
        const auto rows = static_cast<Eigen::Index>(std::min<std::int64_t>(blockRows, n - start));
        auto block = w.bottomRows(blockRows);
        block.col(0).head(rows).setOnes();
        for (Eigen::Index j = 0; j < p; ++j) {
            const Eigen::Map<const Eigen::VectorXd> column(x[static_cast<std::size_t>(j)].data() + start, rows);
            block.col(j + 1).head(rows) = column.array() - shifts[static_cast<std::size_t>(j)];
        }
        if (y) {
            const Eigen::Map<const Eigen::VectorXd> column(y + start, rows);
            block.col(cols - 1).head(rows) = column.array() - yShift;
        }
        if (rows < blockRows) block.bottomRows(blockRows - rows).setZero();
        qr.compute(w);
        w.topRows(cols) = qr.matrixQR().topRows(cols).triangularView<Eigen::Upper>();
    }
    return w.topRows(cols);
}

// The rank test of the factorisation: column j's norm after the earlier reflections is |R_jj|;
// it must reach 1e-12 * n * (largest such norm so far), or 1e-300 when that is smaller.
bool fullRank(const Eigen::MatrixXd& r, Eigen::Index k, std::int64_t n) {
    double runningMax = 0;
    for (Eigen::Index j = 0; j < k; ++j) {
        const double norm = std::abs(r(j, j));
        if (!std::isfinite(norm)) return false;
        runningMax = std::max(runningMax, norm);
        const double tol = runningMax * static_cast<double>(n) * 1e-12;
        if (tol >= kTinyNorm ? norm < tol : norm < kTinyNorm) return false;
    }
    return true;
}

std::vector<double> rowMajor(const Eigen::MatrixXd& m) {
    std::vector<double> out(static_cast<std::size_t>(m.rows() * m.cols()));
    for (Eigen::Index i = 0; i < m.rows(); ++i)
        for (Eigen::Index j = 0; j < m.cols(); ++j) out[static_cast<std::size_t>(i * m.cols() + j)] = m(i, j);
    return out;
}

Eigen::MatrixXd fromRowMajor(const std::vector<double>& v, Eigen::Index k) {
    Eigen::MatrixXd m(k, k);
    for (Eigen::Index i = 0; i < k; ++i)
        for (Eigen::Index j = 0; j < k; ++j) m(i, j) = v[static_cast<std::size_t>(i * k + j)];
    return m;
}

// Fills the design fields from the factor's leading k x k triangle.
void finishDesign(Design& design, const Eigen::MatrixXd& triangle) {
    const Eigen::Index k = design.k;
    const Eigen::MatrixXd r = triangle.topLeftCorner(k, k);
    if (!fullRank(r, k, design.n)) {
        design.status = Status::blocked;
        return;
    }
    const Eigen::MatrixXd rInverse =
        r.triangularView<Eigen::Upper>().solve(Eigen::MatrixXd::Identity(k, k));
    const Eigen::MatrixXd c = rInverse * rInverse.transpose();
    if (!c.allFinite()) {
        design.status = Status::blocked;
        return;
    }
    design.r = rowMajor(r);
    design.shiftedCovariance = rowMajor(c);
    design.status = Status::fitted;
}

Design prepareDesign(Columns x, std::int64_t n) {
    Design design;
    design.n = n;
    design.k = static_cast<std::int64_t>(x.size()) + 1;
    design.shifts.reserve(x.size());
    design.sampleSd.reserve(x.size());
    for (const auto& column : x) {
        if (static_cast<std::int64_t>(column.size()) != n || !allFinite(column)) {
            design.status = Status::blocked;
            return design;
        }
        const Moments m = moments(column);
        design.shifts.push_back(m.mean);
        design.sampleSd.push_back(m.sampleSd);
    }
    design.status = Status::fitted;
    return design;
}

}  // namespace

Design factorDesign(Columns x) {
    const auto n = x.empty() ? std::int64_t{0} : static_cast<std::int64_t>(x.front().size());
    Design design = prepareDesign(x, n);
    if (design.status != Status::fitted || n < design.k) {
        if (n < design.k) design.status = Status::nothing;
        return design;
    }
    finishDesign(design, blockTriangle(x, design.shifts, nullptr, 0.0, n));
    return design;
}

Fit fit(Columns x, std::span<const double> y, bool keepResiduals) {
    Fit result;
    const auto n = static_cast<std::int64_t>(y.size());
    result.design = prepareDesign(x, n);
    Design& design = result.design;
    const Eigen::Index k = design.k;
    if (design.status != Status::fitted) {
        result.status = design.status;
        return result;
    }
    if (n < k) {
        result.status = design.status = Status::nothing;
        return result;
    }
    // An outcome that is not finite cannot be fitted, but a degenerate design is named first.
    const bool outcomeUsable = allFinite(y);
    const Moments ym = outcomeUsable ? moments(y) : Moments{};
    const Eigen::MatrixXd triangle =
        blockTriangle(x, design.shifts, outcomeUsable ? y.data() : nullptr, ym.mean, n);
    finishDesign(design, triangle);
    if (design.status != Status::fitted) {
        result.status = design.status;
        return result;
    }
    const bool constant = outcomeUsable && std::all_of(y.begin(), y.end(), [&](double v) { return v == y[0]; });
    if (!outcomeUsable || constant) {
        result.status = Status::nothing;
        return result;
    }

    const Eigen::MatrixXd r = triangle.topLeftCorner(k, k);
    const auto upper = r.triangularView<Eigen::Upper>();
    Eigen::VectorXd gamma = upper.solve(triangle.col(k).head(k));

    // Back to the original parametrisation: beta_j = gamma_j, and the intercept absorbs the
    // shifts. The solution is then refined there (corrected semi-normal equations): the residual
    // y - X beta and D'r (D the shifted design) are summed in extended precision, R'R dgamma = D'r
    // gives the correction, mapped to beta the same way. Refining beta itself, not gamma, keeps
    // the intercept free of the cancellation between large shifted terms.
    const auto p = static_cast<std::size_t>(k - 1);
    std::vector<Extended> beta(static_cast<std::size_t>(k));
    const auto toOriginal = [&](const Eigen::VectorXd& shifted, Extended interceptShift) {
        std::vector<Extended> b(static_cast<std::size_t>(k));
        Extended intercept = static_cast<Extended>(shifted(0)) + interceptShift;
        for (std::size_t j = 0; j < p; ++j) {
            b[j + 1] = shifted(static_cast<Eigen::Index>(j + 1));
            intercept -= static_cast<Extended>(design.shifts[j]) * shifted(static_cast<Eigen::Index>(j + 1));
        }
        b[0] = intercept;
        return b;
    };
    beta = toOriginal(gamma, ym.mean);
    std::vector<Extended> g(static_cast<std::size_t>(k));
    for (int step = 0; step < kRefinementSteps; ++step) {
        std::fill(g.begin(), g.end(), Extended{0});
        for (std::int64_t i = 0; i < n; ++i) {
            const auto row = static_cast<std::size_t>(i);
            Extended e = static_cast<Extended>(y[row]) - beta[0];
            for (std::size_t j = 0; j < p; ++j) e -= beta[j + 1] * x[j][row];
            g[0] += e;
            for (std::size_t j = 0; j < p; ++j) g[j + 1] += (static_cast<Extended>(x[j][row]) - design.shifts[j]) * e;
        }
        Eigen::VectorXd rhs(k);
        for (Eigen::Index j = 0; j < k; ++j) rhs(j) = static_cast<double>(g[static_cast<std::size_t>(j)]);
        const Eigen::VectorXd delta = upper.solve(upper.transpose().solve(rhs));
        if (!delta.allFinite()) break;
        const auto correction = toOriginal(delta, 0);
        for (std::size_t j = 0; j < beta.size(); ++j) beta[j] += correction[j];
    }
    result.beta.assign(beta.begin(), beta.end());

    // The covariance factor transforms with A = [[1, -s'], [0, I]].
    const Eigen::MatrixXd cg = fromRowMajor(design.shiftedCovariance, k);
    result.covariance.assign(static_cast<std::size_t>(k * k), 0.0);
    {
        std::vector<Extended> s(static_cast<std::size_t>(k), 0);
        for (std::size_t j = 0; j < p; ++j) s[j + 1] = design.shifts[j];
        // Row 0 of A * Cg: Cg(0, :) - sum_i s_i Cg(i, :).
        std::vector<Extended> top(static_cast<std::size_t>(k));
        for (Eigen::Index c = 0; c < k; ++c) {
            Extended v = cg(0, c);
            for (Eigen::Index i = 1; i < k; ++i) v -= s[static_cast<std::size_t>(i)] * cg(i, c);
            top[static_cast<std::size_t>(c)] = v;
        }
        Extended c00 = top[0];
        for (Eigen::Index c = 1; c < k; ++c) c00 -= top[static_cast<std::size_t>(c)] * s[static_cast<std::size_t>(c)];
        const auto at = [k](Eigen::Index i, Eigen::Index j) { return static_cast<std::size_t>(i * k + j); };
        result.covariance[0] = static_cast<double>(c00);
        for (Eigen::Index j = 1; j < k; ++j) {
            result.covariance[at(0, j)] = result.covariance[at(j, 0)] = static_cast<double>(top[static_cast<std::size_t>(j)]);
            for (Eigen::Index i = 1; i < k; ++i) result.covariance[at(i, j)] = cg(i, j);
        }
    }
    const bool finite = std::all_of(result.beta.begin(), result.beta.end(), [](double v) { return std::isfinite(v); }) &&
                        std::all_of(result.covariance.begin(), result.covariance.end(),
                                    [](double v) { return std::isfinite(v); });
    if (!finite) {
        result.status = design.status = Status::blocked;
        return result;
    }

    // Residuals of the reported coefficients: y - X b, summed in extended precision.
    Extended sse = 0, sst = 0;
    if (keepResiduals) result.residuals.resize(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
        const auto row = static_cast<std::size_t>(i);
        Extended fitted = result.beta[0];
        for (std::size_t j = 0; j < p; ++j) fitted += static_cast<Extended>(result.beta[j + 1]) * x[j][row];
        const Extended e = static_cast<Extended>(y[row]) - fitted;
        const Extended d = static_cast<Extended>(y[row]) - ym.mean;
        sse += e * e;
        sst += d * d;
        if (keepResiduals) result.residuals[row] = static_cast<double>(e);
    }
    result.sse = static_cast<double>(sse);
    result.sst = static_cast<double>(sst);
    result.outcomeSd = ym.sampleSd;
    if (!(result.sst > 0) || !std::isfinite(result.sst)) {
        result.status = Status::nothing;
        return result;
    }
    result.status = Status::fitted;
    return result;
}

std::vector<double> leverages(const Design& design, Columns x) {
    if (design.status != Status::fitted) return {};
    const Eigen::Index k = design.k;
    const Eigen::MatrixXd r = fromRowMajor(design.r, k);
    const auto upperT = r.transpose().triangularView<Eigen::Lower>();
    std::vector<double> h(static_cast<std::size_t>(design.n));
    Eigen::VectorXd d(k);
    for (std::int64_t i = 0; i < design.n; ++i) {
        const auto row = static_cast<std::size_t>(i);
        d(0) = 1.0;
        for (Eigen::Index j = 1; j < k; ++j)
            d(j) = x[static_cast<std::size_t>(j - 1)][row] - design.shifts[static_cast<std::size_t>(j - 1)];
        upperT.solveInPlace(d);
        h[row] = d.squaredNorm();
    }
    return h;
}

}  // namespace zentra::LeastSquaresEngine
