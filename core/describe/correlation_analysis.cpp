#include "core/describe/correlation_analysis.h"

#include "core/describe/descriptive_statistics.h"
#include "core/describe/ranking.h"
#include "core/numerics/linear_algebra.h"
#include "core/numerics/math_distributions.h"
#include "core/numerics/nan_safe_order.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace zentra::RelationshipTests {

namespace {

// A column as dense values plus a presence flag per position; an absent entry's value is unused.
struct DenseColumn {
    std::vector<double> values;
    std::vector<std::uint8_t> present;
    bool complete = true;
};

DenseColumn dense(const OptionalColumn& column) {
    DenseColumn d;
    d.values.resize(column.size(), 0.0);
    d.present.resize(column.size(), 0);
    for (std::size_t i = 0; i < column.size(); ++i) {
        if (column[i]) {
            d.values[i] = *column[i];
            d.present[i] = 1;
        } else {
            d.complete = false;
        }
    }
    return d;
}

DenseColumn dense(const Column& column) {
    DenseColumn d;
    d.values = column;
    d.present.assign(column.size(), 1);
    return d;
}

// Two-sided test of a correlation coefficient by Student's t. The floor on 1 - r^2 keeps t
// finite for |r| = 1, which then gives a p value of about 0.
double correlationPValue(double r, double df) {
    const double t = r * std::sqrt(df / std::max(1.0 - r * r, 1e-15));
    return MathDistributions::studentTPValue(t, df);
}

// Sums over the kept pairs of two columns, accumulated in four interleaved lanes (row i goes to
// lane i mod 4): the additions of one lane do not wait for the others, and the lanes are combined
// in one fixed order. Because a lane only ever sees its rows in row order, the sums can be built
// over consecutive row ranges (the matrix does so, block by block) with bit-identical results.
struct PairSums {
    double count[4] = {}, sumX[4] = {}, sumY[4] = {};
    double sxx[4] = {}, syy[4] = {}, sxy[4] = {};
    double meanX = 0.0, meanY = 0.0;
    bool enoughPairs = false;
};

double combined(const double (&lanes)[4]) { return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]); }

template <bool AllPresent, class Body>
void forRows(const DenseColumn& x, const DenseColumn& y, std::size_t from, std::size_t to, Body body) {
    const std::uint8_t* xp = x.present.data();
    const std::uint8_t* yp = y.present.data();
    auto keep = [&](std::size_t i) { return AllPresent || (xp[i] & yp[i]); };
    std::size_t i = from;
    for (; i < to && (i & 3) != 0; ++i) body(i & 3, i, keep(i));
    for (; i + 4 <= to; i += 4) {
        body(0, i, keep(i));
        body(1, i + 1, keep(i + 1));
        body(2, i + 2, keep(i + 2));
        body(3, i + 3, keep(i + 3));
    }
    for (; i < to; ++i) body(i & 3, i, keep(i));
}

template <bool AllPresent>
void addFirstPass(const DenseColumn& x, const DenseColumn& y, std::size_t from, std::size_t to, PairSums& s) {
    const double* xv = x.values.data();
    const double* yv = y.values.data();
    // Local copies: the values could alias the sums as far as the compiler knows, which would
    // keep the accumulators out of registers.
    double count[4], sumX[4], sumY[4];
    std::copy_n(s.count, 4, count);
    std::copy_n(s.sumX, 4, sumX);
    std::copy_n(s.sumY, 4, sumY);
    forRows<AllPresent>(x, y, from, to, [&](std::size_t lane, std::size_t i, bool keep) {
        count[lane] += keep ? 1.0 : 0.0;
        sumX[lane] += keep ? xv[i] : 0.0;
        sumY[lane] += keep ? yv[i] : 0.0;
    });
    std::copy_n(count, 4, s.count);
    std::copy_n(sumX, 4, s.sumX);
    std::copy_n(sumY, 4, s.sumY);
}

