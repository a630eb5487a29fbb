/*
 * Fits finite mixtures by EM and reports the start that reached the highest log-likelihood.
 * fitProfile and fitClass check their arguments, keep the complete rows in one row-major LcaData,
 * draw the starting parameters and hand each start to profileEM or classEM. Those two supply only
 * their model's E and M steps, while lcaLoop runs the iterations and lcaExpectation turns log
 * densities into posteriors. Runs read the same LcaData and write only to their own storage, so
 * they can go side by side. lcaFinalize picks one run, orders its classes and adds fit measures
 * and cautions; lcaBlocked answers for data that cannot support the model.
 */
#include "core/latent/latent_class_analysis.h"

#include "core/latent/mixture_convergence.h"
#include "core/latent/mixture_starts.h"
#include "core/model/text.h"
#include "core/numerics/split_mix64.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace zentra {

std::string_view rawValue(LatentMixtureMode mode) {
    return mode == LatentMixtureMode::profile ? "profile" : "classAnalysis";
}

// Searches by way of rawValue, so the spellings live in one place. The match is exact, and a new
// mode is found only once it is also in allLatentMixtureModes.
std::optional<LatentMixtureMode> latentMixtureModeFromRawValue(std::string_view text) {
    for (const auto mode : allLatentMixtureModes) {
        if (rawValue(mode) == text) return mode;
    }
    return std::nullopt;
}

