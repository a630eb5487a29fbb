/*
 * Checks how a blank dataset is built and how import metadata stays in step with edited rows. The
 * factory cases read the dataset that make returns, where headers, variables and row summaries
 * must agree on one bounded shape. The editor case builds a dataset as an import does: headers and
 * rows are normalized, then stored, and only then is metadata derived from them. An edit keeps
 * that order, with setRows before refreshMetadata, because the refresh works from the rows the
 * dataset holds.
 */
#include "core/model/blank_dataset_factory.h"
#include "core/model/dataset_grid_editor.h"
#include "core/model/import_readiness_builder.h"

#include <gtest/gtest.h>

using namespace zentra;

namespace {
using Strings = std::vector<std::string>;
}

TEST(BlankDatasetFactory, SizesAreBroughtIntoBounds) {
    const auto tiny = BlankDatasetFactory::make("Untitled", 0, 0);
    EXPECT_EQ(tiny.rowCount(), 1);
    EXPECT_EQ(tiny.headers, Strings{"Var1"});
    EXPECT_EQ(tiny.name, "Untitled");

    const auto negative = BlankDatasetFactory::make("n", -5, -1);
    EXPECT_EQ(negative.rowCount(), 1);
    EXPECT_EQ(negative.columnCount(), 1);

    // Each dimension is cut to its own limit instead of failing: 20000 rows become 10000 and 500
    // columns become 200.
    const auto huge = BlankDatasetFactory::make("big", 20000, 500);
    EXPECT_EQ(huge.rowCount(), 10000);
    EXPECT_EQ(huge.columnCount(), 200);
    EXPECT_EQ(huge.headers.back(), "Var200");
    EXPECT_EQ(huge.variables.size(), 200u);
    EXPECT_EQ(huge.rowWidth(huge.rowCount() - 1), 200);
}

TEST(BlankDatasetFactory, HeadersReportAndVariables) {
    // Two names cannot cover three columns, so the whole list gives way to Var1 to Var3; it is not
    // topped up.
    EXPECT_EQ(BlankDatasetFactory::make("d", 2, 3, Strings{"a", "b"}).headers, (Strings{"Var1", "Var2", "Var3"}));

    const auto dataset = BlankDatasetFactory::make("d", 3, 3, Strings{"q1", "q1", ""});
    EXPECT_EQ(dataset.headers, (Strings{"q1", "q1 2", "Column 3"}));
    const auto& report = dataset.importMetadata;
    EXPECT_TRUE(report.issues.empty());
    EXPECT_EQ(report.sourceKind, ImportSourceKind::blank);
    EXPECT_EQ(report.worksheetName, "New dataset");
    EXPECT_EQ(report.totalCellCount, 9);
    EXPECT_EQ(report.missingCellCount, 9);
    ASSERT_EQ(report.rowSummaries.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // Numbering starts at 2, leaving 1 for the header row, so index 2 is source row 4.
        EXPECT_EQ(report.rowSummaries[i].sourceRowNumber, static_cast<std::int64_t>(i) + 2);
        EXPECT_EQ(report.rowSummaries[i].originalColumnCount, 3);
        EXPECT_EQ(report.rowSummaries[i].normalizedColumnCount, 3);
        EXPECT_EQ(report.rowSummaries[i].nonMissingCount, 0);
    }
    ASSERT_EQ(dataset.variables.size(), 3u);
    EXPECT_EQ(dataset.variables[1].name, "q1 2");
    EXPECT_EQ(dataset.variables[1].missingCount, 3);
    EXPECT_EQ(dataset.variables[1].inferredType, VariableKind::grouping);
    for (const auto& row : dataset.rowLists()) EXPECT_EQ(row, (Strings{"", "", ""}));
}

TEST(DatasetGridEditor, SanitizeHeaders) {
    EXPECT_TRUE(DatasetGridEditor::sanitizeHeaders({}).empty());
    // Names are trimmed before they are compared, so " x " collides with "x" and takes the suffix
    // 2, while a blank name is built from its position.
    EXPECT_EQ(DatasetGridEditor::sanitizeHeaders({"x", " x ", ""}), (Strings{"x", "x 2", "Column 3"}));
}

TEST(DatasetGridEditor, RefreshKeepsHeaderIssuesAndRederivesRowWidths) {
    // An "import": duplicate header, one row too wide.
    const auto headers = ImportReadinessBuilder::normalizedHeaders({"score", "score"});
    // With two headers, the three fields of source row 3 raise one issue; the renamed duplicate
    // header raises the other.
    const auto rows = ImportReadinessBuilder::normalizeRows({{2, {"1", "2"}}, {3, {"3", "4", "5"}}}, 2);
    ImportedDataset dataset;
    dataset.name = "survey.xlsx - Sheet1";
    dataset.headers = headers.headers;
    dataset.setRows(rows.rows);
    dataset.importMetadata = ImportReadinessBuilder::metadata(ImportSourceKind::xlsx, "Sheet1", dataset, rows.reports,
                                                              headers.issues);
    ASSERT_EQ(dataset.importMetadata.issues.size(), 2u);

    // The user shortens the first row and types into the second.
    auto edited = dataset.rowLists();
    edited[0].pop_back();
    edited[1][1] = "7";
    dataset.setRows(edited);
    DatasetGridEditor::refreshMetadata(dataset);

    const auto& report = dataset.importMetadata;
    EXPECT_EQ(report.sourceKind, ImportSourceKind::xlsx);
    EXPECT_EQ(report.worksheetName, "Sheet1");
    // The count is 2 again, but the contents differ: the header issue is carried over, the
    // wide-row issue is gone, and the shortened row adds a new one.
    ASSERT_EQ(report.issues.size(), 2u);
    EXPECT_EQ(report.issues[0].message, "Duplicate header score at column 2 was renamed score 2.");
    EXPECT_EQ(report.issues[1].message,
              "Row 2 has 1 fewer field(s) than the header; missing cells were padded as blank.");
    EXPECT_EQ(report.rowSummaries[0].paddedFieldCount, 1);
    EXPECT_EQ(report.rowSummaries[1].sourceRowNumber, 3);
    EXPECT_EQ(dataset.rowWidth(0), 1);  // rows are left as they are
    ASSERT_EQ(dataset.variables.size(), 2u);
    EXPECT_EQ(dataset.variables[1].name, "score 2");
    EXPECT_EQ(dataset.variables[1].missingCount, 1);  // the short row reads as blank
    EXPECT_EQ(dataset.variables[1].sampleValues, Strings{"7"});

    DatasetGridEditor::refreshMetadata(dataset);
    EXPECT_EQ(dataset.importMetadata.issues.size(), 2u);  // refreshing again adds nothing
}
