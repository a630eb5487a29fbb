/*
 * Runs multiple linear regression with an intercept and reports coefficients, overall fit and a
 * readiness verdict. The dataset overload resolves column names and passes optional values on; the
 * optional overload drops incomplete rows; that path and the overload for complete columns meet in
 * one routine, which calls the least-squares engine and derives the statistics. Unusable shapes,
 * unknown names or too few rows give nullopt, whereas a design the engine blocks gives a result
 * with NaN figures and an explanation. Cautions are gathered last and decide whether a fitted
 * result counts as ready.
 */
#include "core/regression/regression_tests.h"

#include "core/model/imported_dataset.h"
#include "core/numerics/math_distributions.h"
#include "core/regression/least_squares_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zentra::RegressionTests {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string countText(std::int64_t value) { return std::to_string(value); }

// Describes a design the engine refused to fit. The counts and degrees of freedom are real, the
// statistics are NaN and no coefficient rows are added. The caller has already made sure that n
// exceeds p + 1, so dfResidual is at least 1.
MultipleRegressionResult blockedResult(std::int64_t n, std::int64_t p, std::int64_t totalRows) {
    MultipleRegressionResult result;
    result.n = n;
    result.predictorCount = p;
    result.rSquared = result.adjustedRSquared = result.fStatistic = kNaN;
    result.dfModel = p;
    result.dfResidual = n - p - 1;
    result.pValue = result.residualStandardError = kNaN;
    result.readiness.status = AnalysisReadinessStatus::blocked;
    result.readiness.minimumRequired = "predictors that are not perfectly collinear";
    result.readiness.totalRows = totalRows;
    result.readiness.validCases = n;
    result.readiness.issues.push_back({AnalysisReadinessStatus::blocked, std::string(kCollinearMessage)});
    return result;
}

