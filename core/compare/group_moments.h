#pragma once

// Per-group counts, means and sample variances, and the "groups of at least two values" filter
// that every one-way test starts from. Internal to the comparison tests.

#include "core/compare/group_comparison_tests.h"
#include "core/describe/descriptive_statistics.h"

#include <cstddef>
#include <span>
#include <vector>

namespace zentra::GroupMoments {

struct Moments {
    std::size_t index = 0;  // position of the group in the list passed in
    double n = 0.0;
    double mean = 0.0;
    double variance = 0.0;  // sample variance (n - 1)
};

// The groups holding at least two values, in input order, with their moments.
inline std::vector<Moments> ofGroupsWithTwoValues(const std::vector<NamedNumericGroup>& groups) {
    std::vector<Moments> kept;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const std::span<const double> values(groups[i].values);
        if (values.size() < 2) continue;
        kept.push_back({i, static_cast<double>(values.size()), *DescriptiveStatistics::mean(values),
                        *DescriptiveStatistics::variance(values, true)});
    }
    return kept;
}

// p values are probabilities: clamp to [0, 1], leaving NaN as it is.
inline double clampProbability(double p) {
    if (p < 0.0) return 0.0;
    if (p > 1.0) return 1.0;
    return p;
}

}  // namespace zentra::GroupMoments
