#pragma once

// The folder layout of a project package: a folder with fixed sub-folders and JSON files whose
// project.json holds a small manifest. The application saves single-file archives; this layout
// is offered by the engine for tools that want a folder per project.

#include "core/model/internet_date_time.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zentra {

// Whether the package holds its own copy of the data set or points to it where it lies.
enum class DatasetStorageMode { copy, pointer };

std::string_view rawValue(DatasetStorageMode mode);
// "copy" or "pointer" exactly; anything else gives nothing.
std::optional<DatasetStorageMode> datasetStorageModeFromRawValue(std::string_view raw);

void to_json(nlohmann::json& json, DatasetStorageMode mode);
void from_json(const nlohmann::json& json, DatasetStorageMode& mode);

struct VeritraceProjectManifest {
    std::string projectName;
    DateTime createdAt;
    std::string engineVersion;  // normally VeritraceEngine::version
    DatasetStorageMode datasetMode = DatasetStorageMode::copy;

    // Pretty-printed JSON with sorted keys and an internet date-time; throws the JSON writer's error.
    static std::string encode(const VeritraceProjectManifest& manifest);
    // All four keys are required; throws the JSON reader's error (nlohmann::json::exception).
    static VeritraceProjectManifest decode(std::string_view bytes);

    friend bool operator==(const VeritraceProjectManifest&, const VeritraceProjectManifest&) = default;
};

void to_json(nlohmann::json& json, const VeritraceProjectManifest& manifest);
void from_json(const nlohmann::json& json, VeritraceProjectManifest& manifest);

namespace VeritracePackageLayout {

inline constexpr std::string_view packageExtension = "veritrace";

// The entries of a package, in this order; dataset, analyses, method_files and reports are folders.
inline constexpr std::array<std::string_view, 8> requiredEntries = {
    "project.json", "dataset", "variable_map.json", "construct_map.json",
    "analyses",     "method_files", "reports",         "audit_log.json"};

// Creates the package folder (and missing parents), its four sub-folders, project.json with the
// manifest and the three list files holding "[]". Creating over an existing package keeps its
// folders and their content, rewrites the manifest and resets the list files. The caller names
// the folder; the extension is not added. Throws the first error met
// (std::filesystem::filesystem_error, or the JSON writer's error before anything is written);
// nothing made before a failure is removed.
void createFolderPackage(const std::filesystem::path& folder, const VeritraceProjectManifest& manifest);

}  // namespace VeritracePackageLayout

}  // namespace zentra
