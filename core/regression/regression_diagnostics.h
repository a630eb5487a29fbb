#pragma once

// Diagnostics of a linear regression of one outcome on p predictors: variance inflation
// (multicollinearity), the Breusch-Pagan test (non-constant error variance) and the case
// influence measures (leverage, Cook's distance). Inputs are complete cases; an input that
// cannot be diagnosed gives nothing.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zentra {

struct VIFEntry {
    std::string name;
    double vif = 1.0;        // 1 / (1 - R^2_j); +inf when R^2_j >= 1; NaN when the others are collinear
    double tolerance = 1.0;  // 1 / vif; 0 when R^2_j >= 1

    bool operator==(const VIFEntry&) const = default;
};

struct BreuschPaganResult {
    double koenkerStatistic = 0.0;  // n * R^2 of the squared residuals on the predictors
    double koenkerPValue = 1.0;
    double classicStatistic = 0.0;  // half the explained sum of squares of the scaled squared residuals
    double classicPValue = 1.0;
    std::int64_t df = 0;
    std::int64_t n = 0;

    bool operator==(const BreuschPaganResult&) const = default;
};

// Per-row influence measures of the least-squares fit, rows in input order.
struct CaseInfluence {
    std::vector<double> fitted;
    std::vector<double> residuals;
    std::vector<double> leverage;               // diagonal of the hat matrix
    std::vector<double> standardizedResiduals;  // e / (s * sqrt(1 - h)), internally studentized
    std::vector<double> cooksDistance;          // e^2 h / (k s^2 (1 - h)^2), k coefficients

    bool operator==(const CaseInfluence&) const = default;
};

namespace VarianceInflation {

// One entry per predictor in input order. Nothing for fewer than 2 predictors, a name list of
// another length, columns of unequal length, no more than p + 1 rows, or a predictor that is
// constant (its own auxiliary regression cannot be fitted).
std::optional<std::vector<VIFEntry>> factors(const std::vector<std::vector<double>>& predictors,
                                             const std::vector<std::string>& names);

}  // namespace VarianceInflation

namespace BreuschPagan {

// Nothing for no predictors, fewer than p + 3 rows, columns of unequal length, a blocked main
// fit, a perfect fit, or squared residuals that are all equal.
std::optional<BreuschPaganResult> test(const std::vector<std::vector<double>>& predictors,
                                       std::span<const double> outcome);

}  // namespace BreuschPagan

namespace RegressionInfluence {

// Nothing whenever least squares gives no fitted result (same conditions) or the fit is exact.
std::optional<CaseInfluence> cases(const std::vector<std::vector<double>>& predictors,
                                   std::span<const double> outcome);

}  // namespace RegressionInfluence

}  // namespace zentra
