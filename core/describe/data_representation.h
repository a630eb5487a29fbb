#pragma once

// Can a sample speak for all of its subgroups and for its population? Nonresponse compared
// across the groups of a grouping column, and a column's category shares compared with
// population benchmarks.

#include "core/describe/goodness_of_fit.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zentra {

struct SubgroupMissingnessRow {
    std::string variable;
    // Percent (0 to 100) of each analysed group's rows whose cell is missing, in group order.
    std::vector<double> missingPercentByGroup;
    double overallMissingPercent = 0.0;
    // Largest minus smallest group percentage, in percentage points.
    double spreadPoints = 0.0;

    bool operator==(const SubgroupMissingnessRow&) const = default;
};

struct SubgroupMissingnessResult {
    // Trimmed group labels of at least the minimum size, in ascending text order.
    std::vector<std::string> groups;
    std::vector<std::int64_t> groupSizes;
    // Variables with at least one missing cell in the analysed groups, largest spread first.
    std::vector<SubgroupMissingnessRow> rows;
    // Variables whose spread reaches the flag threshold, in input order.
    std::vector<std::string> flaggedVariables;
    std::vector<std::string> cautions;

    bool operator==(const SubgroupMissingnessResult&) const = default;
};

struct CompositionCategory {
    std::string label;  // trimmed
    std::int64_t observedCount = 0;
    double observedPercent = 0.0;
    // Population share after rescaling the positive benchmarks to 100; 0 without one.
    double benchmarkPercent = 0.0;
    // observedPercent − benchmarkPercent: positive means over-represented in the sample.
    double differencePoints = 0.0;

    bool operator==(const CompositionCategory&) const = default;
};

struct CompositionResult {
    // In ascending text order of the labels.
    std::vector<CompositionCategory> categories;
    // The counts against the rescaled benchmarks; absent when a category has no usable benchmark.
    std::optional<GoodnessOfFitResult> goodnessOfFit;
    std::int64_t n = 0;
    // One sentence per flagged category, or the one sentence that none deviates.
    std::vector<std::string> findings;
    std::vector<std::string> cautions;

    bool operator==(const CompositionResult&) const = default;
};

namespace DataRepresentation {

// Nothing for no columns, names that do not match the columns, an empty grouping column,
// columns of another length than it, or fewer than two groups of at least minimumGroupSize rows.
std::optional<SubgroupMissingnessResult> missingnessByGroup(std::span<const std::vector<std::string>> columns,
                                                            std::span<const std::string> variableNames,
                                                            std::span<const std::string> group,
                                                            double flagThresholdPoints,
                                                            std::int64_t minimumGroupSize);
// The same over views of cells (a data set's columns, read without copying their texts).
std::optional<SubgroupMissingnessResult> missingnessByGroup(std::span<const std::vector<std::string_view>> columns,
                                                            std::span<const std::string> variableNames,
                                                            std::span<const std::string_view> group,
                                                            double flagThresholdPoints,
                                                            std::int64_t minimumGroupSize);

// Values are trimmed; missing-value markers are dropped. A benchmark of 0 or less counts as no
// benchmark, also in the sum the others are rescaled by. Nothing for fewer than 10 values,
// fewer than two categories, or no positive benchmark for any observed category.
// flagThresholdPoints must be finite.
std::optional<CompositionResult> compositionCheck(std::span<const std::string> values,
                                                  const std::map<std::string, double>& benchmarkPercents,
                                                  double flagThresholdPoints);

}  // namespace DataRepresentation
}  // namespace zentra
