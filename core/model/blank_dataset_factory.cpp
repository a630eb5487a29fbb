/*
 * Builds an empty data set in dependency order: clamped size, headers, blank columns, import
 * metadata, then one classified variable per header.
 */
#include "core/model/blank_dataset_factory.h"

#include "core/model/import_readiness_builder.h"
#include "core/model/text.h"
#include "core/model/variable_classifier.h"

#include <algorithm>

namespace zentra::BlankDatasetFactory {

ImportedDataset make(std::string name, std::int64_t rows, std::int64_t columns,
                     const std::optional<std::vector<std::string>>& headers) {
    const std::int64_t rowCount = std::clamp(rows, minimumRows, maximumRows);
    const std::int64_t columnCount = std::clamp(columns, minimumColumns, maximumColumns);

    std::vector<std::string> wanted;
    // Compared with the clamped count, and a list of another length is dropped whole: 3 names for
    // 4 columns give Var1 to Var4, and 250 names for 250 columns give Var1 to Var200.
    if (headers && static_cast<std::int64_t>(headers->size()) == columnCount) {
        wanted = *headers;
    } else {
        for (std::int64_t c = 1; c <= columnCount; ++c) wanted.push_back("Var" + Text::formatInteger(c));
    }

    ImportedDataset dataset;
    dataset.name = std::move(name);
    // A blank grid reports no issues, so the header repair's own issues are dropped.
    dataset.headers = ImportReadinessBuilder::normalizedHeaders(wanted).headers;
    std::vector<DatasetColumn> blankColumns;
    for (std::int64_t c = 0; c < columnCount; ++c) blankColumns.emplace_back(static_cast<size_t>(rowCount));
    dataset.setColumns(std::move(blankColumns));

    std::vector<ImportRowNormalizationReport> reports;
    reports.reserve(static_cast<size_t>(rowCount));
    // Row numbers start at 2, so three rows are reported as 2, 3 and 4.
    for (std::int64_t r = 0; r < rowCount; ++r) reports.emplace_back(r + 2, columnCount, columnCount);

    // Takes the data set itself, so headers and columns must be set before this call; variables
    // are still empty here.
    dataset.importMetadata = ImportReadinessBuilder::metadata(ImportSourceKind::blank, "New dataset", dataset,
                                                              reports, {});
    // One column of empty strings serves every header, as all columns are equally blank.
    const std::vector<std::string> emptyColumn(static_cast<size_t>(rowCount));
    for (const auto& header : dataset.headers) {
        dataset.variables.push_back(VariableClassifier::classify(header, emptyColumn));
    }
    return dataset;
}

}  // namespace zentra::BlankDatasetFactory
