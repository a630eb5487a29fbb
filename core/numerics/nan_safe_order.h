#pragma once

// One total order for doubles that every sort and rank in the engine uses.
//
// `std::sort` with `operator<` is undefined behaviour as soon as a NaN is in the range (NaN is
// neither less than, greater than nor equal to anything, so the comparator is not a strict weak
// ordering and the sort may read out of bounds). Here NaN is ordered after every number,
// including +infinity, and all NaNs are equivalent; -0.0 and +0.0 are equivalent as usual.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <vector>

namespace zentra {

// Strict weak ordering: numbers ascending, NaN last.
inline bool nanLastLess(double a, double b) noexcept {
    const bool aNan = std::isnan(a);
    const bool bNan = std::isnan(b);
    if (aNan || bNan) return !aNan && bNan;
    return a < b;
}

struct NanLastLess {
    bool operator()(double a, double b) const noexcept { return nanLastLess(a, b); }
};

// Numbers descending, NaN still last (so "largest first" lists never start with a NaN).
inline bool nanLastGreater(double a, double b) noexcept {
    const bool aNan = std::isnan(a);
    const bool bNan = std::isnan(b);
    if (aNan || bNan) return !aNan && bNan;
    return b < a;
}

// Sorts a range of doubles ascending with NaN last. The NaNs are moved to the end first, so the
// sort itself compares with plain operator< (a strict weak order once no NaN is left), which is
// markedly faster than testing for NaN in every comparison.
template <class RandomIt>
void sortNanLast(RandomIt first, RandomIt last) {
    const RandomIt firstNan = std::partition(first, last, [](double v) { return !std::isnan(v); });
    std::sort(first, firstNan);
}

inline void sortNanLast(std::vector<double>& values) { sortNanLast(values.begin(), values.end()); }

// Sorts records by a double-valued key, ascending with NaN keys last. Stable, so records with
// equal keys keep their input order (deterministic output for reports).
template <class T, class KeyFn>
void stableSortByKeyNanLast(std::vector<T>& items, KeyFn key) {
    std::stable_sort(items.begin(), items.end(),
                     [&key](const T& a, const T& b) { return nanLastLess(key(a), key(b)); });
}

// The non-NaN values, sorted ascending. The usual first step of order statistics.
inline std::vector<double> sortedWithoutNan(std::vector<double> values) {
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }),
                 values.end());
    std::sort(values.begin(), values.end());  // no NaN left, so operator< is a strict weak order
    return values;
}

// Indices that put `values` in ascending order, NaN last; ties keep their input order.
inline std::vector<std::size_t> orderNanLast(const std::vector<double>& values) {
    std::vector<std::size_t> idx(values.size());
    std::iota(idx.begin(), idx.end(), std::size_t{0});
    std::stable_sort(idx.begin(), idx.end(),
                     [&values](std::size_t a, std::size_t b) { return nanLastLess(values[a], values[b]); });
    return idx;
}

// Ranks 1..m of the m non-NaN values, tied values sharing the mean of their ranks (mid-ranks).
// A NaN gets a NaN rank and takes no rank from the others.
inline std::vector<double> midRanks(const std::vector<double>& values) {
    std::vector<double> ranks(values.size(), std::nan(""));
    const std::vector<std::size_t> idx = orderNanLast(values);
    std::size_t i = 0;
    while (i < idx.size() && !std::isnan(values[idx[i]])) {
        std::size_t j = i + 1;
        while (j < idx.size() && !std::isnan(values[idx[j]]) && values[idx[j]] == values[idx[i]]) ++j;
        const double rank = (static_cast<double>(i + 1) + static_cast<double>(j)) / 2.0;
        for (std::size_t k = i; k < j; ++k) ranks[idx[k]] = rank;
        i = j;
    }
    return ranks;
}

}  // namespace zentra
