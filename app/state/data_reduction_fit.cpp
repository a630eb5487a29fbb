/*
 * Runs the one data-reduction method a key names and fills only that method's fields in the
 * result. The item methods (pca, efa, omega) read whole columns through views, missing cells
 * included, while both cluster methods first copy the complete cases into rows. The cancel flag
 * goes to the long methods and is read once more at the end to mark the result.
 */
#include "app/state/data_reduction_fit.h"

namespace zentra::DataReductionFits {

ItemColumns itemColumns(const ImportedDataset& data, const QStringList& names) {
    ItemColumns columns;
    columns.kept.reserve(static_cast<std::size_t>(names.size()));
    columns.views.reserve(static_cast<std::size_t>(names.size()));
    for (const QString& name : names) {
        auto numbers = data.numbers(name.toStdString());
        // The view is built before the pointer is moved into `kept`. Moving a shared pointer
        // leaves the numbers where they are, so the view stays valid. An unknown name still adds
        // an entry to both lists, keeping positions in line with `names`.
        columns.views.push_back(numbers ? ItemColumnView{numbers->numbers(), numbers->missingMask()} : ItemColumnView{});
        columns.kept.push_back(std::move(numbers));
    }
    return columns;
}

std::vector<std::vector<double>> clusterRows(const ImportedDataset& data, const QStringList& names) {
    // Also guards the call to front() below, which needs at least one column.
    if (names.isEmpty()) return {};
    const auto columns = itemColumns(data, names);
    std::vector<std::vector<double>> rows;
    const std::size_t rowCount = columns.views.front().numbers.size();
    for (std::size_t r = 0; r < rowCount; ++r) {
        std::vector<double> row;
        row.reserve(columns.views.size());
        for (const auto& column : columns.views) {
            // Stops at the first gap, leaving a short row that the size check below rejects: with
            // three names and the second missing, the row has 1 number, not 3. An unknown name has
            // an empty view, so no row gets through.
            if (r >= column.numbers.size() || column.missing[r]) break;
            row.push_back(column.numbers[r]);
        }
        if (row.size() == columns.views.size()) rows.push_back(std::move(row));
    }
    return rows;
}

DrFit compute(const DrFitKey& key, const ImportedDataset& data, const std::shared_ptr<const std::atomic<bool>>& cancel,
              std::optional<std::uint64_t> availableBytes) {
    DrFit fit;
    fit.key = key;
    switch (key.method) {
        case DataReductionMethod::pca:
            fit.pca = PrincipalComponentsAnalyzer::analyze(itemColumns(data, key.names).views, false);
            break;
        case DataReductionMethod::efa:
            fit.efa = FactorAnalyzer::analyze(itemColumns(data, key.names).views, key.factorCount, cancel);
            break;
        case DataReductionMethod::omega: fit.omega = OmegaReliabilityAnalyzer::analyze(itemColumns(data, key.names).views); break;
        case DataReductionMethod::kmeans: {
            const auto rows = clusterRows(data, key.names);
            // Stored before the clustering runs, so the number of complete cases is known even
            // when no clustering comes back.
            fit.clusterRows = static_cast<std::int64_t>(rows.size());
            fit.kMeans = ClusterAnalysis::kMeans(rows, key.k, key.standardize, kKMeansMaxIterations,
                                                 ClusterAnalysis::kDefaultSeed, cancel);
            break;
        }
        case DataReductionMethod::hierarchical: {
            const auto rows = clusterRows(data, key.names);
            fit.clusterRows = static_cast<std::int64_t>(rows.size());
            // Without a byte limit the overload that takes none is called, rather than passing a
            // made-up number.
            fit.tree = availableBytes ? ClusterAnalysis::hierarchical(rows, key.linkage, key.standardize, *availableBytes, cancel)
                                      : ClusterAnalysis::hierarchical(rows, key.linkage, key.standardize, cancel);
            // The cut works on the finished merges, so it is skipped when there is no tree.
            if (fit.tree) fit.cut = ClusterAnalysis::cutTree(fit.tree->merges, fit.tree->caseCount, key.k);
            break;
        }
    }
    // Read after the method returns, so a cancel during pca or omega, which do not take the flag,
    // marks the fit too. A null pointer counts as not cancelled.
    fit.cancelled = cancel && cancel->load(std::memory_order_relaxed);
    return fit;
}

std::int64_t cost(const DrFitKey& key, std::int64_t rowCount) {
    // For 2,000 rows the tree counts 4,000,000, however many variables are chosen; k-means on 10
    // variables counts 20,000.
    if (key.method == DataReductionMethod::hierarchical) return rowCount * rowCount;
    return rowCount * static_cast<std::int64_t>(key.names.size());
}

}  // namespace zentra::DataReductionFits
