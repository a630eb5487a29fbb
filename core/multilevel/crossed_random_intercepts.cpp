/*
 * Fits a linear mixed model with two crossed random intercepts by ML or REML. fitCrossed filters
 * the rows and numbers the levels, CrossedProfiler condenses the cases into sums, and
 * optimizeCrossedLambdas looks for the two relative variances (level variance over residual
 * variance) with the lowest criterion. For each trial pair the profiler solves beta and sigma^2
 * directly, which leaves a search over two numbers. After construction its work depends on the
 * levels and occupied cells, not on the number of cases. The winning profile then supplies the
 * coefficients, variances and log-likelihood of the result.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <unordered_map>

#include <Eigen/Dense>

#include "core/model/text.h"
#include "core/multilevel/linear_mixed_model_fit_support.h"
#include "core/multilevel/linear_mixed_model_internals.h"
#include "core/multilevel/nelder_mead.h"
#include "core/numerics/linear_algebra.h"

namespace zentra::MultilevelModel::detail {

// One pass gathers X'X and X'y, and for each level of each factor the summed design rows (Z'X),
// the summed outcome (Z'y) and the case count. Level numbers in the data must lie within levelsA
// and levelsB, as they index these arrays directly.
CrossedProfiler::CrossedProfiler(const CrossedData& data) : data_(data), p_(data.k + 1) {
    const std::int64_t n = data.n(), p = p_, k = data.k;
    xtx_.assign(p * p, 0.0);
    xty_.assign(p, 0.0);
    ztxA_.assign(data.levelsA * p, 0.0);
    ztxB_.assign(data.levelsB * p, 0.0);
    ztyA_.assign(data.levelsA, 0.0);
    ztyB_.assign(data.levelsB, 0.0);
    countA_.assign(data.levelsA, 0.0);
    countB_.assign(data.levelsB, 0.0);
    std::vector<double> row(p);
    // Receives each case as the design row followed by the outcome; residualSquares later works
    // from the finished factor instead of returning to the cases.
    TriangularFactorBuilder design(p + 1);
    for (std::int64_t i = 0; i < n; ++i) {
        row[0] = 1.0;
        for (std::int64_t j = 0; j < k; ++j) row[j + 1] = data.x[i * k + j];
        const std::int64_t a = data.a[i], b = data.b[i];
        for (std::int64_t r = 0; r < p; ++r) {
            xty_[r] += row[r] * data.y[i];
            for (std::int64_t c = 0; c < p; ++c) xtx_[r * p + c] += row[r] * row[c];
            ztxA_[a * p + r] += row[r];
            ztxB_[b * p + r] += row[r];
        }
        ztyA_[a] += data.y[i];
        ztyB_[b] += data.y[i];
        countA_[a] += 1;
        countB_[b] += 1;
        double* out = design.nextRow();
        std::copy(row.begin(), row.end(), out);
        out[p] = data.y[i];
    }
    dataFactor_ = design.finish();
    // The cells of the two-way table that hold cases, grouped by level of A and indexed by B.
    std::vector<std::int64_t> keys(n);
    // One number per case that sorts by A, then by B. With five levels of B, the pair (2, 3)
    // becomes 13, and dividing by 5 gives back 2 with remainder 3.
    for (std::int64_t i = 0; i < n; ++i) keys[i] = data.a[i] * data.levelsB + data.b[i];
    std::sort(keys.begin(), keys.end());
    for (std::int64_t i = 0; i < n;) {
        std::int64_t j = i;
        while (j < n && keys[j] == keys[i]) ++j;
        cells_.push_back({keys[i] / data.levelsB, keys[i] % data.levelsB, static_cast<double>(j - i)});
        i = j;
    }
    cellStartA_.assign(data.levelsA + 1, 0);
    // Counts are stored one place to the right, so the running sum turns them into start
    // positions. Levels with 2, 0 and 3 cells give 0, 2, 2, 5, and level a owns the cells from
    // cellStartA_[a] up to but not including cellStartA_[a + 1].
    for (const Cell& cell : cells_) ++cellStartA_[cell.a + 1];
    for (std::int64_t a = 0; a < data.levelsA; ++a) cellStartA_[a + 1] += cellStartA_[a];
    cellStartB_.assign(data.levelsB + 1, 0);
    for (const Cell& cell : cells_) ++cellStartB_[cell.b + 1];
    for (std::int64_t b = 0; b < data.levelsB; ++b) cellStartB_[b + 1] += cellStartB_[b];
    cellsByB_.resize(cells_.size());
    // The next free place for each level of B. Filling through these cursors lists the cells by B
    // without moving cells_ itself: cellsByB_ holds indices into it.
    std::vector<std::int64_t> next(cellStartB_.begin(), cellStartB_.end() - 1);
    for (std::size_t c = 0; c < cells_.size(); ++c) cellsByB_[next[cells_[c].b]++] = static_cast<std::int64_t>(c);
}

namespace {

// The profile's last steps, shared by the identity and the random-effect forms: beta, the
// log-determinant of X'V^-1 X, sigma^2 and the criterion, given the weighted residual sum of
// squares as a function of beta.
template <typename Rss>
std::optional<Profile> finishProfile(std::vector<double> xtwx, const std::vector<double>& xtwy,
                                     std::int64_t p, std::int64_t n, double logDetV,
                                     MultilevelEstimator estimator, Rss&& weightedRss) {
    // Both this solve and the factorisation below fail when the weighted cross-product matrix
    // cannot be used, for instance because predictors are collinear; the trial point then has no
    // profile.
    auto beta = solveSymmetric(xtwx, xtwy, p);
    if (!beta) return std::nullopt;
    auto factor = choleskyFactor(xtwx, p);
    if (!factor) return std::nullopt;
    // The factor carries half of the log-determinant, hence the doubling.
    const double logDetXtWX = 2.0 * factor->halfLogDet;
    const auto rss = weightedRss(*beta);
    // The weighted sum is formed by subtraction, so rounding can leave it negative or not finite,
    // and such a point is refused.
    if (!rss || !std::isfinite(*rss) || *rss < 0) return std::nullopt;
    Profile out;
    const double nd = static_cast<double>(n);
    if (estimator == MultilevelEstimator::reml) {
        const double d = nd - static_cast<double>(p);
        // REML divides by n - p, so at least one case must remain beyond the fixed effects.
        if (d < 1) return std::nullopt;
        out.sigma2 = *rss / d;
        // A residual variance of zero, from a perfect fit, is refused because its logarithm would
        // make the criterion minus infinity and win any search.
        if (!(out.sigma2 > 0) || !std::isfinite(out.sigma2)) return std::nullopt;
        // Minus twice the restricted log-likelihood without its constant term, which fitCrossed
        // adds. Smaller is better, and values from ML and REML are not comparable with each other.
        out.criterion = logDetXtWX + logDetV + d * std::log(out.sigma2);
    } else {
        out.sigma2 = *rss / nd;
        if (!(out.sigma2 > 0) || !std::isfinite(out.sigma2)) return std::nullopt;
        out.criterion = logDetV + nd * std::log(out.sigma2);
    }
    out.beta = std::move(*beta);
    out.xtwx = std::move(xtwx);
    out.sumLogDetV = logDetV;
    out.logDetXtWX = logDetXtWX;
    return out;
}

}  // namespace

// The coefficients (-beta, 1) applied to the columns [X y] give y - X beta, so the squared norm is
// the residual sum of squares.
double CrossedProfiler::residualSquares(const std::vector<double>& beta) const {
    std::vector<double> coefficients(p_ + 1);
    for (std::int64_t j = 0; j < p_; ++j) coefficients[j] = -beta[j];
    coefficients[p_] = 1.0;
    return factorSquaredNorm(dataFactor_, coefficients);
}

// With both relative variances zero, V is the identity: ordinary least squares with a
// log-determinant of 0.
std::optional<Profile> CrossedProfiler::identityProfile(MultilevelEstimator estimator) const {
    return finishProfile(xtx_, xty_, p_, data_.n(), 0.0, estimator,
                         [&](const std::vector<double>& beta) -> std::optional<double> {
                             return residualSquares(beta);
                         });
}

// Starting values for the search, from a one-way analysis of variance of the least-squares
// residuals on each factor in turn. Gives nothing when either analysis is impossible, and a zero
// for a factor whose levels differ no more than chance within them would explain.
std::optional<std::array<double, 2>> CrossedProfiler::momentLambdas() const {
    const auto beta = solveSymmetric(xtx_, xty_, p_);
    if (!beta) return std::nullopt;
    const double rss = residualSquares(*beta);
    const double nd = static_cast<double>(data_.n());
    struct OneWay {
        double between = 0;  // the level variance
        double within = 0;   // the mean square within levels
    };
    // The least-squares residuals sum to zero, so a level's share of the between-level sum of
    // squares is its residual sum squared over its size.
    auto oneWay = [&](const std::vector<double>& ztx, const std::vector<double>& zty,
                      const std::vector<double>& count) -> std::optional<OneWay> {
        const std::int64_t levels = static_cast<std::int64_t>(count.size());
        double ssb = 0, squaredSizes = 0;
        for (std::int64_t l = 0; l < levels; ++l) {
            // The level's residual sum, Z'y - Z'X beta, taken from the stored sums.
            double sum = zty[l];
            for (std::int64_t c = 0; c < p_; ++c) sum -= ztx[l * p_ + c] * (*beta)[c];
            if (count[l] > 0) ssb += sum * sum / count[l];
            squaredSizes += count[l] * count[l];
        }
        const double j = static_cast<double>(levels);
        // The two mean squares divide by j - 1 and n - j, so both must be at least one.
        if (j < 2 || nd - j < 1) return std::nullopt;
        const double within = (rss - ssb) / (nd - j);
        // The average level size, corrected for unequal sizes. Three levels of four cases give (12
        // - 48/12) / 2 = 4, the common size.
        const double effective = (nd - squaredSizes / nd) / (j - 1);
        if (!(within > 0) || !(effective > 0)) return std::nullopt;
        return OneWay{std::max((ssb / (j - 1) - within) / effective, 0.0), within};
    };
    const auto a = oneWay(ztxA_, ztyA_, countA_);
    const auto b = oneWay(ztxB_, ztyB_, countB_);
    if (!a || !b) return std::nullopt;
    // Each factor's within-level mean square still holds the other factor's variance.
    double residual = 0.5 * ((a->within - b->between) + (b->within - a->between));
    // If the subtractions leave nothing positive, half the smaller within-level mean square stands
    // in. oneWay has refused any that is not positive, so the division below is by a positive
    // number.
    if (!(residual > 0)) residual = 0.5 * std::min(a->within, b->within);
    // With within-level mean squares 5 for A and 4 for B and level variances 1 and 2, the residual
    // is ((5 - 2) + (4 - 1)) / 2 = 3 and the ratios are 1/3 and 2/3.
    return std::array<double, 2>{a->between / residual, b->between / residual};
}

// Evaluates one pair of relative variances. With V = I + Z Lambda Z', the inverse is I - Z M^-1
// Z', so no matrix of the size of the cases is ever formed; M has one row per level of the active
// factors. Returns nothing if a factorisation or solve breaks down.
std::optional<Profile> CrossedProfiler::profile(double lambdaA, double lambdaB,
                                                MultilevelEstimator estimator) const {
    lambdaA = std::max(lambdaA, 0.0);
    lambdaB = std::max(lambdaB, 0.0);
    // A factor this close to zero is left out altogether, because M holds 1/lambda. The code below
    // must therefore test activeA and activeB before touching that factor's matrices, which stay
    // empty.
    const bool activeA = lambdaA >= 1e-16, activeB = lambdaB >= 1e-16;
    if (!activeA && !activeB) return identityProfile(estimator);
    const std::int64_t n = data_.n(), p = p_;
    const std::int64_t la = data_.levelsA, lb = data_.levelsB;
    const std::int64_t cols = p + 1;  // the design columns and the outcome, solved together

    // M = Lambda^-1 + Z'Z. With both factors active the block of the factor with more levels is
    // diagonal and is eliminated: S = D_small - N' D_big^-1 N.
    Eigen::VectorXd dA = Eigen::VectorXd::Zero(activeA ? la : 0);
    Eigen::VectorXd dB = Eigen::VectorXd::Zero(activeB ? lb : 0);
    for (std::int64_t a = 0; activeA && a < la; ++a) dA[a] = 1.0 / lambdaA + countA_[a];
    for (std::int64_t b = 0; activeB && b < lb; ++b) dB[b] = 1.0 / lambdaB + countB_[b];
    // Right-hand sides Z'[X y] per active factor.
    Eigen::MatrixXd sA(activeA ? la : 0, cols), sB(activeB ? lb : 0, cols);
    for (std::int64_t a = 0; activeA && a < la; ++a) {
        for (std::int64_t c = 0; c < p; ++c) sA(a, c) = ztxA_[a * p + c];
        sA(a, p) = ztyA_[a];
    }
    for (std::int64_t b = 0; activeB && b < lb; ++b) {
        for (std::int64_t c = 0; c < p; ++c) sB(b, c) = ztxB_[b * p + c];
        sB(b, p) = ztyB_[b];
    }
    double logDetM = 0;
    Eigen::MatrixXd uA, uB;
    // Solves M u = s for the given right-hand sides; the factorisation is reused.
    std::function<bool(const Eigen::MatrixXd&, const Eigen::MatrixXd&, Eigen::MatrixXd&, Eigen::MatrixXd&)> solve;
    std::optional<Eigen::LLT<Eigen::Ref<Eigen::MatrixXd>>> schur;
    // Eliminating the factor with more levels keeps the dense matrix small: 1000 levels crossed
    // with 20 leave a 20 by 20 system. On a tie A is eliminated.
    const bool eliminateA = la >= lb;
    if (activeA && activeB) {
        const std::int64_t small = eliminateA ? lb : la;
        const Eigen::VectorXd& dBig = eliminateA ? dA : dB;
        const Eigen::VectorXd& dSmall = eliminateA ? dB : dA;
        // Only the lower triangle is written and read.
        schurWorkspace_.resize(static_cast<std::size_t>(small * small));
        // The buffer is a member reused from one evaluation to the next, although this method is
        // const. Two threads must not call profile on the same profiler at once.
        Eigen::Map<Eigen::MatrixXd> s(schurWorkspace_.data(), small, small);
        for (std::int64_t j = 0; j < small; ++j) {
            // The buffer still holds the previous evaluation's factor, so the lower triangle is
            // cleared before the sums below are subtracted from it.
            s.col(j).tail(small - j).setZero();
            s(j, j) = dSmall[j];
        }
        const std::int64_t bigLevels = eliminateA ? la : lb;
        for (std::int64_t level = 0; level < bigLevels; ++level) {
            const std::int64_t from = eliminateA ? cellStartA_[level] : cellStartB_[level];
            const std::int64_t to = eliminateA ? cellStartA_[level + 1] : cellStartB_[level + 1];
            const double inv = 1.0 / dBig[level];
            for (std::int64_t u = from; u < to; ++u) {
                const Cell& cu = cells_[eliminateA ? u : cellsByB_[u]];
                const std::int64_t su = eliminateA ? cu.b : cu.a;
                // Each pair of cells in a level is visited once. Taking the larger index as the
                // row puts the product in the lower triangle, whatever order the cells come in.
                for (std::int64_t v = from; v <= u; ++v) {
                    const Cell& cv = cells_[eliminateA ? v : cellsByB_[v]];
                    const std::int64_t sv = eliminateA ? cv.b : cv.a;
                    // Two small-side levels that meet in the same big level are coupled by the
                    // product of their cell counts over that level's diagonal.
                    s(std::max(su, sv), std::min(su, sv)) -= inv * cu.count * cv.count;
                }
            }
        }
        schur.emplace(s);  // factored in place, from the lower triangle
        if (schur->info() != Eigen::Success) return std::nullopt;
        const auto& l = schur->matrixLLT();
        for (std::int64_t i = 0; i < small; ++i) {
            // Squaring gives the pivot itself. A tiny or NaN pivot means the system is numerically
            // singular, and the negated test catches both.
            if (!(l(i, i) * l(i, i) > 1e-18)) return std::nullopt;
            logDetM += 2.0 * std::log(l(i, i));
        }
        // The determinant of M is that of S times the eliminated diagonal, so both sets of
        // logarithms are added.
        for (std::int64_t i = 0; i < dBig.size(); ++i) logDetM += std::log(dBig[i]);
        // The factor lives in schurWorkspace_, so this function is good only until the next call
        // of profile overwrites that buffer.
        solve = [&](const Eigen::MatrixXd& rhsA, const Eigen::MatrixXd& rhsB, Eigen::MatrixXd& outA,
                    Eigen::MatrixXd& outB) {
            const Eigen::MatrixXd& rhsBig = eliminateA ? rhsA : rhsB;
            const Eigen::MatrixXd& rhsSmall = eliminateA ? rhsB : rhsA;
            // Block elimination: remove the big factor's share from the small right-hand side,
            // solve the small system, then substitute back to get the big factor's part.
            Eigen::MatrixXd scaled = dBig.cwiseInverse().asDiagonal() * rhsBig;
            Eigen::MatrixXd t = rhsSmall;
            for (const Cell& cell : cells_) {
                const std::int64_t big = eliminateA ? cell.a : cell.b;
                const std::int64_t sm = eliminateA ? cell.b : cell.a;
                t.row(sm) -= cell.count * scaled.row(big);
            }
            schur->solveInPlace(t);
            Eigen::MatrixXd r = rhsBig;
            for (const Cell& cell : cells_) {
                const std::int64_t big = eliminateA ? cell.a : cell.b;
                const std::int64_t sm = eliminateA ? cell.b : cell.a;
                r.row(big) -= cell.count * t.row(sm);
            }
            Eigen::MatrixXd uBig = dBig.cwiseInverse().asDiagonal() * r;
            outA = eliminateA ? std::move(uBig) : t;
            outB = eliminateA ? t : std::move(uBig);
            return outA.allFinite() && outB.allFinite();
        };
    } else {
        // With a single active factor M is diagonal, so its determinant is a product and solving
        // is a division per level.
        const Eigen::VectorXd& d = activeA ? dA : dB;
        for (std::int64_t i = 0; i < d.size(); ++i) {
            if (!(d[i] > 1e-18)) return std::nullopt;
            logDetM += std::log(d[i]);
        }
        solve = [&](const Eigen::MatrixXd& rhsA, const Eigen::MatrixXd& rhsB, Eigen::MatrixXd& outA,
                    Eigen::MatrixXd& outB) {
            // The inactive factor gets an empty matrix, which counts as finite in the test below.
            outA = activeA ? Eigen::MatrixXd(dA.cwiseInverse().asDiagonal() * rhsA) : Eigen::MatrixXd();
            outB = activeB ? Eigen::MatrixXd(dB.cwiseInverse().asDiagonal() * rhsB) : Eigen::MatrixXd();
            return outA.allFinite() && outB.allFinite();
        };
    }
    // The determinant of V is that of M times that of Lambda. One level of four cases with lambda
    // 0.5 gives M = 2 + 4 = 6 and 6 * 0.5 = 3, the same as 1 + 4 * 0.5.
    double logDetV = logDetM;
    if (activeA) logDetV += static_cast<double>(la) * std::log(lambdaA);
    if (activeB) logDetV += static_cast<double>(lb) * std::log(lambdaB);

    if (!solve(sA, sB, uA, uB)) return std::nullopt;
    // X'V^-1 [X y] = X'[X y] - (Z'X)' M^-1 Z'[X y]
    std::vector<double> xtwx(p * p), xtwy(p);
    for (std::int64_t r = 0; r < p; ++r) {
        for (std::int64_t c = 0; c < cols; ++c) {
            // Column p stands for the outcome, so one loop fills both X'V^-1 X and X'V^-1 y.
            double v = c < p ? xtx_[r * p + c] : xty_[r];
            if (activeA) v -= sA.col(r).dot(uA.col(c));
            if (activeB) v -= sB.col(r).dot(uB.col(c));
            if (c < p) xtwx[r * p + c] = v; else xtwy[r] = v;
        }
    }
    // Symmetrise against rounding in the two halves.
    for (std::int64_t r = 0; r < p; ++r)
        for (std::int64_t c = 0; c < r; ++c) {
            const double mean = 0.5 * (xtwx[r * p + c] + xtwx[c * p + r]);
            xtwx[r * p + c] = xtwx[c * p + r] = mean;
        }
    return finishProfile(
        std::move(xtwx), xtwy, p, n, logDetV, estimator,
        [&](const std::vector<double>& beta) -> std::optional<double> {
            // e'V^-1 e = e'e - (Z'e)' M^-1 Z'e
            const double ee = residualSquares(beta);
            Eigen::Map<const Eigen::VectorXd> b(beta.data(), p);
            Eigen::MatrixXd eA, eB, wA, wB;
            // Z'e comes from the stored level sums, Z'y - Z'X beta, and is solved with the same
            // factorisation as before.
            if (activeA) eA = sA.col(p) - sA.leftCols(p) * b;
            if (activeB) eB = sB.col(p) - sB.leftCols(p) * b;
            if (!solve(eA, eB, wA, wB)) return std::nullopt;
            double correction = 0;
            if (activeA) correction += eA.col(0).dot(wA.col(0));
            if (activeB) correction += eB.col(0).dot(wB.col(0));
            return ee - correction;
        });
}

namespace {

struct NewtonEnd {
    double lambdaA = 0, lambdaB = 0;
    Profile profile;
};

// Newton's method on t = (ln lambdaA, ln lambdaB) from the start, with the gradient and Hessian
// from central differences of the criterion (five evaluations around each point) and a halving
// line search. Nothing when a point fails, the Hessian is not positive definite, a relative
// variance leaves [1e-6, 1e8] (a minimum on the boundary, which the grid and simplex handle) or
// the steps do not settle within 30 iterations.
std::optional<NewtonEnd> newtonOnLogLambdas(const std::array<double, 2>& start,
                                            const CrossedEvaluator& evaluate) {
    constexpr double kStep = 1e-4;        // difference step in ln lambda
    constexpr double kSettled = 1e-6;     // a Newton step this small (in ln lambda) ends the search
    constexpr double kLargestStep = 3.0;  // longest step in ln lambda
    const double low = std::log(1e-6), high = std::log(1e8);
    // Points are given as logarithms, which keeps both relative variances positive whatever step
    // is taken. A criterion that is not finite counts as a failed point.
    auto at = [&](double t0, double t1) -> std::optional<Profile> {
        auto prof = evaluate(std::exp(t0), std::exp(t1));
        if (!prof || !std::isfinite(prof->criterion)) return std::nullopt;
        return prof;
    };
    std::array<double, 2> t{std::log(start[0]), std::log(start[1])};
    // Written as a negated test so that a NaN start, the logarithm of a negative number, is
    // refused too.
    if (!(t[0] >= low && t[0] <= high && t[1] >= low && t[1] <= high)) return std::nullopt;
    auto current = at(t[0], t[1]);
    if (!current) return std::nullopt;
    for (int iteration = 0; iteration < 30; ++iteration) {
        const double f = current->criterion;
        double around[5];
        // Four points along the axes and one on the diagonal; their order is fixed by the index
        // used in the formulas below.
        const double shifts[5][2] = {{kStep, 0}, {-kStep, 0}, {0, kStep}, {0, -kStep}, {kStep, kStep}};
        for (int i = 0; i < 5; ++i) {
            const auto prof = at(t[0] + shifts[i][0], t[1] + shifts[i][1]);
            if (!prof) return std::nullopt;
            around[i] = prof->criterion;
        }
        const double g0 = (around[0] - around[1]) / (2 * kStep);
        const double g1 = (around[2] - around[3]) / (2 * kStep);
        const double h00 = (around[0] - 2 * f + around[1]) / (kStep * kStep);
        const double h11 = (around[2] - 2 * f + around[3]) / (kStep * kStep);
        // The mixed derivative from the diagonal point, the two forward points and the centre. For
        // the function t0 * t1 it gives exactly 1, apart from rounding.
        const double h01 = (around[4] - around[0] - around[2] + f) / (kStep * kStep);
        const double det = h00 * h11 - h01 * h01;
        // A positive first entry and determinant make the 2 by 2 Hessian positive definite, so the
        // step below points downhill and not towards a saddle or maximum.
        if (!(h00 > 0) || !(det > 0) || !std::isfinite(det)) return std::nullopt;
        double d0 = -(h11 * g0 - h01 * g1) / det;
        double d1 = -(h00 * g1 - h01 * g0) / det;
        const double length = std::max(std::fabs(d0), std::fabs(d1));
        // Both parts shrink by the same factor, which keeps the direction: (6, -1.5) becomes (3,
        // -0.75).
        if (length > kLargestStep) {
            d0 *= kLargestStep / length;
            d1 *= kLargestStep / length;
        }
        bool moved = false;
        // At most eight trials, from the full step down to 1/128 of it. A trial outside the
        // allowed range ends the whole search instead of being shortened.
        for (double fraction = 1.0; fraction > 1.0 / 256; fraction *= 0.5) {
            const std::array<double, 2> trial{t[0] + fraction * d0, t[1] + fraction * d1};
            if (!(trial[0] >= low && trial[0] <= high && trial[1] >= low && trial[1] <= high)) return std::nullopt;
            auto prof = at(trial[0], trial[1]);
            if (!prof) return std::nullopt;
            if (prof->criterion < f) {
                t = trial;
                current = std::move(prof);
                moved = true;
                break;
            }
            // So close to the minimum that rounding decides: this point is the answer.
            if (length < kSettled) break;
        }
        // length is that of the full Newton step from the point before this move. The search ends
        // here whether or not the last trial lowered the criterion.
        if (length < kSettled) return NewtonEnd{std::exp(t[0]), std::exp(t[1]), std::move(*current)};
        // A step that was not tiny yet brought no improvement means the quadratic model does not
        // fit here, so the caller goes on to its slower search.
        if (!moved) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

// Tries Newton's method from the moment estimates first and falls back on a grid followed by a
// simplex. Each candidate passes through offer, so the result is the best point offered, not
// simply the last one found.
CrossedSearch optimizeCrossedLambdas(const std::optional<std::array<double, 2>>& moment,
                                     const CrossedEvaluator& evaluate) {
    CrossedSearch best;
    double bestCriterion = std::numeric_limits<double>::infinity();
    auto offer = [&](double la, double lb, std::optional<Profile> prof) {
        // The strict comparison keeps the earlier point on a tie and turns away criteria that are
        // NaN or infinite.
        if (prof && prof->criterion < bestCriterion) {
            bestCriterion = prof->criterion;
            best.lambdaA = la;
            best.lambdaB = lb;
            best.profile = std::move(prof);
        }
    };
    {
        // The model without random effects is offered first, so a later point has to beat it and a
        // boundary solution at (0, 0) can win.
        auto base = evaluate(0, 0);
        if (base && std::isfinite(base->criterion)) offer(0, 0, std::move(base));
    }
    best.converged = true;
    // A moment estimate of zero points at the boundary, where Newton's steps would only creep
    // towards it.
    if (moment && (*moment)[0] > 0 && (*moment)[1] > 0) {
        if (auto end = newtonOnLogLambdas(*moment, evaluate)) {
            offer(end->lambdaA, end->lambdaB, std::move(end->profile));
            return best;
        }
    }
    for (int i = 0; i <= 10; ++i)
        for (int j = 0; j <= 10; ++j) {
            // Eleven values for each factor, half a power of ten apart from 0.001 to 100, make 121
            // evaluations.
            const double la = std::pow(10.0, -3 + 0.5 * i), lb = std::pow(10.0, -3 + 0.5 * j);
            offer(la, lb, evaluate(la, lb));
        }
    // The best point may be (0, 0), whose logarithm is minus infinity; the floor gives the simplex
    // a finite start.
    const std::vector<double> start{std::log(std::max(best.lambdaA, 1e-8)),
                                    std::log(std::max(best.lambdaB, 1e-8))};
    const NelderMeadFit simplex =
        NelderMead::minimize(start, NelderMeadSettings::crossedVariance(), [&](const std::vector<double>& t) {
            auto prof = evaluate(std::exp(t[0]), std::exp(t[1]));
            // A failed point gets a huge finite value, so the simplex turns away from it.
            return prof ? prof->criterion : 1e300;
        });
    const double la = std::exp(simplex.point[0]), lb = std::exp(simplex.point[1]);
    // The simplex result is evaluated again to obtain its full profile, and it replaces the grid's
    // best only if it is lower.
    offer(la, lb, evaluate(la, lb));
    return best;
}

// Gives nothing when the inputs differ in length, when there are too few complete cases, or when
// the caller cancels. Data that can be read but not fitted give a blocked result with a message
// instead.
std::optional<MultilevelResult> fitCrossed(
    std::span<const std::optional<double>> outcome,
    const std::vector<std::vector<std::optional<double>>>& fixedPredictors,
    const std::vector<std::string>& fixedNames, std::span<const std::string> cluster,
    std::span<const std::string> cluster2, MultilevelEstimator estimator, double confidenceLevel,
    const std::string& clusterLabel, const std::string& cluster2Label, MultilevelDFMethod dfMethod,
    const std::function<bool()>& cancelRequested) {
    if (fixedNames.size() != fixedPredictors.size()) return std::nullopt;
    if (cluster.size() != outcome.size() || cluster2.size() != outcome.size()) return std::nullopt;
    for (const auto& column : fixedPredictors)
        if (column.size() != outcome.size()) return std::nullopt;
    const std::int64_t k = static_cast<std::int64_t>(fixedNames.size());
    const std::int64_t p = k + 1;

    CrossedData data;
    data.k = k;
    std::unordered_map<std::string, std::int64_t> levelsA, levelsB;
    for (std::size_t row = 0; row < outcome.size(); ++row) {
        // Trimming makes labels that differ only in surrounding blanks the same level. A blank
        // label in either factor drops the row.
        std::string labelA = Text::trimmed(cluster[row]);
        std::string labelB = Text::trimmed(cluster2[row]);
        if (labelA.empty() || labelB.empty() || !isUsable(outcome[row])) continue;
        bool complete = true;
        for (const auto& column : fixedPredictors) complete = complete && isUsable(column[row]);
        if (!complete) continue;
        data.y.push_back(*outcome[row]);
        // Predictors are laid out case after case, k values each, as the profiler reads them with
        // x[i * k + j].
        for (const auto& column : fixedPredictors) data.x.push_back(*column[row]);
        // A new label takes the current map size as its number and a known one keeps its own, so
        // "b", "a", "b" become 0, 1, 0. Rows dropped above leave no unused levels.
        data.a.push_back(levelsA.try_emplace(std::move(labelA), static_cast<std::int64_t>(levelsA.size())).first->second);
        data.b.push_back(levelsB.try_emplace(std::move(labelB), static_cast<std::int64_t>(levelsB.size())).first->second);
    }
    const std::int64_t n = data.n();
    // Without more cases than fixed parameters no residual degrees of freedom remain.
    if (n <= p) return std::nullopt;
    data.levelsA = static_cast<std::int64_t>(levelsA.size());
    data.levelsB = static_cast<std::int64_t>(levelsB.size());
    const std::int64_t la = data.levelsA, lb = data.levelsB;

    std::vector<std::string> names{"(Intercept)"};
    names.insert(names.end(), fixedNames.begin(), fixedNames.end());
    AnalysisReadiness readiness;
    readiness.minimumRequired = "≥2 clusters; n > fixed parameters";
    readiness.totalRows = static_cast<std::int64_t>(outcome.size());
    readiness.validCases = n;
    readiness.usableGroups = la;
    auto blocked = [&](const char* message) {
        MultilevelResult result = blockedResult(names, estimator, n, la, k, readiness, message);
        result.nClustersSecondary = lb;
        return result;
    };
    if (la < 2 || lb < 2)
        return blocked("Cross-classified models need at least two levels on each crossed factor.");
    if (std::all_of(data.y.begin(), data.y.end(), [&](double v) { return v == data.y[0]; }))
        return blocked(kNoOutcomeVariation);
    // The smaller factor has at most 2000 levels under this limit, so the dense matrix in profile
    // stays within 2000 * 2000 * 8 bytes, or 32 MB.
    if (la + lb > 4000)
        return blocked("Cross-classified / three-level fitting is limited to 4000 total random-effect levels in this build.");

    const CrossedProfiler profiler(data);
    std::int64_t evaluations = 0;
    bool cancelled = false;
    // Once cancellation is seen it sticks: the remaining evaluations fail at once, the search runs
    // out quickly, and its result is discarded below.
    const auto evaluate = [&](double a, double b) -> std::optional<Profile> {
        ++evaluations;
        if (cancelled || (cancelRequested && cancelRequested())) {
            cancelled = true;
            return std::nullopt;
        }
        return profiler.profile(a, b, estimator);
    };
    const CrossedSearch search = optimizeCrossedLambdas(profiler.momentLambdas(), evaluate);
    if (cancelled) return std::nullopt;
    constexpr const char* kNoSolution = "The cross-classified model did not converge to a usable solution.";
    if (!search.profile) return blocked(kNoSolution);
    const Profile& best = *search.profile;
    // The inverse of X'V^-1 X times sigma^2 is the covariance of the coefficients.
    auto covariance = LinearAlgebra::invert(best.xtwx, p);
    if (!covariance || !std::isfinite(best.sigma2) || !(best.sigma2 > 0)) return blocked(kNoSolution);
    const double sigma2 = best.sigma2;
    // The search works on ratios, so a lambda of 0.5 with a residual variance of 4 means a level
    // variance of 2.
    const double varA = std::max(search.lambdaA * sigma2, 0.0);
    const double varB = std::max(search.lambdaB * sigma2, 0.0);
    // Cases less the fixed parameters and the free levels of both factors, at least 1. A hundred
    // cases, two parameters, ten and five levels give 100 - 2 - 9 - 4 = 85.
    const double containment = std::max(static_cast<double>(n - p - (la - 1) - (lb - 1)), 1.0);

    std::optional<std::vector<double>> dfs;
    std::optional<std::string> fallbackCaution;
    if (dfMethod == MultilevelDFMethod::satterthwaite || dfMethod == MultilevelDFMethod::kenwardRoger) {
        // Kenward-Roger requests take this route too. If it gives nothing, fixedEffectRows
        // receives a null pointer along with the containment value, and the caution names the
        // method reported.
        dfs = satterthwaiteDFsCrossed(search.lambdaA, search.lambdaB, std::sqrt(sigma2), profiler, p,
                                      estimator);
        if (dfMethod == MultilevelDFMethod::kenwardRoger) {
            fallbackCaution = dfs ? "Kenward-Roger degrees of freedom are not available for crossed "
                                    "factors; Satterthwaite degrees of freedom are reported."
                                  : "Kenward-Roger degrees of freedom are not available for crossed "
                                    "factors; containment degrees of freedom are reported.";
        } else if (!dfs) {
            fallbackCaution = "Satterthwaite degrees of freedom could not be computed; "
                              "containment degrees of freedom are reported.";
        }
    }
    // Asked again because the degrees of freedom are computed after the search's last check.
    if (cancelRequested && cancelRequested()) return std::nullopt;

    std::vector<double> variances(p);
    for (std::int64_t j = 0; j < p; ++j) variances[j] = sigma2 * (*covariance)[j * p + j];
    MultilevelResult result;
    result.fixedEffects = fixedEffectRows(names, best.beta, variances, dfMethod, confidenceLevel,
                                          containment, dfs ? &*dfs : nullptr);
    result.varianceComponents = {{clusterLabel + " (Intercept)", varA, std::sqrt(varA)},
                                 {cluster2Label + " (Intercept)", varB, std::sqrt(varB)},
                                 {"Residual", sigma2, std::sqrt(sigma2)}};
    const double nd = static_cast<double>(n);
    if (estimator == MultilevelEstimator::ml) {
        // Putting the estimated sigma^2 into the likelihood turns the residual term into n, which
        // is why the constant contains a one.
        result.logLikelihood = -0.5 * (nd * kOnePlusLogTwoPi + nd * std::log(sigma2) + best.sumLogDetV);
    } else {
        // The restricted form counts n - p cases and adds the log-determinant of X'V^-1 X.
        const double m = nd - static_cast<double>(p);
        result.logLikelihood =
            -0.5 * (m * kOnePlusLogTwoPi + m * std::log(sigma2) + best.sumLogDetV + best.logDetXtWX);
        result.remlCriterion = -2.0 * result.logLikelihood;
    }
    result.estimator = estimator;
    result.n = n;
    result.nClusters = la;
    result.nClustersSecondary = lb;
    result.predictorCount = k;
    result.converged = true;
    result.iterations = evaluations;

    // The earlier wording serves the blocked results; a fitted model reports this one.
    readiness.minimumRequired = "≥2 levels on each crossed factor; n > fixed parameters";
    auto caution = [&](std::string message) {
        readiness.issues.push_back({AnalysisReadinessStatus::caution, std::move(message)});
    };
    if (la < 5 || lb < 5)
        caution("Fewer than five levels on a crossed factor; treat variance components as descriptive.");
    // The limit grows with a residual variance above 1: a variance of 100 gives 1e-8, while
    // anything up to 1 keeps 1e-10.
    const double threshold = sigma2 > 1 ? 1e-10 * sigma2 : 1e-10;
    if (varA < threshold || varB < threshold)
        caution("One crossed intercept variance is near zero (boundary).");
    caution("Crossed models do not report a nested ICC; interpret the two intercept variances separately.");
    if (fallbackCaution) caution(*fallbackCaution);
    // The message about the nested ICC is added to every fitted model, so the status is a caution
    // even when nothing else was noted.
    readiness.status = AnalysisReadinessStatus::caution;
    result.readiness = std::move(readiness);
    return result;
}

}  // namespace zentra::MultilevelModel::detail
