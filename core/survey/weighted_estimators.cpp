/*
 * Estimates a weighted mean, total, proportion or ratio and its design-based uncertainty. The
 * public entry points funnel into one routine, which rejects bad lengths and blocked designs,
 * selects the complete rows, computes the estimate and turns each row into a linearized
 * contribution. The variance then comes either from replicate weights or from the spread of those
 * contributions between PSUs within strata. The contributions also feed the design effect,
 * whichever variance was chosen. Rows left out stay at zero in the contributions, and the same
 * list of active rows drives each later sum.
 */
#include "core/survey/weighted_estimators.h"

#include "core/numerics/math_distributions.h"
#include "core/survey/survey_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zentra {

// The names returned here are the ones weightedEstimandFromRawValue matches against, so changing
// one changes which text can be read back.
std::string_view rawValue(WeightedEstimand estimand) {
    switch (estimand) {
        case WeightedEstimand::mean: return "mean";
        case WeightedEstimand::total: return "total";
        case WeightedEstimand::proportion: return "proportion";
        case WeightedEstimand::ratio: return "ratio";
    }
    // Reached only if the value is outside the enumerators, which a cast could produce.
    return "mean";
}

std::optional<WeightedEstimand> weightedEstimandFromRawValue(std::string_view text) {
    // An enumerator missing from this list could be written by rawValue but not read back. The
    // match is exact, including case.
    for (const WeightedEstimand e :
         {WeightedEstimand::mean, WeightedEstimand::total, WeightedEstimand::proportion, WeightedEstimand::ratio})
        if (rawValue(e) == text) return e;
    return std::nullopt;
}

std::string_view rawValue(DesignVarianceMethod method) {
    switch (method) {
        case DesignVarianceMethod::taylorLinearization: return "taylorLinearization";
        case DesignVarianceMethod::replicateWeights: return "replicateWeights";
        case DesignVarianceMethod::naiveWeighted: return "naiveWeighted";
    }
    return "taylorLinearization";
}

// Wording for people to read; nothing here parses it back, unlike the rawValue names.
std::string_view displayName(DesignVarianceMethod method) {
    switch (method) {
        case DesignVarianceMethod::taylorLinearization: return "Taylor linearization (design based)";
        case DesignVarianceMethod::replicateWeights: return "Replicate weights (design based)";
        case DesignVarianceMethod::naiveWeighted: return "Weighted simple random sampling (not design based)";
    }
    return "Taylor linearization (design based)";
}

std::optional<DesignVarianceMethod> designVarianceMethodFromRawValue(std::string_view text) {
    // Must list the same methods as the rawValue switch, or a written name would come back as
    // nothing.
    for (const DesignVarianceMethod m : {DesignVarianceMethod::taylorLinearization,
                                         DesignVarianceMethod::replicateWeights, DesignVarianceMethod::naiveWeighted})
        if (rawValue(m) == text) return m;
    return std::nullopt;
}

