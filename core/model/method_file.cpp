/*
 * Builds a method record's file name and converts the record to and from JSON. Timestamps and the
 * options map go through their own strict readers, the other fields through JsonFields. Writing
 * drops fractions of a second, so a record that had one does not compare equal once read back.
 */
#include "core/model/method_file.h"

#include "core/model/json_documents.h"
#include "core/model/json_fields.h"
#include "core/model/text.h"

#include <nlohmann/json.hpp>

namespace zentra {

std::string MethodFile::defaultFilename() const {
    std::string name = Text::lowercased(analysisType);
    // Each character is replaced singly, so " / " becomes three underscores.
    for (char& c : name) {
        if (c == ' ' || c == '/') c = '_';
    }
    return name + "_" + id.text().substr(0, 8) + ".vtmethod";
}

void to_json(nlohmann::json& json, const MethodFile& method) {
    json = nlohmann::json::object();
    json["id"] = method.id;
    json["analysisType"] = method.analysisType;
    json["variablesUsed"] = method.variablesUsed;
    json["filtersUsed"] = method.filtersUsed;
    json["missingDataRule"] = method.missingDataRule;
    json["options"] = method.options;
    json["timestamp"] = InternetDateTime::toJson(method.timestamp);
    json["engineVersion"] = method.engineVersion;
    if (method.resultHash) json["resultHash"] = *method.resultHash;
}

// Fields are assigned one after another, so an exception leaves those before it already
// overwritten.
void from_json(const nlohmann::json& json, MethodFile& method) {
    method.id = JsonFields::required<Uuid>(json, "id");
    method.analysisType = JsonFields::required<std::string>(json, "analysisType");
    method.variablesUsed = JsonFields::required<std::vector<std::string>>(json, "variablesUsed");
    method.filtersUsed = JsonFields::required<std::vector<std::string>>(json, "filtersUsed");
    method.missingDataRule = JsonFields::required<std::string>(json, "missingDataRule");
    method.options = JsonDocuments::stringMap(json.at("options"));
    method.timestamp = InternetDateTime::fromJson(json.at("timestamp"));
    method.engineVersion = JsonFields::required<std::string>(json, "engineVersion");
    // A missing or null hash also clears one the record held before.
    method.resultHash = JsonFields::optional<std::string>(json, "resultHash");
}

}  // namespace zentra
