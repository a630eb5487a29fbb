/*
 * Compares groups two at a time and returns one row per usable pair, with its difference,
 * interval, p-values, effect sizes and a sentence. Each method starts from the moments of the
 * groups it can use and skips a pair whose spread or degrees of freedom give no distribution to
 * refer to. Tukey and Games-Howell take the number of groups into account through the studentized
 * range, so their rows are finished in one pass. The t tests need two: the rows are collected
 * first, then their p-values are adjusted together.
 */
#include "core/compare/post_hoc_comparisons.h"

#include "core/compare/group_moments.h"
#include "core/numerics/math_distributions.h"
#include "core/numerics/nan_safe_order.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>

namespace zentra::GroupComparisonEngine {

namespace {

std::string postHocPairSentence(const PairwiseComparisonResult& row, double p, const std::string& adjustment) {
    // The cut-off is strict, so p = 0.05 exactly reads as "do not differ", and so does a NaN.
    return row.groupA + " and " + row.groupB + (p < 0.05 ? " differ after " : " do not differ after ") +
           adjustment + " adjustment.";
}

// A product that is not a number counts as above 1.
double productCappedAtOne(double p, double factor) {
    // std::min(NaN, 1.0) returns NaN, so the cap alone would let an undefined p-value through.
    const double product = p * factor;
    return std::isnan(product) ? 1.0 : std::min(product, 1.0);
}

// The statistics of a Tukey or Games-Howell row from its difference. The studentized range
// refers the difference to half its variance (`halfVariance`): q = |diff| / sqrt(halfVariance),
// with the simultaneous interval diff -/+ q95 sqrt(halfVariance). The row's standard error and
// statistic are what a results table shows as "Std. Error" and "t": the standard error of the
// difference, sqrt(2 halfVariance), and t = diff / that, so |t| = q / sqrt(2).
void setStudentizedRangeRow(PairwiseComparisonResult& row, double halfVariance, double q95) {
    // The mean difference must already be set, and halfVariance must be positive because its root
    // is a divisor. For a difference of 3 and halfVariance 2, the standard error is 2, t is 1.5
    // and q is 2.12.
    const double rangeSE = std::sqrt(halfVariance);
    row.standardError = std::sqrt(2.0 * halfVariance);
    row.testStatistic = row.meanDifference / row.standardError;
    row.studentizedRange = std::abs(row.meanDifference) / rangeSE;
    row.confidenceIntervalLower = row.meanDifference - q95 * rangeSE;
    row.confidenceIntervalUpper = row.meanDifference + q95 * rangeSE;
}

// Hedges' small-sample factor for a row with df degrees of freedom.
double hedgesSmallSampleFactor(double df) { return 1.0 - 3.0 / (4.0 * df - 1.0); }

}  // namespace

std::vector<PairwiseComparisonResult> tukeyHSD(const std::vector<NamedNumericGroup>& groups, double msWithin,
                                               double dfWithin) {
    const std::vector<GroupMoments::Moments> kept = GroupMoments::ofGroupsWithTwoValues(groups);
    std::vector<PairwiseComparisonResult> rows;
    // The negated comparisons also turn away NaN, which a plain msWithin <= 0.0 would let pass.
    if (kept.size() < 2 || !(msWithin > 0.0) || !(dfWithin >= 2.0)) return rows;
    // The range is taken over the groups kept, not over all those passed in.
    const auto k = static_cast<std::int64_t>(kept.size());
    const double q95 = MathDistributions::studentizedRangeQuantile(0.95, k, dfWithin);
    const double j = hedgesSmallSampleFactor(dfWithin);
    for (std::size_t a = 0; a < kept.size(); ++a) {
        for (std::size_t b = a + 1; b < kept.size(); ++b) {
            // Half the variance of the difference, which allows unequal sizes: msWithin 4 with 5
            // and 10 values gives 4 · 0.5 · (0.2 + 0.1) = 0.6.
            const double v = msWithin * 0.5 * (1.0 / kept[a].n + 1.0 / kept[b].n);
            if (!(v > 0.0)) continue;
            PairwiseComparisonResult row;
            // The kept list can be shorter than the input, so names are looked up through the
            // stored index and not through a or b.
            row.groupA = groups[kept[a].index].name;
            row.groupB = groups[kept[b].index].name;
            row.meanDifference = kept[a].mean - kept[b].mean;
            setStudentizedRangeRow(row, v, q95);
            row.degreesOfFreedom = dfWithin;
            row.rawPValue = GroupMoments::clampProbability(
                1.0 - MathDistributions::studentizedRangeCDF(*row.studentizedRange, k, dfWithin));
            // The studentized range already covers all k groups; a further correction would count
            // the comparisons twice.
            row.adjustedPValue = row.rawPValue;
            row.effectSize = row.meanDifference / std::sqrt(msWithin);
            if (dfWithin > 1.0) row.hedgesG = *row.effectSize * j;
            row.method = PostHocMethod::tukeyHSD;
            row.interpretation = postHocPairSentence(row, row.adjustedPValue, "Tukey HSD");
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// No common error variance is assumed: each pair uses its own two variances and its own degrees of
// freedom, so the 95% quantile has to be found again inside the loop.
std::vector<PairwiseComparisonResult> gamesHowell(const std::vector<NamedNumericGroup>& groups) {
    const std::vector<GroupMoments::Moments> kept = GroupMoments::ofGroupsWithTwoValues(groups);
    std::vector<PairwiseComparisonResult> rows;
    if (kept.size() < 2) return rows;
    const auto k = static_cast<std::int64_t>(kept.size());
    for (std::size_t a = 0; a < kept.size(); ++a) {
        for (std::size_t b = a + 1; b < kept.size(); ++b) {
            const GroupMoments::Moments& gi = kept[a];
            const GroupMoments::Moments& gj = kept[b];
            const double ai = gi.variance / gi.n;
            const double aj = gj.variance / gj.n;
            const double s = ai + aj;
            // Welch-Satterthwaite degrees of freedom. Variances 4 and 9 with 4 and 9 values give
            // ai = aj = 1, so df = 2² / (1/3 + 1/8) = 8.73.
            const double denominator = ai * ai / (gi.n - 1.0) + aj * aj / (gj.n - 1.0);
            // Two constant groups have no spread to test against. The denominator is checked
            // separately because squaring very small terms can underflow to 0 while s is still
            // positive.
            if (!(s > 0.0) || !(denominator > 0.0)) continue;
            const double df = s * s / denominator;
            // Below 2 df the studentized range is not defined; a non-finite df (variances too
            // large to square) has no distribution to refer to either.
            if (!(df >= 2.0) || !std::isfinite(df)) continue;
            PairwiseComparisonResult row;
            row.groupA = groups[gi.index].name;
            row.groupB = groups[gj.index].name;
            row.meanDifference = gi.mean - gj.mean;
            const double q95 = MathDistributions::studentizedRangeQuantile(0.95, k, df);
            // s is the full variance of the difference, while the helper expects half of it.
            setStudentizedRangeRow(row, s / 2.0, q95);
            row.degreesOfFreedom = df;
            row.rawPValue = GroupMoments::clampProbability(
                1.0 - MathDistributions::studentizedRangeCDF(*row.studentizedRange, k, df));
            row.adjustedPValue = row.rawPValue;
            // The plain average of the two variances, not weighted by group size as the pooled
            // variance of the t tests is.
            const double averageVariance = 0.5 * (gi.variance + gj.variance);
            row.effectSize = averageVariance > 0.0 ? row.meanDifference / std::sqrt(averageVariance) : 0.0;
            row.hedgesG = *row.effectSize * hedgesSmallSampleFactor(df);
            row.method = PostHocMethod::gamesHowell;
            row.interpretation = postHocPairSentence(row, row.adjustedPValue, "Games-Howell");
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// equalVariances chooses between the pooled and the Welch error term; method only selects the
// p-value adjustment and the label, so the two can be combined freely.
std::vector<PairwiseComparisonResult> pairwiseTTests(const std::vector<NamedNumericGroup>& groups,
                                                     PostHocMethod method, bool equalVariances) {
    const std::vector<GroupMoments::Moments> kept = GroupMoments::ofGroupsWithTwoValues(groups);
    std::vector<PairwiseComparisonResult> rows;
    if (kept.size() < 2) return rows;
    for (std::size_t a = 0; a < kept.size(); ++a) {
        for (std::size_t b = a + 1; b < kept.size(); ++b) {
            const GroupMoments::Moments& gi = kept[a];
            const GroupMoments::Moments& gj = kept[b];
            // Pooled over this pair alone, not over all groups: variances 2 and 5 with 3 and 5
            // values give (2 · 2 + 4 · 5) / 6 = 4. It also scales the effect size when the Welch
            // error term is used.
            const double pooled =
                ((gi.n - 1.0) * gi.variance + (gj.n - 1.0) * gj.variance) / (gi.n + gj.n - 2.0);
            double se = 0.0;
            double df = 0.0;
            if (equalVariances) {
                se = std::sqrt((1.0 / gi.n + 1.0 / gj.n) * pooled);
                df = gi.n + gj.n - 2.0;
            } else {
                const double ai = gi.variance / gi.n;
                const double aj = gj.variance / gj.n;
                se = std::sqrt(ai + aj);
                df = (ai + aj) * (ai + aj) / (ai * ai / (gi.n - 1.0) + aj * aj / (gj.n - 1.0));
            }
            // With two constant groups se is 0 and the Welch df is 0/0. A pair skipped here does
            // not count towards the number of tests in the adjustment.
            if (!(se > 0.0) || !std::isfinite(df)) continue;
            PairwiseComparisonResult row;
            row.groupA = groups[gi.index].name;
            row.groupB = groups[gj.index].name;
            row.meanDifference = gi.mean - gj.mean;
            row.standardError = se;
            row.testStatistic = row.meanDifference / se;
            row.degreesOfFreedom = df;
            row.rawPValue = MathDistributions::studentTPValue(row.testStatistic, df);
            // The interval is for this one comparison and is not widened for the others, so it can
            // exclude 0 while the adjusted p-value is above 0.05.
            const double t975 = MathDistributions::studentTCritical(0.05, df);
            row.confidenceIntervalLower = row.meanDifference - t975 * se;
            row.confidenceIntervalUpper = row.meanDifference + t975 * se;
            row.effectSize = row.meanDifference / std::sqrt(pooled);
            // At df = 1 the small-sample factor is 1 − 3/3 = 0 and would wipe out the effect, so
            // hedgesG is left unset there.
            if (df > 1.0) row.hedgesG = *row.effectSize * hedgesSmallSampleFactor(df);
            row.method = method;
            rows.push_back(std::move(row));
        }
    }
    // Both adjustments depend on how many tests were made, so they wait until every row exists.
    // The raw values keep the row order, which lets index i match them up again below.
    std::vector<double> raw;
    raw.reserve(rows.size());
    for (const PairwiseComparisonResult& row : rows) raw.push_back(row.rawPValue);
    const std::vector<double> adjusted = adjust(raw, method);
    const std::string title(displayName(method));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].adjustedPValue = adjusted[i];
        rows[i].interpretation = postHocPairSentence(rows[i], adjusted[i], title);
    }
    return rows;
}

// Results come back in the order of the input. A method other than Bonferroni or Holm gets its
// p-values back unchanged.
std::vector<double> adjust(const std::vector<double>& pValues, PostHocMethod method) {
    const double m = static_cast<double>(pValues.size());
    if (method == PostHocMethod::bonferroniPairwiseT) {
        std::vector<double> out;
        out.reserve(pValues.size());
        for (double p : pValues) out.push_back(productCappedAtOne(p, m));
        return out;
    }
    if (method != PostHocMethod::holmPairwiseT) return pValues;
    std::vector<std::size_t> order(pValues.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sorts positions rather than values, so each result can be written back to its own place. NaN
    // needs the special order because plain < on it is not a valid sort order.
    std::stable_sort(order.begin(), order.end(),
                     [&pValues](std::size_t a, std::size_t b) { return nanLastLess(pValues[a], pValues[b]); });
    std::vector<double> out(pValues.size(), 1.0);
    double runningMaximum = 0.0;
    for (std::size_t j = 0; j < order.size(); ++j) {
        // Holm multiplies the smallest p by m, the next by m − 1 and so on; the running maximum
        // stops a larger p from ending up with a smaller adjusted value. For 0.01, 0.04, 0.03 the
        // products in sorted order are 0.03, 0.06, 0.04, and the output is 0.03, 0.06, 0.06.
        runningMaximum = std::max(runningMaximum, productCappedAtOne(pValues[order[j]], m - static_cast<double>(j)));
        out[order[j]] = runningMaximum;
    }
    return out;
}

}  // namespace zentra::GroupComparisonEngine
