#pragma once

// The data-reduction analyses treat a value that is not finite as a missing cell: it would turn
// every mean, correlation and ordering it touches into nonsense.

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace zentra::LatentItems {

inline std::vector<std::vector<std::optional<double>>> finiteOnly(
    const std::vector<std::vector<std::optional<double>>>& columns) {
    auto out = columns;
    for (auto& column : out) {
        for (auto& cell : column) {
            if (cell && !std::isfinite(*cell)) cell.reset();
        }
    }
    return out;
}

inline std::int64_t firstColumnLength(const std::vector<std::vector<std::optional<double>>>& columns) {
    return columns.empty() ? 0 : static_cast<std::int64_t>(columns.front().size());
}

}  // namespace zentra::LatentItems
