#pragma once

// The JSON object forms of a variable record and of a whole data set. Keys are the field names;
// optional fields are left out when absent. The project file does not use these forms (it keeps
// headers, rows and variable states of its own); they belong to the records for tools and tests.

#include "core/model/data_variable.h"
#include "core/model/imported_dataset.h"

#include <nlohmann/json_fwd.hpp>

namespace zentra {

// Reading stores every decoded field as it stands: the construction rules of DataVariable::make
// (assigned kind and flags derived from the kinds) do not run.
void to_json(nlohmann::json& json, const DataVariable& variable);
void from_json(const nlohmann::json& json, DataVariable& variable);

// "importMetadata" is always written; when it is missing on reading, the report is rebuilt from
// the decoded headers and rows (source kind unknown, one width report per row, no header issues)
// and the rows are kept as decoded, not padded.
void to_json(nlohmann::json& json, const ImportedDataset& dataset);
void from_json(const nlohmann::json& json, ImportedDataset& dataset);

}  // namespace zentra
