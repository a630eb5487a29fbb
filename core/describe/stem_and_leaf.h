#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace zentra {

// One row of a stem-and-leaf display. For a stem s >= 0 a leaf d stands for s * stemUnit +
// d * leafUnit. A negative stem s holds the values in [s * stemUnit, (s + 1) * stemUnit) and its
// leaves are the digits of |v| at the leaf unit's place, so a display reads them with the sign
// written in front (row -1 with leaf 3 is -0.3 when the stem unit is 1; -1.0 itself is leaf 0).
struct StemAndLeafRow {
    long long stem = 0;
    std::vector<int> leaves;  // digits 0..9, ascending; empty when no value falls on the stem

    bool operator==(const StemAndLeafRow&) const = default;
};

struct StemAndLeafPlot {
    std::vector<StemAndLeafRow> rows;  // ascending by stem, contiguous
    double stemUnit = 1.0;             // a power of ten
    double leafUnit = 0.1;             // stemUnit / 10
    std::size_t n = 0;                 // finite values plotted

    bool operator==(const StemAndLeafPlot&) const = default;
};

namespace StemAndLeaf {

// Nothing when fewer than two finite values remain or all of them are equal.
std::optional<StemAndLeafPlot> plot(const std::vector<double>& values);

// Drops the missing entries (keeping the order of the rest) and plots what is left.
std::optional<StemAndLeafPlot> plot(const std::vector<std::optional<double>>& column);

}  // namespace StemAndLeaf

}  // namespace zentra
