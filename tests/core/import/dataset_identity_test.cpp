// Every fixture file imports to the same data set as it always has: the cells, the headers, the
// variable records the classifier derives and the readiness report, compared through the data
// set's JSON form (variable ids, which are random, left out). The digests in
// fixtures/identity/datasets.txt were written by the importers before the data set's storage
// changed; ZENTRA_WRITE_IDENTITY=1 writes them again.

#include "core/import/spreadsheet_importer.h"
#include "core/model/dataset_json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zentra {
namespace {

namespace fs = std::filesystem;

const fs::path kIdentityFixtures = fs::path(ZENTRA_FIXTURES_DIR);
const fs::path kIdentityDigests = kIdentityFixtures / "identity" / "datasets.txt";

std::uint64_t identityDigest(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// What the import gave: the data set's JSON without variable ids, or the error's message.
std::string identityOutcome(const fs::path& file) {
    try {
        nlohmann::json json = SpreadsheetImporter{}.importData(file);
        for (auto& variable : json["variables"]) variable.erase("id");
        return json.dump();
    } catch (const std::exception& error) {
        return std::string("error: ") + error.what();
    }
}

std::vector<fs::path> identityFiles() {
    std::vector<fs::path> files;
    for (const char* folder : {"csv", "xlsx", "spss", "stata", "preview", "describe", "reliability"}) {
        const fs::path dir = kIdentityFixtures / folder;
        if (!fs::exists(dir)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            if (!entry.is_regular_file()) continue;
            const std::string ext = entry.path().extension().string();
            if (ext == ".csv" || ext == ".tsv" || ext == ".txt" || ext == ".xlsx" || ext == ".sav" || ext == ".dta") {
                files.push_back(entry.path());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(DatasetIdentity, EveryFixtureImportsToTheDatasetItAlwaysGave) {
    std::map<std::string, std::string> lines;
    for (const fs::path& file : identityFiles()) {
        const std::string outcome = identityOutcome(file);
        lines[fs::relative(file, kIdentityFixtures).generic_string()] =
            std::to_string(identityDigest(outcome)) + " " + std::to_string(outcome.size());
    }
    ASSERT_GT(lines.size(), 20u);

    if (const char* write = std::getenv("ZENTRA_WRITE_IDENTITY"); write && std::string(write) == "1") {
        std::ofstream out(kIdentityDigests);
        for (const auto& [name, digest] : lines) out << name << ' ' << digest << '\n';
        GTEST_SKIP() << "wrote " << kIdentityDigests;
    }

    std::ifstream in(kIdentityDigests);
    ASSERT_TRUE(in) << kIdentityDigests;
    std::map<std::string, std::string> expected;
    for (std::string line; std::getline(in, line);) {
        const auto space = line.find(' ');
        if (space != std::string::npos) expected[line.substr(0, space)] = line.substr(space + 1);
    }
    for (const auto& [name, digest] : expected) {
        const auto found = lines.find(name);
        ASSERT_NE(found, lines.end()) << name << " is gone";
        EXPECT_EQ(found->second, digest) << name << " imports differently";
    }
}

// The SPSS and Stata readers hand over the numbers they decoded instead of having them read back
// from the cells' texts; they must be exactly the numbers the texts read back as.
TEST(DatasetIdentity, NumbersAnImporterHandsOverAreThoseItsCellsHold) {
    for (const fs::path& file : identityFiles()) {
        ImportedDataset imported;
        try {
            imported = SpreadsheetImporter{}.importData(file);
        } catch (const std::exception&) {
            continue;
        }
        ImportedDataset reread;
        reread.headers = imported.headers;
        reread.setRows(imported.rowLists());
        for (std::int64_t c = 0; c < imported.columnCount(); ++c) {
            const auto handed = imported.numbers(c);
            const auto read = reread.numbers(c);
            ASSERT_TRUE(handed && read);
            ASSERT_EQ(handed->size(), read->size());
            for (std::size_t r = 0; r < handed->size(); ++r) {
                const auto a = handed->at(r);
                const auto b = read->at(r);
                // Compared bit for bit: -0 and +0 must not differ either.
                EXPECT_TRUE(a.has_value() == b.has_value() && (!a || std::memcmp(&*a, &*b, sizeof(double)) == 0))
                    << file.filename() << " column " << c << " row " << r << ": cell \"" << imported.cell(static_cast<std::int64_t>(r), c)
                    << "\"";
            }
            EXPECT_EQ(handed->missingCount, read->missingCount) << file.filename() << " column " << c;
        }
    }
}

}  // namespace
}  // namespace zentra