void finishFirstPass(PairSums& s) {
    const double n = combined(s.count);
    s.enoughPairs = n >= 3.0;
    if (!s.enoughPairs) return;
    s.meanX = combined(s.sumX) / n;
    s.meanY = combined(s.sumY) / n;
}

// Centred second pass, so that large offsets do not cancel.
template <bool AllPresent>
void addSecondPass(const DenseColumn& x, const DenseColumn& y, std::size_t from, std::size_t to, PairSums& s) {
    const double* xv = x.values.data();
    const double* yv = y.values.data();
    const double mx = s.meanX, my = s.meanY;
    double sxx[4], syy[4], sxy[4];
    std::copy_n(s.sxx, 4, sxx);
    std::copy_n(s.syy, 4, syy);
    std::copy_n(s.sxy, 4, sxy);
    forRows<AllPresent>(x, y, from, to, [&](std::size_t lane, std::size_t i, bool keep) {
        const double dx = keep ? xv[i] - mx : 0.0;
        const double dy = keep ? yv[i] - my : 0.0;
        sxx[lane] += dx * dx;
        syy[lane] += dy * dy;
        sxy[lane] += dx * dy;
    });
    std::copy_n(sxx, 4, s.sxx);
    std::copy_n(syy, 4, s.syy);
    std::copy_n(sxy, 4, s.sxy);
}

std::optional<CorrelationResult> finishPearson(const PairSums& s) {
    if (!s.enoughPairs) return std::nullopt;
    const double xx = combined(s.sxx), yy = combined(s.syy), xy = combined(s.sxy);
    // Also false for NaN sums, so a NaN among the kept values gives no result.
    if (!(xx > 0.0) || !(yy > 0.0)) return std::nullopt;
    const double r = std::clamp(xy / std::sqrt(xx * yy), -1.0, 1.0);
    const auto pairs = static_cast<std::int64_t>(combined(s.count));
    return CorrelationResult{r, pairs, correlationPValue(r, static_cast<double>(pairs - 2))};
}

std::size_t pairLength(const DenseColumn& x, const DenseColumn& y) { return std::min(x.values.size(), y.values.size()); }
bool bothComplete(const DenseColumn& x, const DenseColumn& y) { return x.complete && y.complete; }

void firstPass(const DenseColumn& x, const DenseColumn& y, std::size_t from, std::size_t to, PairSums& s) {
    to = std::min(to, pairLength(x, y));
    if (from >= to) return;
    bothComplete(x, y) ? addFirstPass<true>(x, y, from, to, s) : addFirstPass<false>(x, y, from, to, s);
}

void secondPass(const DenseColumn& x, const DenseColumn& y, std::size_t from, std::size_t to, PairSums& s) {
    to = std::min(to, pairLength(x, y));
    if (from >= to || !s.enoughPairs) return;
    bothComplete(x, y) ? addSecondPass<true>(x, y, from, to, s) : addSecondPass<false>(x, y, from, to, s);
}

// Pearson over the positions both columns reach and both hold.
std::optional<CorrelationResult> pearsonDense(const DenseColumn& x, const DenseColumn& y) {
    PairSums sums;
    const std::size_t len = pairLength(x, y);
    firstPass(x, y, 0, len, sums);
    finishFirstPass(sums);
    secondPass(x, y, 0, len, sums);
    return finishPearson(sums);
}

// The pairs the rank coefficients use, in position order: both entries present and finite. A NaN
// or an infinity has no rank, so it is a missing value to them.
void rankablePairs(const OptionalColumn& x, const OptionalColumn& y, Column& xs, Column& ys) {
    const std::size_t len = std::min(x.size(), y.size());
    xs.clear();
    ys.clear();
    for (std::size_t i = 0; i < len; ++i) {
        if (x[i] && y[i] && std::isfinite(*x[i]) && std::isfinite(*y[i])) {
            xs.push_back(*x[i]);
            ys.push_back(*y[i]);
        }
    }
}

OptionalColumn asOptional(const Column& column) { return OptionalColumn(column.begin(), column.end()); }

