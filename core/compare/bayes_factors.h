#pragma once

// Default Bayes factors (BF10, the alternative over the null) from the statistics of classical
// tests: the JZS t test, a balanced one-way ANOVA from its F, the Zellner-Siow linear model
// from its R² (and so a correlation), and the BIC approximation for a model chi-square; and
// the verbal evidence label of a Bayes factor. Nothing means no Bayes factor can be given.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zentra::BayesFactors {

struct Result {
    double bf10 = 0.0;     // exp(logBF10); may overflow to infinity where logBF10 is finite
    double logBF10 = 0.0;
    double rscale = 0.0;   // prior scale used; NaN for the BIC approximation

    bool operator==(const Result&) const = default;
};

// n2 absent or below 1: one-sample (or paired) form with n1 cases (pairs).
std::optional<Result> jzsTTest(double t, std::int64_t n1, std::optional<std::int64_t> n2, double rscale);

// k groups of perGroupN cases each.
std::optional<Result> oneWayAnovaBF(double F, std::int64_t groups, std::int64_t perGroupN, double rscale);

// p predictors, n cases, R² of the model.
std::optional<Result> gPriorLinearModel(std::int64_t n, std::int64_t p, double r2, double rscale);

inline constexpr double kCorrelationRScale = 0.3535533905932738;  // √2 / 4
std::optional<Result> correlationBF(double r, std::int64_t n);

// Raftery's BIC approximation: above 1 favours the model's restrictions over the saturated model.
std::optional<Result> semApproximateBF(double chiSquare, std::int64_t degreesOfFreedom, std::int64_t n);

// "moderate evidence for <alternative>" and the like. A Bayes factor that is not finite (NaN,
// or an overflowed infinity) is "not available": it must never read as extreme evidence.
std::string evidenceLabel(double bf10, std::string_view alternative, std::string_view null);

inline constexpr std::string_view kNotAvailableLabel = "not available";

}  // namespace zentra::BayesFactors
