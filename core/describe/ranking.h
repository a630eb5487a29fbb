#pragma once

// Ranking routines shared by Spearman's rho, Kendall's tau-b and the rank tests.

#include <vector>

namespace zentra::RankStatistics {

// The 1-based mid-rank of each value, in input order; tied values share the mean of the ranks
// they span (10, 20, 20, 30 -> 1, 2.5, 2.5, 4). A NaN gets a NaN rank and takes no rank from
// the numbers.
std::vector<double> averageRanks(const std::vector<double>& values);

// The number of tied pairs: the sum over distinct values of t(t - 1)/2, t being how often the
// value occurs (exact equality). 0 for a list without ties.
double tieTerm(const std::vector<double>& values);

// The multiplicity t of each distinct value, singletons included. Callers only sum over the
// entries; they come in ascending order of the value.
std::vector<double> tieGroupSizes(const std::vector<double>& values);

}  // namespace zentra::RankStatistics