namespace LatentClassModel {
namespace {

constexpr double kLcaNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kLogTiny = -34.538776394910684;  // ln 1e-15
// Half of ln(2 pi), the constant that each indicator adds to the negative normal log density.
constexpr double kHalfLogTwoPi = 0.9189385332046727;

// The parameters of one class solution; sizes say which model they belong to.
struct LcaParameters {
    std::vector<double> proportions;                         // K
    std::vector<std::vector<double>> means, sds;             // profile: K x p
    std::vector<std::vector<std::vector<double>>> response;  // class: K x p x cats_j
};

// After lcaLoop, logLikelihood and posterior come from the last E-step, while parameters have had
// one more M-step since then.
struct LcaRun {
    double logLikelihood = kLcaNaN;
    LcaParameters parameters;
    std::vector<double> posterior;  // n x K, row-major
    std::int64_t iterations = 0;
    bool converged = false;
};

// The data of a fit: profile values (n x p) or class codes (n x p), row-major.
struct LcaData {
    std::int64_t n = 0;
    std::int64_t p = 0;
    std::vector<double> values;
    // Sample variance of each indicator over all kept cases, never below 1e-8. It sets the scale
    // of the variance floor in profileEM.
    std::vector<double> overallVariance;  // profile
    std::vector<std::int32_t> codes;
    // Each code in column j is below categories[j], because fitClass builds both from the same
    // label list. classEM indexes with the codes unchecked and relies on this.
    std::vector<std::int64_t> categories;  // class: cats_j
};

// The largest change of any parameter between two EM steps (MixtureConvergence's measure).
double largestParameterChange(const LcaParameters& before, const LcaParameters& after) {
    double largest = MixtureConvergence::largestChange(before.proportions, after.proportions);
    // A model leaves the other model's vectors empty, so just one of the two groups of loops does
    // any work. Sizes are taken from before, so after must have the same shape.
    for (std::size_t c = 0; c < before.means.size(); ++c) {
        largest = std::max(largest, MixtureConvergence::largestChange(before.means[c], after.means[c]));
        largest = std::max(largest, MixtureConvergence::largestChange(before.sds[c], after.sds[c]));
    }
    for (std::size_t c = 0; c < before.response.size(); ++c)
        for (std::size_t j = 0; j < before.response[c].size(); ++j)
            largest = std::max(largest, MixtureConvergence::largestChange(before.response[c][j], after.response[c][j]));
    return largest;
}

double logProportion(double proportion) { return proportion <= 1e-15 ? kLogTiny : std::log(proportion); }

// The E-step: posteriors into `posterior`, the log-likelihood returned. `logDensity(i, c)`
// gives the indicators' part of the log joint density of case i in class c.
template <class LogDensity>
double lcaExpectation(const LcaData& data, const std::vector<double>& proportions, std::vector<double>& posterior,
                      const LogDensity& logDensity) {
    const auto k = proportions.size();
    std::vector<double> logPi(k);
    // The logs are taken once per call, as they are the same for every case.
    for (size_t c = 0; c < k; ++c) logPi[c] = logProportion(proportions[c]);
    double logLikelihood = 0.0;
    for (std::int64_t i = 0; i < data.n; ++i) {
        double* row = posterior.data() + static_cast<size_t>(i) * k;
        // Joint densities can be too small for a double, so each row is scaled by its largest log
        // value before exp. The largest term becomes exp(0) = 1, which keeps the sum at 1 or more.
        // For log values -1000 and -1001 the terms are 1 and 0.368, the posteriors 0.731 and
        // 0.269.
        double largest = -std::numeric_limits<double>::infinity();
        for (size_t c = 0; c < k; ++c) {
            row[c] = logPi[c] + logDensity(i, c);
            largest = std::max(largest, row[c]);
        }
        double sum = 0.0;
        for (size_t c = 0; c < k; ++c) {
            row[c] = std::exp(row[c] - largest);
            sum += row[c];
        }
        for (size_t c = 0; c < k; ++c) row[c] /= sum;
        // Puts back the scale taken out above: ln of the unscaled sum is largest + ln(sum). In the
        // example that is -1000 + 0.313 = -999.687.
        logLikelihood += largest + std::log(sum);
    }
    return logLikelihood;
}

// The EM loop shared by both models: `eStep` fills the posteriors and answers the
// log-likelihood, `mStep` updates the parameters from them (proportions included).
template <class EStep, class MStep>
std::optional<LcaRun> lcaLoop(const LcaData& data, LcaParameters start, std::int64_t maxIterations,
                              const std::atomic<bool>* cancel, const EStep& eStep, const MStep& mStep) {
    LcaRun run;
    run.parameters = std::move(start);
    const auto k = run.parameters.proportions.size();
    run.posterior.assign(static_cast<size_t>(data.n) * k, 0.0);
    // At least one pass runs, so a returned run has a log-likelihood and posteriors from a real
    // E-step.
    const std::int64_t cap = std::max<std::int64_t>(maxIterations, 1);
    double previous = -std::numeric_limits<double>::infinity();
    // The loop has no condition of its own. It ends by cancellation, by convergence or at the cap,
    // and cancellation is looked at first, so a flag set beforehand stops the run before any work.
    for (std::int64_t t = 1;; ++t) {
        if (cancel && cancel->load(std::memory_order_relaxed)) return std::nullopt;
        const double logLikelihood = eStep(run.parameters, run.posterior);
        // The copy must be taken before the M-step, which overwrites the parameters in place; the
        // convergence test needs both states.
        const LcaParameters before = run.parameters;
        auto& proportions = run.parameters.proportions;
        for (size_t c = 0; c < k; ++c) {
            // The posterior sum is the expected number of cases in the class. With 200 cases and a
            // total of 50, the proportion is 0.25.
            double total = 0.0;
            for (std::int64_t i = 0; i < data.n; ++i) total += run.posterior[static_cast<size_t>(i) * k + c];
            proportions[c] = total / static_cast<double>(data.n);
            // Keeps an emptied class at a small positive weight. The M-step still gets the
            // unfloored total, so its averages are not affected.
            if (proportions[c] <= 1e-8) proportions[c] = 1e-8;
            mStep(run.parameters, run.posterior, c, total);
        }
        // Flooring can push the sum above 1, so the proportions are scaled back once all classes
        // are updated. Doing it inside the loop would mix old and new proportions.
        const double sum = std::accumulate(proportions.begin(), proportions.end(), 0.0);
        if (sum > 0.0) {
            for (auto& proportion : proportions) proportion /= sum;
        }
        run.logLikelihood = logLikelihood;
        run.iterations = t;
        // Both tests must pass: a flat log-likelihood alone could still hide parameters that are
        // moving. The value compared is the one from before this M-step.
        if (MixtureConvergence::logLikelihoodSettled(logLikelihood, previous) &&
            largestParameterChange(before, run.parameters) < MixtureConvergence::kTolerance) {
            run.converged = true;
            return run;
        }
        if (t >= cap) return run;
        previous = logLikelihood;
    }
}

std::optional<LcaRun> profileEM(const LcaData& data, LcaParameters start, std::int64_t maxIterations,
                                const std::atomic<bool>* cancel) {
    const auto p = static_cast<size_t>(data.p);
    const auto k = start.proportions.size();
    // Per class: the normal constants and log standard deviations summed over the indicators,
    // and each indicator's mean and inverse standard deviation.
    std::vector<double> logConstant(k), inverseSd(k * p), mean(k * p);
    const auto eStep = [&](const LcaParameters& parameters, std::vector<double>& posterior) {
        for (size_t c = 0; c < k; ++c) {
            logConstant[c] = 0.0;
            for (size_t j = 0; j < p; ++j) {
                // Keeps the inverse finite and the log defined even for a zero standard deviation.
                const double sd = parameters.sds[c][j] <= 1e-8 ? 1e-8 : parameters.sds[c][j];
                logConstant[c] += kHalfLogTwoPi + std::log(sd);
                inverseSd[c * p + j] = 1.0 / sd;
                mean[c * p + j] = parameters.means[c][j];
            }
        }
        return lcaExpectation(data, parameters.proportions, posterior, [&](std::int64_t i, size_t c) {
            const double* x = data.values.data() + static_cast<size_t>(i) * p;
            const double* mu = mean.data() + c * p;
            const double* inverse = inverseSd.data() + c * p;
            double squares = 0.0;
            for (size_t j = 0; j < p; ++j) {
                const double z = (x[j] - mu[j]) * inverse[j];
                squares += z * z;
            }
            // With indicators independent within a class, the log density is a sum over them. The
            // parts that do not depend on the case are already in logConstant, leaving only the
            // squared distances here.
            return -logConstant[c] - 0.5 * squares;
        });
    };
    // Rows are read in order, all indicators of a row at once.
    std::vector<double> sums(p), squares(p);
    const auto mStep = [&](LcaParameters& parameters, const std::vector<double>& posterior, size_t c, double total) {
        // Avoids division by zero when a class has lost its cases. With a total of 0 the sums are
        // 0 as well, so the means become 0 and the variances fall to the floor below.
        const double divisor = total > 1e-12 ? total : 1e-12;
        std::fill(sums.begin(), sums.end(), 0.0);
        for (std::int64_t i = 0; i < data.n; ++i) {
            const double w = posterior[static_cast<size_t>(i) * k + c];
            const double* x = data.values.data() + static_cast<size_t>(i) * p;
            for (size_t j = 0; j < p; ++j) sums[j] += w * x[j];
        }
        for (size_t j = 0; j < p; ++j) parameters.means[c][j] = sums[j] / divisor;
        // The second pass measures deviations from the means just stored, so it cannot be merged
        // with the first.
        const double* mu = parameters.means[c].data();
        std::fill(squares.begin(), squares.end(), 0.0);
        for (std::int64_t i = 0; i < data.n; ++i) {
            const double w = posterior[static_cast<size_t>(i) * k + c];
            const double* x = data.values.data() + static_cast<size_t>(i) * p;
            for (size_t j = 0; j < p; ++j) {
                const double d = x[j] - mu[j];
                squares[j] += w * d * d;
            }
        }
        for (size_t j = 0; j < p; ++j) {
            double variance = squares[j] / divisor;
            // Without a floor, a class closing in on one case or on equal values would shrink its
            // variance towards 0 and its density would grow without limit. An overall variance of
            // 4 gives a floor of 0.000004, a standard deviation of 0.002.
            const double floor = 1e-6 * data.overallVariance[j];
            // Written as a negated test so that a variance that is not a number also takes the
            // floor.
            if (!(variance > floor)) variance = floor;
            parameters.sds[c][j] = std::sqrt(variance);
        }
    };
    return lcaLoop(data, std::move(start), maxIterations, cancel, eStep, mStep);
}

std::optional<LcaRun> classEM(const LcaData& data, LcaParameters start, std::int64_t maxIterations,
                              const std::atomic<bool>* cancel) {
    const auto p = static_cast<size_t>(data.p);
    const auto k = start.proportions.size();
    // Log probabilities by class and indicator, worked out once per E-step so that scoring a case
    // is only look-ups and additions.
    std::vector<std::vector<double>> logRho(k * p);
    const auto eStep = [&](const LcaParameters& parameters, std::vector<double>& posterior) {
        for (size_t c = 0; c < k; ++c) {
            for (size_t j = 0; j < p; ++j) {
                auto& logs = logRho[c * p + j];
                logs.resize(parameters.response[c][j].size());
                for (size_t h = 0; h < logs.size(); ++h) {
                    const double rho = parameters.response[c][j][h];
                    // A probability near zero gets a finite log. Minus infinity in every class
                    // would leave lcaExpectation with no usable scale for that row.
                    logs[h] = rho <= 1e-15 ? kLogTiny : std::log(rho);
                }
            }
        }
        return lcaExpectation(data, parameters.proportions, posterior, [&](std::int64_t i, size_t c) {
            const std::int32_t* codes = data.codes.data() + static_cast<size_t>(i) * p;
            double sum = 0.0;
            for (size_t j = 0; j < p; ++j) sum += logRho[c * p + j][static_cast<size_t>(codes[j])];
            return sum;
        });
    };
    // The total goes unused, because each indicator's counts are divided by their own sum, which
    // includes the small starting amounts.
    const auto mStep = [&](LcaParameters& parameters, const std::vector<double>& posterior, size_t c, double) {
        for (size_t j = 0; j < p; ++j) {
            auto& rho = parameters.response[c][j];
            // Starting each count at 0.001 keeps every category possible in every class. Weights
            // of 3 and 0 become 3.001/3.002 = 0.9997 and 0.001/3.002 = 0.0003. A class without
            // cases ends up with equal probabilities instead of 0/0.
            std::fill(rho.begin(), rho.end(), 0.001);
            for (std::int64_t i = 0; i < data.n; ++i) {
                rho[static_cast<size_t>(data.codes[static_cast<size_t>(i) * p + j])] += posterior[static_cast<size_t>(i) * k + c];
            }
            const double sum = std::accumulate(rho.begin(), rho.end(), 0.0);
            for (auto& value : rho) value /= sum;
        }
    };
    return lcaLoop(data, std::move(start), maxIterations, cancel, eStep, mStep);
}

LatentClassResult lcaBlocked(LatentMixtureMode mode, std::int64_t k, const std::vector<std::string>& names,
                             std::int64_t totalRows, std::int64_t n, std::string minimum, std::string message) {
    // Echoes the request but leaves profiles, assignments and labels unfilled. The fit measures
    // are set to not-a-number because their default of 0 could be read as a real value.
    LatentClassResult result;
    result.mode = mode;
    result.classCount = k;
    result.variableNames = names;
    result.logLikelihood = result.bic = result.aic = result.entropy = kLcaNaN;
    result.n = n;
    result.readiness = {AnalysisReadinessStatus::blocked, std::move(minimum), totalRows, n, 0,
                        {{AnalysisReadinessStatus::blocked, std::move(message)}}};
    return result;
}

// The best of the runs (the first among equals), in reporting order, as a result.
LatentClassResult lcaFinalize(LatentMixtureMode mode, const LcaData& data, const std::vector<LcaRun>& runs,
                              std::int64_t k, const std::vector<std::string>& names, std::int64_t totalRows,
                              std::string minimum) {
    // Needs at least one run, which holds because both callers make at least one start. The strict
    // comparison lets the earliest start win a tie, whichever thread finished first.
    size_t best = 0;
    for (size_t s = 1; s < runs.size(); ++s) {
        if (runs[s].logLikelihood > runs[best].logLikelihood) best = s;
    }
    const LcaRun& run = runs[best];
    const auto uk = static_cast<size_t>(k);
    // EM leaves the classes in an arbitrary order that depends on the start. order[c] is the
    // fitted class reported at place c, and everything reported per class must go through it.
    std::vector<size_t> order(uk);
    std::iota(order.begin(), order.end(), 0);
    if (mode == LatentMixtureMode::profile) {
        // Profile classes go by rising mean of the first indicator, so the order of the columns
        // affects the numbering. Ties keep their fitted order.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return run.parameters.means[a][0] < run.parameters.means[b][0];
        });
    } else {
        // The class model has no means to sort by, so the largest class comes first.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return run.parameters.proportions[a] > run.parameters.proportions[b];
        });
    }

    LatentClassResult result;
    result.mode = mode;
    result.classCount = k;
    result.variableNames = names;
    for (const size_t c : order) {
        LatentClassProfile profile;
        profile.proportion = run.parameters.proportions[c];
        if (mode == LatentMixtureMode::profile) {
            profile.means = run.parameters.means[c];
            profile.standardDeviations = run.parameters.sds[c];
        } else {
            profile.responseProbs = run.parameters.response[c];
        }
        result.profiles.push_back(std::move(profile));
    }
    result.assignmentPosterior.reserve(static_cast<size_t>(data.n));
    result.assignments.reserve(static_cast<size_t>(data.n));
    for (std::int64_t i = 0; i < data.n; ++i) {
        std::vector<double> row(uk);
        // Rearranged in the same way as the profiles, so column c of a posterior row belongs to
        // profiles[c].
        for (size_t c = 0; c < uk; ++c) row[c] = run.posterior[static_cast<size_t>(i) * uk + order[c]];
        std::int64_t modal = -1;
        // Starts below any probability, so the first class is accepted even at 0. On a tie the
        // class reported first wins. Assignments are zero-based places in the reporting order.
        double largest = -1.0;
        for (size_t c = 0; c < uk; ++c) {
            if (row[c] > largest) {
                largest = row[c];
                modal = static_cast<std::int64_t>(c);
            }
        }
        result.assignments.push_back(modal);
        result.assignmentPosterior.push_back(std::move(row));
    }
    double freeParameters = 0.0;
    if (mode == LatentMixtureMode::profile) {
        // A mean and a standard deviation per class and indicator, plus k - 1 proportions, as the
        // last follows from the rest. Three classes on four indicators give 24 + 2 = 26.
        freeParameters = static_cast<double>(2 * k * data.p + (k - 1));
    } else {
        std::int64_t categories = 0;
        // Probabilities of an indicator sum to 1, so one category of each is not free. Two classes
        // on indicators with 2 and 3 categories give 1 + 2 x 3 = 7.
        for (const auto cats : data.categories) categories += cats - 1;
        freeParameters = static_cast<double>((k - 1) + k * categories);
    }
    result.logLikelihood = run.logLikelihood;
    // The penalty counts the complete cases, not all rows given. Lower values are better for both
    // criteria.
    result.bic = -2.0 * run.logLikelihood + freeParameters * std::log(static_cast<double>(data.n));
    result.aic = -2.0 * run.logLikelihood + 2.0 * freeParameters;
    result.entropy = relativeEntropy(result.assignmentPosterior, k);
    result.n = data.n;
    result.converged = run.converged;
    result.iterations = run.iterations;

    std::vector<AnalysisReadinessIssue> issues;
    if (!run.converged) issues.push_back({AnalysisReadinessStatus::caution, "EM stopped without a clean convergence signal."});
    if (std::any_of(result.profiles.begin(), result.profiles.end(),
                    [](const LatentClassProfile& profile) { return profile.proportion < 0.05; })) {
        issues.push_back({AnalysisReadinessStatus::caution, "At least one class has a small mixing proportion (<5%)."});
    }
    // Concerns samples that pass the minimum of 3 per class but have fewer than 10. With three
    // classes, 9 to 29 cases are fitted with this caution.
    if (mode == LatentMixtureMode::profile && data.n < 10 * k) {
        issues.push_back({AnalysisReadinessStatus::caution, "Sample size is small relative to the number of classes."});
    }
    // Read before issues is moved into the readiness value on the next line. A single caution is
    // enough to lower the status.
    const auto status = issues.empty() ? AnalysisReadinessStatus::ready : AnalysisReadinessStatus::caution;
    result.readiness = {status, std::move(minimum), totalRows, data.n, k, std::move(issues)};
    return result;
}

