#pragma once

// One new numeric column derived from existing ones: row aggregates, pair differences and
// ratios, recodes by value lists or bands, reverse coding. Inputs are never changed.

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/model/uuid.h"
#include "core/prep/numeric_column.h"

namespace zentra {

enum class AggregateOp { sum, mean, count, minimum, maximum };
inline constexpr std::array<AggregateOp, 5> allAggregateOps{
    AggregateOp::sum, AggregateOp::mean, AggregateOp::count, AggregateOp::minimum,
    AggregateOp::maximum};
std::string_view rawValue(AggregateOp op);
std::string_view displayName(AggregateOp op);
std::optional<AggregateOp> aggregateOpFromRawValue(std::string_view text);

enum class PairOp { difference, ratio };
inline constexpr std::array<PairOp, 2> allPairOps{PairOp::difference, PairOp::ratio};
std::string_view rawValue(PairOp op);
std::string_view displayName(PairOp op);
std::optional<PairOp> pairOpFromRawValue(std::string_view text);

struct ValueRecodeRule {
    Uuid id = Uuid::random();
    std::vector<double> sources;
    std::optional<double> output;  // absent: the listed values become missing

    bool operator==(const ValueRecodeRule&) const = default;
};

struct RangeRecodeRule {
    Uuid id = Uuid::random();
    double lower = 0;
    double upper = 0;
    bool lowerInclusive = true;
    bool upperInclusive = true;
    std::optional<double> output;

    bool operator==(const RangeRecodeRule&) const = default;
};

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
