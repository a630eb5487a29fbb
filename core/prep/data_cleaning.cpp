/*
 * Screens a numeric column for values beyond given bounds or far from the rest, and finds repeated
 * rows of text. Reports refer to cells and rows by zero-based position in the caller's input, so
 * missing cells are skipped but still take up a position. The two range calls share one
 * classifier, and the two duplicate calls share one grouping routine and differ only in the key
 * they build. Outlier fences come either from interpolated percentiles or from the mean and sample
 * deviation. Nothing is kept between calls.
 */
#include "core/prep/data_cleaning.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <unordered_map>

#include "core/numerics/nan_safe_order.h"

namespace zentra {

std::string_view rawValue(OutlierMethod method) {
    return method == OutlierMethod::iqr ? "iqr" : "zScore";
}

std::string_view displayName(OutlierMethod method) {
    return method == OutlierMethod::iqr ? "Tukey IQR (1.5 x IQR fences)" : "Z-score (|z| > 3)";
}

// Searches the method list through rawValue, so both directions share one spelling. The match is
// exact: "zScore" is found, while "zscore" gives nullopt.
std::optional<OutlierMethod> outlierMethodFromRawValue(std::string_view text) {
    for (const auto method : allOutlierMethods) {
        if (rawValue(method) == text) return method;
    }
    return std::nullopt;
}

namespace DataCleaning {
namespace {

enum class RangeSide { inside, below, above };

// An absent bound switches its test off. NaN fails both comparisons and so counts as inside.
RangeSide rangeSide(double v, std::optional<double> lower, std::optional<double> upper) {
    if (lower && v < *lower) return RangeSide::below;
    if (upper && v > *upper) return RangeSide::above;
    return RangeSide::inside;
}

// Collects the row positions for each key, then reports the keys held by at least two rows. Keys
// a, b, a, b, a give the groups {0, 2, 4} and {1, 3}, with 3 duplicate rows in total.
DuplicateReport groupByKey(std::size_t rowCount,
                           const std::function<std::string(std::size_t)>& key) {
    std::unordered_map<std::string, std::vector<std::int64_t>> positions;
    // Remembers the order in which keys first appear, because iterating the unordered map would
    // give the groups in an unspecified order.
    std::vector<const std::vector<std::int64_t>*> firstSeen;
    for (std::size_t i = 0; i < rowCount; ++i) {
        auto [it, inserted] = positions.try_emplace(key(i));
        it->second.push_back(static_cast<std::int64_t>(i));
        // Node-based map: the list's address is stable across later insertions.
        if (inserted) firstSeen.push_back(&it->second);
    }
    DuplicateReport report;
    for (const auto* group : firstSeen) {
        if (group->size() < 2) continue;
        report.groups.push_back(*group);
        // The first row of a group counts as the original, so a group of three adds 2.
        report.totalDuplicateRows += static_cast<std::int64_t>(group->size()) - 1;
    }
    report.duplicateGroupCount = static_cast<std::int64_t>(report.groups.size());
    return report;
}

// Marks the cell boundaries inside a key: without it the rows ("ab", "c") and ("a", "bc") would
// both become "abc".
constexpr char kUnitSeparator = '\x1f';

}  // namespace

OutOfRangeReport outOfRange(std::span<const std::optional<double>> values,
                            std::optional<double> lower, std::optional<double> upper) {
    OutOfRangeReport report;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values[i]) continue;
        const double v = *values[i];
        // Minimum and maximum cover flagged values too, and stay empty when no cell is present.
        if (!report.observedMin || v < *report.observedMin) report.observedMin = v;
        if (!report.observedMax || v > *report.observedMax) report.observedMax = v;
        switch (rangeSide(v, lower, upper)) {
            case RangeSide::below: report.belowIndices.push_back(static_cast<std::int64_t>(i)); break;
            case RangeSide::above: report.aboveIndices.push_back(static_cast<std::int64_t>(i)); break;
            case RangeSide::inside: break;
        }
    }
    report.belowCount = static_cast<std::int64_t>(report.belowIndices.size());
    report.aboveCount = static_cast<std::int64_t>(report.aboveIndices.size());
    report.flaggedCount = report.belowCount + report.aboveCount;
    return report;
}

