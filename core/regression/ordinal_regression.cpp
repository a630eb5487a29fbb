/*
 * Fits an ordered outcome by Newton steps and reports slopes and cut points on the raw predictor
 * scale. The public overloads differ only in input form: text labels become integer levels, and
 * both numeric forms go through ordinalPrepare, which keeps complete rows, recodes the levels and
 * standardises the predictors. ordinalFit then checks the size of the problem, iterates with the
 * gradient, information and log-likelihood of OrdinalModel, and inverts the information once more
 * for the standard errors. Malformed input returns nothing, while a problem found in the data or
 * the fit returns a blocked result with a message.
 */
#include "core/regression/ordinal_regression.h"

#include "core/describe/category_text.h"
#include "core/model/large_pages.h"
#include "core/numerics/linear_algebra.h"
#include "core/regression/generalized_linear_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zentra::OrdinalRegressionTests {

namespace {

constexpr double kOrdinalNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kOrdinalMaxSteps = 200;
// Compared with the largest absolute component of the full Newton step, in the units of the
// standardised fit.
constexpr double kOrdinalTolerance = 1e-10;
constexpr double kOrdinalDifferenceStep = 1e-5;
// Lower bound of a row's probability where the gradient divides by it. The log-likelihood has its
// own, much smaller bound below, which only has to keep the logarithm finite.
constexpr double kOrdinalProbabilityFloor = 1e-12;
constexpr double kOrdinalLogFloor = 1e-300;
constexpr int kOrdinalHalvings = 30;
// Relative slack for rounding when two log-likelihoods are compared: at -500 a trial may be lower
// by 5e-8 and still be accepted.
constexpr double kOrdinalSlack = 1e-10;
constexpr std::int64_t kOrdinalMaxLevels = 101;  // a 0 to 100 rating scale
constexpr const char* kOrdinalMinimum =
    "a converged fit, three or more ordered outcome levels each present, and more cases than parameters";

std::string ordinalCount(std::int64_t value) { return std::to_string(value); }

// A very negative x is harmless: at -800 the exponential overflows to infinity and the quotient is
// 0.
double ordinalLogistic(double x) { return 1.0 / (1.0 + std::exp(-x)); }

// The complete rows: codes 0 .. K-1 and the predictors centred on their means and divided by
// their root mean square, row-major. The fit runs on that unit scale: the central differences of
// the information matrix take a fixed step and the step rule a fixed tolerance, and both only mean
// the same thing for every predictor when the predictors share one scale (a predictor in dollars
// beside one in years would otherwise get wrong standard errors, or no fit at all).
struct OrdinalData {
    std::vector<std::int32_t> codes;
    std::vector<double> centred;  // n x p
    std::vector<double> means;    // p
    std::vector<double> scales;   // p; 1 for a predictor without spread
    // Indexed by code. Each count is at least 1, because codes are made only from levels found in
    // complete rows.
    std::vector<std::int64_t> levelCounts;
    std::int64_t n = 0;
    std::int64_t p = 0;
    std::int64_t levels = 0;  // K
    std::int64_t totalRows = 0;
};

// How the Newton loop ended; each value leads to its own message in ordinalFit. Converged alone is
// not success, since the cut points must also be in order.
enum class OrdinalStop { converged, budget, singular, nonFinite };

// Evaluates the model at a parameter vector theta that holds the K - 1 cut points first and then
// the p slopes. With 4 levels and 2 predictors, theta[0..2] are cut points and theta[3..4] slopes.
// It only refers to the data, which must outlive it, and cuts() needs at least one level, so
// ordinalFit builds it after its level checks.
struct OrdinalModel {
    const OrdinalData& data;

    std::size_t cuts() const { return static_cast<std::size_t>(data.levels - 1); }
    std::size_t parameters() const { return cuts() + static_cast<std::size_t>(data.p); }

    double linearPredictor(std::size_t row, const std::vector<double>& theta) const {
        const auto p = static_cast<std::size_t>(data.p);
        const double* x = &data.centred[row * p];
        double eta = 0.0;
        for (std::size_t k = 0; k < p; ++k) eta += theta[cuts() + k] * x[k];
        return eta;
    }

