/*
 * Runs a one-way repeated-measures ANOVA on columns of per-condition values. The overload taking
 * optional values does the work and the one taking plain doubles wraps its input and forwards.
 * Complete rows are flattened into one subject-by-subject array, from which the means, sums of
 * squares, covariance matrix and later the paired comparisons are computed. The eigenvalues of the
 * contrast covariance give the epsilons and Mauchly's test, and the epsilons then correct the p
 * value of an F already computed. The readiness issues come last because they read the finished
 * result.
 */
#include "core/compare/repeated_measures_anova.h"

#include "core/numerics/linear_algebra.h"
#include "core/numerics/math_distributions.h"

#include <algorithm>
#include <cmath>
#include <charconv>

namespace zentra::RepeatedMeasuresANOVA {

namespace {

// An error sum of squares this small against the total is rounding: the conditions shift every
// subject by exactly the same amounts.
constexpr double kZeroErrorRatio = 1e-20;

// "%.3f" without the process locale.
std::string threeDecimals(double value) {
    // The caller passes a Mauchly p below 0.05, so the text has five characters, such as 0.031.
    // Fixed notation of a huge magnitude would need more than these 64.
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    return std::string(buffer, written.ptr);
}

// Row r (1 … k − 1) of the normalised Helmert contrasts: 1 in columns before r, −r at r.
std::vector<double> orthonormalContrasts(std::size_t k) {
    const std::size_t p = k - 1;
    std::vector<double> c(p * k, 0.0);
    for (std::size_t r = 1; r <= k - 1; ++r) {
        // Row r holds r ones and one −r, so its squared length is r + r². For k = 3 the rows are
        // (1, −1, 0)/√2 and (1, 1, −2)/√6: each sums to zero, which removes the grand mean, and
        // they are mutually orthogonal.
        const double length = std::sqrt(static_cast<double>(r + r * r));
        for (std::size_t col = 0; col < r; ++col) c[(r - 1) * k + col] = 1.0 / length;
        c[(r - 1) * k + r] = -static_cast<double>(r) / length;
    }
    return c;
}

}  // namespace

std::optional<RMANOVAResult> test(const std::vector<std::vector<std::optional<double>>>& conditionColumns,
                                  const std::vector<std::string>& conditionNames) {
    const std::size_t k = conditionColumns.size();
    // The k < 2 test must stay first: it guarantees that column 0 exists before it is read.
    if (k < 2 || conditionNames.size() != k || conditionColumns[0].empty()) return std::nullopt;
    const std::size_t rows = conditionColumns[0].size();
    for (const auto& column : conditionColumns)
        if (column.size() != rows) return std::nullopt;

    // Complete subjects, stored subject by subject.
    std::vector<double> y;
    y.reserve(rows * k);
    for (std::size_t i = 0; i < rows; ++i) {
        // A row is checked in full before any of it is stored, so y holds only whole blocks of k
        // values and its size divides exactly by k. Subject indices from here on count complete
        // subjects, not input rows.
        bool complete = true;
        for (std::size_t c = 0; c < k && complete; ++c)
            complete = conditionColumns[c][i].has_value() && std::isfinite(*conditionColumns[c][i]);
        if (!complete) continue;
        for (std::size_t c = 0; c < k; ++c) y.push_back(*conditionColumns[c][i]);
    }
    const std::size_t subjects = y.size() / k;
    // Two subjects are the minimum because the variances and the error degrees of freedom divide
    // by N − 1.
    if (subjects < 2) return std::nullopt;
    const auto N = static_cast<double>(subjects);
    const auto kd = static_cast<double>(k);

    RMANOVAResult result;
    result.conditionNames = conditionNames;
    result.n = static_cast<std::int64_t>(subjects);
    result.k = static_cast<std::int64_t>(k);
    double total = 0.0;
    std::vector<double> conditionSum(k, 0.0), subjectMean(subjects, 0.0);
    for (std::size_t i = 0; i < subjects; ++i)
        for (std::size_t c = 0; c < k; ++c) {
            const double v = y[i * k + c];
            total += v;
            conditionSum[c] += v;
            subjectMean[i] += v;
        }
    const double grand = total / (kd * N);
    result.grandMean = grand;
    result.conditionMeans.resize(k);
    for (std::size_t c = 0; c < k; ++c) result.conditionMeans[c] = conditionSum[c] / N;
    for (double& mean : subjectMean) mean /= kd;

    // Every sum of squares from its own deviations (the error term too, rather than by
    // subtraction), so that a zero error variance comes out as rounding-sized, not as the
    // difference of two large totals.
    std::vector<double> covariance(k * k, 0.0);
    double ssTotal = 0.0, ssError = 0.0, ssSubjects = 0.0, ssConditions = 0.0;
    for (std::size_t i = 0; i < subjects; ++i) {
        ssSubjects += (subjectMean[i] - grand) * (subjectMean[i] - grand);
        for (std::size_t c = 0; c < k; ++c) {
            const double v = y[i * k + c];
            ssTotal += (v - grand) * (v - grand);
            // What is left after removing the subject and condition effects. For subjects (1, 3)
            // and (2, 6) the grand mean is 3, the subject means 2 and 4, the condition means 1.5
            // and 4.5; every residual is ±0.5, so the error sum is 1, beside 9 for conditions, 4
            // for subjects and 14 in total.
            const double residual = v - subjectMean[i] - result.conditionMeans[c] + grand;
            ssError += residual * residual;
            const double dc = v - result.conditionMeans[c];
            // Only the lower triangle is accumulated; the next loop divides each entry by N − 1
            // and then mirrors it, in that order, so both halves hold the scaled value.
            for (std::size_t d = 0; d <= c; ++d) covariance[c * k + d] += dc * (y[i * k + d] - result.conditionMeans[d]);
        }
    }
    for (std::size_t c = 0; c < k; ++c) {
        ssConditions += (result.conditionMeans[c] - grand) * (result.conditionMeans[c] - grand);
        for (std::size_t d = 0; d <= c; ++d) {
            covariance[c * k + d] /= (N - 1.0);
            covariance[d * k + c] = covariance[c * k + d];
        }
    }
    // Each subject mean stands for k values and each condition mean for N, hence the two weights.
    ssSubjects *= kd;
    ssConditions *= N;
    // Setting an exact zero is what turns errorVariance off below and leaves F and its three p
    // values absent.
    if (ssError <= kZeroErrorRatio * ssTotal) ssError = 0.0;
    result.conditionSDs.resize(k);
    for (std::size_t c = 0; c < k; ++c) result.conditionSDs[c] = std::sqrt(covariance[c * k + c]);
    result.ssTotal = ssTotal;
    result.ssSubjects = ssSubjects;
    result.ssConditions = ssConditions;
    result.ssError = ssError;
    const double p = kd - 1.0;
    result.dfConditions = p;
    result.dfError = p * (N - 1.0);
    result.msConditions = ssConditions / p;
    result.msError = ssError / result.dfError;
    const bool errorVariance = result.msError > 0.0;
    if (errorVariance) {
        result.f = result.msConditions / result.msError;
        result.pValue = MathDistributions::fRightTailPValue(*result.f, p, result.dfError);
    }
    // Gives 1 when the conditions differ without any error, and 0 when both sums are zero, where
    // the ratio would be 0/0. With sums 9 and 1 it is 0.9.
    result.partialEtaSquared = ssConditions + ssError > 0.0 ? ssConditions / (ssConditions + ssError) : 0.0;

    // Sphericity: the covariance of the orthonormal contrasts, its eigenvalues, the epsilons.
    const std::vector<double> contrasts = orthonormalContrasts(k);
    const auto pk = static_cast<std::size_t>(p);
    // cs is contrasts × covariance and m is cs × transposed contrasts, a symmetric p × p matrix.
    // For k = 2 it is a single number, half the variance of the paired differences.
    std::vector<double> cs(pk * k, 0.0), m(pk * pk, 0.0);
    for (std::size_t r = 0; r < pk; ++r)
        for (std::size_t c = 0; c < k; ++c)
            for (std::size_t d = 0; d < k; ++d) cs[r * k + c] += contrasts[r * k + d] * covariance[d * k + c];
    for (std::size_t r = 0; r < pk; ++r)
        for (std::size_t s = 0; s < pk; ++s)
            for (std::size_t c = 0; c < k; ++c) m[r * pk + s] += cs[r * k + c] * contrasts[s * k + c];
    std::vector<double> eigenvalues;
    // If the decomposition yields nothing the list stays empty: the Greenhouse-Geisser epsilon
    // becomes 1 and Mauchly's test stays absent.
    if (const auto eigen = LinearAlgebra::symmetricEigen(m, static_cast<std::int64_t>(pk))) eigenvalues = eigen->values;
    // With fewer subjects than conditions the contrast covariance is singular, but its zero
    // eigenvalues come out as rounding of either sign; a tiny positive one would turn W into a
    // huge chi-square instead of a test that cannot be computed.
    double largestEigenvalue = 0.0;
    for (const double lambda : eigenvalues) largestEigenvalue = std::max(largestEigenvalue, std::abs(lambda));
    for (double& lambda : eigenvalues)
        if (std::abs(lambda) <= 1e-12 * largestEigenvalue) lambda = 0.0;

    double sum = 0.0, sumSquares = 0.0, product = 1.0;
    for (const double lambda : eigenvalues) {
        sum += lambda;
        sumSquares += lambda * lambda;
        product *= lambda;
    }
    // Equal eigenvalues give 1 and a single non-zero one gives 1/p, the bounds enforced on the
    // next line against rounding. Eigenvalues 3 and 1 give 16 / (2 × 10) = 0.8.
    const double rawGG = (!eigenvalues.empty() && sumSquares > 0.0) ? sum * sum / (p * sumSquares) : 1.0;
    const double gg = std::min(std::max(rawGG, 1.0 / p), 1.0);
    const double hfDenominator = p * ((N - 1.0) - p * gg);
    // With k = 2 and N = 2 the denominator is exactly zero, and the estimate falls back to 1. For
    // p = 2, N = 10 and gg = 0.8 it is 14 / 14.8, about 0.946.
    const double rawHF = hfDenominator != 0.0 ? (p * N * gg - 2.0) / hfDenominator : 1.0;
    result.greenhouseGeisserEpsilon = gg;
    result.huynhFeldtEpsilon = std::min(std::max(rawHF, 1.0 / p), 1.0);

    result.mauchlyDF = static_cast<std::int64_t>(k * (k - 1) / 2) - 1;
    const double meanEigenvalue = eigenvalues.empty() ? 0.0 : sum / p;
    if (!eigenvalues.empty() && meanEigenvalue > 0.0 && product > 0.0) {
        // W compares the product of the eigenvalues with the power of their mean: 3 and 1 give 3 /
        // 4 = 0.75. It cannot exceed 1 except by rounding, which the clamp removes so that the
        // logarithm below is never positive.
        const double w = std::clamp(product / std::pow(meanEigenvalue, p), 0.0, 1.0);
        // One contrast has nothing to be unequal to and mauchlyDF is 0, so the outcome is set
        // directly instead of asking for a chi-square tail without degrees of freedom.
        if (k == 2) {
            result.mauchlyW = 1.0;
            result.mauchlyChiSquare = 0.0;
            result.mauchlyP = 1.0;
        } else if (w > 0.0) {
            // For W = 0.75, p = 2 and N = 10 the multiplier is 9 × (1 − 12/108) = 8, so chi-square
            // is about 2.30 on 2 degrees of freedom.
            const double chi = -(N - 1.0) * (1.0 - (2.0 * p * p + p + 2.0) / (6.0 * p * (N - 1.0))) * std::log(w);
            result.mauchlyW = w;
            result.mauchlyChiSquare = chi;
            result.mauchlyP = MathDistributions::chiSquareRightTailPValue(chi, static_cast<double>(result.mauchlyDF));
        } else {
            result.mauchlyW = 0.0;
        }
    }
    // Must precede the next line: an unusable p has to count as absent, which means sphericity is
    // not assumed and the readiness note is issued.
    if (result.mauchlyP && !std::isfinite(*result.mauchlyP)) result.mauchlyP.reset();
    result.sphericityAssumed = result.mauchlyP.has_value() && *result.mauchlyP >= 0.05;
    if (result.f) {
        // Only the degrees of freedom shrink; epsilon would cancel from the ratio of mean squares,
        // so F is reused.
        result.ggP = MathDistributions::fRightTailPValue(*result.f, p * gg, result.dfError * gg);
        result.hfP = MathDistributions::fRightTailPValue(*result.f, p * result.huynhFeldtEpsilon,
                                                         result.dfError * result.huynhFeldtEpsilon);
    }

    // Paired comparisons of every pair, Bonferroni-adjusted over the k(k − 1)/2 pairs.
    const double pairs = kd * (kd - 1.0) / 2.0;
    std::vector<double> differences(subjects);
    for (std::size_t a = 0; a < k; ++a)
        for (std::size_t b = a + 1; b < k; ++b) {
            double diffSum = 0.0;
            for (std::size_t i = 0; i < subjects; ++i) {
                differences[i] = y[i * k + a] - y[i * k + b];
                diffSum += differences[i];
            }
            const double mean = diffSum / N;
            double squares = 0.0;
            for (const double d : differences) squares += (d - mean) * (d - mean);
            const double sd = std::sqrt(squares / (N - 1.0));
            RMPairwise pair{conditionNames[a], conditionNames[b], mean, std::nullopt, N - 1.0, std::nullopt, std::nullopt};
            // A spread that is rounding-sized against the differences themselves is no spread.
            double scale = 0.0;
            for (const double d : differences) scale = std::max(scale, std::abs(d));
            if (sd > 1e-12 * scale) {
                // The sign follows A − B. Differences −2 and −4 have mean −3 and sd √2, so t = −3;
                // with two conditions t² equals the F above, here 9.
                pair.t = mean / (sd / std::sqrt(N));
                pair.pValue = MathDistributions::studentTPValue(*pair.t, N - 1.0);
                pair.bonferroniP = std::min(*pair.pValue * pairs, 1.0);
            } else {
                // Differences that are all 2 leave t and both p values absent, while differences
                // that are all 0 give t = 0 and p = 1.
                pair.meanDifference = result.conditionMeans[a] - result.conditionMeans[b];
                if (scale == 0.0) {
                    pair.t = 0.0;
                    pair.pValue = 1.0;
                    pair.bonferroniP = 1.0;
                }
            }
            result.pairwise.push_back(std::move(pair));
        }

    std::vector<AnalysisReadinessIssue> issues;
    const auto dropped = static_cast<std::int64_t>(rows) - result.n;
    if (dropped >= 1)
        issues.push_back({AnalysisReadinessStatus::caution,
                          std::to_string(dropped) +
                              " subject(s) were dropped because they were missing a measurement in at least one "
                              "condition. Repeated-measures ANOVA uses only subjects with complete data across all "
                              "conditions."});
    if (subjects <= 9)
        issues.push_back({AnalysisReadinessStatus::caution,
                          "Only " + std::to_string(subjects) +
                              " complete subjects. Mauchly's test and the F test are imprecise with a small sample; treat "
                              "this as exploratory."});
    // Two conditions are exempt because sphericity cannot fail with a single contrast.
    if (!result.mauchlyP && k != 2)
        issues.push_back({AnalysisReadinessStatus::caution,
                          "Mauchly's sphericity test could not be computed; the Greenhouse-Geisser corrected p value is "
                          "used as the conservative default."});
    else if (result.mauchlyP && *result.mauchlyP < 0.05)
        issues.push_back({AnalysisReadinessStatus::caution,
                          "Sphericity is violated (Mauchly p = " + threeDecimals(*result.mauchlyP) +
                              "). Use the Greenhouse-Geisser or Huynh-Feldt corrected p value, not the uncorrected one."});
    if (!errorVariance)
        issues.push_back({AnalysisReadinessStatus::blocked,
                          result.msConditions > 0.0
                              ? "The within-subject error variance is zero, so the F ratio is undefined (the conditions "
                                "separate every subject perfectly). This usually means too few subjects or duplicated "
                                "rows; check the data."
                              : "There is no variation across conditions, so the repeated-measures F cannot be computed."});
    auto status = AnalysisReadinessStatus::ready;
    // The worst issue decides the status, which relies on the enumerators ascending from ready
    // through caution to blocked. This has to run before the issues are moved into the result.
    for (const auto& issue : issues) status = std::max(status, issue.status);
    result.readiness = AnalysisReadiness{status,
                                         "two or more conditions and at least two subjects with a complete value in every "
                                         "condition",
                                         static_cast<std::int64_t>(rows), result.n, result.k, std::move(issues)};
    return result;
}

std::optional<RMANOVAResult> test(const std::vector<std::vector<double>>& conditionColumns,
                                  const std::vector<std::string>& conditionNames) {
    std::vector<std::vector<std::optional<double>>> wrapped;
    wrapped.reserve(conditionColumns.size());
    // Each double becomes a present optional, so NaN and infinity are still dropped by the finite
    // check in the other overload, which also validates the shape.
    for (const auto& column : conditionColumns) wrapped.emplace_back(column.begin(), column.end());
    return test(wrapped, conditionNames);
}

}  // namespace zentra::RepeatedMeasuresANOVA
