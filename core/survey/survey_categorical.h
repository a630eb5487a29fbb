#pragma once

// Independence of two categorical variables in a weighted survey sample: the Pearson statistic on
// the weighted cell proportions, divided by the mean generalised design effect of the log-linear
// interaction contrasts (the first-order Rao-Scott correction) and referred to chi-square.

#include "core/model/analysis_readiness.h"
#include "core/survey/weighted_estimators.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zentra {

struct RaoScottResult {
    double pearsonChiSquare = 0.0;
    double correctedChiSquare = 0.0;
    double meanDesignEffect = 0.0;
    std::int64_t degreesOfFreedom = 0;
    double pValue = 0.0;
    std::vector<std::string> rowLabels;     // order of first appearance among the kept rows
    std::vector<std::string> columnLabels;
    std::int64_t validN = 0;
    double sumOfWeights = 0.0;
    DesignVarianceMethod varianceMethod = DesignVarianceMethod::taylorLinearization;
    AnalysisReadiness readiness;

    bool operator==(const RaoScottResult&) const = default;
};

namespace SurveyCategorical {

// Nothing for arrays of unequal length, fewer than two kept rows, fewer than two row or column
// categories, a blocked design, or a correction that is not a positive finite number.
std::optional<RaoScottResult> raoScottChiSquare(const std::vector<std::string>& rows,
                                                const std::vector<std::string>& columns,
                                                const std::vector<std::optional<double>>& weights,
                                                const std::optional<std::vector<std::string>>& strata,
                                                const std::optional<std::vector<std::string>>& clusters);

}  // namespace SurveyCategorical

}  // namespace zentra