    // A row with code c has probability F(theta[c] - eta) - F(theta[c - 1] - eta), where F is the
    // logistic function. The derivative of its logarithm therefore touches at most two cut points
    // and all slopes. With cut points -1 and 1, eta 0 and code 1, the bounds are 0.731 and 0.269,
    // the probability 0.462 and both densities 0.197, so g[1] gains 0.425, g[0] loses 0.425 and
    // the slope term is 0.
    std::vector<double> gradient(const std::vector<double>& theta) const {
        const std::size_t m = cuts();
        const auto p = static_cast<std::size_t>(data.p);
        std::vector<double> g(parameters(), 0.0);
        for (std::size_t i = 0; i < static_cast<std::size_t>(data.n); ++i) {
            const auto c = static_cast<std::size_t>(data.codes[i]);
            const double eta = linearPredictor(i, theta);
            // The defaults serve the end levels: the lowest has no lower cut point (bound 0) and
            // the highest no upper one (bound 1), and a fixed bound has density 0.
            double upper = 1.0, upperDensity = 0.0, lower = 0.0, lowerDensity = 0.0;
            if (c < m) {
                upper = ordinalLogistic(theta[c] - eta);
                upperDensity = upper * (1.0 - upper);
            }
            if (c >= 1) {
                lower = ordinalLogistic(theta[c - 1] - eta);
                lowerDensity = lower * (1.0 - lower);
            }
            // Keeps the divisions below finite when the two bounds round to the same number. A NaN
            // as first argument passes through std::max, so it still reaches the finiteness check
            // in ordinalFit.
            const double probability = std::max(upper - lower, kOrdinalProbabilityFloor);
            if (c < m) g[c] += upperDensity / probability;
            if (c >= 1) g[c - 1] -= lowerDensity / probability;
            // The minus sign comes from eta being subtracted from the cut points.
            const double slope = -(upperDensity - lowerDensity) / probability;
            const double* x = &data.centred[i * p];
            for (std::size_t k = 0; k < p; ++k) g[m + k] += slope * x[k];
        }
        return g;
    }

    // Sums the log of each row's probability, built from the same two bounds as in the gradient. A
    // code 1 row with bounds 0.731 and 0.269 adds log(0.462), about -0.77.
    double logLikelihood(const std::vector<double>& theta) const {
        const std::size_t m = cuts();
        double sum = 0.0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(data.n); ++i) {
            const auto c = static_cast<std::size_t>(data.codes[i]);
            const double eta = linearPredictor(i, theta);
            const double upper = c < m ? ordinalLogistic(theta[c] - eta) : 1.0;
            const double lower = c >= 1 ? ordinalLogistic(theta[c - 1] - eta) : 0.0;
            const double probability = upper - lower;
            // Cut points out of order can make the difference negative, and the floor then gives
            // about -690.8 instead of NaN. A NaN probability fails the comparison and takes the
            // floor too, so a finite sum does not prove finite inputs.
            sum += std::log(probability > kOrdinalLogFloor ? probability : kOrdinalLogFloor);
        }
        return sum;
    }

    // Minus the Jacobian of the gradient by central differences, made exactly symmetric.
    std::vector<double> information(const std::vector<double>& theta) const {
        const std::size_t q = parameters();
        std::vector<double> info(q * q);
        std::vector<double> shifted = theta;
        for (std::size_t col = 0; col < q; ++col) {
            // Each column costs two gradient passes over all rows. Below minus above, rather than
            // the reverse, supplies the minus sign of the information matrix.
            shifted[col] = theta[col] - kOrdinalDifferenceStep;
            const auto below = gradient(shifted);
            shifted[col] = theta[col] + kOrdinalDifferenceStep;
            const auto above = gradient(shifted);
            // Restored from theta, not by adding the step back, so no rounding error is carried
            // into the next column.
            shifted[col] = theta[col];
            for (std::size_t row = 0; row < q; ++row)
                info[row * q + col] = (below[row] - above[row]) / (2.0 * kOrdinalDifferenceStep);
        }
        // Rounding in the differences leaves mirrored entries slightly unequal; both take their
        // mean.
        for (std::size_t a = 0; a < q; ++a) {
            for (std::size_t b = a + 1; b < q; ++b) {
                const double mean = (info[a * q + b] + info[b * q + a]) / 2.0;
                info[a * q + b] = info[b * q + a] = mean;
            }
        }
        return info;
    }