namespace WeightedEstimators {

namespace {

constexpr double kEstimatorNaN = std::numeric_limits<double>::quiet_NaN();
// Attached to blocked and successful records alike as the statement of what the estimate needs.
constexpr const char* kEstimatorMinimum =
    "positive sampling weights; at least one complete case; at least two PSUs in a stratum for design-based variance";

// Columns are passed as pointers so that none is copied. Each must have an entry for every
// observation, because the loop indexes them without a length check.
std::vector<std::int64_t> activeRowsOf(const SurveyDesign& design, const SurveyLayout::DesignLayout& layout,
                                       const std::vector<const OptionalColumn*>& required) {
    std::vector<std::int64_t> rows;
    const auto n = static_cast<std::size_t>(design.observationCount());
    rows.reserve(n);
    // Missing labels disqualify a row only when the design uses labels.
    const bool labels = design.strata || design.clusters;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = design.weights[i];
        if (!(std::isfinite(w) && w > 0.0)) continue;
        if (labels && layout.labelMissing[i]) continue;
        bool complete = true;
        for (const OptionalColumn* column : required) {
            const std::optional<double>& v = (*column)[i];
            if (!v || !std::isfinite(*v)) {
                complete = false;
                break;
            }
        }
        if (complete) rows.push_back(static_cast<std::int64_t>(i));
    }
    return rows;
}

// Adds z up within each PSU, measures how those totals spread around their stratum mean, and sums
// the strata. For one stratum with PSU totals 3 and 5 and no correction, the mean is 4, the
// squared deviations sum to 2, and the variance is 2 / (2 - 1) * 2 = 4.
double totalVarianceOf(const std::vector<double>& z, const SurveyDesign& design,
                       const SurveyLayout::DesignLayout& layout, const std::vector<std::int64_t>& activeRows) {
    const auto psus = static_cast<std::size_t>(layout.psuCount());
    const auto strata = static_cast<std::size_t>(layout.stratumCount());
    std::vector<double> totals(psus, 0.0);
    // Marks PSUs that have an active row. A PSU whose rows were all dropped is then not counted as
    // one with a total of 0, which would alter both the stratum mean and n_h.
    std::vector<char> seen(psus, 0);
    // Starts as NaN, which fails the later test for a positive value, so a stratum without active
    // rows gets no correction.
    std::vector<double> population(strata, std::numeric_limits<double>::quiet_NaN());
    for (const std::int64_t row : activeRows) {
        const auto i = static_cast<std::size_t>(row);
        const auto psu = static_cast<std::size_t>(layout.psuOf[i]);
        totals[psu] += z[i];
        seen[psu] = 1;
        // The last active row of a stratum sets its population size, so the value is expected to
        // be constant within the stratum.
        if (design.fpc) population[static_cast<std::size_t>(layout.stratumOf[i])] = (*design.fpc)[i];
    }
    std::vector<double> sum(strata, 0.0);
    std::vector<std::int64_t> count(strata, 0);
    // The stratum sums and counts must be complete before deviations can be taken, hence the
    // second pass over the PSUs.
    for (std::size_t psu = 0; psu < psus; ++psu) {
        if (!seen[psu]) continue;
        const auto h = static_cast<std::size_t>(layout.stratumOfPsu[psu]);
        sum[h] += totals[psu];
        ++count[h];
    }
    std::vector<double> squares(strata, 0.0);
    for (std::size_t psu = 0; psu < psus; ++psu) {
        if (!seen[psu]) continue;
        const auto h = static_cast<std::size_t>(layout.stratumOfPsu[psu]);
        // A single PSU has no spread to measure, and skipping it also avoids dividing by nh - 1 =
        // 0 below.
        if (count[h] < 2) continue;
        const double d = totals[psu] - sum[h] / static_cast<double>(count[h]);
        squares[h] += d * d;
    }
    double variance = 0.0;
    for (std::size_t h = 0; h < strata; ++h) {
        if (count[h] < 2) continue;
        const double nh = static_cast<double>(count[h]);
        double vh = nh / (nh - 1.0) * squares[h];
        if (design.fpc && population[h] > 0.0) {
            // With 10 sampled PSUs out of 100 the factor is 0.9. If more PSUs were seen than the
            // stated population, the factor would be negative, so it is held at 0.
            const double keep = 1.0 - nh / population[h];
            vh *= keep >= 0.0 ? keep : 0.0;
        }
        variance += vh;
    }
    return variance;
}

AnalysisReadiness blockedReadiness(std::int64_t n, std::vector<AnalysisReadinessIssue> issues) {
    // Reports 0 valid cases and no group count, whatever the reason for the block.
    return AnalysisReadiness{AnalysisReadinessStatus::blocked, kEstimatorMinimum, n, 0, std::nullopt, std::move(issues)};
}

WeightedEstimate blockedEstimate(WeightedEstimand estimand, std::optional<std::string> name, std::int64_t n,
                                 std::vector<AnalysisReadinessIssue> issues) {
    WeightedEstimate e;
    e.variableName = std::move(name);
    e.estimand = estimand;
    // NaN keeps a blocked record from being read as an estimate of 0. The sum of weights and valid
    // N keep their zero defaults, and the optional fields stay empty.
    e.estimate = e.standardError = e.confidenceIntervalLower = e.confidenceIntervalUpper = kEstimatorNaN;
    e.confidenceLevel = 0.95;
    e.designDegreesOfFreedom = 0;
    e.varianceMethod = DesignVarianceMethod::taylorLinearization;
    e.totalN = n;
    e.readiness = blockedReadiness(n, std::move(issues));
    return e;
}

// Mean, proportion and ratio (denominator absent for the first two), and the total.
std::optional<WeightedEstimate> estimateOf(const OptionalColumn& values, const OptionalColumn* denominator,
                                           const SurveyDesign& design, WeightedEstimand estimand,
                                           std::optional<std::string> variableName) {
    const std::int64_t n = design.observationCount();
    // Wrong lengths give no result at all, whereas a faulty design gives a blocked record that
    // explains itself. Row access below relies on these two checks.
    if (static_cast<std::int64_t>(values.size()) != n) return std::nullopt;
    if (denominator && static_cast<std::int64_t>(denominator->size()) != n) return std::nullopt;
    const std::vector<std::string> errors = design.structuralErrors();
    // Checked before the layout is built, so a design with structural errors does not reach the
    // layout code.
    if (!errors.empty()) {
        std::vector<AnalysisReadinessIssue> issues;
        for (const std::string& message : errors) issues.push_back({AnalysisReadinessStatus::blocked, message});
        return blockedEstimate(estimand, std::move(variableName), n, std::move(issues));
    }
    const SurveyLayout::DesignLayout layout = SurveyLayout::layoutOf(design);
    // The layout's own findings come first and are kept in the final record, even when the
    // estimate is then blocked for lack of cases.
    std::vector<AnalysisReadinessIssue> issues = SurveyLayout::readinessIssues(design, layout);

    std::vector<const OptionalColumn*> required{&values};
    if (denominator) required.push_back(denominator);
    const std::vector<std::int64_t> active = activeRowsOf(design, layout, required);
    if (active.empty()) {
        issues.push_back({AnalysisReadinessStatus::blocked,
                          "No complete cases remain after listwise deletion across the analysis and design variables."});
        return blockedEstimate(estimand, std::move(variableName), n, std::move(issues));
    }

    const auto size = static_cast<std::size_t>(n);
    const std::vector<double>& w = design.weights;
    // One entry per observation, not per active row, so that it can be indexed by the same row
    // numbers as the design's labels.
    std::vector<double> linearized(size, 0.0);
    double estimate = 0.0;
    double sumW = 0.0;
    double sumW2 = 0.0;
    for (const std::int64_t row : active) {
        const double wi = w[static_cast<std::size_t>(row)];
        sumW += wi;
        sumW2 += wi * wi;
    }
    if (estimand == WeightedEstimand::total) {
        for (const std::int64_t row : active) {
            const auto i = static_cast<std::size_t>(row);
            // A total is already linear in the data, so the weighted value is itself the
            // contribution and needs no centring.
            linearized[i] = w[i] * *values[i];
            estimate += linearized[i];
        }
    } else {
        double numeratorTotal = 0.0;
        double denominatorTotal = 0.0;
        for (const std::int64_t row : active) {
            const auto i = static_cast<std::size_t>(row);
            numeratorTotal += w[i] * *values[i];
            // A denominator of 1 per row turns the ratio into a weighted mean, which lets mean,
            // proportion and ratio share this branch.
            denominatorTotal += w[i] * (denominator ? *(*denominator)[i] : 1.0);
        }
        // Active weights are positive, so for a mean or proportion this sum is above 0; a ratio
        // can reach 0 when its denominators are zero or cancel.
        if (denominatorTotal == 0.0) return std::nullopt;
        estimate = numeratorTotal / denominatorTotal;
        for (const std::int64_t row : active) {
            const auto i = static_cast<std::size_t>(row);
            const double zi = denominator ? *(*denominator)[i] : 1.0;
            // First-order effect of the row on the ratio. Values 1 and 3 with unit weights have
            // mean 2 and contributions -0.5 and 0.5. With each row as its own PSU in one stratum,
            // the variance is 2 * (0.25 + 0.25) = 1, equal to the usual s²/n.
            linearized[i] = w[i] * (*values[i] - estimate * zi) / denominatorTotal;
        }
    }

    double variance = 0.0;
    DesignVarianceMethod method = DesignVarianceMethod::taylorLinearization;
    if (design.replicateWeights) {
        std::vector<double> y(size, 0.0);
        // The zero stands in for missing values only to fill the plain vector; rows with missing
        // values are not active, so it does not enter a sum.
        for (std::size_t i = 0; i < size; ++i) y[i] = values[i].value_or(0.0);
        std::optional<std::vector<double>> z;
        if (denominator) {
            z.emplace(size, 0.0);
            for (std::size_t i = 0; i < size; ++i) (*z)[i] = (*denominator)[i].value_or(0.0);
        }
        // Replicate weights take precedence over linearization even if the design also has strata
        // or clusters.
        variance = replicateVariance(estimand, w, y, z, *design.replicateWeights, active);
        method = DesignVarianceMethod::replicateWeights;
    } else {
        variance = totalVarianceOf(linearized, design, layout, active);
        // The same formula serves both cases; the label records whether any strata or clusters
        // informed it.
        method = (design.strata || design.clusters) ? DesignVarianceMethod::taylorLinearization
                                                    : DesignVarianceMethod::naiveWeighted;
    }

    const std::int64_t df = SurveyLayout::designDegreesOfFreedom(design, layout);
    const double se = variance > 0.0 ? std::sqrt(variance) : 0.0;
    // At least 1 degree of freedom goes into the t quantile, while the record reports the
    // unadjusted df.
    const double t = MathDistributions::studentTCritical(1.0 - design.confidenceLevel,
                                                         static_cast<double>(std::max<std::int64_t>(df, 1)));
    WeightedEstimate e;
    e.variableName = std::move(variableName);
    e.estimand = estimand;
    e.estimate = estimate;
    e.standardError = se;
    e.confidenceIntervalLower = std::isfinite(t) ? estimate - t * se : kEstimatorNaN;
    e.confidenceIntervalUpper = std::isfinite(t) ? estimate + t * se : kEstimatorNaN;
    e.confidenceLevel = design.confidenceLevel;
    e.designDegreesOfFreedom = df;
    e.varianceMethod = method;
    e.sumOfWeights = sumW;
    const auto m = static_cast<std::int64_t>(active.size());
    e.validN = m;
    e.totalN = n;
    // Unequal weights shrink this below the number of cases: weights 1, 1 and 2 give 16 / 6, or
    // about 2.67, and equal weights give exactly the case count.
    if (sumW2 > 0.0) e.effectiveSampleSize = sumW * sumW / sumW2;
    // The comparison variance divides by m - 1, so a single case leaves the design effect empty.
    if (m > 1) {
        double meanE = 0.0;
        for (const std::int64_t row : active) meanE += linearized[static_cast<std::size_t>(row)];
        meanE /= static_cast<double>(m);
        double ss = 0.0;
        for (const std::int64_t row : active) {
            const double d = linearized[static_cast<std::size_t>(row)] - meanE;
            ss += d * d;
        }
        // The variance these contributions would have with each row as its own PSU in a single
        // stratum and no population correction. The design effect is the actual variance over this
        // one, so it is also left empty when the contributions do not vary.
        const double srs = static_cast<double>(m) / static_cast<double>(m - 1) * ss;
        if (srs > 0.0) e.designEffect = variance / srs;
    }

    if (m < 30)
        issues.push_back({AnalysisReadinessStatus::caution,
                          "Valid N after listwise deletion is below 30; treat the estimate as exploratory."});
    // The two warnings exclude each other: without design structure the small-df warning is not
    // given.
    if (method == DesignVarianceMethod::naiveWeighted)
        issues.push_back({AnalysisReadinessStatus::caution,
                          "No design structure was supplied, so this standard error assumes simple random sampling "
                          "with weights and will understate variance for clustered data."});
    else if (df < 15)
        issues.push_back({AnalysisReadinessStatus::caution,
                          "Design degrees of freedom is " + std::to_string(df) +
                              "; confidence intervals rely on a small-df t reference and are wide."});
    // Members of a braced initializer are evaluated left to right, so the status is read from the
    // issues before they are moved away. Reordering the fields would break this.
    e.readiness = AnalysisReadiness{SurveyLayout::statusOf(issues), kEstimatorMinimum, n, m, layout.stratumCount(),
                                    std::move(issues)};
    return e;
}

}  // namespace

