/*
 * Decides whether grouped outcome data can support an ANOVA and words the cautions that go with
 * it. Rows are first formed into groups, with those holding at least two valid values set apart as
 * usable; the shared checks on spread, size and missingness then run on the usable groups.
 * Readiness turns the findings into issues and takes the worst as its status, before a test is
 * run. Effect sizes and assumption warnings work on finished results and on groups already formed.
 */
#include "core/compare/comparison_readiness.h"

#include "core/describe/descriptive_statistics.h"
#include "core/describe/group_label_order.h"
#include "core/model/missing_value.h"
#include "core/model/text.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace zentra::GroupComparisonEngine {

namespace {

// Adds up valid outcome values, not rows, so rows with a missing outcome do not count towards N.
std::int64_t validNOf(const std::vector<GroupSummary>& summaries) {
    std::int64_t total = 0;
    for (const GroupSummary& summary : summaries) total += summary.n;
    return total;
}

}  // namespace

// Counts usable groups alone: sizes of 10, 8 and 1 give 18, since the group of 1 is excluded.
std::int64_t FormedGroups::validN() const { return validNOf(usable); }

std::vector<NamedNumericGroup> FormedGroups::usableGroups() const {
    std::vector<NamedNumericGroup> groups;
    groups.reserve(usable.size());
    for (const GroupSummary& summary : usable) groups.push_back(summary.namedGroup());
    return groups;
}

// The views point into the caller's strings, which must outlive the returned list.
std::vector<std::string_view> labelViews(std::span<const std::string> texts) {
    return std::vector<std::string_view>(texts.begin(), texts.end());
}

// Labels are trimmed before they are compared, so "A" and " A " form one group. Rows beyond the
// shorter list are ignored and are not in pairedRows either.
FormedGroups formGroups(std::span<const std::string_view> groupValues,
                        std::span<const std::optional<double>> outcomeValues) {
    FormedGroups formed;
    const std::size_t rows = std::min(groupValues.size(), outcomeValues.size());
    formed.pairedRows = static_cast<std::int64_t>(rows);
    std::vector<std::string> labels;
    std::vector<std::vector<std::optional<double>>> values;
    std::unordered_map<std::string_view, std::size_t> positionOfLabel;
    for (std::size_t row = 0; row < rows; ++row) {
        const std::string_view label = Text::trimmedView(groupValues[row]);
        if (MissingValue::isMissing(label)) {
            // Counted before the outcome is looked at, so a row missing both its label and its
            // outcome counts here and in no group's missing rate.
            ++formed.missingGroupRows;
            continue;
        }
        // The key views the caller's cell, which outlives this loop.
        const auto [entry, inserted] = positionOfLabel.try_emplace(label, labels.size());
        if (inserted) {
            labels.emplace_back(label);
            values.emplace_back();
        }
        // An absent outcome is stored too, because the group's missing rate is worked out from
        // these entries.
        values[entry->second].push_back(outcomeValues[row]);
    }
    // The groups are listed as the descriptives list them; labels equal under that order stay in
    // order of first appearance.
    formed.summaries.reserve(labels.size());
    // Moving the label out does not disturb the map, whose keys view the caller's cells and not
    // this list.
    for (const std::size_t i : GroupLabelOrder::order(labels)) {
        formed.summaries.push_back(GroupSummary::make(std::move(labels[i]), values[i]));
        // usable repeats some of the summaries in the same order. Two values are the least that
        // give a sample variance.
        if (formed.summaries.back().n >= 2) formed.usable.push_back(formed.summaries.back());
    }
    return formed;
}