    // Strict order is required: equal cut points would give the level between them probability 0.
    // The negated comparison also refuses NaN.
    bool cutsIncreasing(const std::vector<double>& theta) const {
        for (std::size_t j = 1; j < cuts(); ++j)
            if (!(theta[j] > theta[j - 1])) return false;
        return true;
    }
};

bool ordinalAllFinite(const std::vector<double>& values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Builds the result for every refusal, with empty effect and threshold lists. Refusals before the
// loop pass 0 iterations. The log-likelihood is NaN, so blocked results do not compare equal under
// the defaulted operator, not even to themselves.
OrdinalRegressionResult ordinalBlocked(const OrdinalData& d, std::int64_t iterations, std::string message) {
    OrdinalRegressionResult result;
    result.n = d.n;
    result.predictorCount = d.p;
    result.levelCount = d.levels;
    result.logLikelihood = kOrdinalNaN;
    result.converged = false;
    result.iterations = iterations;
    result.readiness.status = AnalysisReadinessStatus::blocked;
    result.readiness.minimumRequired = kOrdinalMinimum;
    result.readiness.totalRows = d.totalRows;
    result.readiness.validCases = d.n;
    result.readiness.issues.push_back({AnalysisReadinessStatus::blocked, std::move(message)});
    return result;
}

OrdinalRegressionResult ordinalFit(const OrdinalData& d, const std::vector<std::string>& names,
                                   const std::optional<std::vector<std::string>>& levelLabels) {
    if (d.levels <= 2) {
        return ordinalBlocked(d, 0,
                              "The outcome has fewer than 3 ordered levels. Use binary logistic regression for a "
                              "two-level outcome.");
    }
    // Every cut point adds a parameter, a column of central differences over all rows and a row
    // and column of the information matrix: an outcome with thousands of distinct values (a
    // continuous variable picked by mistake) would take hours and gigabytes before failing.
    if (d.levels > kOrdinalMaxLevels) {
        return ordinalBlocked(d, 0,
                              "The outcome has " + ordinalCount(d.levels) +
                                  " distinct levels, more than the " + ordinalCount(kOrdinalMaxLevels) +
                                  " an ordinal model takes. Recode it into fewer ordered levels, or use least "
                                  "squares regression for a continuous outcome.");
    }
    const OrdinalModel model{d};
    const std::size_t m = model.cuts();
    const std::size_t q = model.parameters();
    const auto qi = static_cast<std::int64_t>(q);
    // At least one more row than parameters is needed: 3 levels and 2 predictors make 4 parameters
    // and so require 5 complete rows.
    if (qi >= d.n) {
        return ordinalBlocked(d, 0,
                              "There are not enough complete cases (" + ordinalCount(d.n) + ") to estimate " +
                                  ordinalCount(qi) + " parameter(s).");
    }

    // Start: the cut points of the marginal shares, slopes 0.
    std::vector<double> theta(q, 0.0);
    // Running count of rows at or below level j. Level counts 20, 50 and 30 give shares 0.2 and
    // 0.7 and starting cut points -1.386 and 0.847. With slopes 0 these reproduce the observed
    // shares. The clamp limits a start to about 6.9 either way.
    std::int64_t atOrBelow = 0;
    for (std::size_t j = 0; j < m; ++j) {
        atOrBelow += d.levelCounts[j];
        const double share =
            std::clamp(static_cast<double>(atOrBelow) / static_cast<double>(d.n), 0.001, 0.999);
        theta[j] = std::log(share / (1.0 - share));
    }

    OrdinalStop stop = OrdinalStop::budget;
    // Counts Newton rounds from 1, including the final one that meets the tolerance, and is
    // reported as the iteration count.
    int counter = 1;
    double logLik = model.logLikelihood(theta);
    for (;; ++counter) {
        // Gradient and information are taken at the same theta; the Newton step is the inverse
        // information times the gradient.
        const auto g = model.gradient(theta);
        const auto info = model.information(theta);
        if (!ordinalAllFinite(g) || !ordinalAllFinite(info)) {
            stop = OrdinalStop::nonFinite;
            break;
        }
        const auto inverse = LinearAlgebra::invert(info, qi);
        if (!inverse) {
            stop = OrdinalStop::singular;
            break;
        }
        std::vector<double> step(q, 0.0);
        for (std::size_t a = 0; a < q; ++a)
            for (std::size_t b = 0; b < q; ++b) step[a] += (*inverse)[a * q + b] * g[b];
        // Must come before the search for the largest component: std::max would drop a NaN there,
        // and a step of NaNs would look like 0 and pass as converged.
        if (!ordinalAllFinite(step)) {
            stop = OrdinalStop::nonFinite;
            break;
        }
        double largest = 0.0;
        for (double s : step) largest = std::max(largest, std::abs(s));

        // Step halving: the first of the full step and its halves that keeps the cut points in
        // order and does not lower the log-likelihood; the full step when none does.
        bool accepted = largest < kOrdinalTolerance;
        double factor = 1.0;
        std::vector<double> trial(q);
        // Up to 31 trials, with factors from 1 down to 2^-30. The loop is skipped when the step is
        // already below the tolerance.
        for (int halving = 0; !accepted && halving <= kOrdinalHalvings; ++halving, factor /= 2.0) {
            for (std::size_t a = 0; a < q; ++a) trial[a] = theta[a] + factor * step[a];
            // Checked first because it is cheap, while the log-likelihood needs a pass over all
            // rows. The continue still halves the factor.
            if (!model.cutsIncreasing(trial)) continue;
            const double trialLogLik = model.logLikelihood(trial);
            if (std::isfinite(trialLogLik) &&
                trialLogLik >= logLik - kOrdinalSlack * std::max(1.0, std::abs(logLik))) {
                accepted = true;
                theta = trial;
                logLik = trialLogLik;
            }
        }
        // Two cases take the full step unchecked: a step below the tolerance, as a last
        // refinement, and a round in which no trial was accepted. The second can put the cut
        // points out of order, which is why the order is tested again after the loop.
        if (largest < kOrdinalTolerance || !accepted) {
            for (std::size_t a = 0; a < q; ++a) theta[a] += step[a];
            logLik = model.logLikelihood(theta);
        }
        if (!ordinalAllFinite(theta)) {
            stop = OrdinalStop::nonFinite;
            break;
        }
        // Tested before the budget, so a fit that meets the tolerance in round 200 still counts as
        // converged.
        if (largest < kOrdinalTolerance) {
            stop = OrdinalStop::converged;
            break;
        }
        if (counter == kOrdinalMaxSteps) {
            stop = OrdinalStop::budget;
            break;
        }
    }

    if (stop != OrdinalStop::converged || !model.cutsIncreasing(theta)) {
        switch (stop) {
            // Reached only when the order test failed, since a converged fit with ordered cut
            // points does not enter this block.
            case OrdinalStop::converged:
                return ordinalBlocked(d, counter,
                                      "The estimated thresholds are not in increasing order, so the proportional-odds "
                                      "model is not identified on this data. Check for sparse or separated outcome "
                                      "levels.");
            case OrdinalStop::budget:
                return ordinalBlocked(d, counter,
                                      "The fit did not converge within the iteration budget. The estimates are not "
                                      "reliable; this often signals separation or near-collinear predictors.");
            case OrdinalStop::singular:
                return ordinalBlocked(d, counter,
                                      "The information matrix is singular, so unique estimates cannot be found. "
                                      "Remove or combine redundant predictors, or check for outcome levels that a "
                                      "predictor separates perfectly.");
            // Leaves the switch for the general message after it.
            case OrdinalStop::nonFinite:
                break;
        }
        return ordinalBlocked(d, counter,
                              "The fit produced non-finite values and could not converge. Check the data for extreme "
                              "values or separation.");
    }

    // Computed afresh because the matrix from the last round belongs to theta before its final
    // step.
    const auto covariance = LinearAlgebra::invert(model.information(theta), qi);
    if (!covariance) {
        return ordinalBlocked(d, counter,
                              "The information matrix is singular at the fitted estimates, so standard errors cannot "
                              "be computed. Check for separation or redundant predictors.");
    }
    const auto& v = *covariance;
    const auto p = static_cast<std::size_t>(d.p);

    OrdinalRegressionResult result;
    result.n = d.n;
    result.predictorCount = d.p;
    result.levelCount = d.levels;
    result.logLikelihood = model.logLikelihood(theta);
    result.converged = true;
    result.iterations = counter;

    for (std::size_t k = 0; k < p; ++k) {
        OrdinalPredictorEffect row;
        row.name = names[k];
        // A slope per standardised unit becomes one per raw unit on division by the scale, and its
        // variance on division by the scale squared. With scale 10, a slope of 2 and variance 0.25
        // become 0.2 and 0.0025, so the standard error is 0.05 and z is 4, the same as before the
        // conversion.
        row.estimate = theta[m + k] / d.scales[k];
        const double variance = v[(m + k) * q + (m + k)] / (d.scales[k] * d.scales[k]);
        if (variance > 0) {
            row.standardError = std::sqrt(variance);
            row.z = row.estimate / row.standardError;
            row.pValue = std::isfinite(row.z)
                             ? waldTwoSidedP(row.z)
                             : kOrdinalNaN;
        } else {
            // Also taken for a NaN variance, which fails the comparison above.
            row.standardError = 0.0;
            row.z = row.pValue = kOrdinalNaN;
        }
        // The odds ratio is per raw unit of the predictor: a slope of 0.2 gives about 1.22.
        row.oddsRatio = std::exp(row.estimate);
        result.predictorEffects.push_back(std::move(row));
    }

    // Labels are matched by position, so a count other than the number of levels present could
    // name the wrong levels; the codes are used then.
    const bool labelled = levelLabels && levelLabels->size() == static_cast<std::size_t>(d.levels);
    for (std::size_t j = 0; j < m; ++j) {
        OrdinalThreshold row;
        row.name = labelled ? (*levelLabels)[j] + " | " + (*levelLabels)[j + 1]
                            : ordinalCount(static_cast<std::int64_t>(j)) + " | " +
                                  ordinalCount(static_cast<std::int64_t>(j + 1));
        // The reported cut point is on the raw predictor scale, tau_j = theta_j + sum beta_k mean_k,
        // so its variance is that of the combination a'Va with a = e_j + sum mean_k e_(beta_k),
        // not the variance of the centred theta_j alone.
        row.estimate = theta[j];
        // The weights divide by the scale as well, since the slopes in theta are standardised.
        // With mean 40, scale 10, slope 2 and centred cut point 1, the weight is 4 and the raw cut
        // point 9. At x = 40 the raw form gives 9 - 0.2 * 40 = 1, the centred value again.
        std::vector<double> a(q, 0.0);
        a[j] = 1.0;
        for (std::size_t k = 0; k < p; ++k) {
            a[m + k] = d.means[k] / d.scales[k];
            row.estimate += theta[m + k] * a[m + k];
        }
        // The full quadratic form is needed because cut points and slopes are correlated; the
        // diagonal alone would leave out the covariances.
        double variance = 0.0;
        for (std::size_t r = 0; r < q; ++r)
            for (std::size_t c = 0; c < q; ++c) variance += a[r] * v[r * q + c] * a[c];
        row.standardError = variance > 0 ? std::sqrt(variance) : 0.0;
        result.thresholds.push_back(std::move(row));
    }

    auto& readiness = result.readiness;
    // A completed fit always has status caution, because the proportional-odds note below is added
    // without a condition.
    readiness.status = AnalysisReadinessStatus::caution;
    readiness.minimumRequired = kOrdinalMinimum;
    readiness.totalRows = d.totalRows;
    readiness.validCases = d.n;
    readiness.usableGroups = d.levels;
    const auto caution = [&](std::string message) {
        readiness.issues.push_back({AnalysisReadinessStatus::caution, std::move(message)});
    };
    // The list cannot be empty here, as fewer than three levels were refused at the start.
    const std::int64_t smallest = *std::min_element(d.levelCounts.begin(), d.levelCounts.end());
    if (smallest <= 9) {
        caution("The smallest outcome level has only " + ordinalCount(smallest) +
                " cases. Threshold and slope estimates are unstable with sparse categories; treat this as "
                "exploratory.");
    }
    // Cut points count as parameters too: 5 levels and 2 predictors make 6, so 59 rows bring this
    // caution and 60 do not.
    if (static_cast<double>(d.n) / static_cast<double>(q) < 10.0) {
        caution("There are fewer than 10 cases per estimated parameter (" + ordinalCount(d.n) + " cases, " +
                ordinalCount(qi) + " parameters). Estimates may be unstable; treat this as exploratory.");
    }
    caution("This model assumes proportional odds: the predictor effect is the same across every cut point. That "
            "assumption is not tested here. If effects plausibly differ across thresholds, interpret the single "
            "odds ratio with care.");
    if (d.totalRows - d.n >= 1) {
        caution(ordinalCount(d.totalRows - d.n) +
                " row(s) were dropped by listwise deletion because the outcome or a predictor was missing.");
    }
    return result;
}

// Shared by the optional and the plain numeric input through three callbacks. present(j, i) tells
// whether predictor j of row i exists, with j = -1 for the outcome; value and level read the
// numbers and are called only for complete rows, so they may dereference without a test.
template <typename Column, typename Present, typename Value, typename Level>
std::optional<OrdinalData> ordinalPrepare(const std::vector<Column>& predictors, std::size_t total, Present present,
                                          Value value, Level level) {
    if (predictors.empty()) return std::nullopt;
    // Equal lengths keep every row index used by the callbacks in range.
    for (const auto& column : predictors)
        if (column.size() != total) return std::nullopt;
    OrdinalData d;
    d.p = static_cast<std::int64_t>(predictors.size());
    d.totalRows = static_cast<std::int64_t>(total);
    const std::size_t p = predictors.size();
    std::vector<std::size_t> complete;
    complete.reserve(total);
    for (std::size_t i = 0; i < total; ++i) {
        bool ok = present(-1, i);
        for (std::size_t j = 0; ok && j < p; ++j) ok = present(static_cast<std::ptrdiff_t>(j), i);
        if (ok) complete.push_back(i);
    }
    d.n = static_cast<std::int64_t>(complete.size());

    // Sorted distinct levels define the codes, so gaps vanish: levels 10, 30 and 70 become 0, 1
    // and 2. Levels are collected after incomplete rows are dropped, so one that occurs only in
    // such rows gets no code.
    std::vector<std::int64_t> distinct;
    distinct.reserve(complete.size());
    for (std::size_t i : complete) distinct.push_back(level(i));
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    d.levels = static_cast<std::int64_t>(distinct.size());
    d.levelCounts.assign(distinct.size(), 0);
    d.codes.reserve(complete.size());
    for (std::size_t i : complete) {
        // The level is always found, because the list was built from these same rows.
        const auto code = std::lower_bound(distinct.begin(), distinct.end(), level(i)) - distinct.begin();
        d.codes.push_back(static_cast<std::int32_t>(code));
        ++d.levelCounts[static_cast<std::size_t>(code)];
    }

    d.means.assign(p, 0.0);
    d.scales.assign(p, 1.0);
    d.centred.reserve(complete.size() * p);
    // Placed between reserve and resize: the block is allocated but not yet written, and resize
    // stays within its capacity, so the address given here remains valid.
    adviseLargePages(d.centred.data(), d.centred.capacity() * sizeof(double));
    d.centred.resize(complete.size() * p);
    for (std::size_t j = 0; j < p; ++j) {
        double sum = 0.0;
        for (std::size_t i : complete) sum += value(static_cast<std::ptrdiff_t>(j), i);
        const double mean = complete.empty() ? 0.0 : sum / static_cast<double>(complete.size());
        d.means[j] = mean;
        double squares = 0.0;
        for (std::size_t r = 0; r < complete.size(); ++r) {
            const double c = value(static_cast<std::ptrdiff_t>(j), complete[r]) - mean;
            d.centred[r * p + j] = c;
            squares += c * c;
        }
        // Divides by n, not n - 1. The values 2, 4 and 6 have mean 4 and scale 1.633 and become
        // about -1.225, 0 and 1.225.
        const double scale = complete.empty() ? 0.0 : std::sqrt(squares / static_cast<double>(complete.size()));
        // A scale of 0 would divide by zero, so such a column keeps scale 1 and its centred zeros,
        // which give the information matrix a zero row and column. A NaN or infinite value also
        // leaves the scale at 1, and the non-finite entries it causes are caught by the checks in
        // the fit.
        if (std::isfinite(scale) && scale > 0) {
            d.scales[j] = scale;
            for (std::size_t r = 0; r < complete.size(); ++r) d.centred[r * p + j] /= scale;
        }
    }
    return d;
}

}  // namespace

