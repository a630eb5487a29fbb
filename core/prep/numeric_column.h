#pragma once

// The column form every preparation routine reads and writes: one optional number per row, an
// absent entry being a missing cell. It is what the data set's numeric view hands out, so a
// caller passes a column without converting it.

#include <optional>
#include <vector>

namespace zentra {

using NumericColumn = std::vector<std::optional<double>>;

}  // namespace zentra
