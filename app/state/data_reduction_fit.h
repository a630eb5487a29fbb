#pragma once

// What the data-reduction screen computes for one set of choices, kept by the window state so a
// redraw only formats it again. The key holds only the choices the method reads, so a change of
// an unrelated setting keeps the result. Computing reads nothing but the data set it is given,
// so it runs as well on a worker's copy as on the window's data.

#include "app/state/setup_choices.h"
#include "core/latent/exploratory_factor_analysis.h"
#include "core/latent/hierarchical_clustering.h"
#include "core/latent/k_means_clustering.h"
#include "core/latent/omega_reliability.h"
#include "core/latent/principal_components.h"
#include "core/model/imported_dataset.h"

#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zentra {

// `names` are the chosen variables in data set order. Settings a method does not read keep
// their defaults in its key.
struct DrFitKey {
    DataReductionMethod method = DataReductionMethod::pca;
    QStringList names;
    std::int64_t factorCount = 0;  // efa
    std::int64_t k = 0;            // kmeans, hierarchical
    HierarchicalLinkage linkage = HierarchicalLinkage::ward;  // hierarchical
    bool standardize = false;  // kmeans, hierarchical
    std::uint64_t dataRevision = 0;
    bool operator==(const DrFitKey&) const = default;
};

struct DrFit {
    DrFitKey key;
    std::optional<PrincipalComponentsResult> pca;
    std::optional<FactorAnalysisResult> efa;
    std::optional<OmegaReliabilityResult> omega;
    std::optional<KMeansResult> kMeans;
    std::optional<HierarchicalResult> tree;
    // The tree cut into k clusters, one label per clustered case; nothing when it cannot be cut.
    std::optional<std::vector<std::int64_t>> cut;
    // Complete cases across the chosen variables (the cluster methods' rows).
    std::int64_t clusterRows = 0;
    // The run was cancelled: nothing was computed for these choices.
    bool cancelled = false;
    bool operator==(const DrFit&) const = default;
};

namespace DataReductionFits {

// k-means passes at most this many times over the data.
inline constexpr std::int64_t kKMeansMaxIterations = 100;

// The item methods' input: one view per name, in the order given, onto the numbers the data set
// keeps for that column (nothing is copied), and those columns' numbers, held so the views stay
// valid while this lives. An unknown name gives an empty view.
struct ItemColumns {
    std::vector<std::shared_ptr<const ColumnNumbers>> kept;
    std::vector<ItemColumnView> views;
};
ItemColumns itemColumns(const ImportedDataset& data, const QStringList& names);

// The rows that hold a number in every named column, in row order, one number per name.
std::vector<std::vector<double>> clusterRows(const ImportedDataset& data, const QStringList& names);

// The result for `key` on `data` (the key's data revision is not checked). `cancel` stops the
// long methods (factor analysis and both clusterings) at their next stop point; `availableBytes`
// caps what the hierarchical tree may hold (nothing: what the computer can give now).
DrFit compute(const DrFitKey& key, const ImportedDataset& data,
              const std::shared_ptr<const std::atomic<bool>>& cancel = nullptr,
              std::optional<std::uint64_t> availableBytes = std::nullopt);

// A rough count of the work a fit does, to decide whether it runs in the background: rows times
// columns, or the squared row count for the hierarchical tree.
std::int64_t cost(const DrFitKey& key, std::int64_t rowCount);

}  // namespace DataReductionFits

}  // namespace zentra
