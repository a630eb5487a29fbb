/*
 * Estimates survival curves by the Kaplan-Meier method and hazard ratios by Cox regression with
 * Breslow's handling of ties. Both share one test for usable time and event values and one set of
 * plausibility warnings, and treat any nonzero event value as an event. The Cox path sorts rows by
 * descending time and centres the predictors, then takes Newton steps with halving until the
 * coefficients settle. Its likelihood and derivative routines depend on that order, because they
 * build each risk set by adding rows to running sums.
 */
#include "core/survival/survival_analysis.h"

#include "core/model/text.h"
#include "core/numerics/linear_algebra.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <string_view>

namespace zentra::SurvivalAnalysis {

namespace {

constexpr double kSurvivalNaN = std::numeric_limits<double>::quiet_NaN();

// Φ(u) through erf. Far in the upper tail it rounds to 1, so it serves the critical value search
// but not the p values.
double standardNormalCdf(double u) { return 0.5 * (1.0 + std::erf(u / std::sqrt(2.0))); }

AnalysisReadinessIssue survivalCaution(std::string message) {
    return {AnalysisReadinessStatus::caution, std::move(message)};
}

// Warnings about a time or event column that is probably not what the user meant.
std::vector<AnalysisReadinessIssue> timeAndCensoringChecks(std::vector<double> times,
                                                           std::int64_t eventCount,
                                                           std::int64_t caseCount) {
    std::vector<AnalysisReadinessIssue> issues;
    // Sorting brings equal times together, which std::unique needs to count distinct values. The
    // vector is a private copy, so the caller's order is unaffected.
    std::sort(times.begin(), times.end());
    const auto distinct =
        static_cast<std::int64_t>(std::unique(times.begin(), times.end()) - times.begin());
    // For example, 40 cases with times from 1 to 5 have 5 distinct values and trigger the warning;
    // 15 such cases do not.
    if (caseCount >= 20 && distinct <= 10)
        issues.push_back(survivalCaution(
            "Follow-up time has only " + std::to_string(distinct) + " distinct values across " +
            std::to_string(caseCount) +
            " cases. Check that the time variable really measures time to event (a rating-scale "
            "item here produces a meaningless curve)."));
    // Full follow-up of everyone is possible, so this is a caution and not a block.
    if (caseCount >= 10 && eventCount == caseCount)
        issues.push_back(survivalCaution(
            "Every case counts as an event; no observation is censored. If the event variable is "
            "not coded 0 = censored / nonzero = event, the results are wrong."));
    return issues;
}

// Walks the ordered times once, multiplying survival by 1 - d/r at each event time. For times 1,
// 2, 2, 3 where only one of the cases at 2 is censored, survival goes 0.75, then 0.75 * 2/3 = 0.5,
// then 0, and the median is 2.
KaplanMeierStratum kmCurve(std::string name, const std::vector<double>& times,
                           const std::vector<bool>& events) {
    const std::size_t n = times.size();
    // Sorts positions instead of data, so times and event flags stay paired.
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return times[a] < times[b]; });

    KaplanMeierStratum stratum;
    stratum.name = std::move(name);
    stratum.n = static_cast<std::int64_t>(n);
    stratum.events = std::count(events.begin(), events.end(), true);

    // Survival and the Greenwood sum carry over from block to block; censoring alone changes
    // neither.
    double survival = 1.0;
    double greenwood = 0.0;  // Σ d / (r (r − d))
    std::size_t position = 0;
    while (position < n) {
        // The block of cases sharing this time; only a block holding an event makes a step.
        const double t = times[order[position]];
        std::size_t end = position;
        std::int64_t d = 0;
        bool censored = false;
        while (end < n && times[order[end]] == t) {
            if (events[order[end]]) ++d;
            else censored = true;
            ++end;
        }
        // Recorded once per distinct time, however many cases were censored there.
        if (censored) stratum.censoredTimes.push_back(t);
        // Everyone from the start of the block onward is at risk, so cases censored at this time
        // still count in the denominator for events at the same time.
        const auto atRisk = static_cast<std::int64_t>(n - position);
        if (d >= 1) {
            survival *= 1.0 - static_cast<double>(d) / static_cast<double>(atRisk);
            // If all those at risk have the event, r - d is 0 and the term has no finite value.
            // Infinity marks that, and the standard error then becomes NaN.
            greenwood = atRisk > d ? greenwood + static_cast<double>(d) /
                                                     (static_cast<double>(atRisk) *
                                                      static_cast<double>(atRisk - d))
                                   : std::numeric_limits<double>::infinity();
            KaplanMeierPoint point;
            point.time = t;
            point.survival = std::max(survival, 0.0);
            point.nAtRisk = atRisk;
            point.events = d;
            // Greenwood's formula: survival times the root of the sum. In the example above, 1/12
            // + 1/6 = 0.25 at time 2, so the standard error is 0.5 * 0.5 = 0.25.
            point.standardError = std::isinf(greenwood) ? kSurvivalNaN : point.survival * std::sqrt(greenwood);
            stratum.points.push_back(point);
            // The first time at which survival is at or below one half. It stays empty when the
            // curve never falls that far.
            if (!stratum.median && survival <= 0.5) stratum.median = t;
        }
        position = end;
    }
    return stratum;
}

