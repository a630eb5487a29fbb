/*
 * Checks agglomerative clustering three ways: against merge trees worked by hand, against a plain
 * full-scan search written here, and against stored results of R's hclust. In the trees compared,
 * cases are numbered 0 to n - 1 and the cluster made by merge step t (from 0) gets n + t, so a
 * merge can name an earlier one. Cutting a tree into k groups replays its first n - k merges. The
 * remaining tests cover input that gives no result, cautions for very small data, the memory
 * limit, rows that are left out and cancellation.
 */
#include "core/latent/hierarchical_clustering.h"

#include "tests/core/latent/data_reduction_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace zentra {
namespace {

using reduction_test::readReductionCsv;
using reduction_test::reductionReference;

using Merges = std::vector<HierarchicalMerge>;

// The merge loop exactly as the method states it: a full scan of the active list before every
// merge, the first strictly smallest pair winning. The engine's faster search must agree with it.
Merges hierarchicalByFullScan(const std::vector<std::vector<double>>& rows, HierarchicalLinkage linkage) {
    const std::size_t n = rows.size();
    // Both dimensions are 2n because merged clusters get rows of their own after the cases: n - 1
    // merges use numbers n to 2n - 2. No row is reused, so distances of clusters already merged
    // stay in the matrix but are no longer read.
    std::vector<std::vector<double>> d(2 * n, std::vector<double>(2 * n, 0.0));
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            double sum = 0;
            for (std::size_t c = 0; c < rows[i].size(); ++c) sum += (rows[i][c] - rows[j][c]) * (rows[i][c] - rows[j][c]);
            // Ward works on squared distances because its update formula below is stated for them;
            // the root is taken only when a height is recorded. Cases at 0 and 3 start at 9 under
            // ward and at 3 under the other linkages.
            d[i][j] = linkage == HierarchicalLinkage::ward ? sum : std::sqrt(sum);
        }
    }
    // The active list holds cluster numbers in ascending order, and stays so because each new
    // cluster has the highest number so far and goes to the end. This fixes the scan order, and
    // with it the winner of a tie, and makes a smaller than b in each merge.
    std::vector<std::size_t> active(n);
    std::vector<double> size(2 * n, 1.0);
    for (std::size_t i = 0; i < n; ++i) active[i] = i;
    std::size_t next = n;
    Merges merges;
    while (active.size() >= 2) {
        double best = std::numeric_limits<double>::max();
        std::size_t bi = 0, bj = 1;
        for (std::size_t i = 0; i < active.size(); ++i) {
            for (std::size_t j = i + 1; j < active.size(); ++j) {
                // The strict comparison keeps the first pair met when distances are equal. With <=
                // the last one would win and tied data would give another tree.
                if (d[active[i]][active[j]] < best) {
                    best = d[active[i]][active[j]];
                    bi = i;
                    bj = j;
                }
            }
        }
        const std::size_t a = active[bi], b = active[bj];
        const double dab = d[a][b];
        // A negative squared distance, which rounding could produce, would turn the height into
        // NaN, so it is recorded as 0. The update below still uses dab itself, not the adjusted
        // height.
        const double height = linkage == HierarchicalLinkage::ward ? (dab >= 0 ? std::sqrt(dab) : 0.0) : dab;
        merges.push_back({static_cast<std::int64_t>(a), static_cast<std::int64_t>(b), height,
                          static_cast<std::int64_t>(size[a] + size[b])});
        // Distances from the new cluster to the remaining ones come from the old distances and the
        // cluster sizes alone, without going back to the rows. This has to run before a and b
        // leave the active list and before the new number joins it.
        for (const std::size_t k : active) {
            if (k == a || k == b) continue;
            const double da = d[k][a], db = d[k][b], na = size[a], nb = size[b], nk = size[k];
            double v = 0;
            switch (linkage) {
                case HierarchicalLinkage::single: v = db < da ? db : da; break;
                case HierarchicalLinkage::complete: v = da <= db ? db : da; break;
                case HierarchicalLinkage::average: v = (na * da + nb * db) / (na + nb); break;
                // For cases 0, 1, 3, 7, merging 0 and 1 has dab = 1; the case at 3 has da = 9 and
                // db = 4, giving (2 * 9 + 2 * 4 - 1) / 3 = 25/3, the square of the second ward
                // height in the toy test. Merges are later compared exactly, so regrouping this
                // arithmetic could change a last bit and fail the tied-data test.
                case HierarchicalLinkage::ward: v = ((na + nk) * da + (nb + nk) * db - nk * dab) / (na + nb + nk); break;
            }
            d[k][next] = d[next][k] = v;
        }
        size[next] = size[a] + size[b];
        // bj is greater than bi, so it is erased first; erasing bi first would shift the later
        // entries and bj would then remove the wrong cluster.
        active.erase(active.begin() + static_cast<std::ptrdiff_t>(bj));
        active.erase(active.begin() + static_cast<std::ptrdiff_t>(bi));
        active.push_back(next++);
    }
    return merges;
}

