/*
 * Estimates how much of the effect of x on an outcome passes through a mediator, and how a
 * moderator changes that effect. Both entry points check column lengths, reduce the input to a
 * flat table of complete rows, build row-major designs from it and fit them through mediationOls,
 * which centres the data and hands it to mediationNormalEquations. Callers pick coefficients out
 * of a fit by column position, so the order in which a design is filled and the indices read
 * afterwards must change together. The mediation path then centres the same table and gives it to
 * MediationBootstrap, whose threads share only that read-only table, two atomics and an array with
 * one slot per resample. The sorted usable estimates give the percentile interval.
 */
#include "core/regression/mediation_analysis.h"

#include "core/numerics/linear_algebra.h"
#include "core/numerics/math_distributions.h"
#include "core/numerics/split_mix64.h"
#include "core/model/parallel_work.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace zentra::MediationAnalysis {

namespace {

// Stands for a statistic that cannot be computed, and in the bootstrap for a resample without a
// fit; those must be filtered out before sorting.
constexpr double kMediationNaN = std::numeric_limits<double>::quiet_NaN();
// SplitMix64 adds this to its state once per draw, so the state after k draws is seed + k·gamma.
constexpr std::uint64_t kSplitMixGamma = 0x9e3779b97f4a7c15ULL;
// A request beyond this is a mistake, not a wish for precision: it would hold the estimates of
// billions of resamples and run for days.
constexpr std::int64_t kMaxBootstrapResamples = 1'000'000;

// Entries follow the column order of the design, so beta[1] belongs to the design's second column
// and its variance sits at covariance[1 * P + 1].
struct MediationFit {
    std::vector<double> beta;
    std::vector<double> standardErrors;
    std::vector<double> covariance;  // P x P row-major
    double rSquared = 0.0;
};

// Least squares on the normal equations. X is n x P row-major. The inverse of X'X from
// Gauss-Jordan gives the estimates; two rounds of refinement on the residuals (computed from the
// data, not from X'X) then bring them to the accuracy of a QR fit, which matters once a product
// term makes X'X poorly conditioned.
std::optional<MediationFit> mediationNormalEquations(const std::vector<double>& X, std::int64_t P,
                                                     const std::vector<double>& y) {
    const auto n = static_cast<std::int64_t>(y.size());
    // The residual variance divides by n - P, so at least one more row than columns is needed.
    if (n == 0 || P <= 0 || X.empty() || n <= P) return std::nullopt;
    const auto p = static_cast<std::size_t>(P);
    std::vector<double> xtx(p * p, 0.0);
    std::vector<double> xty(p, 0.0);
    for (std::int64_t i = 0; i < n; ++i) {
        const double* row = X.data() + static_cast<std::size_t>(i) * p;
        const double yi = y[static_cast<std::size_t>(i)];
        for (std::size_t a = 0; a < p; ++a) {
            xty[a] += row[a] * yi;
            // Only the upper triangle is summed, since X'X is symmetric; the loop after this one
            // mirrors it, because the inversion is given the full matrix.
            for (std::size_t b = a; b < p; ++b) xtx[a * p + b] += row[a] * row[b];
        }
    }
    for (std::size_t a = 0; a < p; ++a)
        for (std::size_t b = 0; b < a; ++b) xtx[a * p + b] = xtx[b * p + a];
    const auto inverse = LinearAlgebra::invert(xtx, P);
    if (!inverse) return std::nullopt;
    const auto& inv = *inverse;

    MediationFit fit;
    fit.beta.assign(p, 0.0);
    for (std::size_t a = 0; a < p; ++a)
        for (std::size_t b = 0; b < p; ++b) fit.beta[a] += inv[a * p + b] * xty[b];

    std::vector<double> residualCross(p);
    // Reads fit.beta by reference, so each call works with the current estimates. It leaves X'r in
    // residualCross for the next refinement step and returns the residual sum of squares.
    const auto residualsOnto = [&] {
        std::fill(residualCross.begin(), residualCross.end(), 0.0);
        double rss = 0.0;
        for (std::int64_t i = 0; i < n; ++i) {
            const double* row = X.data() + static_cast<std::size_t>(i) * p;
            double fitted = 0.0;
            for (std::size_t a = 0; a < p; ++a) fitted += row[a] * fit.beta[a];
            const double r = y[static_cast<std::size_t>(i)] - fitted;
            rss += r * r;
            for (std::size_t a = 0; a < p; ++a) residualCross[a] += row[a] * r;
        }
        return rss;
    };
    // Each round adds inv(X'X)·X'r to beta. With an exact inverse X'r would already be 0, so the
    // step only removes the error that rounding left in the first solution.
    for (int round = 0; round < 2; ++round) {
        residualsOnto();
        for (std::size_t a = 0; a < p; ++a) {
            double step = 0.0;
            for (std::size_t b = 0; b < p; ++b) step += inv[a * p + b] * residualCross[b];
            fit.beta[a] += step;
        }
    }
    // The residuals are computed once more because beta moved after the last call; the sums from
    // inside the loop belong to older estimates.
    const double rss = residualsOnto();

    double meanY = 0.0;
    for (double v : y) meanY += v;
    meanY /= static_cast<double>(n);
    double tss = 0.0;
    for (double v : y) tss += (v - meanY) * (v - meanY);

    // Residual variance on n - P degrees of freedom: an rss of 12 with 10 rows and 4 columns gives
    // 12 / 6 = 2, which then scales the inverse into the covariance matrix.
    const double sigma2 = rss / static_cast<double>(n - P);
    fit.covariance.resize(p * p);
    for (std::size_t i = 0; i < p * p; ++i) fit.covariance[i] = sigma2 * inv[i];
    fit.standardErrors.resize(p);
    // Rounding can leave a variance slightly below 0, and the square root would turn that into
    // NaN; it becomes a standard error of 0 instead.
    for (std::size_t a = 0; a < p; ++a)
        fit.standardErrors[a] = std::sqrt(std::max(fit.covariance[a * p + a], 0.0));
    // A constant y has no variation to explain, so R² is 0 there rather than a division by 0.
    fit.rSquared = tss > 0.0 ? 1.0 - rss / tss : 0.0;
    return fit;
}

// Least squares of y on X, whose first column is the intercept's 1s. The other columns and y are
// fitted about their means (slopes, residuals and R² do not change; X'X keeps its digits when a
// column sits far from 0, say years or a sum of large scores), then the intercept and its
// covariances are carried back to the columns as given.
std::optional<MediationFit> mediationOls(const std::vector<double>& X, std::int64_t P,
                                         const std::vector<double>& y) {
    const auto n = static_cast<std::int64_t>(y.size());
    if (n == 0 || P <= 0 || X.empty() || n <= P) return std::nullopt;
    const auto p = static_cast<std::size_t>(P);
    const auto rows = static_cast<std::size_t>(n);
    // means[0] stays 0 and the loops start at column 1. Centring the column of 1s would turn it
    // into zeros and make the design singular.
    std::vector<double> means(p, 0.0);
    for (std::size_t i = 0; i < rows; ++i)
        for (std::size_t j = 1; j < p; ++j) means[j] += X[i * p + j];
    for (std::size_t j = 1; j < p; ++j) means[j] /= static_cast<double>(n);
    double meanY = 0.0;
    for (double v : y) meanY += v;
    meanY /= static_cast<double>(n);

    std::vector<double> centredX(X);
    std::vector<double> centredY(y);
    for (std::size_t i = 0; i < rows; ++i) {
        for (std::size_t j = 1; j < p; ++j) centredX[i * p + j] -= means[j];
        centredY[i] -= meanY;
    }
    // The centred fit already has the final slopes, their standard errors and R²; only what
    // involves the intercept is corrected below.
    auto fit = mediationNormalEquations(centredX, P, centredY);
    if (!fit) return std::nullopt;

    // beta = T beta_c and Cov = T Cov_c T' with T the identity but for row 0: (1, -means).
    double intercept = fit->beta[0] + meanY;
    // The plane passes through the means, so the intercept is the mean of y less each slope times
    // its column's mean. With a mean of y of 10, one slope of 2 and a column mean of 3, it is 10 -
    // 6 = 4.
    for (std::size_t j = 1; j < p; ++j) intercept -= fit->beta[j] * means[j];
    fit->beta[0] = intercept;
    auto& cov = fit->covariance;
    // Working in place is possible because row 0 is built from the rows below it, which this loop
    // does not write.
    for (std::size_t b = 0; b < p; ++b) {
        double row0 = cov[b];
        for (std::size_t j = 1; j < p; ++j) row0 -= means[j] * cov[j * p + b];
        cov[b] = row0;  // (T Cov_c) row 0; the other rows are unchanged
    }
    // Applies T from the right to the new row 0. For one predictor with mean 3, slope variance
    // 0.25, centred intercept variance 1 and covariance 0, row 0 became (1, -0.75), so the corner
    // is 1 + 0.75 · 3 = 3.25.
    double corner = cov[0];
    for (std::size_t j = 1; j < p; ++j) corner -= cov[j] * means[j];
    // Column 0 gets the same correction from each slope's own row, and the value is written to
    // both mirrored cells so the matrix stays exactly symmetric.
    for (std::size_t a = 1; a < p; ++a) {
        double value = cov[a * p];
        for (std::size_t j = 1; j < p; ++j) value -= cov[a * p + j] * means[j];
        cov[a * p] = value;
        cov[a] = value;
    }
    cov[0] = corner;
    fit->standardErrors[0] = std::sqrt(std::max(cov[0], 0.0));
    return fit;
}

// Turns one coefficient into a table row. df has to be the residual degrees of freedom of the
// model the coefficient came from, because the p value depends on it.
MediationPath mediationPath(std::string label, double estimate, double standardError, double df) {
    MediationPath path;
    path.label = std::move(label);
    path.estimate = estimate;
    path.standardError = standardError;
    path.t = standardError > 0.0 ? estimate / standardError : kMediationNaN;
    path.pValue = MathDistributions::studentTPValue(path.t, df);
    return path;
}

// 2·(1 − Φ(|z|)) through erfc, so small p values keep their digits; at most 1, never below 0.
double mediationNormalTwoSidedP(double z) {
    // An infinite z gives NaN as well, not a p value of 0.
    if (!std::isfinite(z)) return kMediationNaN;
    const double p = std::min(std::erfc(std::abs(z) / std::sqrt(2.0)), 1.0);
    return (p < 0.0 || std::isnan(p)) ? 0.0 : p;
}

// Complete rows of the given columns, in order, as a flat row-major table (one column each).
std::vector<double> mediationCompleteRows(const std::vector<std::span<const std::optional<double>>>& columns,
                                 std::size_t length) {
    std::vector<double> rows;
    rows.reserve(length * columns.size());
    for (std::size_t i = 0; i < length; ++i) {
        bool complete = true;
        for (const auto& column : columns) {
            if (!column[i]) {
                complete = false;
                break;
            }
        }
        if (!complete) continue;
        for (const auto& column : columns) rows.push_back(*column[i]);
    }
    return rows;
}

// An empty covariate list passes, since there is then no column that could differ.
bool mediationLengthsMatch(std::size_t length, std::span<const std::optional<double>> a,
                  std::span<const std::optional<double>> b,
                  const std::vector<std::vector<std::optional<double>>>& covariates) {
    if (a.size() != length || b.size() != length) return false;
    return std::all_of(covariates.begin(), covariates.end(),
                       [&](const auto& column) { return column.size() == length; });
}

// The bootstrap's indirect-effect estimates, one slot per resample (NaN where a fit failed).
// Rows of `table` are [x, c1..ck, m, y] (centred); a resample's sums of the cross-products of
// [1, x, c1..ck, m, y] over its drawn rows hold both normal-equation systems it needs.
struct MediationBootstrap {
    // This and cancelRequested are references, so the caller's objects must stay alive and
    // unchanged until run returns.
    const std::vector<double>& table;
    std::int64_t rows = 0;
    std::int64_t covariateCount = 0;
    std::uint64_t seed = 0;
    const std::function<bool()>& cancelRequested;

