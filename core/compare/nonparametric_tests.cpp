#include "core/compare/nonparametric_tests.h"

#include "core/describe/ranking.h"
#include "core/numerics/math_distributions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zentra::NonparametricTests {
namespace {

// 2·(1 − Φ(|z|)), written through erfc so that small p values keep their digits.
double twoSidedNormalP(double z) {
    if (!std::isfinite(z)) return std::numeric_limits<double>::quiet_NaN();
    const double p = std::erfc(std::abs(z) / std::sqrt(2.0));
    return std::clamp(p, 0.0, 1.0);
}

// The finite values in their order: NaN and infinities are missing values to a rank test.
std::vector<double> finiteValues(std::span<const double> values) {
    std::vector<double> kept;
    kept.reserve(values.size());
    for (double v : values)
        if (std::isfinite(v)) kept.push_back(v);
    return kept;
}

}  // namespace

std::optional<MannWhitneyResult> mannWhitneyU(std::span<const double> firstValues, std::span<const double> secondValues) {
    const std::vector<double> first = finiteValues(firstValues);
    const std::vector<double> second = finiteValues(secondValues);
    if (first.empty() || second.empty()) return std::nullopt;
    std::vector<double> pooled;
    pooled.reserve(first.size() + second.size());
    pooled.insert(pooled.end(), first.begin(), first.end());
    pooled.insert(pooled.end(), second.begin(), second.end());
    const std::vector<double> ranks = RankStatistics::averageRanks(pooled);
    double rankSum = 0.0;
    for (std::size_t i = 0; i < first.size(); ++i) rankSum += ranks[i];

    const auto n1 = static_cast<double>(first.size());
    const auto n2 = static_cast<double>(second.size());
    const double u1 = rankSum - n1 * (n1 + 1.0) / 2.0;
    double ties = 0.0;
    for (double t : RankStatistics::tieGroupSizes(pooled)) ties += t * t * t - t;
    const double n = n1 + n2;
    const double variance = n1 * n2 / 12.0 * (n + 1.0 - ties / (n * (n - 1.0)));
    if (!(variance > 0.0)) return std::nullopt;

    MannWhitneyResult result;
    result.u = std::min(u1, n1 * n2 - u1);
    result.z = (u1 - n1 * n2 / 2.0) / std::sqrt(variance);
    result.pValue = twoSidedNormalP(result.z);
    result.effectSizeR = std::abs(result.z) / std::sqrt(n);
    result.n1 = static_cast<std::int64_t>(first.size());
    result.n2 = static_cast<std::int64_t>(second.size());
    return result;
}

std::optional<SignedRankResult> wilcoxonSignedRank(std::span<const double> before, std::span<const double> after) {
    if (before.size() != after.size()) return std::nullopt;
    std::vector<double> differences;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (!std::isfinite(before[i]) || !std::isfinite(after[i])) continue;
        if (const double d = after[i] - before[i]; d != 0.0) differences.push_back(d);
    }
    if (differences.empty()) return std::nullopt;

    std::vector<double> magnitudes(differences.size());
    for (std::size_t i = 0; i < differences.size(); ++i) magnitudes[i] = std::abs(differences[i]);
    const std::vector<double> ranks = RankStatistics::averageRanks(magnitudes);
    SignedRankResult result;
    for (std::size_t i = 0; i < differences.size(); ++i)
        if (differences[i] > 0.0) result.wPlus += ranks[i];
    // Tied magnitudes share a mid-rank, which narrows the spread of W+ by sum(t^3 - t)/48. The
    // variance stays positive: even when every magnitude is tied it is n(n + 1)(3n + 3)/48.
    double ties = 0.0;
    for (double t : RankStatistics::tieGroupSizes(magnitudes)) ties += t * t * t - t;
    const auto n = static_cast<double>(differences.size());
    const double sigma = std::sqrt(n * (n + 1.0) * (2.0 * n + 1.0) / 24.0 - ties / 48.0);
    result.z = (result.wPlus - n * (n + 1.0) / 4.0) / sigma;
    result.pValue = twoSidedNormalP(result.z);
    result.effectSizeR = std::abs(result.z) / std::sqrt(n);
    result.n = static_cast<std::int64_t>(differences.size());
    return result;
}

std::optional<FriedmanResult> friedman(const std::vector<std::vector<double>>& rowsBySubject) {
    if (rowsBySubject.empty()) return std::nullopt;
    const std::size_t k = rowsBySubject.front().size();
    if (k < 2) return std::nullopt;
    for (const auto& row : rowsBySubject)
        if (row.size() != k) return std::nullopt;

    // A subject with a value that is not finite has a missing condition: the row is left out.
    std::vector<double> rankSums(k, 0.0);
    std::size_t subjects = 0;
    double ties = 0.0;
    for (const auto& row : rowsBySubject) {
        if (!std::all_of(row.begin(), row.end(), [](double v) { return std::isfinite(v); })) continue;
        ++subjects;
        const std::vector<double> ranks = RankStatistics::averageRanks(row);
        for (std::size_t j = 0; j < k; ++j) rankSums[j] += ranks[j];
        for (double t : RankStatistics::tieGroupSizes(row)) ties += t * t * t - t;
    }
    if (subjects == 0) return std::nullopt;
    const auto n = static_cast<double>(subjects);
    const auto kd = static_cast<double>(k);
    // Squares about the mean rank sum n(k + 1)/2: the same Q as 12·ΣR²/(nk(k + 1)) − 3n(k + 1),
    // but never below 0 by rounding (a subject-wide tie gives exactly 0).
    const double meanRankSum = n * (kd + 1.0) / 2.0;
    double squares = 0.0;
    for (double r : rankSums) squares += (r - meanRankSum) * (r - meanRankSum);
    // Ties within a subject narrow the spread of its ranks: the denominator loses
    // sum(t^3 - t)/(k - 1). When every subject ties every condition it reaches 0, and so do the
    // squares; Q is then 0 (nothing to correct).
    const double denominator = n * kd * (kd + 1.0) - ties / (kd - 1.0);

    FriedmanResult result;
    result.chiSquare = denominator > 0.0 ? 12.0 * squares / denominator : 0.0;
    result.degreesOfFreedom = static_cast<std::int64_t>(k) - 1;
    result.pValue = MathDistributions::chiSquareRightTailPValue(result.chiSquare, kd - 1.0);
    result.kendallsW = result.chiSquare / (n * (kd - 1.0));
    result.subjects = static_cast<std::int64_t>(subjects);
    result.conditions = static_cast<std::int64_t>(k);
    return result;
}

}  // namespace zentra::NonparametricTests
