/*
 * Exercises project packages on a real temporary folder: creating the folder with its eight
 * entries, and reading and writing the manifest kept in project.json. Creation also runs on a
 * package that already exists, where it must spare what the subfolders hold yet start the lists
 * anew. File system trouble surfaces as filesystem_error, unreadable manifests as json::exception.
 */
#include "core/model/project_package.h"

#include "core/model/engine_version.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

#include "tests/support/temp_folder.h"

using namespace zentra;
using nlohmann::json;
namespace fs = std::filesystem;
using zentra::testing::TempFolder;

namespace {

// Opened as binary so the bytes are compared as stored. A file that cannot be opened gives an
// empty string, which no "[]" comparison accepts.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// The creation time is fixed, so the text of project.json can be compared whole.
VeritraceProjectManifest manifest(std::string name) {
    using namespace std::chrono;
    return {std::move(name), DateTime(sys_days{year{2026} / 1 / 15} + hours{12} + minutes{30}),
            std::string(VeritraceEngine::version), DatasetStorageMode::pointer};
}

// Directory iteration has no fixed order, so the names go into a set.
std::set<std::string> entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

}  // namespace

TEST(ProjectPackage, CreatesTheEightEntriesUnderMissingParents) {
    TempFolder temp;
    const fs::path folder = temp.path() / "deep" / "er" / "Study.veritrace";
    VeritracePackageLayout::createFolderPackage(folder, manifest("Study"));

    ASSERT_EQ(VeritracePackageLayout::requiredEntries.size(), 8u);
    // Comparing the two sets for equality also rules out extra entries, such as leftover working
    // files.
    EXPECT_EQ(entries(folder), std::set<std::string>(VeritracePackageLayout::requiredEntries.begin(),
                                                     VeritracePackageLayout::requiredEntries.end()));
    for (const char* sub : {"dataset", "analyses", "method_files", "reports"}) {
        EXPECT_TRUE(fs::is_directory(folder / sub)) << sub;
        EXPECT_TRUE(fs::is_empty(folder / sub)) << sub;
    }
    for (const char* list : {"variable_map.json", "construct_map.json", "audit_log.json"}) {
        EXPECT_EQ(readText(folder / list), "[]") << list;
    }
    EXPECT_EQ(readText(folder / "project.json"), R"({
  "createdAt": "2026-01-15T12:30:00Z",
  "datasetMode": "pointer",
  "engineVersion": "Veritrace native 0.1.0",
  "projectName": "Study"
})");
}

TEST(ProjectPackage, CreatingOverAPackageKeepsContentAndResetsTheLists) {
    TempFolder temp;
    const fs::path folder = temp.path() / "P.veritrace";
    VeritracePackageLayout::createFolderPackage(folder, manifest("First"));
    // The unnamed stream closes at the end of the statement, so the text is written out before the
    // next call.
    std::ofstream(folder / "reports" / "draft.txt") << "keep me";
    std::ofstream(folder / "audit_log.json") << "[{\"event\":\"x\"}]";

    VeritracePackageLayout::createFolderPackage(folder, manifest("Second"));
    EXPECT_EQ(readText(folder / "reports" / "draft.txt"), "keep me");
    EXPECT_EQ(readText(folder / "audit_log.json"), "[]");
    EXPECT_EQ(VeritraceProjectManifest::decode(readText(folder / "project.json")).projectName, "Second");
}

TEST(ProjectPackage, AFileInTheWayIsTheFileSystemsError) {
    TempFolder temp;
    std::ofstream(temp.path() / "taken") << "x";
    // First the target itself is a file, then one of its parents is.
    EXPECT_THROW(VeritracePackageLayout::createFolderPackage(temp.path() / "taken", manifest("X")),
                 fs::filesystem_error);
    EXPECT_THROW(VeritracePackageLayout::createFolderPackage(temp.path() / "taken" / "inner", manifest("X")),
                 fs::filesystem_error);
}

TEST(ProjectPackage, ManifestRoundTripAndStrictReading) {
    const VeritraceProjectManifest original = manifest("Round \xE2\x80\x9Ctrip\xE2\x80\x9D");
    EXPECT_EQ(VeritraceProjectManifest::decode(VeritraceProjectManifest::encode(original)), original);

    const json good = json::parse(VeritraceProjectManifest::encode(original));
    for (const char* key : {"projectName", "createdAt", "engineVersion", "datasetMode"}) {
        json missing = good;
        missing.erase(key);
        EXPECT_THROW(VeritraceProjectManifest::decode(missing.dump()), json::exception) << key;
    }
    // Modes match to the letter. decode throws on an unknown one, while the lookup further down
    // gives nullopt, as for "pointer " with its trailing space.
    for (const char* mode : {"Copy", "reference", ""}) {
        json bad = good;
        bad["datasetMode"] = mode;
        EXPECT_THROW(VeritraceProjectManifest::decode(bad.dump()), json::exception) << mode;
    }
    EXPECT_EQ(datasetStorageModeFromRawValue("copy"), DatasetStorageMode::copy);
    EXPECT_EQ(datasetStorageModeFromRawValue("pointer "), std::nullopt);
    EXPECT_EQ(VeritracePackageLayout::packageExtension, "veritrace");
}
