/*
 * Checks the component analysis against R's results on a real data set and against small hand-made
 * data whose eigenvalues or refusal follow from the algebra. Items are passed as one list per
 * column, with a flag that decides whether component scores are returned. The result is optional
 * and so are the scores and the readiness inside it, which is why presence is asserted before most
 * of the detailed checks.
 */
#include "core/latent/principal_components.h"

#include "tests/core/latent/data_reduction_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace zentra {
namespace {

using reduction_test::expectColumnUpToSign;
using reduction_test::readReductionCsv;
using reduction_test::reductionReference;
using reduction_test::referenceMatrix;

// The order matters: row i of the loadings is compared with row i of R's rotation, so the columns
// must be requested in the order the reference was made with.
const std::vector<std::string> kUSArrestsColumns{"Murder", "Assault", "UrbanPop", "Rape"};

// prcomp(USArrests, scale. = TRUE): sdev^2, rotation and x (tools/data_reduction_reference.R).
// The loadings are sqrt(eigenvalue) times R's rotation, each column up to one sign.
TEST(PrincipalComponentsAnalyzer, MatchesPrcompOnUSArrests) {
    const auto& ref = reductionReference()["pca"];
    const auto items = readReductionCsv("latent/usarrests.csv").columns(kUSArrestsColumns);
    const auto result = PrincipalComponentsAnalyzer::analyze(items, true);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->itemCount, 4);
    EXPECT_EQ(result->casesUsed, 50);
    const auto eigenvalues = ref["eigenvalues"].get<std::vector<double>>();
    auto rotation = referenceMatrix(ref["rotation"]);
    for (std::size_t j = 0; j < 4; ++j) {
        EXPECT_NEAR(result->eigenvalues[j], eigenvalues[j], 1e-10);
        // Scales R's unit-length eigenvector to a loading column in place, so this has to finish
        // before the comparison loop below reads rotation.
        for (auto& row : rotation) row[j] *= std::sqrt(eigenvalues[j]);
    }
    for (std::size_t j = 0; j < 4; ++j) {
        expectColumnUpToSign(result->loadings, j, rotation, j, 1e-9);
        expectColumnUpToSign(*result->componentScores, j, referenceMatrix(ref["scores"]), j, 1e-9);
    }
    // prcomp's first eigenvalue is 2.48, the second 0.99: one component by the Kaiser rule.
    EXPECT_EQ(result->kaiserComponentCount, 1);
    // All four components are kept, so their shares of the variance add up to 1.
    EXPECT_NEAR(result->cumulativeProportion.back(), 1.0, 1e-12);
    EXPECT_EQ(result->screeValues, result->eigenvalues);
    // The engine's sign rule: the entry of largest magnitude of every eigenvector is positive.
    for (std::size_t j = 0; j < 4; ++j) {
        // Finds the row with the largest absolute loading. Scaling a column by a positive square
        // root changes neither that row nor its sign, so the loadings can stand in for the
        // eigenvector.
        std::size_t largest = 0;
        for (std::size_t i = 1; i < 4; ++i) {
            if (std::abs(result->loadings[i][j]) > std::abs(result->loadings[largest][j])) largest = i;
        }
        EXPECT_GT(result->loadings[largest][j], 0.0);
    }
    ASSERT_TRUE(result->readiness);
    EXPECT_EQ(result->readiness->status, AnalysisReadinessStatus::caution);
    // 50 cases are under 100, but 50 / 4 = 12.5 cases per item is above five, so only the
    // sample-size issue is raised.
    ASSERT_EQ(result->readiness->issues.size(), 1u);
    EXPECT_EQ(result->readiness->issues[0].message,
              "Cases used is below 100; latent-variable estimates are unstable at this sample size.");
}

