#include "core/describe/chi_square_test.h"
#include "core/describe/cross_tabulation.h"

#include "tests/support/categorical_reference.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using zentra::AnalysisReadinessStatus;
using zentra::testing::categoricalReference;
using zentra::testing::closeRelative;
using zentra::testing::expandTable;
namespace CategoricalTests = zentra::CategoricalTests;
namespace CrossTabulation = zentra::CrossTabulation;

namespace {

using Labels = std::vector<std::string>;

// Pairs from a row-major table, as two label columns with the given category names.
std::pair<Labels, Labels> chiPairs(const std::vector<std::int64_t>& counts, const Labels& rowNames, const Labels& colNames) {
    Labels rows, cols;
    for (std::size_t i = 0; i < rowNames.size(); ++i)
        for (std::size_t j = 0; j < colNames.size(); ++j)
            for (std::int64_t k = 0; k < counts[i * colNames.size() + j]; ++k) {
                rows.push_back(rowNames[i]);
                cols.push_back(colNames[j]);
            }
    return {rows, cols};
}

}  // namespace

TEST(CategoricalTests, ChiSquareWorkedExamples) {
    // 10, 0 / 0, 10: every expected count is 5, so no warning; chi-square 20 on 1 df, V = 1.
    auto [r1, c1] = chiPairs({10, 0, 0, 10}, {"A", "B"}, {"x", "y"});
    const auto perfect = CategoricalTests::chiSquare(r1, c1);
    ASSERT_TRUE(perfect);
    EXPECT_DOUBLE_EQ(perfect->statistic, 20.0);
    EXPECT_EQ(perfect->degreesOfFreedom, 1);
    EXPECT_DOUBLE_EQ(perfect->cramersV, 1.0);
    EXPECT_EQ(perfect->expected, (std::vector<double>{5, 5, 5, 5}));
    EXPECT_TRUE(perfect->warnings.empty());
    // R: pchisq(20, 1, lower.tail = FALSE) = 7.744216e-06
    EXPECT_TRUE(closeRelative(perfect->pValue, 7.7442164310440836e-06));

    // 3 × 2 with 12 pairs and every expected count 2: a result, and the warning counts 6 cells.
    auto [r2, c2] = chiPairs({3, 1, 1, 3, 2, 2}, {"a", "b", "c"}, {"x", "y"});
    const auto sparse = CategoricalTests::chiSquare(r2, c2);
    ASSERT_TRUE(sparse);
    EXPECT_EQ(sparse->expected, std::vector<double>(6, 2.0));
    EXPECT_DOUBLE_EQ(sparse->statistic, 2.0);  // (1 + 1 + 1 + 1 + 0 + 0) / 2
    EXPECT_EQ(sparse->degreesOfFreedom, 2);
    EXPECT_EQ(sparse->warnings,
              Labels{"6 expected cells are below 5; interpret the chi-square result cautiously."});
}

TEST(CategoricalTests, ChiSquarePairsAndCategories) {
    // First-appearance order; nothing sorted.
    const auto ordered = CategoricalTests::chiSquare(Labels{"B", "A", "B"}, Labels{"x", "y", "y"});
    ASSERT_TRUE(ordered);
    EXPECT_EQ(ordered->rowLabels, (Labels{"B", "A"}));
    EXPECT_EQ(ordered->columnLabels, (Labels{"x", "y"}));
    EXPECT_EQ(ordered->observed, (std::vector<std::int64_t>{1, 1, 0, 1}));

    // A row with a missing label on either side is left out on both sides, markers with blanks
    // around them included; "Yes" and "yes " stay two categories; the precomposed and the
    // decomposed é are one.
    const Labels rows{"Yes", "yes ", "Yes", "", "  ", " N/A ", "no", "Yes", "caf\u00e9", "cafe\u0301"};
    const Labels cols{"m", "f", "f", "m", "f", "m", "NA", "m", "f", "m"};
    const auto chi = CategoricalTests::chiSquare(rows, cols);
    ASSERT_TRUE(chi);
    EXPECT_EQ(chi->rowLabels, (Labels{"Yes", "yes ", "caf\u00e9"}));
    EXPECT_EQ(chi->columnLabels, (Labels{"m", "f"}));
    EXPECT_EQ(chi->observed, (std::vector<std::int64_t>{2, 1, 0, 1, 1, 1}));

    // Nothing: unequal lengths, a constant side, no complete pair.
    EXPECT_FALSE(CategoricalTests::chiSquare(Labels(10, "a"), Labels(9, "b")));
    EXPECT_FALSE(CategoricalTests::chiSquare(Labels{"a", "a", "a"}, Labels{"x", "y", "x"}));
    EXPECT_FALSE(CategoricalTests::chiSquare(Labels{"a", "a", ""}, Labels{"x", "y", "z"}));  // one row category left
    EXPECT_FALSE(CategoricalTests::chiSquare(Labels{"", "NA"}, Labels{"x", "y"}));
    EXPECT_FALSE(CategoricalTests::chiSquare(Labels{}, Labels{}));
}

