// An import reads each column once: the numbers its profile parsed become the column's numbers,
// and each row's missing cells are counted from the columns' masks. Both must be exactly what
// reading the cells again gives.

#include "core/import/csv_importer.h"
#include "core/model/import_readiness_builder.h"
#include "core/model/missing_value.h"
#include "core/model/text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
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

// The import of `text` is what the same cells read as texts give: every cell, number, column
// summary, variable and row's missing cells the same.
void expectAsTheirTexts(const std::string& text, const ImportedDataset& dataset) {
    const CSVParseResult parsed = CSVParser{}.parse(text, ',');
    ASSERT_EQ(dataset.rowCount(), static_cast<std::int64_t>(parsed.rows.size()));
    ImportedDataset texts;
    texts.headers = parsed.headers;
    texts.setRows(parsed.rows);
    const ImportReadinessMetadata report = ImportReadinessBuilder::metadata(
        ImportSourceKind::csv, std::nullopt, texts, ImportReadinessBuilder::rowReports(texts), {});
    for (std::int64_t c = 0; c < dataset.columnCount(); ++c) {
        const auto numbers = dataset.numbers(c);
        const auto expected = texts.numbers(c);
        for (std::int64_t r = 0; r < dataset.rowCount(); ++r) {
            ASSERT_EQ(dataset.cell(r, c), texts.cell(r, c)) << "column " << c << " row " << r;
            const auto row = static_cast<std::size_t>(r);
            ASSERT_EQ(numbers->at(row), expected->at(row)) << "column " << c << " row " << r;
        }
        const auto cIndex = static_cast<std::size_t>(c);
        EXPECT_EQ(dataset.importMetadata.columnSummaries[cIndex], report.columnSummaries[cIndex]) << "column " << c;
        DataVariable variable =
            VariableClassifier::classify(texts.headers[cIndex], ImportReadinessBuilder::columnProfile(texts, c));
        variable.id = dataset.variables[cIndex].id;
        EXPECT_EQ(dataset.variables[cIndex], variable) << "column " << c;
    }
    for (std::size_t r = 0; r < report.rowSummaries.size(); ++r) {
        ASSERT_EQ(dataset.importMetadata.rowSummaries[r].missingCount, report.rowSummaries[r].missingCount) << r;
    }
}

