/*
 * Fits a linear mixed model with one grouping factor and an optional random slope, and passes a
 * call with a second grouping factor on to the crossed fit. Complete cases are packed cluster by
 * cluster into contiguous arrays, and a search then tries relative random-effect covariances, each
 * scored by the profiler on those arrays. The winning profile supplies the fixed effects and
 * residual variance, from which the variance components, tests, intervals and log-likelihood are
 * derived. Bad arguments give nothing, while data that cannot identify the model give a blocked
 * record, so the checks must come before the search.
 */
#include "core/multilevel/linear_mixed_model.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/model/text.h"
#include "core/multilevel/linear_mixed_model_fit_support.h"
#include "core/multilevel/linear_mixed_model_internals.h"
#include "core/numerics/linear_algebra.h"

namespace zentra::MultilevelModel {

using detail::blockedResult;
using detail::DFAnswer;
using detail::fitCrossed;
using detail::fixedEffectRows;
using detail::integerText;
using detail::isUsable;
using detail::kenwardRogerNested;
using detail::kOnePlusLogTwoPi;
using detail::momentLambda;
using detail::NestedData;
using detail::NestedEvaluator;
using detail::NestedProfiler;
using detail::NestedSearch;
using detail::optimizeG;
using detail::Profile;
using detail::RelativeG;
using detail::satterthwaiteOnlyNested;

namespace {

constexpr const char* kNestedMinimum = "≥2 clusters; n > fixed parameters";

}  // namespace

// Sizes, cluster starts and the slope index are settled first because the later steps index the
// packed data with them unchecked. Readiness is filled in before the first blocked return, since
// each blocked record carries a copy of it; cautions are added only once a fit has succeeded.
std::optional<MultilevelResult> fit(
    std::span<const std::optional<double>> outcome,
    const std::vector<std::vector<std::optional<double>>>& fixedPredictors,
    const std::vector<std::string>& fixedNames, std::span<const std::string> cluster,
    MultilevelEstimator estimator, double confidenceLevel, const std::string& clusterLabel,
    const std::optional<std::string>& randomSlopeName, bool correlateRandomEffects,
    const std::optional<std::vector<std::string>>& cluster2, const std::string& cluster2Label,
    MultilevelDFMethod dfMethod, const std::function<bool()>& cancelRequested) {
    // This comes before the length and slope checks, so those apply to the one-factor model only.
    if (cluster2) {
        return fitCrossed(outcome, fixedPredictors, fixedNames, cluster, *cluster2, estimator,
                          confidenceLevel, clusterLabel, cluster2Label, dfMethod, cancelRequested);
    }
    if (fixedNames.size() != fixedPredictors.size()) return std::nullopt;
    if (cluster.size() != outcome.size()) return std::nullopt;
    for (const auto& column : fixedPredictors)
        if (column.size() != outcome.size()) return std::nullopt;

    const std::int64_t k = static_cast<std::int64_t>(fixedNames.size());
    // The intercept is counted in p but has no column in the packed predictors. Coefficient 0 is
    // therefore the intercept, and predictor j is coefficient j + 1.
    const std::int64_t p = k + 1;
    std::optional<std::int64_t> slopeIndex;
    if (randomSlopeName && !randomSlopeName->empty()) {
        const auto found = std::find(fixedNames.begin(), fixedNames.end(), *randomSlopeName);
        if (found == fixedNames.end()) return std::nullopt;
        slopeIndex = found - fixedNames.begin();
    }
    // The number of random effects per cluster: the intercept alone, or the intercept and the
    // slope.
    const std::int64_t q = slopeIndex ? 2 : 1;
    // Named only when a slope was asked for: an empty name asks for none.
    const std::optional<std::string> slopeName = slopeIndex ? randomSlopeName : std::nullopt;
    const bool correlate = correlateRandomEffects && slopeIndex.has_value();

    // Complete cases, then grouped by trimmed label in order of first appearance (stable
    // within a cluster).
    std::vector<std::int64_t> rowCluster;
    std::vector<std::int64_t> keptRows;
    std::unordered_map<std::string, std::int64_t> levelOf;
    std::vector<std::int64_t> clusterSizes;
    for (std::size_t row = 0; row < outcome.size(); ++row) {
        // Trimming makes "A" and " A " the same cluster, and a blank label drops the row.
        std::string label = Text::trimmed(cluster[row]);
        if (label.empty() || !isUsable(outcome[row])) continue;
        bool complete = true;
        for (const auto& column : fixedPredictors) {
            if (!isUsable(column[row])) {
                complete = false;
                break;
            }
        }
        if (!complete) continue;
        // The map's size is read before the insertion, so a new label gets the next free number
        // and a known label keeps its own. Labels B, A, B give levels 0, 1, 0 and cluster sizes 2
        // and 1.
        auto [it, inserted] = levelOf.try_emplace(std::move(label), static_cast<std::int64_t>(levelOf.size()));
        if (inserted) clusterSizes.push_back(0);
        ++clusterSizes[it->second];
        keptRows.push_back(static_cast<std::int64_t>(row));
        rowCluster.push_back(it->second);
    }
    const std::int64_t n = static_cast<std::int64_t>(keptRows.size());
    // At least one case more than the number of fixed parameters is needed; with two predictors p
    // is 3, so four complete cases are the minimum. This also guarantees that the packed arrays
    // and the cluster list are not empty below.
    if (n <= p) return std::nullopt;
    const std::int64_t clusters = static_cast<std::int64_t>(clusterSizes.size());

    NestedData data;
    data.k = k;
    data.y.resize(n);
    data.x.resize(n * k);
    data.start.assign(clusters + 1, 0);
    // Running totals: cluster c occupies positions start[c] up to but not including start[c + 1].
    // Sizes 2 and 1 give starts 0, 2, 3.
    for (std::int64_t c = 0; c < clusters; ++c) data.start[c + 1] = data.start[c] + clusterSizes[c];
    {
        // The next free position of each cluster, beginning at its start. The final entry of the
        // starts is only an end mark and is left out.
        std::vector<std::int64_t> next(data.start.begin(), data.start.end() - 1);
        for (std::int64_t i = 0; i < n; ++i) {
            // Taking the rows in their original order keeps them in that order within a cluster.
            // Levels 0, 1, 0 go to positions 0, 2, 1.
            const std::int64_t at = next[rowCluster[i]]++;
            const std::int64_t row = keptRows[i];
            data.y[at] = *outcome[row];
            for (std::int64_t j = 0; j < k; ++j) data.x[at * k + j] = *fixedPredictors[j][row];
        }
    }
    std::int64_t singletons = 0;
    for (std::int64_t size : clusterSizes) singletons += size == 1 ? 1 : 0;

    std::vector<std::string> names{"(Intercept)"};
    names.insert(names.end(), fixedNames.begin(), fixedNames.end());

    AnalysisReadiness readiness;
    readiness.minimumRequired = kNestedMinimum;
    readiness.totalRows = static_cast<std::int64_t>(outcome.size());
    readiness.validCases = n;
    readiness.usableGroups = clusters;

    // Passes a copy of the readiness record, so the one built here stays as it was.
    auto blocked = [&](const char* message) {
        MultilevelResult result = blockedResult(names, estimator, n, clusters, k, readiness, message);
        result.randomSlopeName = slopeName;
        return result;
    };
    if (clusters < 2) return blocked("Multilevel models need at least two clusters.");
    // Data that cannot identify the model: nothing to fit, or a cluster variance that cannot be
    // told from the residual one, or a slope that varies within no cluster.
    if (std::all_of(data.y.begin(), data.y.end(), [&](double v) { return v == data.y[0]; }))
        return blocked(detail::kNoOutcomeVariation);
    if (singletons == clusters) return blocked(detail::kEveryClusterSingle);
    std::int64_t slopeClusters = 0;
    if (slopeIndex) {
        for (std::int64_t c = 0; c < clusters; ++c) {
            // A cluster counts once, as soon as one value differs from its first. Values 1, 1, 2
            // count; 3, 3 and a single case do not, as they say nothing about a slope within the
            // cluster.
            const double first = data.x[data.start[c] * k + *slopeIndex];
            for (std::int64_t at = data.start[c] + 1; at < data.start[c + 1]; ++at)
                if (data.x[at * k + *slopeIndex] != first) {
                    ++slopeClusters;
                    break;
                }
        }
        if (slopeClusters == 0) return blocked(detail::slopeBlockedText(*slopeName).c_str());
    }

    const NestedProfiler profiler(data, slopeIndex);
    std::int64_t evaluations = 0;
    bool cancelled = false;
    // Scores one trial covariance for the search. Once cancellation has been seen the flag stays
    // set, so the remaining calls return at once without asking again or doing the costly
    // profiling. The counter becomes the reported iteration number, so that number means
    // likelihood evaluations, not search steps.
    const NestedEvaluator evaluate = [&](const RelativeG& g) -> std::optional<Profile> {
        ++evaluations;
        if (cancelled || (cancelRequested && cancelRequested())) {
            cancelled = true;
            return std::nullopt;
        }
        return profiler.profile(g, estimator);
    };
    // The moment-based value is handed over only for the intercept-only model; with a slope the
    // search gets none.
    const NestedSearch search =
        optimizeG(q, correlate, q == 1 ? momentLambda(data) : std::nullopt, evaluate);
    // Must precede the test for a missing profile, or a cancelled fit would be reported as one
    // that did not converge.
    if (cancelled) return std::nullopt;

    constexpr const char* kNoSolution = "The multilevel model did not converge to a usable solution.";
    if (!search.profile) return blocked(kNoSolution);
    const Profile& best = *search.profile;
    // Times the residual variance, this inverse is the covariance matrix of the fixed effects; its
    // diagonal is used further down when no degrees-of-freedom method supplies variances.
    auto covariance = LinearAlgebra::invert(best.xtwx, p);
    if (!covariance || !std::isfinite(best.sigma2) || !(best.sigma2 > 0)) return blocked(kNoSolution);

    const double sigma2 = best.sigma2;
    // The search works with covariances relative to the residual variance, so they are scaled back
    // here. The 2 x 2 matrix is stored flat: 0 is the intercept variance, 1 the covariance, 3 the
    // slope variance. A relative value of 0.5 with residual variance 4 gives 2, and an intraclass
    // correlation of 2 / 6, about 0.33.
    const double tau00 = std::max(search.g[0] * sigma2, 0.0);
    const double tau11 = q == 2 ? std::max(search.g[3] * sigma2, 0.0) : 0.0;
    const double tau01 = q == 2 ? search.g[1] * sigma2 : 0.0;

    MultilevelResult result;
    result.estimator = estimator;
    result.n = n;
    result.nClusters = clusters;
    result.predictorCount = k;
    result.converged = search.converged;
    result.iterations = evaluations;
    result.randomSlopeName = slopeName;
    // With a random slope this uses the intercept variance alone, so it describes cases whose
    // slope predictor is zero.
    if (tau00 + sigma2 > 0) result.icc = tau00 / (tau00 + sigma2);
    if (slopeIndex && correlate) {
        const double d = std::sqrt(tau00 * tau11);
        // When either variance is practically zero the correlation is undefined and is reported as
        // 0; the clamp removes rounding beyond 1 in size.
        result.randomEffectCorrelation = d > 1e-14 ? std::clamp(tau01 / d, -1.0, 1.0) : 0.0;
    }

    // Degrees of freedom beyond the containment rule, with the method actually used.
    std::optional<DFAnswer> answer;
    std::optional<std::string> fallbackCaution;
    const double sigma = std::sqrt(sigma2);
    if (dfMethod == MultilevelDFMethod::kenwardRoger) {
        // Falls back in steps: Kenward-Roger, then Satterthwaite, then containment. An empty
        // answer is what selects containment later, and the caution names the method that was
        // really used.
        answer = kenwardRogerNested(search.g, sigma, profiler, correlate);
        if (!answer) {
            answer = satterthwaiteOnlyNested(search.g, sigma, profiler, correlate, estimator);
            fallbackCaution = answer ? "Kenward-Roger degrees of freedom could not be computed; "
                                       "Satterthwaite degrees of freedom are reported."
                                     : "Kenward-Roger degrees of freedom could not be computed; "
                                       "containment degrees of freedom are reported.";
        }
    } else if (dfMethod == MultilevelDFMethod::satterthwaite) {
        answer = satterthwaiteOnlyNested(search.g, sigma, profiler, correlate, estimator);
        if (!answer)
            fallbackCaution = "Satterthwaite degrees of freedom could not be computed; "
                              "containment degrees of freedom are reported.";
    }
    // The degrees-of-freedom step is not given the cancel flag, so it is asked again here.
    if (cancelRequested && cancelRequested()) return std::nullopt;

    // Cases less fixed parameters less the clusters beyond the first, and never below 1. With 100
    // cases, p = 3 and 10 clusters it is 100 - 3 - 9 = 88.
    const double containment = std::max(static_cast<double>(n - p - (clusters - 1)), 1.0);
    std::vector<double> variances(p);
    for (std::int64_t j = 0; j < p; ++j)
        variances[j] = answer ? answer->variances[j] : sigma2 * (*covariance)[j * p + j];
    result.fixedEffects = fixedEffectRows(names, best.beta, variances, dfMethod, confidenceLevel,
                                          containment, answer ? &answer->dfs : nullptr);

    result.varianceComponents.push_back({clusterLabel + " (Intercept)", tau00, std::sqrt(tau00)});
    if (slopeIndex)
        result.varianceComponents.push_back(
            {clusterLabel + " (" + *randomSlopeName + ")", tau11, std::sqrt(tau11)});
    result.varianceComponents.push_back({"Residual", sigma2, std::sqrt(sigma2)});

    const double nd = static_cast<double>(n);
    if (estimator == MultilevelEstimator::ml) {
        result.logLikelihood = -0.5 * (nd * kOnePlusLogTwoPi + nd * std::log(sigma2) + best.sumLogDetV);
    } else {
        // REML spends p degrees of freedom on the fixed effects and adds the log determinant of
        // their cross-product matrix. Such likelihoods cannot be compared between models with
        // different fixed effects.
        const double m = nd - static_cast<double>(p);
        result.logLikelihood =
            -0.5 * (m * kOnePlusLogTwoPi + m * std::log(sigma2) + best.sumLogDetV + best.logDetXtWX);
        result.remlCriterion = -2.0 * result.logLikelihood;
    }

    auto caution = [&](std::string message) {
        readiness.issues.push_back({AnalysisReadinessStatus::caution, std::move(message)});
    };
    if (singletons > 0)
        caution(integerText(singletons) +
                " cluster(s) have only one case; variance components are less stable.");
    if (slopeIndex && slopeClusters < 5) caution(detail::slopeCautionText(*slopeName, slopeClusters));
    // Only one of these two cautions can appear: up to 4 clusters the first, 5 to 9 the second, 10
    // or more neither.
    if (clusters <= 4) {
        caution("Fewer than five clusters; treat variance components as descriptive.");
    } else if (clusters <= 9) {
        caution("Only " + integerText(clusters) +
                " clusters; variance components and cluster-level inferences are unstable with "
                "fewer than 10 groups.");
    }
    // The boundary test is relative for large residual variances and absolute otherwise: a
    // residual variance of 100 gives 1e-8, one of 0.5 gives 1e-10.
    const double threshold = sigma2 > 1 ? 1e-10 * sigma2 : 1e-10;
    if (tau00 < threshold) caution("Cluster intercept variance is near zero (boundary).");
    if (slopeIndex && tau11 < threshold) caution("Random-slope variance is near zero (boundary).");
    if (fallbackCaution) caution(*fallbackCaution);
    readiness.status = readiness.issues.empty() ? AnalysisReadinessStatus::ready
                                                : AnalysisReadinessStatus::caution;
    result.readiness = std::move(readiness);
    return result;
}

}  // namespace zentra::MultilevelModel
