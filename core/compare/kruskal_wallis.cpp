#include "core/compare/kruskal_wallis.h"

#include "core/compare/post_hoc_comparisons.h"
#include "core/numerics/math_distributions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

namespace zentra::GroupComparisonEngine {

namespace {

// The pooled ranking both tests stand on: mid-ranks of all kept values together, summed per
// group, with the tie term sum(t^3 - t) over the runs of equal values.
struct PooledRanks {
    std::vector<std::size_t> groupIndex;  // kept groups, as positions in the list passed in
    std::vector<double> counts;
    std::vector<double> rankSums;
    double total = 0.0;
    double tieTerm = 0.0;
};

std::size_t finiteCount(const std::vector<double>& values) {
    return static_cast<std::size_t>(std::count_if(values.begin(), values.end(), [](double v) { return std::isfinite(v); }));
}

// A value that is not finite has no rank: it is a missing value, and a group counts by its finite
// values only.
std::optional<PooledRanks> rankKeptGroups(const std::vector<NamedNumericGroup>& groups) {
    PooledRanks ranks;
    std::size_t observations = 0;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const std::size_t finite = finiteCount(groups[i].values);
        if (finite < 2) continue;
        ranks.groupIndex.push_back(i);
        ranks.counts.push_back(static_cast<double>(finite));
        observations += finite;
    }
    if (ranks.groupIndex.size() < 2) return std::nullopt;

    // One sort of (value, kept group) pairs. The order within a run of ties does not matter:
    // every member of a run gets the same rank.
    struct Observation {
        double value;
        std::uint32_t group;
    };
    std::vector<Observation> pooled;
    pooled.reserve(observations);
    for (std::size_t g = 0; g < ranks.groupIndex.size(); ++g)
        for (double v : groups[ranks.groupIndex[g]].values)
            if (std::isfinite(v)) pooled.push_back({v, static_cast<std::uint32_t>(g)});
    std::sort(pooled.begin(), pooled.end(), [](const Observation& a, const Observation& b) { return a.value < b.value; });

    ranks.rankSums.assign(ranks.groupIndex.size(), 0.0);
    std::size_t i = 0;
    while (i < pooled.size()) {
        std::size_t j = i + 1;
        while (j < pooled.size() && pooled[j].value == pooled[i].value) ++j;
        const double rank = (static_cast<double>(i + 1) + static_cast<double>(j)) / 2.0;
        for (std::size_t r = i; r < j; ++r) ranks.rankSums[pooled[r].group] += rank;
        const double t = static_cast<double>(j - i);
        ranks.tieTerm += t * t * t - t;
        i = j;
    }
    ranks.total = static_cast<double>(pooled.size());
    return ranks;
}

}  // namespace

std::optional<ANOVAResult> kruskalWallis(const std::vector<NamedNumericGroup>& groups) {
    const std::optional<PooledRanks> ranks = rankKeptGroups(groups);
    if (!ranks) return std::nullopt;
    const double n = ranks->total;
    const double k = static_cast<double>(ranks->counts.size());
    // 12/(N(N+1)) sum R_i^2/n_i - 3(N+1), summed as squared deviations of the mean ranks from
    // their expectation: the same H, without the cancellation of two large terms in big samples.
    const double expectedRank = (n + 1.0) / 2.0;
    double spread = 0.0;
    for (std::size_t g = 0; g < ranks->counts.size(); ++g) {
        const double deviation = ranks->rankSums[g] / ranks->counts[g] - expectedRank;
        spread += ranks->counts[g] * deviation * deviation;
    }
    const double uncorrected = 12.0 / (n * (n + 1.0)) * spread;
    const double correction = 1.0 - ranks->tieTerm / (n * n * n - n);
    // Every value tied: there is nothing to correct (H is 0).
    const double h = correction > 0.0 ? uncorrected / correction : uncorrected;
    double effect = (h - k + 1.0) / (n - k);
    if (!(effect >= 0.0)) effect = 0.0;
    const auto dfBetween = static_cast<std::int64_t>(ranks->counts.size()) - 1;
    const auto dfWithin = static_cast<std::int64_t>(n) - static_cast<std::int64_t>(ranks->counts.size());
    return ANOVAResult::make(ANOVAVariant::kruskalWallis, h, dfBetween, dfWithin, std::nullopt, std::nullopt,
                             MathDistributions::chiSquareRightTailPValue(h, static_cast<double>(dfBetween)),
                             effect, 0.0, 0.0);
}

std::vector<PairwiseComparisonResult> dunnTest(const std::vector<NamedNumericGroup>& groups) {
    std::vector<PairwiseComparisonResult> rows;
    const std::optional<PooledRanks> ranks = rankKeptGroups(groups);
    if (!ranks) return rows;
    const double n = ranks->total;
    const double variance = n * (n + 1.0) / 12.0 - ranks->tieTerm / (12.0 * (n - 1.0));
    if (!(variance > 0.0)) return rows;
    const std::size_t k = ranks->counts.size();
    for (std::size_t a = 0; a < k; ++a) {
        for (std::size_t b = a + 1; b < k; ++b) {
            const double v = variance * (1.0 / ranks->counts[a] + 1.0 / ranks->counts[b]);
            if (!(v > 0.0)) continue;
            PairwiseComparisonResult row;
            row.groupA = groups[ranks->groupIndex[a]].name;
            row.groupB = groups[ranks->groupIndex[b]].name;
            row.meanDifference = ranks->rankSums[a] / ranks->counts[a] - ranks->rankSums[b] / ranks->counts[b];
            row.standardError = std::sqrt(v);
            row.testStatistic = row.meanDifference / row.standardError;
            // 2 (1 - Phi(|z|)) through the complementary error function, which keeps the digits
            // of a small p.
            row.rawPValue = std::isfinite(row.testStatistic)
                                ? std::clamp(std::erfc(std::abs(row.testStatistic) / std::numbers::sqrt2), 0.0, 1.0)
                                : std::nan("");
            row.adjustedPValue = row.rawPValue;
            row.method = PostHocMethod::dunn;
            rows.push_back(std::move(row));
        }
    }
    std::vector<double> raw;
    raw.reserve(rows.size());
    for (const PairwiseComparisonResult& row : rows) raw.push_back(row.rawPValue);
    const std::vector<double> adjusted = adjust(raw, PostHocMethod::holmPairwiseT);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        PairwiseComparisonResult& row = rows[i];
        row.adjustedPValue = adjusted[i];
        row.interpretation = row.groupA + " and " + row.groupB +
                             (adjusted[i] < 0.05 ? " differ after Dunn's test (Holm-adjusted)."
                                                 : " do not differ after Dunn's test (Holm-adjusted).");
    }
    return rows;
}

}  // namespace zentra::GroupComparisonEngine