std::optional<WeightedEstimate> mean(const OptionalColumn& values, const SurveyDesign& design,
                                     std::optional<std::string> variableName) {
    return estimateOf(values, nullptr, design, WeightedEstimand::mean, std::move(variableName));
}

std::optional<WeightedEstimate> total(const OptionalColumn& values, const SurveyDesign& design,
                                      std::optional<std::string> variableName) {
    return estimateOf(values, nullptr, design, WeightedEstimand::total, std::move(variableName));
}

std::optional<WeightedEstimate> proportion(const std::vector<std::optional<bool>>& values, const SurveyDesign& design,
                                           std::optional<std::string> variableName) {
    // Entries start empty and stay so for a missing answer, which drops the row instead of
    // counting it as false. True and false become 1 and 0, so the mean is the weighted share of
    // true.
    OptionalColumn numbers(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i]) numbers[i] = *values[i] ? 1.0 : 0.0;
    return estimateOf(numbers, nullptr, design, WeightedEstimand::proportion, std::move(variableName));
}

std::optional<WeightedEstimate> ratio(const OptionalColumn& numerator, const OptionalColumn& denominator,
                                      const SurveyDesign& design, std::optional<std::string> variableName) {
    return estimateOf(numerator, &denominator, design, WeightedEstimand::ratio, std::move(variableName));
}