// Four cases at 0, 1, 3 and 7: the same pairs under every linkage, heights by hand (ward: the
// square root of twice the increase of the within-cluster sum of squares, e.g. sqrt(2 * 25/6)).
TEST(ClusterAnalysisHierarchical, FourPointToyForEveryLinkage) {
    const std::vector<std::vector<double>> rows{{0}, {1}, {3}, {7}};
    struct Case {
        HierarchicalLinkage linkage;
        double h1, h2, h3;
    };
    // The third average height shows the weighting by size: the case at 7 is 4 from the case at 3
    // and 6.5 on average from {0, 1}, so (1 * 4 + 2 * 6.5) / 3 = 17/3. An unweighted mean would
    // give 5.25.
    const std::vector<Case> cases{{HierarchicalLinkage::single, 1, 2, 4},
                                  {HierarchicalLinkage::complete, 1, 3, 7},
                                  {HierarchicalLinkage::average, 1, 2.5, 17.0 / 3},
                                  {HierarchicalLinkage::ward, 1, std::sqrt(25.0 / 3), std::sqrt(289.0 / 6)}};
    for (const auto& c : cases) {
        const auto result = ClusterAnalysis::hierarchical(rows, c.linkage, false);
        ASSERT_TRUE(result);
        ASSERT_EQ(result->merges.size(), 3u);
        // Cluster 4 is {0, 1} and cluster 5 adds the case at 3. The lower number comes first in
        // each pair, so the second merge reads 2, 4 although 4 is the larger cluster.
        const Merges expected{{0, 1, c.h1, 2}, {2, 4, c.h2, 3}, {3, 5, c.h3, 4}};
        for (std::size_t t = 0; t < 3; ++t) {
            EXPECT_EQ(result->merges[t].clusterA, expected[t].clusterA) << rawValue(c.linkage);
            EXPECT_EQ(result->merges[t].clusterB, expected[t].clusterB) << rawValue(c.linkage);
            EXPECT_NEAR(result->merges[t].height, expected[t].height, 1e-12) << rawValue(c.linkage);
            EXPECT_EQ(result->merges[t].size, expected[t].size);
        }
        // Two groups means stopping before the last merge, which leaves the case at 7 alone.
        EXPECT_EQ(result->cut(2), (std::vector<std::int64_t>{0, 0, 0, 1}));
        EXPECT_EQ(result->readiness.status, AnalysisReadinessStatus::ready);
        EXPECT_EQ(result->readiness.minimumRequired, "at least 2 cases to form a merge tree");
    }
    // To four decimals as quoted: 2.8868 and 6.9402.
    const auto ward = ClusterAnalysis::hierarchical(rows, HierarchicalLinkage::ward, false);
    EXPECT_NEAR(ward->merges[1].height, 2.8868, 5e-5);
    EXPECT_NEAR(ward->merges[2].height, 6.9402, 5e-5);
}

