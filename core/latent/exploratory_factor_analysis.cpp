/*
 * Turns item scores into unrotated and varimax loadings. Both analyze overloads pass their columns
 * to one template, which reduces them to a correlation matrix, takes starting communalities from
 * squaredMultipleCorrelations or else maxAbsoluteCorrelations, and then alternates between an
 * eigen-decomposition and new communalities until they settle or the iteration cap is reached.
 * varimaxRotation runs once, on the final loadings, when there are two or more factors.
 * Correlation matrices are flat and row-major, while loadings are held as one vector per item.
 */
#include "core/latent/exploratory_factor_analysis.h"

#include "core/latent/finite_items.h"
#include "core/numerics/latent_variable_support.h"
#include "core/numerics/linear_algebra.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace zentra::FactorAnalyzer {

// A diagonal entry of 2 in the inverse gives 1 - 1/2 = 0.5, and an entry of 1 gives 0. The clamp
// matters for a badly conditioned matrix: an entry of -1 would give 2 and is cut to 0.999, so the
// iteration starts from a communality below 1.
std::optional<std::vector<double>> squaredMultipleCorrelations(const std::vector<double>& correlation, std::int64_t n) {
    const auto inverse = LinearAlgebra::invert(correlation, n);
    if (!inverse) return std::nullopt;
    std::vector<double> values;
    for (std::int64_t i = 0; i < n; ++i) {
        const double d = (*inverse)[i * n + i];
        if (d == 0) return std::nullopt;
        values.push_back(std::clamp(1.0 - 1.0 / d, 0.0, 0.999));
    }
    return values;
}

std::vector<double> maxAbsoluteCorrelations(const std::vector<double>& correlation, std::int64_t n) {
    std::vector<double> values;
    for (std::int64_t i = 0; i < n; ++i) {
        double largest = 0.0;
        for (std::int64_t j = 0; j < n; ++j) {
            if (j != i) largest = std::max(largest, std::abs(correlation[i * n + j]));
        }
        values.push_back(largest);
    }
    return values;
}

// Works on its own copy of the loadings. An empty matrix or a single column comes back untouched,
// so the sign reflection at the end is not applied to it either.
std::vector<std::vector<double>> varimaxRotation(std::vector<std::vector<double>> loadings, std::int64_t maxIterations,
                                                 double tolerance) {
    if (loadings.empty() || loadings.front().size() < 2) return loadings;
    const std::size_t p = loadings.size();
    const std::size_t m = loadings.front().size();
    std::vector<double> lengths(p);
    for (std::size_t i = 0; i < p; ++i) {
        double squares = 0.0;
        for (const double v : loadings[i]) squares += v * v;
        lengths[i] = std::sqrt(squares);
        // A row of practically zero length is not divided, as that would blow up rounding noise.
        // The stored length decides again after the rotation, so exactly the rows that were
        // divided here are scaled back.
        if (lengths[i] > 1e-12) {
            for (double& v : loadings[i]) v /= lengths[i];
        }
    }
    const double pd = static_cast<double>(p);
    for (std::int64_t sweep = 0; sweep < maxIterations; ++sweep) {
        bool rotated = false;
        for (std::size_t a = 0; a + 1 < m; ++a) {
            for (std::size_t b = a + 1; b < m; ++b) {
                double sumU = 0.0, sumV = 0.0, sumC = 0.0, sumD = 0.0;
                for (const auto& row : loadings) {
                    const double x = row[a];
                    const double y = row[b];
                    // With the row's pair seen as a point at angle t and radius r, u is r^2 cos 2t
                    // and v is r^2 sin 2t. The row (0.8, 0.6) gives u = 0.28 and v = 0.96.
                    const double u = x * x - y * y;
                    const double v = 2 * x * y;
                    sumU += u;
                    sumV += v;
                    sumC += u * u - v * v;
                    sumD += 2 * u * v;
                }
                // atan2 yields four times the best angle and keeps the quadrant, which tells the
                // maximum of the criterion from its minimum. For the rows (0.8, 0.6) and (0.6,
                // -0.8) the sums U and V are 0, C is -1.6864 and D is 1.0752, so phi is about
                // 0.6435 and the rows become (1, 0) and (0, -1).
                const double phi = 0.25 * std::atan2(sumD - 2 * sumU * sumV / pd,
                                                     sumC - (sumU * sumU - sumV * sumV) / pd);
                if (std::abs(phi) > tolerance) {
                    const double c = std::cos(phi);
                    const double s = std::sin(phi);
                    for (auto& row : loadings) {
                        // Both old values are read before either is overwritten, since each new
                        // value needs both. A planar rotation leaves the row's length unchanged,
                        // so the lengths stored at the start stay valid.
                        const double x = row[a];
                        const double y = row[b];
                        row[a] = c * x + s * y;
                        row[b] = c * y - s * x;
                    }
                    rotated = true;
                }
            }
        }
        // A whole sweep in which no pair needed an angle above the tolerance means that further
        // sweeps would change nothing.
        if (!rotated) break;
    }
    for (std::size_t i = 0; i < p; ++i) {
        if (lengths[i] > 1e-12) {
            for (double& v : loadings[i]) v *= lengths[i];
        }
    }
    // The sign of a factor is arbitrary, so it is fixed by the entry of largest magnitude; on a
    // tie the first row decides. A column of (0.2, -0.9) becomes (-0.2, 0.9).
    for (std::size_t j = 0; j < m; ++j) {
        std::size_t largest = 0;
        for (std::size_t i = 1; i < p; ++i) {
            if (std::abs(loadings[i][j]) > std::abs(loadings[largest][j])) largest = i;
        }
        if (loadings[largest][j] < 0) {
            for (auto& row : loadings) row[j] = -row[j];
        }
    }
    return loadings;
}

