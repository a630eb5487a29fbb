// An import reads each column once: the numbers its profile parsed become the column's numbers,
// and each row's missing cells are counted from the columns' masks. Both must be exactly what
// reading the cells again gives.

#include "core/import/csv_importer.h"
#include "core/model/import_readiness_builder.h"
#include "core/model/missing_value.h"
#include "core/model/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace zentra {
namespace {

TEST(ImportProfile, KeptNumbersAreWhatTheCellsReadAs) {
    // Enough rows for the columns to be profiled on several threads.
    std::string text = "score,answer,mixed\n";
    const char* scores[] = {"1", " 2.5 ", "-0", "NA", "", "1e3", "inf", "12", "0x10", "007", "4.0000"};
    const char* answers[] = {"yes", "no", "N/A", "12", "maybe"};
    for (int r = 0; r < 30'000; ++r) {
        text += std::string("\"") + scores[r % 11] + "\"," + answers[r % 5] + "," + (r % 3 == 0 ? "x" : "5") + "\n";
    }
    const ImportedDataset dataset =
        CSVImporter{CSVParser{}, VariableClassifier{}}.importCSV("profile.csv", text, ',');
    ASSERT_EQ(dataset.rowCount(), 30'000);

    // The numeric columns hold their numbers already; the text column reads them on request.
    EXPECT_NE(dataset.storedColumn(0)->cachedNumbers(), nullptr);
    EXPECT_EQ(dataset.storedColumn(1)->cachedNumbers(), nullptr);
    for (std::int64_t c = 0; c < dataset.columnCount(); ++c) {
        const auto numbers = dataset.numbers(c);
        std::int64_t missing = 0;
        for (std::int64_t r = 0; r < dataset.rowCount(); ++r) {
            const auto expected = MissingValue::numberIn(dataset.cell(r, c));
            const auto kept = numbers->at(static_cast<std::size_t>(r));
            ASSERT_EQ(kept.has_value(), expected.has_value()) << "column " << c << " row " << r;
            if (expected) {
                // Bit for bit: -0 stays -0.
                EXPECT_EQ(std::signbit(*kept), std::signbit(*expected));
                EXPECT_EQ(*kept, *expected);
            }
            missing += expected ? 0 : 1;
        }
        EXPECT_EQ(numbers->missingCount, missing);
    }

    // Each row's missing cells as the cells themselves say.
    const auto& rows = dataset.importMetadata.rowSummaries;
    for (std::int64_t r = 0; r < dataset.rowCount(); ++r) {
        std::int64_t missing = 0;
        for (std::int64_t c = 0; c < dataset.columnCount(); ++c) missing += MissingValue::isMissing(dataset.cell(r, c));
        ASSERT_EQ(rows[static_cast<std::size_t>(r)].missingCount, missing) << "row " << r;
        ASSERT_EQ(rows[static_cast<std::size_t>(r)].nonMissingCount, 3 - missing) << "row " << r;
    }
}

TEST(ImportProfile, DistinctTextsAreCountedInLargeColumns) {
    // Short (up to 8 bytes) and wide (9 to 16) texts, many repeated out of order, some ascending
    // runs, case and blanks around them: counted trimmed and lower-cased, as a set counts them.
    struct Shape {
        const char* name;
        std::string (*cell)(std::uint64_t);
    };
    const Shape shapes[] = {
        {"short", [](std::uint64_t i) { return Text::formatInteger(static_cast<std::int64_t>((i * 7919) % 150'001)); }},
        {"wide", [](std::uint64_t i) { return "code-" + Text::formatInteger(static_cast<std::int64_t>((i * 104'729) % 90'001)) + "X"; }},
        {"ascending then not", [](std::uint64_t i) {
             return Text::formatInteger(static_cast<std::int64_t>(i < 50'000 ? i : (i * 31) % 70'000));
         }},
        {"cased and spaced", [](std::uint64_t i) { return std::string(i % 2 ? " Ab" : "aB ") + Text::formatInteger(static_cast<std::int64_t>(i % 20'011)); }},
    };
    for (const Shape& shape : shapes) {
        std::vector<std::string> cells;
        std::set<std::string> distinct;
        for (std::uint64_t i = 0; i < 200'000; ++i) {
            cells.push_back(shape.cell(i));
            distinct.insert(Text::trimmedLowercased(cells.back()));
        }
        EXPECT_EQ(VariableClassifier::classify("x", cells).uniqueCount, static_cast<std::int64_t>(distinct.size()))
            << shape.name;
    }
}

TEST(ImportProfile, RaggedRowsCountOnlyTheCellsTheyHave) {
    // A short row counts the cells it has; a long one also its cells past the header.
    ImportedDataset dataset;
    dataset.headers = {"a", "b", "c"};
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < 100'000; ++r) {
        switch (r % 4) {
            case 0: rows.push_back({"1", "", "NA"}); break;         // 2 missing
            case 1: rows.push_back({""}); break;                     // 1 (of 1)
            case 2: rows.push_back({"x", "2", "3", "", "NA", "y"}); break;  // 2
            default: rows.push_back({"", "n/a"}); break;             // 2
        }
    }
    dataset.setRows(rows);
    const auto report = ImportReadinessBuilder::metadata(ImportSourceKind::unknown, std::nullopt, dataset,
                                                         ImportReadinessBuilder::rowReports(dataset), {});
    const std::int64_t expected[] = {2, 1, 2, 2};
    for (std::size_t r = 0; r < rows.size(); ++r) {
        ASSERT_EQ(report.rowSummaries[r].missingCount, expected[r % 4]) << "row " << r;
    }
    EXPECT_EQ(report.columnSummaries[0].missingCount, 50'000);  // rows 1 and 3
    EXPECT_EQ(report.columnSummaries[1].missingCount, 75'000);  // rows 0, 1 (past its width) and 3
}

}  // namespace
}  // namespace zentra
