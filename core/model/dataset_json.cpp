/*
 * Converts data sets and their variables to and from JSON. Writing leaves out unset optional
 * fields of a variable, and reading accepts their absence but insists on the rest. Each reader
 * fills a local object and moves it into the caller's at the end, so an exception on bad input
 * leaves the target unchanged. A data set's variables pass through a step that merges equal label
 * tables, and missing import metadata is rebuilt from the headers and rows already read.
 */
#include "core/model/dataset_json.h"

#include "core/model/import_readiness_builder.h"
#include "core/model/json_documents.h"
#include "core/model/json_fields.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <map>

namespace zentra {

namespace {

// Each variable's labels are written out in full; variables whose labels are equal (one label
// set named by many variables in the file they came from) hold one table again once read.
void shareEqualValueLabels(std::vector<DataVariable>& variables) {
    // The hash narrows the search and full equality decides, so two different tables with the same
    // hash sit in one bucket and stay separate.
    std::map<std::size_t, std::vector<ValueLabels>> byHash;
    for (DataVariable& variable : variables) {
        if (!variable.valueLabels || variable.valueLabels->empty()) continue;
        // Starts from the entry count and folds in the pairs in iteration order. A table with one
        // pair gives 1 * 31 + 7 * hash(value) + hash(label); the weight 7 keeps a swapped value
        // and label from simply adding up the same. Unsigned overflow just wraps.
        std::size_t hash = variable.valueLabels->size();
        for (const auto& [value, label] : *variable.valueLabels)
            hash = hash * 31 + std::hash<std::string>{}(value) * 7 + std::hash<std::string>{}(label);
        std::vector<ValueLabels>& seen = byHash[hash];
        const auto same = std::find(seen.begin(), seen.end(), *variable.valueLabels);
        // The first table of its kind is kept as the model, and later equal ones are replaced by a
        // copy of it.
        if (same == seen.end()) seen.push_back(*variable.valueLabels);
        else variable.valueLabels = *same;
    }
}

}  // namespace

void to_json(nlohmann::json& json, const DataVariable& variable) {
    json = nlohmann::json::object();
    json["id"] = variable.id;
    json["name"] = variable.name;
    if (variable.label) json["label"] = *variable.label;
    // A table that is present but empty is still written, so it reads back as present rather than
    // unset.
    if (variable.valueLabels) json["valueLabels"] = variable.valueLabels->map();
    json["inferredType"] = variable.inferredType;
    json["assignedType"] = variable.assignedType;
    if (variable.assignedConstruct) json["assignedConstruct"] = *variable.assignedConstruct;
    if (variable.scaleRange) json["scaleRange"] = *variable.scaleRange;
    json["includeInReliability"] = variable.includeInReliability;
    json["includeInDescriptives"] = variable.includeInDescriptives;
    json["missingCount"] = variable.missingCount;
    json["nonMissingCount"] = variable.nonMissingCount;
    json["uniqueCount"] = variable.uniqueCount;
    if (variable.numericSummary) json["numericSummary"] = *variable.numericSummary;
    json["sampleValues"] = variable.sampleValues;
    json["warnings"] = variable.warnings;
}

void from_json(const nlohmann::json& json, DataVariable& variable) {
    DataVariable read;
    read.id = JsonFields::required<Uuid>(json, "id");
    read.name = JsonFields::required<std::string>(json, "name");
    read.label = JsonFields::optional<std::string>(json, "label");
    // A missing key and an explicit null both leave the labels unset.
    if (const auto it = json.find("valueLabels"); it != json.end() && !it->is_null()) {
        read.valueLabels = JsonDocuments::stringMap(*it);
    }
    read.inferredType = JsonFields::required<VariableKind>(json, "inferredType");
    read.assignedType = JsonFields::required<VariableKind>(json, "assignedType");
    read.assignedConstruct = JsonFields::optional<std::string>(json, "assignedConstruct");
    read.scaleRange = JsonFields::optional<ScaleRange>(json, "scaleRange");
    read.includeInReliability = JsonFields::required<bool>(json, "includeInReliability");
    read.includeInDescriptives = JsonFields::required<bool>(json, "includeInDescriptives");
    read.missingCount = JsonFields::required<std::int64_t>(json, "missingCount");
    read.nonMissingCount = JsonFields::required<std::int64_t>(json, "nonMissingCount");
    read.uniqueCount = JsonFields::required<std::int64_t>(json, "uniqueCount");
    read.numericSummary = JsonFields::optional<NumericSummary>(json, "numericSummary");
    read.sampleValues = JsonFields::required<std::vector<std::string>>(json, "sampleValues");
    read.warnings = JsonFields::required<std::vector<std::string>>(json, "warnings");
    variable = std::move(read);
}

void to_json(nlohmann::json& json, const ImportedDataset& dataset) {
    json = nlohmann::json::object();
    json["name"] = dataset.name;
    json["headers"] = dataset.headers;
    nlohmann::json rows = nlohmann::json::array();
    // Each row is written at its own width, without padding: rows of 3 and 2 cells become arrays
    // of 3 and 2, so width mismatches can still be reported after loading.
    for (std::int64_t r = 0; r < dataset.rowCount(); ++r) {
        nlohmann::json row = nlohmann::json::array();
        // Cells are stored as text, so "007" keeps its zeros.
        for (std::int64_t c = 0; c < dataset.rowWidth(r); ++c) row.push_back(std::string(dataset.cell(r, c)));
        rows.push_back(std::move(row));
    }
    json["rows"] = std::move(rows);
    json["variables"] = dataset.variables;
    json["importMetadata"] = dataset.importMetadata;
}

void from_json(const nlohmann::json& json, ImportedDataset& dataset) {
    ImportedDataset read;
    read.name = JsonFields::required<std::string>(json, "name");
    read.headers = JsonFields::required<std::vector<std::string>>(json, "headers");
    read.setRows(JsonFields::required<std::vector<std::vector<std::string>>>(json, "rows"));
    read.variables = JsonFields::required<std::vector<DataVariable>>(json, "variables");
    shareEqualValueLabels(read.variables);
    // The key's presence alone decides here; a null value still goes to the metadata reader. The
    // fallback needs the headers, rows and variables above to be filled in first, and it starts
    // with an unknown source, no worksheet name and no earlier issues.
    if (const auto it = json.find("importMetadata"); it != json.end()) {
        read.importMetadata = it->get<ImportReadinessMetadata>();
    } else {
        read.importMetadata = ImportReadinessBuilder::metadata(ImportSourceKind::unknown, std::nullopt, read,
                                                               ImportReadinessBuilder::rowReports(read), {});
    }
    dataset = std::move(read);
}

}  // namespace zentra
