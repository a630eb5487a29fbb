#pragma once

// The choices of the derived-column transforms (data_transforms.h): the row aggregate and pair
// operations and the recode rules. Kept apart from the transforms themselves so that records of
// choices holding them do not depend on the transforms' declarations.

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "core/model/uuid.h"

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

}  // namespace zentra
