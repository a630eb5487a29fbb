#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zentra {

// Single-column statistics that most analyses stand on. The numeric functions take only the
// observations: missing entries are the caller's to remove, and every element counts. Nothing
// here changes its argument (sorting works on a copy). A statistic the input cannot support is
// returned as no value, never as zero or NaN.
namespace DescriptiveStatistics {

struct Interval {
    double lower = 0.0;
    double upper = 0.0;
    bool operator==(const Interval&) const = default;
};

struct QuartilePair {
    double q1 = 0.0;
    double q3 = 0.0;
    bool operator==(const QuartilePair&) const = default;
};

struct FrequencyEntry {
    std::string value;
    std::int64_t count = 0;
    bool operator==(const FrequencyEntry&) const = default;
};

std::optional<double> mean(std::span<const double> values);
std::optional<double> median(std::span<const double> values);
// Every value occurring most often (at least twice), ascending.
std::optional<std::vector<double>> mode(std::span<const double> values);
// `sample` true: n - 1 denominator (needs n >= 2); false: n denominator (needs n >= 1).
std::optional<double> variance(std::span<const double> values, bool sample);
std::optional<double> standardDeviation(std::span<const double> values, bool sample);
std::optional<double> standardError(std::span<const double> values);
// Student t interval of the mean on n - 1 degrees of freedom.
std::optional<Interval> confidenceIntervalForMean(std::span<const double> values, double confidenceLevel);
// Medians of the lower and upper halves; for odd n the middle value belongs to neither half.
std::optional<QuartilePair> quartiles(std::span<const double> values);
// Adjusted Fisher-Pearson standardized third moment.
std::optional<double> skewness(std::span<const double> values);

// Counts of the distinct non-missing texts, most frequent first, equal counts in code-point
// order. Missing markers are skipped; other texts are counted exactly as given (no trimming, case
// kept), except that canonically equivalent Unicode spellings count as one value, shown in the
// spelling seen first.
std::vector<FrequencyEntry> frequencyTable(std::span<const std::string> texts);

// The median of an already sorted range (middle element, or mean of the two middle elements).
// Shared by the summary so that both follow one rule.
double medianOfSorted(std::span<const double> sorted);

// The median and, from two values on, the quartiles as medianOfSorted() and quartiles() give them
// from a sorted copy, found by selection in linear time instead. Reorders `values`, which must
// hold at least one value and no NaN.
struct MedianAndQuartiles {
    double median = 0.0;
    std::optional<QuartilePair> quartiles;
};
MedianAndQuartiles medianAndQuartilesBySelection(std::span<double> values);

}  // namespace DescriptiveStatistics

}  // namespace zentra
