#pragma once

// Analyses of the m completed data sets of a multiple imputation, combined by Rubin's rules:
// a least-squares regression pooled coefficient by coefficient, and a Pearson correlation pooled
// on Fisher's z scale.

#include "core/model/pooled_records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zentra {

// A completed data set: rows of values, one per variable name, in the order of the names.
using ImputedDataset = std::vector<std::vector<double>>;

namespace MICEAnalysis {

// Intercept first, then the predictors in the order given, each pooled (at 95 %) over the data
// sets whose fit produced it; a coefficient produced in fewer than two data sets, or not finite
// (with its variance) in one of them, is left out.
// Empty for an unknown outcome or predictor name or no data sets. Variable names match when
// they are canonically equivalent Unicode texts.
std::vector<PooledCoefficient> pooledRegression(const std::vector<ImputedDataset>& imputedDatasets,
                                                const std::vector<std::string>& variableNames,
                                                const std::string& outcome,
                                                const std::vector<std::string>& predictors);

// Nothing for an unknown x or y, or when fewer than two data sets give a correlation (a data
// set needs more than 3 rows and two variables that vary).
std::optional<PooledCorrelation> pooledCorrelation(const std::vector<ImputedDataset>& imputedDatasets,
                                                   const std::vector<std::string>& variableNames,
                                                   const std::string& x, const std::string& y,
                                                   double confidenceLevel);

}  // namespace MICEAnalysis

}  // namespace zentra
