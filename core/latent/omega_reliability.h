#pragma once

// McDonald's omega total from a one-factor principal-axis model of the items, with Cronbach's
// alpha of the same complete cases beside it and the notes that compare the two. Missing and
// non-finite cells drop their row from both.

#include "core/model/analysis_readiness.h"
#include "core/numerics/latent_variable_support.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zentra {

struct OmegaReliabilityResult {
    std::int64_t itemCount = 0;
    std::int64_t casesUsed = 0;
    double omegaTotal = 0.0;
    std::vector<double> loadings;  // one-factor loadings, in item order
    std::optional<double> cronbachAlpha;
    std::vector<std::string> reportingNotes;  // three fixed notes, then at most one comparison
    std::optional<AnalysisReadiness> readiness;

    bool operator==(const OmegaReliabilityResult&) const = default;
};

namespace OmegaReliabilityAnalyzer {

// Nothing when the items cannot be prepared, an eigen-decomposition fails, or the omega
// denominator is not positive.
std::optional<OmegaReliabilityResult> analyze(const std::vector<std::vector<std::optional<double>>>& items);
// The same on columns read in place, with the same result to the bit.
std::optional<OmegaReliabilityResult> analyze(const std::vector<ItemColumnView>& items);

// Principal-axis loadings of one factor (at most 100 passes, until the largest change of a
// communality is below 1e-9); all negated when fewer than half of them are positive.
std::optional<std::vector<double>> singleFactorLoadings(const std::vector<double>& correlation, std::int64_t n);

}  // namespace OmegaReliabilityAnalyzer

}  // namespace zentra