namespace {

// Shared body of both overloads, so owned and viewed columns go through the same arithmetic. It
// gives nothing on bad input, a failed decomposition or cancellation, but reaching the iteration
// cap still gives a result, with converged left false.
template <typename Column>
std::optional<FactorAnalysisResult> analyzeColumns(const std::vector<Column>& items, std::int64_t factorCount,
                                                   const std::shared_ptr<const std::atomic<bool>>& cancel) {
    if (factorCount < 1) return std::nullopt;
    const auto prepared = LatentVariableSupport::prepare(
        items, {.keepStandardizedRows = false, .nonFiniteAsMissing = true});
    if (!prepared) return std::nullopt;
    const std::int64_t p = prepared->itemCount;
    const std::int64_t m = factorCount;
    if (m > p - 1) return std::nullopt;
    const auto& r = prepared->correlationMatrix;

    auto communalities = squaredMultipleCorrelations(r, p);
    std::vector<double> current = communalities ? *communalities : maxAbsoluteCorrelations(r, p);
    std::vector<std::vector<double>> loadings(static_cast<std::size_t>(p), std::vector<double>(static_cast<std::size_t>(m)));
    std::vector<double> updated(static_cast<std::size_t>(p));
    std::int64_t iterations = 0;
    bool converged = false;
    for (std::int64_t iteration = 1; iteration <= kMaxIterations; ++iteration) {
        if (cancel && cancel->load(std::memory_order_relaxed)) return std::nullopt;
        iterations = iteration;
        // The decomposition works on a fresh copy because the diagonal is replaced by the current
        // communalities on every pass, while r has to keep its off-diagonal correlations for the
        // next one.
        std::vector<double> reduced = r;
        for (std::int64_t i = 0; i < p; ++i) reduced[i * p + i] = current[i];
        const auto eigen = LinearAlgebra::symmetricEigen(reduced, p);
        if (!eigen) return std::nullopt;
        for (std::int64_t j = 0; j < m; ++j) {
            // Replacing the diagonal can make eigenvalues negative; such a value is taken as 0 and
            // its factor gets zero loadings instead of NaN. The first m pairs are used, so the
            // extraction relies on the eigenvalues coming largest first.
            const double root = std::sqrt(std::max(eigen->values[j], 0.0));
            for (std::int64_t i = 0; i < p; ++i) loadings[i][j] = root * eigen->vectors[j][i];
        }
        double change = 0.0;
        for (std::int64_t i = 0; i < p; ++i) {
            double sum = 0.0;
            for (const double l : loadings[i]) sum += l * l;
            updated[i] = sum;
            change = std::max(change, std::abs(sum - current[i]));
        }
        // Assigned before the convergence test, so the communalities reported are the row sums of
        // squares of the loadings reported, whichever way the loop ends.
        current = updated;
        if (change < kCommunalityTolerance) {
            converged = true;
            break;
        }
    }

    FactorAnalysisResult result;
    result.itemCount = p;
    result.casesUsed = prepared->casesUsed;
    result.factorCount = m;
    result.loadings = loadings;
    result.communalities = current;
    bool heywood = false;
    for (const double h : current) {
        // A communality of 1.2 would leave a uniqueness of -0.2, which is stored as 0. The flag
        // keeps that case visible once the negative value is gone.
        result.uniquenesses.push_back(std::max(1.0 - h, 0.0));
        if (h > 1.0001) heywood = true;
    }
    // The trace of a correlation matrix is p, so each factor's sum of squares is divided by p: a
    // sum of 2.4 over 6 items is a proportion of 0.4.
    for (std::int64_t j = 0; j < m; ++j) {
        double sum = 0.0;
        for (std::int64_t i = 0; i < p; ++i) sum += loadings[i][j] * loadings[i][j];
        result.varianceExplained.push_back(sum);
        result.proportionExplained.push_back(sum / static_cast<double>(p));
    }
    result.varimaxLoadings = m == 1 ? loadings : varimaxRotation(loadings, kMaxIterations, 1e-9);
    result.iterations = iterations;
    result.converged = converged;
    auto readiness = LatentVariableSupport::readiness("Exploratory factor analysis", p,
                                                      LatentItems::firstColumnLength(items), prepared->casesUsed);
    if (heywood) {
        readiness.issues.push_back(
            {AnalysisReadinessStatus::caution,
             "A Heywood case occurred: at least one item's communality reached or exceeded 1, implying zero or "
             "negative unique variance. The solution may be unstable; consider extracting fewer factors or a "
             "different method."});
        // Lowers the status only from ready, so any other status set by the readiness call stays
        // as it is.
        if (readiness.status == AnalysisReadinessStatus::ready) readiness.status = AnalysisReadinessStatus::caution;
    }
    result.readiness = std::move(readiness);
    return result;
}

}  // namespace

std::optional<FactorAnalysisResult> analyze(const std::vector<std::vector<std::optional<double>>>& items,
                                            std::int64_t factorCount,
                                            const std::shared_ptr<const std::atomic<bool>>& cancel) {
    return analyzeColumns(items, factorCount, cancel);
}

std::optional<FactorAnalysisResult> analyze(const std::vector<ItemColumnView>& items, std::int64_t factorCount,
                                            const std::shared_ptr<const std::atomic<bool>>& cancel) {
    return analyzeColumns(items, factorCount, cancel);
}

}  // namespace zentra::FactorAnalyzer
