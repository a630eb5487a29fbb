#pragma once

// Agglomerative hierarchical clustering of rows of numbers with Ward, complete, average or single
// linkage, and the cut of the merge tree into k clusters. The closest pair is the first pair with
// the smallest dissimilarity in the order (earlier cluster, later cluster), clusters ordered by
// number; merged clusters are numbered n, n + 1, ... in merge order.
//
// All pairwise dissimilarities are held at once, so memory grows with the square of the cases;
// a run whose matrix would not fit in the memory available is refused with a blocked result.
// A row holding a value that is not finite counts as missing and is left out (`rowsUsed`).

#include "core/latent/k_means_clustering.h"
#include "core/model/analysis_readiness.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zentra {

enum class HierarchicalLinkage { ward, complete, average, single };

inline constexpr std::array<HierarchicalLinkage, 4> allHierarchicalLinkages{
    HierarchicalLinkage::ward, HierarchicalLinkage::complete, HierarchicalLinkage::average,
    HierarchicalLinkage::single};

std::string_view rawValue(HierarchicalLinkage linkage);
// Any text other than the four raw values gives nothing.
std::optional<HierarchicalLinkage> hierarchicalLinkageFromRawValue(std::string_view text);

struct HierarchicalMerge {
    std::int64_t clusterA = 0;
    std::int64_t clusterB = 0;
    double height = 0.0;  // in distance units for every linkage
    std::int64_t size = 0;

    bool operator==(const HierarchicalMerge&) const = default;
};

struct HierarchicalResult {
    std::vector<HierarchicalMerge> merges;  // empty when blocked
    std::int64_t caseCount = 0;
    HierarchicalLinkage linkage = HierarchicalLinkage::ward;
    bool standardized = false;
    AnalysisReadiness readiness;
    std::vector<std::int64_t> rowsUsed;  // index of each clustered row among the rows passed

    // The same as ClusterAnalysis::cutTree(merges, caseCount, k).
    std::optional<std::vector<std::int64_t>> cut(std::int64_t k) const;

    bool operator==(const HierarchicalResult&) const = default;
};

namespace ClusterAnalysis {

// Bytes a run on n cases holds at its peak (the dissimilarities and the per-cluster lists).
std::uint64_t hierarchicalMemoryNeeded(std::int64_t n);

// Nothing when there are no rows, the first row is empty, a row's length differs from the
// first's, or `cancel` is set (read once per merge). availableBytes defaults to what the
// computer can give now; when the run needs more, the result is blocked.
std::optional<HierarchicalResult> hierarchical(const std::vector<std::vector<double>>& rows,
                                               HierarchicalLinkage linkage, bool standardize,
                                               const ClusterCancelFlag& cancel = nullptr);
std::optional<HierarchicalResult> hierarchical(const std::vector<std::vector<double>>& rows,
                                               HierarchicalLinkage linkage, bool standardize,
                                               std::uint64_t availableBytes, const ClusterCancelFlag& cancel = nullptr);

// One label per case, 0 to k - 1 in order of each cluster's first case. Nothing when k < 1,
// caseCount < k, or the merges are not a consistent tree prefix: fewer than caseCount - k of
// them, a cluster number that does not exist yet, or a cluster merged twice.
std::optional<std::vector<std::int64_t>> cutTree(const std::vector<HierarchicalMerge>& merges,
                                                 std::int64_t caseCount, std::int64_t k);

}  // namespace ClusterAnalysis

}  // namespace zentra