// The pairs 0-1 and 1-2 are both at distance 1 and the first one scanned must win. Complete
// linkage then puts the case at 2 at max(2, 1) = 2 from the new cluster 3, hence the second
// height.
TEST(ClusterAnalysisHierarchical, EqualDissimilaritiesGoToThePairMetFirst) {
    const auto result = ClusterAnalysis::hierarchical({{0}, {1}, {2}}, HierarchicalLinkage::complete, false);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->merges, (Merges{{0, 1, 1, 2}, {2, 3, 2, 3}}));
}

// Integer grids with repeated points, where most dissimilarities tie: the engine's search gives
// the full scan's merges, in order, bit for bit.
TEST(ClusterAnalysisHierarchical, TiedDataGiveTheFullScansMerges) {
    std::vector<std::vector<std::vector<double>>> sets;
    std::vector<std::vector<double>> grid, line, duplicates;
    // The small moduli force repeats: 12 distinct points in 40 rows here, 13 values in 30 rows for
    // the line, and 4 points in 25 rows for the duplicates. Many merges therefore happen at height
    // 0, where only the tie rule decides the order.
    for (int i = 0; i < 40; ++i) grid.push_back({static_cast<double>(i % 4), static_cast<double>((i * 7) % 3)});
    for (int i = 0; i < 30; ++i) line.push_back({static_cast<double>((i * 11) % 13)});
    for (int i = 0; i < 25; ++i) duplicates.push_back({static_cast<double>(i % 2), 1.0, static_cast<double>((i / 5) % 2)});
    sets = {grid, line, duplicates};
    for (const auto& rows : sets) {
        for (const auto linkage : allHierarchicalLinkages) {
            const auto result = ClusterAnalysis::hierarchical(rows, linkage, false);
            ASSERT_TRUE(result);
            EXPECT_EQ(result->merges, hierarchicalByFullScan(rows, linkage)) << rawValue(linkage) << " " << rows.size();
        }
    }
}

// hclust(dist(scale(USArrests)), method) with cutree(h, 2:6) (tools/data_reduction_reference.R).
// R writes a case as -(index + 1) and the cluster of merge step s as s; the engine numbers them
// index and n + s - 1.
TEST(ClusterAnalysisHierarchical, MatchesHclustOnUSArrests) {
    const auto rows = readReductionCsv("latent/usarrests.csv").rows({"Murder", "Assault", "UrbanPop", "Rape"});
    const std::int64_t n = 50;
    // With 50 cases, R's -1 becomes case 0 and its 1, the first merge, becomes cluster 50.
    const auto clusterFromR = [&](std::int64_t code) { return code < 0 ? -code - 1 : n + code - 1; };
    for (const auto& [name, ref] : reductionReference()["hclust"].items()) {
        const auto linkage = hierarchicalLinkageFromRawValue(name);
        ASSERT_TRUE(linkage) << name;
        const auto result = ClusterAnalysis::hierarchical(rows, *linkage, true);
        ASSERT_TRUE(result);
        ASSERT_EQ(result->merges.size(), 49u);
        const auto heights = ref["height"].get<std::vector<double>>();
        for (std::size_t t = 0; t < 49; ++t) {
            const auto pair = ref["merge"][t].get<std::vector<std::int64_t>>();
            // R's order within a pair need not be ascending in the engine's numbering, so the pair
            // is sorted before comparing; the order of the merges themselves must match as it
            // stands.
            const auto a = clusterFromR(pair[0]), b = clusterFromR(pair[1]);
            EXPECT_EQ(result->merges[t].clusterA, std::min(a, b)) << name << " merge " << t;
            EXPECT_EQ(result->merges[t].clusterB, std::max(a, b)) << name << " merge " << t;
            EXPECT_NEAR(result->merges[t].height, heights[t], 1e-12) << name << " merge " << t;
        }
        for (std::int64_t k = 2; k <= 6; ++k) {
            // The first stored cut is for k = 2, hence k - 2. Labels are compared without any
            // matching up, so the numbering of the groups is tested as well as their membership.
            EXPECT_EQ(result->cut(k), ref["cuts"][k - 2].get<std::vector<std::int64_t>>()) << name << " k " << k;
        }
    }
}

