#pragma once

// Keeps a data set that is being edited in a grid consistent: repairs typed header names, and
// after every edit rebuilds the variable records and the readiness report from the cells.

#include "core/model/imported_dataset.h"

#include <string>
#include <vector>

namespace zentra::DatasetGridEditor {

// The repaired names (blank ones named, repeats numbered), one per input text, in order.
std::vector<std::string> sanitizeHeaders(const std::vector<std::string>& headers);

// Re-classifies every column and rebuilds the report, keeping the report's source kind,
// worksheet name and header issues. Name, headers and rows are left exactly as they are.
void refreshMetadata(ImportedDataset& dataset);

}  // namespace zentra::DatasetGridEditor
