/*
 * Checks RankStatistics on small hand-worked inputs: tied values share the average of the
 * positions they span, and the tie helpers report how large those groups are. Each expected rank
 * sits at its value's input index, not in sorted order.
 */
#include "core/describe/ranking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace zentra;

TEST(RankStatistics, AverageRanksShareTiesAndKeepInputOrder) {
    struct Case {
        std::vector<double> values;
        std::vector<double> ranks;
    };
    const std::vector<Case> cases{
        {{}, {}},
        {{3, 1, 2}, {3, 1, 2}},
        {{5, 5, 5}, {2, 2, 2}},
        {{10, 20, 20, 30}, {1, 2.5, 2.5, 4}},
        {{2, -1, 2, -1, 7, 2}, {4, 1.5, 4, 1.5, 6, 4}},
        {{-0.0, 0.0}, {1.5, 1.5}},  // equal values, whatever their sign bit
    };
    for (const Case& c : cases) EXPECT_EQ(RankStatistics::averageRanks(c.values), c.ranks);
}

TEST(RankStatistics, NanNeitherCrashesNorTakesARank) {
    // With the NaN set aside, 1 takes rank 1 and the two 3s share (2 + 3) / 2 = 2.5.
    const auto ranks = RankStatistics::averageRanks({3, std::nan(""), 1, 3});
    ASSERT_EQ(ranks.size(), 4u);
    EXPECT_EQ(ranks[0], 2.5);
    EXPECT_TRUE(std::isnan(ranks[1]));
    EXPECT_EQ(ranks[2], 1);
    EXPECT_EQ(ranks[3], 2.5);
}

TEST(RankStatistics, TieTermAndGroupSizes) {
    const std::vector<double> values{1, 1, 2, 2, 2};
    EXPECT_EQ(RankStatistics::tieTerm(values), 4.0);  // 1 + 3 tied pairs
    auto sizes = RankStatistics::tieGroupSizes(values);
    // Sorting first keeps the test independent of the order in which groups are returned.
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<double>{2, 3}));

    EXPECT_EQ(RankStatistics::tieTerm({4, 1, 9}), 0.0);
    EXPECT_EQ(RankStatistics::tieGroupSizes({4, 1, 9}), (std::vector<double>{1, 1, 1}));
    EXPECT_EQ(RankStatistics::tieTerm({}), 0.0);
    EXPECT_TRUE(RankStatistics::tieGroupSizes({}).empty());
}
