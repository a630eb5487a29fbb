// Replays the inputs the fuzzers kept (tools/run_fuzzers.sh writes tests/fixtures/fuzz/<reader>/)
// so every build checks, under the sanitizers, that none of them crashes a reader.
#include <filesystem>

#include <gtest/gtest.h>

#include "core/import/spss_reader.h"
#include "core/import/stata_reader.h"
#include "tests/core/import/fixture_cells.h"

namespace zentra {
namespace {

// Gives paths relative to the fixtures folder, as fixtureBytes expects them. Subfolders are not
// entered, and a missing folder makes the iterator throw, which fails the test.
std::vector<std::string> corpus(const std::string& reader) {
    std::vector<std::string> files;
    const std::filesystem::path dir = std::filesystem::path(ZENTRA_FIXTURES_DIR) / "fuzz" / reader;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.is_regular_file()) files.push_back("fuzz/" + reader + "/" + entry.path().filename().string());
    return files;
}

TEST(FuzzCorpus, SPSSReaderReadsOrRefusesEveryKeptInput) {
    const auto files = corpus("spss");
    // Without this bound, a folder that had lost its files would pass, since the loop would check
    // nothing.
    EXPECT_GT(files.size(), 10u);
    for (const auto& file : files) {
        SCOPED_TRACE(file);
        const auto result = SPSSReader::read(testing::fixtureBytes(file));
        // A refusal is a valid outcome and needs no further check; a result must have exactly one
        // cell per variable in every row.
        if (result)
            for (const auto& row : result->rows) EXPECT_EQ(row.size(), result->variableNames.size());
    }
}

TEST(FuzzCorpus, StataReaderReadsOrRefusesEveryKeptInput) {
    const auto files = corpus("stata");
    EXPECT_GT(files.size(), 10u);
    for (const auto& file : files) {
        // Names the input in any failure, as the order in which the folder is listed is
        // unspecified.
        SCOPED_TRACE(file);
        const auto result = StataReader::read(testing::fixtureBytes(file));
        if (result)
            for (const auto& row : result->rows) EXPECT_EQ(row.size(), result->variableNames.size());
    }
}

}  // namespace
}  // namespace zentra
