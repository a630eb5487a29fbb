#pragma once

// Suspect values in one numeric column (outside a range, outliers) and repeated rows. Nothing
// here changes its input: the flagging calls return reports, clampToMissing a new column.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/prep/numeric_column.h"

namespace zentra {

struct OutOfRangeReport {
    std::int64_t belowCount = 0;
    std::int64_t aboveCount = 0;
    std::int64_t flaggedCount = 0;
    std::vector<std::int64_t> belowIndices;
    std::vector<std::int64_t> aboveIndices;
    std::optional<double> observedMin;
    std::optional<double> observedMax;

    bool operator==(const OutOfRangeReport&) const = default;
};

enum class OutlierMethod { iqr, zScore };

inline constexpr std::array<OutlierMethod, 2> allOutlierMethods{OutlierMethod::iqr,
                                                                OutlierMethod::zScore};
std::string_view rawValue(OutlierMethod method);
std::string_view displayName(OutlierMethod method);
std::optional<OutlierMethod> outlierMethodFromRawValue(std::string_view text);

struct OutlierReport {
    OutlierMethod method = OutlierMethod::iqr;
    std::optional<double> lowerFence;
    std::optional<double> upperFence;
    std::vector<std::int64_t> flaggedIndices;
    std::int64_t flaggedCount = 0;

    bool operator==(const OutlierReport&) const = default;
};

struct DuplicateReport {
    std::int64_t duplicateGroupCount = 0;
    std::int64_t totalDuplicateRows = 0;
    std::vector<std::vector<std::int64_t>> groups;

    bool operator==(const DuplicateReport&) const = default;
};

namespace DataCleaning {

// Bounds are strict: a value equal to a bound is in range. The lower test comes first, so with
// inverted bounds a value below both counts as below only.
OutOfRangeReport outOfRange(std::span<const std::optional<double>> values,
                            std::optional<double> lower, std::optional<double> upper);
NumericColumn clampToMissing(std::span<const std::optional<double>> values,
                             std::optional<double> lower, std::optional<double> upper);

OutlierReport outliers(std::span<const std::optional<double>> values, OutlierMethod method);

// Linear interpolation between order statistics (Hyndman and Fan's type 7).
double percentile(std::vector<double> values, double p);

// A row is a list of cell texts compared exactly (no trimming, no case folding, markers are
// ordinary text). Cells of a key are joined with U+001F.
using TextRow = std::vector<std::string_view>;
DuplicateReport duplicateRows(std::span<const TextRow> rows);
// Key formed from the listed columns in the listed order; a position outside a row gives an
// empty text. No key columns: no groups, rows unread.
DuplicateReport duplicateRows(std::span<const TextRow> rows,
                              std::span<const std::int64_t> keyColumns);

}  // namespace DataCleaning
}  // namespace zentra
