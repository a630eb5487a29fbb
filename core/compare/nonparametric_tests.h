#pragma once

// Rank tests with large-sample approximations: Mann-Whitney U for two independent samples,
// the Wilcoxon signed-rank test for paired samples and the Friedman test for k related
// conditions. Callers remove missing values first; a value that is not finite (NaN, an infinity)
// has no rank and is missing here too, with its pair (Wilcoxon) or its subject (Friedman).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zentra {

struct MannWhitneyResult {
    double u = 0.0;  // the smaller of U1 and n1·n2 − U1
    double z = 0.0;  // normal score of U1: positive when the first sample tends to rank higher
    double pValue = 0.0;
    double effectSizeR = 0.0;  // r = |z| / √N, N = n1 + n2
    std::int64_t n1 = 0;  // finite values of the first sample
    std::int64_t n2 = 0;

    bool operator==(const MannWhitneyResult&) const = default;
};

struct SignedRankResult {
    double wPlus = 0.0;  // sum of the ranks of the positive differences (after − before)
    double z = 0.0;      // positive when after tends to exceed before
    double pValue = 0.0;
    double effectSizeR = 0.0;  // |z| / √n
    std::int64_t n = 0;        // non-zero differences of the finite pairs

    bool operator==(const SignedRankResult&) const = default;
};

struct FriedmanResult {
    double chiSquare = 0.0;  // Friedman's Q
    std::int64_t degreesOfFreedom = 0;
    double pValue = 0.0;
    double kendallsW = 0.0;  // Q / (n(k − 1)), tie-corrected with Q
    std::int64_t subjects = 0;  // rows without a non-finite value
    std::int64_t conditions = 0;

    bool operator==(const FriedmanResult&) const = default;
};

namespace NonparametricTests {

// Two-sided p from the normal approximation, with the tie correction in the variance and no
// continuity correction. Nothing for a sample without a finite value or when every pooled value
// is tied.
std::optional<MannWhitneyResult> mannWhitneyU(std::span<const double> first, std::span<const double> second);

// Differences after − before of the pairs with two finite values; zero differences are dropped
// and the rest ranked by magnitude. z is W+ against its tie-corrected variance
// n(n + 1)(2n + 1)/24 − Σ(t³ − t)/48, with no continuity correction (R's
// wilcox.test(after, before, paired = TRUE, exact = FALSE, correct = FALSE)). Nothing for lists of
// unequal length or without a non-zero difference.
std::optional<SignedRankResult> wilcoxonSignedRank(std::span<const double> before, std::span<const double> after);

// One row per subject, one value per condition; ties within a row share the mid-rank and Q is
// corrected for them: 12·Σ(Rj − n(k + 1)/2)² / (nk(k + 1) − Σ(t³ − t)/(k − 1)), as R's
// friedman.test (0 when every subject ties every condition). Rows holding a non-finite value are
// left out. Nothing for no rows, fewer than two conditions, rows of unequal length or no row
// left.
std::optional<FriedmanResult> friedman(const std::vector<std::vector<double>>& rowsBySubject);

}  // namespace NonparametricTests
}  // namespace zentra
