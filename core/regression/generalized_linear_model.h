#pragma once

#include <limits>

// The Newton scheme shared by the logistic and Poisson models (for their canonical links Newton-
// Raphson and iteratively reweighted least squares are the same iteration), the links, and the
// listwise design both models build. The design is flat row-major with a leading column of ones.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zentra {

enum class GLMLinkKind { logit, log };

struct GLMLink {
    GLMLinkKind kind = GLMLinkKind::logit;

    static constexpr GLMLink logit() { return {GLMLinkKind::logit}; }
    static constexpr GLMLink log() { return {GLMLinkKind::log}; }

    // The fitted mean for a linear predictor.
    double mean(double eta) const;
    // The working weight for a fitted mean; a weight not above 0, or not a number, is 0.
    double weight(double mu) const;
    // The linear predictor whose mean is `mu` (NaN or infinite outside the link's range).
    double linkOf(double mu) const;

    bool operator==(const GLMLink&) const = default;
};

enum class OptimizerEnding { converged, iterationLimit, singularInformation, nonFiniteValue };

struct OptimizerResult {
    std::vector<double> coefficients;
    std::int64_t iterations = 0;
    OptimizerEnding ending = OptimizerEnding::nonFiniteValue;

    bool converged() const { return ending == OptimizerEnding::converged; }

    bool operator==(const OptimizerResult&) const = default;
};

// Two-sided standard normal p of a Wald z, P(|Z| >= |z|), through the complementary error
// function (the same number as 2(1 - Phi(|z|)), without losing the digits of p far below 1e-16),
// limited to [0, 1]; NaN when z is not finite.
double waldTwoSidedP(double z);

// A coefficient's Wald figures from its estimate and its variance (the diagonal of the inverse
// information): a variance that is not positive leaves SE 0 and z, p and the bounds NaN.
struct WaldFigures {
    double standardError = 0.0;
    double z = std::numeric_limits<double>::quiet_NaN();
    double pValue = std::numeric_limits<double>::quiet_NaN();
    double lowerBound = std::numeric_limits<double>::quiet_NaN();
    double upperBound = std::numeric_limits<double>::quiet_NaN();
};
WaldFigures waldFigures(double estimate, double variance, double zCritical);

namespace IRLS {

// Maximum likelihood for the link's model. Stops converged when the largest entry of the full
// Newton step is below `tolerance`; singular when X'WX has no inverse; non-finite when the score,
// the information, the step or the coefficients stop being finite; at `maxIterations` otherwise.
//
// When the first column is all ones the intercept starts at the link of the outcome's mean (the
// others at 0), as standard GLM software does: a start at 0 puts counts in the hundreds so far
// from their fitted rates that the first full step overflows. A step that does not lower the
// deviance (or makes it non-finite) is halved, up to 30 times; when no halving helps the full
// step is taken, so the iteration is never worse than the plain Newton scheme.
OptimizerResult fit(std::span<const double> designMatrix, std::int64_t rows, std::int64_t cols,
                    std::span<const double> response, const GLMLink& link, std::int64_t maxIterations,
                    double tolerance);

// X'WX at the coefficients, W the link's working weights: cols x cols, exactly symmetric.
std::vector<double> information(std::span<const double> designMatrix, std::int64_t rows,
                                std::int64_t cols, std::span<const double> coefficients,
                                const GLMLink& link);

// The complete rows (outcome and every predictor present; a NaN counts as present) as a design
// matrix [1, x1 ... xk] and the outcome, rows in their order.
struct ListwiseDesign {
    std::vector<double> design;  // rows x cols, row-major
    std::vector<double> response;
    std::int64_t rows = 0;
    std::int64_t cols = 0;       // k + 1
    std::int64_t totalRows = 0;  // the outcome's length
};

// Nothing for no predictors, or a column whose length differs from the outcome's.
std::optional<ListwiseDesign> listwiseDesign(const std::vector<std::vector<std::optional<double>>>& predictors,
                                             std::span<const std::optional<double>> outcome);
std::optional<ListwiseDesign> listwiseDesign(const std::vector<std::vector<double>>& predictors,
                                             std::span<const double> outcome);

}  // namespace IRLS

}  // namespace zentra
