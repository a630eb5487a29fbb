#include "core/describe/stem_and_leaf.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

namespace zentra::StemAndLeaf {
namespace {

// Exponent e with 10^e <= m < 10^(e+1). log10 alone can land one off near exact powers of ten.
int decimalExponent(double m) {
    int e = static_cast<int>(std::floor(std::log10(m)));
    if (std::pow(10.0, e) > m) --e;
    if (std::pow(10.0, e + 1) <= m) ++e;
    return e;
}

struct Placement {
    long long stem;
    int leaf;
};

// A quotient within a few ulps of a whole number counts as that number: decimal data rarely
// divide exactly in binary (0.47 / 0.01 is just under 47, 0.7 / 0.1 just under 7), and the digit
// written in the data is the one meant.
std::optional<double> nearWhole(double q) {
    const double whole = std::nearbyint(q);
    if (std::fabs(q - whole) <= 4.0 * std::numeric_limits<double>::epsilon() * std::fabs(whole))
        return whole;
    return std::nullopt;
}

// Leaves are cut, not rounded: 12.7 at a leaf unit of 1 is stem 1, leaf 2. The whole leaf units
// in |v| give the leaf digit; a value below zero lies in the row floor(v / u), so negative rows,
// like the others, hold [s, s + 1) stems.
Placement place(double v, double leafUnit) {
    const double q = std::fabs(v) / leafUnit;
    const std::optional<double> whole = nearWhole(q);
    const auto k = static_cast<long long>(whole ? *whole : std::floor(q));
    const int leaf = static_cast<int>(k % 10);
    if (!(v < 0.0)) return {k / 10, leaf};
    const bool onStem = whole && k % 10 == 0;
    return {onStem ? -(k / 10) : -(k / 10) - 1, leaf};
}

}  // namespace

std::optional<StemAndLeafPlot> plot(const std::vector<double>& values) {
    std::vector<double> finite;
    finite.reserve(values.size());
    for (double v : values)
        if (std::isfinite(v)) finite.push_back(v);
    if (finite.size() < 2) return std::nullopt;

    const auto [loIt, hiIt] = std::minmax_element(finite.begin(), finite.end());
    const double lo = *loIt;
    const double hi = *hiIt;
    if (!(hi > lo)) return std::nullopt;

    // Unit from the largest magnitude, widened until the span covers at most 16 stems. The span
    // is taken as hi/u - lo/u so that data near the limits of double cannot overflow it.
    const double m = std::max(std::fabs(lo), std::fabs(hi));
    int exponent = decimalExponent(m);
    double unit = std::pow(10.0, exponent);
    while (hi / unit - lo / unit > 16.0) {
        ++exponent;
        unit = std::pow(10.0, exponent);
    }
    const double leafUnit = unit / 10.0;
    if (!std::isfinite(unit) || !(leafUnit > 0.0) || !std::isfinite(leafUnit)) return std::nullopt;

    std::map<long long, std::vector<int>> leavesByStem;
    for (double v : finite) {
        const Placement p = place(v, leafUnit);
        leavesByStem[p.stem].push_back(p.leaf);
    }

    StemAndLeafPlot result;
    result.stemUnit = unit;
    result.leafUnit = leafUnit;
    result.n = finite.size();
    // Rows run over the stems of the smallest and largest value by the same rule that placed
    // them, so a value within an ulp of a stem boundary still has its row.
    const long long firstStem = leavesByStem.begin()->first;
    const long long lastStem = leavesByStem.rbegin()->first;
    for (long long s = firstStem; s <= lastStem; ++s) {
        StemAndLeafRow row;
        row.stem = s;
        if (auto it = leavesByStem.find(s); it != leavesByStem.end()) {
            row.leaves = std::move(it->second);
            std::sort(row.leaves.begin(), row.leaves.end());
        }
        result.rows.push_back(std::move(row));
    }
    return result;
}

std::optional<StemAndLeafPlot> plot(const std::vector<std::optional<double>>& column) {
    std::vector<double> present;
    present.reserve(column.size());
    for (const auto& v : column)
        if (v) present.push_back(*v);
    return plot(present);
}

}  // namespace zentra::StemAndLeaf
