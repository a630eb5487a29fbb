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

TEST(StemAndLeaf, ValuesLandOnTheirOwnDigitsDespiteBinaryFractions) {
    // 0.47 / 0.01 and 0.7 / 0.1 fall just short of 47 and 7 in binary; each value's count of
    // leaf units is rounded once, so 0.47 is stem 4 leaf 7 and 0.7 is stem 7 leaf 0.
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
    // Rounded to whole tens: -95 is -100 (stem -1, digit 0), -20 is digit 2 of a negative row,
    // 35 rounds to 40 and 95 to 100, which needs stem 1.
    EXPECT_EQ(p->rows, (Rows{{-1, {0, 2}}, {0, {0, 4}}, {1, {0}}}));
}

TEST(StemAndLeaf, NegativeValuesUseTheDigitsOfTheirMagnitude) {
    const auto p = StemAndLeaf::plot(V{-1.3, -0.3, 0.4, 1.8});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->stemUnit, 1.0);
    // Rows from floor(-1.3) = -2 to floor(1.8) = 1. Negative row s holds [s, s + 1).
    EXPECT_EQ(p->rows, (Rows{{-2, {3}}, {-1, {3}}, {0, {4}}, {1, {8}}}));
    EXPECT_EQ(p->n, 4u);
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
