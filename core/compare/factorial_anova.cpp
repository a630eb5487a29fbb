/*
 * Fits the full factorial model to the complete cases and tests each term from a single matrix
 * inverse. Rows are coded to levels, numbered into cells and reduced to cell counts and means; the
 * cross-products are then built from one design row per cell, weighted by its count. Input that
 * forms no design returns nothing, while a design that exists but cannot be tested returns a
 * blocked result with its reason. The order of the checks matters: cell counts may be indexed by
 * cell number only once empty cells have been ruled out.
 */
#include "core/compare/factorial_anova.h"

#include "core/compare/factor_levels.h"
#include "core/numerics/linear_algebra.h"
#include "core/numerics/math_distributions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zentra::FactorialANOVATests {

namespace {

constexpr const char* kFactorialMinimum =
    "two or more factors with 2+ levels each, a numeric outcome, every cell filled, and more cases than model terms";
// A residual sum of squares this small against the total is rounding, not variance.
constexpr double kFactorialPerfectFitRatio = 1e-20;

// One model term and the run of neighbouring design columns it owns, from firstColumn up to
// firstColumn + columns. Column 0 belongs to the intercept and to no term.
struct Term {
    std::string name;
    std::vector<std::size_t> factors;  // ascending positions
    std::size_t firstColumn = 0;
    std::size_t columns = 0;  // = degrees of freedom
};

// Effects, error mean square and error degrees of freedom stay at their defaults, so callers must
// look at the readiness before reading the table. The row and cell counts found so far are still
// reported.
FactorialANOVAResult blockedFactorial(std::span<const std::string> factorNames, std::int64_t n, bool balanced,
                                      std::int64_t totalRows, std::int64_t observedCells, std::string message) {
    FactorialANOVAResult result;
    result.factorNames.assign(factorNames.begin(), factorNames.end());
    result.n = n;
    result.isBalanced = balanced;
    result.readiness = AnalysisReadiness{AnalysisReadinessStatus::blocked, kFactorialMinimum, totalRows, n,
                                         observedCells, {{AnalysisReadinessStatus::blocked, std::move(message)}}};
    return result;
}

// Terms in the order: fewer factors first, then lexicographic in factor positions.
std::vector<Term> factorialTerms(std::span<const std::string> factorNames, const std::vector<std::int64_t>& levelCounts) {
    // Each nonzero bit mask picks one subset of the factors. The caller has already limited the
    // design to 1000 cells with at least two levels per factor, so m is at most 9 here (2^9 = 512,
    // 2^10 = 1024): the shift stays in range and there are at most 511 terms.
    const std::size_t m = levelCounts.size();
    std::vector<std::vector<std::size_t>> subsets;
    for (std::uint64_t mask = 1; mask < (std::uint64_t{1} << m); ++mask) {
        std::vector<std::size_t> members;
        for (std::size_t f = 0; f < m; ++f)
            if (mask & (std::uint64_t{1} << f)) members.push_back(f);
        subsets.push_back(std::move(members));
    }
    // Three factors give A, B, C, A x B, A x C, B x C, A x B x C. This is also the order of the
    // effects in the result.
    std::sort(subsets.begin(), subsets.end(), [](const auto& a, const auto& b) {
        if (a.size() != b.size()) return a.size() < b.size();
        return a < b;
    });
    std::vector<Term> terms;
    // Columns start after the intercept. With 2 and 3 levels, A takes column 1, B columns 2 and 3,
    // and A x B columns 4 and 5: six columns for six cells.
    std::size_t column = 1;
    for (auto& members : subsets) {
        Term term;
        std::size_t df = 1;
        for (const std::size_t f : members) {
            if (!term.name.empty()) term.name += " x ";
            term.name += factorNames[f];
            df *= static_cast<std::size_t>(levelCounts[f] - 1);
        }
        term.factors = std::move(members);
        term.firstColumn = column;
        term.columns = df;
        column += df;
        terms.push_back(std::move(term));
    }
    return terms;
}

// The design row of a cell: intercept, then each term's Kronecker product of its factors'
// sum-to-zero codes (earlier factors varying slowest; the last level is coded −1 throughout).
void cellDesignRow(const std::vector<std::int32_t>& cellLevels, const std::vector<std::int64_t>& levelCounts,
                   const std::vector<Term>& terms, std::vector<double>& row) {
    // Only the contents are reset; the row must arrive already sized to the number of model
    // columns.
    row.assign(row.size(), 0.0);
    row[0] = 1.0;
    std::vector<double> product, next;
    for (const Term& term : terms) {
        // The product starts at 1 and is widened factor by factor. With 2 and 3 levels, cell (0,
        // 2) has the codes 1 for A and -1, -1 for B, so A x B is -1, -1 and the whole row reads 1,
        // 1, -1, -1, -1, -1.
        product.assign(1, 1.0);
        for (const std::size_t f : term.factors) {
            const auto width = static_cast<std::size_t>(levelCounts[f] - 1);
            const auto level = static_cast<std::size_t>(cellLevels[f]);
            next.clear();
            for (const double value : product)
                for (std::size_t e = 0; e < width; ++e)
                    next.push_back(value * (level == width ? -1.0 : (level == e ? 1.0 : 0.0)));
            product.swap(next);
        }
        std::copy(product.begin(), product.end(), row.begin() + static_cast<std::ptrdiff_t>(term.firstColumn));
    }
}

}  // namespace

