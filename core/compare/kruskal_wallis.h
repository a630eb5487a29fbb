#pragma once

// The rank-based one-way comparison: the Kruskal-Wallis H test with the usual correction for
// ties, returned as an omnibus record beside the parametric ones, and Dunn's pairwise test of
// mean ranks with Holm-adjusted p values. A value that is not finite (NaN, an infinity) is
// missing, and groups with fewer than 2 finite values are left out. Each group keeps its own rank
// sum, also when two groups carry the same name.

#include "core/compare/group_comparison_records.h"
#include "core/compare/group_comparison_tests.h"

#include <optional>
#include <vector>

namespace zentra::GroupComparisonEngine {

// H = 12 / (N(N + 1)) * sum n_i (mean rank_i - (N + 1)/2)^2, divided by the tie correction
// 1 - sum(t^3 - t) / (N^3 - N) unless every value is tied; p from chi-square on k - 1 df;
// `etaSquared` holds max(0, (H - k + 1) / (N - k)). Nothing with fewer than 2 groups of 2 or more
// finite values.
std::optional<ANOVAResult> kruskalWallis(const std::vector<NamedNumericGroup>& groups);

// z tests of every pair's mean-rank difference on the tie-corrected rank variance, rows in pair
// order (1,2), (1,3), ..., (2,3), ..., adjusted together by Holm's step-down. Empty with fewer
// than 2 groups of 2 or more finite values, or when every value is tied.
std::vector<PairwiseComparisonResult> dunnTest(const std::vector<NamedNumericGroup>& groups);

}  // namespace zentra::GroupComparisonEngine
