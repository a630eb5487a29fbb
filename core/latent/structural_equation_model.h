#pragma once

// Structural equation models by normal-theory maximum likelihood: the model text is parsed and
// built against the data set's column names, the discrepancy between the listwise sample
// covariance and the model-implied covariance (reticular form, Sigma = F (I - A)^-1 P (I - A)^-T
// F') is minimised by BFGS from kind-based start values, and the result carries expected-
// information standard errors, chi-square, CFI, TLI, RMSEA with its 90% interval, SRMR, the
// standardized solution (all variables standardized) and the readiness verdict.

#include "core/latent/sem_model.h"
#include "core/model/analysis_readiness.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zentra {

// One row per parameter slot of the model, in slot order.
struct SEMParameter {
    std::string lhs;
    std::string op;
    std::string rhs;
    std::string label;  // lhs + op + rhs, e.g. "F1=~x1"
    double estimate = 0.0;
    std::optional<double> standardError;  // free slots only (kept even when not positive)
    std::optional<double> z;              // when the standard error is positive and finite
    std::optional<double> pValue;         // two-sided normal, exactly when z is present
    std::optional<double> standardized;
    bool isFixed = false;

    bool operator==(const SEMParameter&) const = default;
};

struct SEMFitIndices {
    double chiSquare = 0.0;
    std::int64_t degreesOfFreedom = 0;  // p(p + 1)/2 - free parameters
    double pValue = 0.0;
    double cfi = 0.0;
    double tli = 0.0;
    double rmsea = 0.0;
    std::optional<double> rmseaLower;  // 90% interval
    std::optional<double> rmseaUpper;
    double srmr = 0.0;

    bool operator==(const SEMFitIndices&) const = default;
};

struct SEMResult {
    std::vector<SEMParameter> parameters;  // empty when blocked
    SEMFitIndices fit;
    std::int64_t n = 0;  // complete cases used
    std::int64_t freeParameters = 0;
    std::vector<std::string> observed;
    std::vector<std::string> latent;
    double discrepancy = 0.0;  // the minimum of F_ML
    bool converged = false;
    std::int64_t iterations = 0;
    std::optional<AnalysisReadiness> readiness;  // always present in results of fit

    bool operator==(const SEMResult&) const = default;
};

namespace StructuralEquationModel {

// Nothing when the text does not parse or build, no variable is observed, the names and columns
// differ in number, a column is of another length, or there are no rows. A blocked result when
// fewer than three rows are complete, the model has more free parameters than moments, the
// sample covariance or the model's implied covariance at both sets of start values is not
// positive definite, or the minimum is not a usable one. A fit that does not converge from the
// marker-based start is tried once from the kind-based one (and the other way round). Missing
// and non-finite values drop their row (listwise, over the model's variables only). `cancel`,
// when given, is read once per iteration; once it is set the fit gives nothing.
std::optional<SEMResult> fit(std::string_view modelText,
                             const std::vector<std::vector<std::optional<double>>>& columns,
                             const std::vector<std::string>& variableNames,
                             const std::shared_ptr<const std::atomic<bool>>& cancel = nullptr);

struct SampleCovariance {
    std::vector<double> cov;  // p x p, divisor N - 1; empty when fewer than two rows are complete
    std::int64_t casesUsed = 0;
    std::int64_t totalRows = 0;
};

// The listwise covariance of the named columns (the first column of each name).
std::optional<SampleCovariance> sampleCovariance(
    const std::vector<std::string>& observed,
    const std::vector<std::vector<std::optional<double>>>& columns,
    const std::vector<std::string>& variableNames);

// log det of a symmetric positive-definite matrix by Cholesky, reading the lower triangle;
// nothing when a pivot is not above minimumPivot (or not a number). 0 for n = 0. The mixture and
// invariance fits ask for pivots above 1e-12.
std::optional<double> logDeterminantSPD(const std::vector<double>& a, std::int64_t n, double minimumPivot = 0.0);

// Start values. Each factor's free loadings start at c cov(item, marker) / var(marker), with
// their sign (c the marker's loading, 1 as the model builder fixes it), and its variance at the
// median over pairs (k, l) of its other indicators of cov(marker, k) cov(marker, l) / cov(k, l)
// over c², or var(marker) / 2 when that is not positive; every other slot as
// `kindInitialParameters`.
std::vector<double> initialParameters(const SEMModel& model, const std::vector<double>& sampleCov);
// Start values by kind alone: loadings 0.7 sqrt(mean variance), latent and structural residual
// variances half the mean variance, residual variances half the item's variance, the rest 0.
// The fit falls back on them when the marker-based start is inadmissible or does not converge.
std::vector<double> kindInitialParameters(const SEMModel& model, const std::vector<double>& sampleCov);

// The readiness caution of an improper solution, naming the variable whose variance is negative.
std::string heywoodCaution(std::string_view variable);

// The p x p covariance of the observed variables, and the m x m one of all variables (observed
// first, then latent), implied by the parameter vector; nothing when I - A is singular.
std::optional<std::vector<double>> impliedCovariance(const SEMModel& model, const std::vector<double>& theta);
std::optional<std::vector<double>> fullImpliedCovariance(const SEMModel& model,
                                                         const std::vector<double>& theta);

// Standard errors from the expected information N/2 tr(S^-1 dS_k S^-1 dS_l), one per free
// parameter; NaN where they cannot be computed.
std::vector<double> standardErrorsExpected(const SEMModel& model, const std::vector<double>& theta,
                                           const std::vector<double>& sigma, std::int64_t p,
                                           double nMultiplier);

double noncentralChiSquareCDF(double x, double df, double ncp);

// The 90% interval of RMSEA: sqrt(lambda / (nFactor * df)) at the noncentralities whose
// distribution function at the observed chi-square is 0.95 and 0.05.
std::pair<double, double> rmseaConfidenceInterval(double chiSquare, double df, double nFactor);

double computeSRMR(const std::vector<double>& sampleCov, const std::vector<double>& sigma, std::int64_t p);

// Label (lhs + op + rhs) to the value with every variable standardized by its implied SD.
std::map<std::string, double> standardizedSolution(const SEMModel& model, const std::vector<double>& theta);

// The implied covariance of a converged result, rebuilt from its estimates; nothing when the
// result did not converge, the text does not build against the names, the observed names
// differ from the result's, or a free slot has no row in the result.
std::optional<std::vector<double>> impliedCovariance(std::string_view modelText, const SEMResult& result,
                                                     const std::vector<std::string>& variableNames);

// The estimator's settings.
inline constexpr std::int64_t kSEMMaxIterations = 300;
inline constexpr double kSEMGradientTolerance = 1e-7;

}  // namespace StructuralEquationModel

}  // namespace zentra
