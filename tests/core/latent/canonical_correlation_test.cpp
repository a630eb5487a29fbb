/*
 * Compares CanonicalCorrelation::analyze with figures computed in R, with small cases whose
 * answers are known, and at the edges of what it accepts. Three outcomes are told apart: no result
 * for malformed input, a result with blocked readiness when too few cases remain or a set is
 * collinear, and a full result. The mtcars test takes both its columns and its expected values
 * from the shared fixture helpers. The others use literals or the deterministic columns of
 * ccaGenerated, so nothing varies between runs.
 */
#include "core/latent/canonical_correlation.h"

#include "tests/core/latent/data_reduction_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zentra {
namespace {

using reduction_test::expectColumnUpToSign;
using reduction_test::readReductionCsv;
using reduction_test::reductionReference;
using reduction_test::referenceMatrix;

using CcaColumns = std::vector<std::vector<std::optional<double>>>;

CcaColumns ccaGenerated(int columns, int rows, double offset) {
    CcaColumns out(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        for (int r = 0; r < rows; ++r) out[c].push_back(std::sin(1.3 * r * (c + 1) + offset + c) + 0.2 * r);
    }
    return out;
}

// cancor() on mtcars, coefficients times sqrt(n - 1) (unit-variance variates), and Bartlett's
// chi-square, df and p written out in R (tools/data_reduction_reference.R); once with q >= p and
// once with q < p, which take the two branches of the coefficient computation.
TEST(CanonicalCorrelation, MatchesCancorOnMtcars) {
    const auto table = readReductionCsv("latent/mtcars.csv");
    for (const auto& ref : reductionReference()["cancor"]) {
        const auto namesX = ref["x"].get<std::vector<std::string>>();
        const auto namesY = ref["y"].get<std::vector<std::string>>();
        const auto result = CanonicalCorrelation::analyze(table.columns(namesX), namesX, table.columns(namesY), namesY);
        ASSERT_TRUE(result);
        ASSERT_EQ(result->readiness->status, AnalysisReadinessStatus::ready);
        const auto cor = ref["cor"].get<std::vector<double>>();
        const auto k = cor.size();
        ASSERT_EQ(result->functionCount, static_cast<std::int64_t>(k));
        const auto xcoef = referenceMatrix(ref["xcoef"]);
        const auto ycoef = referenceMatrix(ref["ycoef"]);
        for (std::size_t j = 0; j < k; ++j) {
            EXPECT_NEAR(result->canonicalCorrelations[j], cor[j], 1e-10);
            EXPECT_NEAR(result->eigenvalues[j], cor[j] * cor[j], 1e-10);
            // An eigenvector is fixed only up to its sign, so the columns are compared that way
            // here and the sign rules are checked separately below.
            expectColumnUpToSign(result->coefficientsX, j, xcoef, j, 1e-8);
            expectColumnUpToSign(result->coefficientsY, j, ycoef, j, 1e-8);
            // The X and Y signs go together: the variates correlate positively.
            double dotX = 0, dotY = 0;
            // Each dot product tells whether our column points the same way as R's or the opposite
            // way. A positive product of the two means that both sets were flipped or neither was.
            for (std::size_t i = 0; i < xcoef.size(); ++i) dotX += result->coefficientsX[i][j] * xcoef[i][j];
            for (std::size_t i = 0; i < ycoef.size(); ++i) dotY += result->coefficientsY[i][j] * ycoef[i][j];
            EXPECT_GT(dotX * dotY, 0.0);
            // The first X coefficient is positive.
            EXPECT_GT(result->coefficientsX[0][j], 0.0);
            const auto& test = ref["tests"][j];
            EXPECT_NEAR(result->functions[j].wilksLambda, test["lambda"].get<double>(), 1e-10);
            EXPECT_NEAR(result->functions[j].chiSquare, test["chisq"].get<double>(), 1e-8);
            // Degrees of freedom are whole numbers held as doubles, so they can be compared
            // exactly.
            EXPECT_EQ(result->functions[j].degreesOfFreedom, test["df"].get<double>());
            EXPECT_NEAR(result->functions[j].pValue, test["p"].get<double>(), 1e-10);
        }
        // Lambda for function j multiplies 1 - r^2 over function j and those after it, so the last
        // one is down to a single factor.
        EXPECT_NEAR(result->functions.back().wilksLambda, 1 - cor.back() * cor.back(), 1e-12);
    }
}

TEST(CanonicalCorrelation, OneVariableEachIsTheAbsolutePearsonCorrelation) {
    const CcaColumns x{{1, 2, 3, 4, 5, 6}};
    const CcaColumns y{{6, 4, 5, 2, 3, 1}};
    const auto result = CanonicalCorrelation::analyze(x, {"x"}, y, {"y"});
    ASSERT_TRUE(result);
    // cor(1:6, c(6, 4, 5, 2, 3, 1)) = -0.8857143 (R).
    EXPECT_NEAR(result->canonicalCorrelations[0], 0.8857142857142857, 1e-12);
    // One variable on each side gives 1 * 1 = 1 degree of freedom.
    EXPECT_EQ(result->functions[0].degreesOfFreedom, 1.0);
    EXPECT_GT(result->coefficientsX[0][0], 0.0);
    // The canonical correlation is reported without sign, so with the X coefficient positive the
    // negative relation has to show in the Y coefficient.
    EXPECT_LT(result->coefficientsY[0][0], 0.0);
    // Variates of unit variance: the X coefficient is 1 / sd(1:6) = 1 / 1.870829.
    EXPECT_NEAR(result->coefficientsX[0][0], 1 / std::sqrt(3.5), 1e-12);
}

// With p = 2 and q = 3 the bound is 6, so seven complete rows are just enough and six are not. A
// blocked analysis still returns a value that carries its counts and messages, with the
// correlations and functions left empty.
TEST(CanonicalCorrelation, BlockedResultsAndTheirMessages) {
    const auto x7 = ccaGenerated(2, 7, 0.0);
    const auto y7 = ccaGenerated(3, 7, 0.5);
    EXPECT_EQ(CanonicalCorrelation::analyze(x7, {"a", "b"}, y7, {"c", "d", "e"})->readiness->status,
              AnalysisReadinessStatus::ready);
    auto x6 = x7, y6 = y7;
    x6[1][3].reset();  // one incomplete row leaves six
    const auto six = CanonicalCorrelation::analyze(x6, {"a", "b"}, y6, {"c", "d", "e"});
    ASSERT_TRUE(six);
    EXPECT_EQ(six->casesUsed, 6);
    EXPECT_TRUE(six->canonicalCorrelations.empty());
    EXPECT_TRUE(six->functions.empty());
    // The function count is min(p, q) = min(2, 3) = 2 and is filled in although nothing was
    // computed.
    EXPECT_EQ(six->functionCount, 2);
    EXPECT_EQ(six->readiness->status, AnalysisReadinessStatus::blocked);
    EXPECT_EQ(six->readiness->minimumRequired,
              "More than p + q + 1 = 6 complete cases and invertible within-set covariance matrices");
    EXPECT_EQ(six->readiness->issues.at(0).message,
              "Canonical correlation needs more than p + q + 1 = 6 complete cases; only 6 are available.");

    auto collinear = ccaGenerated(3, 30, 0.0);
    // The third column is exactly twice the first minus the second, which makes the covariance
    // matrix of that set singular.
    for (int r = 0; r < 30; ++r) collinear[2][r] = *collinear[0][r] * 2 - *collinear[1][r];
    const auto y = ccaGenerated(2, 30, 0.9);
    const auto blockedX = CanonicalCorrelation::analyze(collinear, {"a", "b", "c"}, y, {"d", "e"});
    ASSERT_TRUE(blockedX);
    EXPECT_EQ(blockedX->functionCount, 2);
    EXPECT_EQ(blockedX->readiness->issues.at(0).message,
              "Set X covariance matrix is not positive definite (likely collinear X variables); cannot run CCA.");
    // The same data with the sets swapped: the message has to name the set that is collinear.
    const auto blockedY = CanonicalCorrelation::analyze(y, {"d", "e"}, collinear, {"a", "b", "c"});
    EXPECT_EQ(blockedY->readiness->issues.at(0).message,
              "Set Y covariance matrix is not positive definite (likely collinear Y variables); cannot run CCA.");
}

TEST(CanonicalCorrelation, MalformedInputGivesNothingAndNonFiniteCellsAreMissing) {
    const auto x = ccaGenerated(2, 20, 0.0);
    const auto y = ccaGenerated(2, 20, 0.4);
    // In order: two columns with one name, an empty X set, and 20 rows against 2.
    EXPECT_FALSE(CanonicalCorrelation::analyze(x, {"a"}, y, {"c", "d"}));
    EXPECT_FALSE(CanonicalCorrelation::analyze({}, {}, y, {"c", "d"}));
    EXPECT_FALSE(CanonicalCorrelation::analyze(x, {"a", "b"}, {{1.0, 2.0}, {3.0, 4.0}}, {"c", "d"}));
    // Each of the two rows lacks one cell, so no complete case is left. That gives no result at
    // all, not a blocked one.
    EXPECT_FALSE(CanonicalCorrelation::analyze({{std::nullopt, 1.0}}, {"a"}, {{1.0, std::nullopt}}, {"c"}));
    auto withNan = x;
    withNan[0][0] = std::numeric_limits<double>::quiet_NaN();
    auto trimmedX = x, trimmedY = y;
    // Removing row 0 from both sets by hand builds the data that remain once the row with the NaN
    // is left out.
    for (auto* set : {&trimmedX, &trimmedY}) {
        for (auto& column : *set) column.erase(column.begin());
    }
    const auto result = CanonicalCorrelation::analyze(withNan, {"a", "b"}, y, {"c", "d"});
    const auto expected = CanonicalCorrelation::analyze(trimmedX, {"a", "b"}, trimmedY, {"c", "d"});
    ASSERT_TRUE(result && expected);
    EXPECT_EQ(result->casesUsed, 19);
    // Exact equality works because both runs do the same arithmetic on the same 19 rows; any trace
    // of the dropped row would show.
    EXPECT_EQ(result->canonicalCorrelations, expected->canonicalCorrelations);
    // totalRows counts the rows passed in, including the one that was dropped.
    EXPECT_EQ(result->readiness->totalRows, 20);
}

TEST(CanonicalCorrelation, PerfectCorrelationFloorsLambda) {
    const auto x = ccaGenerated(2, 12, 0.0);
    CcaColumns y{{}, {}};
    for (int r = 0; r < 12; ++r) {
        // An exact linear function of the first X column, so the first canonical correlation is 1
        // and its factor 1 - r^2 falls to 0. Without a floor the logarithm in the chi-square could
        // be infinite.
        y[0].push_back(*x[0][r] * 3 + 1);
        y[1].push_back(std::cos(0.7 * r));
    }
    const auto result = CanonicalCorrelation::analyze(x, {"a", "b"}, y, {"c", "d"});
    ASSERT_TRUE(result);
    EXPECT_NEAR(result->canonicalCorrelations[0], 1.0, 1e-9);
    // Lambda is 0 (floored to 1e-300) or within rounding of it; chi-square stays finite.
    EXPECT_GE(result->functions[0].wilksLambda, 1e-300);
    EXPECT_LT(result->functions[0].wilksLambda, 1e-12);
    EXPECT_TRUE(std::isfinite(result->functions[0].chiSquare));
    // Bartlett's multiplier is n - 1 - (p + q + 1) / 2 = 11 - 2.5 = 8.5, and -ln(1e-12) is about
    // 27.6, so a lambda below 1e-12 gives a chi-square above about 235.
    EXPECT_GT(result->functions[0].chiSquare, 100.0);
}

}  // namespace
}  // namespace zentra
