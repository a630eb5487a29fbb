#pragma once

// One new numeric column derived from existing ones: row aggregates, pair differences and
// ratios, recodes by value lists or bands, reverse coding. Inputs are never changed.

#include <optional>
#include <span>
#include <vector>

#include "core/prep/numeric_column.h"
#include "core/prep/transform_rules.h"

namespace zentra {

namespace DataTransforms {

// As many rows as the longest column; a shorter column is missing past its end. Except for
// count, a row needs at least one present value and minimumCompletion <= present / columns.
NumericColumn rowAggregate(std::span<const NumericColumn> columns, AggregateOp op,
                           double minimumCompletion);
// Missing where either side is missing or past its end; a ratio over zero is missing.
NumericColumn pairCombine(std::span<const std::optional<double>> a,
                          std::span<const std::optional<double>> b, PairOp op);
// The first rule listing a value decides (exact equality); unmatched values are kept or dropped.
NumericColumn recodeValues(std::span<const std::optional<double>> values,
                           std::span<const ValueRecodeRule> rules, bool copyUnmatched);
NumericColumn recodeRanges(std::span<const std::optional<double>> values,
                           std::span<const RangeRecodeRule> rules, bool copyUnmatched);
// minimum + maximum - v inside [minimum, maximum]; missing outside it.
NumericColumn reverseCode(std::span<const std::optional<double>> values, double minimum,
                          double maximum);

}  // namespace DataTransforms
}  // namespace zentra
