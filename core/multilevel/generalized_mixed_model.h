#pragma once

// Logistic and Poisson mixed models: one random intercept integrated by 15-point adaptive
// Gauss-Hermite quadrature; a random intercept and slope, or two crossed or nested random
// intercepts, by the Laplace approximation. Maximum likelihood over the fixed effects and the
// log standard deviations by the simplex search; Wald z tests from a numerical Hessian over the
// fixed effects and the variance parameters together.
//
// Every fit takes an optional cancel flag, asked once per simplex pass (and between stages);
// once it answers true the fit stops and gives nothing.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/multilevel/multilevel_result.h"
#include "core/multilevel/nelder_mead.h"

namespace zentra::MultilevelGLMM {

using CancelFlag = std::function<bool()>;
using Objective = std::function<double(const std::vector<double>&)>;

// --- Shared pieces --------------------------------------------------------------------------

// Ordinary (no random effect) logistic and Poisson fits by iteratively reweighted least squares:
// the fixed-effect starting values of the mixed fits. `x` is n x (p - 1), row-major, without an
// intercept column. Always p values (the coefficients reached when the weighted cross-product
// matrix turns singular, or after 25 iterations).
std::optional<std::vector<double>> ordinaryLogisticStart(const std::vector<double>& y,
                                                         const std::vector<double>& x,
                                                         std::int64_t p);
std::optional<std::vector<double>> ordinaryPoissonStart(const std::vector<double>& y,
                                                        const std::vector<double>& x,
                                                        std::int64_t p);

// z with 2 (1 - Phi(z)) = alpha, by 80 bisections of [0, 8].
double normalCritical(double twoTailedAlpha);

using NMFit = NelderMeadFit;
// The general simplex settings under the caller's pass cap; `cancel` is asked before each pass.
NMFit nelderMead(const std::vector<double>& start, const Objective& f, std::int64_t maxIterations,
                 const CancelFlag& cancel = {});

// Inverse of the central-difference Hessian of f at beta (steps max(1e-4 |b|, 1e-4)); nothing
// when it cannot be inverted.
std::optional<std::vector<double>> numericalBetaCovariance(const std::vector<double>& beta,
                                                           std::int64_t p, const Objective& f);

// The fixed-effect block of the inverse of the central-difference Hessian of f over `point`: the
// p fixed effects followed by the variance parameters. Nothing when that Hessian is not positive
// definite or a fixed-effect variance is not positive.
std::optional<std::vector<double>> jointBetaCovariance(const std::vector<double>& point, std::int64_t p,
                                                       const Objective& f);

// The separation caution of a logistic fit (nothing for other families).
std::optional<AnalysisReadinessIssue> separationIssue(MultilevelFamily family,
                                                      const std::vector<MultilevelFixedEffect>& fixedEffects);

// --- Fits -----------------------------------------------------------------------------------

using Columns = std::vector<std::vector<std::optional<double>>>;

std::optional<MultilevelResult> fitLogisticRI(std::span<const std::optional<double>> outcome,
                                              const Columns& fixedPredictors,
                                              const std::vector<std::string>& fixedNames,
                                              std::span<const std::string> cluster,
                                              double confidenceLevel, const std::string& clusterLabel,
                                              std::int64_t maxIterations,
                                              const std::function<bool()>& cancelRequested = {});
std::optional<MultilevelResult> fitPoissonRI(std::span<const std::optional<double>> outcome,
                                             const Columns& fixedPredictors,
                                             const std::vector<std::string>& fixedNames,
                                             std::span<const std::string> cluster,
                                             double confidenceLevel, const std::string& clusterLabel,
                                             std::int64_t maxIterations,
                                             const std::function<bool()>& cancelRequested = {});

// `maxIterations` is accepted for a uniform call; the searches have fixed pass caps.
std::optional<MultilevelResult> fitLogisticRS(std::span<const std::optional<double>> outcome,
                                              const Columns& fixedPredictors,
                                              const std::vector<std::string>& fixedNames,
                                              std::span<const std::string> cluster,
                                              const std::string& randomSlopeName,
                                              bool correlateRandomEffects, double confidenceLevel,
                                              const std::string& clusterLabel,
                                              std::int64_t maxIterations,
                                              const std::function<bool()>& cancelRequested = {});
std::optional<MultilevelResult> fitPoissonRS(std::span<const std::optional<double>> outcome,
                                             const Columns& fixedPredictors,
                                             const std::vector<std::string>& fixedNames,
                                             std::span<const std::string> cluster,
                                             const std::string& randomSlopeName,
                                             bool correlateRandomEffects, double confidenceLevel,
                                             const std::string& clusterLabel,
                                             std::int64_t maxIterations,
                                             const std::function<bool()>& cancelRequested = {});

std::optional<MultilevelResult> fitLogisticCrossed(
    std::span<const std::optional<double>> outcome, const Columns& fixedPredictors,
    const std::vector<std::string>& fixedNames, std::span<const std::string> clusterA,
    std::span<const std::string> clusterB, double confidenceLevel, const std::string& clusterLabelA,
    const std::string& clusterLabelB, std::int64_t maxIterations,
    const std::function<bool()>& cancelRequested = {});
std::optional<MultilevelResult> fitPoissonCrossed(
    std::span<const std::optional<double>> outcome, const Columns& fixedPredictors,
    const std::vector<std::string>& fixedNames, std::span<const std::string> clusterA,
    std::span<const std::string> clusterB, double confidenceLevel, const std::string& clusterLabelA,
    const std::string& clusterLabelB, std::int64_t maxIterations,
    const std::function<bool()>& cancelRequested = {});

// Inner clusters are nested in outer ones: an inner label names a different level in each outer
// cluster. A row whose inner label is blank or a missing-value marker is dropped.
std::optional<MultilevelResult> fitLogisticThreeLevel(
    std::span<const std::optional<double>> outcome, const Columns& fixedPredictors,
    const std::vector<std::string>& fixedNames, std::span<const std::string> outerCluster,
    std::span<const std::string> innerCluster, double confidenceLevel, const std::string& outerLabel,
    const std::string& innerLabel, std::int64_t maxIterations,
    const std::function<bool()>& cancelRequested = {});
std::optional<MultilevelResult> fitPoissonThreeLevel(
    std::span<const std::optional<double>> outcome, const Columns& fixedPredictors,
    const std::vector<std::string>& fixedNames, std::span<const std::string> outerCluster,
    std::span<const std::string> innerCluster, double confidenceLevel, const std::string& outerLabel,
    const std::string& innerLabel, std::int64_t maxIterations,
    const std::function<bool()>& cancelRequested = {});

// --- Working pieces, shared by the fits' source files and their tests ------------------------

namespace detail {

// Complete cases of a one-factor fit. Rows are kept when the trimmed cluster label is not
// empty, the outcome passes the family's rule (binomial: within 1e-12 of 0 or 1, coded 0 or 1;
// Poisson: finite and not negative) and every predictor value is present and finite.
struct PreparedGLMM {
    std::vector<double> y;
    std::vector<double> x;  // n x pPred, row-major
    std::vector<std::string> names;
    std::int64_t p = 0;
    std::int64_t pPred = 0;
    std::int64_t n = 0;
    std::int64_t nClusters = 0;
    std::int64_t rowCount = 0;
    std::vector<std::vector<std::int64_t>> clusterIdx;  // kept-row positions, ascending
};

// The outcome rule; nothing when the row is not kept.
std::optional<double> codedOutcome(MultilevelFamily family, const std::optional<double>& value);

std::optional<PreparedGLMM> prepareGLMMCases(MultilevelFamily family,
                                             std::span<const std::optional<double>> outcome,
                                             const Columns& fixedPredictors,
                                             const std::vector<std::string>& fixedNames,
                                             std::span<const std::string> cluster);

// Whether every cluster holds exactly one case.
bool everyClusterSingle(const PreparedGLMM& data);

// Few clusters (caution) and an outcome without variation (blocked), in that order.
std::vector<AnalysisReadinessIssue> glmmOutcomeIssues(MultilevelFamily family,
                                                      const std::vector<double>& y, std::int64_t n,
                                                      std::int64_t nClusters);

// One cluster's marginal log-likelihood by 15-point adaptive Gauss-Hermite quadrature around
// the mode of the standardised effect: y and eta0 (the fixed part of the linear predictor) of
// the cluster's cases, logGammaY1 = lgamma(y + 1) for the Poisson family.
double agqClusterLogLik(MultilevelFamily family, std::span<const double> y,
                        std::span<const double> eta0, std::span<const double> logGammaY1,
                        double sigma);

struct WeightedStep {
    std::vector<double> beta;
    std::vector<double> u;
    double tau2 = 0.5;
};
// The weighted random-intercept linear model of one penalised quasi-likelihood iteration.
WeightedStep weightedRILMM(const std::vector<double>& z, const std::vector<double>& w,
                           const std::vector<double>& x, std::int64_t p,
                           const std::vector<std::vector<std::int64_t>>& clusters);

// Fixed effects and variance parameters are not orthogonal in these models, so the fixed-effect
// covariance comes from the Hessian over both (`variance`: the variance parameters on the
// standard-deviation scale; f takes the fixed effects followed by them). At a boundary, or where
// that Hessian is not positive definite, it holds the variances at their estimates and says so.
// The joint form first refines the simplex's optimum by one Newton step and then reports the
// point (fixed effects, then variance parameters) and objective value it was taken at.
inline constexpr double kBoundaryVariance = 1e-3;
struct BetaCovariance {
    std::optional<std::vector<double>> matrix;
    std::optional<AnalysisReadinessIssue> caution;
    std::vector<double> point;  // empty when the variances were held fixed
    double value = 0;
};
BetaCovariance fixedEffectCovariance(const std::vector<double>& beta, const std::vector<double>& variance,
                                     bool boundary, const Objective& f);

// The blocked shape of a generalised fit (estimator ml).
MultilevelResult blockedGLMM(const std::vector<std::string>& names, std::int64_t n,
                             std::int64_t clusters, std::int64_t predictorCount,
                             AnalysisReadiness readiness, const char* message);

// Fixed-effect rows with Wald z tests and normal intervals from the covariance (absent: NaN).
std::vector<MultilevelFixedEffect> waldRows(const std::vector<std::string>& names,
                                            const std::vector<double>& beta,
                                            const std::optional<std::vector<double>>& covariance,
                                            double confidenceLevel);

std::string countText(std::int64_t value);

}  // namespace detail

}  // namespace zentra::MultilevelGLMM
