#pragma once

// The single-file project: one JSON document with the data set's name, headers and every cell
// as text, one saved state per variable, the transformation log, the application's settings
// and two dates. The encoder only produces bytes; the application writes them (atomically).

#include "core/model/data_variable.h"
#include "core/model/imported_dataset.h"
#include "core/model/internet_date_time.h"
#include "core/model/variable_kind.h"

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zentra {

// What a project keeps of one variable: the user's assignments, not what the classifier derives.
struct ProjectVariableState {
    std::string name;  // a column takes the first state with its name when the project is opened
    std::optional<std::string> label;
    VariableKind assignedType = VariableKind::status;
    std::optional<std::string> assignedConstruct;
    std::optional<ScaleRange> scaleRange;
    bool includeInReliability = false;
    bool includeInDescriptives = true;
    bool isReverseCoded = false;
    bool isUnreliableFlagged = false;

    static ProjectVariableState fromVariable(const DataVariable& variable, bool isReverseCoded,
                                             bool isUnreliableFlagged);

    friend bool operator==(const ProjectVariableState&, const ProjectVariableState&) = default;
};

struct ProjectArchive {
    static constexpr std::string_view fileExtension = "vtq";
    static constexpr std::string_view legacyFileExtension = "veritrace";  // still accepted when opening
    static constexpr std::string_view currentSchemaVersion = "1.0";

    std::string schemaVersion;
    std::string engineVersion;
    std::string datasetName;
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    std::vector<ProjectVariableState> variableStates;
    std::vector<std::string> transformationLog;
    std::map<std::string, std::string> settings;  // the application's; the engine never reads a key
    DateTime createdAt;
    DateTime modifiedAt;

    // The archive of a data set: schema "1.0", this engine's version, the name, headers and rows
    // as they stand, and one state per variable; a variable is marked reverse-coded or unreliable
    // when its exact name is in the set. The readiness report is not kept. Never fails.
    static ProjectArchive fromDataset(const ImportedDataset& dataset, std::vector<std::string> transformationLog,
                                      std::map<std::string, std::string> settings,
                                      const std::set<std::string>& reverseCodedNames,
                                      const std::set<std::string>& unreliableItemNames, DateTime createdAt,
                                      DateTime modifiedAt);

    // Pretty-printed UTF-8 JSON, members sorted by key, dates as YYYY-MM-DDTHH:MM:SSZ. The same
    // archive always gives the same bytes. Throws the JSON writer's error (nlohmann::json::exception)
    // for a scale-range bound that is not a finite number, or text that is not UTF-8.
    static std::string encode(const ProjectArchive& archive);

    // All ten keys are required; unknown keys are ignored; the schema version is not compared.
    // Throws the JSON reader's error (nlohmann::json::exception) and returns nothing partial.
    static ProjectArchive decode(std::string_view bytes);

    friend bool operator==(const ProjectArchive&, const ProjectArchive&) = default;
};

void to_json(nlohmann::json& json, const ProjectVariableState& state);
void from_json(const nlohmann::json& json, ProjectVariableState& state);
void to_json(nlohmann::json& json, const ProjectArchive& archive);
void from_json(const nlohmann::json& json, ProjectArchive& archive);

}  // namespace zentra