// Blanks out-of-range cells instead of moving them to the nearest bound: with bounds 1 and 5, the
// values 0, 3, 6 become missing, 3, missing. Length and positions are kept.
NumericColumn clampToMissing(std::span<const std::optional<double>> values,
                             std::optional<double> lower, std::optional<double> upper) {
    NumericColumn out(values.begin(), values.end());
    for (auto& cell : out) {
        if (cell && rangeSide(*cell, lower, upper) != RangeSide::inside) cell.reset();
    }
    return out;
}

// Needs p between 0 and 1, since p is scaled to an index into the sorted copy. For 1, 2, 3, 4 and
// p = 0.25, h is 0.75 and the result is 1 + 0.75 * (2 - 1) = 1.75.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) return std::nan("");
    sortNanLast(values);
    if (values.size() == 1) return values.front();
    const double h = p * static_cast<double>(values.size() - 1);
    const auto lo = static_cast<std::size_t>(std::floor(h));
    // A whole h makes hi equal to lo, so p = 1 stays on the last element.
    const auto hi = static_cast<std::size_t>(std::ceil(h));
    return values[lo] + (h - static_cast<double>(lo)) * (values[hi] - values[lo]);
}

OutlierReport outliers(std::span<const std::optional<double>> values, OutlierMethod method) {
    OutlierReport report;
    report.method = method;
    std::vector<double> present;
    // Runs parallel to present and maps each kept value back to its place in the input.
    std::vector<std::int64_t> positions;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values[i]) continue;
        present.push_back(*values[i]);
        positions.push_back(static_cast<std::int64_t>(i));
    }
    double lower = 0;
    double upper = 0;
    if (method == OutlierMethod::iqr) {
        // An early return leaves both fences empty, which tells "not computed" apart from "nothing
        // flagged".
        if (present.size() < 4) return report;
        const double q1 = percentile(present, 0.25);
        const double q3 = percentile(present, 0.75);
        const double iqr = q3 - q1;
        // For 1, 2, 3, 4, 100 the quartiles are 2 and 4, so the fences are -1 and 7 and only 100
        // is flagged.
        lower = q1 - 1.5 * iqr;
        upper = q3 + 1.5 * iqr;
        for (std::size_t i = 0; i < present.size(); ++i) {
            if (present[i] < lower || present[i] > upper) report.flaggedIndices.push_back(positions[i]);
        }
    } else {
        if (present.size() < 2) return report;
        const double n = static_cast<double>(present.size());
        double sum = 0;
        for (const double v : present) sum += v;
        const double mean = sum / n;
        double squares = 0;
        for (const double v : present) squares += (v - mean) * (v - mean);
        const double variance = squares / (n - 1);
        // Stops on zero spread, which would divide by zero below, and on a NaN variance.
        if (!(variance > 0)) return report;
        const double s = std::sqrt(variance);
        for (std::size_t i = 0; i < present.size(); ++i) {
            // With the n - 1 deviation, |z| cannot exceed (n - 1) / sqrt(n): about 2.85 for 10
            // values and 3.02 for 11, so shorter columns get fences but no flags.
            if (std::abs((present[i] - mean) / s) > 3) report.flaggedIndices.push_back(positions[i]);
        }
        lower = mean - 3 * s;
        upper = mean + 3 * s;
    }
    report.lowerFence = lower;
    report.upperFence = upper;
    report.flaggedCount = static_cast<std::int64_t>(report.flaggedIndices.size());
    return report;
}

DuplicateReport duplicateRows(std::span<const TextRow> rows) {
    return groupByKey(rows.size(), [&](std::size_t i) {
        std::string key;
        const auto& row = rows[i];
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0) key.push_back(kUnitSeparator);
            key.append(row[c]);
        }
        return key;
    });
}

DuplicateReport duplicateRows(std::span<const TextRow> rows,
                              std::span<const std::int64_t> keyColumns) {
    // Without this return every row would get the same empty key and all would form one group.
    if (keyColumns.empty()) return {};
    return groupByKey(rows.size(), [&](std::size_t i) {
        std::string key;
        const auto& row = rows[i];
        for (std::size_t c = 0; c < keyColumns.size(); ++c) {
            if (c > 0) key.push_back(kUnitSeparator);
            const auto column = keyColumns[c];
            // Tested while still signed, because a negative position would turn into a huge index
            // after the cast.
            if (column >= 0 && column < static_cast<std::int64_t>(row.size())) {
                key.append(row[static_cast<std::size_t>(column)]);
            }
        }
        return key;
    });
}

}  // namespace DataCleaning
}  // namespace zentra
