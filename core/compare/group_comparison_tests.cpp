/*
 * Computes t-tests, the classic one-way ANOVA and Šidák-adjusted pairwise comparisons directly
 * from lists of numbers. Both ANOVA overloads reduce their input to spans over the caller's data
 * and share one calculation. The pairwise step comes after it, because it takes the error sum of
 * squares and its degrees of freedom from the ANOVA result instead of working them out again. The
 * tests return nothing when there are too few values or no spread to divide by.
 */
#include "core/compare/group_comparison_tests.h"

#include "core/compare/group_moments.h"
#include "core/describe/descriptive_statistics.h"
#include "core/numerics/math_distributions.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace zentra {

std::string_view rawValue(ANOVAVariant variant) {
    switch (variant) {
        case ANOVAVariant::classicOneWay: return "classic_one_way_anova";
        case ANOVAVariant::welch: return "welch_anova";
        case ANOVAVariant::brownForsythe: return "brown_forsythe_anova";
        case ANOVAVariant::kruskalWallis: return "kruskal_wallis";
    }
    return {};
}

std::string_view displayName(ANOVAVariant variant) {
    switch (variant) {
        case ANOVAVariant::classicOneWay: return "Classic one-way ANOVA";
        case ANOVAVariant::welch: return "Welch ANOVA";
        case ANOVAVariant::brownForsythe: return "Brown-Forsythe ANOVA";
        case ANOVAVariant::kruskalWallis: return "Kruskal-Wallis";
    }
    return {};
}

// Exact, case-sensitive match against the stored texts; the display names are not accepted.
std::optional<ANOVAVariant> anovaVariantFromRawValue(std::string_view raw) {
    for (ANOVAVariant variant : allANOVAVariants)
        if (rawValue(variant) == raw) return variant;
    return std::nullopt;
}

void to_json(nlohmann::json& j, ANOVAVariant variant) { j = std::string(rawValue(variant)); }

void from_json(const nlohmann::json& j, ANOVAVariant& variant) {
    const auto parsed = anovaVariantFromRawValue(j.get<std::string>());
    if (!parsed) throw nlohmann::json::type_error::create(302, "unknown ANOVA variant: " + j.dump(), nullptr);
    variant = *parsed;
}

// The between and within degrees of freedom are whole numbers, while the numerator and denominator
// may be fractional. A variant without its own pair passes nullopt and gets the whole ones as
// doubles.
ANOVAResult ANOVAResult::make(ANOVAVariant variant, double f, std::int64_t dfBetween, std::int64_t dfWithin,
                              std::optional<double> dfNumerator, std::optional<double> dfDenominator,
                              double pValue, double etaSquared, double ssBetween, double ssWithin) {
    return ANOVAResult{variant,
                       f,
                       dfBetween,
                       dfWithin,
                       dfNumerator.value_or(static_cast<double>(dfBetween)),
                       dfDenominator.value_or(static_cast<double>(dfWithin)),
                       pValue,
                       etaSquared,
                       ssBetween,
                       ssWithin,
                       {}};
}