TEST(PrincipalComponentsAnalyzer, DropsIncompleteAndNonFiniteRowsAndScoresOnRequest) {
    auto items = readReductionCsv("latent/usarrests.csv").columns(kUSArrestsColumns);
    // The expected result comes from the same data with the first two rows cut off, the very rows
    // that are spoiled below.
    const auto complete = PrincipalComponentsAnalyzer::analyze(
        {std::vector(items[0].begin() + 2, items[0].end()), std::vector(items[1].begin() + 2, items[1].end()),
         std::vector(items[2].begin() + 2, items[2].end()), std::vector(items[3].begin() + 2, items[3].end())},
        false);
    // The two gaps sit in different items and different rows, one missing and one NaN, so listwise
    // deletion has to remove rows 0 and 1 and leave 50 - 2 = 48.
    items[1][0].reset();
    items[3][1] = std::numeric_limits<double>::quiet_NaN();
    const auto result = PrincipalComponentsAnalyzer::analyze(items, false);
    ASSERT_TRUE(result && complete);
    EXPECT_EQ(result->casesUsed, 48);
    EXPECT_FALSE(result->componentScores);
    // Exact equality is possible because both runs see the same 48 rows in the same order.
    EXPECT_EQ(result->eigenvalues, complete->eigenvalues);
    // The readiness report counts the rows before deletion, unlike casesUsed.
    EXPECT_EQ(result->readiness->totalRows, 50);
    EXPECT_EQ(PrincipalComponentsAnalyzer::analyze(items, true)->componentScores->size(), 48u);
}

TEST(PrincipalComponentsAnalyzer, PerfectlyCorrelatedItemsGiveAZeroComponent) {
    // The second item is twice the first, so their correlation is 1 and the 3 x 3 correlation
    // matrix has rank 2, which forces the smallest eigenvalue to zero.
    const std::vector<std::vector<std::optional<double>>> items{
        {1.0, 2.0, 3.0, 4.0, 5.0, 7.0}, {2.0, 4.0, 6.0, 8.0, 10.0, 14.0}, {3.0, 1.0, 4.0, 1.0, 5.0, 9.0}};
    const auto result = PrincipalComponentsAnalyzer::analyze(items, false);
    ASSERT_TRUE(result);
    EXPECT_NEAR(result->eigenvalues[2], 0.0, 1e-12);
    // Rounding can push a zero eigenvalue slightly negative, whose square root would make the
    // loadings NaN, so the sign is checked apart from the tolerance.
    EXPECT_GE(result->eigenvalues[2], 0.0);
    double trace = 0;
    for (const double e : result->eigenvalues) trace += e;
    // The eigenvalues sum to the trace of the correlation matrix, which is one per item, here 3.
    EXPECT_NEAR(trace, 3.0, 1e-12);
    ASSERT_TRUE(result->readiness);
    // Six cases for three items are 2 per item, so the cases-per-item issue joins the one for
    // fewer than 100 cases.
    ASSERT_EQ(result->readiness->issues.size(), 2u);
    EXPECT_EQ(result->readiness->issues[1].message, "Fewer than five cases per item; results are descriptive only.");
}

TEST(PrincipalComponentsAnalyzer, RefusesWhatPreparationRefuses) {
    const std::vector<std::optional<double>> a{1.0, 2.0, 3.0, 4.0};
    EXPECT_FALSE(PrincipalComponentsAnalyzer::analyze({a}, false));                                   // one item
    EXPECT_FALSE(PrincipalComponentsAnalyzer::analyze({a, {1.0, 2.0, 3.0}}, false));                  // lengths
    // A constant item has zero variance, so its correlations are undefined.
    EXPECT_FALSE(PrincipalComponentsAnalyzer::analyze({a, {5.0, 5.0, 5.0, 5.0}}, false));             // constant
    EXPECT_FALSE(PrincipalComponentsAnalyzer::analyze({a, {1.0, std::nullopt, 2.0, std::nullopt}}, false));  // 2 rows
}

}  // namespace
}  // namespace zentra
