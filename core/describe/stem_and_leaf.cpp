#include "core/describe/stem_and_leaf.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace zentra::StemAndLeaf {
namespace {

// floor(a / b) for b > 0, for negative a too.
long long floorDiv(long long a, long long b) {
    long long q = a / b;
    if ((a % b != 0) && (a < 0)) --q;
    return q;
}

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

// Each value is turned into a whole number of leaf units once; the stem and the leaf both come
// from that integer. Taking them from two separate floating-point quotients misplaces values such
// as 0.47 (0.47 / 0.01 is just under 47) and 0.7 (0.7 / 0.1 is just under 7).
Placement place(double v, double leafUnit) {
    const long long k = std::llround(v / leafUnit);
    const long long magnitude = k < 0 ? -k : k;
    if (v < 0.0 && k == 0) return {-1, 0};  // rounds to zero but is still below zero
    return {floorDiv(k, 10), static_cast<int>(magnitude % 10)};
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
    // Rows run over the stems of the smallest and largest value by the same integer rule, so a
    // value that rounds up to the next stem still has its row.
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
