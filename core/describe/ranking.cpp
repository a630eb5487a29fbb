#include "core/describe/ranking.h"

#include "core/numerics/nan_safe_order.h"

#include <cmath>
#include <cstddef>

namespace zentra::RankStatistics {

namespace {

// Sizes of the runs of exactly equal values in an ascending, NaN-last list. Each NaN is its own
// group: NaN never equals anything, itself included.
std::vector<double> runLengths(const std::vector<double>& sorted) {
    std::vector<double> sizes;
    std::size_t i = 0;
    while (i < sorted.size()) {
        std::size_t j = i + 1;
        while (j < sorted.size() && sorted[j] == sorted[i]) ++j;
        sizes.push_back(static_cast<double>(j - i));
        i = j;
    }
    return sizes;
}

std::vector<double> sortedCopy(std::vector<double> values) {
    sortNanLast(values);
    return values;
}

}  // namespace

std::vector<double> averageRanks(const std::vector<double>& values) { return midRanks(values); }

double tieTerm(const std::vector<double>& values) {
    double pairs = 0.0;
    for (double t : runLengths(sortedCopy(values))) pairs += t * (t - 1.0) / 2.0;
    return pairs;
}

std::vector<double> tieGroupSizes(const std::vector<double>& values) {
    return runLengths(sortedCopy(values));
}

}  // namespace zentra::RankStatistics