std::int64_t tiedPairs(std::int64_t run) { return run * (run - 1) / 2; }

// Sorts `values` ascending by merge sort and returns the number of strict inversions
// (i < j with values[i] > values[j]); equal values are not inversions.
std::int64_t sortCountingInversions(std::vector<double>& values) {
    std::vector<double> buffer(values.size());
    std::int64_t inversions = 0;
    const std::size_t n = values.size();
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            const std::size_t mid = std::min(lo + width, n);
            const std::size_t hi = std::min(lo + 2 * width, n);
            std::size_t i = lo, j = mid, out = lo;
            while (i < mid && j < hi) {
                if (values[j] < values[i]) {
                    inversions += static_cast<std::int64_t>(mid - i);
                    buffer[out++] = values[j++];
                } else {
                    buffer[out++] = values[i++];
                }
            }
            while (i < mid) buffer[out++] = values[i++];
            while (j < hi) buffer[out++] = values[j++];
        }
        values.swap(buffer);
    }
    return inversions;
}

// S = concordant - discordant pairs, counted in O(n log n) (Knight's method): order the pairs by
// x then y; the discordant pairs are then exactly the inversions of the y sequence.
// Sums over the tie groups of one column (group size t) that the variance of S needs.
struct TieSums {
    double t1 = 0.0;  // sum of t(t - 1)
    double t2 = 0.0;  // sum of t(t - 1)(t - 2)
    double t5 = 0.0;  // sum of t(t - 1)(2t + 5)

    void add(std::int64_t run) {
        const double t = static_cast<double>(run);
        t1 += t * (t - 1.0);
        t2 += t * (t - 1.0) * (t - 2.0);
        t5 += t * (t - 1.0) * (2.0 * t + 5.0);
    }
};

struct KendallCounts {
    std::int64_t s = 0;
    std::int64_t tiedX = 0;
    std::int64_t tiedY = 0;
    TieSums groupsX;
    TieSums groupsY;
};

KendallCounts kendallCounts(const Column& xs, const Column& ys) {
    const std::size_t n = xs.size();
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (nanLastLess(xs[a], xs[b])) return true;
        if (nanLastLess(xs[b], xs[a])) return false;
        return nanLastLess(ys[a], ys[b]);
    });

    KendallCounts c;
    std::int64_t tiedBoth = 0;
    std::size_t i = 0;
    while (i < n) {
        std::size_t j = i + 1;
        while (j < n && xs[order[j]] == xs[order[i]]) ++j;
        c.tiedX += tiedPairs(static_cast<std::int64_t>(j - i));
        c.groupsX.add(static_cast<std::int64_t>(j - i));
        std::size_t a = i;
        while (a < j) {
            std::size_t b = a + 1;
            while (b < j && ys[order[b]] == ys[order[a]]) ++b;
            tiedBoth += tiedPairs(static_cast<std::int64_t>(b - a));
            a = b;
        }
        i = j;
    }

    std::vector<double> ySequence(n);
    for (std::size_t k = 0; k < n; ++k) ySequence[k] = ys[order[k]];
    const std::int64_t discordant = sortCountingInversions(ySequence);
    i = 0;
    while (i < n) {
        std::size_t j = i + 1;
        while (j < n && ySequence[j] == ySequence[i]) ++j;
        c.tiedY += tiedPairs(static_cast<std::int64_t>(j - i));
        c.groupsY.add(static_cast<std::int64_t>(j - i));
        i = j;
    }

    const std::int64_t total = static_cast<std::int64_t>(n) * static_cast<std::int64_t>(n - 1) / 2;
    const std::int64_t concordant = total - c.tiedX - c.tiedY + tiedBoth - discordant;
    c.s = concordant - discordant;
    return c;
}

}  // namespace

std::optional<CorrelationResult> pearson(const OptionalColumn& x, const OptionalColumn& y) {
    return pearsonDense(dense(x), dense(y));
}

