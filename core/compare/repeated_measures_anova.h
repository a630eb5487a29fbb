#pragma once

// One-way within-subjects ANOVA: k conditions measured on the same subjects (one column per
// condition, one row per subject), with Mauchly's test of sphericity, the Greenhouse-Geisser and
// Huynh-Feldt corrections and Bonferroni-adjusted paired comparisons of every pair.

#include "core/model/analysis_readiness.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zentra {

struct RMPairwise {
    std::string conditionA;
    std::string conditionB;
    double meanDifference = 0.0;  // mean of A − B over the complete subjects
    // Absent when every subject differs by the same non-zero amount: the paired t is unbounded.
    std::optional<double> t;
    double df = 0.0;  // N − 1
    std::optional<double> pValue;
    std::optional<double> bonferroniP;  // min(p × number of pairs, 1)

    bool operator==(const RMPairwise&) const = default;
};

struct RMANOVAResult {
    std::vector<std::string> conditionNames;
    std::int64_t n = 0;  // complete subjects
    std::int64_t k = 0;
    double grandMean = 0.0;
    std::vector<double> conditionMeans;
    std::vector<double> conditionSDs;
    double ssConditions = 0.0;
    double ssError = 0.0;
    double ssSubjects = 0.0;
    double ssTotal = 0.0;
    double dfConditions = 0.0;  // k − 1
    double dfError = 0.0;       // (k − 1)(N − 1)
    double msConditions = 0.0;
    double msError = 0.0;
    // The F test and its corrected p values are absent when the error variance is zero (the
    // result is then blocked and its readiness says why).
    std::optional<double> f;
    std::optional<double> pValue;
    double partialEtaSquared = 0.0;
    // Mauchly's test is absent where it cannot be computed (a degenerate covariance matrix).
    std::optional<double> mauchlyW;
    std::optional<double> mauchlyChiSquare;
    std::int64_t mauchlyDF = 0;  // k(k − 1)/2 − 1
    std::optional<double> mauchlyP;
    bool sphericityAssumed = false;  // Mauchly's p present and at least .05
    double greenhouseGeisserEpsilon = 1.0;
    double huynhFeldtEpsilon = 1.0;
    std::optional<double> ggP;
    std::optional<double> hfP;
    std::vector<RMPairwise> pairwise;  // (0,1), (0,2), …, (k−2, k−1)
    AnalysisReadiness readiness;

    bool operator==(const RMANOVAResult&) const = default;
};

namespace RepeatedMeasuresANOVA {

// Nothing for fewer than two conditions, a name count that differs, no rows, ragged columns or
// fewer than two complete subjects. A subject with a missing or non-finite value is dropped.
std::optional<RMANOVAResult> test(const std::vector<std::vector<std::optional<double>>>& conditionColumns,
                                  const std::vector<std::string>& conditionNames);
std::optional<RMANOVAResult> test(const std::vector<std::vector<double>>& conditionColumns,
                                  const std::vector<std::string>& conditionNames);

}  // namespace RepeatedMeasuresANOVA
}  // namespace zentra
