#include "core/describe/fisher_exact_test.h"

#include "tests/support/categorical_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using zentra::AnalysisReadinessStatus;
using zentra::testing::categoricalReference;
using zentra::testing::closeRelative;
namespace FisherExactTests = zentra::FisherExactTests;

namespace {

using Counts = std::vector<std::int64_t>;
using Labels = std::vector<std::string>;

const std::string fisherSmallSentence(int n) {
    return "The table has only " + std::to_string(n) +
           " observations. Fisher's exact test stays valid on small samples, but a tiny table still carries little "
           "statistical power.";
}
const std::string fisherEmptyCellSentence =
    "At least one cell is empty, so the odds ratio is undefined or infinite. The exact p-value is still valid; "
    "interpret the effect size with care.";

// Brute force over every table with the observed margins: the sum of the hypergeometric
// probabilities of the tables no more probable than the observed one.
double bruteForceFisherP(const Counts& counts, std::size_t rows, std::size_t cols) {
    std::vector<std::int64_t> rowSums(rows, 0), colSums(cols, 0);
    std::int64_t n = 0;
    for (std::size_t i = 0; i < rows; ++i)
        for (std::size_t j = 0; j < cols; ++j) {
            rowSums[i] += counts[i * cols + j];
            colSums[j] += counts[i * cols + j];
            n += counts[i * cols + j];
        }
    const auto lf = [](std::int64_t m) { return std::lgamma(static_cast<double>(m) + 1.0); };
    double constant = -lf(n);
    for (auto s : rowSums) constant += lf(s);
    for (auto s : colSums) constant += lf(s);
    const auto logP = [&](const Counts& t) {
        double v = constant;
        for (auto x : t) v -= lf(x);
        return v;
    };
    const double observed = logP(counts);
    double p = 0.0;
    Counts table(rows * cols, 0);
    std::vector<std::int64_t> rowLeft = rowSums, colLeft = colSums;
    std::function<void(std::size_t)> fill = [&](std::size_t cell) {
        if (cell == rows * cols) {
            const double lp = logP(table);
            if (lp <= observed + 1e-7) p += std::exp(lp);
            return;
        }
        const std::size_t i = cell / cols, j = cell % cols;
        for (std::int64_t x = 0; x <= std::min(rowLeft[i], colLeft[j]); ++x) {
            table[cell] = x;
            rowLeft[i] -= x;
            colLeft[j] -= x;
            // A row is complete after its last cell, a column after the last row.
            const bool rowDone = j + 1 < cols || rowLeft[i] == 0;
            const bool columnDone = i + 1 < rows || colLeft[j] == 0;
            if (rowDone && columnDone) fill(cell + 1);
            rowLeft[i] += x;
            colLeft[j] += x;
        }
    };
    fill(0);
    return p;
}

}  // namespace

TEST(FisherExactTests, WorkedTwoByTwoTables) {
    struct Case {
        Counts cells;
        double p, oneSided;
        std::optional<double> oddsRatio;
        std::vector<std::string> issues;
    };
    const std::vector<Case> cases{
        {{3, 1, 1, 3}, 34.0 / 70.0, 17.0 / 70.0, 9.0, {fisherSmallSentence(8)}},
        {{5, 0, 0, 5}, 2.0 / 252.0, 1.0 / 252.0, std::nullopt, {fisherSmallSentence(10), fisherEmptyCellSentence}},
        // R: alternative = "less": 0.6238144
        {{10, 10, 10, 10}, 1.0, 0.62381443271804549, 1.0, {}},
        // R: fisher.test(matrix(c(8, 1, 2, 5), 2)): p = 0.03496503; alternative = "greater": 0.02447552
        {{8, 2, 1, 5}, 0.034965034965034968, 0.024475524475524476, 20.0, {fisherSmallSentence(16)}},
        // a = 0 with b, c positive: the odds ratio is 0, not absent.
        // R: fisher.test(matrix(c(0, 3, 4, 2), 2)): p = 0.1666667; alternative = "less": 0.1190476
        {{0, 4, 3, 2}, 0.1666666666666666, 0.11904761904761903, 0.0, {fisherSmallSentence(9), fisherEmptyCellSentence}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.cells));
        const auto r = FisherExactTests::test(c.cells[0], c.cells[1], c.cells[2], c.cells[3]);
        ASSERT_TRUE(r);
        EXPECT_TRUE(closeRelative(r->pValue, c.p, 1e-12)) << r->pValue;
        EXPECT_TRUE(closeRelative(r->oneSidedPValue, c.oneSided, 1e-12)) << r->oneSidedPValue;
        EXPECT_EQ(r->oddsRatio, c.oddsRatio);
        EXPECT_EQ(r->observed, c.cells);
        std::vector<std::string> messages;
        for (const auto& issue : r->readiness.issues) messages.push_back(issue.message);
        EXPECT_EQ(messages, c.issues);
        EXPECT_EQ(r->readiness.status, c.issues.empty() ? AnalysisReadinessStatus::ready : AnalysisReadinessStatus::caution);
        EXPECT_EQ(r->readiness.minimumRequired, "a 2x2 table with positive row and column margins");
        EXPECT_EQ(r->readiness.totalRows, c.cells[0] + c.cells[1] + c.cells[2] + c.cells[3]);
        EXPECT_FALSE(r->readiness.usableGroups);
    }
    EXPECT_FALSE(FisherExactTests::test(0, 0, 3, 4));
    EXPECT_FALSE(FisherExactTests::test(-1, 2, 3, 4));
    EXPECT_FALSE(FisherExactTests::test(0, 0, 0, 0));
}

