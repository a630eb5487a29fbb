/*
 * Fills missing cells by chained regressions and pools a column's mean over the completed data
 * sets. impute starts each data set from the column means, then repeatedly revisits the incomplete
 * columns, each step regressing one column on the others as they currently stand and redrawing its
 * missing cells. The steps share one ChainedWork and one generator, so the order of columns, rows
 * and draws is part of what makes a seed repeatable. pooledMean runs impute, reduces each
 * completed set to a mean and its variance, and hands those to pool.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>

#include "core/prep/multiple_imputation.h"

namespace zentra::MultipleImputation {
namespace {

// The result is held in memory whole; past this many cells the run is refused rather than
// attempted (it would need more than 16 GB).
constexpr std::int64_t kMaxResultCells = std::int64_t{1} << 31;

// State of one impute call. The row lists are fixed by the input, while the missing cells of
// working are overwritten in place, so each step sees the fills of the steps before it.
struct ChainedWork {
    std::size_t n = 0;
    std::size_t p = 0;
    std::vector<std::vector<double>> working;  // p columns of n values
    std::vector<std::vector<std::size_t>> missingRows;
    std::vector<std::vector<std::size_t>> observedRows;
    // Marks columns without a single observed value; they stay NaN throughout and must not serve
    // as predictors.
    std::vector<bool> unimputable;
    // 1 or more selects donor matching; 0 or less selects regression plus normal noise.
    std::int64_t donorCount = 0;
    // Scratch reused by every step.
    std::vector<double> design;
    // outcome and donorPredicted run parallel to observedRows of the current column, and
    // donorOrder and candidates hold positions in that list, not row numbers of the data.
    std::vector<double> outcome;
    std::vector<double> donorPredicted;
    std::vector<std::int64_t> donorOrder;
    std::vector<std::int64_t> candidates;
};

std::string decimalText(std::int64_t value) {
    // The longest value, the int64 minimum, takes 20 characters, so the conversion cannot run out
    // of room.
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// Refits column j on the rows where it was observed and redraws its missing cells from the fit.
// Each early return leaves those cells as they were: the column mean at first, later the previous
// iteration's draw.
void imputeVariableStep(std::size_t j, ChainedWork& work, SplitMix64& rng) {
    std::vector<std::size_t> predictors;
    for (std::size_t k = 0; k < work.p; ++k) {
        // One NaN column in the design would turn the whole fit into NaN.
        if (k != j && !work.unimputable[k]) predictors.push_back(k);
    }
    if (predictors.empty()) return;
    const auto& observed = work.observedRows[j];
    const std::size_t cols = predictors.size() + 1;
    // The fit needs more rows than coefficients: 3 predictors plus the intercept make 4 columns,
    // so at least 5 observed rows.
    if (observed.size() <= cols) return;

    auto& target = work.working[j];
    work.design.resize(observed.size() * cols);
    work.outcome.resize(observed.size());
    for (std::size_t i = 0; i < observed.size(); ++i) {
        double* row = &work.design[i * cols];
        row[0] = 1.0;
        // Predictor values come from working, so rows whose predictors were themselves imputed
        // still take part in the fit.
        for (std::size_t k = 0; k < predictors.size(); ++k) row[k + 1] = work.working[predictors[k]][observed[i]];
        work.outcome[i] = target[observed[i]];
    }
    const auto beta = solveOLSWithIntercept(work.design, static_cast<std::int64_t>(observed.size()),
                                            static_cast<std::int64_t>(cols), work.outcome);
    if (!beta) return;

    work.donorPredicted.resize(observed.size());
    for (std::size_t i = 0; i < observed.size(); ++i) {
        const double* row = &work.design[i * cols];
        double value = 0;
        for (std::size_t c = 0; c < cols; ++c) value += (*beta)[c] * row[c];
        work.donorPredicted[i] = value;
    }
    // Column j is not among its own predictors, so writing target[r] in the loops below does not
    // alter the predictions for later rows.
    const auto predictAt = [&](std::size_t r) {
        double value = (*beta)[0];
        for (std::size_t k = 0; k < predictors.size(); ++k) value += (*beta)[k + 1] * work.working[predictors[k]][r];
        return value;
    };

    if (work.donorCount >= 1) {
        const std::size_t k = std::min(observed.size(), static_cast<std::size_t>(work.donorCount));
        // Sorted once per step, so each missing cell needs only a binary search and a short walk
        // outwards.
        work.donorOrder = donorOrder(work.donorPredicted);
        for (const auto r : work.missingRows[j]) {
            nearestDonorsInOrder(work.donorPredicted, work.donorOrder, predictAt(r), k, work.candidates);
            const auto pick = static_cast<std::size_t>(rng.next() % k);
            // The cell receives a donor's observed value, not the prediction, so an imputed value
            // is always one that occurs in the column.
            target[r] = work.outcome[static_cast<std::size_t>(work.candidates[pick])];
        }
        return;
    }

    double rss = 0;
    for (std::size_t i = 0; i < observed.size(); ++i) {
        const double residual = work.outcome[i] - work.donorPredicted[i];
        rss += residual * residual;
    }
    // Each fitted coefficient costs one degree of freedom: 20 observed rows and 4 columns leave
    // 16.
    const double residualDf =
        std::max(static_cast<double>(observed.size()) - static_cast<double>(cols), 1.0);
    const double sigma = std::sqrt(rss / residualDf);
    for (const auto r : work.missingRows[j]) {
        const double predicted = predictAt(r);
        // Two separate statements fix the order of the draws; inside one expression the compiler
        // could choose it and change the results for a seed.
        const double u1 = rng.nextUnitDouble();
        const double u2 = rng.nextUnitDouble();
        // Box-Muller turns two uniform draws into one standard normal value. u1 can be exactly 0,
        // where the logarithm is infinite; the floor keeps z within about 37.2.
        const double z = std::sqrt(-2 * std::log(std::max(u1, 1e-300))) * std::cos(6.283185307179586 * u2);
        target[r] = predicted + sigma * z;
    }
}

}  // namespace

// Positions of the predictions in ascending order, the form nearestDonorsInOrder requires: {3, 1,
// 3} gives {1, 0, 2}.
std::vector<std::int64_t> donorOrder(std::span<const double> donorPredicted) {
    std::vector<std::int64_t> order(donorPredicted.size());
    std::iota(order.begin(), order.end(), std::int64_t{0});
    // NaN last so the comparison stays a strict weak order; a fitted model never predicts one.
    std::sort(order.begin(), order.end(), [&](std::int64_t a, std::int64_t b) {
        const double pa = donorPredicted[static_cast<std::size_t>(a)];
        const double pb = donorPredicted[static_cast<std::size_t>(b)];
        const bool nanA = std::isnan(pa);
        const bool nanB = std::isnan(pb);
        if (nanA != nanB) return nanB;
        if (!nanA && pa != pb) return pa < pb;
        // Breaking ties by index leaves no two entries equivalent, so the unstable std::sort still
        // has just one possible result.
        return a < b;
    });
    return order;
}

// Distances grow monotonically along either side of the target's place in the sorted order
// (rounding is monotone), so taking whole runs of equal distance, merged across the two sides
// and ordered by index, reproduces the stable sort by distance without sorting per cell.
void nearestDonorsInOrder(std::span<const double> predicted, std::span<const std::int64_t> order,
                          double target, std::size_t need, std::vector<std::int64_t>& out) {
    out.clear();
    const auto begin = order.begin();
    // right is the first place whose prediction is not below the target and left the place before
    // it. Both are signed, so left can reach -1 when that side is used up.
    auto right = std::lower_bound(begin, order.end(), target, [&](std::int64_t i, double t) {
                     return predicted[static_cast<std::size_t>(i)] < t;
                 }) - begin;
    auto left = right - 1;
    const auto size = static_cast<std::ptrdiff_t>(order.size());
    const auto distanceAt = [&](std::ptrdiff_t at) {
        return std::abs(predicted[static_cast<std::size_t>(order[static_cast<std::size_t>(at)])] - target);
    };
    std::vector<std::int64_t> run;
    while (out.size() < need && (left >= 0 || right < size)) {
        // A side that is used up counts as infinitely far, so the other side wins the minimum.
        const double dl = left >= 0 ? distanceAt(left) : std::numeric_limits<double>::infinity();
        const double dr = right < size ? distanceAt(right) : std::numeric_limits<double>::infinity();
        const double d = std::min(dl, dr);
        run.clear();
        if (left >= 0 && dl == d) {
            while (left >= 0 && distanceAt(left) == d) run.push_back(order[static_cast<std::size_t>(left--)]);
        }
        if (right < size && dr == d) {
            while (right < size && distanceAt(right) == d) run.push_back(order[static_cast<std::size_t>(right++)]);
        }
        // Only NaN distances are left (a NaN target or prediction): they are never near.
        if (run.empty()) break;
        // Predictions {5, 1, 3, 1}, target 2 and need 2: the order is {1, 3, 2, 0}, and indices 3,
        // 1 and 2 all lie at distance 1. The run exceeds the need, so the two lowest indices, 1
        // and 2, are kept.
        const std::size_t take = std::min(need - out.size(), run.size());
        if (take < run.size()) {
            // Brings the lowest indices to the front, so only the part that is kept has to be
            // sorted.
            std::nth_element(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(take), run.end());
        }
        std::sort(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(take));
        out.insert(out.end(), run.begin(), run.begin() + static_cast<std::ptrdiff_t>(take));
    }
}

// Finds the donors directly, by sorting every index by its distance to the target; the stable sort
// keeps equal distances in index order.
std::vector<std::int64_t> nearestDonorIndices(std::span<const double> donorPredicted,
                                              double target, std::int64_t k) {
    std::vector<std::int64_t> order(donorPredicted.size());
    std::iota(order.begin(), order.end(), std::int64_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::int64_t a, std::int64_t b) {
        return std::abs(donorPredicted[static_cast<std::size_t>(a)] - target) <
               std::abs(donorPredicted[static_cast<std::size_t>(b)] - target);
    });
    // A negative k gives an empty list, and a k above the number of donors gives them all.
    order.resize(std::min(order.size(), static_cast<std::size_t>(std::max<std::int64_t>(k, 0))));
    return order;
}

// Returns nothing both for unusable input and when shouldContinue asks to stop; a stopped run
// gives up the data sets already finished.
std::optional<MultipleImputationResult> impute(std::span<const NumericColumn> columns,
                                               std::span<const std::string> variableNames,
                                               std::int64_t m, std::int64_t maxIterations,
                                               std::uint64_t seed, std::int64_t donorCount,
                                               const ContinueCallback& shouldContinue,
                                               const ProgressCallback& progress) {
    if (columns.empty() || variableNames.size() != columns.size() || columns.front().empty() ||
        m < 1 || maxIterations < 1) {
        return std::nullopt;
    }
    ChainedWork work;
    work.n = columns.front().size();
    work.p = columns.size();
    work.donorCount = donorCount;
    for (const auto& column : columns) {
        if (column.size() != work.n) return std::nullopt;
    }
    const auto cellsPerSet = static_cast<std::int64_t>(work.n * work.p);
    // Dividing the limit avoids the overflow that cellsPerSet * m could hit. With 100 million
    // cells per set, 21 sets pass and 22 are refused.
    if (cellsPerSet > kMaxResultCells / m) return std::nullopt;

    std::int64_t missingCells = 0;
    work.missingRows.resize(work.p);
    work.observedRows.resize(work.p);
    work.unimputable.assign(work.p, false);
    std::vector<double> startValue(work.p, std::numeric_limits<double>::quiet_NaN());
    std::vector<std::size_t> targets;
    std::vector<std::int64_t> unimputableColumns;
    for (std::size_t j = 0; j < work.p; ++j) {
        double sum = 0;
        for (std::size_t r = 0; r < work.n; ++r) {
            if (columns[j][r]) {
                work.observedRows[j].push_back(r);
                sum += *columns[j][r];
            } else {
                work.missingRows[j].push_back(r);
            }
        }
        missingCells += static_cast<std::int64_t>(work.missingRows[j].size());
        // A column with no observed value is listed here too; the iteration loop passes over it.
        if (!work.missingRows[j].empty()) targets.push_back(j);
        if (work.observedRows[j].empty()) {
            work.unimputable[j] = true;
            unimputableColumns.push_back(static_cast<std::int64_t>(j));
        } else {
            startValue[j] = sum / static_cast<double>(work.observedRows[j].size());
        }
    }

    MultipleImputationResult result;
    result.m = m;
    result.iterations = maxIterations;
    result.variableNames.assign(variableNames.begin(), variableNames.end());
    result.seed = seed;
    result.imputedDatasets.reserve(static_cast<std::size_t>(m));

    // One generator runs through all data sets, which is what makes them differ. A larger m only
    // continues the sequence, so the earlier sets stay the same for the same seed and other
    // settings.
    SplitMix64 rng(seed);
    ImputationProgress status;
    status.totalIterations = m * maxIterations;
    work.working.resize(work.p);
    for (std::int64_t d = 1; d <= m; ++d) {
        // Every data set starts afresh from the observed values and column means; only the
        // generator's state carries over from the previous one.
        for (std::size_t j = 0; j < work.p; ++j) {
            auto& column = work.working[j];
            column.resize(work.n);
            for (std::size_t r = 0; r < work.n; ++r) column[r] = columns[j][r].value_or(startValue[j]);
        }
        for (std::int64_t iteration = 1; iteration <= maxIterations; ++iteration) {
            // Asked before every variable's step, so a stop is heard within one regression
            // over the rows rather than a whole pass over the variables.
            for (const auto j : targets) {
                if (shouldContinue && !shouldContinue()) return std::nullopt;
                if (!work.unimputable[j]) imputeVariableStep(j, work, rng);
            }
            // With nothing missing the loop above never runs, so the stop request has to be heard
            // here.
            if (targets.empty() && shouldContinue && !shouldContinue()) return std::nullopt;
            status.dataset = d;
            status.iteration = iteration;
            status.completedIterations += 1;
            if (progress) progress(status);
        }
        // Turns the working columns into rows: the result is indexed by row first, then by
        // variable.
        ImputedDataset set(work.n, std::vector<double>(work.p));
        for (std::size_t j = 0; j < work.p; ++j) {
            const auto& column = work.working[j];
            for (std::size_t r = 0; r < work.n; ++r) set[r][j] = column[r];
        }
        result.imputedDatasets.push_back(std::move(set));
    }

    auto& readiness = result.readiness;
    readiness.minimumRequired = kMinimumRequired;
    readiness.totalRows = static_cast<std::int64_t>(work.n);
    // Every row counts as valid, because incomplete rows are filled rather than dropped.
    readiness.validCases = static_cast<std::int64_t>(work.n);
    const auto caution = [&](std::string message) {
        readiness.issues.push_back({AnalysisReadinessStatus::caution, std::move(message)});
    };
    if (missingCells == 0) caution(kNothingMissingMessage);
    // The limit itself passes: 200 missing of 500 cells raises nothing, 201 does.
    if (static_cast<double>(missingCells) / static_cast<double>(cellsPerSet) > 0.4) {
        caution(kHeavyMissingnessMessage);
    }
    if (!unimputableColumns.empty()) caution(unimputableMessage(unimputableColumns, variableNames));
    if (work.n < 30) {
        caution("There are fewer than 30 rows (" + decimalText(static_cast<std::int64_t>(work.n)) +
                "); chained-equation models are unstable on small samples.");
    }
    if (m < 5) {
        caution("Fewer than 5 imputations (" + decimalText(m) +
                "); pooled standard errors may be imprecise.");
    }
    readiness.status = readiness.issues.empty() ? AnalysisReadinessStatus::ready
                                                : AnalysisReadinessStatus::caution;
    return result;
}

// The variance given to pool is that of the mean, not of the data. If the target has no observed
// value its means are NaN, and pool answers with a blocked estimate.
std::optional<PooledEstimate> pooledMean(std::span<const NumericColumn> columns,
                                         std::span<const std::string> variableNames,
                                         const std::string& target, std::int64_t m,
                                         std::int64_t maxIterations, std::uint64_t seed,
                                         double confidenceLevel) {
    // If a name occurs twice, the first column bearing it is used.
    const auto found = std::find(variableNames.begin(), variableNames.end(), target);
    if (found == variableNames.end() ||
        static_cast<std::size_t>(found - variableNames.begin()) >= columns.size()) {
        return std::nullopt;
    }
    const auto column = static_cast<std::size_t>(found - variableNames.begin());
    const auto result = impute(columns, variableNames, m, maxIterations, seed, 5);
    if (!result) return std::nullopt;
    std::vector<double> estimates;
    std::vector<double> variances;
    for (const auto& set : result->imputedDatasets) {
        const auto n = set.size();
        // A single row has no sample variance, as the divisor n - 1 would be 0.
        if (n == 1) return std::nullopt;
        double sum = 0;
        for (const auto& row : set) sum += row[column];
        const double mean = sum / static_cast<double>(n);
        double squares = 0;
        for (const auto& row : set) squares += (row[column] - mean) * (row[column] - mean);
        const double s = std::sqrt(squares / static_cast<double>(n - 1));
        estimates.push_back(mean);
        // Values 2, 4, 6 have mean 4 and squares 8, so s * s is 4 and the variance of the mean
        // 4/3.
        variances.push_back(s * s / static_cast<double>(n));
    }
    // With m = 1 pool returns nothing, since the spread between data sets needs at least two.
    return pool(estimates, variances, confidenceLevel);
}

}  // namespace zentra::MultipleImputation