    // Gives a·b for one resample. The result depends only on the index, the seed and the table,
    // not on which thread runs it or in what order. The three vectors are scratch space that the
    // caller reuses between calls; cross must already hold (k + 4)² cells.
    double resample(std::int64_t index, std::vector<double>& cross, std::vector<double>& xtxA,
                    std::vector<double>& xtxB) const {
        const auto k = static_cast<std::size_t>(covariateCount);
        const std::size_t width = k + 3;  // x, covariates, m, y
        const std::size_t dim = width + 1;
        std::fill(cross.begin(), cross.end(), 0.0);
        // A resample uses exactly `rows` draws, so this skips the draws of all earlier ones: with
        // 100 rows, resample 3 starts after draw 300. The segments join into one stream without
        // overlap. The unsigned arithmetic wraps modulo 2^64, as the generator's state does.
        SplitMix64 generator(seed + static_cast<std::uint64_t>(index) *
                                        static_cast<std::uint64_t>(rows) * kSplitMixGamma);
        const auto n = static_cast<std::uint64_t>(rows);
        // Up to 60 covariates fit in this stack buffer; wider rows go to the heap vector below.
        double v[64];
        std::vector<double> wide;
        double* values = v;
        if (dim > 64) {
            wide.resize(dim);
            values = wide.data();
        }
        values[0] = 1.0;
        for (std::int64_t draw = 0; draw < rows; ++draw) {
            // Drawing with replacement: the remainder gives a row from 0 to n - 1, and the same
            // row may come up repeatedly.
            const double* row = table.data() + static_cast<std::size_t>(generator.next() % n) * width;
            std::copy(row, row + width, values + 1);
            for (std::size_t a = 0; a < dim; ++a) {
                const double va = values[a];
                double* out = cross.data() + a * dim;
                for (std::size_t b = a; b < dim; ++b) out[b] += va * values[b];
            }
        }
        // Only the upper triangle of cross is filled, so the indices are swapped when they point
        // below the diagonal.
        const auto crossAt = [&](std::size_t a, std::size_t b) {
            return a <= b ? cross[a * dim + b] : cross[b * dim + a];
        };
        // Positions in the cross-products: 0 is the constant, 1 is x, 2 to k + 1 are the
        // covariates, then m and y.
        const std::size_t mIndex = k + 2;
        const std::size_t yIndex = k + 3;
        // Design A: [1, x, c1..ck] on m. Design B: [1, m, x, c1..ck] on y.
        const std::size_t pA = k + 2;
        const std::size_t pB = k + 3;
        // Picks one model's X'X and X'y out of the shared sums; `column` maps a design column to
        // its position there. Only row 1 of the inverse is multiplied out, because only the second
        // design column's slope is needed: x in design A, m in design B.
        const auto slopeOf = [&](std::vector<double>& xtx, std::size_t p, auto&& column,
                                 std::size_t outcome) -> std::optional<double> {
            xtx.resize(p * p);
            for (std::size_t a = 0; a < p; ++a)
                for (std::size_t b = 0; b < p; ++b) xtx[a * p + b] = crossAt(column(a), column(b));
            const auto inverse = LinearAlgebra::invert(xtx, static_cast<std::int64_t>(p));
            if (!inverse) return std::nullopt;
            double slope = 0.0;
            for (std::size_t b = 0; b < p; ++b) slope += (*inverse)[p + b] * crossAt(column(b), outcome);
            return slope;
        };
        const auto a = slopeOf(xtxA, pA, [](std::size_t j) { return j; }, mIndex);
        if (!a) return kMediationNaN;
        // Design B puts m second, so its columns map to the sums as 0 to 0, 1 to m, 2 to 1 (x), 3
        // to 2 (c1) and so on.
        const auto b = slopeOf(
            xtxB, pB, [&](std::size_t j) { return j == 0 ? 0 : (j == 1 ? mIndex : j - 1); }, yIndex);
        if (!b) return kMediationNaN;
        return *a * *b;
    }