std::vector<std::int64_t> activeRowIndices(const SurveyDesign& design, const std::vector<OptionalColumn>& requiredNumeric) {
    // Holds addresses into requiredNumeric, which outlives the call below.
    std::vector<const OptionalColumn*> required;
    for (const OptionalColumn& column : requiredNumeric) required.push_back(&column);
    return activeRowsOf(design, SurveyLayout::layoutOf(design), required);
}

double linearizedTotalVariance(const std::vector<double>& z, const SurveyDesign& design,
                               const std::vector<std::int64_t>& activeRows) {
    // Rebuilds the layout on each call. z must be indexed by observation and already contain the
    // weight, because no weight is applied here.
    return totalVarianceOf(z, design, SurveyLayout::layoutOf(design), activeRows);
}

double replicateVariance(WeightedEstimand estimand, const std::vector<double>& baseWeights,
                         const std::vector<double>& numerator, const std::optional<std::vector<double>>& denominator,
                         const ReplicateWeights& replicate, const std::vector<std::int64_t>& activeRows) {
    // For a total the denominator is ignored; mean, proportion and ratio are all num / den, with
    // den the sum of weights when no denominator is given.
    const bool isTotal = estimand == WeightedEstimand::total;
    // The estimate under one set of weights; nothing when a ratio's denominator total is 0.
    const auto estimateWith = [&](const std::vector<double>& w) -> std::optional<double> {
        double num = 0.0;
        double den = 0.0;
        for (const std::int64_t row : activeRows) {
            const auto i = static_cast<std::size_t>(row);
            num += w[i] * numerator[i];
            den += w[i] * (denominator ? (*denominator)[i] : 1.0);
        }
        if (isTotal) return num;
        if (activeRows.empty() || den == 0.0) return std::nullopt;
        return num / den;
    };
    const std::optional<double> theta = estimateWith(baseWeights);
    // With no full-sample estimate to centre on, the result is 0, not an empty value.
    if (!theta) return 0.0;
    double sum = 0.0;
    std::int64_t used = 0;
    // Keeps the replicate's index beside its square, so that per-replicate scales still line up
    // after some replicates have been skipped.
    std::vector<std::pair<std::size_t, double>> squares;
    for (std::size_t r = 0; r < replicate.weights.size(); ++r) {
        const std::optional<double> thetaR = estimateWith(replicate.weights[r]);
        // A replicate with no defined estimate is left out of both the sum and the divisor.
        if (!thetaR) continue;
        const double d = *thetaR - *theta;
        squares.emplace_back(r, d * d);
        sum += d * d;
        ++used;
    }
    if (used == 0) return 0.0;
    const double rUsed = static_cast<double>(used);
    switch (replicate.type) {
        // With 4 usable replicates and squares summing to 0.08, this gives 0.02.
        case ReplicateType::balancedRepeatedReplication: return sum / rUsed;
        // The perturbation is damped by 1 - rho, so the squares are scaled back up: the same 0.08
        // over 4 replicates with rho 0.5 gives 0.08 / (4 * 0.25) = 0.08.
        case ReplicateType::fayBRR: return sum / (rUsed * (1.0 - replicate.fayRho) * (1.0 - replicate.fayRho));
        case ReplicateType::jackknife: {
            // Without scales each replicate gets the factor (R - 1) / R, so 4 replicates and a sum
            // of 0.08 give 0.06. Given scales replace that factor entirely and need an entry for
            // each replicate.
            if (!replicate.replicateScale) return (rUsed - 1.0) / rUsed * sum;
            double scaled = 0.0;
            for (const auto& [r, square] : squares) scaled += (*replicate.replicateScale)[r] * square;
            return scaled;
        }
    }
    return 0.0;
}

}  // namespace WeightedEstimators

}  // namespace zentra