// A row counts when its time is a finite number >= 0 and its event value a finite number: an
// infinite time is no time on the axis (and no event time), and a NaN event is no event code.
bool usableTimeAndEvent(const std::optional<double>& time, const std::optional<double>& event) {
    return time && std::isfinite(*time) && *time >= 0.0 && event && std::isfinite(*event);
}

// ---- Cox ---------------------------------------------------------------------------------------

// Complete rows sorted by descending time (stable), predictors centred, row-major n x p.
struct CoxData {
    std::size_t n = 0;
    std::size_t p = 0;
    std::vector<double> x;
    // One flag per row, 1 for an event and 0 for censored, in the same order as the rows of x.
    std::vector<unsigned char> event;
    // Times 9, 7, 7, 4 give 1, 3, 4. The last entry equals n.
    std::vector<std::size_t> blockEnds;  // one past the last row of each block of equal time
};

// Dot product of a row with beta. There is no intercept, since the partial likelihood cannot
// identify one.
double coxLinearPredictor(const CoxData& data, std::size_t row, const std::vector<double>& beta) {
    const double* xi = data.x.data() + row * data.p;
    double eta = 0.0;
    for (std::size_t j = 0; j < data.p; ++j) eta += xi[j] * beta[j];
    return eta;
}

// Log partial likelihood, with tied events sharing one risk-set sum. With beta at 0 each event
// contributes minus the log of its risk-set size, so three events at distinct times give -(ln 1 +
// ln 2 + ln 3), about -1.79.
double partialLogLik(const CoxData& data, const std::vector<double>& beta) {
    double s0 = 0.0;
    double ll = 0.0;
    std::size_t start = 0;
    for (const std::size_t end : data.blockEnds) {
        // The whole block enters s0 before any of its events is scored, because cases tied at a
        // time are at risk together. Since times descend, s0 already holds everyone with a longer
        // time.
        for (std::size_t i = start; i < end; ++i) s0 += std::exp(coxLinearPredictor(data, i, beta));
        // The floor keeps the logarithm finite if all the exponentials underflow to 0.
        const double logS0 = std::log(std::max(s0, 1e-300));
        for (std::size_t i = start; i < end; ++i)
            if (data.event[i]) ll += coxLinearPredictor(data, i, beta) - logS0;
        start = end;
    }
    return ll;
}

// First and second derivatives of the log partial likelihood at one beta.
struct ScoreAndHessian {
    std::vector<double> score;
    std::vector<double> hessian;  // p x p row-major
};

