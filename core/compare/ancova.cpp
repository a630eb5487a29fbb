/*
 * Compares group means after adjusting for covariates, by least squares on the complete rows. The
 * overload taking optionals does the work: it filters and centres the data, accumulates one
 * cross-product matrix, and fits from it both the full model and one without the group columns.
 * The growth in residual sum of squares between the two gives the group F test, while the full fit
 * supplies the adjusted means and the covariate slopes. Input whose shape, groups or case count
 * rule out a model gives no result; too many groups, a singular design or a perfect fit give a
 * blocked result with a message. The overload taking plain doubles wraps its values and hands them
 * on.
 */
#include "core/compare/ancova.h"

#include "core/compare/factor_levels.h"
#include "core/numerics/linear_algebra.h"
#include "core/numerics/math_distributions.h"

#include <algorithm>
#include <cmath>

namespace zentra::ANCOVATests {

namespace {

constexpr const char* kANCOVAMinimum =
    "two or more groups, a numeric outcome, at least one covariate, and more cases than model terms";
constexpr const char* kCausalCaution =
    "Adjusting for covariates controls for the variables you measured, not for everything that differs "
    "between groups. ANCOVA is statistical control, not causal proof; an adjusted group difference does not "
    "establish that the group caused it.";
// A residual sum of squares this small against the total is rounding, not variance.
constexpr double kPerfectFitRatio = 1e-20;

// Holds the complete cases only, and index i means the same case in every vector.
struct ANCOVAData {
    std::vector<double> y;                     // outcome minus its mean
    std::vector<std::int32_t> level;           // 0 … k − 1
    std::vector<std::vector<double>> covariate;  // per covariate: value minus its mean
};

// Least squares over the selected columns of the design, from the full cross-product matrix:
// a column selection of X has the matching submatrix of X'X as its own.
struct ANCOVAFit {
    // Ordered like the selected columns, not like the design. The two orders agree only when all
    // columns are selected, as in the full fit.
    std::vector<double> coefficients;
    // Inverse of the selected cross-product matrix, stored row by row with as many columns as were
    // selected.
    std::vector<double> inverse;
    double sse = 0.0;
};

// Solves the normal equations for the chosen columns, then passes over the rows again to sum the
// squared residuals. Summing them directly avoids subtracting two large, nearly equal totals,
// which would lose the digits the perfect-fit check depends on. `row` must fill all p entries of
// its buffer, because the buffer is reused.
template <class RowFn>
std::optional<ANCOVAFit> fitColumns(const std::vector<double>& gram, const std::vector<double>& xty, std::size_t p,
                                    const std::vector<std::size_t>& columns, const ANCOVAData& data, RowFn row) {
    const std::size_t c = columns.size();
    std::vector<double> g(c * c);
    std::vector<double> rhs(c);
    for (std::size_t a = 0; a < c; ++a) {
        rhs[a] = xty[columns[a]];
        // With two groups and two covariates p is 4 and the reduced model selects columns 0, 2 and
        // 3, so g[1 · 3 + 2] is read from gram[2 · 4 + 3].
        for (std::size_t b = 0; b < c; ++b) g[a * c + b] = gram[columns[a] * p + columns[b]];
    }
    // There is no inverse when the columns depend on each other, for instance when one covariate
    // is a copy of another; the caller then reports a singular model.
    auto inverse = LinearAlgebra::invert(g, static_cast<std::int64_t>(c));
    if (!inverse) return std::nullopt;
    ANCOVAFit fit;
    fit.coefficients.assign(c, 0.0);
    for (std::size_t a = 0; a < c; ++a)
        for (std::size_t b = 0; b < c; ++b) fit.coefficients[a] += (*inverse)[a * c + b] * rhs[b];
    std::vector<double> x(p);
    for (std::size_t i = 0; i < data.y.size(); ++i) {
        row(i, x);
        double fitted = 0.0;
        for (std::size_t a = 0; a < c; ++a) fitted += x[columns[a]] * fit.coefficients[a];
        const double residual = data.y[i] - fitted;
        fit.sse += residual * residual;
    }
    fit.inverse = std::move(*inverse);
    return fit;
}

// Keeps the counts and degrees of freedom so the reader can see what was attempted, and leaves the
// test statistics at their defaults. Callers must look at the readiness before using the numbers.
ANCOVAResult blockedResult(const std::string& groupFactorName, std::int64_t k, std::int64_t dfError, std::int64_t n,
                           std::int64_t totalRows, std::string message) {
    ANCOVAResult result;
    result.groupFactorName = groupFactorName;
    result.groupDFNumerator = k - 1;
    result.groupDFDenominator = dfError;
    result.n = n;
    result.readiness = AnalysisReadiness{AnalysisReadinessStatus::blocked, kANCOVAMinimum, totalRows, n, k,
                                         {{AnalysisReadinessStatus::blocked, std::move(message)}}};
    return result;
}

}  // namespace

std::optional<ANCOVAResult> test(std::span<const std::optional<double>> outcome, std::span<const std::string> groups,
                                 const std::vector<std::vector<std::optional<double>>>& covariates,
                                 std::span<const std::string> covariateNames, const std::string& groupFactorName) {
    // Rows are matched by index across all inputs, so uneven lengths would read past the end of
    // the shorter ones.
    if (covariates.empty() || covariateNames.size() != covariates.size() || groups.size() != outcome.size())
        return std::nullopt;
    for (const auto& column : covariates)
        if (column.size() != outcome.size()) return std::nullopt;

    // Complete cases. A non-finite value is as unusable as a missing one: it would turn every
    // sum of squares into NaN.
    const std::size_t totalRows = outcome.size();
    // A negative code marks a row with no usable group, which the loop below leaves out.
    const FactorLevels::Coding allLevels = FactorLevels::code(groups);
    std::vector<char> kept(totalRows, 0);
    for (std::size_t i = 0; i < totalRows; ++i) {
        if (!outcome[i] || !std::isfinite(*outcome[i]) || allLevels.codes[i] < 0) continue;
        bool complete = true;
        for (const auto& column : covariates)
            if (!column[i] || !std::isfinite(*column[i])) complete = false;
        kept[i] = complete ? 1 : 0;
    }
    // The levels are coded again over the kept rows. The code below relies on each of the k levels
    // having a case: an empty one would give an all-zero design column and a division by zero in
    // its mean.
    const FactorLevels::Coding levels = FactorLevels::restrictTo(allLevels, kept);
    const auto k = static_cast<std::int64_t>(levels.levels.size());
    if (k < 2) return std::nullopt;

    const std::size_t q = covariates.size();
    ANCOVAData data;
    data.covariate.assign(q, {});
    for (std::size_t i = 0; i < totalRows; ++i) {
        if (!kept[i]) continue;
        data.y.push_back(*outcome[i]);
        data.level.push_back(levels.codes[i]);
        for (std::size_t j = 0; j < q; ++j) data.covariate[j].push_back(*covariates[j][i]);
    }
    const auto n = static_cast<std::int64_t>(data.y.size());
    // One intercept, k − 1 group indicators and q slopes add up to k + q columns. Three groups and
    // two covariates give 5, so 30 cases leave 25 error degrees of freedom.
    const std::size_t p = static_cast<std::size_t>(k) + q;
    // At least one error degree of freedom is needed, since the mean square error divides by it.
    if (static_cast<std::int64_t>(p) >= n) return std::nullopt;
    const std::int64_t dfError = n - static_cast<std::int64_t>(p);
    // Tested before the p × p matrix is allocated, so a column with a distinct label on nearly
    // every row can't make it huge.
    if (k > kMaximumGroups)
        return blockedResult(groupFactorName, k, dfError, n, static_cast<std::int64_t>(totalRows),
                             "The grouping variable has " + std::to_string(k) + " groups; ANCOVA compares at most " +
                                 std::to_string(kMaximumGroups) +
                                 ". Choose a grouping variable with fewer levels or collapse groups.");

    // Centring the outcome and the covariates leaves every slope, residual and sum of squares
    // as it is, moves the covariate means to 0 (so an adjusted mean is intercept plus group
    // effect) and keeps the cross-product matrix well scaled.
    const auto centre = [](std::vector<double>& values) {
        // Changes the values in place and returns the mean it removed. The vector is never empty
        // here, because n is greater than p.
        double sum = 0.0;
        for (const double v : values) sum += v;
        const double mean = sum / static_cast<double>(values.size());
        for (double& v : values) v -= mean;
        return mean;
    };
    // Kept so the reported means can be moved back to the outcome's own scale; the covariates'
    // means are not needed again.
    const double outcomeMean = centre(data.y);
    for (auto& column : data.covariate) centre(column);

    // Column 0 is the intercept, columns 1 to k − 1 mark the groups and the rest hold the
    // covariates. Level 0 has no indicator and is the reference. With three groups and one
    // covariate, a case of level 2 with centred value 1.5 becomes {1, 0, 1, 1.5}.
    const auto designRow = [&](std::size_t i, std::vector<double>& x) {
        std::fill(x.begin(), x.end(), 0.0);
        x[0] = 1.0;
        if (data.level[i] > 0) x[static_cast<std::size_t>(data.level[i])] = 1.0;
        for (std::size_t j = 0; j < q; ++j) x[static_cast<std::size_t>(k) + j] = data.covariate[j][i];
    };
    std::vector<double> gram(p * p, 0.0), xty(p, 0.0), x(p);
    for (std::size_t i = 0; i < data.y.size(); ++i) {
        designRow(i, x);
        for (std::size_t a = 0; a < p; ++a) {
            // A zero entry adds nothing to its row of the matrix, and with many groups most
            // indicators are zero, so this skips much of the inner loop.
            if (x[a] == 0.0) continue;
            xty[a] += x[a] * data.y[i];
            for (std::size_t b = 0; b < p; ++b) gram[a * p + b] += x[a] * x[b];
        }
    }

    // The reduced model drops the indicators, columns 1 to k − 1, and keeps the intercept and the
    // slopes. Both models must use the same cases, or their residual sums could not be compared.
    std::vector<std::size_t> fullColumns(p), reducedColumns{0};
    for (std::size_t a = 0; a < p; ++a) fullColumns[a] = a;
    for (std::size_t j = 0; j < q; ++j) reducedColumns.push_back(static_cast<std::size_t>(k) + j);
    const auto full = fitColumns(gram, xty, p, fullColumns, data, designRow);
    const auto reduced = full ? fitColumns(gram, xty, p, reducedColumns, data, designRow) : std::nullopt;
    if (!full || !reduced)
        return blockedResult(groupFactorName, k, dfError, n, static_cast<std::int64_t>(totalRows), kSingularModelMessage);

    // The outcome is already centred, so its plain sum of squares is the total about the mean.
    double ssTotal = 0.0;
    for (const double v : data.y) ssTotal += v * v;
    const double sseFull = full->sse;
    // Stops a constant outcome and a fit with no residual left, either of which would make the F
    // ratio divide by zero or by rounding noise. The negated comparison also catches NaN.
    if (!(ssTotal > 0.0) || sseFull <= kPerfectFitRatio * ssTotal)
        return blockedResult(groupFactorName, k, dfError, n, static_cast<std::int64_t>(totalRows), kPerfectFitMessage);

    ANCOVAResult result;
    result.groupFactorName = groupFactorName;
    result.n = n;
    result.groupDFNumerator = k - 1;
    result.groupDFDenominator = dfError;
    // Dropping columns can't lower the residual sum in exact arithmetic, so a negative difference
    // is rounding and is raised to 0.
    const double ssGroup = std::max(reduced->sse - sseFull, 0.0);
    const double mse = sseFull / static_cast<double>(dfError);
    // With three groups, 26 error degrees of freedom and residual sums of 150 reduced and 130
    // full, the group sum is 20, the mean square error 5 and F = (20 / 2) / 5 = 2. Partial eta
    // squared is then 20 / 150 ≈ 0.133.
    const double f = (ssGroup / static_cast<double>(k - 1)) / mse;
    result.meanSquareError = mse;
    result.groupF = f;
    result.groupPValue = MathDistributions::fRightTailPValue(f, static_cast<double>(k - 1), static_cast<double>(dfError));
    result.partialEtaSquared = ssGroup + sseFull > 0.0 ? ssGroup / (ssGroup + sseFull) : 0.0;

    const std::vector<double>& b = full->coefficients;
    // These sums are of the centred outcome, so the raw group mean below adds the overall mean
    // back.
    std::vector<double> groupSum(static_cast<std::size_t>(k), 0.0);
    std::vector<std::int64_t> groupN(static_cast<std::size_t>(k), 0);
    for (std::size_t i = 0; i < data.y.size(); ++i) {
        groupSum[static_cast<std::size_t>(data.level[i])] += data.y[i];
        ++groupN[static_cast<std::size_t>(data.level[i])];
    }
    for (std::int64_t level = 0; level < k; ++level) {
        const auto l = static_cast<std::size_t>(level);
        // b[0] is the intercept, which already stands for level 0; the effects of the other levels
        // sit at their own index. With an overall mean of 50, an intercept of −2 and an effect of
        // 5, the adjusted means are 48 for level 0 and 53 for the other.
        const double effect = level == 0 ? 0.0 : b[l];
        result.adjustedMeans.push_back({levels.levels[l], groupN[l],
                                        outcomeMean + groupSum[l] / static_cast<double>(groupN[l]),
                                        outcomeMean + b[0] + effect});
    }
    for (std::size_t j = 0; j < q; ++j) {
        const std::size_t column = static_cast<std::size_t>(k) + j;
        // The squared standard error of a slope is the mean square error times its diagonal entry
        // in the inverse. Indexing by p is right because the full fit selected every column.
        const double variance = mse * full->inverse[column * p + column];
        ANCOVACovariateEffect effect{covariateNames[j], b[column], 0.0, std::nullopt, std::nullopt};
        // If rounding leaves no positive variance, the slope is still reported, with a standard
        // error of 0 and no t or p value.
        if (variance > 0.0) {
            effect.standardError = std::sqrt(variance);
            effect.t = b[column] / effect.standardError;
            effect.pValue = MathDistributions::studentTPValue(*effect.t, static_cast<double>(dfError));
        }
        result.covariateEffects.push_back(std::move(effect));
    }

    std::vector<AnalysisReadinessIssue> issues;
    const std::int64_t smallest = *std::min_element(groupN.begin(), groupN.end());
    if (smallest < 10)
        issues.push_back({AnalysisReadinessStatus::caution,
                          "The smallest group has only " + std::to_string(smallest) +
                              " cases. Adjusted means and the group F test are unstable with thin cells; treat this as "
                              "exploratory."});
    if (dfError < 20)
        issues.push_back({AnalysisReadinessStatus::caution,
                          "Error degrees of freedom are low (" + std::to_string(dfError) +
                              "); standard errors and p-values are imprecise on a small sample."});
    // Counts every row left out above, including those with a non-finite value.
    const std::int64_t dropped = static_cast<std::int64_t>(totalRows) - n;
    if (dropped >= 1)
        issues.push_back({AnalysisReadinessStatus::caution,
                          std::to_string(dropped) +
                              " row(s) were dropped because the outcome, group, or a covariate was missing."});
    // Added to every finished analysis, so the issue list is never empty and the overall status is
    // caution even when no other warning applies.
    issues.push_back({AnalysisReadinessStatus::caution, kCausalCaution});
    result.readiness = AnalysisReadiness{AnalysisReadinessStatus::caution, kANCOVAMinimum,
                                         static_cast<std::int64_t>(totalRows), n, k, std::move(issues)};
    return result;
}

std::optional<ANCOVAResult> test(std::span<const double> outcome, std::span<const std::string> groups,
                                 const std::vector<std::vector<double>>& covariates,
                                 std::span<const std::string> covariateNames, const std::string& groupFactorName) {
    // Each value is wrapped as present, so NaN and infinity are not errors here; the other
    // overload drops those rows as incomplete.
    const std::vector<std::optional<double>> wrappedOutcome(outcome.begin(), outcome.end());
    std::vector<std::vector<std::optional<double>>> wrappedCovariates;
    wrappedCovariates.reserve(covariates.size());
    for (const auto& column : covariates) wrappedCovariates.emplace_back(column.begin(), column.end());
    // The wrapped types select the overload taking optionals, so this call does not recurse.
    return test(wrappedOutcome, groups, wrappedCovariates, covariateNames, groupFactorName);
}

}  // namespace zentra::ANCOVATests
