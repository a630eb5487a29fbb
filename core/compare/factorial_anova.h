#pragma once

// Between-subjects factorial ANOVA with two or more crossed factors: the full factorial model,
// every term tested with Type III sums of squares under sum-to-zero coding (each term's columns
// leave the model while every other term, the interactions containing it included, stays).

#include "core/model/analysis_readiness.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zentra {

struct FactorialANOVAEffect {
    std::string name;  // "A", "A x B", …, then "Error" and "Total"
    double sumOfSquares = 0.0;
    std::int64_t degreesOfFreedom = 0;
    std::optional<double> meanSquare;         // absent for "Total"
    std::optional<double> f;                  // absent for "Error" and "Total"
    std::optional<double> pValue;             // absent for "Error" and "Total"
    std::optional<double> partialEtaSquared;  // absent for "Error" and "Total"

    bool operator==(const FactorialANOVAEffect&) const = default;
};

// A blocked result (empty or single-case cells, a design too large, a singular model or a
// perfect fit) has no effects and no error mean square: its readiness says why.
struct FactorialANOVAResult {
    std::vector<std::string> factorNames;
    std::vector<FactorialANOVAEffect> effects;  // terms, then "Error", then "Total"
    std::int64_t n = 0;
    std::optional<double> meanSquareError;
    std::int64_t dfError = 0;  // 0 when blocked
    bool isBalanced = false;
    AnalysisReadiness readiness;

    bool operator==(const FactorialANOVAResult&) const = default;
};

namespace FactorialANOVATests {

// The largest number of cells (= model columns of the full factorial) fitted; beyond it the
// result is blocked rather than building a cross-product matrix of that order squared.
inline constexpr std::int64_t kMaximumCells = 1000;

inline constexpr const char* kPerfectFitMessage =
    "Every case equals its cell mean (there is no variation within cells), so the F tests are undefined. Check "
    "for duplicated rows or an outcome that restates the factors.";
inline constexpr const char* kSingularModelMessage =
    "The factorial model cannot be estimated on these data (its cross-product matrix is singular). Collapse "
    "levels or drop a factor.";

// `factors` are columns of level labels aligned by row with `outcome`. Nothing for: fewer than
// two factors, a name count or column length that does not match, no complete case, a factor
// with fewer than two levels among complete cases, or no error degrees of freedom.
std::optional<FactorialANOVAResult> nWay(std::span<const std::optional<double>> outcome,
                                         const std::vector<std::vector<std::string>>& factors,
                                         std::span<const std::string> factorNames);
std::optional<FactorialANOVAResult> nWay(std::span<const double> outcome,
                                         const std::vector<std::vector<std::string>>& factors,
                                         std::span<const std::string> factorNames);

std::optional<FactorialANOVAResult> twoWay(std::span<const std::optional<double>> outcome,
                                           const std::vector<std::string>& factorA,
                                           const std::vector<std::string>& factorB, const std::string& factorAName,
                                           const std::string& factorBName);
std::optional<FactorialANOVAResult> twoWay(std::span<const double> outcome, const std::vector<std::string>& factorA,
                                           const std::vector<std::string>& factorB, const std::string& factorAName,
                                           const std::string& factorBName);

}  // namespace FactorialANOVATests
}  // namespace zentra
