#pragma once

// The inputs of the group comparisons, read from a data set's columns: an outcome column split
// by the labels of a grouping column, and two columns as complete pairs.

#include "core/compare/group_comparison_records.h"
#include "core/compare/group_comparison_tests.h"
#include "core/model/imported_dataset.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentra::ComparisonColumns {

// One group's outcome cells, absent entries being missing values.
struct LabelledOutcomes {
    std::string label;
    std::vector<std::optional<double>> values;

    bool operator==(const LabelledOutcomes&) const = default;
};

// The outcome split by label, rows paired up to the shorter list. A row whose label is a
// missing marker is left out; every other label is used exactly as given, and the groups come in
// order of first appearance.
std::vector<LabelledOutcomes> splitByLabel(const std::vector<std::optional<double>>& outcome,
                                           const std::vector<std::string_view>& labels);
std::vector<LabelledOutcomes> splitByLabel(const ImportedDataset& dataset, std::string_view outcomeName,
                                           std::string_view groupName);

// The present outcome values of each group, ready for the tests.
std::vector<NamedNumericGroup> namedGroups(const std::vector<LabelledOutcomes>& split);
std::vector<NamedNumericGroup> namedGroups(const ImportedDataset& dataset, std::string_view outcomeName,
                                           std::string_view groupName);
// One summary per group, with its missing outcome count.
std::vector<GroupSummary> groupSummaries(const std::vector<LabelledOutcomes>& split);

// The present values of one numeric column, in row order.
std::vector<double> presentValues(const ImportedDataset& dataset, std::string_view name);

// The rows where both columns hold a number, as two aligned lists.
struct CompletePairs {
    std::vector<double> before;
    std::vector<double> after;

    bool operator==(const CompletePairs&) const = default;
};
CompletePairs completePairs(const ImportedDataset& dataset, std::string_view beforeName, std::string_view afterName);

}  // namespace zentra::ComparisonColumns