bool lcaArgumentsUsable(size_t columns, size_t names, std::int64_t k) {
    // Requiring two columns also makes it valid for the callers to take the first column for the
    // row count.
    return columns >= 2 && names == columns && k >= 2 && k <= 6;
}

// These texts repeat the limits tested in fitProfile and fitClass, so a change to one needs a
// change to the other.
const char* const kProfileMinimum = "≥2 indicators; n ≥ 3×K complete cases";
const char* const kClassMinimum = "≥2 indicators with ≥2 categories; n ≥ 5×K";

}  // namespace

double relativeEntropy(const std::vector<std::vector<double>>& posterior, std::int64_t classCount) {
    if (posterior.empty() || classCount < 2) return 0.0;
    double sum = 0.0;
    for (const auto& row : posterior) {
        for (const double value : row) {
            // The floor keeps the log defined for a posterior of 0, whose term should add almost
            // nothing.
            const double t = value <= 1e-15 ? 1e-15 : value;
            sum += t * std::log(t);
        }
    }
    // Certain rows add about 0, giving 1. Rows spread evenly over two classes add -0.693 each,
    // which divided by ln 2 gives -1 and a result of 0.
    const double entropy = std::min(1.0 + sum / (static_cast<double>(posterior.size()) * std::log(static_cast<double>(classCount))), 1.0);
    // A value that is not a number passes through the minimum above and fails this comparison, so
    // it also ends as 0.
    return entropy >= 0.0 ? entropy : 0.0;
}

