/*
 * Turns columns of optional numbers into a missingness summary and into Little's chi-square test.
 * Both entry points take the row count from the longest column and rely on one grouping step that
 * collects rows sharing the same present/missing pattern. The summary counts missing cells per
 * variable, then ranks the patterns. The test first estimates means and covariances from the
 * available cells, then measures how far each pattern's own means lie from them, and finally
 * decides whether the sum may be turned into a p value.
 */
#include "core/prep/missing_data_analysis.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>

#include <Eigen/Cholesky>
#include <Eigen/Dense>

#include "core/numerics/math_distributions.h"

namespace zentra::MissingDataAnalysis {
namespace {

// Zero columns give 0, which the callers treat as having no rows.
std::size_t longestColumn(std::span<const NumericColumn> columns) {
    std::size_t n = 0;
    for (const auto& column : columns) n = std::max(n, column.size());
    return n;
}

// The bound is tested before the cell is read, so a row past a short column's end counts as
// missing. A stored NaN still counts as present.
bool cellPresent(const NumericColumn& column, std::size_t row) {
    return row < column.size() && column[row].has_value();
}

// Each row's pattern as a text of '1' (present) and '0' (missing), one byte per variable, and
// the rows of every distinct pattern in order of first appearance.
struct PatternGroups {
    // Parallel to rows: rows[g] lists, in ascending order, the rows whose pattern is keys[g].
    std::vector<std::string> keys;
    std::vector<std::vector<std::size_t>> rows;
};

// With the columns (1, missing) and (2, 3), row 0 gets the key "11" and row 1 the key "01", giving
// two groups of one row each.
PatternGroups groupRowsByPattern(std::span<const NumericColumn> columns, std::size_t n) {
    PatternGroups groups;
    std::unordered_map<std::string, std::size_t> slot;
    std::string key(columns.size(), '0');
    for (std::size_t r = 0; r < n; ++r) {
        for (std::size_t j = 0; j < columns.size(); ++j) key[j] = cellPresent(columns[j], r) ? '1' : '0';
        // The size before insertion is the index a new key will get. For a known key try_emplace
        // keeps the stored index, so the row joins its existing group.
        const auto [it, inserted] = slot.try_emplace(key, groups.keys.size());
        if (inserted) {
            groups.keys.push_back(key);
            groups.rows.emplace_back();
        }
        groups.rows[it->second].push_back(r);
    }
    return groups;
}

// The position is zero-based and the name one-based, so 0 gives V1. to_chars writes no terminator,
// hence the append up to the returned end.
std::string variableFallbackName(std::size_t j) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, j + 1).ptr;
    std::string name(1, 'V');
    name.append(buffer, end);
    return name;
}

}  // namespace