// One name per predictor is required, since the fit reads names by predictor index.
std::optional<OrdinalRegressionResult> proportionalOdds(
    const std::vector<std::vector<std::optional<double>>>& predictors,
    const std::vector<std::string>& predictorNames, std::span<const std::optional<std::int64_t>> outcomeLevels,
    const std::optional<std::vector<std::string>>& levelLabels, double /*confidenceLevel*/) {
    if (predictorNames.size() != predictors.size()) return std::nullopt;
    const auto data = ordinalPrepare(
        predictors, outcomeLevels.size(),
        [&](std::ptrdiff_t j, std::size_t i) {
            return j < 0 ? outcomeLevels[i].has_value() : predictors[static_cast<std::size_t>(j)][i].has_value();
        },
        [&](std::ptrdiff_t j, std::size_t i) { return *predictors[static_cast<std::size_t>(j)][i]; },
        [&](std::size_t i) { return *outcomeLevels[i]; });
    if (!data) return std::nullopt;
    return ordinalFit(*data, predictorNames, levelLabels);
}

std::optional<OrdinalRegressionResult> proportionalOdds(const std::vector<std::vector<double>>& predictors,
                                                        const std::vector<std::string>& predictorNames,
                                                        std::span<const std::int64_t> outcomeLevels,
                                                        const std::optional<std::vector<std::string>>& levelLabels,
                                                        double /*confidenceLevel*/) {
    if (predictorNames.size() != predictors.size()) return std::nullopt;
    // Every row counts as complete, so the total equals the rows used and no listwise-deletion
    // caution appears.
    const auto data = ordinalPrepare(
        predictors, outcomeLevels.size(), [](std::ptrdiff_t, std::size_t) { return true; },
        [&](std::ptrdiff_t j, std::size_t i) { return predictors[static_cast<std::size_t>(j)][i]; },
        [&](std::size_t i) { return outcomeLevels[i]; });
    if (!data) return std::nullopt;
    return ordinalFit(*data, predictorNames, levelLabels);
}