// Works in stages: complete cases, cells, checks on the design, sums of squares, one test per
// term, then cautions. All other overloads end here.
std::optional<FactorialANOVAResult> nWay(std::span<const std::optional<double>> outcome,
                                         const std::vector<std::vector<std::string>>& factors,
                                         std::span<const std::string> factorNames) {
    const std::size_t m = factors.size();
    if (m < 2 || factorNames.size() != m) return std::nullopt;
    for (const auto& column : factors)
        if (column.size() != outcome.size()) return std::nullopt;

    // Complete cases: a present, finite outcome and a label for every factor.
    const std::size_t totalRows = outcome.size();
    std::vector<FactorLevels::Coding> codings;
    codings.reserve(m);
    for (const auto& column : factors) codings.push_back(FactorLevels::code(column));
    std::vector<char> kept(totalRows, 0);
    std::int64_t n = 0;
    for (std::size_t i = 0; i < totalRows; ++i) {
        // A NaN or infinite outcome drops its row just as an absent one does, since a single such
        // value would spoil every sum below.
        bool complete = outcome[i].has_value() && std::isfinite(*outcome[i]);
        for (std::size_t f = 0; f < m && complete; ++f) complete = codings[f].codes[i] >= 0;
        kept[i] = complete ? 1 : 0;
        n += complete ? 1 : 0;
    }
    if (n == 0) return std::nullopt;
    std::vector<std::int64_t> levelCounts(m);
    for (std::size_t f = 0; f < m; ++f) {
        // Levels are recounted over the complete cases only. A level seen only in dropped rows
        // would otherwise add cells that no row can fill, and the design would be blocked as
        // having empty cells.
        codings[f] = FactorLevels::restrictTo(codings[f], kept);
        levelCounts[f] = static_cast<std::int64_t>(codings[f].levels.size());
        if (levelCounts[f] < 2) return std::nullopt;
    }

    // Cells, numbered in mixed radix with the first factor slowest. A product of level counts
    // that does not fit comfortably in 64 bits is no design anyone can fill.
    constexpr std::int64_t kCellLimit = std::int64_t{1} << 62;
    std::int64_t totalCells = 1;
    for (const std::int64_t count : levelCounts) {
        // Dividing before multiplying keeps the product from overflowing; count is at least 2
        // here, so the division is defined.
        if (totalCells > kCellLimit / count) return std::nullopt;
        totalCells *= count;
    }
    std::vector<std::int64_t> cellOf(totalRows, -1);
    for (std::size_t i = 0; i < totalRows; ++i) {
        if (!kept[i]) continue;
        std::int64_t cell = 0;
        // With 2 and 3 levels, a row at levels 1 and 2 goes 0 * 2 + 1 = 1, then 1 * 3 + 2 = 5, the
        // last of cells 0 to 5.
        for (std::size_t f = 0; f < m; ++f) cell = cell * levelCounts[f] + codings[f].codes[i];
        cellOf[i] = cell;
    }
    // Counts per cell in cell order; only the observed cells are listed, so once no cell is
    // empty cellCounts[c] belongs to cell c. Small designs count directly, large ones (which
    // are bound to have empty cells) by sorting the cell numbers.
    std::vector<std::int64_t> cellCounts;
    // The direct table never exceeds about four million counters, however many levels the factors
    // have; beyond that, memory grows with the kept rows instead.
    if (totalCells <= (std::int64_t{1} << 22)) {
        std::vector<std::int64_t> counts(static_cast<std::size_t>(totalCells), 0);
        for (const std::int64_t cell : cellOf)
            if (cell >= 0) ++counts[static_cast<std::size_t>(cell)];
        for (const std::int64_t count : counts)
            if (count > 0) cellCounts.push_back(count);
    } else {
        std::vector<std::int64_t> keptCells;
        keptCells.reserve(static_cast<std::size_t>(n));
        for (const std::int64_t cell : cellOf)
            if (cell >= 0) keptCells.push_back(cell);
        std::sort(keptCells.begin(), keptCells.end());
        // Equal cell numbers now lie side by side, so each run length is one cell's count: 2, 2, 5
        // gives the counts 2 and 1.
        for (std::size_t i = 0; i < keptCells.size();) {
            std::size_t j = i;
            while (j < keptCells.size() && keptCells[j] == keptCells[i]) ++j;
            cellCounts.push_back(static_cast<std::int64_t>(j - i));
            i = j;
        }
    }
    const auto observedCells = static_cast<std::int64_t>(cellCounts.size());

    const auto totalRowCount = static_cast<std::int64_t>(totalRows);
    const std::int64_t emptyCells = totalCells - observedCells;
    // This check comes before any use of cellCounts by cell number. With a cell missing, the later
    // counts would have moved down and been matched to the wrong cells.
    if (emptyCells > 0)
        return blockedFactorial(factorNames, n, false, totalRowCount, observedCells,
                                std::to_string(emptyCells) +
                                    " factor-level combination(s) have no data. A factorial ANOVA with an interaction "
                                    "cannot estimate every cell when cells are empty. Drop the interaction, collapse "
                                    "levels, or collect data for the empty cells.");
    // At least one row was kept, so the list is not empty and both iterators can be dereferenced.
    const auto [smallestCell, largestCell] = std::minmax_element(cellCounts.begin(), cellCounts.end());
    const std::int64_t minCell = *smallestCell;
    const bool balanced = *smallestCell == *largestCell;
    // Past this point each cell holds two or more cases, so n is at least twice the number of
    // cells and the error degrees of freedom are at least that number.
    if (minCell <= 1)
        return blockedFactorial(factorNames, n, balanced, totalRowCount, observedCells,
                                "The smallest cell has only " + std::to_string(minCell) +
                                    " case(s). The interaction cannot be estimated with single-observation cells. "
                                    "Collapse levels or collect more data.");
    // The matrix below has one row and one column per cell, so 1000 cells already mean a million
    // doubles, and inversion costs more still.
    if (totalCells > kMaximumCells)
        return blockedFactorial(factorNames, n, balanced, totalRowCount, observedCells,
                                "The design has " + std::to_string(totalCells) +
                                    " factor-level combinations; a full factorial model is limited to " +
                                    std::to_string(kMaximumCells) + ". Collapse levels or drop a factor.");

    // Every cell is filled, so the full factorial is the cell-means model: its residuals are
    // the deviations from the cell means, and any model made of its columns has a residual sum
    // of squares equal to the within-cell part plus the count-weighted misfit of the cell means.
    const std::vector<Term> terms = factorialTerms(factorNames, levelCounts);
    const auto p = static_cast<std::size_t>(totalCells);  // 1 + Σ df = Π L
    const std::int64_t dfError = n - static_cast<std::int64_t>(p);
    if (dfError < 1) return std::nullopt;

    // The first pass over the rows gives the means and the second the deviations from them, so no
    // two large raw sums of squares are subtracted from each other.
    std::vector<double> cellSum(p, 0.0);
    double grandSum = 0.0;
    for (std::size_t i = 0; i < totalRows; ++i) {
        if (cellOf[i] < 0) continue;
        cellSum[static_cast<std::size_t>(cellOf[i])] += *outcome[i];
        grandSum += *outcome[i];
    }
    const double grandMean = grandSum / static_cast<double>(n);
    std::vector<double> cellMean(p);
    for (std::size_t c = 0; c < p; ++c) cellMean[c] = cellSum[c] / static_cast<double>(cellCounts[c]);
    // Take a 2 by 2 design with the cells 1, 3 / 3, 5 / 5, 7 / 7, 9. The cell means are 2, 4, 6, 8
    // and the grand mean is 5; sseFull is 8 and ssTotal 48.
    double sseFull = 0.0, ssTotal = 0.0;
    for (std::size_t i = 0; i < totalRows; ++i) {
        if (cellOf[i] < 0) continue;
        const double y = *outcome[i];
        sseFull += (y - cellMean[static_cast<std::size_t>(cellOf[i])]) * (y - cellMean[static_cast<std::size_t>(cellOf[i])]);
        ssTotal += (y - grandMean) * (y - grandMean);
    }

    // X'X and X'y summed over cells (X'y of the outcome centred on its grand mean).
    std::vector<double> gram(p * p, 0.0), xty(p, 0.0), row(p);
    std::vector<std::int32_t> cellLevels(m);
    for (std::size_t c = 0; c < p; ++c) {
        auto rest = static_cast<std::int64_t>(c);
        // Undoes the numbering above, last factor first: with 2 and 3 levels, cell 5 gives 5 % 3 =
        // 2, then 5 / 3 = 1 and 1 % 2 = 1.
        for (std::size_t f = m; f-- > 0;) {
            cellLevels[f] = static_cast<std::int32_t>(rest % levelCounts[f]);
            rest /= levelCounts[f];
        }
        cellDesignRow(cellLevels, levelCounts, terms, row);
        const auto count = static_cast<double>(cellCounts[c]);
        // Centring changes only the intercept's coefficient. The coefficients of the terms stay
        // the same, and smaller numbers lose less to rounding.
        const double centredMean = cellMean[c] - grandMean;
        for (std::size_t a = 0; a < p; ++a) {
            // A zero entry adds nothing to this element of X'y or to this row of X'X, so the inner
            // loop can be skipped.
            if (row[a] == 0.0) continue;
            xty[a] += count * centredMean * row[a];
            for (std::size_t b = 0; b < p; ++b) gram[a * p + b] += count * row[a] * row[b];
        }
    }
    const auto inverse = LinearAlgebra::invert(gram, static_cast<std::int64_t>(p));
    if (!inverse)
        return blockedFactorial(factorNames, n, balanced, totalRowCount, observedCells, kSingularModelMessage);
    // Written as a negated comparison so that a NaN total is stopped as well as a constant
    // outcome. Past this check the error mean square is above zero and can divide the F ratios.
    if (!(ssTotal > 0.0) || sseFull <= kFactorialPerfectFitRatio * ssTotal)
        return blockedFactorial(factorNames, n, balanced, totalRowCount, observedCells, kPerfectFitMessage);
    // In the 2 by 2 example X'X is 8 on the diagonal and zero elsewhere, and X'y is 0, -16, -8, 0,
    // so b is 0, -2, -1, 0.
    std::vector<double> b(p, 0.0);
    for (std::size_t a = 0; a < p; ++a)
        for (std::size_t c = 0; c < p; ++c) b[a] += (*inverse)[a * p + c] * xty[c];

    FactorialANOVAResult result;
    result.factorNames.assign(factorNames.begin(), factorNames.end());
    result.n = n;
    result.dfError = dfError;
    result.isBalanced = balanced;
    const double mse = sseFull / static_cast<double>(dfError);
    result.meanSquareError = mse;
    // Removing a term's columns raises the residual sum of squares by b_t' [(X'X)^-1]_tt^-1 b_t,
    // the same number the reduced model's fit gives, at the cost of one small inverse per term.
    for (const Term& term : terms) {
        // Cuts the term's own square out of the full inverse. It must come from the inverse and
        // not from X'X, because only the inverse takes into account the overlap with the other
        // terms.
        const std::size_t w = term.columns, s = term.firstColumn;
        std::vector<double> block(w * w);
        for (std::size_t a = 0; a < w; ++a)
            for (std::size_t c = 0; c < w; ++c) block[a * w + c] = (*inverse)[(s + a) * p + (s + c)];
        const auto blockInverse = LinearAlgebra::invert(block, static_cast<std::int64_t>(w));
        if (!blockInverse)
            return blockedFactorial(factorNames, n, balanced, totalRowCount, observedCells, kSingularModelMessage);
        // In the example the block for A is 1/8, so its sum of squares is (-2) * 8 * (-2) = 32; B
        // gives 8 and A x B gives 0.
        double ss = 0.0;
        for (std::size_t a = 0; a < w; ++a)
            for (std::size_t c = 0; c < w; ++c) ss += b[s + a] * (*blockInverse)[a * w + c] * b[s + c];
        // Rounding can leave a tiny negative value for a term without effect, which would make F
        // negative.
        ss = ss > 0.0 ? ss : 0.0;
        const auto df = static_cast<double>(w);
        const double ms = ss / df;
        const double f = ms / mse;
        // For A in the example the error mean square is 8 / 4 = 2, so F is 32 / 2 = 16, and
        // partial eta squared is 32 / (32 + 8) = 0.8.
        result.effects.push_back({term.name, ss, static_cast<std::int64_t>(w), ms, f,
                                  MathDistributions::fRightTailPValue(f, df, static_cast<double>(dfError)),
                                  ss + sseFull > 0.0 ? ss / (ss + sseFull) : 0.0});
    }
    result.effects.push_back({"Error", sseFull, dfError, mse, std::nullopt, std::nullopt, std::nullopt});
    // Total is computed from the outcome and not by adding the rows above. In a balanced design
    // the rows add up to it (32 + 8 + 0 + 8 = 48); in an unbalanced one Type III sums generally do
    // not.
    result.effects.push_back({"Total", ssTotal, n - 1, std::nullopt, std::nullopt, std::nullopt, std::nullopt});

    // Cautions do not hold back any number; they only change the status. Several can apply at once
    // and keep this order.
    std::vector<AnalysisReadinessIssue> issues;
    if (minCell >= 2 && minCell <= 4)
        issues.push_back({AnalysisReadinessStatus::caution,
                          "The smallest cell has only " + std::to_string(minCell) +
                              " cases. Cell means and the interaction test are unstable with thin cells; treat this as "
                              "exploratory."});
    if (!balanced)
        issues.push_back({AnalysisReadinessStatus::caution,
                          "The design is unbalanced (cells differ in size). This report uses Type III sums of squares, "
                          "which is the appropriate choice for unbalanced data; each effect is tested with every other "
                          "term already in the model."});
    if (dfError < 20)
        issues.push_back({AnalysisReadinessStatus::caution,
                          "Error degrees of freedom are low (" + std::to_string(dfError) +
                              "); F tests and p values are imprecise on a small sample."});
    const std::int64_t dropped = totalRowCount - n;
    if (dropped > 0)
        issues.push_back({AnalysisReadinessStatus::caution,
                          std::to_string(dropped) +
                              " row(s) were dropped by listwise deletion because the outcome or a factor was missing."});
    // The status follows from the list alone, so a caution added above needs no change here. It
    // must be read before the list is moved into the readiness.
    const auto status = issues.empty() ? AnalysisReadinessStatus::ready : AnalysisReadinessStatus::caution;
    result.readiness = AnalysisReadiness{status, kFactorialMinimum, totalRowCount, n, observedCells, std::move(issues)};
    return result;
}

