/*
 * Checks how item columns are turned into z-scores and a correlation matrix, and how the size of
 * the data is judged. The preparation tests start from columns of optional values, drop incomplete
 * rows, and compare the outcome with values computed in R, first on a small table and then on
 * 5,000 rows. Between them, a set of unusable inputs must give no result at all. The readiness
 * test needs no data: it passes item and case counts and compares the status and the ordered list
 * of issues.
 */
#include "core/numerics/latent_variable_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zentra {
namespace {

using Column = std::vector<std::optional<double>>;
constexpr auto none = std::nullopt;

TEST(LatentVariableSupportPrepare, ListwiseZScoresAndCorrelations) {
    const std::vector<Column> items{{3, 4, none, 2, 5, 4, 1, 3},
                                    {2, 4, 3, 2, 5, none, 2, 4},
                                    {5, 3, 4, 4, 1, 2, 5, 2}};
    const auto prepared = LatentVariableSupport::prepare(items);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->itemCount, 3);
    EXPECT_EQ(prepared->casesUsed, 6);  // rows 3 and 6 each miss one value
    ASSERT_EQ(prepared->standardizedRows.size(), 6u);

    // R 4.2: d <- na.omit(data.frame(x, y, z)); cor(d); scale(d)
    const double expected[9] = {1.0, 0.85119228255829038, -0.77942286340599465,
                                0.85119228255829038, 1.0, -0.95215743109262441,
                                -0.77942286340599465, -0.95215743109262441, 1.0};
    // The matrix is stored flat by rows, with the pair (i, k) at i * 3 + k. Index 5 is therefore
    // the second item with the third, -0.952.
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(prepared->correlationMatrix[i], expected[i], 1e-14);
    for (int i = 0; i < 3; ++i) {
        // The diagonal and the symmetry are compared exactly, not within a tolerance. A diagonal
        // left with rounding error, or two triangles summed separately with different rounding,
        // would fail.
        EXPECT_EQ(prepared->correlationMatrix[i * 3 + i], 1.0);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(prepared->correlationMatrix[i * 3 + k], prepared->correlationMatrix[k * 3 + i]);
        }
    }
    // The second item keeps 2, 4, 2, 5, 2, 4: mean 19/6 = 3.1667 and, dividing by n - 1 = 5,
    // standard deviation 1.3292. The first z-score is (2 - 3.1667) / 1.3292 = -0.8777; dividing by
    // n would give another value.
    EXPECT_NEAR(prepared->standardizedRows[0][1], -0.87774725950715837, 1e-14);
    EXPECT_NEAR(prepared->standardizedRows[0][2], 1.02062072615965738, 1e-14);
    // Kept rows are numbered without gaps, so index 5 is the eighth input row, after rows 3 and 6
    // were dropped.
    EXPECT_NEAR(prepared->standardizedRows[5][1], 0.62696232821939901, 1e-14);
    EXPECT_NEAR(prepared->standardizedRows[5][2], -0.81649658092772615, 1e-14);
}

TEST(LatentVariableSupportPrepare, NothingWhenItCannotStandardize) {
    const Column a{1, 2, 3, 4};
    const Column b{2, 1, 4, 3};
    const std::vector<std::vector<Column>> cases{
        {a},                                  // a single column
        {a, Column{1, 2, 3}},                 // lengths differ
        {Column{}, Column{}},                 // empty first column
        {Column{1, none, 3, 4}, Column{2, 1, none, 3}},  // two complete rows left
        {a, Column{5, 5, 5, 5}},              // a constant item
        {a, Column{1, 2, std::nan(""), 4}},   // a NaN value poisons its item
    };
    // The NaN in the last case is a value that is present, so by default its row is not dropped as
    // incomplete and the whole preparation fails.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_FALSE(LatentVariableSupport::prepare(cases[i])) << "case " << i;
    }
    // The intact pair of four rows is accepted, so the refusals above come from what each case
    // changes and not from the column they share.
    EXPECT_TRUE(LatentVariableSupport::prepare({a, b}));
}

