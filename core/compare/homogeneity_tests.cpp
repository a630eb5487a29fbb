/*
 * Tests whether groups differ in spread, and compares their means without assuming equal spread.
 * The spread tests replace each value by its distance from the group's centre and run the classic
 * one-way ANOVA on those distances. The two ANOVAs of means work from each group's count, mean and
 * sample variance, set constant groups aside with a note for the reader, and take the p value on a
 * fractional denominator df. Input too small or degenerate for a formula ends in an empty
 * optional.
 */
#include "core/compare/homogeneity_tests.h"

#include "core/compare/group_moments.h"
#include "core/numerics/math_distributions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>

namespace zentra::GroupComparisonEngine {

namespace {

// The median without sorting the whole group: a copy is partitioned around its middle.
double medianOfGroup(std::span<const double> values) {
    // NaN has no place in the ordering that nth_element relies on, so a group holding one goes to
    // the library median instead.
    if (std::any_of(values.begin(), values.end(), [](double v) { return std::isnan(v); }))
        return *DescriptiveStatistics::median(values);
    std::vector<double> copy(values.begin(), values.end());
    const std::size_t half = copy.size() / 2;
    // After this call nothing before the middle is larger than copy[half]. For an even count the
    // lower middle value is therefore the maximum of the front half: {4, 1, 3, 2} gives upper 3,
    // lower 2 and median 2.5. The group must not be empty; leveneTest passes at least two values.
    std::nth_element(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(half), copy.end());
    const double upper = copy[half];
    if (copy.size() % 2 == 1) return upper;
    const double lower = *std::max_element(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(half));
    return (lower + upper) * 0.5;
}

// The robust ANOVAs weight each group by its variance, so a group whose values are all equal
// cannot take part. Such groups are left out and named; a NaN variance stays in, so that a
// non-finite value shows as a non-finite result rather than as a dropped group.
struct RobustAnovaGroups {
    std::vector<GroupMoments::Moments> kept;
    std::vector<AnalysisReadinessIssue> issues;
};

// Groups of fewer than two values are gone before this loop and leave no issue; only constant
// groups are reported.
RobustAnovaGroups groupsWithVariance(const std::vector<NamedNumericGroup>& groups, const std::string& testName) {
    RobustAnovaGroups result;
    for (const GroupMoments::Moments& moments : GroupMoments::ofGroupsWithTwoValues(groups)) {
        if (moments.variance <= 0.0) {
            // The name is looked up through the stored index, because skipped groups make
            // positions among the moments differ from positions in the caller's list.
            result.issues.push_back(
                {AnalysisReadinessStatus::caution,
                 "The " + testName + " leaves out group " + groups[moments.index].name +
                     ": all of its values are equal, so it has no variance to weight by."});
            continue;
        }
        result.kept.push_back(moments);
    }
    return result;
}

// The whole-number denominator df of a robust ANOVA: df2 rounded half away from zero, at least
// 1. df2 is finite and positive here; the cap only keeps the conversion defined.
std::int64_t roundedDenominatorDf(double df2) {
    // A df2 of 13.24 becomes 13, and 0.3 rounds to 0 and is raised to 1, so dividing by the
    // whole-number df stays possible.
    return std::max<std::int64_t>(1, std::llround(std::min(df2, 9.0e18)));
}

}  // namespace

std::optional<HomogeneityTestResult> leveneTest(const std::vector<NamedNumericGroup>& groups, LeveneCenter center) {
    std::vector<std::vector<double>> deviations;
    for (const NamedNumericGroup& group : groups) {
        if (group.values.size() < 2) continue;
        const std::span<const double> values(group.values);
        const double centre =
            center == LeveneCenter::mean ? *DescriptiveStatistics::mean(values) : medianOfGroup(values);
        std::vector<double> absolute(values.size());
        // For {1, 2, 6} the mean 3 gives distances 2, 1, 3, while the median 2 gives 1, 0, 4. A
        // group with a wider spread gets larger distances, so a difference in spread becomes a
        // difference in means that the ANOVA can test.
        std::transform(values.begin(), values.end(), absolute.begin(),
                       [centre](double x) { return std::abs(x - centre); });
        deviations.push_back(std::move(absolute));
    }
    if (deviations.size() < 2) return std::nullopt;
    const std::optional<ANOVAResult> anova = GroupComparisonTests::oneWayANOVA(deviations);
    if (!anova) return std::nullopt;
    HomogeneityTestResult result;
    result.testName = center == LeveneCenter::mean ? "Levene" : "Brown-Forsythe";
    result.statistic = anova->f;
    result.df1 = static_cast<double>(anova->dfBetween);
    result.df2 = static_cast<double>(anova->dfWithin);
    result.pValue = anova->pValue;
    if (result.pValue < 0.05) {
        result.interpretation = result.testName + " test suggests unequal variances (p < .05).";
        result.warningLevel = WarningLevel::caution;
    } else {
        result.interpretation = result.testName + " test does not flag unequal variances at p < .05.";
        result.warningLevel = WarningLevel::info;
    }
    return result;
}

std::vector<HomogeneityTestResult> homogeneityTests(const std::vector<NamedNumericGroup>& groups) {
    std::vector<HomogeneityTestResult> results;
    for (LeveneCenter center : {LeveneCenter::mean, LeveneCenter::median})
        if (auto result = leveneTest(groups, center)) results.push_back(std::move(*result));
    return results;
}

std::optional<ANOVAResult> welchANOVA(const std::vector<NamedNumericGroup>& groups) {
    RobustAnovaGroups usable = groupsWithVariance(groups, "Welch ANOVA");
    const std::vector<GroupMoments::Moments>& kept = usable.kept;
    if (kept.size() < 2) return std::nullopt;
    const double k = static_cast<double>(kept.size());
    std::vector<double> weights;
    double totalWeight = 0.0;
    double weightedSum = 0.0;
    for (const GroupMoments::Moments& g : kept) {
        // The weight is the inverse of the squared standard error of the group mean: 10 values
        // with variance 4 weigh 2.5, and 10 with variance 1 weigh 10. Constant groups had to go
        // first, since their weight would divide by zero.
        weights.push_back(g.n / g.variance);
        totalWeight += weights.back();
        weightedSum += weights.back() * g.mean;
    }
    // Written as a negation so that a NaN total, which a single NaN variance causes, also ends the
    // test without a result.
    if (!(totalWeight > 0.0)) return std::nullopt;
    const double weightedMean = weightedSum / totalWeight;
    double a = 0.0;
    double b = 0.0;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        a += weights[i] * (kept[i].mean - weightedMean) * (kept[i].mean - weightedMean);
        // b grows with the uncertainty of the estimated weights and feeds both the correction of F
        // and df2. With weights 2.5 and 10 from groups of 10, the shares are 0.8 and 0.2, b is
        // about 0.0756 and df2 = 3 / (3b) is about 13.24.
        const double share = 1.0 - weights[i] / totalWeight;
        b += share * share / (kept[i].n - 1.0);
    }
    a /= k - 1.0;
    // With two groups the factor k - 2 is zero, so F is just a.
    const double f = a / (1.0 + 2.0 * (k - 2.0) / (k * k - 1.0) * b);
    if (!std::isfinite(f)) return std::nullopt;
    const double df2 = (k * k - 1.0) / (3.0 * b);
    if (!std::isfinite(df2) || !(df2 > 0.0)) return std::nullopt;
    const auto dfBetween = static_cast<std::int64_t>(kept.size()) - 1;
    // The p value uses the fractional df2; the rounded one only fills dfWithin. This weighted F
    // has no plain sums of squares, so those fields and eta squared stay 0.
    ANOVAResult result = ANOVAResult::make(
        ANOVAVariant::welch, f, dfBetween, roundedDenominatorDf(df2), std::nullopt, df2,
        MathDistributions::fRightTailPValue(f, static_cast<double>(dfBetween), df2), 0.0, 0.0, 0.0);
    result.issues = std::move(usable.issues);
    return result;
}