MissingDataSummary summary(std::span<const NumericColumn> columns,
                           std::span<const std::string> variableNames) {
    MissingDataSummary out;
    const std::size_t n = longestColumn(columns);
    const std::size_t p = columns.size();
    out.nRows = static_cast<std::int64_t>(n);
    out.nVariables = static_cast<std::int64_t>(p);
    out.totalCells = out.nRows * out.nVariables;
    for (std::size_t j = 0; j < p; ++j) {
        VariableMissingness v;
        v.name = j < variableNames.size() ? variableNames[j] : variableFallbackName(j);
        for (std::size_t r = 0; r < n; ++r) v.missingCount += cellPresent(columns[j], r) ? 0 : 1;
        v.missingPercent = n == 0 ? 0.0 : static_cast<double>(v.missingCount) / static_cast<double>(n) * 100.0;
        out.missingCells += v.missingCount;
        out.perVariable.push_back(std::move(v));
    }
    // Guards the division when there are no columns or no rows, since either makes the product 0.
    out.missingCellPercent = out.totalCells < 1 ? 0.0
                                                : static_cast<double>(out.missingCells) /
                                                      static_cast<double>(out.totalCells) * 100.0;

    const auto groups = groupRowsByPattern(columns, n);
    std::vector<MissingPattern> patterns;
    for (std::size_t g = 0; g < groups.keys.size(); ++g) {
        MissingPattern pattern;
        for (const char c : groups.keys[g]) pattern.present.push_back(c == '1');
        pattern.count = static_cast<std::int64_t>(groups.rows[g].size());
        // An empty pattern would pass this test, but without columns there are no rows and so no
        // groups to reach it.
        if (std::all_of(pattern.present.begin(), pattern.present.end(), [](bool b) { return b; })) {
            out.completeCases += pattern.count;
        }
        patterns.push_back(std::move(pattern));
    }
    out.completeCasePercent =
        n == 0 ? 0.0 : static_cast<double>(out.completeCases) / static_cast<double>(n) * 100.0;

    // Most rows first; then more variables present; then, at the first difference, the pattern
    // with the variable missing. A total order, so the collection order never shows.
    std::sort(patterns.begin(), patterns.end(), [](const MissingPattern& a, const MissingPattern& b) {
        // For two variables with equally frequent patterns 10 and 01, both have one value present,
        // so the last comparison puts 01 first.
        if (a.count != b.count) return a.count > b.count;
        const auto presentA = std::count(a.present.begin(), a.present.end(), true);
        const auto presentB = std::count(b.present.begin(), b.present.end(), true);
        if (presentA != presentB) return presentA > presentB;
        return a.present < b.present;
    });
    // Taken before the list is cut, so it can exceed the number of patterns returned: 60 distinct
    // patterns report 60 but list 50.
    out.distinctPatternCount = static_cast<std::int64_t>(patterns.size());
    if (patterns.size() > static_cast<std::size_t>(patternCap)) patterns.resize(patternCap);
    out.patterns = std::move(patterns);
    return out;
}