// 5,000 rows cross the blocks in which the z-scores are multiplied; every seventh row misses
// item b and every 500th has an infinite item c. R 4.2 (infinite cells as NA):
//   r <- 0:4999; a <- sin(0.37*r) + 0.5*sin(1.3*r)
//   b <- sin(0.37*r + 0.4) + cos(0.11*r); b[r %% 7 == 3] <- NA
//   c <- r/5000 + sin(2.1*r); c[r %% 500 == 499] <- NA
//   d <- na.omit(data.frame(a, b, c)); nrow(d); cor(d); scale(d)[c(1, nrow(d)), ]
TEST(LatentVariableSupportPrepare, CorrelationsAcrossBlocksWithNonFiniteCellsAsMissing) {
    constexpr int rows = 5000;
    // Each cell starts out empty, so the rows skipped for item b below stay missing.
    std::vector<Column> items(3, Column(rows));
    for (int r = 0; r < rows; ++r) {
        items[0][r] = std::sin(0.37 * r) + 0.5 * std::sin(1.3 * r);
        if (r % 7 != 3) items[1][r] = std::sin(0.37 * r + 0.4) + std::cos(0.11 * r);
        items[2][r] = r % 500 == 499 ? HUGE_VAL : r / 5000.0 + std::sin(2.1 * r);
    }
    EXPECT_FALSE(LatentVariableSupport::prepare(items));  // an infinite value spoils its item

    const auto kept = LatentVariableSupport::prepare(items, {.nonFiniteAsMissing = true});
    ASSERT_TRUE(kept);
    // 714 rows miss b and 10 have an infinite c. Row 2999 is in both groups, so 5000 - 714 - 10 +
    // 1 = 4277 remain.
    EXPECT_EQ(kept->casesUsed, 4277);
    const double expected[9] = {1.0, 0.58301915073305355, -6.8587499801479879e-05,
                                0.58301915073305355, 1.0, -6.3871437652610757e-04,
                                -6.8587499801479879e-05, -6.3871437652610757e-04, 1.0};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(kept->correlationMatrix[i], expected[i], 1e-13) << i;
    ASSERT_EQ(kept->standardizedRows.size(), 4277u);
    const double first[3] = {-0.00093185768347727588, 1.38813172147791297, -0.65477604695354208};
    // The last input row, 4999, has an infinite c and is dropped, so index 4276 holds row 4998.
    const double last[3] = {1.49874269308534314, -0.32745229876944283, 0.99182975952841301};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(kept->standardizedRows[0][i], first[i], 1e-13);
        EXPECT_NEAR(kept->standardizedRows[4276][i], last[i], 1e-13);
    }

    // Without the z-scores kept, the same correlations to the bit.
    const auto correlationsOnly =
        LatentVariableSupport::prepare(items, {.keepStandardizedRows = false, .nonFiniteAsMissing = true});
    ASSERT_TRUE(correlationsOnly);
    EXPECT_TRUE(correlationsOnly->standardizedRows.empty());
    EXPECT_EQ(correlationsOnly->correlationMatrix, kept->correlationMatrix);
    EXPECT_EQ(correlationsOnly->casesUsed, 4277);
}

// Runs readiness on counts at and around its limits. The issues are compared as a list, so their
// order matters as well as their wording.
TEST(LatentVariableSupportReadiness, IssuesInOrder) {
    using S = AnalysisReadinessStatus;
    const std::string method = "Exploratory factor analysis";
    struct Case {
        std::int64_t items;
        std::int64_t cases;
        S status;
        std::vector<AnalysisReadinessIssue> issues;
    };
    const AnalysisReadinessIssue fewItems{
        S::blocked, "Exploratory factor analysis needs at least two item columns."};
    const AnalysisReadinessIssue fewCases{S::blocked,
                                          "Fewer than three complete cases are available."};
    const AnalysisReadinessIssue below100{
        S::caution,
        "Cases used is below 100; latent-variable estimates are unstable at this sample size."};
    const AnalysisReadinessIssue perItem{
        S::caution, "Fewer than five cases per item; results are descriptive only."};
    // The limits are strict: 100 cases bring no warning and 99 do, and 30 items with 120 cases
    // give 4 per item, below five. Blocking issues stand alone: one item with 2 cases is also
    // below 100 and below five per item, yet neither caution is listed. The row with zero items
    // shows that this count is handled without a per-item result.
    const Case cases[] = {
        {1, 2, S::blocked, {fewItems, fewCases}},
        {30, 120, S::caution, {perItem}},
        {4, 150, S::ready, {}},
        {4, 100, S::ready, {}},
        {4, 99, S::caution, {below100}},
        {30, 50, S::caution, {below100, perItem}},
        {1, 150, S::blocked, {fewItems}},
        {0, 2, S::blocked, {fewItems, fewCases}},
    };
    for (const auto& c : cases) {
        // The total of 160 rows is the same throughout and is only expected back in the result;
        // the status and issues follow the item and case counts.
        const auto r = LatentVariableSupport::readiness(method, c.items, 160, c.cases);
        EXPECT_EQ(r.status, c.status) << c.items << " items, " << c.cases << " cases";
        EXPECT_EQ(r.issues, c.issues) << c.items << " items, " << c.cases << " cases";
        EXPECT_EQ(r.minimumRequired, "at least two items and at least three complete cases");
        EXPECT_EQ(r.totalRows, 160);
        EXPECT_EQ(r.validCases, c.cases);
        EXPECT_EQ(r.usableGroups, std::nullopt);
    }
}

}  // namespace
}  // namespace zentra
