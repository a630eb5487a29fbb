/*
 * Fits a binary logistic regression by maximum likelihood and reports coefficients, Wald figures,
 * odds ratios, deviances and readiness notes. The public overloads reduce their input to a
 * listwise design; labelled outcomes are first coded 0/1 and handed to the overload that accepts
 * missing values. The shared routine then checks the data, runs the IRLS optimizer and inverts the
 * information matrix at the estimates before it fills in the result. Input that cannot be shaped
 * into a model gives an empty optional, while data that cannot be estimated gives a blocked result
 * with a message.
 */
#include "core/regression/logistic_regression.h"

#include "core/describe/category_text.h"
#include "core/numerics/linear_algebra.h"
#include "core/numerics/multiple_imputation_pooling.h"
#include "core/regression/generalized_linear_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zentra::LogisticRegressionTests {

namespace {

constexpr double kLogisticNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t kLogisticMaxIterations = 100;
constexpr double kLogisticTolerance = 1e-10;
// Fitted means are held inside these two limits so neither logarithm of the likelihood sees 0; one
// row can then lower the sum by at most about 34.5, which is -ln(1e-15).
constexpr double kLogisticMuFloor = 1e-15;
constexpr double kLogisticMuCeiling = 0.999999999999999;  // the double nearest 1 - 1e-15
// Compared with the sum of absolute coefficients, and only after a fit has failed to converge.
constexpr double kLogisticDivergedSum = 1e6;
constexpr const char* kLogisticMinimum = "a converged fit with both outcome levels present, ideally 10+ events per predictor";

std::string logisticCount(std::int64_t value) { return std::to_string(value); }

// The likelihood figures become NaN rather than 0, so a blocked result cannot pass for a real fit.
// Checks made before the optimizer runs pass 0 for both events and iterations; later failures pass
// the actual counts.
LogisticRegressionResult logisticBlocked(const IRLS::ListwiseDesign& d, std::int64_t events,
                                         std::int64_t iterations, std::string message) {
    LogisticRegressionResult result;
    result.n = d.rows;
    result.predictorCount = d.cols - 1;
    result.events = events;
    result.logLikelihood = result.nullLogLikelihood = result.residualDeviance = result.nullDeviance =
        result.mcFaddenR2 = kLogisticNaN;
    result.converged = false;
    result.iterations = iterations;
    result.readiness.status = AnalysisReadinessStatus::blocked;
    result.readiness.minimumRequired = kLogisticMinimum;
    result.readiness.totalRows = d.totalRows;
    result.readiness.validCases = d.rows;
    result.readiness.issues.push_back({AnalysisReadinessStatus::blocked, std::move(message)});
    return result;
}

// Coefficient size is tested before the optimizer's ending, because diverging estimates point to
// separation whichever way the iteration stopped. A NaN coefficient makes the sum NaN, the
// comparison is then false, and the ending picks the message.
std::string logisticFitFailure(const OptimizerResult& fit) {
    double sum = 0.0;
    for (double b : fit.coefficients) sum += std::abs(b);
    if (sum > kLogisticDivergedSum) {
        return "The data are (quasi) perfectly separated, so the maximum likelihood estimates diverge to "
               "infinity. Logistic coefficients cannot be estimated. This often happens when a predictor "
               "perfectly predicts the outcome.";
    }
    switch (fit.ending) {
        case OptimizerEnding::iterationLimit:
            return "The fit did not converge within the iteration budget. The estimates are not reliable; this "
                   "often signals separation or near-collinear predictors.";
        case OptimizerEnding::singularInformation:
            return "The information matrix is singular, so unique coefficients cannot be estimated. Remove or "
                   "combine redundant predictors, or check for separation.";
        case OptimizerEnding::converged:
        case OptimizerEnding::nonFiniteValue:
            break;
    }
    return "The fit produced non-finite values and could not converge. Check the data for extreme values or "
           "separation.";
}

// Needs one name per predictor, since names are read by index without a check here; the overloads
// compare the sizes first. Every path returns a value, so failures found here are blocked results
// and not empty optionals.
std::optional<LogisticRegressionResult> logisticFit(const IRLS::ListwiseDesign& d,
                                                    const std::vector<std::string>& names,
                                                    double confidenceLevel) {
    const std::int64_t n = d.rows;
    const std::int64_t k = d.cols - 1;
    const std::int64_t p = d.cols;

    std::int64_t events = 0;
    for (double y : d.response) {
        // Written as a negation so that NaN, which the listwise design keeps as present, is
        // rejected too.
        if (!(y == 0.0 || y == 1.0)) {
            return logisticBlocked(d, 0, 0,
                                   "The outcome is not coded 0/1. Binary logistic regression needs a two-level "
                                   "outcome mapped to 0 and 1.");
        }
        if (y == 1.0) ++events;
    }
    const std::int64_t nonEvents = n - events;
    // At least one row more than the coefficients is required: two predictors make p = 3, so 4
    // rows are the minimum. This also stops an empty design before the event share divides by n.
    if (n <= p) {
        return logisticBlocked(d, 0, 0,
                               "There are not enough complete cases (" + logisticCount(n) + ") to estimate " +
                                   logisticCount(p) + " coefficient(s).");
    }
    // With one level the share below would be 0 or 1, and the null log-likelihood would multiply 0
    // by the infinite log of 0.
    if (events == 0 || nonEvents == 0) {
        return logisticBlocked(d, 0, 0,
                               "The outcome has only one level present (events: " + logisticCount(events) +
                                   ", non-events: " + logisticCount(nonEvents) +
                                   "). Both 0 and 1 must occur to fit a logistic model.");
    }

    const GLMLink link = GLMLink::logit();
    const OptimizerResult fit =
        IRLS::fit(d.design, n, p, d.response, link, kLogisticMaxIterations, kLogisticTolerance);
    if (!fit.converged()) return logisticBlocked(d, events, fit.iterations, logisticFitFailure(fit));

    const auto& b = fit.coefficients;
    // The information is evaluated at the final coefficients; its inverse is their covariance
    // matrix, whose diagonal supplies the Wald variances.
    const auto inverse = LinearAlgebra::invert(IRLS::information(d.design, n, p, b, link), p);
    if (!inverse) {
        return logisticBlocked(d, events, fit.iterations,
                               "The information matrix is singular at the fitted estimates, so standard errors "
                               "cannot be computed. Check for separation or redundant predictors.");
    }

    LogisticRegressionResult result;
    result.n = n;
    result.predictorCount = k;
    result.events = events;
    result.converged = true;
    result.iterations = fit.iterations;

    const auto pc = static_cast<std::size_t>(p);
    double logLikelihood = 0.0;
    for (std::int64_t i = 0; i < n; ++i) {
        const auto row = static_cast<std::size_t>(i);
        double eta = 0.0;
        for (std::size_t j = 0; j < pc; ++j) eta += d.design[row * pc + j] * b[j];
        const double mu = std::clamp(link.mean(eta), kLogisticMuFloor, kLogisticMuCeiling);
        const double y = d.response[row];
        // As y is 0 or 1, one term survives: with mu = 0.8, an event adds ln 0.8 = -0.223 and a
        // non-event ln 0.2 = -1.609.
        logLikelihood += y * std::log(mu) + (1.0 - y) * std::log(1.0 - mu);
    }
    const double share = static_cast<double>(events) / static_cast<double>(n);
    result.logLikelihood = logLikelihood;
    // The intercept-only model gives every row the event share as its mean, so no second fit is
    // needed. For 30 events in 100 rows this is 30 ln 0.3 + 70 ln 0.7 = -61.09, a null deviance of
    // 122.17.
    result.nullLogLikelihood = static_cast<double>(events) * std::log(share) +
                               static_cast<double>(nonEvents) * std::log(1.0 - share);
    result.residualDeviance = -2.0 * result.logLikelihood;
    result.nullDeviance = -2.0 * result.nullLogLikelihood;
    result.mcFaddenR2 =
        result.nullLogLikelihood == 0.0 ? kLogisticNaN : 1.0 - result.logLikelihood / result.nullLogLikelihood;

    const double zStar = MultipleImputation::normalCritical(1.0 - confidenceLevel);
    for (std::size_t j = 0; j < pc; ++j) {
        LogisticCoefficient row;
        // The design's column 0 is the intercept and has no entry in the names, hence the offset
        // of one.
        row.name = j == 0 ? "Intercept" : names[j - 1];
        row.estimate = b[j];
        const WaldFigures wald = waldFigures(row.estimate, (*inverse)[j * pc + j], zStar);
        row.standardError = wald.standardError;
        row.z = wald.z;
        row.pValue = wald.pValue;
        row.lowerBound = wald.lowerBound;
        row.upperBound = wald.upperBound;
        row.oddsRatio = std::exp(row.estimate);
        // The interval is formed on the log-odds scale and then exponentiated, so it is not
        // symmetric around the odds ratio: bounds 0.1 and 1.3 around 0.7 become 1.11 and 3.67
        // around 2.01. NaN bounds stay NaN.
        row.oddsRatioLowerBound = std::exp(wald.lowerBound);
        row.oddsRatioUpperBound = std::exp(wald.upperBound);
        result.coefficients.push_back(std::move(row));
    }

    auto& readiness = result.readiness;
    readiness.minimumRequired = kLogisticMinimum;
    readiness.totalRows = d.totalRows;
    readiness.validCases = n;
    const std::int64_t minority = std::min(events, nonEvents);
    // The rarer class is what counts: 45 cases over 5 predictors give 9 and a caution, 50 give 10
    // and none. k is at least 1 because a design without predictors is refused earlier.
    if (static_cast<double>(minority) / static_cast<double>(k) < 10.0) {
        readiness.issues.push_back(
            {AnalysisReadinessStatus::caution,
             "There are fewer than 10 events per predictor (" + logisticCount(minority) +
                 " in the rarer outcome class, " + logisticCount(k) +
                 " predictor(s)). Logistic estimates may be biased and unstable; treat this as exploratory."});
    }
    if (d.totalRows - n >= 1) {
        readiness.issues.push_back(
            {AnalysisReadinessStatus::caution,
             logisticCount(d.totalRows - n) +
                 " row(s) were dropped by listwise deletion because the outcome or a predictor was missing."});
    }
    readiness.status = readiness.issues.empty() ? AnalysisReadinessStatus::ready : AnalysisReadinessStatus::caution;
    return result;
}

}  // namespace