std::optional<ANOVAResult> brownForsytheANOVA(const std::vector<NamedNumericGroup>& groups) {
    RobustAnovaGroups usable = groupsWithVariance(groups, "Brown-Forsythe ANOVA");
    const std::vector<GroupMoments::Moments>& kept = usable.kept;
    double total = 0.0;
    for (const GroupMoments::Moments& g : kept) total += g.n;
    if (kept.size() < 2 || !(total > static_cast<double>(kept.size()))) return std::nullopt;
    // The grand mean of all kept values, not weighted by group: the count-weighted mean of the
    // group means is that same number.
    double grandMean = 0.0;
    for (const GroupMoments::Moments& g : kept) grandMean += g.n * g.mean;
    grandMean /= total;
    double ssBetween = 0.0;
    double d = 0.0;
    double e = 0.0;
    for (const GroupMoments::Moments& g : kept) {
        // Each variance is weighted by the share of values outside its group, which gives d the
        // same expectation as ssBetween when the means are equal. Two groups of 10 with variances
        // 4 and 1 give c = 2 and 0.5, d = 2.5 and df2 = 6.25 / 0.472, about 13.24.
        const double c = (1.0 - g.n / total) * g.variance;
        ssBetween += g.n * (g.mean - grandMean) * (g.mean - grandMean);
        d += c;
        e += c * c / (g.n - 1.0);
    }
    if (!(d > 0.0) || !(e > 0.0)) return std::nullopt;
    const double f = ssBetween / d;
    if (!std::isfinite(f)) return std::nullopt;
    const double df2 = d * d / e;
    if (!std::isfinite(df2) || !(df2 > 0.0)) return std::nullopt;
    const auto dfBetween = static_cast<std::int64_t>(kept.size()) - 1;
    // The within field receives d, so F here is ssBetween / ssWithin directly, not a ratio of mean
    // squares.
    ANOVAResult result = ANOVAResult::make(
        ANOVAVariant::brownForsythe, f, dfBetween, roundedDenominatorDf(df2), std::nullopt, df2,
        MathDistributions::fRightTailPValue(f, static_cast<double>(dfBetween), df2), 0.0, ssBetween, d);
    result.issues = std::move(usable.issues);
    return result;
}

}  // namespace zentra::GroupComparisonEngine
