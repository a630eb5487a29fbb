/*
 * Compares principal-axis extraction and varimax rotation in FactorAnalyzer with R, then covers
 * the starting communalities, factor-count limits, missing cells, readiness messages, Heywood
 * cases and cancellation. A real nine-item data set serves the comparisons with psych, and
 * efaTwoFactorItems makes repeatable data for the limits. Loadings are compared column by column
 * up to sign; psych's rotated columns must first be matched to ours because they come in another
 * order. Where two runs see the same usable rows, results are compared exactly.
 */
#include "core/latent/exploratory_factor_analysis.h"

#include "tests/core/latent/data_reduction_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace zentra {
namespace {

using reduction_test::expectColumnUpToSign;
using reduction_test::readReductionCsv;
using reduction_test::reductionReference;
using reduction_test::referenceMatrix;

// Item order matters: row i of the reference matrices and entry i of the communalities belong to
// the i-th name in this list.
std::vector<std::vector<std::optional<double>>> holzingerSwinefordItems() {
    return readReductionCsv("sem/holzinger_swineford.csv")
        .columns({"x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8", "x9"});
}

// p items driven by two latent scores with a little item noise, n rows; deterministic.
std::vector<std::vector<std::optional<double>>> efaTwoFactorItems(int p, int n) {
    std::vector<std::vector<std::optional<double>>> items(static_cast<std::size_t>(p));
    for (int r = 0; r < n; ++r) {
        const double f1 = std::sin(0.7 * r + 0.3);
        const double f2 = std::cos(1.3 * r + 0.1);
        for (int i = 0; i < p; ++i) {
            const double noise = std::sin(3.7 * r * (i + 1) + i);
            // Even items follow the first score and odd items the second, with a growing share of
            // the first mixed in. Item 3 is f2 + 0.5 * noise + 0.3 * f1.
            items[i].push_back((i % 2 == 0 ? f1 : f2) + 0.5 * noise + 0.1 * i * f1);
        }
    }
    return items;
}

// psych::fa(hs, 3, fm = "pa", rotate = "none" / "varimax", SMC = TRUE, max.iter = 100,
// min.err = 1e-12) and stats::varimax(unrotated, eps = 1e-14); psych stops on the change of the
// communality sum (min.err), the engine on the largest single change (1e-7), so both sit at the
// same fixed point within about 1e-6.
TEST(FactorAnalyzer, MatchesPsychPrincipalAxisWithVarimaxOnHolzingerSwineford) {
    const auto& ref = reductionReference()["efa"];
    const auto result = FactorAnalyzer::analyze(holzingerSwinefordItems(), 3);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->converged);
    EXPECT_EQ(result->casesUsed, 301);
    EXPECT_EQ(result->factorCount, 3);
    const auto unrotated = referenceMatrix(ref["loadings"]);
    const auto stats = referenceMatrix(ref["varimax_stats"]);
    for (std::size_t j = 0; j < 3; ++j) {
        expectColumnUpToSign(result->loadings, j, unrotated, j, 1e-5);
        expectColumnUpToSign(result->varimaxLoadings, j, stats, j, 1e-5);
    }
    const auto communalities = ref["communalities"].get<std::vector<double>>();
    const auto uniquenesses = ref["uniquenesses"].get<std::vector<double>>();
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_NEAR(result->communalities[i], communalities[i], 1e-5);
        EXPECT_NEAR(result->uniquenesses[i], uniquenesses[i], 1e-5);
    }
    // psych sorts its rotated factors by variance; every one of ours is one of its columns.
    const auto psych = referenceMatrix(ref["varimax_psych"]);
    for (std::size_t j = 0; j < 3; ++j) {
        std::size_t match = 0;
        double best = -1;
        for (std::size_t c = 0; c < 3; ++c) {
            double dot = 0;
            for (std::size_t i = 0; i < 9; ++i) dot += result->varimaxLoadings[i][j] * psych[i][c];
            // The absolute value is compared because a matching column may be reversed. Starting
            // best at -1 means the first column is taken even when its dot product is 0.
            if (std::abs(dot) > best) {
                best = std::abs(dot);
                match = c;
            }
        }
        expectColumnUpToSign(result->varimaxLoadings, j, psych, match, 1e-3);
    }
    // Variance explained is that of the unrotated loadings.
    for (std::size_t j = 0; j < 3; ++j) {
        double sum = 0, rotated = 0;
        for (std::size_t i = 0; i < 9; ++i) {
            sum += result->loadings[i][j] * result->loadings[i][j];
            rotated += result->varimaxLoadings[i][j] * result->varimaxLoadings[i][j];
        }
        EXPECT_DOUBLE_EQ(result->varianceExplained[j], sum);
        // Each standardized item has variance 1, so the nine items have a total of 9; a factor
        // explaining 2.7 has a proportion of 0.3.
        EXPECT_DOUBLE_EQ(result->proportionExplained[j], sum / 9);
        // Rotation moves variance between factors while keeping their total. This gap shows that
        // the equality above really tells unrotated loadings from rotated ones.
        EXPECT_GT(std::abs(rotated - sum), 1e-3);
    }
    EXPECT_EQ(result->readiness->status, AnalysisReadinessStatus::ready);
}