// Every value counts as present, yet NaN and infinite ones are still dropped by the finiteness
// test of the main overload.
std::optional<FactorialANOVAResult> nWay(std::span<const double> outcome,
                                         const std::vector<std::vector<std::string>>& factors,
                                         std::span<const std::string> factorNames) {
    const std::vector<std::optional<double>> wrapped(outcome.begin(), outcome.end());
    return nWay(wrapped, factors, factorNames);
}

// Factor A comes first, so it leads the effect list and varies slowest in the cell numbering. The
// column lengths are checked by nWay.
std::optional<FactorialANOVAResult> twoWay(std::span<const std::optional<double>> outcome,
                                           const std::vector<std::string>& factorA,
                                           const std::vector<std::string>& factorB, const std::string& factorAName,
                                           const std::string& factorBName) {
    const std::vector<std::string> names{factorAName, factorBName};
    return nWay(outcome, {factorA, factorB}, names);
}

// The wrapped copy lives until the call returns, which is as long as the span made from it is
// used.
std::optional<FactorialANOVAResult> twoWay(std::span<const double> outcome, const std::vector<std::string>& factorA,
                                           const std::vector<std::string>& factorB, const std::string& factorAName,
                                           const std::string& factorBName) {
    const std::vector<std::optional<double>> wrapped(outcome.begin(), outcome.end());
    return twoWay(wrapped, factorA, factorB, factorAName, factorBName);
}

}  // namespace zentra::FactorialANOVATests