namespace ComparisonChecks {

bool missingDataImbalance(const std::vector<GroupSummary>& summaries) {
    if (summaries.empty()) return false;
    double lowest = summaries.front().missingRate();
    double highest = lowest;
    for (const GroupSummary& summary : summaries) {
        lowest = std::min(lowest, summary.missingRate());
        highest = std::max(highest, summary.missingRate());
    }
    return highest - lowest >= 0.10;
}

// Flags a largest group at least 1.5 times the smallest, so 20 against 30 is flagged. Empty groups
// are skipped, which lets 0 stand for "no size seen yet" and keeps the division valid.
bool unevenGroupSizes(const std::vector<GroupSummary>& summaries) {
    std::int64_t smallest = 0;
    std::int64_t largest = 0;
    for (const GroupSummary& summary : summaries) {
        if (summary.n < 1) continue;
        smallest = smallest == 0 ? summary.n : std::min(smallest, summary.n);
        largest = std::max(largest, summary.n);
    }
    if (smallest == 0) return false;
    return static_cast<double>(largest) / static_cast<double>(smallest) >= 1.5;
}

// Absent and zero variances are skipped so that the smallest can be divided by: 2, 0 and 9 give 9
// / 2 = 4.5. With no positive variance the answer is 1, which reads as no difference.
double varianceRatio(const std::vector<GroupSummary>& summaries) {
    std::optional<double> smallest;
    std::optional<double> largest;
    for (const GroupSummary& summary : summaries) {
        if (!summary.variance || !(*summary.variance > 0.0)) continue;
        smallest = smallest ? std::min(*smallest, *summary.variance) : *summary.variance;
        largest = largest ? std::max(*largest, *summary.variance) : *summary.variance;
    }
    if (!smallest) return 1.0;
    return *largest / *smallest;
}

bool hasIQRFlag(std::span<const double> values) {
    if (values.size() < 4) return false;
    std::vector<double> sorted(values.begin(), values.end());
    std::sort(sorted.begin(), sorted.end());
    // The quartiles are the medians of the lower and upper halves; with an odd count the middle
    // value is in neither. For 1 to 7 and 20 they are 2.5 and 6.5, so the fences are -3.5 and 12.5
    // and the 20 is flagged.
    const std::size_t half = sorted.size() / 2;
    const double q1 = DescriptiveStatistics::medianOfSorted(std::span<const double>(sorted).first(half));
    const double q3 = DescriptiveStatistics::medianOfSorted(std::span<const double>(sorted).last(half));
    const double iqr = q3 - q1;
    // With no spread between the quartiles there are no fences to draw, so the group is not
    // flagged here.
    if (!(iqr > 0.0)) return false;
    const double upperFence = q3 + 1.5 * iqr;
    const double lowerFence = q1 - 1.5 * iqr;
    // The list is sorted, so testing its two ends covers every value.
    return sorted.back() > upperFence || sorted.front() < lowerFence;
}

namespace {

// G1 = m / ((m - 1)(m - 2)) * sum(((x - mean) / s)^3); 0 for a constant group.
double adjustedSkewness(std::span<const double> values) {
    const double m = static_cast<double>(values.size());
    // The divisor (m - 1)(m - 2) is zero for one or two values, so those return early. For 1, 2
    // and 6 the mean is 3, s is about 2.65 and the result about 1.46.
    if (values.size() < 3) return 0.0;
    const std::optional<double> s = DescriptiveStatistics::standardDeviation(values, true);
    if (!s || !(*s > 0.0)) return 0.0;
    const double mean = *DescriptiveStatistics::mean(values);
    double sum = 0.0;
    for (double x : values) sum += std::pow((x - mean) / *s, 3.0);
    return m / ((m - 1.0) * (m - 2.0)) * sum;
}

std::size_t distinctCount(std::span<const double> values) {
    std::vector<double> sorted(values.begin(), values.end());
    // std::unique removes adjacent repeats only, so the copy must be sorted first.
    std::sort(sorted.begin(), sorted.end());
    return static_cast<std::size_t>(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
}

}  // namespace

// One group meeting one of the three tests is enough. Fewer than eight distinct values suggests an
// ordinal scale, and a group with fewer than eight values in all meets that test whatever they
// are.
bool ordinalOrSkewFlag(const std::vector<GroupSummary>& summaries) {
    for (const GroupSummary& summary : summaries) {
        if (summary.n < 3) continue;
        const std::span<const double> values(summary.validValues);
        if (distinctCount(values) < 8 || std::abs(adjustedSkewness(values)) > 2.0 || hasIQRFlag(values))
            return true;
    }
    return false;
}

}  // namespace ComparisonChecks

AnalysisReadiness readiness(const std::string& outcomeName, const std::string& groupName,
                            std::span<const std::string> groupValues,
                            std::span<const std::optional<double>> outcomeValues) {
    // The temporary list of views lives until the call returns, which is as long as it is needed.
    return readiness(outcomeName, groupName, labelViews(groupValues), outcomeValues);
}

AnalysisReadiness readiness(const std::string& /*outcomeName*/, const std::string& /*groupName*/,
                            std::span<const std::string_view> groupValues,
                            std::span<const std::optional<double>> outcomeValues) {
    using Status = AnalysisReadinessStatus;
    const FormedGroups formed = formGroups(groupValues, outcomeValues);
    AnalysisReadiness result;
    result.minimumRequired = "at least two groups with at least two valid outcome values each";
    result.totalRows = formed.pairedRows;
    // validCases covers usable groups alone, so a lone value in an excluded group does not raise
    // it.
    result.validCases = formed.validN();
    result.usableGroups = static_cast<std::int64_t>(formed.usable.size());
    auto add = [&result](Status status, std::string message) {
        result.issues.push_back({status, std::move(message)});
    };
    if (formed.pairedRows == 0) add(Status::blocked, "No paired outcome/group rows are available.");
    if (groupValues.size() != outcomeValues.size())
        add(Status::caution, "Outcome and group columns have different row counts; extra rows were ignored.");
    // With no paired rows this blocks as well, so that case reports two blocking issues.
    if (formed.usable.size() < 2)
        add(Status::blocked, "ANOVA needs at least two groups with two or more valid outcome values.");
    for (const GroupSummary& summary : formed.summaries)
        if (summary.n < 2)
            add(Status::caution, summary.groupLabel + " has fewer than two valid outcome values and will be excluded.");
    // Zero valid cases are left out of this caution, since the blocking issue above already covers
    // them.
    if (result.validCases >= 1 && result.validCases <= 29)
        add(Status::caution, "Total valid N is below 30; treat omnibus and post-hoc results as exploratory.");
    if (formed.missingGroupRows >= 1)
        add(Status::caution,
            std::to_string(formed.missingGroupRows) + " rows have missing group values and will be excluded.");
    // This and the next two checks see usable groups only, so a group that will be excluded cannot
    // trigger them.
    if (ComparisonChecks::missingDataImbalance(formed.usable))
        add(Status::caution, "Missing outcome data are imbalanced across groups.");
    if (ComparisonChecks::unevenGroupSizes(formed.usable)) add(Status::caution, "Group sizes are uneven.");
    if (ComparisonChecks::varianceRatio(formed.usable) > 4.0)
        add(Status::caution, "The largest group variance is more than four times the smallest group variance.");
    result.status = Status::ready;
    // The worst issue sets the status. This relies on the enumerators being declared in rising
    // severity: ready, caution, blocked.
    for (const AnalysisReadinessIssue& issue : result.issues) result.status = std::max(result.status, issue.status);
    return result;
}

// Takes eta and omega squared from the classic ANOVA and epsilon squared from the Kruskal-Wallis
// result; a measure whose test is absent stays unset.
EffectSizeResult effectSizes(const std::optional<ANOVAResult>& classic, const std::optional<ANOVAResult>& kruskal,
                             const ANOVAResult& selected) {
    EffectSizeResult result;
    if (classic) {
        result.etaSquared = classic->etaSquared;
        // Guards the division when all outcomes are equal. Sums of squares of 40 and 60 with 2 and
        // 27 degrees of freedom give a within mean square of 2.22 and omega squared (40 - 4.44) /
        // 102.22, about 0.35.
        if (classic->ssBetween + classic->ssWithin > 0.0) {
            const double msWithin = classic->ssWithin / static_cast<double>(classic->dfWithin);
            // The numerator turns negative when F is below 1, so the estimate is held at 0.
            result.omegaSquared =
                std::max(0.0, (classic->ssBetween - static_cast<double>(classic->dfBetween) * msWithin) /
                                  (classic->ssBetween + classic->ssWithin + msWithin));
        }
    }
    // For the Kruskal-Wallis result, the etaSquared field is the one read as epsilon squared.
    if (kruskal) result.epsilonSquared = kruskal->etaSquared;
    // The wording follows the first measure at hand: eta squared, then epsilon squared, then the
    // selected test's own value. A boundary value takes the larger word, so exactly 0.06 is
    // moderate.
    const double band = result.etaSquared       ? *result.etaSquared
                        : result.epsilonSquared ? *result.epsilonSquared
                                                : selected.etaSquared;
    if (band < 0.01)
        result.interpretation = "The estimated effect appears very small; context matters.";
    else if (band < 0.06)
        result.interpretation = "The estimated effect appears small; context matters.";
    else if (band < 0.14)
        result.interpretation = "The estimated effect appears moderate; context matters.";
    else
        result.interpretation = "The estimated effect appears large by conventional rules of thumb; context still matters.";
    return result;
}

// Takes two lists: summaries names the groups that are too small, while validSummaries feeds the
// counts and checks. The three flags are trusted as passed in; missing-data imbalance and the
// variance ratio are worked out again here.
std::vector<AssumptionWarning> assumptionWarnings(const std::vector<GroupSummary>& summaries,
                                                  const std::vector<GroupSummary>& validSummaries,
                                                  std::int64_t missingGroupRows,
                                                  const std::optional<HomogeneityTestResult>& defaultHomogeneityTest,
                                                  bool variancesUnequal, bool hasUnevenGroups,
                                                  bool hasOrdinalOrSkewFlag) {
    std::vector<AssumptionWarning> warnings;
    auto add = [&warnings](WarningLevel level, std::string message) {
        warnings.push_back({level, std::move(message)});
    };
    if (validSummaries.size() < 2) add(WarningLevel::serious, "Fewer than two valid groups are available.");
    for (const GroupSummary& summary : summaries)
        if (summary.n < 2) add(WarningLevel::serious, summary.groupLabel + " has fewer than two valid outcome values.");
    // Unlike the readiness caution, this one also appears when there are no valid values at all.
    if (validNOf(validSummaries) < 30)
        add(WarningLevel::caution, "Total valid N is below 30; treat results as exploratory.");
    if (hasUnevenGroups) add(WarningLevel::caution, "Group sizes are uneven.");
    if (missingGroupRows >= 1)
        add(WarningLevel::caution,
            std::to_string(missingGroupRows) + " rows were excluded because the group value was missing.");
    if (ComparisonChecks::missingDataImbalance(validSummaries))
        add(WarningLevel::caution, "Missing outcome data are imbalanced across groups.");
    if (ComparisonChecks::varianceRatio(validSummaries) > 4.0)
        add(WarningLevel::caution,
            "The largest group variance is more than four times the smallest group variance.");
    if (variancesUnequal)
        add(WarningLevel::serious,
            (defaultHomogeneityTest ? defaultHomogeneityTest->testName : std::string("Variance")) +
                " test flags unequal variances.");
    if (hasOrdinalOrSkewFlag)
        add(WarningLevel::caution, "Skew or outlier patterns suggest reviewing Kruskal-Wallis as a sensitivity analysis.");
    // Must stay last: it is added only when an earlier check has raised something, so an empty
    // list means no warnings.
    if (!warnings.empty())
        add(WarningLevel::info, "A p-value is available, but assumption warnings should be reported with the result.");
    return warnings;
}

}  // namespace zentra::GroupComparisonEngine
