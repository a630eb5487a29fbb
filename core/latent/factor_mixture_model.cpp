/*
 * Fits a mixture of normal classes that share one covariance, starting from a one-factor model
 * fitted to all complete cases. fit checks the input, keeps the complete rows, takes the pooled
 * model's implied covariance as the first sigma, and draws the starting means for each start. Each
 * start then goes through fmmEM with its own copies of the parameters, and the run with the
 * highest log-likelihood is kept. Its classes are finally renumbered by their mean on the first
 * indicator, and this order applies to proportions, means, posteriors and assignments alike.
 */
#include "core/latent/factor_mixture_model.h"

#include "core/latent/mixture_convergence.h"
#include "core/latent/mixture_starts.h"
#include "core/latent/sem_model_syntax.h"
#include "core/latent/structural_equation_model.h"
#include "core/model/text.h"
#include "core/numerics/linear_algebra.h"
#include "core/numerics/split_mix64.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace zentra::FactorMixtureModel {
namespace {

// Covariances whose Cholesky pivots fall to 1e-12 count as singular.
constexpr double kMinimumCholeskyPivot = 1e-12;

// Enters the normal log density once per indicator, hence the factor p where fmmEM uses it.
constexpr double kFmmLogTwoPi = 1.8378770664093453;

// Outcome of one start. Classes are numbered as in that start's means, not in the reported order.
// The log-likelihood and posterior come from the last E step, while proportions, means and sigma
// come from the M step that followed it.
struct FmmRun {
    double logLikelihood = 0.0;
    std::vector<double> proportions;
    std::vector<std::vector<double>> means;
    std::vector<double> posterior;  // N x K, row-major
    std::vector<double> sigma;
    std::int64_t iterations = 0;
    bool converged = false;
};

// One minus the average uncertainty of the rows, scaled by log K. With K = 2, a row of (0.5, 0.5)
// gives 0 and a row of (1, 0) gives 1. The floor of 1e-15 avoids log(0), and the last comparison
// also turns NaN into 0.
double fmmRelativeEntropy(const std::vector<std::vector<double>>& posterior, std::int64_t k) {
    if (posterior.empty()) return 0.0;
    double sum = 0.0;
    for (const auto& row : posterior) {
        for (const double value : row) sum += value * std::log(std::max(value, 1e-15));
    }
    const double entropy = std::min(1.0 + sum / (static_cast<double>(posterior.size()) * std::log(static_cast<double>(k))), 1.0);
    return entropy >= 0.0 ? entropy : 0.0;
}

// Rows (N x p, row-major) sorted stably by their first value; class c starts at sorted row
// c (N - 1) / (K - 1).
std::vector<std::vector<double>> stratifiedStartingMeans(const std::vector<double>& rows, std::int64_t n,
                                                         std::int64_t p, std::int64_t k) {
    std::vector<std::int64_t> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::int64_t a, std::int64_t b) {
        return rows[static_cast<size_t>(a * p)] < rows[static_cast<size_t>(b * p)];
    });
    std::vector<std::vector<double>> means;
    for (std::int64_t c = 0; c < k; ++c) {
        // Integer division spreads the picks from the smallest to the largest first value: with N
        // = 100 and K = 3 they are sorted rows 0, 49 and 99. A single class is handled apart
        // because K - 1 would be a zero divisor.
        const std::int64_t at = k == 1 ? 0 : c * (n - 1) / (k - 1);
        const auto row = static_cast<size_t>(order[static_cast<size_t>(at)] * p);
        means.emplace_back(rows.begin() + static_cast<std::ptrdiff_t>(row), rows.begin() + static_cast<std::ptrdiff_t>(row) + p);
    }
    return means;
}

