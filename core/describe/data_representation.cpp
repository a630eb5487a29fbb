/*
 * Measures how well a sample stands for its subgroups and its population, and words the results as
 * sentences. Both analyses start from groupTrimmed(), which turns a column of texts into labelled
 * lists of row indexes, with missing cells left out. The subgroup analysis uses those indexes to
 * address the other columns, so these must be as long as the grouping column. The composition
 * analysis takes the list lengths as observed counts, rescales the benchmarks to shares that sum
 * to 1 and passes both on to a chi-square test. Input that cannot support a comparison gives
 * nullopt.
 */
#include "core/describe/data_representation.h"

#include "core/describe/category_text.h"
#include "core/model/missing_value.h"
#include "core/model/text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <unordered_map>

namespace zentra::DataRepresentation {
namespace {

std::string joinedLabels(const std::vector<std::string>& labels) {
    std::string out;
    for (std::size_t i = 0; i < labels.size(); ++i) out += (i ? ", " : "") + labels[i];
    return out;
}

// Halves round away from zero, so 2.5 is shown as 3. The cast needs a value within the int64
// range, which differences between percentages meet.
std::string roundedPoints(double value) { return Text::formatInteger(static_cast<std::int64_t>(std::round(value))); }

// Distinct trimmed, non-missing labels in ascending text order, with the rows of each.
struct TrimmedGroups {
    // The two vectors are parallel: rows[k] holds the ascending row indexes of labels[k] and has
    // at least one entry.
    std::vector<std::string> labels;
    std::vector<std::vector<std::size_t>> rows;
};

// Groups are numbered in the order they are first met, then put in key order through a sorted list
// of indexes. For the cells " B", "A", "B " the first pass gives B rows {0, 2} and A row {1}; the
// result lists A first.
template <class Cell>
TrimmedGroups groupTrimmed(std::span<const Cell> texts) {
    std::unordered_map<std::string, std::size_t> indexByKey;
    TrimmedGroups found;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string_view trimmed = Text::trimmedView(texts[i]);
        if (MissingValue::isMissing(trimmed)) continue;
        // The current number of labels is the index a new key would get. For a known key
        // try_emplace changes nothing, and slot->second is the index given earlier.
        auto [slot, inserted] = indexByKey.try_emplace(CategoryText::canonicalKey(trimmed), found.labels.size());
        if (inserted) {
            // The spelling met first becomes the label; later canonically equal spellings just add
            // their rows.
            found.labels.emplace_back(trimmed);
            found.rows.emplace_back();
        }
        found.rows[slot->second].push_back(i);
    }
    // Sorting indexes instead of the labels themselves keeps each label together with its rows.
    std::vector<std::size_t> order(found.labels.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Keys are computed once here because the comparison would otherwise rebuild them many times.
    // They are distinct, one per group, so the unstable sort still has one possible outcome.
    std::vector<std::string> keys;
    keys.reserve(found.labels.size());
    for (const std::string& label : found.labels) keys.push_back(CategoryText::canonicalKey(label));
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    TrimmedGroups sorted;
    for (std::size_t k : order) {
        sorted.labels.push_back(std::move(found.labels[k]));
        sorted.rows.push_back(std::move(found.rows[k]));
    }
    return sorted;
}

}  // namespace

namespace {

// Works variable by variable over the same list of analysed groups, so position g means the same
// group in groups, groupSizes and every row's percentages.
template <class Cell>
std::optional<SubgroupMissingnessResult> missingnessByGroupOf(std::span<const std::vector<Cell>> columns,
                                                              std::span<const std::string> variableNames,
                                                              std::span<const Cell> group,
                                                              double flagThresholdPoints,
                                                              std::int64_t minimumGroupSize) {
    if (columns.empty() || variableNames.size() != columns.size() || group.empty()) return std::nullopt;
    // Row indexes found in the grouping column are used below to index each column without a
    // further check.
    for (const auto& column : columns)
        if (column.size() != group.size()) return std::nullopt;

    TrimmedGroups all = groupTrimmed(group);
    SubgroupMissingnessResult result;
    std::vector<std::vector<std::size_t>> analysedRows;
    std::vector<std::string> excluded;
    for (std::size_t g = 0; g < all.labels.size(); ++g) {
        // Small groups leave the analysis altogether: their rows count neither towards the spread
        // nor towards the overall percentage. The groups kept have at least one row even with a
        // minimum of 0, so the division by rows.size() below is defined.
        if (static_cast<std::int64_t>(all.rows[g].size()) < minimumGroupSize) {
            excluded.push_back(all.labels[g]);
            continue;
        }
        result.groups.push_back(all.labels[g]);
        result.groupSizes.push_back(static_cast<std::int64_t>(all.rows[g].size()));
        // The index list is moved out last, after its size has been read.
        analysedRows.push_back(std::move(all.rows[g]));
    }
    if (result.groups.size() < 2) return std::nullopt;

    for (std::size_t v = 0; v < columns.size(); ++v) {
        SubgroupMissingnessRow row;
        std::int64_t totalMissing = 0, totalRows = 0;
        for (const auto& rows : analysedRows) {
            std::int64_t missing = 0;
            for (std::size_t i : rows) missing += MissingValue::isMissing(columns[v][i]) ? 1 : 0;
            row.missingPercentByGroup.push_back(static_cast<double>(missing) * 100.0 / static_cast<double>(rows.size()));
            totalMissing += missing;
            totalRows += static_cast<std::int64_t>(rows.size());
        }
        // A variable complete in all analysed groups gets no row, and so cannot be flagged even
        // with a threshold of 0.
        if (totalMissing < 1) continue;
        row.variable = variableNames[v];
        // Pooled over rows, not averaged over groups. With 5 of 10 missing in one group and 9 of
        // 90 in another, the groups have 50% and 10%, the spread is 40 points and the overall
        // figure is 14 of 100, or 14%.
        row.overallMissingPercent =
            static_cast<double>(totalMissing) * 100.0 / static_cast<double>(std::max<std::int64_t>(totalRows, 1));
        const auto [low, high] = std::minmax_element(row.missingPercentByGroup.begin(), row.missingPercentByGroup.end());
        row.spreadPoints = *high - *low;
        // A spread equal to the threshold is flagged. The name is copied here, before the row is
        // moved into the result.
        if (flagThresholdPoints <= row.spreadPoints) result.flaggedVariables.push_back(row.variable);
        result.rows.push_back(std::move(row));
    }
    // Stability keeps variables of equal spread in input order.
    std::stable_sort(result.rows.begin(), result.rows.end(),
                     [](const SubgroupMissingnessRow& a, const SubgroupMissingnessRow& b) {
                         return a.spreadPoints > b.spreadPoints;
                     });

    if (!excluded.empty())
        result.cautions.push_back("Excluded group" + std::string(excluded.size() == 1 ? "" : "s") + " with fewer than " +
                                  Text::formatInteger(minimumGroupSize) + " cases: " + joinedLabels(excluded) +
                                  ". Percentages that small are noise, not signal.");
    for (const std::string& name : result.flaggedVariables) {
        // The sort has changed the row positions, so the row is looked up by name. A name is
        // flagged just when its row is stored, so the search finds one.
        const auto row = std::find_if(result.rows.begin(), result.rows.end(),
                                      [&](const SubgroupMissingnessRow& r) { return r.variable == name; });
        // On a tie max_element gives the first maximum, so the group that comes first in label
        // order is named.
        const auto highest = std::max_element(row->missingPercentByGroup.begin(), row->missingPercentByGroup.end());
        // The offset in the percentages is also the index in result.groups.
        const std::string& highestGroup =
            result.groups[static_cast<std::size_t>(highest - row->missingPercentByGroup.begin())];
        result.cautions.push_back("Nonresponse on " + name + " differs by group (spread " +
                                  roundedPoints(row->spreadPoints) + " points; highest in " + highestGroup +
                                  "). Results on this variable may not represent all groups equally.");
    }
    return result;
}

}  // namespace

std::optional<SubgroupMissingnessResult> missingnessByGroup(std::span<const std::vector<std::string>> columns,
                                                            std::span<const std::string> variableNames,
                                                            std::span<const std::string> group,
                                                            double flagThresholdPoints,
                                                            std::int64_t minimumGroupSize) {
    return missingnessByGroupOf(columns, variableNames, group, flagThresholdPoints, minimumGroupSize);
}

std::optional<SubgroupMissingnessResult> missingnessByGroup(std::span<const std::vector<std::string_view>> columns,
                                                            std::span<const std::string> variableNames,
                                                            std::span<const std::string_view> group,
                                                            double flagThresholdPoints,
                                                            std::int64_t minimumGroupSize) {
    return missingnessByGroupOf(columns, variableNames, group, flagThresholdPoints, minimumGroupSize);
}

// Benchmarks are matched to the observed categories by canonical key; a benchmark whose category
// does not occur in the sample is left out of the sum and the test.
std::optional<CompositionResult> compositionCheck(std::span<const std::string> values,
                                                  const std::map<std::string, double>& benchmarkPercents,
                                                  double flagThresholdPoints) {
    // The threshold is compared with differences and also printed, and neither works with NaN or
    // infinity.
    if (!std::isfinite(flagThresholdPoints)) return std::nullopt;
    const TrimmedGroups groups = groupTrimmed(values);
    std::int64_t n = 0;
    for (const auto& rows : groups.rows) n += static_cast<std::int64_t>(rows.size());
    if (n < 10 || groups.labels.size() < 2) return std::nullopt;

    // emplace keeps an existing entry, so if two benchmark labels share a canonical key, the first
    // in map order counts.
    std::unordered_map<std::string, double> benchmarkByKey;
    for (const auto& [label, percent] : benchmarkPercents)
        benchmarkByKey.emplace(CategoryText::canonicalKey(label), percent);

    CompositionResult result;
    result.n = n;
    std::vector<double> benchmarks;
    std::vector<std::string> withoutBenchmark;
    // Kept apart so that these cautions follow the general one about missing benchmarks. A
    // category with a negative benchmark is named in both.
    std::vector<std::string> negativeCautions;
    double sum = 0.0;
    for (const std::string& label : groups.labels) {
        const auto found = benchmarkByKey.find(CategoryText::canonicalKey(label));
        const double given = found == benchmarkByKey.end() ? 0.0 : found->second;
        // A benchmark that is not a positive number is no benchmark: it must not shrink the sum
        // the others are rescaled by.
        const double usable = given > 0.0 && std::isfinite(given) ? given : 0.0;
        if (usable <= 0.0) withoutBenchmark.push_back(label);
        if (given < 0.0)
            negativeCautions.push_back("The population percentage entered for " + label + " is " +
                                       Text::formatFixed(given, 1) + "%; a benchmark must be a positive percentage.");
        // Stored for every label, with 0 for no usable benchmark, so that benchmarks[k] belongs to
        // groups.labels[k].
        benchmarks.push_back(usable);
        sum += usable;
    }
    if (!withoutBenchmark.empty())
        result.cautions.push_back("No population percentage supplied for: " + joinedLabels(withoutBenchmark) +
                                  ". Enter benchmarks for every category to make the comparison meaningful.");
    result.cautions.insert(result.cautions.end(), negativeCautions.begin(), negativeCautions.end());
    // Nothing is left to compare with, and the division by sum below would be by zero. The
    // cautions gathered so far are dropped with the result.
    if (!(sum > 0.0)) return std::nullopt;
    // The tolerance governs the caution, not the rescaling: 33.3 three times sums to 99.9 and is
    // rescaled silently, while 60 and 45 sum to 105 and are reported.
    if (std::abs(sum - 100.0) > 2.0)
        result.cautions.push_back("Benchmarks sum to " + Text::formatFixed(sum, 1) +
                                  "%; they were rescaled to 100% for the test.");

    std::map<std::string, double> shares;
    for (std::size_t k = 0; k < groups.labels.size(); ++k) {
        // Benchmarks of 30 and 30 both become a share of 0.5, or 50%. A category with 12 of 20
        // values is then observed at 60% and differs by +10 points.
        const double share = benchmarks[k] / sum;
        shares[groups.labels[k]] = share;
        CompositionCategory category;
        category.label = groups.labels[k];
        category.observedCount = static_cast<std::int64_t>(groups.rows[k].size());
        category.observedPercent = static_cast<double>(category.observedCount) * 100.0 / static_cast<double>(n);
        category.benchmarkPercent = share * 100.0;
        category.differencePoints = category.observedPercent - category.benchmarkPercent;
        const double distance = std::abs(category.differencePoints);
        // A category without a benchmark has no population share to deviate from, so it yields no
        // finding. The plural follows the rounding: 1.4 reads "1 point" and 1.5 reads "2 points".
        if (flagThresholdPoints <= distance && category.benchmarkPercent > 0.0)
            result.findings.push_back(category.label + " is " +
                                      (category.differencePoints > 0.0 ? "over-represented" : "under-represented") +
                                      " by " + roundedPoints(distance) + " point" + (distance >= 1.5 ? "s" : "") +
                                      " (sample " + Text::formatFixed(category.observedPercent, 1) + "%, population " +
                                      Text::formatFixed(category.benchmarkPercent, 1) + "%).");
        result.categories.push_back(std::move(category));
    }

    // Applies the same trimming and missing test as groupTrimmed(), so the test sees exactly the n
    // values counted above.
    std::vector<std::string> kept;
    kept.reserve(static_cast<std::size_t>(n));
    for (const std::string& value : values) {
        const std::string_view trimmed = Text::trimmedView(value);
        if (!MissingValue::isMissing(trimmed)) kept.emplace_back(trimmed);
    }
    result.goodnessOfFit = GoodnessOfFit::chiSquare(std::span<const std::string>(kept), shares);

    if (result.findings.empty()) {
        // A double beyond the int64 range, about 9.22e18, cannot be cast with a defined result, so
        // larger thresholds are formatted as floating point without decimals.
        const double whole = std::trunc(flagThresholdPoints);
        const std::string number =
            std::abs(whole) < 9.2e18 ? Text::formatInteger(static_cast<std::int64_t>(whole)) : Text::formatFixed(whole, 0);
        result.findings.push_back("No category deviates from its population benchmark by " + number +
                                  " points or more.");
    }
    return result;
}

}  // namespace zentra::DataRepresentation