std::optional<LogisticRegressionResult> binaryLogistic(
    const std::vector<std::vector<std::optional<double>>>& predictors,
    const std::vector<std::string>& predictorNames, std::span<const std::optional<double>> outcome,
    double confidenceLevel) {
    if (predictorNames.size() != predictors.size()) return std::nullopt;
    const auto design = IRLS::listwiseDesign(predictors, outcome);
    if (!design) return std::nullopt;
    return logisticFit(*design, predictorNames, confidenceLevel);
}

// NaN does not mean missing here: such a row stays in the design, and a NaN outcome blocks the
// fit.
std::optional<LogisticRegressionResult> binaryLogistic(const std::vector<std::vector<double>>& predictors,
                                                       const std::vector<std::string>& predictorNames,
                                                       std::span<const double> outcome, double confidenceLevel) {
    if (predictorNames.size() != predictors.size()) return std::nullopt;
    const auto design = IRLS::listwiseDesign(predictors, outcome);
    if (!design) return std::nullopt;
    return logisticFit(*design, predictorNames, confidenceLevel);
}

// Levels are counted over all present labels, before rows with missing predictors are dropped. A
// level lost in that step is caught later by the check for a single outcome level.
std::optional<LogisticRegressionResult> binaryLogistic(
    const std::vector<std::vector<std::optional<double>>>& predictors,
    const std::vector<std::string>& predictorNames, std::span<const std::optional<std::string>> outcomeLabels,
    const std::optional<std::string>& positiveLabel, double confidenceLevel) {
    std::vector<std::string> keys;
    for (const auto& label : outcomeLabels) {
        if (!label) continue;
        std::string key = CategoryText::canonicalKey(*label);
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
            keys.push_back(std::move(key));
            if (keys.size() > 2) return std::nullopt;
        }
    }
    if (keys.size() != 2) return std::nullopt;
    std::sort(keys.begin(), keys.end());  // bytewise on NFC text: code-point order
    // The key that sorts last is the event by default; a requested label matching neither key
    // leaves this default in place.
    std::string positive = keys[1];
    if (positiveLabel) {
        const std::string wanted = CategoryText::canonicalKey(*positiveLabel);
        if (wanted == keys[0] || wanted == keys[1]) positive = wanted;
    }
    // Entries start empty, so a missing label stays missing and its row is removed by the listwise
    // design instead of counting as a non-event.
    std::vector<std::optional<double>> coded(outcomeLabels.size());
    for (std::size_t i = 0; i < outcomeLabels.size(); ++i) {
        if (outcomeLabels[i]) coded[i] = CategoryText::canonicalKey(*outcomeLabels[i]) == positive ? 1.0 : 0.0;
    }
    return binaryLogistic(predictors, predictorNames, coded, confidenceLevel);
}

}  // namespace zentra::LogisticRegressionTests
