#include "core/model/dataset_grid_editor.h"

#include "core/model/import_readiness_builder.h"
#include "core/model/variable_classifier.h"

namespace zentra::DatasetGridEditor {

std::vector<std::string> sanitizeHeaders(const std::vector<std::string>& headers) {
    return ImportReadinessBuilder::normalizedHeaders(headers).headers;
}

void refreshMetadata(ImportedDataset& dataset) {
    std::vector<DataVariable> variables;
    variables.reserve(dataset.headers.size());
    for (size_t c = 0; c < dataset.headers.size(); ++c) {
        std::vector<std::string> column;
        column.reserve(dataset.rows.size());
        for (const auto& row : dataset.rows) column.push_back(c < row.size() ? row[c] : std::string());
        variables.push_back(VariableClassifier::classify(dataset.headers[c], column));
    }
    dataset.variables = std::move(variables);

    const auto headerCount = static_cast<std::int64_t>(dataset.headers.size());
    std::vector<ImportRowNormalizationReport> reports;
    reports.reserve(dataset.rows.size());
    for (size_t r = 0; r < dataset.rows.size(); ++r) {
        reports.emplace_back(static_cast<std::int64_t>(r) + 2, static_cast<std::int64_t>(dataset.rows[r].size()),
                             headerCount);
    }

    // Row-width issues are derived again from the new reports; every other issue stays.
    std::vector<ImportReadinessIssue> issues;
    for (const auto& issue : dataset.importMetadata.issues) {
        if (issue.kind != ImportReadinessIssueKind::rowColumnMismatch) issues.push_back(issue);
    }

    dataset.importMetadata =
        ImportReadinessBuilder::metadata(dataset.importMetadata.sourceKind, dataset.importMetadata.worksheetName,
                                         dataset.headers, dataset.rows, reports, std::move(issues));
}

}  // namespace zentra::DatasetGridEditor