std::optional<CorrelationResult> pearson(const Column& x, const Column& y) {
    return pearsonDense(dense(x), dense(y));
}

std::optional<CorrelationResult> spearman(const OptionalColumn& x, const OptionalColumn& y) {
    Column xs, ys;
    rankablePairs(x, y, xs, ys);
    if (xs.size() < 3) return std::nullopt;
    return pearsonDense(dense(RankStatistics::averageRanks(xs)), dense(RankStatistics::averageRanks(ys)));
}

std::optional<CorrelationResult> spearman(const Column& x, const Column& y) {
    return spearman(asOptional(x), asOptional(y));
}

std::optional<CorrelationResult> kendallTauB(const OptionalColumn& x, const OptionalColumn& y) {
    Column xs, ys;
    rankablePairs(x, y, xs, ys);
    const std::size_t n = xs.size();
    if (n < 3) return std::nullopt;

    const KendallCounts counts = kendallCounts(xs, ys);
    const double nd = static_cast<double>(n);
    const double pairs = nd * (nd - 1.0) / 2.0;
    const double denominator =
        (pairs - static_cast<double>(counts.tiedX)) * (pairs - static_cast<double>(counts.tiedY));
    if (!(denominator > 0.0)) return std::nullopt;

    const double s = static_cast<double>(counts.s);
    const double tau = s / std::sqrt(denominator);
    // Normal approximation of S with Kendall's variance of S under ties in both columns. Ordinal
    // and Likert data are full of ties, and the untied variance n(n - 1)(2n + 5)/18 overstates the
    // spread of S there, which makes p too large.
    const TieSums& gx = counts.groupsX;
    const TieSums& gy = counts.groupsY;
    const double variance = (nd * (nd - 1.0) * (2.0 * nd + 5.0) - gx.t5 - gy.t5) / 18.0 +
                            gx.t1 * gy.t1 / (2.0 * nd * (nd - 1.0)) +
                            gx.t2 * gy.t2 / (9.0 * nd * (nd - 1.0) * (nd - 2.0));
    const double z = s / std::sqrt(variance);
    // 2 * (1 - Phi(|z|)) written as erfc, which keeps far tails from collapsing to 0.
    const double p = std::isfinite(z) ? std::clamp(std::erfc(std::fabs(z) / std::sqrt(2.0)), 0.0, 1.0)
                                      : std::nan("");
    return CorrelationResult{tau, static_cast<std::int64_t>(n), p};
}

std::optional<CorrelationResult> kendallTauB(const Column& x, const Column& y) {
    return kendallTauB(asOptional(x), asOptional(y));
}

std::optional<CorrelationResult> partialCorrelation(const OptionalColumn& x, const OptionalColumn& y,
                                                    const std::vector<OptionalColumn>& covariates) {
    std::vector<const OptionalColumn*> columns{&x, &y};
    for (const OptionalColumn& c : covariates) columns.push_back(&c);
    const std::size_t q = columns.size();
    const std::size_t rows = x.size();
    for (const OptionalColumn* c : columns)
        if (c->size() != rows) return std::nullopt;

    // Listwise: a row counts only when every column holds a value in it.
    std::vector<Column> kept(q);
    for (std::size_t i = 0; i < rows; ++i) {
        const bool complete =
            std::all_of(columns.begin(), columns.end(), [i](const OptionalColumn* c) { return (*c)[i].has_value(); });
        if (!complete) continue;
        for (std::size_t c = 0; c < q; ++c) kept[c].push_back(*(*columns[c])[i]);
    }
    const std::size_t m = kept[0].size();
    if (m <= q + 1) return std::nullopt;

    std::vector<DenseColumn> denseKept;
    denseKept.reserve(q);
    for (const Column& c : kept) denseKept.push_back(dense(c));
    std::vector<double> correlations(q * q, 0.0);
    for (std::size_t a = 0; a < q; ++a) {
        correlations[a * q + a] = 1.0;
        for (std::size_t b = a + 1; b < q; ++b) {
            const auto r = pearsonDense(denseKept[a], denseKept[b]);
            if (!r || !std::isfinite(r->r)) return std::nullopt;
            correlations[a * q + b] = correlations[b * q + a] = r->r;
        }
    }

    const auto inverse = LinearAlgebra::invert(correlations, static_cast<std::int64_t>(q));
    if (!inverse) return std::nullopt;
    const std::vector<double>& p = *inverse;
    const double diagonalProduct = p[0] * p[q + 1];
    if (!(diagonalProduct > 0.0)) return std::nullopt;
    // A partial correlation lies in [-1, 1]; rounding in the inverse must not push it out.
    const double r = std::clamp(-p[1] / std::sqrt(diagonalProduct), -1.0, 1.0);

    const double df = static_cast<double>(m) - static_cast<double>(covariates.size()) - 2.0;
    if (df < 1.0) return std::nullopt;
    return CorrelationResult{r, static_cast<std::int64_t>(m), correlationPValue(r, df)};
}

