// A Numbers document imports through the window's own import path: the application hands the
// dispatcher its script converter, and the document lands like any other file.

#include "app/state/studio_state.h"

#include "project_test_support.h"
#include "state_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace zentra;
using zentra::testing::FakeServices;
using zentra::testing::QueuedTaskRunner;

TEST(NumbersImportThroughTheState, DocumentLandsAsItsFirstSheet) {
    const std::filesystem::path script = std::filesystem::path(ZENTRA_RESOURCE_DIR) / "xlsx.full.min.js";
    if (!std::filesystem::exists(script))
        GTEST_SKIP() << "xlsx.full.min.js is not installed (zentra.sh installs it with npm)";
    auto runner = std::make_shared<QueuedTaskRunner>();
    FakeServices fakes;
    fakes.tasks = runner;
    StudioState state(fakes.services());

    // Written by tools/make_numbers_fixture.js with the same npm package.
    const auto document = std::filesystem::path(ZENTRA_FIXTURES_DIR) / "numbers" / "survey.numbers";
    state.importData(QString::fromStdString(document.string()));
    runner->finishAll();
    ASSERT_FALSE(state.importError().has_value()) << state.importError()->toStdString();
    const ImportedDataset& data = state.dataset();
    EXPECT_EQ(data.name, "survey.numbers");
    EXPECT_EQ(data.headers, (std::vector<std::string>{"id", "score", "group"}));
    ASSERT_EQ(data.rowCount(), 3u);
    EXPECT_EQ(data.cell(0, 1), "4.5");
    EXPECT_EQ(data.cell(2, 1), "");
    EXPECT_EQ(data.cell(2, 2), "c");
}
