/*
 * Gives weighted summary statistics of plain number arrays, treating the weights as case counts in
 * the variance and skewness. Each function filters its input anew through cleanPairs, so they all
 * work on the same usable pairs, and some build on others: skewness on standardDeviation, that on
 * variance, and median on quantile. Input with no usable pair gives nothing, or 0 from
 * sumOfWeights.
 */
#include "core/survey/survey_descriptives.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zentra::SurveyDescriptives {

namespace {

// Relative tolerance of the quantile rule's comparison of a cumulative share with p: it absorbs
// the rounding of sums such as ten weights of 0.1.
constexpr double kShareTolerance = 1e-9;

std::vector<std::pair<double, double>> cleanPairs(const std::vector<double>& values, const std::vector<double>& weights) {
    std::vector<std::pair<double, double>> pairs;
    // Arrays of unequal length yield no pairs, so the callers treat them just like empty data.
    if (values.size() != weights.size()) return pairs;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (std::isfinite(values[i]) && std::isfinite(weights[i]) && weights[i] > 0.0)
            pairs.emplace_back(values[i], weights[i]);
    return pairs;
}

double totalWeight(const std::vector<std::pair<double, double>>& pairs) {
    double w = 0.0;
    for (const auto& [x, wi] : pairs) w += wi;
    return w;
}

}  // namespace

double sumOfWeights(const std::vector<double>& values, const std::vector<double>& weights) {
    return totalWeight(cleanPairs(values, weights));
}

std::optional<double> mean(const std::vector<double>& values, const std::vector<double>& weights) {
    const auto pairs = cleanPairs(values, weights);
    const double w = totalWeight(pairs);
    if (!(w > 0.0)) return std::nullopt;
    double s = 0.0;
    for (const auto& [x, wi] : pairs) s += wi * x;
    return s / w;
}

std::optional<double> variance(const std::vector<double>& values, const std::vector<double>& weights) {
    const auto pairs = cleanPairs(values, weights);
    const double w = totalWeight(pairs);
    // The divisor is w - 1, so the total must be above 1, and weights that sum to 1 give nothing.
    // Values 1 and 3 with weights 2 and 2 have mean 2 and a sum of squares of 4, hence 4 / 3.
    if (!(w > 1.0)) return std::nullopt;
    const double m = *mean(values, weights);
    double ss = 0.0;
    for (const auto& [x, wi] : pairs) ss += wi * (x - m) * (x - m);
    return ss / (w - 1.0);
}

std::optional<double> standardDeviation(const std::vector<double>& values, const std::vector<double>& weights) {
    const std::optional<double> v = variance(values, weights);
    if (!v) return std::nullopt;
    return std::sqrt(*v);
}

std::optional<double> skewness(const std::vector<double>& values, const std::vector<double>& weights) {
    const auto pairs = cleanPairs(values, weights);
    const double w = totalWeight(pairs);
    if (!(w > 2.0)) return std::nullopt;
    const std::optional<double> s = standardDeviation(values, weights);
    // Equal values give s = 0, and z would then be 0 / 0.
    if (!s || !(*s > 0.0)) return std::nullopt;
    const double m = *mean(values, weights);
    double cubes = 0.0;
    for (const auto& [x, wi] : pairs) {
        const double z = (x - m) / *s;
        cubes += wi * z * z * z;
    }
    // Values 0 and 4 with weights 3 and 1 have mean 1 and s = 2, so cubes is 3 * -0.125 + 3.375 =
    // 3 and the result 4 / (3 * 2) * 3 = 2.
    return w / ((w - 1.0) * (w - 2.0)) * cubes;
}

std::optional<double> quantile(const std::vector<double>& values, const std::vector<double>& weights, double p) {
    auto pairs = cleanPairs(values, weights);
    if (pairs.empty() || !(p >= 0.0 && p <= 1.0)) return std::nullopt;
    const double w = totalWeight(pairs);
    if (!(w > 0.0)) return std::nullopt;
    // cleanPairs has already dropped NaN values, which would break the ordering std::sort relies
    // on.
    std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Shares rather than cumulative weights: the rule then reads the same for frequency weights
    // and for weights normalised to sum to 1, and no weight total is ever turned into an integer.
    const double slack = kShareTolerance * std::max(p, kShareTolerance);
    double cumulative = 0.0;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        cumulative += pairs[i].second;
        const double share = cumulative / w;
        // The first value whose share reaches p is taken. For 1, 2, 3, 4 with equal weights, p =
        // 0.25 gives 1, while p = 0.5 stops at 2 and averages it with 3 to 2.5.
        if (share < p - slack) continue;
        // The median of an even split lies between the two middle values.
        if (p == 0.5 && std::fabs(share - p) <= slack && i + 1 < pairs.size())
            return (pairs[i].first + pairs[i + 1].first) / 2.0;
        return pairs[i].first;
    }
    // Reached just when rounding leaves the last share short of p by more than the slack.
    return pairs.back().first;
}

std::optional<double> median(const std::vector<double>& values, const std::vector<double>& weights) {
    return quantile(values, weights, 0.5);
}

}  // namespace zentra::SurveyDescriptives
