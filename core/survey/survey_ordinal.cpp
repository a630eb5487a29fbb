/*
 * Fits slopes and cut points of an ordered outcome, then measures their uncertainty from how case
 * scores vary between sampling units. proportionalOdds filters the cases, recodes the outcome,
 * centres the predictors and hands a gradient and a negative Hessian to surveyNewton. One score
 * routine feeds three uses: summed for the gradient, differenced for the Hessian, and kept row by
 * row for the middle of the sandwich. Parameters travel as one vector psi with the K thresholds
 * first and the p slopes after them, and the indexing from scores to results depends on that
 * order. Centring is undone when the thresholds are reported.
 */
#include "core/survey/survey_ordinal.h"

#include "core/numerics/linear_algebra.h"
#include "core/numerics/math_distributions.h"
#include "core/survey/survey_cases.h"
#include "core/survey/survey_variance.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>

namespace zentra::SurveyOrdinal {

namespace {

constexpr double kSurveyOrdinalNaN = std::numeric_limits<double>::quiet_NaN();
// Reaching this limit counts as failure in surveyNewton; the last psi is not accepted as an
// approximate fit.
constexpr std::int64_t kSurveyOrdinalMaxIterations = 200;
constexpr double kSurveyOrdinalTolerance = 1e-10;
// Offset on each side of psi[k] in the Hessian's central differences. Truncation error shrinks
// with its square, while a much smaller offset would let rounding in the gradients dominate.
constexpr double kSurveyOrdinalStep = 1e-5;
constexpr double kSurveyOrdinalFloor = 1e-12;

// The kept cases alone, in one shared order: entry i of category, row i of centred and entry i of
// weights describe the same case.
struct SurveyOrdinalData {
    std::vector<std::int32_t> category;  // 0 .. m-1
    // Row-major, each value less its predictor's unweighted mean over the kept cases.
    std::vector<double> centred;         // n x p
    std::vector<double> weights;
    std::int64_t n = 0;
    std::int64_t p = 0;
    std::int64_t cuts = 0;  // K = m - 1
};

// Extreme arguments stay finite: for t = -800 the exponential overflows to infinity and the
// quotient is 0, and for t = 800 the result is 1.
double surveyLogistic(double t) { return 1.0 / (1.0 + std::exp(-t)); }

// Weighted case scores (n x q) at psi, or only their sum when `rows` is null.
void surveyOrdinalScores(const SurveyOrdinalData& data, const std::vector<double>& psi, std::vector<double>* rows,
                         std::vector<double>& sum) {
    const auto n = static_cast<std::size_t>(data.n);
    const auto p = static_cast<std::size_t>(data.p);
    const auto cuts = static_cast<std::size_t>(data.cuts);
    const std::size_t q = cuts + p;
    sum.assign(q, 0.0);
    std::vector<double> s(q);
    for (std::size_t i = 0; i < n; ++i) {
        const double* x = &data.centred[i * p];
        double eta = 0.0;
        for (std::size_t j = 0; j < p; ++j) eta += x[j] * psi[cuts + j];
        // Level c has probability F(psi[c] - eta) - F(psi[c-1] - eta). The lowest level has no
        // threshold below it and the highest none above, so those sides become the constants 0 and
        // 1 with zero density, which also keeps psi[c] from reading a slope as a threshold.
        const auto c = static_cast<std::size_t>(data.category[i]);
        const double upper = c < cuts ? surveyLogistic(psi[c] - eta) : 1.0;
        const double lower = c >= 1 ? surveyLogistic(psi[c - 1] - eta) : 0.0;
        const double fUpper = c < cuts ? upper * (1.0 - upper) : 0.0;
        const double fLower = c >= 1 ? lower * (1.0 - lower) : 0.0;
        double prob = upper - lower;
        // A Newton step can leave thresholds crossed, which makes this difference zero or
        // negative. The floor keeps the divisions below from hitting zero or flipping sign.
        if (prob <= kSurveyOrdinalFloor) prob = kSurveyOrdinalFloor;
        std::fill(s.begin(), s.end(), 0.0);
        if (c < cuts) s[c] += fUpper / prob;
        if (c >= 1) s[c - 1] -= fLower / prob;
        // Derivative of log(prob) with respect to eta. For the top level with lower = 0.75, fLower
        // is 0.1875 and prob 0.25, so slope is 0.75 and the threshold below gets -0.75.
        const double slope = (fLower - fUpper) / prob;
        for (std::size_t j = 0; j < p; ++j) s[cuts + j] = slope * x[j];
        const double w = data.weights[i];
        for (std::size_t a = 0; a < q; ++a) {
            sum[a] += w * s[a];
            // Written by index, so the caller must have sized the matrix to n x q beforehand; sum,
            // in contrast, is sized here.
            if (rows) (*rows)[i * q + a] = w * s[a];
        }
    }
}

std::vector<double> surveyOrdinalGradient(const SurveyOrdinalData& data, const std::vector<double>& psi) {
    std::vector<double> g;
    // The null pointer skips storing the n x q matrix. That matters because each Newton step needs
    // 2q + 1 passes over the data: one for the gradient and two per Hessian column, so 11 passes
    // for q = 5.
    surveyOrdinalScores(data, psi, nullptr, g);
    return g;
}

// Central differences of the gradient, made exactly symmetric.
std::vector<double> surveyOrdinalNegHessian(const SurveyOrdinalData& data, const std::vector<double>& psi) {
    const std::size_t q = psi.size();
    std::vector<double> h(q * q);
    std::vector<double> shifted = psi;
    for (std::size_t k = 0; k < q; ++k) {
        shifted[k] = psi[k] + kSurveyOrdinalStep;
        const std::vector<double> plus = surveyOrdinalGradient(data, shifted);
        shifted[k] = psi[k] - kSurveyOrdinalStep;
        const std::vector<double> minus = surveyOrdinalGradient(data, shifted);
        // Restored by copying, not by adding the step back, so rounding does not build up and the
        // next column moves a single parameter.
        shifted[k] = psi[k];
        // The negative divisor turns the derivative of the gradient into the negative Hessian,
        // which is why surveyNewton adds its step instead of subtracting it.
        for (std::size_t a = 0; a < q; ++a) h[a * q + k] = (plus[a] - minus[a]) / (-2.0 * kSurveyOrdinalStep);
    }
    for (std::size_t a = 0; a < q; ++a)
        for (std::size_t b = a + 1; b < q; ++b) {
            const double mean = (h[a * q + b] + h[b * q + a]) / 2.0;
            h[a * q + b] = h[b * q + a] = mean;
        }
    return h;
}

// Full Newton steps d = H^-1 g from the start, no halving: converged when the largest step entry
// is below the tolerance.
bool surveyNewton(std::vector<double>& psi, const std::function<std::vector<double>(const std::vector<double>&)>& gradient,
                  const std::function<std::vector<double>(const std::vector<double>&)>& negativeHessian) {
    const auto q = static_cast<std::int64_t>(psi.size());
    const auto finiteAll = [](const std::vector<double>& v) {
        return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
    };
    for (std::int64_t t = 1; t <= kSurveyOrdinalMaxIterations; ++t) {
        const std::vector<double> g = gradient(psi);
        const std::vector<double> h = negativeHessian(psi);
        // Non-finite values end the fit before inversion, so a diverging iteration is reported as
        // failure and not carried forward.
        if (static_cast<std::int64_t>(g.size()) != q || !finiteAll(g) || !finiteAll(h)) return false;
        const auto inverse = LinearAlgebra::invert(h, q);
        if (!inverse) return false;
        double largest = 0.0;
        for (std::size_t a = 0; a < psi.size(); ++a) {
            double d = 0.0;
            for (std::size_t b = 0; b < psi.size(); ++b) d += (*inverse)[a * psi.size() + b] * g[b];
            if (!std::isfinite(d)) return false;
            // Updating in place is sound because g and the inverse were computed before this loop.
            // A failure part way leaves psi partly updated, so the caller must discard it when
            // false is returned.
            psi[a] += d;
            if (!std::isfinite(psi[a])) return false;
            largest = std::max(largest, std::fabs(d));
        }
        // Tested after the step has been applied, so psi already includes the final small
        // correction.
        if (largest < kSurveyOrdinalTolerance) return true;
    }
    return false;
}

}  // namespace

// Shape errors return nothing, while problems with the data, design or fit return a blocked result
// that still carries the case and level counts. The checks run from levels to parameter count to
// design, so the first failure decides the message.
std::optional<SurveyOrdinalResult> proportionalOdds(const std::vector<std::vector<std::optional<double>>>& predictors,
                                                    const std::vector<std::string>& predictorNames,
                                                    const std::vector<std::optional<std::int64_t>>& outcomeLevels,
                                                    const std::vector<std::optional<double>>& weights,
                                                    const std::optional<std::vector<std::string>>& strata,
                                                    const std::optional<std::vector<std::string>>& clusters,
                                                    const std::optional<std::vector<std::string>>& levelLabels,
                                                    double /*confidenceLevel*/) {
    const std::size_t total = outcomeLevels.size();
    if (predictors.empty() || predictorNames.size() != predictors.size()) return std::nullopt;
    for (const auto& column : predictors)
        if (column.size() != total) return std::nullopt;
    if (weights.size() != total || (strata && strata->size() != total) || (clusters && clusters->size() != total))
        return std::nullopt;
    // The predicate receives row numbers of the original input. A missing level, or a missing or
    // non-finite predictor, drops the case, so later code can dereference these values unchecked.
    const SurveyCases::KeptCases cases = SurveyCases::keepCases(weights, strata, clusters, [&](std::size_t i) {
        if (!outcomeLevels[i]) return false;
        for (const auto& column : predictors)
            if (!column[i] || !std::isfinite(*column[i])) return false;
        return true;
    });
    const std::int64_t n = cases.size();
    const auto p = static_cast<std::int64_t>(predictors.size());

    // Levels come from kept cases, so one that appears in dropped rows alone vanishes. The map
    // sorts by code, and numbering must wait until all codes are inserted: codes 7, 1 and 3 become
    // 1 -> 0, 3 -> 1, 7 -> 2.
    std::map<std::int64_t, std::int32_t> positionOf;
    for (const std::int64_t row : cases.rows) positionOf.emplace(*outcomeLevels[static_cast<std::size_t>(row)], 0);
    std::int32_t next = 0;
    for (auto& [code, position] : positionOf) position = next++;
    const auto m = static_cast<std::int64_t>(positionOf.size());

    SurveyOrdinalResult result;
    result.validN = n;
    result.totalN = static_cast<std::int64_t>(total);
    result.predictorCount = p;
    result.levelCount = m;
    const auto blocked = [&](std::string message) {
        SurveyOrdinalResult out = result;
        out.readiness = AnalysisReadiness{AnalysisReadinessStatus::blocked,
                                          "positive weights; a converged fit; valid ordered outcome", result.totalN, n,
                                          std::nullopt, {{AnalysisReadinessStatus::blocked, std::move(message)}}};
        return out;
    };
    // Also catches the case where nothing was kept, since m is then 0. Past this point n is at
    // least 3, so dividing by n and taking the minimum of counts are well defined.
    if (m <= 2)
        return blocked("The outcome has fewer than 3 ordered levels. Use weighted logistic regression for a two-level outcome.");
    // With 4 levels and 2 predictors q = 3 + 2 = 5, so at least 6 kept cases are required.
    const std::int64_t q = (m - 1) + p;
    if (q >= n)
        return blocked("Not enough complete cases (" + std::to_string(n) + ") to estimate " + std::to_string(q) +
                       " parameters.");
    if (cases.blocked || SurveyLayout::hasBlockingIssue(cases.issues)) return blocked("Invalid survey design.");

    SurveyOrdinalData data;
    data.n = n;
    data.p = p;
    data.cuts = m - 1;
    data.weights = cases.design.weights;
    const auto nn = static_cast<std::size_t>(n);
    const auto pp = static_cast<std::size_t>(p);
    const auto cuts = static_cast<std::size_t>(m - 1);
    data.category.resize(nn);
    data.centred.resize(nn * pp);
    std::vector<std::int64_t> counts(static_cast<std::size_t>(m), 0);
    std::vector<double> means(pp, 0.0);
    for (std::size_t i = 0; i < nn; ++i) {
        const auto row = static_cast<std::size_t>(cases.rows[i]);
        data.category[i] = positionOf[*outcomeLevels[row]];
        ++counts[static_cast<std::size_t>(data.category[i])];
        for (std::size_t j = 0; j < pp; ++j) {
            data.centred[i * pp + j] = *predictors[j][row];
            means[j] += *predictors[j][row];
        }
    }
    // The unweighted mean is merely a shift. The same values are added back for the thresholds, so
    // both places must use the same means.
    for (double& mean : means) mean /= static_cast<double>(n);
    for (std::size_t i = 0; i < nn; ++i)
        for (std::size_t j = 0; j < pp; ++j) data.centred[i * pp + j] -= means[j];

    const auto qq = static_cast<std::size_t>(q);
    std::vector<double> psi(qq, 0.0);
    std::int64_t cumulative = 0;
    for (std::size_t k = 0; k < cuts; ++k) {
        cumulative += counts[k];
        // Starts at the intercept-only logits of the unweighted shares, with zero slopes. Counts
        // 20, 30 and 50 give shares 0.2 and 0.5, hence -1.386 and 0. Clamping bounds the starting
        // logits when a level is very rare.
        const double share = std::clamp(static_cast<double>(cumulative) / static_cast<double>(n), 0.001, 0.999);
        psi[k] = std::log(share / (1.0 - share));
    }
    const auto gradient = [&](const std::vector<double>& at) { return surveyOrdinalGradient(data, at); };
    const auto negativeHessian = [&](const std::vector<double>& at) { return surveyOrdinalNegHessian(data, at); };
    const char* notOrdered =
        "The weighted fit did not converge to an ordered solution. This often signals separation, sparse levels, or "
        "collinearity.";
    if (!surveyNewton(psi, gradient, negativeHessian)) return blocked(notOrdered);
    // Equal or reversed thresholds would give a middle level no positive probability, so a
    // converged solution is still rejected here.
    for (std::size_t k = 1; k < cuts; ++k)
        if (!(psi[k] > psi[k - 1])) return blocked(notOrdered);

    // Recomputed at the final psi, because the last matrix inside surveyNewton belongs to the
    // point before its closing step.
    const auto bread = LinearAlgebra::invert(negativeHessian(psi), q);
    if (!bread)
        return blocked("The information matrix is singular at the fitted estimates; standard errors cannot be computed.");
    std::vector<double> u(nn * qq);
    std::vector<double> sum;
    surveyOrdinalScores(data, psi, &u, sum);
    // Row i of u must be the case at row i of the layout, which holds because both follow the
    // kept-case order.
    const std::vector<double> meat = SurveyLayout::scoreCovariance(u, q, cases.layout);
    const std::vector<double> v = SurveyVariance::sandwich(*bread, meat, q);
    const std::int64_t df = SurveyLayout::designDegreesOfFreedom(cases.design, cases.layout);

    for (std::size_t j = 0; j < pp; ++j) {
        OrdinalPredictorEffect effect;
        effect.name = predictorNames[j];
        effect.estimate = psi[cuts + j];
        const double variance = v[(cuts + j) * qq + cuts + j];
        // Without a positive variance the ratio is undefined, so z and the p-value become NaN
        // while the estimate and odds ratio are still reported.
        if (variance > 0.0) {
            effect.standardError = std::sqrt(variance);
            effect.z = effect.estimate / effect.standardError;
            // The t reference needs at least 1 degree of freedom; the result keeps the unclamped
            // df.
            effect.pValue = MathDistributions::studentTPValue(effect.z, static_cast<double>(std::max<std::int64_t>(df, 1)));
        } else {
            effect.standardError = 0.0;
            effect.z = kSurveyOrdinalNaN;
            effect.pValue = kSurveyOrdinalNaN;
        }
        // Since eta is subtracted from the thresholds, a positive slope raises the odds of a
        // higher level: an estimate of 0.693 gives a ratio of about 2.
        effect.oddsRatio = std::exp(effect.estimate);
        result.predictorEffects.push_back(std::move(effect));
    }
    // Labels are ignored unless there is exactly one per kept level. The fallback names use
    // recoded positions, so codes 1, 3 and 7 give "0 | 1" and "1 | 2".
    const bool labelled = levelLabels && static_cast<std::int64_t>(levelLabels->size()) == m;
    for (std::size_t k = 0; k < cuts; ++k) {
        OrdinalThreshold threshold;
        threshold.name = labelled ? (*levelLabels)[k] + " | " + (*levelLabels)[k + 1]
                                  : std::to_string(k) + " | " + std::to_string(k + 1);
        // The cut point for uncentred predictors is theta_k + xbar'beta: its variance a'Va carries
        // the predictor means, so shifting a predictor leaves the standard error as it is.
        std::vector<double> a(qq, 0.0);
        a[k] = 1.0;
        threshold.estimate = psi[k];
        for (std::size_t j = 0; j < pp; ++j) {
            a[cuts + j] = means[j];
            // From theta - (x - xbar)b = (theta + xbar b) - x b: a fitted 1.0 with mean 50 and
            // slope 0.1 is reported as 6.0.
            threshold.estimate += means[j] * psi[cuts + j];
        }
        double variance = 0.0;
        for (std::size_t r = 0; r < qq; ++r)
            for (std::size_t c = 0; c < qq; ++c) variance += a[r] * v[r * qq + c] * a[c];
        threshold.standardError = variance > 0.0 ? std::sqrt(variance) : 0.0;
        result.thresholds.push_back(std::move(threshold));
    }
    result.sumOfWeights = cases.sumOfWeights();
    result.designDegreesOfFreedom = df;
    result.converged = true;
    result.varianceMethod =
        cases.hasStructure ? DesignVarianceMethod::taylorLinearization : DesignVarianceMethod::naiveWeighted;
    // Only the model's own cautions: the design's are reported where the design is set up.
    std::vector<AnalysisReadinessIssue> issues;
    if (!cases.hasStructure)
        issues.push_back({AnalysisReadinessStatus::caution,
                          "No strata or clusters were supplied; standard errors use the weighted robust sandwich. "
                          "Supply strata and cluster ids for fully design-based variance."});
    issues.push_back({AnalysisReadinessStatus::caution,
                      "This model assumes proportional odds: the predictor effect is the same across every cut point. "
                      "That assumption is not tested here."});
    // Counts are unweighted cases, so heavy weights do not hide a sparse level: 9 cases raise the
    // caution and 10 do not.
    if (*std::min_element(counts.begin(), counts.end()) < 10)
        issues.push_back({AnalysisReadinessStatus::caution,
                          "The smallest outcome level has fewer than 10 cases; estimates are unstable with sparse "
                          "categories."});
    // The status is fixed at caution because the proportional-odds issue above is added on every
    // successful fit.
    result.readiness = AnalysisReadiness{AnalysisReadinessStatus::caution,
                                         "positive weights; a converged fit; three or more ordered levels each present",
                                         result.totalN, n, m, std::move(issues)};
    return result;
}

}  // namespace zentra::SurveyOrdinal