// Gathers both derivatives in one pass, using the same blocks and running sums as partialLogLik;
// the two must treat ties alike, or the steps would not climb the likelihood being tested.
ScoreAndHessian scoreAndHessian(const CoxData& data, const std::vector<double>& beta) {
    const std::size_t p = data.p;
    ScoreAndHessian out{std::vector<double>(p, 0.0), std::vector<double>(p * p, 0.0)};
    double s0 = 0.0;
    // s1 and s2 are the sums of w*x and w*x*x' over the risk set so far, carried across blocks
    // like s0. Only the upper triangle of s2 is filled.
    std::vector<double> s1(p, 0.0), s2(p * p, 0.0), mean(p);
    std::size_t start = 0;
    for (const std::size_t end : data.blockEnds) {
        std::int64_t deaths = 0;
        for (std::size_t i = start; i < end; ++i) {
            const double* xi = data.x.data() + i * p;
            const double w = std::exp(coxLinearPredictor(data, i, beta));
            s0 += w;
            for (std::size_t a = 0; a < p; ++a) {
                const double wa = w * xi[a];
                s1[a] += wa;
                for (std::size_t b = a; b < p; ++b) s2[a * p + b] += wa * xi[b];
            }
            if (data.event[i]) {
                ++deaths;
                // Each event adds its own predictors here; the expected values under the risk set
                // are taken off once the block is complete.
                for (std::size_t a = 0; a < p; ++a) out.score[a] += xi[a];
            }
        }
        // Censored-only blocks add nothing to the derivatives but have already enlarged the risk
        // set for shorter times.
        if (deaths > 0) {
            // Every event of the block sees the same risk-set sums.
            const double r = s0 <= 1e-300 ? 1.0 / 1e-300 : 1.0 / s0;
            const auto d = static_cast<double>(deaths);
            for (std::size_t a = 0; a < p; ++a) mean[a] = r * s1[a];
            for (std::size_t a = 0; a < p; ++a) {
                out.score[a] -= d * mean[a];
                // Subtracts, once per event, the weighted covariance of the predictors in the risk
                // set, so the Hessian's diagonal cannot be positive apart from rounding.
                for (std::size_t b = a; b < p; ++b)
                    out.hessian[a * p + b] -= d * (r * s2[a * p + b] - mean[a] * mean[b]);
            }
        }
        start = end;
    }
    // Copies the upper triangle to the lower one, since the inversion is given the full matrix.
    for (std::size_t a = 0; a < p; ++a)
        for (std::size_t b = 0; b < a; ++b) out.hessian[a * p + b] = out.hessian[b * p + a];
    return out;
}

// The negated Hessian is the observed information. Its inverse serves both as the Newton step
// matrix and, at the final beta, as the coefficient covariance.
std::optional<std::vector<double>> negatedHessianInverse(const std::vector<double>& hessian,
                                                         std::size_t p) {
    std::vector<double> negated(hessian.size());
    std::transform(hessian.begin(), hessian.end(), negated.begin(), [](double v) { return -v; });
    return LinearAlgebra::invert(negated, static_cast<std::int64_t>(p));
}

// The step (-H)^-1 * score is added to beta, not subtracted, because the sign has already been
// turned. Nothing is returned if the inversion fails.
std::optional<std::vector<double>> solveNegHessian(const std::vector<double>& hessian,
                                                   const std::vector<double>& score, std::size_t p) {
    const auto inverse = negatedHessianInverse(hessian, p);
    if (!inverse) return std::nullopt;
    std::vector<double> step(p, 0.0);
    for (std::size_t a = 0; a < p; ++a)
        for (std::size_t b = 0; b < p; ++b) step[a] += (*inverse)[a * p + b] * score[b];
    return step;
}

// The z with Φ(z) = 1 − α/2, by 80 halvings of [0, 8].
double normalCritical(double twoTailedAlpha) {
    // The answer stays between lo and hi throughout: lo moves up while the probability is too
    // small, otherwise hi moves down. An alpha of 0.05 seeks 0.975 and ends near 1.96; results
    // cannot exceed 8.
    double lo = 0.0;
    double hi = 8.0;
    for (int i = 0; i < 80; ++i) {
        const double mid = (lo + hi) / 2.0;
        if (standardNormalCdf(mid) < 1.0 - twoTailedAlpha / 2.0)
            lo = mid;
        else
            hi = mid;
    }
    return (lo + hi) / 2.0;
}

// Shared by blocked and completed Cox results, so both state the same requirement.
constexpr std::string_view kCoxMinimumRequired = "n > predictors and ≥2 events; event coded 0/1";

// A refused fit carries no coefficient rows: there is no estimate to show.
CoxResult blockedCox(std::int64_t n, std::int64_t events, std::int64_t totalRows, std::string message) {
    CoxResult result;
    result.n = n;
    result.events = events;
    // The likelihoods are NaN because no fit is reported, and 0 could be taken for a real
    // log-likelihood. Case and event counts are still filled in, to show what was available.
    result.logLikelihood = kSurvivalNaN;
    result.nullLogLikelihood = kSurvivalNaN;
    result.converged = false;
    result.iterations = 0;
    result.readiness.status = AnalysisReadinessStatus::blocked;
    result.readiness.minimumRequired = std::string(kCoxMinimumRequired);
    result.readiness.totalRows = totalRows;
    result.readiness.validCases = n;
    result.readiness.issues.push_back({AnalysisReadinessStatus::blocked, std::move(message)});
    return result;
}

}  // namespace

