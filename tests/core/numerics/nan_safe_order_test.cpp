/*
 * Checks ordering helpers that give NaN a fixed place behind the numbers, or drop it. NaN is
 * neither less than, greater than nor equal to anything, so plain < breaks the ordering that
 * std::sort requires. The comparators come first, then sorts, index orders and ranks, where ties
 * and NaNs must also keep their input order.
 */
#include "core/numerics/nan_safe_order.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace zentra {
namespace {

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(NanSafeOrder, SortPutsNanAfterEveryNumberIncludingInfinity) {
    // Many NaNs scattered through a range long enough for introsort's partitioning to matter.
    std::vector<double> v;
    // Multiples of 7 from 0 to 196 become NaN, which makes the 29 counted at the end. The other
    // values are whole numbers from -50 to 50, with repeats.
    for (int i = 0; i < 200; ++i) v.push_back(i % 7 == 0 ? kNan : static_cast<double>((i * 37) % 101) - 50.0);
    v.push_back(kInf);
    v.push_back(-kInf);
    sortNanLast(v);
    std::size_t firstNan = 0;
    while (firstNan < v.size() && !std::isnan(v[firstNan])) ++firstNan;
    EXPECT_EQ(v[0], -kInf);
    // The two infinities ensure that a number precedes the first NaN, so this index is valid.
    EXPECT_EQ(v[firstNan - 1], kInf);
    for (std::size_t i = 1; i < firstNan; ++i) EXPECT_LE(v[i - 1], v[i]);
    for (std::size_t i = firstNan; i < v.size(); ++i) EXPECT_TRUE(std::isnan(v[i]));
    EXPECT_EQ(v.size() - firstNan, 29u);
}

TEST(NanSafeOrder, ComparatorIsAStrictWeakOrder) {
    const std::vector<double> xs = {kNan, -kInf, -1.0, -0.0, 0.0, 2.5, kInf};
    for (double a : xs) {
        // No value may come before itself, NaN included, and no two values may each come before
        // the other.
        EXPECT_FALSE(nanLastLess(a, a));
        EXPECT_FALSE(nanLastGreater(a, a));
        for (double b : xs) EXPECT_FALSE(nanLastLess(a, b) && nanLastLess(b, a));
    }
    EXPECT_TRUE(nanLastLess(kInf, kNan));
    // Descending order is not the mirror of ascending order: NaN stays last in both.
    EXPECT_TRUE(nanLastGreater(-kInf, kNan));
    EXPECT_TRUE(nanLastGreater(3.0, 2.0));
}

TEST(NanSafeOrder, SortedWithoutNanDropsNan) {
    EXPECT_EQ(sortedWithoutNan({3.0, kNan, 1.0, kNan, 2.0}), (std::vector<double>{1.0, 2.0, 3.0}));
    EXPECT_TRUE(sortedWithoutNan({kNan, kNan}).empty());
}

TEST(NanSafeOrder, OrderIsStableAndNanLast) {
    // The result holds input positions, not values. Both 2.0 entries stay as 0 then 3, and both
    // NaNs as 1 then 4.
    EXPECT_EQ(orderNanLast({2.0, kNan, 1.0, 2.0, kNan, 0.5}),
              (std::vector<std::size_t>{5, 2, 0, 3, 1, 4}));
}

TEST(NanSafeOrder, MidRanksShareTiesAndSkipNan) {
    // R: rank(c(10, 20, 20, 5, 30)) = 2.0 3.5 3.5 1.0 5.0 (ties.method = "average")
    const std::vector<double> r = midRanks({10.0, 20.0, kNan, 20.0, 5.0, 30.0});
    // Sorted, the numbers are 5, 10, 20, 20, 30. The two 20s share places 3 and 4, hence 3.5. NaN
    // keeps its slot in the output but takes no rank, so 30 gets 5 and not 6.
    EXPECT_DOUBLE_EQ(r[0], 2.0);
    EXPECT_DOUBLE_EQ(r[1], 3.5);
    EXPECT_TRUE(std::isnan(r[2]));
    EXPECT_DOUBLE_EQ(r[3], 3.5);
    EXPECT_DOUBLE_EQ(r[4], 1.0);
    EXPECT_DOUBLE_EQ(r[5], 5.0);
}

TEST(NanSafeOrder, StableSortByKeyKeepsInputOrderOfTies) {
    std::vector<std::pair<std::string, double>> items = {{"a", 2.0}, {"b", kNan}, {"c", 1.0}, {"d", 2.0}};
    stableSortByKeyNanLast(items, [](const auto& p) { return p.second; });
    EXPECT_EQ(items[0].first, "c");
    EXPECT_EQ(items[1].first, "a");
    EXPECT_EQ(items[2].first, "d");
    EXPECT_EQ(items[3].first, "b");
}

}  // namespace
}  // namespace zentra
