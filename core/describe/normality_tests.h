#pragma once

#include "core/model/analysis_readiness.h"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zentra {

struct NormalityTestResult {
    enum class Method { shapiroWilk, lillieforsKS };

    Method method = Method::shapiroWilk;
    double statistic = 0.0;  // W for Shapiro-Wilk, D for Lilliefors
    double pValue = 1.0;     // in [0, 1]
    std::int64_t n = 0;      // finite values used
    AnalysisReadiness readiness;

    bool operator==(const NormalityTestResult&) const = default;
};

// "shapiroWilk", "lillieforsKS"
std::string_view rawValue(NormalityTestResult::Method method);
// "Shapiro-Wilk", "Kolmogorov-Smirnov (Lilliefors)"
std::string_view displayName(NormalityTestResult::Method method);
// Any other text gives no method.
std::optional<NormalityTestResult::Method> normalityMethodFromRawValue(std::string_view text);

struct NormalityReport {
    std::optional<NormalityTestResult> shapiroWilk;
    std::optional<NormalityTestResult> lillieforsKS;

    bool operator==(const NormalityReport&) const = default;
};

namespace NormalityTests {

// Shapiro-Wilk W by Royston's 1995 approximation, for 3 to 5000 finite values; nothing outside
// that range or when all values are equal. Non-finite entries are dropped first.
std::optional<NormalityTestResult> shapiroWilk(std::span<const double> values);

// Kolmogorov-Smirnov D against a normal with the sample's mean and standard deviation, with the
// Lilliefors p value; needs 4 or more finite values that are not all equal.
std::optional<NormalityTestResult> lillieforsKS(std::span<const double> values);

// Both tests on the same values; the column form drops the missing entries first.
NormalityReport report(std::span<const std::optional<double>> column);
NormalityReport report(std::span<const double> values);

// Standard normal quantile (Acklam's rational approximation refined by one Halley step);
// -inf at p <= 0 and +inf at p >= 1.
double inverseStandardNormalCDF(double p);

}  // namespace NormalityTests

}  // namespace zentra