TEST(CategoricalTests, ChiSquareAgreesWithR) {
    // R: chisq.test(x, correct = FALSE) and V = sqrt(X² / (n (min(r, c) − 1))), on mtcars,
    // HairEyeColor margins, sparse esoph tables and others (tools/categorical_reference.R).
    for (const auto& entry : categoricalReference()["tables"]) {
        SCOPED_TRACE(entry["name"].get<std::string>());
        const auto expanded =
            expandTable(entry["counts"].get<std::vector<std::int64_t>>(), entry["rows"], entry["columns"]);
        const auto chi = CategoricalTests::chiSquare(expanded.rowLabels, expanded.columnLabels);
        ASSERT_TRUE(chi);
        EXPECT_TRUE(closeRelative(chi->statistic, entry["chisq"])) << chi->statistic;
        EXPECT_EQ(chi->degreesOfFreedom, entry["df"].get<std::int64_t>());
        EXPECT_TRUE(closeRelative(chi->pValue, entry["chisqP"])) << chi->pValue;
        EXPECT_TRUE(closeRelative(chi->cramersV, entry["cramersV"])) << chi->cramersV;
    }
}

TEST(CrossTabulation, TotalsPercentagesAndReadiness) {
    const auto t = CrossTabulation::crosstab(Labels{"A", "A", "B", "B"}, Labels{"x", "y", "y", "y"});
    ASSERT_TRUE(t);
    EXPECT_EQ(t->counts, (std::vector<std::int64_t>{1, 1, 0, 2}));
    EXPECT_EQ(t->rowTotals, (std::vector<std::int64_t>{2, 2}));
    EXPECT_EQ(t->columnTotals, (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(t->grandTotal, 4);
    EXPECT_EQ(t->cellPercentages, (std::vector<double>{25, 25, 0, 50}));
    EXPECT_EQ(t->rowPercentages, (std::vector<double>{50, 50, 0, 100}));
    EXPECT_DOUBLE_EQ(t->columnPercentages[0], 100.0);
    EXPECT_DOUBLE_EQ(t->columnPercentages[1], 100.0 / 3.0);
    EXPECT_DOUBLE_EQ(t->columnPercentages[3], 200.0 / 3.0);
    EXPECT_EQ(t->readiness.status, AnalysisReadinessStatus::ready);
    EXPECT_EQ(t->readiness.usableGroups, 4);
    EXPECT_EQ(t->readiness.minimumRequired,
              "at least one complete pair; at least two categories per variable for a cross comparison");

    // Five rows, two with a missing label on one side: the excluded-pairs caution.
    const auto excluded =
        CrossTabulation::crosstab(Labels{"A", "B", "NA", "A", "B"}, Labels{"x", "x", "y", " ", "y"});
    ASSERT_TRUE(excluded);
    EXPECT_EQ(excluded->readiness.totalRows, 5);
    EXPECT_EQ(excluded->readiness.validCases, 3);
    EXPECT_EQ(excluded->readiness.status, AnalysisReadinessStatus::caution);
    ASSERT_EQ(excluded->readiness.issues.size(), 1u);
    EXPECT_EQ(excluded->readiness.issues[0].message, "2 pairs were excluded as missing.");

    // One row category (and a leading space makes a category of its own on the other side).
    const auto single = CrossTabulation::crosstab(Labels{"Male", "Male", "Male"}, Labels{"x", " x", "x"});
    ASSERT_TRUE(single);
    EXPECT_EQ(single->rowLabels, Labels{"Male"});
    EXPECT_EQ(single->columnLabels, (Labels{"x", " x"}));
    ASSERT_EQ(single->readiness.issues.size(), 1u);
    EXPECT_EQ(single->readiness.issues[0].message,
              "One variable has only a single observed category; the table has no cross dimension to compare.");

    EXPECT_FALSE(CrossTabulation::crosstab(Labels{"", "NA"}, Labels{"-", "x"}));
    EXPECT_FALSE(CrossTabulation::crosstab(Labels{}, Labels{}));
    EXPECT_FALSE(CrossTabulation::crosstab(Labels{"a"}, Labels{}));
}