std::optional<LatentClassResult> fitProfile(const std::vector<std::vector<std::optional<double>>>& indicators,
                                            const std::vector<std::string>& variableNames, std::int64_t classCount,
                                            std::int64_t maxIterations, std::int64_t randomStarts,
                                            std::uint64_t seed, const std::shared_ptr<const std::atomic<bool>>& cancel,
                                            std::int64_t threadCount) {
    if (!lcaArgumentsUsable(indicators.size(), variableNames.size(), classCount)) return std::nullopt;
    const size_t rows = indicators.front().size();
    for (const auto& column : indicators) {
        if (column.size() != rows) return std::nullopt;
    }
    const auto totalRows = static_cast<std::int64_t>(rows);
    const std::int64_t k = classCount;
    LcaData data;
    data.p = static_cast<std::int64_t>(indicators.size());
    const auto p = static_cast<size_t>(data.p);
    for (size_t r = 0; r < rows; ++r) {
        // A case is kept only if all its indicators are usable; single gaps are not filled in.
        const bool complete = std::all_of(indicators.begin(), indicators.end(), [&](const auto& column) {
            return column[r].has_value() && std::isfinite(*column[r]);
        });
        if (!complete) continue;
        // Appends a whole row at a time, which gives the i * p + j layout that every later read
        // expects.
        for (size_t j = 0; j < p; ++j) data.values.push_back(*indicators[j][r]);
        ++data.n;
    }
    if (data.n < 3 * k) {
        return lcaBlocked(LatentMixtureMode::profile, k, variableNames, totalRows, data.n, kProfileMinimum,
                          "Need at least " + Text::formatInteger(3 * k) + " complete cases for a " +
                              Text::formatInteger(k) + "-class profile model.");
    }
    const auto un = static_cast<size_t>(data.n);
    std::vector<double> overallSd(p);
    data.overallVariance.resize(p);
    for (size_t j = 0; j < p; ++j) {
        double mean = 0.0;
        for (size_t i = 0; i < un; ++i) mean += data.values[i * p + j];
        mean /= static_cast<double>(un);
        double squares = 0.0;
        for (size_t i = 0; i < un; ++i) squares += (data.values[i * p + j] - mean) * (data.values[i * p + j] - mean);
        // At least 3 x 2 = 6 cases are present here, so the divisor is positive.
        double variance = squares / static_cast<double>(un - 1);
        // A constant column would otherwise give starting standard deviations of 0 and a variance
        // floor of 0.
        if (variance <= 1e-8) variance = 1e-8;
        data.overallVariance[j] = variance;
        overallSd[j] = std::sqrt(variance);
    }

    // Every start is drawn before any runs, in start order, from the one generator.
    const std::int64_t starts = std::max<std::int64_t>(randomStarts, 1);
    SplitMix64 generator(seed);
    std::vector<LcaParameters> startParameters;
    for (std::int64_t s = 0; s < starts; ++s) {
        LcaParameters start;
        start.proportions.assign(static_cast<size_t>(k), 1.0 / static_cast<double>(k));
        std::vector<std::uint64_t> taken;
        // Moves the starting means by -0.02 to 0.02 standard deviations, in a cycle of five
        // starts. Start 0 gets -0.02, start 7 gets 7 % 5 - 2 = 0.
        const double shift = static_cast<double>(s % 5 - 2) * 0.01;
        for (std::int64_t c = 0; c < k; ++c) {
            std::uint64_t r = generator.next() % static_cast<std::uint64_t>(data.n);
            // Each class starts at a different case where possible, since classes that start alike
            // are hard to separate. The limit of 20 redraws bounds the loop, after which a
            // repeated case is accepted.
            for (int redraw = 0; redraw < 20 && std::find(taken.begin(), taken.end(), r) != taken.end(); ++redraw) {
                r = generator.next() % static_cast<std::uint64_t>(data.n);
            }
            taken.push_back(r);
            // Cycles through 0.8, 0.9 and 1.0 so that neighbouring classes also start with
            // different widths.
            const double spread = 0.8 + 0.1 * static_cast<double>((s + c) % 3);
            std::vector<double> means(p), sds(p);
            for (size_t j = 0; j < p; ++j) {
                means[j] = data.values[r * p + j] + shift * overallSd[j];
                sds[j] = spread * overallSd[j];
            }
            start.means.push_back(std::move(means));
            start.sds.push_back(std::move(sds));
        }
        startParameters.push_back(std::move(start));
    }
    const std::int64_t iterationCap = std::max<std::int64_t>(maxIterations, 1);
    // The work estimate for one start assumes that it uses every allowed iteration, so it is an
    // upper bound.
    const auto threads = MixtureStarts::threadsFor(
        starts, threadCount, static_cast<double>(data.n * data.p * k) * static_cast<double>(iterationCap));
    const auto runs = MixtureStarts::runAll<LcaRun>(starts, threads, [&](std::int64_t s) {
        // The start is copied into the run, so startParameters stays unchanged while other runs
        // read it.
        return profileEM(data, startParameters[static_cast<size_t>(s)], iterationCap, cancel.get());
    });
    if (!runs) return std::nullopt;
    return lcaFinalize(LatentMixtureMode::profile, data, *runs, k, variableNames, totalRows, kProfileMinimum);
}