TEST(FisherExactTests, LabelsFormTakesLevelsInOrderOfAppearance) {
    // "B" is met first, so it is row 1 although "A" sorts first; the blank pair is dropped.
    const Labels exposure{"B", "A", "B", "A", "", "B"};
    const Labels outcome{"yes", "no", "yes", "yes", "no", "no"};
    const auto r = FisherExactTests::test(exposure, outcome);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->observed, (Counts{2, 1, 1, 1}));
    EXPECT_EQ(*r, *FisherExactTests::test(2, 1, 1, 1));

    EXPECT_FALSE(FisherExactTests::test(Labels{"a", "b", "a"}, Labels{"yes", "no", "maybe"}));
    EXPECT_FALSE(FisherExactTests::test(Labels{"a", "a"}, Labels{"yes", "no"}));
    EXPECT_FALSE(FisherExactTests::test(Labels{"a", "b"}, Labels{"yes"}));
    EXPECT_FALSE(FisherExactTests::test(Labels{"NA", "b"}, Labels{"yes", ""}));
}

TEST(FisherExactTests, LargerTablesMatchFullEnumeration) {
    // The walk over columns with its bounds against a plain enumeration of every table.
    struct Table {
        Counts counts;
        std::size_t rows, cols;
    };
    const std::vector<Table> tables{
        {{3, 1, 4, 1, 5, 9}, 2, 3},
        {{0, 5, 1, 4, 2, 0, 3, 1}, 2, 4},
        {{2, 0, 1, 0, 3, 1, 1, 1, 4}, 3, 3},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 3, 4},  // every table as probable: p = 1
        {{6, 0, 0, 0, 6, 0, 0, 0, 6}, 3, 3},
        {{2, 3, 1, 0, 1, 2, 4, 2, 0, 3, 1, 2}, 4, 3},
    };
    for (const Table& t : tables) {
        SCOPED_TRACE(::testing::PrintToString(t.counts));
        const auto r = FisherExactTests::test(t.counts, static_cast<std::int64_t>(t.rows), static_cast<std::int64_t>(t.cols));
        ASSERT_TRUE(r);
        EXPECT_TRUE(closeRelative(r->pValue, bruteForceFisherP(t.counts, t.rows, t.cols), 1e-9)) << r->pValue;
        EXPECT_TRUE(std::isnan(r->oneSidedPValue));
        EXPECT_FALSE(r->oddsRatio);
        EXPECT_EQ(r->rows, static_cast<std::int64_t>(t.rows));
        EXPECT_EQ(r->readiness.minimumRequired, "a table of at least 2 x 2 with positive row and column margins");
    }
    // A 2 × 2 table given as a table is the 2 × 2 test.
    EXPECT_EQ(FisherExactTests::test(Counts{8, 2, 1, 5}, 2, 2), FisherExactTests::test(8, 2, 1, 5));

    EXPECT_FALSE(FisherExactTests::test(Counts{1, 2, 3}, 1, 3));
    EXPECT_FALSE(FisherExactTests::test(Counts{1, 2, 3, 4, 5}, 2, 3));
    EXPECT_FALSE(FisherExactTests::test(Counts{1, 2, 0, 4, 5, 0}, 2, 3));  // empty column
    EXPECT_FALSE(FisherExactTests::test(Counts{1, -2, 3, 4, 5, 6}, 2, 3));
}

TEST(FisherExactTests, AgreesWithR) {
    // R: fisher.test(x) two-sided p for every table, and the one-sided alternatives on 2 × 2.
    // Designed difference: the engine reports the sample odds ratio ad/bc; R's estimate is the
    // conditional maximum-likelihood one (mtcars am × vs: R 1.9553 against 12·7/(7·6) = 2).
    for (const auto& entry : categoricalReference()["tables"]) {
        if (!entry.contains("fisherP")) continue;
        SCOPED_TRACE(entry["name"].get<std::string>());
        const auto counts = entry["counts"].get<Counts>();
        const auto r = FisherExactTests::test(counts, entry["rows"], entry["columns"]);
        ASSERT_TRUE(r);
        EXPECT_TRUE(closeRelative(r->pValue, entry["fisherP"])) << r->pValue;
        if (entry.contains("fisherLess")) {
            const double oneSided = std::min(entry["fisherLess"].get<double>(), entry["fisherGreater"].get<double>());
            EXPECT_TRUE(closeRelative(r->oneSidedPValue, oneSided)) << r->oneSidedPValue;
            ASSERT_TRUE(r->oddsRatio);
            EXPECT_DOUBLE_EQ(*r->oddsRatio, static_cast<double>(counts[0] * counts[3]) / static_cast<double>(counts[1] * counts[2]));
            EXPECT_GT(std::abs(*r->oddsRatio - entry["conditionalMleOddsRatio"].get<double>()), 0.01);
        }
    }
}

TEST(FisherExactTests, TableBeyondTheWorkBudgetIsBlockedWithItsReason) {
    // Hair × eye colour of HairEyeColor (n = 592), on which R's exact test runs out of its
    // workspace too, with a budget small enough to run out quickly.
    const Counts hairEye{68, 20, 15, 5, 119, 84, 54, 29, 26, 17, 14, 14, 7, 94, 10, 16};
    const auto r = FisherExactTests::test(hairEye, 4, 4, 100'000);
    ASSERT_TRUE(r);
    EXPECT_TRUE(std::isnan(r->pValue));
    EXPECT_EQ(r->readiness.status, AnalysisReadinessStatus::blocked);
    ASSERT_EQ(r->readiness.issues.size(), 1u);
    EXPECT_EQ(r->readiness.issues[0].message,
              "The table has too many possible arrangements for an exact test. Use the chi-square test, or combine "
              "sparse categories.");
}
