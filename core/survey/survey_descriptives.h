#pragma once

// Weighted summary figures of one numeric column under one weight column, the weights acting as
// frequency weights: no strata, clusters or standard errors. A pair is used when its value is
// finite and its weight finite and positive; columns of different lengths give no pair.

#include <optional>
#include <vector>

namespace zentra::SurveyDescriptives {

double sumOfWeights(const std::vector<double>& values, const std::vector<double>& weights);
std::optional<double> mean(const std::vector<double>& values, const std::vector<double>& weights);
// Denominator: the total weight minus 1. Absent when that total is not above 1.
std::optional<double> variance(const std::vector<double>& values, const std::vector<double>& weights);
std::optional<double> standardDeviation(const std::vector<double>& values, const std::vector<double>& weights);
std::optional<double> skewness(const std::vector<double>& values, const std::vector<double>& weights);
// The first value, in ascending order, whose share of the total weight reaches p; the median
// averages that value and the next one when the share lands exactly on one half. Depends only
// on the weights' proportions, not their scale.
std::optional<double> quantile(const std::vector<double>& values, const std::vector<double>& weights, double p);
std::optional<double> median(const std::vector<double>& values, const std::vector<double>& weights);

}  // namespace zentra::SurveyDescriptives