// Sorts usable rows into strata, draws one curve for each, and judges readiness over all strata
// together. Mismatched lengths or no usable row give no result.
std::optional<KaplanMeierResult> kaplanMeier(std::span<const std::optional<double>> time,
                                             std::span<const std::optional<double>> event,
                                             std::optional<std::span<const std::string>> group) {
    if (event.size() != time.size()) return std::nullopt;
    if (group && group->size() != time.size()) return std::nullopt;

    // Labels in ascending order; each holds its rows' times and flags in input order.
    std::map<std::string, std::pair<std::vector<double>, std::vector<bool>>> strata;
    // Times of all strata together, kept for the plausibility checks, which look at the whole
    // sample and not at single groups.
    std::vector<double> keptTimes;
    std::int64_t totalEvents = 0;
    for (std::size_t i = 0; i < time.size(); ++i) {
        if (!usableTimeAndEvent(time[i], event[i])) continue;
        std::string label = "Overall";
        if (group) {
            // Trimming merges labels that differ only in surrounding space, such as "A" and "A ".
            // A row with a blank label is dropped and does not count as a valid case.
            label = Text::trimmed((*group)[i]);
            if (label.empty()) continue;
        }
        const bool flag = *event[i] != 0.0;
        // Creates the stratum at its first usable row, so a group without one has no curve and
        // every curve has at least one case.
        auto& [times, flags] = strata[label];
        times.push_back(*time[i]);
        flags.push_back(flag);
        keptTimes.push_back(*time[i]);
        if (flag) ++totalEvents;
    }
    if (keptTimes.empty()) return std::nullopt;

    KaplanMeierResult result;
    for (auto& [label, rows] : strata) result.strata.push_back(kmCurve(label, rows.first, rows.second));

    // Taken before keptTimes is moved into the checks below, after which its size can no longer be
    // relied on.
    const auto kept = static_cast<std::int64_t>(keptTimes.size());
    auto& readiness = result.readiness;
    if (totalEvents == 0)
        readiness.issues.push_back(survivalCaution("No events were observed; the survival curve stays at 1."));
    if (kept < 10) readiness.issues.push_back(survivalCaution("Small sample for survival estimation."));
    for (auto& issue : timeAndCensoringChecks(std::move(keptTimes), totalEvents, kept))
        readiness.issues.push_back(std::move(issue));
    // Anything found here is only a caution; this method reports no blocked result.
    readiness.status = readiness.issues.empty() ? AnalysisReadinessStatus::ready
                                                : AnalysisReadinessStatus::caution;
    readiness.minimumRequired = "Time ≥ 0 and a 0/1 event indicator";
    readiness.totalRows = static_cast<std::int64_t>(time.size());
    readiness.validCases = kept;
    readiness.usableGroups = static_cast<std::int64_t>(result.strata.size());
    return result;
}