// The fit of complete rows: columns as spans, nothing copied.
std::optional<MultipleRegressionResult> fitComplete(std::span<const std::span<const double>> x,
                                                    const std::vector<std::string>& names,
                                                    std::span<const double> y, double confidenceLevel,
                                                    std::int64_t totalRows) {
    const auto p = static_cast<std::int64_t>(x.size());
    const auto n = static_cast<std::int64_t>(y.size());
    const std::int64_t k = p + 1;
    // With n equal to k there would be no residual degrees of freedom and the mean squared error
    // would divide by 0. Three predictors therefore need at least 5 rows.
    if (n <= k) return std::nullopt;

    const LeastSquaresEngine::Fit fit = LeastSquaresEngine::fit(x, y, false);
    // The two failures are kept apart: the first has no result to show, the second still tells the
    // user why the model was blocked.
    if (fit.status == LeastSquaresEngine::Status::nothing) return std::nullopt;
    if (fit.status == LeastSquaresEngine::Status::blocked) return blockedResult(n, p, totalRows);

    const std::int64_t dfResidual = n - p - 1;
    const auto nd = static_cast<double>(n), pd = static_cast<double>(p), dfr = static_cast<double>(dfResidual);
    MultipleRegressionResult result;
    result.n = n;
    result.predictorCount = p;
    result.dfModel = p;
    result.dfResidual = dfResidual;
    // Share of the outcome's variation that the model explains: a total of 100 with 20 left in the
    // residuals gives 0.8.
    result.rSquared = 1.0 - fit.sse / fit.sst;
    const double mse = fit.sse / dfr;
    // Charges for each extra predictor. With R^2 = 0.8, n = 21 and p = 4 there are 16 residual
    // degrees of freedom, so the value is 1 - 0.2 * 20 / 16 = 0.75.
    result.adjustedRSquared = 1.0 - (1.0 - result.rSquared) * (nd - 1.0) / dfr;
    // Explained variation per predictor over residual variation per degree of freedom. Sums of 100
    // and 20 with p = 4 and 16 degrees of freedom give (80 / 4) / 1.25 = 16.
    result.fStatistic = ((fit.sst - fit.sse) / pd) / mse;
    result.pValue = MathDistributions::fRightTailPValue(result.fStatistic, pd, dfr);
    result.residualStandardError = std::sqrt(mse);
    // The function takes the share outside the interval, so a level of 0.95 arrives as 0.05. A
    // level that yields no finite value is dealt with per row and in a caution below.
    const double tCritical = MathDistributions::studentTCritical(1.0 - confidenceLevel, dfr);
    const double sdY = fit.outcomeSd;

    bool missingInference = false;
    for (std::int64_t j = 0; j < k; ++j) {
        RegressionCoefficient row;
        row.name = j == 0 ? "Intercept" : names[static_cast<std::size_t>(j - 1)];
        row.estimate = fit.beta[static_cast<std::size_t>(j)];
        // The engine's matrix lacks the error variance, so it is scaled by mse here. The matrix is
        // k by k, which puts the diagonal entry of coefficient j at j * k + j.
        const double v = mse * fit.covariance[static_cast<std::size_t>(j * k + j)];
        // A zero variance would make t a division by zero, and NaN fails this test too. Both take
        // the other branch, which leaves the estimate in place but marks t and the p-value as NaN.
        if (v > 0) {
            row.standardError = std::sqrt(v);
            row.t = row.estimate / row.standardError;
            row.pValue = MathDistributions::studentTPValue(row.t, dfr);
        } else {
            row.standardError = 0.0;
            row.t = row.pValue = kNaN;
            missingInference = true;
        }
        // A finite critical value with a zero standard error gives an interval that collapses onto
        // the estimate. Without a finite critical value both bounds become NaN, while the other
        // figures of the row stay usable.
        const double half = std::isfinite(tCritical) ? tCritical * row.standardError : kNaN;
        row.lowerBound = row.estimate - half;
        row.upperBound = row.estimate + half;
        // The intercept has no standardized form, and a constant outcome would divide by zero. In
        // those cases the field stays as it was when the row was created.
        if (j > 0 && sdY > 0) {
            const double sdX = fit.design.sampleSd[static_cast<std::size_t>(j - 1)];
            // Rescales the slope to standard deviations: a slope of 3 with deviations 2 for the
            // predictor and 12 for the outcome gives 0.5. The intercept has no entry in sampleSd,
            // hence j - 1 above.
            if (sdX > 0) row.standardizedEstimate = row.estimate * sdX / sdY;
        }
        result.coefficients.push_back(std::move(row));
    }

    auto& readiness = result.readiness;
    readiness.minimumRequired = "more cases than coefficients, ideally 10+ cases per predictor";
    readiness.totalRows = totalRows;
    readiness.validCases = n;
    const auto caution = [&](std::string message) {
        readiness.issues.push_back({AnalysisReadinessStatus::caution, std::move(message)});
    };
    if (nd / pd < 10.0) {
        caution("There are fewer than 10 cases per predictor (" + countText(n) + " cases, " + countText(p) +
                " predictor(s)). Coefficient estimates may be unstable; treat this as exploratory.");
    }
    // Independent of the ratio rule above, so both cautions can appear. With 24 rows and 4
    // predictors there are 19 degrees of freedom and a ratio of 6, which triggers the two
    // together.
    if (dfResidual < 20) {
        caution("Residual degrees of freedom are low (" + countText(dfResidual) +
                "); standard errors and p-values are imprecise on a small sample.");
    }
    // Cannot fire for the overload with complete columns, because it passes its own row count as
    // the total.
    if (totalRows - n >= 1) {
        caution(countText(totalRows - n) +
                " row(s) were dropped by listwise deletion because the outcome or a predictor was missing.");
    }
    // A shown result never carries a blank statistic without saying why.
    if (missingInference) {
        caution("The model fits every case exactly (the residual variance is 0), so standard errors, t "
                "statistics and p-values cannot be computed.");
    }
    if (!std::isfinite(tCritical)) {
        caution("The confidence level must lie strictly between 0 and 1, so no confidence intervals are "
                "given.");
    }
    // Has to follow the last caution, since an issue added later would not change the status.
    readiness.status = readiness.issues.empty() ? AnalysisReadinessStatus::ready : AnalysisReadinessStatus::caution;
    return result;
}

}  // namespace

