/*
 * Runs a one-way multivariate ANOVA: do the groups differ on several outcomes taken together? Rows
 * with a group and a finite value for every outcome are kept, then summed into a between-groups
 * matrix H and a within-groups matrix E. The eigenvalues of E^-1 H, found through a Cholesky
 * factor of E, yield four test statistics, each with an F approximation. Wrongly shaped input
 * returns nothing, whereas data that cannot support the test returns a blocked result with a
 * message, and weak but usable data returns statistics with cautions.
 */
#include "core/compare/manova.h"

#include "core/compare/factor_levels.h"
#include "core/numerics/linear_algebra.h"
#include "core/numerics/math_distributions.h"

#include <algorithm>
#include <cmath>

namespace zentra::MultivariateANOVA {

namespace {

constexpr const char* kMANOVAMinimum =
    "two or more groups, two or more numeric outcomes, and more cases than groups plus outcomes";

// L^-1 for E = L L' (Cholesky, row by row); nothing when a pivot is not clearly positive.
std::optional<std::vector<double>> invertedCholeskyLower(const std::vector<double>& e, std::size_t n) {
    // Matrices are stored row by row, and only the lower triangle of e is read. For E = {4, 2, 2,
    // 5} the factor is {2, 0, 1, 2} and its inverse {0.5, 0, -0.25, 0.5}.
    std::vector<double> l(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (std::abs(l[j * n + j]) <= 1e-300) return std::nullopt;
            double sum = e[i * n + j];
            for (std::size_t k = 0; k < j; ++k) sum -= l[i * n + k] * l[j * n + k];
            l[i * n + j] = sum / l[j * n + j];
        }
        double diagonal = e[i * n + i];
        for (std::size_t k = 0; k < i; ++k) diagonal -= l[i * n + k] * l[i * n + k];
        // The pivot is what remains of outcome i's within-group sum of squares once the earlier
        // outcomes have explained their part, so a value near zero means collinear outcomes. The
        // negated comparison rejects NaN too.
        if (!(diagonal > 1e-12)) return std::nullopt;
        l[i * n + i] = std::sqrt(diagonal);
    }
    // Forward substitution column by column: L X = I.
    std::vector<double> inverse(n * n, 0.0);
    // The inverse of a lower triangular matrix is lower triangular as well, so each column starts
    // at its diagonal and the entries above keep their initial zero.
    for (std::size_t col = 0; col < n; ++col)
        for (std::size_t i = col; i < n; ++i) {
            double sum = i == col ? 1.0 : 0.0;
            for (std::size_t k = col; k < i; ++k) sum -= l[i * n + k] * inverse[k * n + col];
            inverse[i * n + col] = sum / l[i * n + i];
        }
    return inverse;
}

MANOVATestStatistic statistic(const char* name, double value, double f, double df1, double df2) {
    return {name, value, f, df1, df2, MathDistributions::fRightTailPValue(f, df1, df2)};
}

}  // namespace

