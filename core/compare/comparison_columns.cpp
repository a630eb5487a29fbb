/*
 * Reshapes data set columns into the lists the group tests and summaries take. The split by label
 * comes first and keeps missing outcomes as absent entries; from it, one path drops them to get
 * plain numbers for the tests, while the other passes them on so that summaries can count them.
 * Paired columns are read separately, row by row.
 */
#include "core/compare/comparison_columns.h"

#include "core/model/missing_value.h"

#include <algorithm>
#include <unordered_map>

namespace zentra::ComparisonColumns {

std::vector<LabelledOutcomes> splitByLabel(const std::vector<std::optional<double>>& outcome,
                                           const std::vector<std::string_view>& labels) {
    std::vector<LabelledOutcomes> groups;
    std::unordered_map<std::string_view, std::size_t> positionOfLabel;
    const std::size_t rows = std::min(outcome.size(), labels.size());
    for (std::size_t row = 0; row < rows; ++row) {
        const std::string_view label = labels[row];
        if (MissingValue::isMissing(label)) continue;
        // groups.size() is the index a new label is about to get, so it must be read before the
        // push_back; for a known label it is ignored. The keys view the caller's cells, while each
        // group stores its own copy of the label.
        const auto [entry, inserted] = positionOfLabel.try_emplace(label, groups.size());
        if (inserted) groups.push_back({std::string(label), {}});
        groups[entry->second].values.push_back(outcome[row]);
    }
    return groups;
}

std::vector<LabelledOutcomes> splitByLabel(const ImportedDataset& dataset, std::string_view outcomeName,
                                           std::string_view groupName) {
    return splitByLabel(dataset.numericValues(outcomeName), dataset.cellViews(groupName));
}

std::vector<NamedNumericGroup> namedGroups(const std::vector<LabelledOutcomes>& split) {
    std::vector<NamedNumericGroup> groups;
    groups.reserve(split.size());
    for (const LabelledOutcomes& part : split) {
        // A group whose outcomes are all missing stays in the list with no values: B, A, B with 1,
        // absent, 3 gives B {1, 3} and A {}.
        NamedNumericGroup group{part.label, {}};
        group.values.reserve(part.values.size());
        for (const std::optional<double>& value : part.values)
            if (value) group.values.push_back(*value);
        groups.push_back(std::move(group));
    }
    return groups;
}

std::vector<NamedNumericGroup> namedGroups(const ImportedDataset& dataset, std::string_view outcomeName,
                                           std::string_view groupName) {
    return namedGroups(splitByLabel(dataset, outcomeName, groupName));
}

std::vector<GroupSummary> groupSummaries(const std::vector<LabelledOutcomes>& split) {
    std::vector<GroupSummary> summaries;
    summaries.reserve(split.size());
    for (const LabelledOutcomes& part : split) summaries.push_back(GroupSummary::make(part.label, part.values));
    return summaries;
}

std::vector<double> presentValues(const ImportedDataset& dataset, std::string_view name) {
    const auto numbers = dataset.numbers(name);
    // When there are no numbers for the name, the caller gets an empty list, not an error.
    return numbers ? numbers->present() : std::vector<double>();
}

CompletePairs completePairs(const ImportedDataset& dataset, std::string_view beforeName, std::string_view afterName) {
    const std::vector<std::optional<double>> before = dataset.numericValues(beforeName);
    const std::vector<std::optional<double>> after = dataset.numericValues(afterName);
    CompletePairs pairs;
    const std::size_t rows = std::min(before.size(), after.size());
    for (std::size_t row = 0; row < rows; ++row) {
        // Both lists grow together or not at all, which keeps them aligned: 5, absent, 7 against
        // 6, 8, absent leaves the single pair (5, 6).
        if (!before[row] || !after[row]) continue;
        pairs.before.push_back(*before[row]);
        pairs.after.push_back(*after[row]);
    }
    return pairs;
}

}  // namespace zentra::ComparisonColumns