namespace GroupComparisonTests {

namespace {

// The mean of several lists taken together, refined by the mean residual as the single-list
// mean is, so that equal values give exactly that value.
double pooledMeanOfLists(const std::vector<std::span<const double>>& lists, double count) {
    double sum = 0.0;
    for (std::span<const double> list : lists)
        for (double v : list) sum += v;
    const double m = sum / count;
    // An infinite mean is returned as it is, since the residual pass would subtract infinity and
    // turn it into NaN.
    if (!std::isfinite(m)) return m;
    // Rounding can move the first mean off the data: three values of 0.1 sum to
    // 0.30000000000000004 and give 0.10000000000000002. The mean residual, about -1.4e-17, brings
    // it back to 0.1.
    double residual = 0.0;
    for (std::span<const double> list : lists)
        for (double v : list) residual += v - m;
    return m + residual / count;
}

// For {1, 2, 3} and {4, 5, 6} the grand mean is 3.5, ssWithin is 2 + 2 = 4 and ssBetween is 3 *
// 2.25 * 2 = 13.5. With 1 and 4 degrees of freedom, F is 13.5 / (4 / 4) = 13.5 and eta squared
// 13.5 / 17.5, about 0.77.
std::optional<ANOVAResult> classicAnovaOfLists(const std::vector<std::span<const double>>& groups) {
    std::vector<std::span<const double>> kept;
    double total = 0.0;
    for (std::span<const double> group : groups) {
        // A group with fewer than two values is left out altogether: it counts neither in the
        // grand mean nor in either degrees of freedom.
        if (group.size() < 2) continue;
        kept.push_back(group);
        total += static_cast<double>(group.size());
    }
    if (kept.size() < 2) return std::nullopt;
    const double grandMean = pooledMeanOfLists(kept, total);
    double ssWithin = 0.0;
    double ssBetween = 0.0;
    for (std::span<const double> group : kept) {
        const double m = *DescriptiveStatistics::mean(group);
        for (double x : group) ssWithin += (x - m) * (x - m);
        ssBetween += static_cast<double>(group.size()) * (m - grandMean) * (m - grandMean);
    }
    const auto k = static_cast<std::int64_t>(kept.size());
    const std::int64_t dfWithin = static_cast<std::int64_t>(total) - k;
    if (dfWithin < 1) return std::nullopt;
    // Every kept group constant: there is no error variance to test against. A NaN sum (from a
    // non-finite value) goes on, so that such input gives a non-finite result.
    if (ssWithin <= 0.0) return std::nullopt;
    const std::int64_t dfBetween = k - 1;
    const double f = (ssBetween / static_cast<double>(dfBetween)) / (ssWithin / static_cast<double>(dfWithin));
    const double eta = ssBetween / (ssBetween + ssWithin);
    const double p = MathDistributions::fRightTailPValue(f, static_cast<double>(dfBetween),
                                                         static_cast<double>(dfWithin));
    return ANOVAResult::make(ANOVAVariant::classicOneWay, f, dfBetween, dfWithin, std::nullopt, std::nullopt, p,
                             eta, ssBetween, ssWithin);
}

}  // namespace

// For {2, 4, 6} against 3: the mean is 4, s is 2, t is 1 / (2 / sqrt(3)), about 0.87, with 2
// degrees of freedom, and the effect size is 1 / 2 = 0.5.
std::optional<TTestResult> oneSampleTTest(std::span<const double> values, double populationMean) {
    if (values.size() < 2) return std::nullopt;
    const auto s = DescriptiveStatistics::standardDeviation(values, true);
    // Written as a negated comparison so that a NaN deviation is turned away together with zero.
    if (!s || !(*s > 0.0)) return std::nullopt;
    const double n = static_cast<double>(values.size());
    const double diff = *DescriptiveStatistics::mean(values) - populationMean;
    const double t = diff / (*s / std::sqrt(n));
    const double df = n - 1.0;
    return TTestResult{t, df, MathDistributions::studentTPValue(t, df), diff / *s, diff};
}

std::optional<TTestResult> independentSamplesTTest(std::span<const double> first, std::span<const double> second,
                                                   bool equalVariances) {
    if (first.size() < 2 || second.size() < 2) return std::nullopt;
    const double na = static_cast<double>(first.size());
    const double nb = static_cast<double>(second.size());
    const double meanA = *DescriptiveStatistics::mean(first);
    const double meanB = *DescriptiveStatistics::mean(second);
    const double va = *DescriptiveStatistics::variance(first, true);
    const double vb = *DescriptiveStatistics::variance(second, true);
    // Each variance is weighted by its degrees of freedom. The result is needed in both branches,
    // as the effect size below divides by its root even when the test itself does not assume equal
    // variances.
    const double pooled = ((na - 1.0) * va + (nb - 1.0) * vb) / (na + nb - 2.0);
    double se = 0.0;
    double df = 0.0;
    if (equalVariances) {
        se = std::sqrt((1.0 / na + 1.0 / nb) * pooled);
        df = na + nb - 2.0;
    } else {
        const double a = va / na;
        const double b = vb / nb;
        se = std::sqrt(a + b);
        // Welch-Satterthwaite degrees of freedom, usually fractional. For {1, 2, 3} and {2, 4, 6}
        // the variances are 1 and 4, so a is 1/3, b is 4/3 and df is 50/17, about 2.94, where the
        // pooled test has 4.
        df = (a + b) * (a + b) / (a * a / (na - 1.0) + b * b / (nb - 1.0));
    }
    // Two constant groups give a zero error. In the unequal-variance branch df is then 0/0, so
    // this return must come before df is used.
    if (!(se > 0.0)) return std::nullopt;
    const double diff = meanA - meanB;
    const double t = diff / se;
    return TTestResult{t, df, MathDistributions::studentTPValue(t, df), diff / std::sqrt(pooled), diff};
}

// Values are paired by position, so both lists must have the same order and length. The difference
// is after minus before, so a rise gives a positive t: {1, 2, 3} to {2, 4, 6} has differences 1,
// 2, 3, a mean of 2, a deviation of 1 and t of about 3.46.
std::optional<TTestResult> pairedSamplesTTest(std::span<const double> before, std::span<const double> after) {
    if (before.size() < 2 || before.size() != after.size()) return std::nullopt;
    std::vector<double> differences(before.size());
    for (std::size_t i = 0; i < before.size(); ++i) differences[i] = after[i] - before[i];
    const double meanD = *DescriptiveStatistics::mean(differences);
    const double sd = *DescriptiveStatistics::standardDeviation(differences, true);
    // If every pair shifts by the same amount the differences have no spread, and there is no
    // result however large the shift is.
    if (!(sd > 0.0)) return std::nullopt;
    const double n = static_cast<double>(differences.size());
    const double t = meanD / (sd / std::sqrt(n));
    const double df = n - 1.0;
    return TTestResult{t, df, MathDistributions::studentTPValue(t, df), meanD / sd, meanD};
}

std::optional<ANOVAResult> oneWayANOVA(const std::vector<std::vector<double>>& groups) {
    return classicAnovaOfLists(std::vector<std::span<const double>>(groups.begin(), groups.end()));
}

// The group names play no part in the test; the spans refer to the vectors inside the groups,
// which outlive the call.
std::optional<ANOVAResult> oneWayANOVA(const std::vector<NamedNumericGroup>& groups) {
    std::vector<std::span<const double>> lists;
    lists.reserve(groups.size());
    for (const NamedNumericGroup& group : groups) lists.emplace_back(group.values);
    return classicAnovaOfLists(lists);
}

// Expects the ANOVA computed from these same groups, since every pair uses its pooled error
// instead of the variance of just the two groups compared.
std::vector<ANOVAPairwiseComparison> pairwiseComparisons(const std::vector<NamedNumericGroup>& groups,
                                                         const ANOVAResult& anova, double familyConfidenceLevel) {
    const std::vector<GroupMoments::Moments> kept = GroupMoments::ofGroupsWithTwoValues(groups);
    std::vector<ANOVAPairwiseComparison> rows;
    if (kept.size() < 2) return rows;
    const double k = static_cast<double>(kept.size());
    // The number of pairs, which drives both the interval width and the p adjustment. Three groups
    // give m = 3, and a family level of 0.95 then gives a per-comparison alpha of 1 - 0.95^(1/3),
    // about 0.017.
    const double m = k * (k - 1.0) / 2.0;
    const double alpha = 1.0 - familyConfidenceLevel;
    // 1 - (1 - alpha)^(1/m), written so that a small alpha keeps its digits.
    const double perComparisonAlpha = -std::expm1(std::log1p(-alpha) / m);
    const double df = static_cast<double>(anova.dfWithin);
    const double mse = anova.ssWithin / df;
    const double tCritical = MathDistributions::studentTCritical(perComparisonAlpha, df);
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t a = 0; a < kept.size(); ++a) {
        for (std::size_t b = a + 1; b < kept.size(); ++b) {
            const GroupMoments::Moments& gi = kept[a];
            const GroupMoments::Moments& gj = kept[b];
            const double se = std::sqrt((1.0 / gi.n + 1.0 / gj.n) * mse);
            // A pair without a positive standard error gets no row, so there can be fewer than m
            // rows; the adjustment still counts all m pairs.
            if (!(se > 0.0)) continue;
            const double diff = gi.mean - gj.mean;
            const double t = diff / se;
            // Stays NaN when there are no error degrees of freedom or t is undefined, and the
            // adjusted p is then NaN as well. Otherwise a raw p of 0.01 with m = 3 is adjusted to
            // 1 - 0.99^3, about 0.0297.
            double rawP = nan;
            if (anova.dfWithin >= 1 && !std::isnan(t)) {
                // 2 (1 - F(|t|)) taken as 2 F(-|t|), which keeps the digits of a small p.
                rawP = std::isinf(t) ? 0.0
                                     : GroupMoments::clampProbability(
                                           2.0 * MathDistributions::studentTCDF(-std::abs(t), df));
            }
            // Šidák: 1 - (1 - p)^m, kept accurate for small p.
            const double adjusted = std::isnan(rawP) ? nan
                                    : rawP >= 1.0    ? 1.0
                                                     : std::min(1.0, -std::expm1(m * std::log1p(-rawP)));
            // Names are looked up through the stored index because small groups were dropped:
            // positions in kept need not match positions in groups. The difference is the earlier
            // group minus the later one.
            rows.push_back({groups[gi.index].name, groups[gj.index].name, diff, se, adjusted,
                            diff - tCritical * se, diff + tCritical * se});
        }
    }
    return rows;
}

}  // namespace GroupComparisonTests

}  // namespace zentra
