#pragma once

// Principal components of the item correlation matrix: every component with its eigenvalue and
// share of the variance, loadings, the Kaiser count, the scree values and, on request, component
// scores of the complete cases. Missing and non-finite cells drop their row.

#include "core/model/analysis_readiness.h"
#include "core/numerics/latent_variable_support.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace zentra {

struct PrincipalComponentsResult {
    std::int64_t itemCount = 0;
    std::int64_t casesUsed = 0;
    std::vector<double> eigenvalues;  // descending, negatives raised to 0
    std::vector<double> proportionExplained;
    std::vector<double> cumulativeProportion;
    std::vector<std::vector<double>> loadings;  // row = item, column = component
    std::int64_t kaiserComponentCount = 0;      // eigenvalues strictly above 1
    std::vector<double> screeValues;
    std::optional<std::vector<std::vector<double>>> componentScores;  // n rows of p scores
    std::optional<AnalysisReadiness> readiness;

    bool operator==(const PrincipalComponentsResult&) const = default;
};

namespace PrincipalComponentsAnalyzer {

// Nothing when fewer than two items, columns of unequal length, an empty first column, fewer
// than three complete rows, a constant item, or an eigen-decomposition that does not converge.
std::optional<PrincipalComponentsResult> analyze(const std::vector<std::vector<std::optional<double>>>& items,
                                                 bool computeScores);
// The same on columns read in place, with the same result to the bit.
std::optional<PrincipalComponentsResult> analyze(const std::vector<ItemColumnView>& items, bool computeScores);

}  // namespace PrincipalComponentsAnalyzer

}  // namespace zentra
