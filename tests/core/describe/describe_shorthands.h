#pragma once
// Shorthands the describe tests share: a missing cell and the three missing-data rules.
#include "core/describe/scale_scores.h"

#include <optional>

namespace zentra::testing {

inline constexpr std::optional<double> NA = std::nullopt;
inline constexpr auto listwise = ReliabilityMissingDataRule::listwiseDeletion;
inline constexpr auto available = ReliabilityMissingDataRule::availableItemMean;
inline constexpr auto threshold = ReliabilityMissingDataRule::excludeIfMissingMoreThanThreshold;

}  // namespace zentra::testing
