#pragma once

// Small helpers shared by the data-reduction analyses.

#include "core/numerics/latent_variable_support.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace zentra::LatentItems {

template <typename Column>
std::int64_t firstColumnLength(const std::vector<Column>& columns) {
    return columns.empty() ? 0 : static_cast<std::int64_t>(LatentVariableSupport::cellCount(columns.front()));
}

}  // namespace zentra::LatentItems
