#pragma once

// The steps principal components, exploratory factor analysis and omega share before they fit
// anything: complete cases of the chosen items, z-scores, the item correlation matrix, and the
// readiness verdict they attach to their results.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/analysis_readiness.h"

namespace zentra::LatentVariableSupport {

struct Prepared {
    std::int64_t itemCount = 0;   // p
    std::int64_t casesUsed = 0;   // n complete cases
    std::vector<std::vector<double>> standardizedRows;  // n rows of p z-scores
    std::vector<double> correlationMatrix;              // p x p, row-major, 1 on the diagonal

    bool operator==(const Prepared&) const = default;
};

// items: p columns of equal length; an absent value is a missing cell. Nothing when there are
// fewer than two columns, the lengths differ or the first is empty, fewer than three complete
// rows remain, or an item does not vary (or its values are not finite) over those rows.
std::optional<Prepared> prepare(const std::vector<std::vector<std::optional<double>>>& items);

// method is the analysis's display name ("Exploratory factor analysis", ...).
AnalysisReadiness readiness(const std::string& method, std::int64_t itemCount,
                            std::int64_t totalRows, std::int64_t casesUsed);

}  // namespace zentra::LatentVariableSupport
