/*
 * Turns a project into one JSON document and back. fromDataset gathers the data set, the log, the
 * settings and the dates into an archive; encode checks the scale bounds and hands the archive to
 * the to_json functions, while decode parses the text and runs the from_json functions. Both
 * readers fill a local object and move it into the target as their last step, so a throw leaves
 * the target as it was. The key names are repeated in writer and reader and must stay the same in
 * both.
 */
#include "core/model/project_archive.h"

#include "core/model/engine_version.h"
#include "core/model/json_documents.h"
#include "core/model/json_fields.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace zentra {

namespace {

// nlohmann would write a NaN or an infinity as null, which reads back as an absent bound;
// refuse it instead, as a writer that cannot represent the value must.
void requireFiniteBounds(const ProjectVariableState& state) {
    // A range may lack either bound, so only bounds that are present are tested.
    if (!state.scaleRange) return;
    for (const auto& bound : {state.scaleRange->minimum, state.scaleRange->maximum}) {
        if (bound && !std::isfinite(*bound)) {
            // No JSON value exists yet to name as the source, so the context is a null pointer and
            // the variable's name in the message locates the bad bound.
            throw nlohmann::json::other_error::create(
                501, "the scale range of \"" + state.name + "\" holds a value that is not a finite number",
                static_cast<const nlohmann::json*>(nullptr));
        }
    }
}

// A state without the key reads as false instead of failing the whole project.
bool optionalFlag(const nlohmann::json& json, const char* key) {
    return JsonFields::optional<bool>(json, key).value_or(false);
}

}  // namespace

// The two flags come in as arguments because the caller decides them from its name sets; the other
// fields are copied from the variable.
ProjectVariableState ProjectVariableState::fromVariable(const DataVariable& variable, bool isReverseCoded,
                                                        bool isUnreliableFlagged) {
    ProjectVariableState state;
    state.name = variable.name;
    state.label = variable.label;
    state.assignedType = variable.assignedType;
    state.assignedConstruct = variable.assignedConstruct;
    state.scaleRange = variable.scaleRange;
    state.includeInReliability = variable.includeInReliability;
    state.includeInDescriptives = variable.includeInDescriptives;
    state.isReverseCoded = isReverseCoded;
    state.isUnreliableFlagged = isUnreliableFlagged;
    return state;
}

// The log and settings are taken by value and moved in, so a caller that passes temporaries pays
// for no copy. Two variables with the same name get the same flags, since the sets are searched by
// name alone.
ProjectArchive ProjectArchive::fromDataset(const ImportedDataset& dataset, std::vector<std::string> transformationLog,
                                           std::map<std::string, std::string> settings,
                                           const std::set<std::string>& reverseCodedNames,
                                           const std::set<std::string>& unreliableItemNames, DateTime createdAt,
                                           DateTime modifiedAt) {
    ProjectArchive archive;
    archive.schemaVersion = std::string(currentSchemaVersion);
    archive.engineVersion = std::string(VeritraceEngine::version);
    archive.datasetName = dataset.name;
    archive.headers = dataset.headers;
    archive.rows = dataset.rowLists();
    archive.variableStates.reserve(dataset.variables.size());
    for (const DataVariable& variable : dataset.variables) {
        archive.variableStates.push_back(ProjectVariableState::fromVariable(
            variable, reverseCodedNames.contains(variable.name), unreliableItemNames.contains(variable.name)));
    }
    archive.transformationLog = std::move(transformationLog);
    archive.settings = std::move(settings);
    archive.createdAt = createdAt;
    archive.modifiedAt = modifiedAt;
    return archive;
}