// Turns each label into its position in orderedLevels and calls the optional-integer overload,
// passing the same list as threshold labels. If a listed level has no complete row, the label
// count exceeds the levels present and thresholds are named by code.
std::optional<OrdinalRegressionResult> proportionalOdds(
    const std::vector<std::vector<std::optional<double>>>& predictors,
    const std::vector<std::string>& predictorNames, std::span<const std::optional<std::string>> outcomeLabels,
    const std::vector<std::string>& orderedLevels, double confidenceLevel) {
    if (orderedLevels.size() < 3) return std::nullopt;
    std::vector<std::string> keys;
    keys.reserve(orderedLevels.size());
    for (const auto& label : orderedLevels) {
        std::string key = CategoryText::canonicalKey(label);
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) return std::nullopt;
        keys.push_back(std::move(key));
    }
    std::vector<std::optional<std::int64_t>> levels(outcomeLabels.size());
    for (std::size_t i = 0; i < outcomeLabels.size(); ++i) {
        if (!outcomeLabels[i]) continue;
        // Keys are compared on both sides, so equivalent spellings of a label reach the same
        // level.
        const auto found = std::find(keys.begin(), keys.end(), CategoryText::canonicalKey(*outcomeLabels[i]));
        // The position is the level: with low, mid, high, a row labelled high gets 2. An unmatched
        // label stays empty, and its row is dropped later as incomplete.
        if (found != keys.end()) levels[i] = found - keys.begin();
    }
    return proportionalOdds(predictors, predictorNames, levels, orderedLevels, confidenceLevel);
}

}  // namespace zentra::OrdinalRegressionTests