// Fits the model in stages: select rows, refuse unsuitable data, sort and centre, iterate, then
// derive standard errors and intervals from the information at the final beta. Malformed arguments
// give nothing, while data that cannot support a fit give a blocked result with a reason.
std::optional<CoxResult> coxPH(std::span<const std::optional<double>> time,
                               std::span<const std::optional<double>> event,
                               const std::vector<std::vector<std::optional<double>>>& predictors,
                               const std::vector<std::string>& predictorNames,
                               double confidenceLevel, std::int64_t maxIterations) {
    if (predictors.empty() || predictorNames.size() != predictors.size()) return std::nullopt;
    if (event.size() != time.size()) return std::nullopt;
    for (const auto& column : predictors)
        if (column.size() != time.size()) return std::nullopt;
    // A limit of 0 or less is raised to 1, so at least one step is attempted.
    maxIterations = std::max<std::int64_t>(maxIterations, 1);

    const std::size_t p = predictors.size();
    std::vector<std::size_t> keptRows;
    keptRows.reserve(time.size());
    for (std::size_t i = 0; i < time.size(); ++i) {
        if (!usableTimeAndEvent(time[i], event[i])) continue;
        // Tests only that a value is present. A non-finite one keeps its row and blocks the fit
        // below, so it is reported and not silently dropped.
        if (std::all_of(predictors.begin(), predictors.end(), [&](const auto& c) { return c[i].has_value(); }))
            keptRows.push_back(i);
    }
    const auto n = static_cast<std::int64_t>(keptRows.size());
    const auto events = static_cast<std::int64_t>(std::count_if(
        keptRows.begin(), keptRows.end(), [&](std::size_t i) { return *event[i] != 0.0; }));
    const auto totalRows = static_cast<std::int64_t>(time.size());
    // A NaN or an infinite predictor value is present but has no place in the linear predictor.
    const bool nonFinitePredictor = std::any_of(keptRows.begin(), keptRows.end(), [&](std::size_t i) {
        return std::any_of(predictors.begin(), predictors.end(), [&](const auto& c) { return !std::isfinite(*c[i]); });
    });
    if (nonFinitePredictor)
        return blockedCox(n, events, totalRows,
                          "The fit produced non-finite values and could not converge. Check the data for extreme values.");
    // Requires more cases than coefficients: with 3 predictors, 3 complete rows are refused and 4
    // pass. The comparison with events counts cases, not distinct event times.
    if (n <= static_cast<std::int64_t>(p) || events < 2)
        return blockedCox(n, events, totalRows, "Need more complete cases and at least two events for Cox regression.");

    // Descending time, ties in row order.
    std::stable_sort(keptRows.begin(), keptRows.end(),
                     [&](std::size_t a, std::size_t b) { return *time[a] > *time[b]; });
    CoxData data;
    data.n = keptRows.size();
    data.p = p;
    data.x.resize(data.n * p);
    data.event.resize(data.n);
    std::vector<double> means(p, 0.0);
    // Subtracting a constant from a predictor multiplies every risk term by the same factor, which
    // cancels in the partial likelihood. The coefficients are therefore unaffected, while the
    // exponentials stay in a more moderate range.
    for (std::size_t j = 0; j < p; ++j) {
        for (const std::size_t row : keptRows) means[j] += *predictors[j][row];
        means[j] /= static_cast<double>(data.n);
    }
    for (std::size_t i = 0; i < data.n; ++i) {
        const std::size_t row = keptRows[i];
        for (std::size_t j = 0; j < p; ++j) data.x[i * p + j] = *predictors[j][row] - means[j];
        data.event[i] = *event[row] != 0.0 ? 1 : 0;
        // Closes a block at the last row or when the next time differs. The test for the last row
        // must come first, as it keeps keptRows[i + 1] within bounds.
        if (i + 1 == data.n || *time[keptRows[i + 1]] != *time[row]) data.blockEnds.push_back(i + 1);
    }

    std::vector<double> beta(p, 0.0);
    // All coefficients at 0 is both the starting point and the null model, so this value is also
    // reported for comparison with the fit.
    const double nullLogLik = partialLogLik(data, beta);
    double logLik = nullLogLik;
    bool converged = false;
    std::int64_t iteration = 1;
    for (;;) {
        const auto derivatives = scoreAndHessian(data, beta);
        const auto step = solveNegHessian(derivatives.hessian, derivatives.score, p);
        // A singular information matrix ends the loop with the current beta; the inversion after
        // the loop then meets the same matrix and blocks the result.
        if (!step) break;
        std::optional<std::vector<double>> accepted;
        double acceptedLogLik = 0.0;
        double factor = 1.0;
        // Tries the full step, then half, a quarter and so on down to 1/128, taking the first that
        // does not lower the likelihood. This stops a long Newton step from overshooting.
        for (int attempt = 0; attempt < 8; ++attempt, factor /= 2.0) {
            std::vector<double> candidate(p);
            for (std::size_t j = 0; j < p; ++j) candidate[j] = beta[j] + factor * (*step)[j];
            const double candidateLogLik = partialLogLik(data, candidate);
            // The small allowance lets a step near the maximum pass when rounding alone makes the
            // likelihood look slightly lower.
            if (std::isfinite(candidateLogLik) && candidateLogLik >= logLik - 1e-12) {
                accepted = std::move(candidate);
                acceptedLogLik = candidateLogLik;
                break;
            }
        }
        // No acceptable fraction of the step was found. The last accepted beta is kept and
        // reported as not converged.
        if (!accepted) break;
        double change = 0.0;
        // Measures the move actually made, after any halving, by its largest single coefficient.
        for (std::size_t j = 0; j < p; ++j) change = std::max(change, std::abs((*accepted)[j] - beta[j]));
        logLik = acceptedLogLik;
        beta = std::move(*accepted);
        // Tested before the iteration limit, so a fit that settles on its last permitted step
        // still counts as converged.
        if (change < 1e-8) {
            converged = true;
            break;
        }
        if (iteration == maxIterations) break;
        ++iteration;
    }

    // The derivatives from the loop belong to the beta before the last step, so they are computed
    // again at the final one for the standard errors.
    const auto information = scoreAndHessian(data, beta);
    const auto covariance = negatedHessianInverse(information.hessian, p);
    if (!covariance)
        return blockedCox(n, events, totalRows, "Cox information matrix was singular.");

    // Limits the confidence level used to between 0.1% and 99.9%, which keeps the critical value
    // well inside the search range.
    const double alpha = std::clamp(1.0 - confidenceLevel, 0.001, 0.999);
    const double zc = normalCritical(alpha);
    CoxResult result;
    for (std::size_t j = 0; j < p; ++j) {
        CoxCoefficient coefficient;
        coefficient.name = predictorNames[j];
        coefficient.estimate = beta[j];
        // Rounding could leave a tiny negative variance; it is raised to 0, and z and the p value
        // then become NaN instead of dividing by 0.
        const double variance = std::max((*covariance)[j * p + j], 0.0);
        coefficient.standardError = std::sqrt(variance);
        coefficient.z = variance > 0.0 ? beta[j] / coefficient.standardError : kSurvivalNaN;
        coefficient.hazardRatio = std::exp(beta[j]);
        if (std::isfinite(coefficient.z)) {
            // 2·(1 − Φ(|z|)) through erfc, so small p values keep their digits.
            const double pValue = std::min(std::erfc(std::abs(coefficient.z) / std::sqrt(2.0)), 1.0);
            coefficient.pValue = pValue < 0.0 ? 0.0 : pValue;
        } else {
            coefficient.pValue = kSurvivalNaN;
        }
        // The interval is symmetric for the coefficient and is then exponentiated, so it is
        // lopsided around the ratio. An estimate of 0.693 with standard error 0.2 at 95% gives a
        // ratio of 2 and limits of about 1.35 and 2.96.
        coefficient.lowerHR = std::exp(beta[j] - zc * coefficient.standardError);
        coefficient.upperHR = std::exp(beta[j] + zc * coefficient.standardError);
        result.coefficients.push_back(std::move(coefficient));
    }
    result.n = n;
    result.events = events;
    result.logLikelihood = logLik;
    result.nullLogLikelihood = nullLogLik;
    result.converged = converged;
    // The number of the iteration in which the loop stopped, including one whose step could not be
    // computed or accepted.
    result.iterations = iteration;

    auto& readiness = result.readiness;
    if (!converged)
        readiness.issues.push_back(survivalCaution("Newton–Raphson stopped without a clean convergence signal."));
    // Two events are enough to fit, but fewer than ten draw a caution.
    if (events < 10) readiness.issues.push_back(survivalCaution("Few events; hazard ratios may be unstable."));
    std::vector<double> keptTimes;
    keptTimes.reserve(keptRows.size());
    // These are in descending order here, which does not matter because the checks sort their own
    // copy.
    for (const std::size_t row : keptRows) keptTimes.push_back(*time[row]);
    for (auto& issue : timeAndCensoringChecks(std::move(keptTimes), events, n))
        readiness.issues.push_back(std::move(issue));
    // A fit that did not converge still returns its coefficients, marked only by this caution
    // status and the converged flag, so callers should look at one of them.
    readiness.status = readiness.issues.empty() ? AnalysisReadinessStatus::ready
                                                : AnalysisReadinessStatus::caution;
    readiness.minimumRequired = std::string(kCoxMinimumRequired);
    readiness.totalRows = totalRows;
    readiness.validCases = n;
    return result;
}

}  // namespace zentra::SurvivalAnalysis