// The bounds are checked again here because a state can be converted without going through encode,
// and before json is assigned, so a refused state leaves it untouched. Empty optionals are left
// out rather than written as null.
void to_json(nlohmann::json& json, const ProjectVariableState& state) {
    requireFiniteBounds(state);
    json = nlohmann::json::object();
    json["name"] = state.name;
    if (state.label) json["label"] = *state.label;
    json["assignedType"] = state.assignedType;
    if (state.assignedConstruct) json["assignedConstruct"] = *state.assignedConstruct;
    if (state.scaleRange) json["scaleRange"] = *state.scaleRange;
    json["includeInReliability"] = state.includeInReliability;
    json["includeInDescriptives"] = state.includeInDescriptives;
    json["isReverseCoded"] = state.isReverseCoded;
    json["isUnreliableFlagged"] = state.isUnreliableFlagged;
}

// Label, construct, scale range and the two flags may be missing; name, type and the two include
// settings must be there.
void from_json(const nlohmann::json& json, ProjectVariableState& state) {
    ProjectVariableState read;
    read.name = JsonFields::required<std::string>(json, "name");
    read.label = JsonFields::optional<std::string>(json, "label");
    read.assignedType = JsonFields::required<VariableKind>(json, "assignedType");
    read.assignedConstruct = JsonFields::optional<std::string>(json, "assignedConstruct");
    read.scaleRange = JsonFields::optional<ScaleRange>(json, "scaleRange");
    read.includeInReliability = JsonFields::required<bool>(json, "includeInReliability");
    read.includeInDescriptives = JsonFields::required<bool>(json, "includeInDescriptives");
    read.isReverseCoded = optionalFlag(json, "isReverseCoded");
    read.isUnreliableFlagged = optionalFlag(json, "isUnreliableFlagged");
    state = std::move(read);
}

void to_json(nlohmann::json& json, const ProjectArchive& archive) {
    json = nlohmann::json::object();
    json["schemaVersion"] = archive.schemaVersion;
    json["engineVersion"] = archive.engineVersion;
    json["datasetName"] = archive.datasetName;
    json["headers"] = archive.headers;
    json["rows"] = archive.rows;
    // Each element goes through the state's own to_json, which can throw on a bound; encode rules
    // that out beforehand.
    json["variableStates"] = archive.variableStates;
    json["transformationLog"] = archive.transformationLog;
    json["settings"] = archive.settings;
    json["createdAt"] = InternetDateTime::toJson(archive.createdAt);
    json["modifiedAt"] = InternetDateTime::toJson(archive.modifiedAt);
}

void from_json(const nlohmann::json& json, ProjectArchive& archive) {
    ProjectArchive read;
    read.schemaVersion = JsonFields::required<std::string>(json, "schemaVersion");
    read.engineVersion = JsonFields::required<std::string>(json, "engineVersion");
    read.datasetName = JsonFields::required<std::string>(json, "datasetName");
    read.headers = JsonFields::required<std::vector<std::string>>(json, "headers");
    read.rows = JsonFields::required<std::vector<std::vector<std::string>>>(json, "rows");
    read.variableStates = JsonFields::required<std::vector<ProjectVariableState>>(json, "variableStates");
    read.transformationLog = JsonFields::required<std::vector<std::string>>(json, "transformationLog");
    // at() throws when the key is missing, so the settings and both dates are as compulsory as the
    // fields read through JsonFields::required.
    read.settings = JsonDocuments::stringMap(json.at("settings"));
    read.createdAt = InternetDateTime::fromJson(json.at("createdAt"));
    read.modifiedAt = InternetDateTime::fromJson(json.at("modifiedAt"));
    archive = std::move(read);
}

std::string ProjectArchive::encode(const ProjectArchive& archive) {
    // Checked before any JSON is built: nlohmann leaks a half-built array when a member's
    // conversion throws.
    for (const ProjectVariableState& state : archive.variableStates) requireFiniteBounds(state);
    // Parentheses, not braces: with nlohmann, brace initialisation can wrap the value in a
    // one-element array.
    return JsonDocuments::pretty(nlohmann::json(archive));
}

// Malformed text, or text left over after the document, throws in parse; a missing or mistyped
// field throws in get. Either way the half-filled object is dropped.
ProjectArchive ProjectArchive::decode(std::string_view bytes) {
    return nlohmann::json::parse(bytes).get<ProjectArchive>();
}

}  // namespace zentra