TEST(FactorAnalyzer, SquaredMultipleCorrelationsMatchPsychSmc) {
    const auto items = holzingerSwinefordItems();
    const auto& ref = reductionReference()["efa"]["smc"];
    // The correlation matrix through the engine's own preparation: one factor of the fit.
    std::vector<double> corr(81);
    std::vector<std::vector<double>> z;
    for (std::size_t i = 0; i < 9; ++i) {
        double sum = 0, squares = 0;
        // Cells are dereferenced without a check, so the fixture must have no missing value in
        // these items; the preceding test finds all 301 rows usable.
        for (const auto& v : items[i]) sum += *v;
        const double mean = sum / 301;
        for (const auto& v : items[i]) squares += (*v - mean) * (*v - mean);
        const double sd = std::sqrt(squares / 300);
        std::vector<double> column;
        for (const auto& v : items[i]) column.push_back((*v - mean) / sd);
        z.push_back(column);
    }
    for (std::size_t i = 0; i < 9; ++i) {
        for (std::size_t k = 0; k < 9; ++k) {
            double s = 0;
            for (std::size_t r = 0; r < 301; ++r) s += z[i][r] * z[k][r];
            // The standard deviation also divides by 300, so s / 300 is the Pearson correlation.
            // The diagonal is set to exactly 1 so that no rounding is left there.
            corr[i * 9 + k] = i == k ? 1.0 : s / 300;
        }
    }
    // A squared multiple correlation is 1 - 1 / d, where d is the item's diagonal entry in the
    // inverse correlation matrix, so the matrix has to be invertible.
    const auto smc = FactorAnalyzer::squaredMultipleCorrelations(corr, 9);
    ASSERT_TRUE(smc);
    for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR((*smc)[i], ref[i].get<double>(), 1e-10);
    // A singular matrix has none; the largest absolute correlations take over.
    const std::vector<double> singular{1, 1, 0.5, 1, 1, 0.5, 0.5, 0.5, 1};
    EXPECT_FALSE(FactorAnalyzer::squaredMultipleCorrelations(singular, 3));
    // The diagonal is left out, or each maximum would be 1. Row 0 compares 0.7 with 0.2 and gives
    // 0.7; row 2 compares 0.2 with 0.4 and gives 0.4.
    EXPECT_EQ(FactorAnalyzer::maxAbsoluteCorrelations({1, -0.7, 0.2, -0.7, 1, 0.4, 0.2, 0.4, 1}, 3),
              (std::vector<double>{0.7, 0.7, 0.4}));
    EXPECT_TRUE(FactorAnalyzer::maxAbsoluteCorrelations({}, 0).empty());
}

// Three items allow one or two factors: zero, a negative count and as many factors as items are
// refused.
TEST(FactorAnalyzer, FactorCountLimits) {
    const auto items = efaTwoFactorItems(3, 200);
    EXPECT_FALSE(FactorAnalyzer::analyze(items, 0));
    EXPECT_FALSE(FactorAnalyzer::analyze(items, -1));
    EXPECT_FALSE(FactorAnalyzer::analyze(items, 3));
    EXPECT_TRUE(FactorAnalyzer::analyze(items, 2));
    const auto one = FactorAnalyzer::analyze(items, 1);
    ASSERT_TRUE(one);
    // A single factor has nothing to rotate against, so both sets of loadings hold the same
    // numbers.
    EXPECT_EQ(one->varimaxLoadings, one->loadings);
}

TEST(FactorAnalyzer, IdenticalItemsStartFromLargestCorrelations) {
    auto items = efaTwoFactorItems(4, 150);
    // A copy of the first item makes the correlation matrix singular, so squared multiple
    // correlations are not available as starting values. The analysis still has to give a result.
    items.push_back(items[0]);
    const auto result = FactorAnalyzer::analyze(items, 2);
    ASSERT_TRUE(result);
    for (const double u : result->uniquenesses) EXPECT_GE(u, 0.0);
}

TEST(FactorAnalyzer, MissingAndNonFiniteCellsDropTheirRow) {
    auto items = efaTwoFactorItems(6, 120);
    // Copied before the cells are spoiled, so trimmed holds only good values; it then loses rows 0
    // and 1 in every column.
    auto trimmed = items;
    for (auto& column : trimmed) column.erase(column.begin(), column.begin() + 2);
    // The two bad cells sit in different rows and different items. Each costs its whole row, which
    // leaves 120 - 2 = 118 cases.
    items[2][0].reset();
    items[5][1] = std::numeric_limits<double>::infinity();
    const auto result = FactorAnalyzer::analyze(items, 2);
    const auto expected = FactorAnalyzer::analyze(trimmed, 2);
    ASSERT_TRUE(result && expected);
    EXPECT_EQ(result->casesUsed, 118);
    EXPECT_EQ(result->loadings, expected->loadings);
    EXPECT_EQ(result->readiness->totalRows, 120);
}