std::optional<CorrelationResult> partialCorrelation(const Column& x, const Column& y,
                                                    const std::vector<Column>& covariates) {
    std::vector<OptionalColumn> optionalCovariates;
    optionalCovariates.reserve(covariates.size());
    for (const Column& c : covariates) optionalCovariates.push_back(asOptional(c));
    return partialCorrelation(asOptional(x), asOptional(y), optionalCovariates);
}

std::optional<SimpleRegressionResult> simpleLinearRegression(const Column& x, const Column& y) {
    // The line is built from the whole of both lists; lists of different lengths do not describe
    // one set of cases.
    if (x.size() != y.size()) return std::nullopt;
    const auto c = pearson(x, y);
    if (!c) return std::nullopt;
    const auto mx = DescriptiveStatistics::mean(x);
    const auto my = DescriptiveStatistics::mean(y);
    const auto sx = DescriptiveStatistics::standardDeviation(x, true);
    const auto sy = DescriptiveStatistics::standardDeviation(y, true);
    if (!mx || !my || !sx || !sy) return std::nullopt;
    if (!(*sx > 0.0)) return std::nullopt;
    const double slope = c->r * *sy / *sx;
    return SimpleRegressionResult{slope, *my - slope * *mx, c->r * c->r, c->n};
}

CorrelationMatrix pearsonMatrix(const std::vector<OptionalColumn>& columns) {
    CorrelationMatrix matrix;
    const std::size_t k = columns.size();
    matrix.size = k;
    matrix.entries.assign(k * k, std::nullopt);
    std::vector<DenseColumn> denseColumns;
    denseColumns.reserve(k);
    std::size_t longest = 0;
    for (const OptionalColumn& c : columns) {
        denseColumns.push_back(dense(c));
        longest = std::max(longest, c.size());
    }

    // Every pair's sums are built block of rows by block of rows, so the block of all columns
    // stays in cache while the pairs pass over it; the order of additions per pair is unchanged.
    constexpr std::size_t blockRows = 4096;
    std::vector<PairSums> sums(k * (k > 0 ? k - 1 : 0) / 2);
    auto forPairs = [&](auto pass) {
        for (std::size_t from = 0; from < longest; from += blockRows) {
            const std::size_t to = std::min(from + blockRows, longest);
            std::size_t p = 0;
            for (std::size_t a = 0; a < k; ++a)
                for (std::size_t b = a + 1; b < k; ++b) pass(denseColumns[a], denseColumns[b], from, to, sums[p++]);
        }
    };
    forPairs(firstPass);
    for (PairSums& s : sums) finishFirstPass(s);
    forPairs(secondPass);

    std::size_t p = 0;
    for (std::size_t a = 0; a < k; ++a) {
        for (std::size_t b = a + 1; b < k; ++b) {
            const auto r = finishPearson(sums[p++]);
            matrix.entries[a * k + b] = r;
            matrix.entries[b * k + a] = r;
        }
    }
    return matrix;
}

}  // namespace zentra::RelationshipTests