    // Every resample's estimate, or nothing when cancelled.
    std::optional<std::vector<double>> run(std::int64_t count) const {
        std::vector<double> estimates(static_cast<std::size_t>(count), kMediationNaN);
        constexpr std::int64_t kBlock = 16;
        // Rounds up so that a shorter last block is included: 200 resamples make 13 blocks, the
        // last holding 8.
        const std::int64_t blocks = (count + kBlock - 1) / kBlock;
        const auto hardware = static_cast<std::int64_t>(std::max(1u, std::thread::hardware_concurrency()));
        // Small problems are not worth a thread each.
        const std::int64_t work = count * rows;
        // With 200 resamples of 500 rows the work is 100,000 and one thread runs. With 5,000
        // resamples of 50 rows it is 250,000, and up to 64 threads may run, though not more than
        // the hardware offers or there are blocks.
        const std::int64_t threads = std::clamp<std::int64_t>(std::min(hardware, blocks), 1,
                                                              work < 200'000 ? 1 : 64);
        std::atomic<std::int64_t> nextBlock{0};
        std::atomic<bool> cancelled{false};
        // A resample that throws (memory ran out) stops the other threads at their next block;
        // the exception reaches the caller once every thread has ended.
        auto worker = [&](const std::atomic<bool>& failed) {
            const std::size_t dim = static_cast<std::size_t>(covariateCount) + 4;
            // Each worker owns its buffers, so resample can run on several threads at once without
            // a lock.
            std::vector<double> cross(dim * dim), xtxA(dim * dim), xtxB(dim * dim);
            for (;;) {
                if (cancelled.load(std::memory_order_relaxed) || failed.load(std::memory_order_relaxed)) return;
                // The callback may be empty, hence the first test. It is asked once per block of
                // 16 resamples, and before the next block is claimed, so a cancel reported after
                // the last block still discards the result.
                if (cancelRequested && cancelRequested()) {
                    cancelled.store(true, std::memory_order_relaxed);
                    return;
                }
                // Each block number is handed out once, so no two threads write the same slot of
                // estimates.
                const std::int64_t block = nextBlock.fetch_add(1, std::memory_order_relaxed);
                if (block >= blocks) return;
                const std::int64_t end = std::min(count, (block + 1) * kBlock);
                for (std::int64_t r = block * kBlock; r < end; ++r)
                    estimates[static_cast<std::size_t>(r)] = resample(r, cross, xtxA, xtxB);
            }
        };
        ParallelWork::run(static_cast<std::size_t>(threads), worker);
        if (cancelled.load()) return std::nullopt;
        return estimates;
    }
};

}  // namespace

// The tail is held between 0.001 and 0.999 and split over both sides. For 5000 estimates at 0.95,
// h is 0.025, so the bounds are positions 125 and 4875 - 1 = 4874. Both are clamped to the array;
// a count of 0 still answers 0, so the caller must make sure there are estimates.
PercentileIndices bootstrapPercentileIndices(std::int64_t count, double confidenceLevel) {
    const double tail = 1.0 - confidenceLevel;
    const double h = tail < 0.999 ? std::max(tail, 0.001) / 2.0 : 0.4995;
    const double m = static_cast<double>(count);
    const auto clampIndex = [&](double value) {
        return std::max<std::int64_t>(0, std::min<std::int64_t>(count - 1, static_cast<std::int64_t>(value)));
    };
    PercentileIndices indices;
    indices.lower = clampIndex(std::trunc(h * m));
    indices.upper = clampIndex(std::trunc((1.0 - h) * m) - 1.0);
    return indices;
}

std::optional<MediationResult> simpleMediation(
    std::span<const std::optional<double>> x, std::span<const std::optional<double>> mediator,
    std::span<const std::optional<double>> outcome,
    const std::vector<std::vector<std::optional<double>>>& covariates,
    std::int64_t bootstrapSamples, double confidenceLevel, std::uint64_t seed,
    const std::function<bool()>& cancelRequested) {
    const std::size_t length = x.size();
    if (!mediationLengthsMatch(length, mediator, outcome, covariates)) return std::nullopt;
    // Smaller requests, including 0 and negative ones, are raised to 200 before the upper limit is
    // checked.
    const std::int64_t resamples = std::max<std::int64_t>(bootstrapSamples, 200);
    if (resamples > kMaxBootstrapResamples) return std::nullopt;

    const auto k = static_cast<std::int64_t>(covariates.size());
    // The order x, covariates, mediator, outcome is the row layout that MediationBootstrap
    // expects; changing it here means changing its indices too.
    std::vector<std::span<const std::optional<double>>> columns{x};
    for (const auto& column : covariates) columns.emplace_back(column);
    columns.push_back(mediator);
    columns.push_back(outcome);
    const std::vector<double> table = mediationCompleteRows(columns, length);
    const auto width = static_cast<std::size_t>(k + 3);
    const auto N = static_cast<std::int64_t>(table.size() / width);
    // The smallest accepted sample of k + 5 rows leaves 3 degrees of freedom for the a and c
    // models and 2 for the larger b model.
    if (N < k + 5) return std::nullopt;

    const auto ku = static_cast<std::size_t>(k);
    const auto rowCount = static_cast<std::size_t>(N);
    std::vector<double> designA, designB, ms(rowCount), ys(rowCount);
    designA.reserve(rowCount * (ku + 2));
    designB.reserve(rowCount * (ku + 3));
    for (std::size_t i = 0; i < rowCount; ++i) {
        const double* row = table.data() + i * width;
        const double xi = row[0];
        ms[i] = row[ku + 1];
        ys[i] = row[ku + 2];
        designA.push_back(1.0);
        designA.push_back(xi);
        designA.insert(designA.end(), row + 1, row + 1 + ku);
        designB.push_back(1.0);
        designB.push_back(ms[i]);
        designB.push_back(xi);
        designB.insert(designB.end(), row + 1, row + 1 + ku);
    }
    // Design C shares design A's columns.
    const auto fitA = mediationOls(designA, k + 2, ms);
    const auto fitB = mediationOls(designB, k + 3, ys);
    const auto fitC = mediationOls(designA, k + 2, ys);
    if (!fitA || !fitB || !fitC) return std::nullopt;

    MediationResult result;
    const auto dfAC = static_cast<double>(N - (k + 2));
    const auto dfB = static_cast<double>(N - (k + 3));
    result.a = mediationPath("a (X → M)", fitA->beta[1], fitA->standardErrors[1], dfAC);
    result.b = mediationPath("b (M → Y)", fitB->beta[1], fitB->standardErrors[1], dfB);
    // Design B holds the mediator in column 1 and x in column 2, so the direct effect is beta[2]
    // here, while a and c are beta[1] of their own fits.
    result.cPrime = mediationPath("c′ (direct)", fitB->beta[2], fitB->standardErrors[2], dfB);
    result.cTotal = mediationPath("c (total)", fitC->beta[1], fitC->standardErrors[1], dfAC);

    const double a = result.a.estimate;
    const double b = result.b.estimate;
    result.indirect = a * b;
    // First-order standard error of a product. With a = 0.5, b = 0.4 and both standard errors 0.1
    // it is √(0.0016 + 0.0025) ≈ 0.064, so z ≈ 0.2 / 0.064 ≈ 3.1.
    const double sobelSe = std::sqrt(result.a.standardError * result.a.standardError * b * b +
                                     result.b.standardError * result.b.standardError * a * a);
    result.sobelZ = sobelSe > 0.0 ? a * b / sobelSe : kMediationNaN;
    result.sobelP = mediationNormalTwoSidedP(result.sobelZ);

    // The resamples' slopes are fitted about the whole sample's means, for the same reason as
    // in mediationOls: the cross-product sums then keep their digits.
    std::vector<double> centred(table);
    // Every column is centred, as the table holds no column of 1s. A resample's own means are
    // generally not 0, which is why its designs keep an intercept.
    for (std::size_t j = 0; j < width; ++j) {
        double mean = 0.0;
        for (std::size_t i = 0; i < rowCount; ++i) mean += table[i * width + j];
        mean /= static_cast<double>(N);
        for (std::size_t i = 0; i < rowCount; ++i) centred[i * width + j] -= mean;
    }
    const MediationBootstrap bootstrap{centred, N, k, seed, cancelRequested};
    const auto estimates = bootstrap.run(resamples);
    if (!estimates) return std::nullopt;
    std::vector<double> usable;
    usable.reserve(estimates->size());
    // NaN has no place in the ordering std::sort relies on, so failed resamples are removed before
    // sorting.
    for (double value : *estimates)
        if (!std::isnan(value)) usable.push_back(value);
    // At least 200 resamples were run, so falling below 100 usable ones means that over half of
    // the smallest run failed; no interval is reported then.
    if (usable.size() < 100) return std::nullopt;
    std::sort(usable.begin(), usable.end());
    const auto M = static_cast<std::int64_t>(usable.size());
    const auto bounds = bootstrapPercentileIndices(M, confidenceLevel);
    result.bootLower = usable[static_cast<std::size_t>(bounds.lower)];
    result.bootUpper = usable[static_cast<std::size_t>(bounds.upper)];
    result.bootstrapSamples = M;

    const double c = result.cTotal.estimate;
    // A total effect near 0 would make the ratio meaningless. The ratio is not limited to 0 to 1:
    // an indirect effect of 0.2 with a total of 0.1, where the direct effect works the other way,
    // gives 2.
    if (std::abs(c) > 1e-12) result.proportionMediated = result.indirect / c;
    result.n = N;

    auto& readiness = result.readiness;
    if (N < 50)
        readiness.issues.push_back(
            {AnalysisReadinessStatus::caution,
             "Small sample for mediation; bootstrap intervals are wide and unstable below about 50 cases."});
    const bool sobelSignificant = !(result.sobelP >= 0.05);
    // The interval must lie wholly on one side of 0; a bound of exactly 0 counts as including it.
    const bool bootstrapSignificant = result.bootLower > 0.0 || result.bootUpper < 0.0;
    if (sobelSignificant != bootstrapSignificant)
        readiness.issues.push_back(
            {AnalysisReadinessStatus::caution,
             "The Sobel test and the bootstrap interval disagree; report the bootstrap interval (the "
             "Sobel test assumes a normal sampling distribution the indirect effect rarely has)."});
    readiness.status = readiness.issues.empty() ? AnalysisReadinessStatus::ready
                                                : AnalysisReadinessStatus::caution;
    readiness.minimumRequired = "Numeric X, M, Y with ≥ " + std::to_string(k + 5) + " complete cases";
    readiness.totalRows = static_cast<std::int64_t>(length);
    readiness.validCases = N;
    return result;
}

std::optional<ModerationResult> moderation(
    std::span<const std::optional<double>> x, std::span<const std::optional<double>> moderator,
    std::span<const std::optional<double>> outcome,
    const std::vector<std::vector<std::optional<double>>>& covariates,
    const std::vector<std::string>& covariateNames, const std::string& xName,
    const std::string& moderatorName) {
    const std::size_t length = x.size();
    if (covariates.size() != covariateNames.size()) return std::nullopt;
    if (!mediationLengthsMatch(length, moderator, outcome, covariates)) return std::nullopt;

    const auto k = static_cast<std::int64_t>(covariates.size());
    const auto ku = static_cast<std::size_t>(k);
    std::vector<std::span<const std::optional<double>>> columns{x, moderator};
    for (const auto& column : covariates) columns.emplace_back(column);
    columns.push_back(outcome);
    const std::vector<double> table = mediationCompleteRows(columns, length);
    const std::size_t width = ku + 3;
    const auto N = static_cast<std::int64_t>(table.size() / width);
    // At least k + 8 rows are needed, which leaves 4 degrees of freedom after the k + 4
    // coefficients.
    if (N <= k + 7) return std::nullopt;

    const std::int64_t P = k + 4;
    const auto rowCount = static_cast<std::size_t>(N);
    std::vector<double> design, ys(rowCount), ws(rowCount);
    design.reserve(rowCount * static_cast<std::size_t>(P));
    for (std::size_t i = 0; i < rowCount; ++i) {
        const double* row = table.data() + i * width;
        design.push_back(1.0);
        design.push_back(row[0]);
        design.push_back(row[1]);
        design.insert(design.end(), row + 2, row + 2 + ku);
        // The product goes last, where the interaction is read from later. It uses the values as
        // given, so the coefficient of X is its slope at W = 0.
        design.push_back(row[0] * row[1]);
        ws[i] = row[1];
        ys[i] = row[ku + 2];
    }
    const auto fit = mediationOls(design, P, ys);
    if (!fit) return std::nullopt;

    ModerationResult result;
    const auto df = static_cast<double>(N - P);
    // Labels are matched to coefficients by position, so they must follow the design: constant, X,
    // W, covariates, product.
    std::vector<std::string> labels{"(Intercept)", xName, moderatorName};
    labels.insert(labels.end(), covariateNames.begin(), covariateNames.end());
    labels.push_back(xName + " × " + moderatorName);
    for (std::size_t j = 0; j < labels.size(); ++j)
        result.coefficients.push_back(mediationPath(labels[j], fit->beta[j], fit->standardErrors[j], df));
    result.interaction = result.coefficients.back();

    double meanW = 0.0;
    for (double w : ws) meanW += w;
    meanW /= static_cast<double>(N);
    double squares = 0.0;
    for (double w : ws) squares += (w - meanW) * (w - meanW);
    // Sample standard deviation over the complete rows only, so the probe points describe the
    // cases that were fitted.
    const double sdW = std::sqrt(squares / static_cast<double>(N - 1));

    const auto p = static_cast<std::size_t>(P);
    const std::size_t ix = 1;
    const std::size_t iint = p - 1;
    const auto& cov = fit->covariance;
    const std::pair<std::string, double> points[] = {
        {moderatorName + " − 1 SD", meanW - sdW},
        {moderatorName + " mean", meanW},
        {moderatorName + " + 1 SD", meanW + sdW}};
    for (const auto& [label, w0] : points) {
        SimpleSlope slope;
        slope.label = label;
        slope.moderatorValue = w0;
        // The slope of X at a chosen W is its own coefficient plus the interaction times W: 0.2 +
        // 0.1 · 3 = 0.5.
        slope.slope = fit->beta[ix] + fit->beta[iint] * w0;
        // Variance of that sum, including the covariance of the two coefficients. With variances
        // 0.04 and 0.0025, covariance -0.008 and W = 3 it is 0.04 + 0.0225 - 0.048 = 0.0145, a
        // standard error of about 0.12.
        double variance = cov[ix * p + ix] + w0 * w0 * cov[iint * p + iint] + 2.0 * w0 * cov[ix * p + iint];
        // The covariance term can cancel the others almost fully, and rounding may then end just
        // below 0.
        if (variance < 0.0) variance = 0.0;
        slope.standardError = std::sqrt(variance);
        slope.t = variance > 0.0 ? slope.slope / slope.standardError : kMediationNaN;
        slope.pValue = MathDistributions::studentTPValue(slope.t, df);
        result.simpleSlopes.push_back(std::move(slope));
    }
    result.rSquared = fit->rSquared;
    result.n = N;

    auto& readiness = result.readiness;
    if (N < 50)
        readiness.issues.push_back(
            {AnalysisReadinessStatus::caution,
             "Small sample for an interaction; power for moderation is low below about 50 cases."});
    readiness.status = readiness.issues.empty() ? AnalysisReadinessStatus::ready
                                                : AnalysisReadinessStatus::caution;
    readiness.minimumRequired = "Numeric X, W, Y with ≥ " + std::to_string(k + 8) + " complete cases";
    readiness.totalRows = static_cast<std::int64_t>(length);
    readiness.validCases = N;
    return result;
}

}  // namespace zentra::MediationAnalysis
