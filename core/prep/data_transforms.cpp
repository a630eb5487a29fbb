/*
 * Derives one new numeric column, row by row, from columns, a pair of columns or a single column.
 * Every output starts with all cells missing, and a cell is written only once its row has a
 * result, so skipping a row is what makes it missing. The raw names and their lookups turn the
 * operations into text and back.
 */
#include "core/prep/data_transforms.h"

#include <algorithm>

namespace zentra {

std::string_view rawValue(AggregateOp op) {
    switch (op) {
        case AggregateOp::sum: return "sum";
        case AggregateOp::mean: return "mean";
        case AggregateOp::count: return "count";
        case AggregateOp::minimum: return "minimum";
        case AggregateOp::maximum: return "maximum";
    }
    // Reached only by a value outside the enumerators. Having no default case lets compilers warn
    // when a new operation is not handled.
    return {};
}

std::string_view displayName(AggregateOp op) {
    switch (op) {
        case AggregateOp::sum: return "Sum";
        case AggregateOp::mean: return "Mean";
        case AggregateOp::count: return "Count (non-missing)";
        case AggregateOp::minimum: return "Minimum";
        case AggregateOp::maximum: return "Maximum";
    }
    return {};
}

// Compares with rawValue for each listed operation, so an operation left out of allAggregateOps
// cannot be looked up.
std::optional<AggregateOp> aggregateOpFromRawValue(std::string_view text) {
    for (const auto op : allAggregateOps) {
        if (rawValue(op) == text) return op;
    }
    return std::nullopt;
}

std::string_view rawValue(PairOp op) { return op == PairOp::difference ? "difference" : "ratio"; }

std::string_view displayName(PairOp op) {
    return op == PairOp::difference ? "Difference (A - B)" : "Ratio (A / B)";
}

std::optional<PairOp> pairOpFromRawValue(std::string_view text) {
    for (const auto op : allPairOps) {
        if (rawValue(op) == text) return op;
    }
    return std::nullopt;
}

namespace DataTransforms {

// Gathers all statistics of a row in one pass and then picks the one asked for. With three columns
// holding 4, missing and 8, the completion is 2/3: a minimum of 0.5 gives sum 12 and mean 6, while
// 0.7 leaves the row missing.
NumericColumn rowAggregate(std::span<const NumericColumn> columns, AggregateOp op,
                           double minimumCompletion) {
    std::size_t rowCount = 0;
    for (const auto& column : columns) rowCount = std::max(rowCount, column.size());
    NumericColumn out(rowCount);
    // Counts every column, including those too short to reach the row, so their absence lowers the
    // completion. With no columns there are no rows, and the division never runs.
    const double columnCount = static_cast<double>(columns.size());
    for (std::size_t r = 0; r < rowCount; ++r) {
        std::size_t present = 0;
        double sum = 0;
        double lowest = 0;
        double highest = 0;
        for (const auto& column : columns) {
            if (r >= column.size() || !column[r]) continue;
            const double v = *column[r];
            // The first present value replaces the zero start, which would otherwise win as the
            // minimum of positive values or the maximum of negative ones.
            if (present == 0) {
                lowest = v;
                highest = v;
            } else {
                if (v < lowest) lowest = v;
                if (v > highest) highest = v;
            }
            sum += v;
            ++present;
        }
        // Handled before the completion test, so a row without any values gets 0 and is not
        // missing.
        if (op == AggregateOp::count) {
            out[r] = static_cast<double>(present);
            continue;
        }
        // Written so that a NaN completion fails the test too.
        if (present == 0 || !(minimumCompletion <= static_cast<double>(present) / columnCount)) {
            continue;
        }
        switch (op) {
            case AggregateOp::sum: out[r] = sum; break;
            case AggregateOp::mean: out[r] = sum / static_cast<double>(present); break;
            case AggregateOp::minimum: out[r] = lowest; break;
            case AggregateOp::maximum: out[r] = highest; break;
            // Never taken, because count rows have already left the loop body; it keeps the switch
            // complete.
            case AggregateOp::count: break;
        }
    }
    return out;
}

NumericColumn pairCombine(std::span<const std::optional<double>> a,
                          std::span<const std::optional<double>> b, PairOp op) {
    NumericColumn out(std::max(a.size(), b.size()));
    // Rows beyond the shorter side are not visited and stay missing in the full-length output.
    const std::size_t both = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < both; ++i) {
        if (!a[i] || !b[i]) continue;
        if (op == PairOp::difference) {
            out[i] = *a[i] - *b[i];
        } else if (*b[i] != 0) {
            // Negative zero equals zero, so it is excluded as a divisor too.
            out[i] = *a[i] / *b[i];
        }
    }
    return out;
}

// Rules are tested against the original value and do not chain: with 1 to 2 followed by 2 to 3, a
// 1 becomes 2. NaN equals no source and counts as unmatched, and a missing cell stays missing
// whatever copyUnmatched says.
NumericColumn recodeValues(std::span<const std::optional<double>> values,
                           std::span<const ValueRecodeRule> rules, bool copyUnmatched) {
    NumericColumn out(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values[i]) continue;
        const double v = *values[i];
        const auto rule = std::find_if(rules.begin(), rules.end(), [v](const ValueRecodeRule& r) {
            return std::find(r.sources.begin(), r.sources.end(), v) != r.sources.end();
        });
        if (rule != rules.end()) {
            out[i] = rule->output;
        } else if (copyUnmatched) {
            out[i] = v;
        }
    }
    return out;
}

// The first matching band wins, so where two inclusive bands, 0 to 10 and 10 to 20, share an edge,
// 10 goes to the one listed first. A band whose lower bound exceeds its upper bound matches
// nothing.
NumericColumn recodeRanges(std::span<const std::optional<double>> values,
                           std::span<const RangeRecodeRule> rules, bool copyUnmatched) {
    NumericColumn out(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values[i]) continue;
        const double v = *values[i];
        const auto rule = std::find_if(rules.begin(), rules.end(), [v](const RangeRecodeRule& r) {
            // Each edge has its own inclusive flag, so adjoining bands can share a bound without
            // overlapping.
            const bool aboveLower = r.lowerInclusive ? v >= r.lower : v > r.lower;
            const bool belowUpper = r.upperInclusive ? v <= r.upper : v < r.upper;
            return aboveLower && belowUpper;
        });
        if (rule != rules.end()) {
            out[i] = rule->output;
        } else if (copyUnmatched) {
            out[i] = v;
        }
    }
    return out;
}

// Mirrors a value within the scale: on 1 to 5, a 2 becomes 4 and 3 stays 3. NaN fails the range
// test and turns missing, as does every value when minimum exceeds maximum.
NumericColumn reverseCode(std::span<const std::optional<double>> values, double minimum,
                          double maximum) {
    NumericColumn out(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] && *values[i] >= minimum && *values[i] <= maximum) {
            out[i] = minimum + maximum - *values[i];
        }
    }
    return out;
}

}  // namespace DataTransforms
}  // namespace zentra
