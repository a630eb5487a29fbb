#include "core/describe/descriptive_statistics.h"

#include "core/describe/category_text.h"
#include "core/model/missing_value.h"
#include "core/numerics/math_distributions.h"
#include "core/numerics/nan_safe_order.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace zentra::DescriptiveStatistics {
namespace {

std::vector<double> sortedCopy(std::span<const double> values) {
    std::vector<double> copy(values.begin(), values.end());
    sortNanLast(copy);
    return copy;
}

// Sum / n, refined by the mean of the residuals. The refinement makes the mean of a constant
// column exactly that constant (0.1 forty times sums to slightly more than 4), so its deviations
// are exactly 0 and no spread or skewness is conjured from rounding noise.
double accurateMean(std::span<const double> values) {
    const double n = static_cast<double>(values.size());
    double sum = 0.0;
    for (double v : values) sum += v;
    const double m = sum / n;
    if (!std::isfinite(m)) return m;
    double residual = 0.0;
    for (double v : values) residual += v - m;
    return m + residual / n;
}

}  // namespace

double medianOfSorted(std::span<const double> sorted) {
    const std::size_t n = sorted.size();
    const std::size_t k = n / 2;
    if (n % 2 == 1) return sorted[k];
    return (sorted[k - 1] + sorted[k]) * 0.5;
}

namespace {

// medianOfSorted() of values[first, last) as they would stand sorted; reorders that range only.
double medianOfRange(std::span<double> values, std::size_t first, std::size_t last) {
    const auto begin = values.begin() + static_cast<std::ptrdiff_t>(first);
    const auto end = values.begin() + static_cast<std::ptrdiff_t>(last);
    const std::size_t n = last - first;
    const auto middle = begin + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(begin, middle, end);
    const double upper = *middle;
    if (n % 2 == 1) return upper;
    // Every value before the middle is at most the middle one: the largest of them is the
    // order statistic just below it.
    return (*std::max_element(begin, middle) + upper) * 0.5;
}

}  // namespace

MedianAndQuartiles medianAndQuartilesBySelection(std::span<double> values) {
    const std::size_t n = values.size();
    MedianAndQuartiles result;
    result.median = medianOfRange(values, 0, n);
    if (n < 2) return result;
    // The median's selection leaves the lower half's values before the middle and the upper
    // half's after it (for odd n the middle value itself belongs to neither), so each half is
    // selected in on its own.
    const std::size_t h = n / 2;
    result.quartiles = QuartilePair{medianOfRange(values, 0, h), medianOfRange(values, n - h, n)};
    return result;
}

std::optional<double> mean(std::span<const double> values) {
    if (values.empty()) return std::nullopt;
    return accurateMean(values);
}

std::optional<double> median(std::span<const double> values) {
    if (values.empty()) return std::nullopt;
    // The one or two middle order statistics, without sorting the whole copy: the same value a
    // sorted copy gives (NaN last), in linear time, which is what keeps a screen listing the
    // medians of many long columns quick.
    std::vector<double> copy(values.begin(), values.end());
    const std::size_t n = copy.size();
    const std::size_t k = n / 2;
    std::nth_element(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(k), copy.end(), NanLastLess{});
    const double upper = copy[k];
    if (n % 2 == 1) return upper;
    const double lower = *std::max_element(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(k), NanLastLess{});
    return (lower + upper) * 0.5;
}

std::optional<std::vector<double>> mode(std::span<const double> values) {
    if (values.empty()) return std::nullopt;
    // Runs of equal values in a sorted copy count each distinct value; equal runs come out in
    // ascending order, and -0.0 and 0.0 fall into one run as numeric equality asks.
    const std::vector<double> sorted = sortedCopy(values);
    std::size_t best = 0;
    std::vector<double> modes;
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t j = i + 1;
        while (j < sorted.size() && sorted[j] == sorted[i]) ++j;
        const std::size_t run = j - i;
        if (run > best) {
            best = run;
            modes.assign(1, sorted[i]);
        } else if (run == best) {
            modes.push_back(sorted[i]);
        }
        i = j;
    }
    if (best < 2) return std::nullopt;
    return modes;
}

std::optional<double> variance(std::span<const double> values, bool sample) {
    const std::size_t n = values.size();
    if (sample ? n < 2 : n == 0) return std::nullopt;
    const double m = accurateMean(values);
    double s = 0.0;
    for (double v : values) s += (v - m) * (v - m);
    return s / static_cast<double>(sample ? n - 1 : n);
}

std::optional<double> standardDeviation(std::span<const double> values, bool sample) {
    const auto var = variance(values, sample);
    if (!var) return std::nullopt;
    return std::sqrt(*var);
}

std::optional<double> standardError(std::span<const double> values) {
    const auto sd = standardDeviation(values, true);
    if (!sd) return std::nullopt;
    return *sd / std::sqrt(static_cast<double>(values.size()));
}

std::optional<Interval> confidenceIntervalForMean(std::span<const double> values, double confidenceLevel) {
    const std::size_t n = values.size();
    if (n < 2 || !(confidenceLevel > 0.0 && confidenceLevel < 1.0)) return std::nullopt;
    const double m = accurateMean(values);
    const double s = *standardDeviation(values, true);
    const double t = MathDistributions::studentTCritical(1.0 - confidenceLevel, static_cast<double>(n - 1));
    if (!std::isfinite(t)) return std::nullopt;
    const double h = t * s / std::sqrt(static_cast<double>(n));
    return Interval{m - h, m + h};
}

std::optional<QuartilePair> quartiles(std::span<const double> values) {
    const std::size_t n = values.size();
    if (n < 2) return std::nullopt;
    const std::vector<double> sorted = sortedCopy(values);
    const std::size_t h = n / 2;
    const std::span<const double> all(sorted);
    return QuartilePair{medianOfSorted(all.first(h)), medianOfSorted(all.last(h))};
}

std::optional<double> skewness(std::span<const double> values) {
    const std::size_t n = values.size();
    if (n < 3) return std::nullopt;
    const double m = accurateMean(values);
    const auto s = standardDeviation(values, true);
    if (!s || !(*s > 0.0)) return std::nullopt;
    double sum = 0.0;
    for (double v : values) {
        const double z = (v - m) / *s;
        sum += z * z * z;
    }
    const double nd = static_cast<double>(n);
    return nd / ((nd - 1.0) * (nd - 2.0)) * sum;
}

std::vector<FrequencyEntry> frequencyTable(std::span<const std::string> texts) {
    struct Slot {
        std::string key;    // canonical form: equality and order
        std::string shown;  // spelling seen first
        std::int64_t count = 0;
    };
    std::vector<Slot> slots;
    std::unordered_map<std::string, std::size_t> indexByKey;
    for (const std::string& text : texts) {
        if (MissingValue::isMissing(text)) continue;
        std::string key = CategoryText::canonicalKey(text);
        auto [it, inserted] = indexByKey.try_emplace(key, slots.size());
        if (inserted) slots.push_back(Slot{std::move(key), text, 0});
        ++slots[it->second].count;
    }
    std::sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) {
        if (a.count != b.count) return a.count > b.count;
        return a.key < b.key;  // UTF-8 byte order is code-point order
    });
    std::vector<FrequencyEntry> table;
    table.reserve(slots.size());
    for (Slot& s : slots) table.push_back(FrequencyEntry{std::move(s.shown), s.count});
    return table;
}

}  // namespace zentra::DescriptiveStatistics
