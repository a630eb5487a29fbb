/*
 * Finds the weighted sums of predictors that best separate labelled groups, then measures how well
 * they put the same cases back into their groups. In analyze, usable rows are gathered with a
 * group index, within-group and between-group covariances are formed, and the between part is
 * whitened by the inverse Cholesky factor of the within part so that a symmetric eigenproblem
 * remains. Its vectors give the coefficients, which in turn give group centroids and case scores.
 * Matrices are flat and row-major, and a step that cannot be completed makes analyze return
 * nothing.
 */
#include "core/latent/discriminant_analysis.h"

#include "core/numerics/linear_algebra.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace zentra::DiscriminantAnalysis {

namespace {

using Flat = std::vector<double>;

// Text of only spaces and tabs gives an empty string, which analyze treats as a missing label.
// Other whitespace, such as a newline, stays part of the label.
std::string trimSpacesAndTabs(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

Flat discriminantMatMul(const Flat& a, const Flat& b, std::int64_t n) {
    Flat out(static_cast<std::size_t>(n * n), 0.0);
    for (std::int64_t i = 0; i < n; ++i) {
        for (std::int64_t j = 0; j < n; ++j) {
            for (std::int64_t k = 0; k < n; ++k) out[i * n + j] += a[i * n + k] * b[k * n + j];
        }
    }
    return out;
}

// Computes a * b' without forming the transpose, by pairing row i of a with row j of b.
Flat discriminantMatMulTransposed(const Flat& a, const Flat& b, std::int64_t n) {
    Flat out(static_cast<std::size_t>(n * n), 0.0);
    for (std::int64_t i = 0; i < n; ++i) {
        for (std::int64_t j = 0; j < n; ++j) {
            for (std::int64_t k = 0; k < n; ++k) out[i * n + j] += a[i * n + k] * b[j * n + k];
        }
    }
    return out;
}

// Only adds a caution: with 3 groups and 2 predictors it appears below 5 * 5 = 25 cases. Having
// too few cases to run at all is decided in analyze, which then returns nothing.
AnalysisReadiness discriminantReadiness(std::int64_t totalRows, std::int64_t casesUsed, std::int64_t groupCount,
                                        std::int64_t predictorCount) {
    AnalysisReadiness readiness;
    readiness.minimumRequired = "at least two groups and more than (groups + predictors) complete cases";
    readiness.totalRows = totalRows;
    readiness.validCases = casesUsed;
    readiness.usableGroups = groupCount;
    if (casesUsed < 5 * (groupCount + predictorCount)) {
        readiness.status = AnalysisReadinessStatus::caution;
        readiness.issues.push_back({AnalysisReadinessStatus::caution,
                                    "Few cases per parameter; discriminant estimates are unstable at this sample size."});
    }
    return readiness;
}

}  // namespace

// Works row by row on the lower triangle, each entry using the ones already finished. Gives
// nothing when the size is not n * n or the matrix is not clearly positive definite.
std::optional<std::vector<double>> cholesky(const std::vector<double>& a, std::int64_t n) {
    if (n < 1 || static_cast<std::int64_t>(a.size()) != n * n) return std::nullopt;
    Flat l(a.size(), 0.0);
    for (std::int64_t i = 0; i < n; ++i) {
        for (std::int64_t j = 0; j < i; ++j) {
            double sum = a[i * n + j];
            for (std::int64_t k = 0; k < j; ++k) sum -= l[i * n + k] * l[j * n + k];
            if (l[j * n + j] == 0) return std::nullopt;
            l[i * n + j] = sum / l[j * n + j];
        }
        double d = a[i * n + i];
        for (std::int64_t k = 0; k < i; ++k) d -= l[i * n + k] * l[i * n + k];
        // A predictor that is constant inside each group, or a combination of earlier ones, leaves
        // about zero here and stops the analysis. NaN fails the comparison too.
        if (!(d > 1e-12)) return std::nullopt;
        l[i * n + i] = std::sqrt(d);
    }
    return l;
}

// Solves for the inverse one column at a time by forward substitution, so entries of a column must
// be filled from the diagonal down. For {2, 0, 1, 2} the result is {0.5, 0, -0.25, 0.5}, where
// -0.25 = -(1 * 0.5) / 2.
std::optional<std::vector<double>> lowerTriangularInverse(const std::vector<double>& l, std::int64_t n) {
    if (n < 1 || static_cast<std::int64_t>(l.size()) != n * n) return std::nullopt;
    Flat inverse(l.size(), 0.0);
    for (std::int64_t j = 0; j < n; ++j) {
        // A zero diagonal further down may already have been divided by in an earlier column, but
        // the inverse is discarded once its own column is reached.
        if (!(std::abs(l[j * n + j]) > 1e-15)) return std::nullopt;
        inverse[j * n + j] = 1.0 / l[j * n + j];
        for (std::int64_t i = j + 1; i < n; ++i) {
            double sum = 0.0;
            for (std::int64_t k = j; k < i; ++k) sum += l[i * n + k] * inverse[k * n + j];
            inverse[i * n + j] = -sum / l[i * n + i];
        }
    }
    return inverse;
}

std::optional<DiscriminantResult> analyze(const std::vector<std::vector<std::optional<double>>>& predictorColumns,
                                          const std::vector<std::string>& predictorNames,
                                          const std::vector<std::string>& groups) {
    const auto p = static_cast<std::int64_t>(predictorColumns.size());
    if (p == 0 || predictorNames.size() != predictorColumns.size() || groups.empty()) return std::nullopt;
    for (const auto& column : predictorColumns) {
        if (column.size() != groups.size()) return std::nullopt;
    }
    std::vector<Flat> rows;
    std::vector<std::int64_t> groupOf;
    DiscriminantResult result;
    for (std::size_t r = 0; r < groups.size(); ++r) {
        std::string label = trimSpacesAndTabs(groups[r]);
        if (label.empty()) continue;
        Flat row;
        bool complete = true;
        for (const auto& column : predictorColumns) {
            if (!column[r] || !std::isfinite(*column[r])) {
                complete = false;
                break;
            }
            row.push_back(*column[r]);
        }
        // Skipping before the label is registered means a group exists only if it has a complete
        // row, so no group size is zero when the means are divided. Groups are numbered by first
        // appearance among usable rows.
        if (!complete) continue;
        auto found = std::find(result.groupLabels.begin(), result.groupLabels.end(), label);
        if (found == result.groupLabels.end()) {
            result.groupLabels.push_back(std::move(label));
            found = result.groupLabels.end() - 1;
        }
        // groupOf and rows grow together and stay parallel; later loops index both by the same r.
        groupOf.push_back(found - result.groupLabels.begin());
        rows.push_back(std::move(row));
    }
    const auto n = static_cast<std::int64_t>(rows.size());
    const auto g = static_cast<std::int64_t>(result.groupLabels.size());
    auto readiness = discriminantReadiness(static_cast<std::int64_t>(groups.size()), n, g, p);
    // With 3 groups and 2 predictors at least 6 cases are needed. The test keeps both divisors, n
    // - g and g - 1, positive.
    if (g < 2 || n <= g + p) return std::nullopt;

    std::vector<std::int64_t> sizes(static_cast<std::size_t>(g), 0);
    std::vector<Flat> means(static_cast<std::size_t>(g), Flat(static_cast<std::size_t>(p), 0.0));
    Flat grand(static_cast<std::size_t>(p), 0.0);
    for (std::int64_t r = 0; r < n; ++r) {
        ++sizes[groupOf[r]];
        for (std::int64_t i = 0; i < p; ++i) {
            means[groupOf[r]][i] += rows[r][i];
            grand[i] += rows[r][i];
        }
    }
    for (std::int64_t k = 0; k < g; ++k) {
        for (double& v : means[k]) v /= static_cast<double>(sizes[k]);
    }
    for (double& v : grand) v /= static_cast<double>(n);

    Flat sw(static_cast<std::size_t>(p * p), 0.0), sb(static_cast<std::size_t>(p * p), 0.0);
    for (std::int64_t r = 0; r < n; ++r) {
        const Flat& mean = means[groupOf[r]];
        for (std::int64_t i = 0; i < p; ++i) {
            for (std::int64_t j = 0; j < p; ++j) sw[i * p + j] += (rows[r][i] - mean[i]) * (rows[r][j] - mean[j]);
        }
    }
    for (std::int64_t k = 0; k < g; ++k) {
        for (std::int64_t i = 0; i < p; ++i) {
            for (std::int64_t j = 0; j < p; ++j) {
                // Weighting by group size makes this the between-group sum of squares and
                // products, matching the per-case sum in sw.
                sb[i * p + j] += static_cast<double>(sizes[k]) * (means[k][i] - grand[i]) * (means[k][j] - grand[j]);
            }
        }
    }
    for (double& v : sw) v /= static_cast<double>(n - g);
    for (double& v : sb) v /= static_cast<double>(g - 1);

    const auto lw = cholesky(sw, p);
    if (!lw) return std::nullopt;
    const auto li = lowerTriangularInverse(*lw, p);
    if (!li) return std::nullopt;
    // This symmetric product has the same eigenvalues as inverse(sw) * sb, which is not symmetric
    // in general and so could not go to a symmetric solver.
    const Flat kMatrix = discriminantMatMulTransposed(discriminantMatMul(*li, sb, p), *li, p);
    const auto eigen = LinearAlgebra::symmetricEigen(kMatrix, p);
    if (!eigen) return std::nullopt;

    // Group means differ from the grand mean in at most g - 1 independent directions, so 3 groups
    // with 5 predictors give 2 functions.
    const std::int64_t m = std::min(p, g - 1);
    // sw and sb were divided by their degrees of freedom; this turns the eigenvalues back into
    // ratios of sums of squares. With g = 3 and n = 33 the scale is 2 / 30, so 15 becomes 1 and
    // the canonical correlation sqrt(1 / 2), about 0.71.
    const double scale = static_cast<double>(g - 1) / static_cast<double>(n - g);
    double total = 0.0;
    Flat all;
    for (const double value : eigen->values) {
        // Rounding can leave small negative eigenvalues, which would distort the total and the
        // square root below.
        all.push_back(std::max(value, 0.0) * scale);
        total += all.back();
    }
    result.predictorNames = predictorNames;
    result.casesUsed = n;
    result.predictorCount = p;
    result.groupCount = g;
    result.functionCount = m;
    result.rawCoefficients.assign(static_cast<std::size_t>(p), Flat(static_cast<std::size_t>(m)));
    result.standardizedCoefficients.assign(static_cast<std::size_t>(p), Flat(static_cast<std::size_t>(m)));
    for (std::int64_t j = 0; j < m; ++j) {
        result.eigenvalues.push_back(all[j]);
        result.proportionOfTrace.push_back(total > 0 ? all[j] / total : 0.0);
        result.canonicalCorrelations.push_back(std::sqrt(all[j] / (all[j] + 1.0)));
        const Flat& v = eigen->vectors[j];
        Flat c(static_cast<std::size_t>(p), 0.0);
        for (std::int64_t i = 0; i < p; ++i) {
            // Indexing li as [k, i] applies its transpose and returns the vector to predictor
            // units. Since v has unit length, the scores have within-group variance 1.
            for (std::int64_t k = 0; k < p; ++k) c[i] += (*li)[k * p + i] * v[k];
        }
        std::size_t largest = 0;
        for (std::size_t i = 1; i < c.size(); ++i) {
            if (std::abs(c[i]) > std::abs(c[largest])) largest = i;
        }
        // Eigenvector signs are arbitrary, so the coefficient largest in size is made positive;
        // (0.2, -0.9) becomes (-0.2, 0.9). On a tie the earlier predictor decides.
        const double sign = c[largest] < 0 ? -1.0 : 1.0;
        for (std::int64_t i = 0; i < p; ++i) {
            result.rawCoefficients[i][j] = sign * c[i];
            // The raw coefficient times the within-group standard deviation: a variance of 4 turns
            // 0.3 into 0.6, making predictors in different units comparable.
            result.standardizedCoefficients[i][j] = std::sqrt(std::max(sw[i * p + i], 0.0)) * sign * c[i];
        }
    }
    for (std::int64_t k = 0; k < g; ++k) {
        Flat centroid(static_cast<std::size_t>(m), 0.0);
        for (std::int64_t j = 0; j < m; ++j) {
            // Uses the means without centring. Case scores below are uncentred too, so the common
            // shift cancels in the distances; centring just one of them would spoil the
            // classification.
            for (std::int64_t i = 0; i < p; ++i) centroid[j] += result.rawCoefficients[i][j] * means[k][i];
        }
        result.groupCentroids.push_back(std::move(centroid));
        result.priorProportions.push_back(static_cast<double>(sizes[k]) / static_cast<double>(n));
    }
    result.groupMeans = means;
    for (std::int64_t r = 0; r < n; ++r) {
        Flat z(static_cast<std::size_t>(m), 0.0);
        for (std::int64_t j = 0; j < m; ++j) {
            for (std::int64_t i = 0; i < p; ++i) z[j] += result.rawCoefficients[i][j] * rows[r][i];
        }
        double best = std::numeric_limits<double>::infinity();
        std::int64_t assigned = 0;
        for (std::int64_t k = 0; k < g; ++k) {
            double distance = 0.0;
            for (std::int64_t j = 0; j < m; ++j) {
                // Plain squared distance is enough because the scores are uncorrelated with unit
                // variance within groups.
                const double d = z[j] - result.groupCentroids[k][j];
                distance += d * d;
            }
            // Favours larger groups: priors 0.8 and 0.2 add about 0.45 and 3.22. A case at squared
            // distance 3.0 from the large group and 1.5 from the small one totals 3.45 against
            // 4.72 and goes to the large group.
            if (result.priorProportions[k] > 0) distance -= 2.0 * std::log(result.priorProportions[k]);
            // The strict comparison leaves a tie with the group numbered first.
            if (distance < best) {
                best = distance;
                assigned = k;
            }
        }
        if (assigned != groupOf[r]) ++result.misclassifiedCount;
    }
    // The cases scored are the ones the functions were fitted to, so this accuracy tends to be
    // higher than on new data.
    result.resubstitutionAccuracy = static_cast<double>(n - result.misclassifiedCount) / static_cast<double>(n);
    result.readiness = std::move(readiness);
    return result;
}

}  // namespace zentra::DiscriminantAnalysis
