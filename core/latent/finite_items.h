#pragma once

// Small helpers shared by the data-reduction analyses.

#include <cstdint>
#include <optional>
#include <vector>

namespace zentra::LatentItems {

inline std::int64_t firstColumnLength(const std::vector<std::vector<std::optional<double>>>& columns) {
    return columns.empty() ? 0 : static_cast<std::int64_t>(columns.front().size());
}

}  // namespace zentra::LatentItems
