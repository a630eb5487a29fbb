/*
 * Builds a merge tree over rows of numbers by joining the two closest clusters until one is left,
 * and cuts such a tree into flat groups. Rows are screened and optionally standardized by the
 * helpers shared with k-means, then a memory estimate decides whether the run starts or comes back
 * blocked. One triangular matrix is filled once and then rewritten in place as clusters merge,
 * while a cached nearest neighbour per slot spares a scan of all pairs at each step. The cut needs
 * just the recorded merges and the case count, so one tree can be cut at several values of k
 * without clustering again.
 */
#include "core/latent/hierarchical_clustering.h"

#include "core/import/import_file.h"
#include "core/model/text.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>
#include <numeric>
#include <string>

namespace zentra {

std::string_view rawValue(HierarchicalLinkage linkage) {
    switch (linkage) {
        case HierarchicalLinkage::ward: return "ward";
        case HierarchicalLinkage::complete: return "complete";
        case HierarchicalLinkage::average: return "average";
        case HierarchicalLinkage::single: return "single";
    }
    // Reached only by a value outside the four enumerators, which then reads as Ward.
    return "ward";
}

// Compares against rawValue of each listed linkage, so the match is exact and case-sensitive. A
// new linkage has to be added both to the switch above and to allHierarchicalLinkages, or its text
// will not be found here.
std::optional<HierarchicalLinkage> hierarchicalLinkageFromRawValue(std::string_view text) {
    for (const auto linkage : allHierarchicalLinkages) {
        if (rawValue(linkage) == text) return linkage;
    }
    return std::nullopt;
}

std::optional<std::vector<std::int64_t>> HierarchicalResult::cut(std::int64_t k) const {
    return ClusterAnalysis::cutTree(merges, caseCount, k);
}

namespace ClusterAnalysis {

namespace {

// Serves both as the start value of a minimum search and as the distance of a slot without a
// neighbour. Comparisons against it are strict, so an overflowed, infinite dissimilarity is never
// picked as a nearest one.
constexpr double kLargestDissimilarity = std::numeric_limits<double>::max();
constexpr std::int64_t kNoHierarchicalSlot = -1;

// Two cases still give a valid tree of one merge, but they get the caution as well, since the
// threshold is 3.
AnalysisReadiness hierarchicalReadiness(std::int64_t totalRows, std::int64_t n) {
    AnalysisReadiness readiness;
    readiness.minimumRequired = "at least 2 cases to form a merge tree";
    readiness.totalRows = totalRows;
    readiness.validCases = n;
    if (n < 3) {
        readiness.status = AnalysisReadinessStatus::caution;
        readiness.issues.push_back({AnalysisReadinessStatus::caution,
                                    "Only " + Text::formatInteger(n) +
                                        " case(s) are available; a dendrogram is degenerate below 3 cases."});
    }
    return readiness;
}

// Replaces the issues gathered so far, so a blocked result carries this one message. The other
// fields, such as rowsUsed and the linkage, are kept for the caller.
HierarchicalResult hierarchicalRefused(HierarchicalResult result, std::uint64_t needed, std::uint64_t available) {
    result.readiness.status = AnalysisReadinessStatus::blocked;
    result.readiness.issues = {
        {AnalysisReadinessStatus::blocked,
         "Hierarchical clustering of " + Text::formatInteger(result.caseCount) + " cases needs about " +
             byteCountText(needed) + " of memory, but only " + byteCountText(available) +
             " is available; cluster fewer cases or use k-means."}};
    return result;
}

// The pairwise dissimilarities of the clusters held in slots s != t (upper triangle, row-major).
class CondensedDissimilarities {
public:
    explicit CondensedDissimilarities(std::int64_t n)
        : n_(n), values_(static_cast<std::size_t>(n) * static_cast<std::size_t>(n - 1) / 2) {}
    // Swaps the slots when needed, so callers may pass them in either order, but equal slots have
    // no cell. With n = 4, row 0 fills cells 0 to 2 and row 1 starts at 1 * (8 - 1 - 1) / 2 = 3,
    // so the pair (1, 3) is cell 3 + 1 = 4. The halving is exact because s and 2n - s - 1 have
    // opposite parity.
    double& at(std::int64_t s, std::int64_t t) {
        if (s > t) std::swap(s, t);
        return values_[static_cast<std::size_t>(s) * static_cast<std::size_t>(2 * n_ - s - 1) / 2 +
                       static_cast<std::size_t>(t - s - 1)];
    }

private:
    std::int64_t n_;
    std::vector<double> values_;
};

}  // namespace

// Counts 8 bytes per pair and a flat 64 per case: 1000 cases have 499500 pairs, so 3996000 + 64000
// = 4060000 bytes. The sum is formed in floating point and capped at the largest 64-bit value,
// because the integer product could wrap to a small number and let a huge run through.
std::uint64_t hierarchicalMemoryNeeded(std::int64_t n) {
    if (n < 2) return static_cast<std::uint64_t>(std::max<std::int64_t>(n, 0)) * 64;
    const long double pairs = static_cast<long double>(n) * static_cast<long double>(n - 1) / 2.0L;
    const long double bytes = pairs * sizeof(double) + static_cast<long double>(n) * 64.0L;
    if (bytes >= static_cast<long double>(std::numeric_limits<std::uint64_t>::max())) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(bytes);
}

std::optional<HierarchicalResult> hierarchical(const std::vector<std::vector<double>>& rows,
                                               HierarchicalLinkage linkage, bool standardize,
                                               const ClusterCancelFlag& cancel) {
    return hierarchical(rows, linkage, standardize, availableMemory(), cancel);
}

std::optional<HierarchicalResult> hierarchical(const std::vector<std::vector<double>>& rows,
                                               HierarchicalLinkage linkage, bool standardize,
                                               std::uint64_t availableBytes, const ClusterCancelFlag& cancel) {
    auto prepared = finiteClusterRows(rows);
    if (!prepared) return std::nullopt;
    // Has to come before the dissimilarities are computed, so that each column weighs in on the
    // same scale.
    if (standardize) standardizeClusterRows(*prepared);
    const std::int64_t n = prepared->n;
    const std::int64_t p = prepared->p;
    const auto& x = prepared->data;

    HierarchicalResult result;
    result.caseCount = n;
    result.linkage = linkage;
    result.standardized = standardize;
    result.rowsUsed = prepared->rowsUsed;
    result.readiness = hierarchicalReadiness(prepared->totalRows, n);
    // With no pair to merge, the result goes back with an empty tree and the caution set above,
    // not as a blocked one.
    if (n < 2) return result;

    const std::uint64_t needed = hierarchicalMemoryNeeded(n);
    if (needed > availableBytes) return hierarchicalRefused(std::move(result), needed, availableBytes);

    try {
        CondensedDissimilarities d(n);
        for (std::int64_t i = 0; i < n; ++i) {
            for (std::int64_t j = i + 1; j < n; ++j) {
                double sum = 0.0;
                for (std::int64_t c = 0; c < p; ++c) {
                    const double diff = x[i * p + c] - x[j * p + c];
                    sum += diff * diff;
                }
                // Ward works on squared distances, since its update formula below is stated for
                // them; the other linkages store plain distances.
                d.at(i, j) = linkage == HierarchicalLinkage::ward ? sum : std::sqrt(sum);
            }
        }

        // Slot s holds cluster number clusterOf[s]; a merged cluster takes the slot of its A.
        // The active clusters in the order of their numbers are the active list, since a new
        // cluster always has the largest number.
        std::vector<std::int64_t> clusterOf(static_cast<std::size_t>(n));
        std::iota(clusterOf.begin(), clusterOf.end(), std::int64_t{0});
        std::vector<std::int64_t> sizeOf(static_cast<std::size_t>(n), 1);
        std::vector<std::int64_t> active(static_cast<std::size_t>(n));
        std::iota(active.begin(), active.end(), std::int64_t{0});

        // For every slot, the first closest cluster among those with a larger number: the pair
        // the full scan would meet first for that earlier cluster.
        std::vector<std::int64_t> nearest(static_cast<std::size_t>(n), kNoHierarchicalSlot);
        std::vector<double> nearestDistance(static_cast<std::size_t>(n), kLargestDissimilarity);
        // Looking only at larger cluster numbers means each pair is held once, by its earlier
        // cluster. The active list is in slot order, not number order, because a merged cluster
        // keeps an old slot, so ties are settled by comparing numbers explicitly.
        const auto findNearest = [&](std::int64_t s) {
            std::int64_t best = kNoHierarchicalSlot;
            double bestDistance = kLargestDissimilarity;
            for (const std::int64_t t : active) {
                if (clusterOf[t] <= clusterOf[s]) continue;
                const double value = d.at(s, t);
                if (value < bestDistance || (best != kNoHierarchicalSlot && value == bestDistance && clusterOf[t] < clusterOf[best])) {
                    best = t;
                    bestDistance = value;
                }
            }
            nearest[s] = best;
            nearestDistance[s] = bestDistance;
        };
        for (std::int64_t s = 0; s < n; ++s) findNearest(s);

        std::int64_t nextNumber = n;
        std::vector<std::int64_t> stale;
        result.merges.reserve(static_cast<std::size_t>(n - 1));
        while (active.size() >= 2) {
            // Relaxed order is enough, as nothing but the flag itself is read from the other
            // thread.
            if (cancel && cancel->load(std::memory_order_relaxed)) return std::nullopt;
            std::int64_t slotA = kNoHierarchicalSlot;
            // The smallest cached distance over all slots is the smallest over all pairs. On a tie
            // the lower cluster number wins, which gives the same pair as a full scan in number
            // order.
            for (const std::int64_t s : active) {
                if (nearest[s] == kNoHierarchicalSlot) continue;
                if (slotA == kNoHierarchicalSlot || nearestDistance[s] < nearestDistance[slotA] ||
                    (nearestDistance[s] == nearestDistance[slotA] && clusterOf[s] < clusterOf[slotA])) {
                    slotA = s;
                }
            }
            std::int64_t slotB = kNoHierarchicalSlot;
            if (slotA != kNoHierarchicalSlot) {
                slotB = nearest[slotA];
            } else {
                // No dissimilarity below the largest double: the first two clusters of the list.
                std::vector<std::int64_t> byNumber = active;
                std::partial_sort(byNumber.begin(), byNumber.begin() + 2, byNumber.end(),
                                  [&](std::int64_t a, std::int64_t b) { return clusterOf[a] < clusterOf[b]; });
                slotA = byNumber[0];
                slotB = byNumber[1];
            }
            const double dAB = d.at(slotA, slotB);
            const std::int64_t nA = sizeOf[slotA];
            const std::int64_t nB = sizeOf[slotB];
            double height = dAB;
            // Brings the squared value back to distance units. A value that rounding has pushed
            // below zero gives height 0 instead of NaN.
            if (linkage == HierarchicalLinkage::ward) height = (dAB >= 0) ? std::sqrt(dAB) : 0.0;
            // Recorded before slot A is renumbered below. clusterA is the smaller number, since a
            // cached neighbour has a larger number than its owner and the fallback pair is sorted.
            result.merges.push_back({clusterOf[slotA], clusterOf[slotB], height, nA + nB});

            // Takes B out of the active list only; its matrix cells stay and are still read for dB
            // below.
            active.erase(std::find(active.begin(), active.end(), slotB));
            stale.clear();
            for (const std::int64_t k : active) {
                if (k == slotA) continue;
                const double dA = d.at(k, slotA);
                const double dB = d.at(k, slotB);
                const auto nK = static_cast<double>(sizeOf[k]);
                double merged = 0.0;
                // Derives the distance from cluster k to the merged cluster from the three old
                // distances and the sizes, without going back to the rows. For the average, sizes
                // 3 and 1 at distances 2 and 6 give (6 + 6) / 4 = 3.
                switch (linkage) {
                    case HierarchicalLinkage::single: merged = dB < dA ? dB : dA; break;
                    case HierarchicalLinkage::complete: merged = dA <= dB ? dB : dA; break;
                    case HierarchicalLinkage::average:
                        merged = (static_cast<double>(nA) * dA + static_cast<double>(nB) * dB) /
                                 static_cast<double>(nA + nB);
                        break;
                    case HierarchicalLinkage::ward:
                        // For points 0, 2 and 6 on a line, joining the first two (dAB = 4) puts
                        // the third at (2 * 36 + 2 * 16 - 4) / 3 = 33.33, which is later reported
                        // as height 5.77.
                        merged = ((static_cast<double>(nA) + nK) * dA + (static_cast<double>(nB) + nK) * dB -
                                  nK * dAB) /
                                 (static_cast<double>(nA + nB) + nK);
                        break;
                }
                d.at(k, slotA) = merged;
                // A cached neighbour that was A or B no longer exists as such, so the slot needs a
                // new search. That search waits until slot A has its new number, because
                // findNearest filters by number.
                if (nearest[k] == slotA || nearest[k] == slotB) {
                    stale.push_back(k);
                } else if (merged < nearestDistance[k]) {
                    // The new cluster has the largest number, so an equal distance keeps the old.
                    nearest[k] = slotA;
                    nearestDistance[k] = merged;
                }
            }
            // With the largest number so far, the merged cluster has no later cluster to point at,
            // so its own neighbour is cleared; the other clusters hold the pairs with it.
            clusterOf[slotA] = nextNumber++;
            sizeOf[slotA] = nA + nB;
            nearest[slotA] = kNoHierarchicalSlot;
            nearestDistance[slotA] = kLargestDissimilarity;
            nearest[slotB] = kNoHierarchicalSlot;
            for (const std::int64_t k : stale) findNearest(k);
        }
    } catch (const std::bad_alloc&) {
        result.merges.clear();
        return hierarchicalRefused(std::move(result), needed, availableBytes);
    }
    return result;
}

std::optional<std::vector<std::int64_t>> cutTree(const std::vector<HierarchicalMerge>& merges,
                                                 std::int64_t caseCount, std::int64_t k) {
    if (k < 1 || caseCount < k) return std::nullopt;
    // Each merge lowers the number of clusters by one, so applying the first caseCount - k leaves
    // exactly k. With 4 cases and merges (0,1), (2,3), (4,5), k = 2 applies two of them and labels
    // the cases 0, 0, 1, 1.
    const std::int64_t applied = caseCount - k;
    if (static_cast<std::int64_t>(merges.size()) < applied) return std::nullopt;
    const std::int64_t clusterCount = caseCount + static_cast<std::int64_t>(merges.size());
    // Every cluster, case or merge, points at the cluster that absorbed it, or at itself.
    std::vector<std::int64_t> parent(static_cast<std::size_t>(clusterCount));
    std::iota(parent.begin(), parent.end(), std::int64_t{0});
    std::vector<bool> absorbed(static_cast<std::size_t>(clusterCount), false);
    // Merges past the applied ones are still checked, so a broken tail rejects the whole tree, but
    // they link nothing.
    for (std::int64_t t = 0; t < static_cast<std::int64_t>(merges.size()); ++t) {
        const auto& merge = merges[static_cast<std::size_t>(t)];
        const std::int64_t created = caseCount + t;
        for (const std::int64_t c : {merge.clusterA, merge.clusterB}) {
            if (c < 0 || c >= created || absorbed[c]) return std::nullopt;
        }
        // The absorbed test cannot catch this case, because both marks are set only after both
        // numbers have been looked at.
        if (merge.clusterA == merge.clusterB) return std::nullopt;
        absorbed[merge.clusterA] = absorbed[merge.clusterB] = true;
        if (t < applied) parent[merge.clusterA] = parent[merge.clusterB] = created;
    }
    // A parent always has a larger number, so one pass from the top settles every group.
    std::vector<std::int64_t> rootOf(static_cast<std::size_t>(clusterCount));
    for (std::int64_t c = clusterCount - 1; c >= 0; --c) rootOf[c] = parent[c] == c ? c : rootOf[parent[c]];
    std::vector<std::int64_t> labelOfRoot(static_cast<std::size_t>(clusterCount), -1);
    std::vector<std::int64_t> labels(static_cast<std::size_t>(caseCount));
    std::int64_t nextLabel = 0;
    for (std::int64_t c = 0; c < caseCount; ++c) {
        const std::int64_t r = rootOf[c];
        // Labels are handed out as cases are met in order, so case 0 is in cluster 0 whatever the
        // merge numbers are.
        if (labelOfRoot[r] < 0) labelOfRoot[r] = nextLabel++;
        labels[c] = labelOfRoot[r];
    }
    return labels;
}

}  // namespace ClusterAnalysis

}  // namespace zentra