// Runs EM from one set of starting means with equal proportions. The inverse and logDet passed in
// must belong to sigma, as the first E step uses them unchecked. The parameters are taken by value
// because they are updated in place, and concurrent runs share nothing but the read-only rows and
// the cancel flag. It gives nothing only when cancelled.
std::optional<FmmRun> fmmEM(const std::vector<double>& rows, std::int64_t n, std::int64_t p,
                            std::vector<double> sigma, std::vector<double> inverse, double logDet,
                            std::vector<std::vector<double>> means, std::int64_t maxIterations,
                            const std::atomic<bool>* cancel) {
    const auto k = means.size();
    const auto up = static_cast<size_t>(p);
    const auto un = static_cast<size_t>(n);
    FmmRun run;
    run.proportions.assign(k, 1.0 / static_cast<double>(k));
    run.posterior.assign(un * k, 0.0);
    std::vector<double> d(up), covariance(up * up);
    double previous = -std::numeric_limits<double>::infinity();
    for (std::int64_t t = 1;; ++t) {
        if (cancel && cancel->load(std::memory_order_relaxed)) return std::nullopt;
        // E step.
        const double constant = static_cast<double>(p) * kFmmLogTwoPi + logDet;
        std::vector<double> logPi(k);
        // The floor keeps the logarithm finite should a proportion ever reach 0.
        for (size_t c = 0; c < k; ++c) logPi[c] = std::log(std::max(run.proportions[c], 1e-15));
        double logLikelihood = 0.0;
        for (size_t i = 0; i < un; ++i) {
            const double* x = rows.data() + i * up;
            double* post = run.posterior.data() + i * k;
            // The largest log density is subtracted before exponentiating, because the raw values
            // can underflow to 0 for every class. Logs of -1000 and -1001 become 1 and 0.368,
            // giving posteriors of 0.731 and 0.269, and the row adds -1000 + log(1.368), about
            // -999.69, to the log-likelihood.
            double largest = -std::numeric_limits<double>::infinity();
            for (size_t c = 0; c < k; ++c) {
                for (size_t a = 0; a < up; ++a) d[a] = x[a] - means[c][a];
                double quadratic = 0.0;
                for (size_t a = 0; a < up; ++a) {
                    const double* row = inverse.data() + a * up;
                    double inner = 0.0;
                    for (size_t b = 0; b < up; ++b) inner += row[b] * d[b];
                    quadratic += d[a] * inner;
                }
                post[c] = logPi[c] - 0.5 * (constant + quadratic);
                largest = std::max(largest, post[c]);
            }
            double sum = 0.0;
            for (size_t c = 0; c < k; ++c) {
                post[c] = std::exp(post[c] - largest);
                sum += post[c];
            }
            for (size_t c = 0; c < k; ++c) post[c] /= sum;
            logLikelihood += largest + std::log(sum);
        }
        // M step.
        const std::vector<double> proportionsBefore = run.proportions;
        // The old parameters are copied because the M step overwrites them and the convergence
        // test below needs both versions.
        const std::vector<std::vector<double>> meansBefore = means;
        const std::vector<double> sigmaBefore = sigma;
        for (size_t c = 0; c < k; ++c) {
            double total = 0.0;
            std::vector<double> weighted(up, 0.0);
            for (size_t i = 0; i < un; ++i) {
                const double w = run.posterior[i * k + c];
                total += w;
                for (size_t a = 0; a < up; ++a) weighted[a] += w * rows[i * up + a];
            }
            // A class that has lost nearly all its weight keeps a proportion of at least 1e-8
            // before rescaling, and its means are divided by at least 1e-12, so an empty class
            // does not cause a division by zero.
            run.proportions[c] = std::max(total / static_cast<double>(n), 1e-8);
            const double divisor = total > 1e-12 ? total : 1e-12;
            for (size_t a = 0; a < up; ++a) means[c][a] = weighted[a] / divisor;
        }
        const double proportionSum = std::accumulate(run.proportions.begin(), run.proportions.end(), 0.0);
        for (auto& proportion : run.proportions) proportion /= proportionSum;
        // Filled only after all class means are updated, since the deviations are taken from the
        // new means. All classes add to the same matrix, which is what makes the covariance
        // shared.
        std::fill(covariance.begin(), covariance.end(), 0.0);
        for (size_t i = 0; i < un; ++i) {
            const double* x = rows.data() + i * up;
            for (size_t c = 0; c < k; ++c) {
                const double w = run.posterior[i * k + c];
                // Skips cases with negligible weight in this class to save the inner loops;
                // written as a negation, it skips a NaN weight as well.
                if (!(w > 1e-14)) continue;
                for (size_t a = 0; a < up; ++a) d[a] = x[a] - means[c][a];
                for (size_t a = 0; a < up; ++a) {
                    const double wa = w * d[a];
                    double* out = covariance.data() + a * up;
                    for (size_t b = a; b < up; ++b) out[b] += wa * d[b];
                }
            }
        }
        // Only the upper triangle was summed, so it is mirrored here. The divisor is n because
        // each case's posteriors add up to 1 over the classes. The small addition to the diagonal
        // helps keep the matrix invertible, and it does not build up over iterations because the
        // matrix is summed anew each time.
        for (size_t a = 0; a < up; ++a) {
            for (size_t b = a; b < up; ++b) {
                covariance[a * up + b] /= static_cast<double>(n);
                covariance[b * up + a] = covariance[a * up + b];
            }
            covariance[a * up + a] += 1e-8;
        }
        const auto newInverse = LinearAlgebra::invert(covariance, p);
        const auto newLogDet = StructuralEquationModel::logDeterminantSPD(covariance, p, kMinimumCholeskyPivot);
        // Sigma, its inverse and its log determinant are replaced together or not at all, since
        // the next E step needs all three to describe the same matrix. If either computation
        // fails, the previous covariance stays in use with the new means and proportions.
        if (newInverse && newLogDet) {
            sigma = covariance;
            inverse = *newInverse;
            logDet = *newLogDet;
        }
        run.logLikelihood = logLikelihood;
        run.iterations = t;
        // Takes the largest movement over proportions, covariance and means. Convergence needs
        // this to be small as well as a settled log-likelihood, so a flat likelihood with drifting
        // parameters does not end the run.
        double change = std::max(MixtureConvergence::largestChange(proportionsBefore, run.proportions),
                                 MixtureConvergence::largestChange(sigmaBefore, sigma));
        for (size_t c = 0; c < k; ++c)
            change = std::max(change, MixtureConvergence::largestChange(meansBefore[c], means[c]));
        if (MixtureConvergence::logLikelihoodSettled(logLikelihood, previous) &&
            change < MixtureConvergence::kTolerance) {
            run.converged = true;
            break;
        }
        // Tested after a full iteration, so even a cap of 1 performs one E step and one M step,
        // and reaching the cap leaves converged false.
        if (t >= maxIterations) break;
        previous = logLikelihood;
    }
    run.means = std::move(means);
    run.sigma = std::move(sigma);
    return run;
}

}  // namespace