std::optional<MANOVAResult> test(const std::vector<std::vector<std::optional<double>>>& dependentColumns,
                                 const std::vector<std::string>& dependentNames, std::span<const std::string> groups,
                                 const std::string& groupFactorName) {
    const std::size_t p = dependentColumns.size();
    if (p < 2 || dependentNames.size() != p) return std::nullopt;
    for (const auto& column : dependentColumns)
        if (column.size() != groups.size()) return std::nullopt;
    const std::size_t rows = groups.size();

    const FactorLevels::Coding allLevels = FactorLevels::code(groups);
    std::vector<char> kept(rows, 0);
    for (std::size_t i = 0; i < rows; ++i) {
        // A negative code marks a row without a usable group. One missing or non-finite outcome
        // removes the whole row, because the cross-products need every outcome of a case.
        bool complete = allLevels.codes[i] >= 0;
        for (std::size_t j = 0; j < p && complete; ++j)
            complete = dependentColumns[j][i].has_value() && std::isfinite(*dependentColumns[j][i]);
        kept[i] = complete ? 1 : 0;
    }
    // Levels are recoded on the kept rows, so g counts groups that still have data. The division
    // by counts further down relies on every remaining level having at least one kept row.
    const FactorLevels::Coding levels = FactorLevels::restrictTo(allLevels, kept);
    const auto g = static_cast<std::int64_t>(levels.levels.size());
    const auto N = static_cast<std::int64_t>(std::count(kept.begin(), kept.end(), 1));
    const auto pi = static_cast<std::int64_t>(p);

    // The counts are filled in before any check, so a blocked result still reports how many cases
    // and groups were found.
    MANOVAResult result;
    result.groupFactorName = groupFactorName;
    result.dependentNames = dependentNames;
    result.groups = levels.levels;
    result.n = N;
    result.numberOfGroups = g;
    result.numberOfDependentVariables = pi;
    result.hypothesisDF = g > 0 ? g - 1 : 0;
    result.errorDF = std::max<std::int64_t>(N - g, 0);
    // Returns a copy of the result as it stands. Each use comes before the four statistics are
    // assigned.
    const auto blocked = [&](std::string message) {
        result.readiness = AnalysisReadiness{AnalysisReadinessStatus::blocked, kMANOVAMinimum,
                                             static_cast<std::int64_t>(rows), N, g,
                                             {{AnalysisReadinessStatus::blocked, std::move(message)}}};
        return result;
    };
    if (g < 2)
        return blocked("A MANOVA needs two or more groups; only " + std::to_string(g) + " group(s) had complete data.");
    // E has rank at most N - g, so it needs at least p error degrees of freedom to be invertible.
    // One more is required here, which also keeps nn below from going negative: 3 groups and 2
    // outcomes need 6 cases, giving dfE = 3 and nn = 0.
    if (N <= g + pi)
        return blocked("Too few complete cases (" + std::to_string(N) + ") for " + std::to_string(pi) +
                       " outcomes across " + std::to_string(g) +
                       " groups. The within-groups error matrix cannot be inverted; collect more cases or reduce the "
                       "number of outcomes.");

    const auto groupCount = static_cast<std::size_t>(g);
    std::vector<double> grand(p, 0.0), groupMean(groupCount * p, 0.0);
    std::vector<std::int64_t> counts(groupCount, 0);
    for (std::size_t i = 0; i < rows; ++i) {
        if (!kept[i]) continue;
        const auto level = static_cast<std::size_t>(levels.codes[i]);
        ++counts[level];
        for (std::size_t j = 0; j < p; ++j) {
            grand[j] += *dependentColumns[j][i];
            groupMean[level * p + j] += *dependentColumns[j][i];
        }
    }
    for (std::size_t j = 0; j < p; ++j) grand[j] /= static_cast<double>(N);
    for (std::size_t level = 0; level < groupCount; ++level)
        for (std::size_t j = 0; j < p; ++j) groupMean[level * p + j] /= static_cast<double>(counts[level]);

    std::vector<double> h(p * p, 0.0), e(p * p, 0.0), deviation(p);
    // H adds, for each group, its size times the outer product of its mean's deviation from the
    // grand mean.
    for (std::size_t level = 0; level < groupCount; ++level) {
        for (std::size_t j = 0; j < p; ++j) deviation[j] = groupMean[level * p + j] - grand[j];
        for (std::size_t a = 0; a < p; ++a)
            for (std::size_t b = 0; b < p; ++b)
                h[a * p + b] += static_cast<double>(counts[level]) * deviation[a] * deviation[b];
    }
    // E needs the finished group means, hence this second pass over the rows.
    for (std::size_t i = 0; i < rows; ++i) {
        if (!kept[i]) continue;
        const auto level = static_cast<std::size_t>(levels.codes[i]);
        for (std::size_t j = 0; j < p; ++j) deviation[j] = *dependentColumns[j][i] - groupMean[level * p + j];
        for (std::size_t a = 0; a < p; ++a)
            for (std::size_t b = 0; b < p; ++b) e[a * p + b] += deviation[a] * deviation[b];
    }

    const auto lInverse = invertedCholeskyLower(e, p);
    if (!lInverse)
        return blocked("The within-groups error matrix is singular (the outcomes are perfectly collinear within groups). "
                       "Drop a redundant outcome or collect more cases.");
    // M = L^-1 H L^-T has the eigenvalues of E^-1 H.
    std::vector<double> lh(p * p, 0.0), m(p * p, 0.0);
    for (std::size_t a = 0; a < p; ++a)
        for (std::size_t b = 0; b < p; ++b)
            for (std::size_t c = 0; c < p; ++c) lh[a * p + b] += (*lInverse)[a * p + c] * h[c * p + b];
    for (std::size_t a = 0; a < p; ++a)
        for (std::size_t b = 0; b < p; ++b)
            for (std::size_t c = 0; c < p; ++c) m[a * p + b] += lh[a * p + c] * (*lInverse)[b * p + c];
    // Rounding can leave mirrored entries slightly different; averaging them makes the matrix
    // exactly symmetric.
    for (std::size_t a = 0; a < p; ++a)
        for (std::size_t b = a + 1; b < p; ++b) m[a * p + b] = m[b * p + a] = (m[a * p + b] + m[b * p + a]) / 2.0;
    const auto eigen = LinearAlgebra::symmetricEigen(m, pi);
    if (!eigen)
        return blocked("The eigenvalues of the MANOVA matrix could not be computed; the data may be numerically degenerate.");
    std::vector<double> lambda = eigen->values;
    // H is positive semidefinite, so a negative eigenvalue can only be rounding noise around zero.
    // Left in, it could push Wilks' lambda above 1.
    for (double& value : lambda) value = value > 0.0 ? value : 0.0;

    const auto pd = static_cast<double>(p);
    const auto q = static_cast<double>(result.hypothesisDF);
    const auto dfE = static_cast<double>(result.errorDF);
    // At most s eigenvalues differ from zero, since H has rank at most min(p, g - 1). For 2
    // outcomes, 3 groups and 30 cases: q = 2, dfE = 27, s = 2, mm = -0.5 and nn = 12.
    const double s = std::min(q, pd);
    const double mm = (std::abs(pd - q) - 1.0) / 2.0;
    const double nn = (dfE - pd - 1.0) / 2.0;

    double pillai = 0.0, wilks = 1.0, hotelling = 0.0;
    // Eigenvalues 1 and 0.25 give Pillai 0.5 + 0.2 = 0.7, Wilks 0.5 * 0.8 = 0.4 and
    // Hotelling-Lawley 1.25. Larger group differences raise the first and the last but lower
    // Wilks.
    for (const double value : lambda) {
        pillai += value / (1.0 + value);
        wilks *= 1.0 / (1.0 + value);
        hotelling += value;
    }
    // Each nonzero eigenvalue adds less than 1 to the trace, so s - pillai is positive in exact
    // arithmetic. The 30-case example has 4 and 54 degrees of freedom.
    result.pillai = statistic("Pillai's trace", pillai, ((2.0 * nn + s + 1.0) / (2.0 * mm + s + 1.0)) * (pillai / (s - pillai)),
                              s * (2.0 * mm + s + 1.0), s * (2.0 * nn + s + 1.0));
    const double tDenominator = pd * pd + q * q - 5.0;
    // The denominator is zero just for two outcomes and two groups, where the numerator is zero as
    // well; t = 1 replaces that 0/0. In the 30-case example t = sqrt(12 / 3) = 2, w = 26.5 and the
    // degrees of freedom are 4 and 52.
    const double t = tDenominator > 0.0 ? std::sqrt((pd * pd * q * q - 4.0) / tDenominator) : 1.0;
    const double w = dfE - (pd - q + 1.0) / 2.0;
    const double wilksDF1 = pd * q;
    const double wilksDF2 = w * t - (pd * q - 2.0) / 2.0;
    const double root = std::pow(wilks, 1.0 / t);
    result.wilks = statistic("Wilks' lambda", wilks, ((1.0 - root) / root) * (wilksDF2 / wilksDF1), wilksDF1, wilksDF2);
    result.hotellingLawley = statistic("Hotelling-Lawley trace", hotelling,
                                       2.0 * (s * nn + 1.0) * hotelling / (s * s * (2.0 * mm + s + 1.0)),
                                       s * (2.0 * mm + s + 1.0), 2.0 * (s * nn + 1.0));
    // Roy's test looks at the largest eigenvalue alone. Its F is an upper bound when s is above 1,
    // so the p value is then a lower bound and can look more significant than the other three.
    const double theta = lambda.empty() ? 0.0 : *std::max_element(lambda.begin(), lambda.end());
    const double r = std::max(pd, q);
    const double royDF2 = dfE - r + q;
    result.roy = statistic("Roy's largest root", theta, theta * royDF2 / r, r, royDF2);

    std::vector<AnalysisReadinessIssue> issues;
    const std::int64_t smallest = *std::min_element(counts.begin(), counts.end());
    // The two size cautions exclude each other, the stronger one first: with 2 outcomes, a
    // smallest group of 2 gets the first and one of 3 to 9 the second.
    if (smallest <= pi)
        issues.push_back({AnalysisReadinessStatus::caution,
                          "The smallest group has " + std::to_string(smallest) + " case(s) for " + std::to_string(pi) +
                              " outcomes. With fewer cases per group than outcomes plus one, the within-groups "
                              "covariance is unstable; treat this as exploratory."});
    else if (smallest <= 9)
        issues.push_back({AnalysisReadinessStatus::caution,
                          "The smallest group has only " + std::to_string(smallest) +
                              " cases. The MANOVA test statistics are unstable with thin cells; treat this as "
                              "exploratory."});
    if (result.errorDF < 20)
        issues.push_back({AnalysisReadinessStatus::caution,
                          "Error degrees of freedom are low (" + std::to_string(result.errorDF) +
                              "); the F approximations are imprecise on a small sample."});
    const auto dropped = static_cast<std::int64_t>(rows) - N;
    if (dropped > 0)
        issues.push_back({AnalysisReadinessStatus::caution,
                          std::to_string(dropped) + " row(s) were dropped because an outcome or the group was missing."});
    // The status has to be read before the list is moved into the readiness record on the next
    // statement.
    const auto status = issues.empty() ? AnalysisReadinessStatus::ready : AnalysisReadinessStatus::caution;
    result.readiness =
        AnalysisReadiness{status, kMANOVAMinimum, static_cast<std::int64_t>(rows), N, g, std::move(issues)};
    return result;
}

// Wrapping makes every value present, yet NaN and infinities are still treated as missing, because
// the other overload checks for finiteness itself.
std::optional<MANOVAResult> test(const std::vector<std::vector<double>>& dependentColumns,
                                 const std::vector<std::string>& dependentNames, std::span<const std::string> groups,
                                 const std::string& groupFactorName) {
    std::vector<std::vector<std::optional<double>>> wrapped;
    wrapped.reserve(dependentColumns.size());
    for (const auto& column : dependentColumns) wrapped.emplace_back(column.begin(), column.end());
    return test(wrapped, dependentNames, groups, groupFactorName);
}

}  // namespace zentra::MultivariateANOVA
