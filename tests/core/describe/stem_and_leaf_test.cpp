#include "core/describe/stem_and_leaf.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

namespace zentra {
namespace {

using V = std::vector<double>;
using Rows = std::vector<StemAndLeafRow>;

TEST(StemAndLeaf, RowsUnitsAndCount) {
    const auto p = StemAndLeaf::plot(V{12, 15, 23, 37, 41});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->stemUnit, 10.0);
    EXPECT_EQ(p->leafUnit, 1.0);
    EXPECT_EQ(p->n, 5u);
    EXPECT_EQ(p->rows, (Rows{{1, {2, 5}}, {2, {3}}, {3, {7}}, {4, {1}}}));
}

TEST(StemAndLeaf, EmptyStemsInsideTheRangeAreListed) {
    EXPECT_EQ(StemAndLeaf::plot(V{41, 12, 15})->rows, (Rows{{1, {2, 5}}, {2, {}}, {3, {}}, {4, {1}}}));
}

TEST(StemAndLeaf, PowerOfTenUnits) {
    const auto hundred = StemAndLeaf::plot(V{0, 100});
    EXPECT_EQ(hundred->stemUnit, 100.0);
    EXPECT_EQ(hundred->leafUnit, 10.0);
    EXPECT_EQ(hundred->rows, (Rows{{0, {0}}, {1, {0}}}));

    const auto small = StemAndLeaf::plot(V{0.12, 0.47, 0.9});
    EXPECT_DOUBLE_EQ(small->stemUnit, 0.1);
    EXPECT_DOUBLE_EQ(small->leafUnit, 0.01);
    ASSERT_EQ(small->rows.size(), 9u);
    EXPECT_EQ(small->rows.front(), (StemAndLeafRow{1, {2}}));
    EXPECT_EQ(small->rows.back(), (StemAndLeafRow{9, {0}}));
}

TEST(StemAndLeaf, LeavesAreCutNotRounded) {
    // 12.7 at a leaf unit of 1 is stem 1, leaf 2; 19.9 stays on stem 1.
    const auto p = StemAndLeaf::plot(V{12.7, 19.9, 31.5, 40});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->leafUnit, 1.0);
    EXPECT_EQ(p->rows, (Rows{{1, {2, 9}}, {2, {}}, {3, {1}}, {4, {0}}}));
    // 99.7 is stem 9, leaf 9: no row beyond the largest value's own stem.
    EXPECT_EQ(StemAndLeaf::plot(V{10, 99.7})->rows,
              (Rows{{1, {0}}, {2, {}}, {3, {}}, {4, {}}, {5, {}}, {6, {}}, {7, {}}, {8, {}}, {9, {9}}}));
}

TEST(StemAndLeaf, ValuesLandOnTheirOwnDigitsDespiteBinaryFractions) {
    // 0.47 / 0.01 and 0.7 / 0.1 fall just short of 47 and 7 in binary; a quotient within a few
    // ulps of a whole number is taken as that number, so 0.47 is stem 4 leaf 7 and 0.7 is stem 7
    // leaf 0.
    const auto p = StemAndLeaf::plot(V{0.47, 0.7, 0.29, 0.58, 0.9});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->rows, (Rows{{2, {9}}, {3, {}}, {4, {7}}, {5, {8}}, {6, {}}, {7, {0}}, {8, {}}, {9, {0}}}));
    const auto q = StemAndLeaf::plot(V{1.1, 2.3, 3.6, 5.7});  // 5.7 / 0.1 = 56.99999999999999
    EXPECT_EQ(q->rows, (Rows{{1, {1}}, {2, {3}}, {3, {6}}, {4, {}}, {5, {7}}}));
}

TEST(StemAndLeaf, LeavesAscendWhateverTheInputOrder) {
    EXPECT_EQ(StemAndLeaf::plot(V{19, 11, 15, 13, 20})->rows, (Rows{{1, {1, 3, 5, 9}}, {2, {0}}}));
}

TEST(StemAndLeaf, NoPlotWithoutTwoDistinctFiniteValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(StemAndLeaf::plot(V{}));
    EXPECT_FALSE(StemAndLeaf::plot(V{5}));
    EXPECT_FALSE(StemAndLeaf::plot(V{5, nan, inf, -inf}));
    EXPECT_FALSE(StemAndLeaf::plot(V{3, 3}));
    EXPECT_FALSE(StemAndLeaf::plot(std::vector<std::optional<double>>{std::nullopt, 1.0}));
    const auto p = StemAndLeaf::plot(std::vector<std::optional<double>>{12.0, std::nullopt, nan, 15.0});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->n, 2u);
}

TEST(StemAndLeaf, DataSpanningZeroWidensTheUnit) {
    // m = 95 gives 10, but -95..95 spans 19 stems of 10, so the unit widens to 100.
    const auto p = StemAndLeaf::plot(V{-95, -20, 0, 35, 95});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->stemUnit, 100.0);
    EXPECT_EQ(p->leafUnit, 10.0);
    EXPECT_EQ(p->n, 5u);
    // Cut to whole tens: -95 and -20 lie in row -1 (digits 9 and 2 of their magnitudes), 35 and
    // 95 in row 0 (digits 3 and 9).
    EXPECT_EQ(p->rows, (Rows{{-1, {2, 9}}, {0, {0, 3, 9}}}));
}

TEST(StemAndLeaf, NegativeValuesUseTheDigitsOfTheirMagnitude) {
    const auto p = StemAndLeaf::plot(V{-1.3, -0.3, 0.4, 1.8});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->stemUnit, 1.0);
    // Rows from floor(-1.3) = -2 to floor(1.8) = 1. Negative row s holds [s, s + 1).
    EXPECT_EQ(p->rows, (Rows{{-2, {3}}, {-1, {3}}, {0, {4}}, {1, {8}}}));
    EXPECT_EQ(p->n, 4u);
    // A value on a whole stem opens that stem's row; just below it lies in the row beneath.
    EXPECT_EQ(StemAndLeaf::plot(V{-2, -1.99, 1})->rows, (Rows{{-2, {0, 9}}, {-1, {}}, {0, {}}, {1, {0}}}));
}

TEST(StemAndLeaf, ExtremeMagnitudesStayBounded) {
    const double big = std::numeric_limits<double>::max();
    const auto p = StemAndLeaf::plot(V{-big, big});
    ASSERT_TRUE(p);
    EXPECT_LE(p->rows.size(), 20u);
    const auto tiny = StemAndLeaf::plot(V{0.0, 5e-324});
    if (tiny) {
        EXPECT_LE(tiny->rows.size(), 20u);
    }
}

}  // namespace
}  // namespace zentra