// A single case is still a result, with an empty tree and a caution, and two cases give one merge
// with the same caution. No rows, rows without columns and rows of unequal length give no result
// at all.
TEST(ClusterAnalysisHierarchical, FewCasesAndBadArguments) {
    const auto one = ClusterAnalysis::hierarchical({{4, 2}}, HierarchicalLinkage::average, false);
    ASSERT_TRUE(one);
    EXPECT_TRUE(one->merges.empty());
    EXPECT_EQ(one->caseCount, 1);
    EXPECT_EQ(one->readiness.status, AnalysisReadinessStatus::caution);
    EXPECT_EQ(one->readiness.issues.at(0).message, "Only 1 case(s) are available; a dendrogram is degenerate below 3 cases.");
    const auto two = ClusterAnalysis::hierarchical({{4, 2}, {1, 1}}, HierarchicalLinkage::single, false);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->merges.size(), 1u);
    EXPECT_EQ(two->readiness.issues.at(0).message, "Only 2 case(s) are available; a dendrogram is degenerate below 3 cases.");
    EXPECT_FALSE(ClusterAnalysis::hierarchical({}, HierarchicalLinkage::ward, false));
    EXPECT_FALSE(ClusterAnalysis::hierarchical({{}}, HierarchicalLinkage::ward, false));
    EXPECT_FALSE(ClusterAnalysis::hierarchical({{1, 2}, {3}}, HierarchicalLinkage::ward, false));
    EXPECT_FALSE(hierarchicalLinkageFromRawValue("Ward"));
    EXPECT_EQ(hierarchicalLinkageFromRawValue("average"), HierarchicalLinkage::average);
}

TEST(ClusterAnalysisHierarchical, CutTreeBoundsAndInconsistentMerges) {
    // This is the single linkage tree of the four-point toy. For four cases k may run from 1 to 4:
    // k = 4 applies no merge, k = 3 applies the first, and k = 1 needs all three.
    const Merges tree{{0, 1, 1, 2}, {2, 4, 2, 3}, {3, 5, 4, 4}};
    EXPECT_FALSE(ClusterAnalysis::cutTree(tree, 4, 0));
    EXPECT_FALSE(ClusterAnalysis::cutTree(tree, 4, 5));
    EXPECT_EQ(ClusterAnalysis::cutTree(tree, 4, 1), (std::vector<std::int64_t>{0, 0, 0, 0}));
    EXPECT_EQ(ClusterAnalysis::cutTree(tree, 4, 4), (std::vector<std::int64_t>{0, 1, 2, 3}));
    EXPECT_EQ(ClusterAnalysis::cutTree(tree, 4, 3), (std::vector<std::int64_t>{0, 0, 1, 2}));
    const std::vector<Merges> inconsistent{
        {{0, 1, 1, 2}},                                  // too few merges for k = 1
        {{0, 1, 1, 2}, {2, 5, 2, 3}, {3, 5, 4, 4}},      // cluster 5 before it exists
        {{0, 1, 1, 2}, {1, 2, 2, 3}, {3, 5, 4, 4}},      // case 1 merged twice
        {{0, 0, 1, 2}, {2, 4, 2, 3}, {3, 5, 4, 4}},      // a case with itself
        {{0, 1, 1, 2}, {2, 4, 2, 3}, {-1, 5, 4, 4}},     // negative number
    };
    // Cutting at k = 1 makes all the merges necessary, so a bad entry at any step has to be
    // noticed. At step t (from 0) a valid number lies in 0 to 3 + t and has not been merged
    // before.
    for (const auto& merges : inconsistent) EXPECT_FALSE(ClusterAnalysis::cutTree(merges, 4, 1));
}

