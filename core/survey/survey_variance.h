#pragma once

// The variance machinery every survey model shares: the between-PSU covariance of per-case score
// totals (the middle of a design-based sandwich) and a small dense product.

#include "core/survey/survey_design.h"

#include <cstdint>
#include <vector>

namespace zentra::SurveyVariance {

// p x p between-PSU covariance of the totals of the first p values of each row of `u`. Row i
// belongs to observation i of the design; only the labels of the first u.size() observations are
// read. Rows must already carry the sampling weight. Strata with one PSU add nothing; no finite
// population correction and no replicate weights enter.
std::vector<double> scoreCovariance(const std::vector<std::vector<double>>& u, const SurveyDesign& design,
                                    std::int64_t p);

// A times B for n x n row-major matrices; an exact zero in A skips its term (so it contributes
// nothing even against an infinite entry of B).
std::vector<double> multiply(const std::vector<double>& a, const std::vector<double>& b, std::int64_t n);

// bread * meat * bread.
std::vector<double> sandwich(const std::vector<double>& bread, const std::vector<double>& meat, std::int64_t p);

}  // namespace zentra::SurveyVariance