std::optional<LatentClassResult> fitClass(const std::vector<std::vector<std::optional<std::string>>>& indicators,
                                          const std::vector<std::string>& variableNames, std::int64_t classCount,
                                          std::int64_t maxIterations, std::int64_t randomStarts, std::uint64_t seed,
                                          const std::shared_ptr<const std::atomic<bool>>& cancel,
                                          std::int64_t threadCount) {
    if (!lcaArgumentsUsable(indicators.size(), variableNames.size(), classCount)) return std::nullopt;
    const size_t rows = indicators.front().size();
    for (const auto& column : indicators) {
        if (column.size() != rows) return std::nullopt;
    }
    const auto totalRows = static_cast<std::int64_t>(rows);
    const std::int64_t k = classCount;
    LcaData data;
    data.p = static_cast<std::int64_t>(indicators.size());
    const auto p = static_cast<size_t>(data.p);
    // Labels come from complete rows only: a label seen only in a dropped row would add
    // parameters that no case informs.
    std::vector<std::vector<std::string>> labels(p);
    std::vector<std::string_view> rowValues(p);
    for (size_t r = 0; r < rows; ++r) {
        bool complete = true;
        // Stops at the first missing cell. What rowValues then holds is partly left from earlier
        // rows, which does no harm because an incomplete row is skipped before it is read.
        for (size_t j = 0; j < p && complete; ++j) {
            const auto& cell = indicators[j][r];
            if (cell) rowValues[j] = Text::trimmedView(*cell);
            complete = cell.has_value() && !rowValues[j].empty();
        }
        if (!complete) continue;
        for (size_t j = 0; j < p; ++j) {
            auto& list = labels[j];
            // The code is the label's place in the list, and a new label goes to the end. Values
            // yes, no, yes give 0, 1, 0. Codes already stored stay valid because the list only
            // grows.
            const auto code = std::find(list.begin(), list.end(), rowValues[j]) - list.begin();
            if (code == static_cast<std::ptrdiff_t>(list.size())) list.emplace_back(rowValues[j]);
            data.codes.push_back(static_cast<std::int32_t>(code));
        }
        ++data.n;
    }
    for (const auto& list : labels) data.categories.push_back(static_cast<std::int64_t>(list.size()));
    // Tested before the sample size, so data without any complete row is reported as lacking
    // categories.
    if (std::any_of(data.categories.begin(), data.categories.end(), [](std::int64_t cats) { return cats < 2; })) {
        return lcaBlocked(LatentMixtureMode::classAnalysis, k, variableNames, totalRows, data.n, kClassMinimum,
                          "Each indicator needs at least two observed categories.");
    }
    if (data.n < 5 * k) {
        return lcaBlocked(LatentMixtureMode::classAnalysis, k, variableNames, totalRows, data.n, kClassMinimum,
                          "Need at least " + Text::formatInteger(5 * k) + " complete cases for a " +
                              Text::formatInteger(k) + "-class LCA.");
    }

    const std::int64_t starts = std::max<std::int64_t>(randomStarts, 1);
    SplitMix64 generator(seed);
    std::vector<LcaParameters> startParameters;
    for (std::int64_t s = 0; s < starts; ++s) {
        LcaParameters start;
        start.proportions.assign(static_cast<size_t>(k), 1.0 / static_cast<double>(k));
        start.response.resize(static_cast<size_t>(k));
        for (std::int64_t c = 0; c < k; ++c) {
            for (size_t j = 0; j < p; ++j) {
                std::vector<double> weights(static_cast<size_t>(data.categories[j]));
                for (size_t h = 0; h < weights.size(); ++h) {
                    // One draw per category, in the order start, class, indicator, category.
                    // Changing the loops or adding a draw changes every later start for the same
                    // seed.
                    const double u = generator.nextUnitDouble();
                    // The constant keeps categories away from a zero start, and the last term
                    // varies by start, class and category. For s = c = 0, draws of 0.5 and 0.1
                    // give 0.7 and 0.35, scaled to 0.667 and 0.333. Classes with equal proportions
                    // and equal probabilities would get equal posteriors and never part.
                    weights[h] = 0.2 + u + 0.05 * static_cast<double>((s + c + static_cast<std::int64_t>(h)) % 4);
                }
                const double sum = std::accumulate(weights.begin(), weights.end(), 0.0);
                for (auto& weight : weights) weight /= sum;
                start.response[static_cast<size_t>(c)].push_back(std::move(weights));
            }
        }
        startParameters.push_back(std::move(start));
    }
    const std::int64_t iterationCap = std::max<std::int64_t>(maxIterations, 1);
    const auto threads = MixtureStarts::threadsFor(
        starts, threadCount, static_cast<double>(data.n * data.p * k) * static_cast<double>(iterationCap));
    const auto runs = MixtureStarts::runAll<LcaRun>(starts, threads, [&](std::int64_t s) {
        return classEM(data, startParameters[static_cast<size_t>(s)], iterationCap, cancel.get());
    });
    if (!runs) return std::nullopt;
    auto result = lcaFinalize(LatentMixtureMode::classAnalysis, data, *runs, k, variableNames, totalRows, kClassMinimum);
    // The labels are in code order, so they line up with the entries of responseProbs. Sorting
    // them here would break that match.
    result.categoryLabels = std::move(labels);
    return result;
}

}  // namespace LatentClassModel
}  // namespace zentra