// The dissimilarity matrix of 1000 cases needs about 4 MB; with 1 KB available the run is
// refused before anything is allocated.
TEST(ClusterAnalysisHierarchical, RefusesWhenTheMatrixWouldNotFitInMemory) {
    std::vector<std::vector<double>> rows;
    for (int i = 0; i < 1000; ++i) rows.push_back({std::sin(i * 0.1), std::cos(i * 0.37)});
    // One 8-byte value for each of the 1000 * 999 / 2 = 499500 pairs, plus 64000 bytes, is 4060000
    // bytes; the message below rounds that to 4.1 MB in decimal units.
    EXPECT_EQ(ClusterAnalysis::hierarchicalMemoryNeeded(1000), 499500u * 8u + 64000u);
    const auto refused = ClusterAnalysis::hierarchical(rows, HierarchicalLinkage::ward, false, 1000);
    // A refusal for memory is a result with blocked status and a message, unlike bad arguments or
    // cancellation, which give no result.
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->merges.empty());
    EXPECT_EQ(refused->caseCount, 1000);
    EXPECT_EQ(refused->readiness.status, AnalysisReadinessStatus::blocked);
    ASSERT_EQ(refused->readiness.issues.size(), 1u);
    EXPECT_EQ(refused->readiness.issues[0].message,
              "Hierarchical clustering of 1000 cases needs about 4.1 MB of memory, but only 1 KB is available; "
              "cluster fewer cases or use k-means.");
    // The byte count for this many cases does not fit in 64 bits. It must stop at the maximum,
    // since a wrapped value could look small enough to pass the memory check.
    EXPECT_EQ(ClusterAnalysis::hierarchicalMemoryNeeded(std::numeric_limits<std::int64_t>::max()),
              std::numeric_limits<std::uint64_t>::max());
    const auto enough = ClusterAnalysis::hierarchical(rows, HierarchicalLinkage::ward, false, 5'000'000);
    ASSERT_TRUE(enough);
    EXPECT_EQ(enough->merges.size(), 999u);
}

TEST(ClusterAnalysisHierarchical, NonFiniteRowsAreLeftOutAndStandardizingDropsConstantColumns) {
    const double inf = std::numeric_limits<double>::infinity();
    const auto result = ClusterAnalysis::hierarchical({{0, 1}, {inf, 1}, {1, 1}, {3, 1}, {7, 1}},
                                                      HierarchicalLinkage::single, false);
    ASSERT_TRUE(result);
    // rowsUsed holds input row numbers, whereas the merges number the kept rows from 0. Case 1 of
    // the tree is thus input row 2, and the first merged cluster is 4, not 5.
    EXPECT_EQ(result->rowsUsed, (std::vector<std::int64_t>{0, 2, 3, 4}));
    EXPECT_EQ(result->caseCount, 4);
    EXPECT_EQ(result->readiness.totalRows, 5);
    EXPECT_EQ(result->merges, (Merges{{0, 1, 1, 2}, {2, 4, 2, 3}, {3, 5, 4, 4}}));
    // The constant second column standardizes to zeros and changes no distance.
    const auto withConstant = ClusterAnalysis::hierarchical({{0, 9}, {1, 9}, {3, 9}, {7, 9}}, HierarchicalLinkage::average, true);
    const auto without = ClusterAnalysis::hierarchical({{0}, {1}, {3}, {7}}, HierarchicalLinkage::average, true);
    ASSERT_TRUE(withConstant && without);
    EXPECT_EQ(withConstant->merges, without->merges);
    auto cancel = std::make_shared<std::atomic<bool>>(true);
    EXPECT_FALSE(ClusterAnalysis::hierarchical({{0}, {1}, {3}}, HierarchicalLinkage::ward, false, cancel));
}

}  // namespace
}  // namespace zentra
