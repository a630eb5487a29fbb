#pragma once

// Pairwise follow-up tests after a one-way comparison, and the p-value adjustments they share
// with Dunn's test. Each test keeps the groups with at least 2 values (input order) and returns
// one row per pair i < j of them, ordered by i then j; a pair whose standard error or degrees of
// freedom are degenerate is left out, so the list may be shorter than k(k - 1)/2 or empty.

#include "core/compare/group_comparison_records.h"
#include "core/compare/group_comparison_tests.h"

#include <vector>

namespace zentra::GroupComparisonEngine {

// Tukey-Kramer: studentized range p values and simultaneous 95% intervals on the pooled
// within-group mean square of the classic ANOVA. Empty unless msWithin > 0 and dfWithin >= 2.
// Like Games-Howell's, its rows carry the standard error of the difference and t = difference /
// standard error (signed), as results tables show them, and the studentized range q = |t| sqrt(2).
std::vector<PairwiseComparisonResult> tukeyHSD(const std::vector<NamedNumericGroup>& groups, double msWithin,
                                               double dfWithin);

// Games-Howell: unpooled standard errors, Welch degrees of freedom per pair (pairs below 2 df are
// left out) and the studentized range distribution. Constant groups stay in.
std::vector<PairwiseComparisonResult> gamesHowell(const std::vector<NamedNumericGroup>& groups);

// Student (`equalVariances`, pooled over the two groups of the pair) or Welch t-tests of every
// pair, adjusted together by `method` (Holm or Bonferroni; any other method leaves them as they
// are). Intervals are the unadjusted 95% t intervals.
std::vector<PairwiseComparisonResult> pairwiseTTests(const std::vector<NamedNumericGroup>& groups,
                                                     PostHocMethod method, bool equalVariances);

// Bonferroni (min(p m, 1)) or Holm's step-down with enforced monotonicity; other methods return
// the p values unchanged. Same length and order as the input; a NaN product counts as above 1.
std::vector<double> adjust(const std::vector<double>& pValues, PostHocMethod method);

}  // namespace zentra::GroupComparisonEngine
