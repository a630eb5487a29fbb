/*
 * Creates a project folder with its manifest and list files, and converts the manifest to and from
 * JSON. createFolderPackage makes the folders first, since the files go into them, and encodes the
 * manifest before it opens a file, so an encoding error leaves existing files untouched. The
 * storage mode travels as text through rawValue and datasetStorageModeFromRawValue, which must
 * stay exact inverses for a written manifest to read back.
 */
#include "core/model/project_package.h"

#include "core/model/json_documents.h"
#include "core/model/json_fields.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace zentra {

namespace {

// A plain (not atomic) write that replaces the file, reporting failure as the file system's error.
void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    // O_TRUNC empties an existing file at once, so a later failure leaves it short or empty. The
    // process's umask narrows the 0666 permissions.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        throw std::filesystem::filesystem_error("cannot create file", path,
                                                std::error_code(errno, std::generic_category()));
    }
    // write may take fewer bytes than offered: if it takes 60 of 100, the next call offers the 40
    // from offset 60. Empty input skips the loop and leaves an empty file.
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            // A signal interrupted the call before it wrote anything, so the same bytes are
            // offered again.
            if (errno == EINTR) continue;
            // Saved first because close may overwrite errno.
            const int error = errno;
            ::close(fd);
            throw std::filesystem::filesystem_error("cannot write file", path,
                                                    std::error_code(error, std::generic_category()));
        }
        written += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only on close, so its result counts as well.
    if (::close(fd) != 0) {
        throw std::filesystem::filesystem_error("cannot write file", path,
                                                std::error_code(errno, std::generic_category()));
    }
}

}  // namespace

// Any mode other than copy gives "pointer"; a new mode needs a branch here and one in the reverse
// function.
std::string_view rawValue(DatasetStorageMode mode) {
    return mode == DatasetStorageMode::copy ? "copy" : "pointer";
}

std::optional<DatasetStorageMode> datasetStorageModeFromRawValue(std::string_view raw) {
    if (raw == "copy") return DatasetStorageMode::copy;
    if (raw == "pointer") return DatasetStorageMode::pointer;
    return std::nullopt;
}

void to_json(nlohmann::json& json, DatasetStorageMode mode) { json = std::string(rawValue(mode)); }

void from_json(const nlohmann::json& json, DatasetStorageMode& mode) {
    // Throws nlohmann's type error when the value is not a string; the reference avoids a copy.
    const auto& text = json.get_ref<const std::string&>();
    const auto parsed = datasetStorageModeFromRawValue(text);
    if (!parsed) {
        throw nlohmann::json::other_error::create(501, "unknown data set storage mode \"" + text + "\"", &json);
    }
    mode = *parsed;
}

void to_json(nlohmann::json& json, const VeritraceProjectManifest& manifest) {
    json = nlohmann::json::object();
    json["projectName"] = manifest.projectName;
    json["createdAt"] = InternetDateTime::toJson(manifest.createdAt);
    json["engineVersion"] = manifest.engineVersion;
    json["datasetMode"] = manifest.datasetMode;
}

// Fills the target field by field, so a throw partway leaves the earlier fields changed. decode is
// not affected, as it reads into a fresh object.
void from_json(const nlohmann::json& json, VeritraceProjectManifest& manifest) {
    manifest.projectName = JsonFields::required<std::string>(json, "projectName");
    manifest.createdAt = InternetDateTime::fromJson(json.at("createdAt"));
    manifest.engineVersion = JsonFields::required<std::string>(json, "engineVersion");
    manifest.datasetMode = JsonFields::required<DatasetStorageMode>(json, "datasetMode");
}

std::string VeritraceProjectManifest::encode(const VeritraceProjectManifest& manifest) {
    return JsonDocuments::pretty(nlohmann::json(manifest));
}

VeritraceProjectManifest VeritraceProjectManifest::decode(std::string_view bytes) {
    return nlohmann::json::parse(bytes).get<VeritraceProjectManifest>();
}

namespace VeritracePackageLayout {

void createFolderPackage(const std::filesystem::path& folder, const VeritraceProjectManifest& manifest) {
    // An existing directory is not an error here, which is what lets the call run over an existing
    // package.
    std::filesystem::create_directories(folder);
    for (const char* sub : {"dataset", "analyses", "method_files", "reports"}) {
        std::filesystem::create_directories(folder / sub);
    }
    const std::string encoded = VeritraceProjectManifest::encode(manifest);
    writeFile(folder / "project.json", encoded);
    // "[]" is an empty JSON array, so each list parses from the start.
    for (const char* list : {"variable_map.json", "construct_map.json", "audit_log.json"}) {
        writeFile(folder / list, "[]");
    }
}

}  // namespace VeritracePackageLayout

}  // namespace zentra
