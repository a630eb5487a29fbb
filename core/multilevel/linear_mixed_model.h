#pragma once

// The linear mixed model: one grouping factor with a random intercept and optionally one random
// slope (correlated with the intercept or not), or two crossed grouping factors with a random
// intercept each; profiled REML or ML; Wald, containment, Satterthwaite or Kenward-Roger tests.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/multilevel/multilevel_result.h"

namespace zentra::MultilevelModel {

// Nothing for inconsistent lengths, an unknown slope name or too few complete cases; a blocked
// record when the data are usable but no estimates can be made; otherwise the fitted record.
// A second grouping factor (`cluster2` given, even empty) fits two crossed random intercepts and
// ignores the slope arguments. `cancelRequested`, when given, is polled once per evaluation of
// the likelihood; once it answers true the fit stops and gives nothing.
std::optional<MultilevelResult> fit(
    std::span<const std::optional<double>> outcome,
    const std::vector<std::vector<std::optional<double>>>& fixedPredictors,
    const std::vector<std::string>& fixedNames, std::span<const std::string> cluster,
    MultilevelEstimator estimator, double confidenceLevel, const std::string& clusterLabel,
    const std::optional<std::string>& randomSlopeName, bool correlateRandomEffects,
    const std::optional<std::vector<std::string>>& cluster2, const std::string& cluster2Label,
    MultilevelDFMethod dfMethod, const std::function<bool()>& cancelRequested = {});

}  // namespace zentra::MultilevelModel