TEST(ImportProfile, ColumnsOfNumbersWithMissingMarkersReportAsTheirTexts) {
    // As R writes a data frame: "NA" for every missing value, here also other markers in any
    // case and with spaces around. Enough rows to be read in parts side by side.
    const char* markers[] = {"NA", "n/a", "N/A", ".", "-", "NaN", " NA ", "null", "#N/A", "Not Applicable", "--"};
    std::string text = "id,item,score,small,sparse,dense,listed\n";
    std::uint32_t state = 7;
    const auto next = [&state](std::uint32_t below) {
        state = state * 1'103'515'245U + 12'345U;
        return (state >> 8) % below;
    };
    for (int r = 0; text.size() < (std::size_t{9} << 20); ++r) {
        const auto marker = [&] { return std::string(markers[next(11)]); };
        text += std::to_string(r + 1) + ",";
        text += (next(50) == 0 ? marker() : std::to_string(1 + next(6))) + ",";                       // 1-6, 2 % markers
        text += (next(40) == 0 ? std::string("NA") : std::to_string(next(10'000)) + "." + std::to_string(next(10))) + ",";
        text += (next(30) == 0 ? marker() : std::to_string(next(50)) + ".5") + ",";
        text += (next(2'000) == 0 ? std::string("NA") : next(3) == 0 ? std::string() : std::to_string(next(100'000))) + ",";
        text += (next(3) == 0 ? std::string("NA") : std::to_string(next(6))) + ",";  // too many to keep beside digits
        text += (r % 40 == 4 ? marker() : std::to_string(r % 7)) + "\n";
    }
    const ImportedDataset dataset = CSVImporter{CSVParser{}, VariableClassifier{}}.importCSV("markers.csv", text, ',');
    // The columns of numbers keep their digits, markers and all; one of a third markers does not.
    for (const std::int64_t c : {1, 2, 3, 4, 6}) EXPECT_TRUE(dataset.storedColumn(c)->holdsNumbers()) << c;
    EXPECT_FALSE(dataset.storedColumn(5)->holdsNumbers());

    expectAsTheirTexts(text, dataset);
}

// Doubles uniform on [0, 1), the same from the same seed.
class UniformDoubles {
public:
    explicit UniformDoubles(std::uint64_t seed) : state_(seed) {}
    double operator()() {
        state_ = state_ * 6'364'136'223'846'793'005ULL + 1'442'695'040'888'963'407ULL;
        return static_cast<double>(state_ >> 11) * 0x1p-53;
    }

private:
    std::uint64_t state_;
};

TEST(ImportProfile, DoublesAsRWritesThemStayNumbersDownToTheSmallest) {
    // R writes a double to fifteen significant digits, in exponent form where that is shorter:
    // below 10^-5 that takes twenty decimals or more ("5.73997385799885e-06"), below 10^-8 more
    // than the twenty-two a power of ten a double holds exactly has. Columns of such numbers
    // keep their digits down to 10^-49; one cell further down turns its column to texts. A
    // column whose numbers have at most twenty-two decimals, all the same, shares them; one of
    // more keeps each cell's own. Enough rows to be read in parts side by side.
    std::string text = "uniform,signed,rounded,past,tiny,tinier\n";
    UniformDoubles next(11);
    const auto written = [](double x) {
        char cell[32];
        std::snprintf(cell, sizeof cell, "%.15g", x);
        return std::string(cell);
    };
    // Small numbers of one order of magnitude at a time: [10^-5, 10^-4) down to [10^-49, 10^-48).
    const double scales[] = {1e-5, 1e-6, 1e-8, 1e-9, 1e-12, 1e-20, 1e-30, 1e-49};
    const auto small = [&](int r) { return (1 + 9 * next()) * scales[r / 1'000 % 8]; };
    for (int r = 0; text.size() < (std::size_t{9} << 20); ++r) {
        text += written(r % 1'000 == 7 ? small(r) : next()) + ",";
        text += written(r % 1'100 == 9 ? (next() < 0.5 ? -small(r) : small(r)) : 20 * next() - 10) + ",";
        text += (r % 2'000 == 11 ? written(small(r)) : written(std::round(next() * 10'000) / 100)) + ",";
        text += (r == 5'000 ? std::string("1.23456789012345e-50") : written(next())) + ",";
        text += std::string(r >= 12 || r % 3 == 0 ? "" : r % 3 == 1 ? "1e-22" : "2.5e-21") + ",";
        text += std::string(r >= 12 || r % 3 == 0 ? "" : r % 3 == 1 ? "1e-30" : "-2.5e-29") + "\n";
    }
    for (const char* exponent : {"e-08,", "e-09,", "e-49,"}) ASSERT_NE(text.find(exponent), std::string::npos) << exponent;
    const ImportedDataset dataset = CSVImporter{CSVParser{}, VariableClassifier{}}.importCSV("doubles.csv", text, ',');
    for (const std::int64_t c : {0, 1, 2, 4, 5}) EXPECT_TRUE(dataset.storedColumn(c)->holdsNumbers()) << c;
    EXPECT_FALSE(dataset.storedColumn(3)->holdsNumbers());
    EXPECT_TRUE(dataset.storedColumn(4)->sharesDecimals());
    EXPECT_FALSE(dataset.storedColumn(5)->sharesDecimals());
    EXPECT_EQ(dataset.numbers(4)->at(1), 1e-22);
    EXPECT_EQ(dataset.numbers(4)->at(2), 2.5e-21);
    EXPECT_EQ(dataset.numbers(5)->at(1), 1e-30);
    EXPECT_EQ(dataset.numbers(5)->at(2), -2.5e-29);

    expectAsTheirTexts(text, dataset);
}

TEST(ImportProfile, DoublesAsPythonWritesThemStayNumbers) {
    // Python and pandas write a double as the shortest text that reads back as it: seventeen
    // digits at most, past 2^53, plainly from 10^-4 and in exponent form below. Columns of
    // such numbers keep their digits, those of eighteen digits turn to texts; a column of
    // fractions that read as whole doubles ("0.99999999999999999" is 1) holds whole numbers.
    // Enough rows to be read in parts side by side.
    std::string text = "uniform,signed,large,whole,past\n";
    UniformDoubles next(17);
    const auto written = [](double x) {
        char cell[40];
        const auto format = x != 0 && std::abs(x) < 1e-4 ? std::chars_format::scientific : std::chars_format::fixed;
        return std::string(cell, std::to_chars(cell, cell + sizeof cell, x, format).ptr);
    };
    const char* wholes[] = {"1", "0.99999999999999999", "2.9999999999999999", "-4", "", "7.000"};
    for (int r = 0; text.size() < (std::size_t{9} << 20); ++r) {
        text += written(r % 500 == 7 ? next() * 1e-5 : next()) + ",";
        text += written(200 * next() - 100) + ",";
        text += std::to_string(static_cast<std::int64_t>(next() * 1e17) * (r % 2 ? -1 : 1)) + ",";
        text += std::string(wholes[r % 6]) + ",";
        text += (r == 5'000 ? std::string("0.123456789012345678") : written(next())) + "\n";
    }
    const ImportedDataset dataset = CSVImporter{CSVParser{}, VariableClassifier{}}.importCSV("doubles.csv", text, ',');
    for (const std::int64_t c : {0, 1, 2, 3}) EXPECT_TRUE(dataset.storedColumn(c)->holdsNumbers()) << c;
    EXPECT_FALSE(dataset.storedColumn(4)->holdsNumbers());
    EXPECT_EQ(dataset.numbers(3)->at(1), 1.0);

    expectAsTheirTexts(text, dataset);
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

namespace zentra {
namespace {

// A text large enough to be read in parts side by side, compared with the parser's own reading
// of it record by record: the same cells, the same source row numbers, the same row issues.
void expectLikeTheParser(const std::string& text, const char* shape) {
    const CSVParseResult parsed = CSVParser{}.parse(text, ',');
    const ImportedDataset dataset = CSVImporter{CSVParser{}, VariableClassifier{}}.importCSV("parts.csv", text, ',');
    ASSERT_EQ(dataset.rowCount(), static_cast<std::int64_t>(parsed.rows.size())) << shape;
    ASSERT_EQ(dataset.columnCount(), static_cast<std::int64_t>(parsed.headers.size())) << shape;
    const auto& summaries = dataset.importMetadata.rowSummaries;
    for (std::size_t r = 0; r < parsed.rows.size(); ++r) {
        for (std::size_t c = 0; c < parsed.headers.size(); ++c) {
            ASSERT_EQ(dataset.cell(static_cast<std::int64_t>(r), static_cast<std::int64_t>(c)), parsed.rows[r][c])
                << shape << " row " << r << " column " << c;
        }
        ASSERT_EQ(summaries[r].dataRowIndex, static_cast<std::int64_t>(r) + 1) << shape;
        ASSERT_EQ(summaries[r].sourceRowNumber, parsed.rowReports[r].sourceRowNumber) << shape << " row " << r;
        ASSERT_EQ(summaries[r].originalColumnCount, parsed.rowReports[r].originalColumnCount) << shape << " row " << r;
    }
    // The row issues are those of the parser's reports taken in row order: a sentence for each of
    // the first rows, then one per shape.
    ImportReadinessBuilder::RowWidthIssues expected;
    for (const auto& report : parsed.rowReports) expected.add(report);
    std::vector<ImportReadinessIssue> issues;
    for (const auto& issue : dataset.importMetadata.issues) {
        if (issue.kind == ImportReadinessIssueKind::rowColumnMismatch) issues.push_back(issue);
    }
    EXPECT_EQ(issues, expected.issues()) << shape;
}

TEST(ImportProfile, LargeTextsReadInPartsAsInOnePiece) {
    // Blank lines, records of only missing markers (left out, yet counted as source rows),
    // short and long records, and quoted cells with commas.
    std::string ragged = "id,a,b,c\n";
    for (int r = 0; ragged.size() < (std::size_t{9} << 20); ++r) {
        switch (r % 7) {
            case 0: ragged += "\n"; break;
            case 1: ragged += "NA,,n/a\n"; break;
            case 2: ragged += std::to_string(r) + ",1\n"; break;
            case 3: ragged += std::to_string(r) + ",1,2,3,4,5\n"; break;
            case 4: ragged += std::to_string(r) + ",\"x, y\",2,3\r\n"; break;
            default: ragged += std::to_string(r) + ",4,5,6\n"; break;
        }
    }
    expectLikeTheParser(ragged, "ragged");

    // Line ends inside quoted cells on every record: parts begin inside quotes, and the text
    // is read again in one piece.
    std::string multiline = "id,note,x\n";
    for (int r = 0; multiline.size() < (std::size_t{9} << 20); ++r) {
        multiline += std::to_string(r) + ",\"first line\nsecond, \"\"quoted\"\"\nthird\"," + std::to_string(r % 5) + "\n";
    }
    expectLikeTheParser(multiline, "multi-line");
}

TEST(ImportProfile, ATooWideRecordFarIntoALargeTextNamesItsLine) {
    std::string text = "a,b\n";
    int lines = 1;
    while (text.size() < (std::size_t{9} << 20)) {
        text += "1,2\n";
        ++lines;
    }
    text += std::string(CSVParser::maxColumnCount + 1, ',') + "\n1,2\n";
    try {
        CSVImporter{CSVParser{}, VariableClassifier{}}.importCSV("wide.csv", text, ',');
        FAIL() << "a record wider than a data set can be was taken";
    } catch (const CSVParserError& error) {
        EXPECT_EQ(error.kind(), CSVParserError::Kind::tooManyColumns);
        EXPECT_EQ(error.line(), lines + 1);
    }
}

}  // namespace
}  // namespace zentra