// Establishes what the helpers take for granted: equal column lengths for the row indexing, at
// least two classes for the division by log K, and more cases than classes for the random draws.
std::optional<FactorMixtureResult> fit(const std::vector<std::vector<std::optional<double>>>& indicators,
                                       const std::vector<std::string>& variableNames, std::string_view cfaModel,
                                       std::int64_t classCount, std::int64_t maxIterations,
                                       std::int64_t randomStarts, std::uint64_t seed,
                                       const std::shared_ptr<const std::atomic<bool>>& cancel,
                                       std::int64_t threadCount) {
    const auto p = static_cast<std::int64_t>(indicators.size());
    const std::int64_t k = classCount;
    if (p < 3 || variableNames.size() != indicators.size() || k < 2 || k > 6) return std::nullopt;
    // The parser reports bad syntax by throwing, which is turned into an empty result here. The
    // model is parsed at this point just to check its form; the pooled fit below receives the text
    // itself.
    try {
        const auto spec = SEMModelSpecParser::parse(cfaModel);
        if (spec.latentVariables.size() != 1) return std::nullopt;
        for (const auto& term : spec.terms) {
            if (term.op != SEMSyntaxOperator::measurement) return std::nullopt;
        }
    } catch (const SEMSyntaxError&) {
        return std::nullopt;
    }
    const size_t totalRows = indicators.front().size();
    if (totalRows == 0) return std::nullopt;
    for (const auto& column : indicators) {
        if (column.size() != totalRows) return std::nullopt;
    }

    // Non-finite values count as missing, for the mixture and for the pooled model alike.
    auto cleaned = indicators;
    for (auto& column : cleaned) {
        for (auto& cell : column) {
            if (cell && !std::isfinite(*cell)) cell.reset();
        }
    }
    const auto up = static_cast<size_t>(p);
    std::vector<double> rows;
    std::int64_t n = 0;
    // Complete cases are packed row by row, and all later per-case output follows this packed
    // order. If input row 1 of rows 0, 1 and 2 is incomplete, the second assignment belongs to
    // input row 2.
    for (size_t r = 0; r < totalRows; ++r) {
        if (!std::all_of(cleaned.begin(), cleaned.end(), [&](const auto& column) { return column[r].has_value(); })) continue;
        for (size_t j = 0; j < up; ++j) rows.push_back(*cleaned[j][r]);
        ++n;
    }
    // Two and three classes both need 30 cases, four need 40 and six need 60.
    const std::int64_t minimumCases = k == 2 ? 30 : 10 * k;
    if (n < minimumCases) return std::nullopt;

    const auto cfa = StructuralEquationModel::fit(cfaModel, cleaned, variableNames, cancel);
    if (!cfa || !cfa->converged) return std::nullopt;
    std::vector<std::string> canonicalNames;
    for (const auto& name : variableNames) canonicalNames.push_back(SEMModelSpecParser::canonicalName(name));
    // The implied covariance is combined with the rows by position, so the pooled model must list
    // its variables in column order. A different order would pair variances with the wrong
    // indicators without any visible failure.
    if (cfa->observed != canonicalNames) return std::nullopt;
    const auto sigma0 = StructuralEquationModel::impliedCovariance(cfaModel, *cfa, variableNames);
    if (!sigma0 || sigma0->size() != up * up) return std::nullopt;
    // These start every run, so a covariance that cannot be inverted or factored ends the fit
    // here, before any EM work.
    const auto inverse0 = LinearAlgebra::invert(*sigma0, p);
    const auto logDet0 = StructuralEquationModel::logDeterminantSPD(*sigma0, p, kMinimumCholeskyPivot);
    if (!inverse0 || !logDet0) return std::nullopt;

    FactorMixtureResult result;
    for (const auto& parameter : cfa->parameters) {
        if (parameter.op != "=~") continue;
        result.cfaLoadings.push_back({parameter.lhs, parameter.rhs, parameter.estimate, parameter.standardized});
    }

    // Every start is drawn before any runs, in start order, from the one generator.
    const std::int64_t starts = randomStarts >= 2 ? randomStarts : 1;
    // Of 20 starts, one is stratified and 19 are drawn. Drawing them all up front from one
    // generator keeps the sequence of draws independent of how the runs are scheduled.
    SplitMix64 generator(seed);
    std::vector<std::vector<std::vector<double>>> startMeans;
    startMeans.push_back(stratifiedStartingMeans(rows, n, p, k));
    for (std::int64_t s = 1; s < starts; ++s) {
        std::vector<std::uint64_t> drawn;
        std::vector<std::vector<double>> means;
        // Picks K different cases as starting means, drawing again when an index repeats. The loop
        // can finish because there are at least 30 cases and at most 6 classes. Different cases
        // may still hold equal values.
        while (static_cast<std::int64_t>(means.size()) < k) {
            const std::uint64_t index = generator.next() % static_cast<std::uint64_t>(n);
            if (std::find(drawn.begin(), drawn.end(), index) != drawn.end()) continue;
            drawn.push_back(index);
            const auto at = rows.begin() + static_cast<std::ptrdiff_t>(index * up);
            means.emplace_back(at, at + p);
        }
        startMeans.push_back(std::move(means));
    }
    const std::int64_t iterationCap = std::max<std::int64_t>(maxIterations, 1);
    // The work estimate follows the loops of fmmEM: cases times classes times p squared, times the
    // iteration cap. With 200 cases, 6 indicators, 3 classes and 300 iterations it is 6,480,000
    // per start.
    const auto threads = MixtureStarts::threadsFor(
        starts, threadCount, static_cast<double>(n * p * p * k) * static_cast<double>(iterationCap));
    const auto runs = MixtureStarts::runAll<FmmRun>(starts, threads, [&](std::int64_t s) {
        return fmmEM(rows, n, p, *sigma0, *inverse0, *logDet0, startMeans[static_cast<size_t>(s)], iterationCap,
                     cancel.get());
    });
    if (!runs) return std::nullopt;
    size_t bestIndex = 0;
    for (size_t s = 1; s < runs->size(); ++s) {
        // The strict comparison lets the earliest start win a tie, so the choice does not depend
        // on which thread finished first.
        if ((*runs)[s].logLikelihood > (*runs)[bestIndex].logLikelihood) bestIndex = s;
    }
    const FmmRun& best = (*runs)[bestIndex];

    const auto uk = static_cast<size_t>(k);
    std::vector<size_t> order(uk);
    std::iota(order.begin(), order.end(), 0);
    // Class numbers from EM depend on the start, so classes are reported by ascending mean of the
    // first indicator. First means of 5, 1 and 3 give the order 1, 2, 0.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return best.means[a][0] < best.means[b][0]; });
    result.classCount = k;
    for (const size_t c : order) {
        result.proportions.push_back(best.proportions[c]);
        result.means.push_back(best.means[c]);
    }
    for (std::int64_t i = 0; i < n; ++i) {
        std::vector<double> row(uk);
        // Posterior columns are rearranged before the assignment is taken, so an assignment is an
        // index into the reported classes. Equal posteriors go to the lower class number.
        for (size_t c = 0; c < uk; ++c) row[c] = best.posterior[static_cast<size_t>(i) * uk + order[c]];
        result.assignments.push_back(std::max_element(row.begin(), row.end()) - row.begin());
        result.assignmentPosterior.push_back(std::move(row));
    }
    result.variableNames = variableNames;
    result.sharedCovariance = best.sigma;
    result.logLikelihood = best.logLikelihood;
    // Counts the free parameters: K - 1 proportions, K times p means and one symmetric covariance.
    // For K = 2 and p = 4 that is 1 + 8 + 10 = 19. The pooled model's loadings are not counted, as
    // the mixture does not estimate them.
    const auto q = static_cast<double>((k - 1) + k * p + p * (p + 1) / 2);
    result.bic = q * std::log(static_cast<double>(n)) - 2.0 * best.logLikelihood;
    result.entropy = fmmRelativeEntropy(result.assignmentPosterior, k);
    result.n = n;
    result.converged = best.converged;
    result.iterations = best.iterations;
    result.cfaFit = cfa->fit;

    auto& readiness = result.readiness;
    // Starts at caution and is never raised, because the first issue below holds for every fit.
    readiness.status = AnalysisReadinessStatus::caution;
    readiness.minimumRequired = "one converged pooled CFA with at least three indicators and " +
                                Text::formatInteger(k == 2 ? 30 : 10 * k) + " complete cases";
    readiness.totalRows = static_cast<std::int64_t>(totalRows);
    readiness.validCases = n;
    readiness.usableGroups = k;
    readiness.issues.push_back(
        {AnalysisReadinessStatus::caution,
         "Measurement interpretation comes from a pooled CFA; classes differ on indicator means only. The shared "
         "within-class covariance is estimated by EM (equal across classes); class-specific loadings and "
         "covariances are not modeled."});
    if (!best.converged) readiness.issues.push_back({AnalysisReadinessStatus::caution, "EM stopped without a clean convergence signal."});
    if (std::any_of(result.proportions.begin(), result.proportions.end(), [](double value) { return value < 0.05; })) {
        readiness.issues.push_back({AnalysisReadinessStatus::caution, "At least one class has a small mixing proportion (<5%)."});
    }
    // The pooled CFA's improper solution is the mixture's too: its implied covariance starts EM.
    if (cfa->readiness) {
        // Looks at free variances, the parameters that relate a variable to itself, and rebuilds
        // the caution text for each to find it among the pooled model's issues. The match is on
        // the exact message, so both sides must take it from heywoodCaution. The break copies at
        // most one such caution.
        for (const auto& parameter : cfa->parameters) {
            if (parameter.isFixed || parameter.op != "~~" || parameter.lhs != parameter.rhs) continue;
            const std::string caution = StructuralEquationModel::heywoodCaution(parameter.lhs);
            const auto& cfaIssues = cfa->readiness->issues;
            if (std::any_of(cfaIssues.begin(), cfaIssues.end(), [&](const auto& issue) { return issue.message == caution; })) {
                readiness.issues.push_back({AnalysisReadinessStatus::caution, caution});
                break;
            }
        }
    }
    return result;
}

}  // namespace zentra::FactorMixtureModel
