/*
 * Recomputes what depends on the cells after an edit, carrying over from the old metadata just
 * what the cells can't supply.
 */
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
        variables.push_back(VariableClassifier::classify(
            dataset.headers[c], ImportReadinessBuilder::columnProfile(dataset, static_cast<std::int64_t>(c))));
    }
    // The old records are replaced whole. Classification sees the header and the column profile,
    // so an assigned type or construct held in an old record has no influence on the new one.
    dataset.variables = std::move(variables);

    // Row-width issues are derived again from the new reports; every other issue stays.
    std::vector<ImportReadinessIssue> issues;
    for (const auto& issue : dataset.importMetadata.issues) {
        if (issue.kind != ImportReadinessIssueKind::rowColumnMismatch) issues.push_back(issue);
    }

    // The new metadata is complete before it is assigned, so its source kind and worksheet name
    // can come from the metadata it replaces.
    dataset.importMetadata = ImportReadinessBuilder::metadata(dataset.importMetadata.sourceKind,
                                                              dataset.importMetadata.worksheetName, dataset,
                                                              ImportReadinessBuilder::rowReports(dataset), std::move(issues));
}

}  // namespace zentra::DatasetGridEditor