// Sums, over the patterns, the row count times the squared distance of the pattern's means from
// the overall means, scaled by the inverse covariance of the variables observed there. Failed
// conditions are gathered as readiness issues, so a blocked result still carries its counts.
std::optional<LittleMCARResult> littleMCAR(std::span<const NumericColumn> columns,
                                           std::span<const std::string> /*variableNames*/) {
    const std::size_t n = longestColumn(columns);
    const std::size_t p = columns.size();
    if (p == 0 || n == 0) return std::nullopt;

    std::vector<double> means(p, 0.0);
    for (std::size_t j = 0; j < p; ++j) {
        double sum = 0;
        std::size_t count = 0;
        for (std::size_t r = 0; r < n; ++r) {
            if (cellPresent(columns[j], r)) {
                sum += *columns[j][r];
                ++count;
            }
        }
        // The 0 for a column without values is a placeholder: means[j] is read again only for
        // cells or patterns where variable j is present.
        means[j] = count == 0 ? 0.0 : sum / static_cast<double>(count);
    }

    // Pairwise-available covariances about the grand means, divided by the pair count.
    Eigen::MatrixXd s = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(p), static_cast<Eigen::Index>(p));
    // Each entry uses its own set of rows, so the matrix as a whole need not be positive definite,
    // which is why every pattern's block is tested below. Only the upper triangle is computed and
    // then mirrored.
    for (std::size_t j = 0; j < p; ++j) {
        for (std::size_t k = j; k < p; ++k) {
            double sum = 0;
            std::size_t count = 0;
            for (std::size_t r = 0; r < n; ++r) {
                if (cellPresent(columns[j], r) && cellPresent(columns[k], r)) {
                    sum += (*columns[j][r] - means[j]) * (*columns[k][r] - means[k]);
                    ++count;
                }
            }
            // Two variables never observed in the same row get covariance 0. For the values 1, 2,
            // 3 the variance is 2/3, not 1, as the divisor is the count itself.
            const double value = count == 0 ? 0.0 : sum / static_cast<double>(count);
            s(static_cast<Eigen::Index>(j), static_cast<Eigen::Index>(k)) = value;
            s(static_cast<Eigen::Index>(k), static_cast<Eigen::Index>(j)) = value;
        }
    }

    LittleMCARResult result;
    bool singular = false;
    std::int64_t totalObserved = 0;
    const auto groups = groupRowsByPattern(columns, n);
    for (std::size_t g = 0; g < groups.keys.size(); ++g) {
        std::vector<std::size_t> observed;
        for (std::size_t j = 0; j < p; ++j) {
            if (groups.keys[g][j] == '1') observed.push_back(j);
        }
        // Rows with nothing observed have no means to compare, so they add neither to the
        // statistic nor to the pattern count and degrees of freedom.
        if (observed.empty()) continue;
        const auto k = static_cast<Eigen::Index>(observed.size());
        const auto& rows = groups.rows[g];
        result.patternCount += 1;
        totalObserved += k;

        Eigen::VectorXd d(k);
        Eigen::MatrixXd block(k, k);
        for (Eigen::Index a = 0; a < k; ++a) {
            const auto& column = columns[observed[static_cast<std::size_t>(a)]];
            double sum = 0;
            // Reading the cell unchecked is valid because every row of this group has a '1' for
            // this variable.
            for (const auto r : rows) sum += *column[r];
            d(a) = sum / static_cast<double>(rows.size()) - means[observed[static_cast<std::size_t>(a)]];
            for (Eigen::Index b = 0; b < k; ++b) {
                block(a, b) = s(static_cast<Eigen::Index>(observed[static_cast<std::size_t>(a)]),
                                static_cast<Eigen::Index>(observed[static_cast<std::size_t>(b)]));
            }
        }
        // The block must be positive definite: a Cholesky factor whose every pivot stands clear
        // of rounding relative to the block's largest variance. A constant or collinear variable
        // fails here instead of producing an enormous or negative statistic.
        const Eigen::LLT<Eigen::MatrixXd> cholesky(block);
        const double scale = block.diagonal().cwiseAbs().maxCoeff();
        // Two identical columns of variance 1 have pivots 1 and 0, so the block is rejected. The
        // factor's diagonal holds square roots of the pivots, hence the squaring before the
        // comparison.
        const bool positiveDefinite =
            cholesky.info() == Eigen::Success && scale > 0 && std::isfinite(scale) &&
            (cholesky.matrixLLT().diagonal().array().square() > 1e-12 * scale).all();
        if (!positiveDefinite) {
            // The pattern stays in the counts but adds no term, leaving the statistic incomplete;
            // the flag withholds the p value for that reason.
            singular = true;
            continue;
        }
        // Solving with the factor stands in for an explicit inverse. One variable of variance 1,
        // observed in 4 rows whose mean is 0.5 off, adds 4 * 0.25 = 1.
        result.statistic += static_cast<double>(rows.size()) * d.dot(cholesky.solve(d));
    }

    // Patterns 11 and 10 over two variables observe 2 + 1 = 3 means, leaving 3 - 2 = 1. Complete
    // data has the single pattern 11 and leaves 0, so the test is blocked.
    const std::int64_t df = totalObserved - static_cast<std::int64_t>(p);
    const bool validStatistic = std::isfinite(result.statistic) && result.statistic >= 0;
    result.degreesOfFreedom = df >= 1 ? df : 0;
    // NaN keeps a blocked test from being read as a significant one, which the field's default of
    // 0 would suggest.
    result.pValue = df >= 1 && !singular && validStatistic
                        ? MathDistributions::chiSquareRightTailPValue(result.statistic,
                                                                      static_cast<double>(df))
                        : std::numeric_limits<double>::quiet_NaN();

    auto& readiness = result.readiness;
    readiness.minimumRequired = "At least two missing-data patterns and df > 0";
    readiness.totalRows = static_cast<std::int64_t>(n);
    readiness.validCases = static_cast<std::int64_t>(n);
    readiness.usableGroups = result.patternCount;
    // The three conditions are checked independently, so one result can list several issues; a
    // single one is enough to block it.
    if (singular) readiness.issues.push_back({AnalysisReadinessStatus::blocked, kSingularPatternMessage});
    if (df < 1) readiness.issues.push_back({AnalysisReadinessStatus::blocked, kNoDegreesOfFreedomMessage});
    if (!validStatistic) {
        readiness.issues.push_back({AnalysisReadinessStatus::blocked, kInvalidStatisticMessage});
    }
    readiness.status = readiness.issues.empty() ? AnalysisReadinessStatus::ready
                                                 : AnalysisReadinessStatus::blocked;
    return result;
}

}  // namespace zentra::MissingDataAnalysis