std::optional<MultipleRegressionResult> ordinaryLeastSquares(
    const std::vector<std::vector<std::optional<double>>>& predictors,
    const std::vector<std::string>& predictorNames, std::span<const std::optional<double>> outcome,
    double confidenceLevel) {
    // The shape checks come first because the loops below index predictors by the outcome's rows,
    // and the fit indexes names by predictor.
    if (predictors.empty() || predictorNames.size() != predictors.size()) return std::nullopt;
    for (const auto& column : predictors)
        if (column.size() != outcome.size()) return std::nullopt;

    // Listwise deletion: only absence is missing (a NaN is a present value).
    const std::size_t total = outcome.size();
    // Holds the original positions of the rows to keep, in input order, so that predictors and
    // outcome are picked from the same rows.
    std::vector<std::size_t> complete;
    complete.reserve(total);
    for (std::size_t i = 0; i < total; ++i) {
        bool present = outcome[i].has_value();
        // The scan of a row stops at its first gap, and a missing outcome skips the predictors
        // altogether.
        for (std::size_t j = 0; present && j < predictors.size(); ++j) present = predictors[j][i].has_value();
        if (present) complete.push_back(i);
    }
    // The same limit as in the shared fit, applied here to the rows that remain, before space is
    // set aside for the copies.
    if (complete.size() <= predictors.size() + 1) return std::nullopt;

    std::vector<std::vector<double>> columns(predictors.size(), std::vector<double>(complete.size()));
    std::vector<double> y(complete.size());
    for (std::size_t r = 0; r < complete.size(); ++r) {
        // Reading the optional without a check is sound here, because an index enters the list
        // only when the outcome and each predictor have a value.
        y[r] = *outcome[complete[r]];
        for (std::size_t j = 0; j < predictors.size(); ++j) columns[j][r] = *predictors[j][complete[r]];
    }
    // These views refer to the local columns, which stay alive until the fit returns; the result
    // keeps no view of them.
    std::vector<std::span<const double>> spans(columns.begin(), columns.end());
    return fitComplete(spans, predictorNames, y, confidenceLevel, static_cast<std::int64_t>(total));
}

// With nothing to drop, the caller's columns are viewed directly and the total row count equals
// the number of rows used.
std::optional<MultipleRegressionResult> ordinaryLeastSquares(const std::vector<std::vector<double>>& predictors,
                                                             const std::vector<std::string>& predictorNames,
                                                             std::span<const double> outcome,
                                                             double confidenceLevel) {
    if (predictors.empty() || predictorNames.size() != predictors.size()) return std::nullopt;
    for (const auto& column : predictors)
        if (column.size() != outcome.size()) return std::nullopt;
    std::vector<std::span<const double>> spans(predictors.begin(), predictors.end());
    return fitComplete(spans, predictorNames, outcome, confidenceLevel, static_cast<std::int64_t>(outcome.size()));
}

// Looks the columns up by name and leaves missing values to the optional overload. The predictor
// names serve as coefficient labels too, so the rows follow the order in which the caller listed
// them.
std::optional<MultipleRegressionResult> ordinaryLeastSquares(const ImportedDataset& dataset,
                                                             std::string_view outcome,
                                                             const std::vector<std::string>& predictors,
                                                             double confidenceLevel) {
    const auto known = [&](std::string_view name) {
        return std::find(dataset.headers.begin(), dataset.headers.end(), name) != dataset.headers.end();
    };
    // Names must match a header exactly, including case, and one unknown name rejects the request
    // before a column is read. An empty predictor list passes this test and is turned away by the
    // overload called below.
    if (!known(outcome) || !std::all_of(predictors.begin(), predictors.end(), known)) return std::nullopt;
    std::vector<std::vector<std::optional<double>>> columns;
    columns.reserve(predictors.size());
    for (const auto& name : predictors) columns.push_back(dataset.numericValues(name));
    const auto y = dataset.numericValues(outcome);
    return ordinaryLeastSquares(columns, predictors, y, confidenceLevel);
}

}  // namespace zentra::RegressionTests