// Readiness bounds: below 100 cases, and below five cases per item.
TEST(FactorAnalyzer, SampleSizeCautions) {
    const std::string small = "Cases used is below 100; latent-variable estimates are unstable at this sample size.";
    const std::string perItem = "Fewer than five cases per item; results are descriptive only.";
    struct Case {
        int items, rows;
        std::vector<std::string> messages;
    };
    // Six items need 6 * 5 = 30 rows for five cases per item, so 30 rows draw only the first
    // message and 29 draw both. At 100 rows neither applies.
    const std::vector<Case> cases{{6, 100, {}}, {6, 99, {small}}, {6, 30, {small}}, {6, 29, {small, perItem}}};
    for (const auto& c : cases) {
        const auto result = FactorAnalyzer::analyze(efaTwoFactorItems(c.items, c.rows), 1);
        ASSERT_TRUE(result) << c.rows;
        std::vector<std::string> messages;
        for (const auto& issue : result->readiness->issues) messages.push_back(issue.message);
        // The whole list is compared, so an extra message or a different order fails too.
        EXPECT_EQ(messages, c.messages) << c.rows;
        EXPECT_EQ(result->readiness->minimumRequired, "at least two items and at least three complete cases");
    }
}

TEST(FactorAnalyzer, VarimaxReflectsColumnsWhoseLargestEntryIsNegative) {
    // The largest entry of the first column in size is -0.8, so the column starts out pointing the
    // way the reflection rule has to turn.
    const std::vector<std::vector<double>> loadings{{-0.8, 0.1}, {-0.7, 0.2}, {0.1, 0.9}, {0.2, 0.6}};
    const auto rotated = FactorAnalyzer::varimaxRotation(loadings, 100, 1e-9);
    for (std::size_t j = 0; j < 2; ++j) {
        std::size_t largest = 0;
        for (std::size_t i = 1; i < 4; ++i) {
            if (std::abs(rotated[i][j]) > std::abs(rotated[largest][j])) largest = i;
        }
        EXPECT_GT(rotated[largest][j], 0.0);
    }
    // Rows keep their length (communality) through the rotation.
    for (std::size_t i = 0; i < 4; ++i) {
        // The first row keeps 0.64 + 0.01 = 0.65.
        EXPECT_NEAR(rotated[i][0] * rotated[i][0] + rotated[i][1] * rotated[i][1],
                    loadings[i][0] * loadings[i][0] + loadings[i][1] * loadings[i][1], 1e-12);
    }
    // One column leaves no pair to rotate, and its largest entry is already positive, so it comes
    // back unchanged.
    EXPECT_EQ(FactorAnalyzer::varimaxRotation({{0.5}, {0.4}}, 100, 1e-9), (std::vector<std::vector<double>>{{0.5}, {0.4}}));
}

// Two 40-row sets from tools/data_reduction_reference.R, where the principal-axis rule written
// out in R gives communality 1.0948 after 60 iterations (heywood_20) and is still moving after
// 100 (heywood_11, 1.0491 at the hundredth).
TEST(FactorAnalyzer, HeywoodCasesAndTheIterationCapMatchTheRuleWrittenInR) {
    for (const auto& ref : reductionReference()["heywood"]) {
        const auto items = readReductionCsv("latent/" + ref["file"].get<std::string>()).columns({"v1", "v2", "v3", "v4"});
        const auto result = FactorAnalyzer::analyze(items, 2);
        ASSERT_TRUE(result);
        // Reaching the iteration cap does not suppress the result; it comes back with converged
        // set to false.
        EXPECT_EQ(result->converged, ref["converged"].get<bool>());
        EXPECT_EQ(result->iterations, ref["iterations"].get<std::int64_t>());
        const auto communalities = ref["communalities"].get<std::vector<double>>();
        // Communalities are compared as they are, without a cap at 1, so the value above 1 must
        // come through.
        for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(result->communalities[i], communalities[i], 1e-6);
        // The first item is the one past the limit in both sets. For a communality of 1.0948 the
        // difference 1 - 1.0948 = -0.0948 is reported as exactly 0.
        EXPECT_EQ(result->uniquenesses[0], 0.0);
        for (const double u : result->uniquenesses) EXPECT_GE(u, 0.0);
        EXPECT_EQ(result->readiness->status, AnalysisReadinessStatus::caution);
        ASSERT_EQ(result->readiness->issues.size(), 2u);  // below 100 cases; Heywood
        EXPECT_EQ(result->readiness->issues.back().message,
                  "A Heywood case occurred: at least one item's communality reached or exceeded 1, implying zero or "
                  "negative unique variance. The solution may be unstable; consider extracting fewer factors or a "
                  "different method.");
    }
}

TEST(FactorAnalyzer, CancelGivesNothing) {
    // The flag is already set before the call, so the outcome does not depend on timing. A
    // cancelled run gives no partial solution.
    auto cancel = std::make_shared<std::atomic<bool>>(true);
    EXPECT_FALSE(FactorAnalyzer::analyze(holzingerSwinefordItems(), 2, cancel));
}

}  // namespace
}  // namespace zentra
