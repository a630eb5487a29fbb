#include "core/import/csv_importer.h"

#include "core/import/import_file.h"
#include "core/import/memory_room.h"
#include "core/model/import_readiness_builder.h"
#include "core/model/missing_value.h"
#include "core/model/usable_cores.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <random>
#include <sstream>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/core/import/memory_sentence.h"
#include "tests/support/temp_folder.h"

using namespace zentra;
namespace fs = std::filesystem;
using zentra::testing::TempFolder;
using zentra::testing::digitsThen;

namespace {

const fs::path kFixtures = fs::path(ZENTRA_FIXTURES_DIR) / "csv";


CSVImporter importer() { return CSVImporter{CSVParser{}, VariableClassifier{}}; }

template <typename Error, typename Call>
std::string messageOf(Call call) {
    try {
        call();
    } catch (const Error& error) {
        return error.what();
    }
    return "(no error)";
}

}  // namespace

TEST(CSVImporter, EveryFixtureImportsToTheCellsPandasReads) {
    std::ifstream in(kFixtures / "expected_cells.json");
    const nlohmann::json expected = nlohmann::json::parse(in);
    ASSERT_GE(expected.size(), 10u);
    for (const auto& [name, cells] : expected.items()) {
        const ImportedDataset dataset = importer().importCSV(kFixtures / name);
        EXPECT_EQ(dataset.name, name);
        EXPECT_EQ(dataset.headers, cells["headers"].get<std::vector<std::string>>()) << name;
        auto rows = cells["rows"].get<std::vector<std::vector<std::string>>>();
        // pandas reads the fields as text; numbers written with a decimal comma are imported
        // with a decimal point instead.
        if (name == "semicolon_decimal_comma.csv") {
            for (auto& row : rows)
                for (auto& cell : row) std::replace(cell.begin(), cell.end(), ',', '.');
        }
        EXPECT_EQ(dataset.rowLists(), rows) << name;
        EXPECT_EQ(dataset.variables.size(), dataset.headers.size()) << name;
        EXPECT_EQ(dataset.importMetadata.sourceKind, ImportSourceKind::csv) << name;
        EXPECT_EQ(dataset.importMetadata.worksheetName, std::nullopt) << name;
        EXPECT_EQ(dataset.importMetadata.rowCount, static_cast<std::int64_t>(dataset.rowLists().size())) << name;
    }
}

TEST(CSVImporter, AcceptsItsExtensionsInAnyCaseAndNone) {
    TempFolder folder;
    for (const char* name : {"data.CSV", "notes", "list.Txt", "table.TSV"}) {
        const ImportedDataset dataset = importer().importCSV(folder.write(name, "a,b\n1,2\n"));
        EXPECT_EQ(dataset.name, name);
        EXPECT_EQ(dataset.rowLists().size(), 1u) << name;
    }
    // A .tsv file is split at tabs only, even where commas are the more frequent character.
    const ImportedDataset tsv = importer().importCSV(folder.write("answers.tsv", "a\tb\n1,5\t2,5\n"));
    EXPECT_EQ(tsv.rowLists(), (std::vector<std::vector<std::string>>{{"1,5", "2,5"}}));
}

TEST(CSVImporter, UserFacingMessagesWordForWord) {
    TempFolder folder;
    // Refused by extension before anything is read: the file does not even exist.
    EXPECT_EQ(messageOf<CSVImportError>([&] { importer().importCSV(folder.path() / "Book.XLSX"); }),
              "Veritrace Studio currently imports CSV or plain text files, not .xlsx files.");
    EXPECT_EQ(CSVImportError::unsupportedFileType("xlsx"), CSVImportError::unsupportedFileType("xlsx"));

    EXPECT_EQ(messageOf<CSVImportError>([&] { importer().importCSV(folder.write("head.csv", "a,b,c\n")); }),
              "The file has 3 column headers but no data rows. Export the worksheet as a normal CSV with one "
              "header row followed by respondent rows.");
    // Rows holding only missing markers are no data rows either.
    EXPECT_EQ(messageOf<CSVImportError>([&] { importer().importCSV("pasted", "a,b\nNA,n/a\n ,.\n"); }),
              "The file has 2 column headers but no data rows. Export the worksheet as a normal CSV with one "
              "header row followed by respondent rows.");

    EXPECT_EQ(messageOf<CSVImportError>(
                  [&] { importer().importCSV(folder.write("image.csv", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16))); }),
              "The file could not be read as a text-based CSV. Try exporting it as UTF-8 CSV.");
}

TEST(CSVImporter, ParserAndFileErrorsPassThroughUnchanged) {
    TempFolder folder;
    try {
        importer().importCSV(folder.write("open.csv", "a,b\n\"never closed,1\n"));
        FAIL();
    } catch (const CSVParserError& error) {
        EXPECT_EQ(error, CSVParserError::unterminatedQuote());
    }
    try {
        importer().importCSV(folder.write("empty.csv", ""));
        FAIL();
    } catch (const CSVParserError& error) {
        EXPECT_EQ(error, CSVParserError::emptyFile());
    }
    EXPECT_THROW(importer().importCSV(folder.path() / "absent.csv"), ImportFileError);
}

TEST(CSVImporter, AFileTooLargeForTheMemoryIsRefusedBeforeReading) {
    EXPECT_GT(availableMemory(), 0u);
    TempFolder folder;
    const fs::path huge = folder.write("huge.csv", "");
    fs::resize_file(huge, 8ULL << 40);  // 8 TB, sparse: more than any computer's memory
    try {
        importer().importCSV(huge);
        FAIL();
    } catch (const ImportFileError& error) {
        EXPECT_EQ(error.kind(), ImportFileError::Kind::tooLarge);
    }
}

// The guard holds the delimited-text importer's own factor, judged from the file's shape.
TEST(CSVImporter, MemoryGuardUsesTheMeasuredFactor) {
    TempFolder folder;
    const std::string text = "a,b\n1,2\n";
    const fs::path file = folder.write("small.csv", text);
    const double factor = csvMemoryPerFileByte(text);
    const auto need = static_cast<std::uint64_t>(std::ceil(static_cast<double>(text.size()) * factor));
    EXPECT_THROW(importer().importCSV(file, need - 1), ImportFileError);
    EXPECT_EQ(importer().importCSV(file, need).rowCount(), 1);
}

// The factor follows the cells per byte, so the shapes tools/measure_import_memory.sh measured
// stay covered (survey 5.4 and 5.5 read as Latin-1, free text 3.2 bytes of peak per byte; blank
// cells in columns of text as before) while a table of long numbers is not charged the cost of
// empty cells.
TEST(CSVImporter, MemoryGuardFactorFollowsTheCellsPerByte) {
    const auto repeated = [](const std::string& row, int times) {
        std::string text;
        for (int i = 0; i < times; ++i) text += row;
        return text;
    };
    const struct {
        const char* shape;
        std::string head;
        double atLeast;
        double atMost;
    } cases[] = {
        // Columns of numbers beside one of texts, each charged what it keeps: 32.5 MB of such
        // rows peaked at 3.29 bytes a byte (2026-12-15, 4 cores; charged 10 by its cells before).
        {"Likert survey", repeated("3;4;2;5;1;3;4;2;5;1;18;f\n", 1000), 3.29, 1.3 * 3.29},
        {"blank cells among texts", "a,b,c\n" + repeated(",,x\n", 1000), 13, 16},
        {"free text", repeated("\"A long answer to an open question, written in full by the respondent\"\n", 100), 4, 5},
        {"nothing read", "", 16, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        const double factor = csvMemoryPerFileByte(c.head);
        EXPECT_GE(factor, c.atLeast);
        EXPECT_LE(factor, c.atMost);
    }
}

// A table of plain numbers, whose columns keep digits, or of numbers beside texts, is charged
// what its import was measured to need at its peak (4 cores, the file mapped whole while its
// parts are read and given back before they are joined; 2026-12-15, bench/csv_import.cpp and
// the same import of 30 MB files of the other shapes): never less, and at most 1.3 times as
// much. The 2.35 GB file of 10,000,000 x 50 numbers with one decimal as R's fwrite writes them,
// refused before with 8.7 GB free ("needs about 9.4 GB"), peaked at 1.75 times its size
// (4.11 GB; 1.02 on one core).
TEST(CSVImporter, MemoryGuardChargesTablesOfNumbersTheirMeasuredNeed) {
    std::mt19937 random(7);
    const auto numbers = [&random](int columns, int rows, int scale, int wholes, bool asFwrite) {
        std::string text;
        for (int c = 0; c < columns; ++c) text += (c > 0 ? ",x" : "x") + std::to_string(c);
        text += '\n';
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                const int value = std::uniform_int_distribution<int>(0, wholes * scale - 1)(random);
                std::string cell = std::to_string(value / scale);
                if (scale > 1) {
                    std::string fraction = std::to_string(scale + value % scale).substr(1);
                    while (asFwrite && !fraction.empty() && fraction.back() == '0') fraction.pop_back();
                    if (!fraction.empty()) cell += "." + fraction;
                }
                text += cell + (c + 1 < columns ? "," : "\n");
            }
        }
        return text;
    };
    const auto lines = [](std::string header, int rows, const auto& line) {
        for (int r = 0; r < rows; ++r) header += line(r);
        return header;
    };
    std::string hundred;
    for (int c = 0; c < 100; ++c) hundred += (c > 0 ? ",c" : "c") + std::to_string(c);
    hundred += '\n';
    const auto pick = [&random](std::initializer_list<const char*> choices) {
        return std::string(choices.begin()[random() % choices.size()]);
    };
    // As bench/csv_import.cpp writes its survey: ids, ages, five answers now and then missing,
    // a score, two coded texts, a quoted comment (a tenth NA) and a date.
    const auto surveyLine = [&](int r) {
        std::string line = std::to_string(100001 + r) + "," + std::to_string(18 + random() % 60);
        for (int q = 0; q < 5; ++q) {
            line += ',';
            line += random() % 40 == 0 ? pick({"NA", "", "n/a", "-", "missing"}) : std::to_string(1 + random() % 5);
        }
        line += "," + std::to_string(random() % 100) + "." + std::to_string(10 + random() % 90);
        line += "," + pick({"Control", "Treatment A", "Treatment B", "Waitlist"});
        line += "," + pick({"North", "South", "East", "West", "Online"}) + ",";
        if (random() % 10 == 0) {
            line += "NA";
        } else {
            line += '"';
            for (std::size_t w = 0, words = 4 + random() % 6; w < words; ++w) {
                line += (w > 0 ? ", " : "") + pick({"helpful", "slow", "clear", "friendly", "confusing", "quick", "noisy",
                                                    "calm", "good", "late", "fair", "excellent", "tired", "fine"});
            }
            line += '"';
        }
        const int month = 1 + static_cast<int>(random() % 12), day = 1 + static_cast<int>(random() % 28);
        return line + ",2024-" + (month < 10 ? "0" : "") + std::to_string(month) + "-" + (day < 10 ? "0" : "") +
               std::to_string(day) + "\n";
    };
    // tools/make_csv_charge_files.py's likert_text.csv: an id, 200 answers, four short texts.
    std::string likertTextHeader = "id";
    for (int i = 1; i <= 200; ++i) likertTextHeader += ",item" + std::to_string(i);
    likertTextHeader += ",group,site,country,comment\n";
    const auto likertTextLine = [&](int r) {
        std::string line = std::to_string(r + 1);
        for (int i = 0; i < 200; ++i) {
            line += ',';
            if (random() % 50 != 0) line += static_cast<char>('1' + random() % 5);
        }
        line += "," + pick({"Control", "Treatment A", "Treatment B", "Waitlist"}) + "," +
                pick({"North", "South", "East", "West", "Online"}) + "," + pick({"DE", "AT", "CH", "FR", "NL"}) + ",";
        for (std::size_t w = 0, words = 1 + random() % 4; w < words; ++w) {
            line += (w > 0 ? " " : "") + pick({"helpful", "slow", "clear", "friendly", "quick", "calm", "fine"});
        }
        return line + "\n";
    };
    std::string likertHeader = "id";
    for (int i = 1; i <= 204; ++i) likertHeader += ",item" + std::to_string(i);
    likertHeader += '\n';
    const struct {
        const char* shape;
        std::string head;
        double measured;  // peak per byte of the file
        double slack = 1.3;
    } cases[] = {
        {"10,000,000 x 50, one decimal as fwrite writes it", numbers(50, 200, 10, 100, true), 1.75},
        {"2,000,000 x 10, up to two decimals as fwrite writes them", numbers(10, 1000, 100, 1000, true), 2.61},
        {"1,000,000 x 50, four decimals", numbers(50, 200, 10000, 100, false), 1.61},
        {"200,000 x 205 Likert answers", lines(likertHeader, 200,
                                               [&random](int r) {
                                                   std::string line = std::to_string(r + 1);
                                                   for (int i = 0; i < 204; ++i) {
                                                       line += ',';
                                                       if (random() % 50 != 0) line += static_cast<char>('1' + random() % 5);
                                                   }
                                                   return line + "\n";
                                               }),
         1.68},
        {"one-digit cells", lines(hundred, 200, [](int r) {
             std::string line;
             for (int c = 0; c < 100; ++c) line += (c > 0 ? "," : "") + std::to_string((r + c) % 10);
             return line + "\n";
         }), 1.84},
        // Columns of texts beside columns of numbers, each charged what it keeps (2026-12-15,
        // bench/import_peak_memory.cpp on 4 cores, import peak against file): the benchmark's
        // 1,000,000 x 12 survey 260 MB of 98.8 MB (charged 691 MB before, by its cells), and
        // 200,000 x 205 Likert answers with four short texts 142 MB of 87.6 MB (charged 876 MB).
        {"1,000,000 x 12 survey", lines("respondent_id,age,q1,q2,q3,q4,q5,total_score,group,site,comments,start_date\n",
                                        2000, surveyLine),
         2.63},
        {"200,000 x 205 Likert answers and four texts", lines(likertTextHeader, 200, likertTextLine), 1.62},
        {"mostly blank cells", lines(hundred, 200, [](int r) { return std::to_string(r % 10) + std::string(99, ',') + "\n"; }), 2.53},
        // Ids are charged eight bytes a cell, as they grow past any head: over by more.
        {"ascending ids", lines("id,a,b\n", 2000, [](int r) { return std::to_string(r + 1) + "," + std::to_string(r % 5 + 1) + ",3\n"; }),
         8.01, 1.6},
        {"blank lines between short rows", lines("a,b\n", 2000, [](int r) { return r % 2 ? std::string("\n") : std::to_string(r % 7) + "," + std::to_string(r % 3) + "\n"; }),
         17.46},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        const double factor = csvMemoryPerFileByte(c.head);
        EXPECT_GE(factor, c.measured);
        EXPECT_LE(factor, c.slack * c.measured);
    }
}

// A column of texts whose values are mostly numbers (at least 85 %) is charged the number its
// profile keeps, nine bytes a row more. Its values are its cells other than blanks and markers;
// its numbers count plain ones ("5") and those the profile reads after trimming (" 8"), in a
// column a marker or a word made texts. Heads of the same bytes, one number fewer, tell the
// nine bytes apart from everything else the factor weighs.
TEST(CSVImporter, MemoryGuardChargesTheNumbersOfAColumnOfTextsThatKeepsThem) {
    const auto head = [](std::vector<std::string> answers) {
        std::string text = "n,t,w\n";
        for (std::size_t r = 0; r < answers.size(); ++r) {
            text += std::to_string(r + 1) + "," + answers[r] + "," + std::string(60, 'w') + "\n";
        }
        return text;
    };
    const auto answers = [](std::vector<std::string> first, int fives, int words) {
        for (int i = 0; i < fives; ++i) first.emplace_back("5");
        for (int i = 0; i < words; ++i) first.emplace_back(i % 2 ? "x" : "y");
        return first;
    };
    const struct {
        const char* shape;
        std::vector<std::string> kept, notKept;  // 20 rows each, of the same bytes
    } cases[] = {
        // 17 of 19 values are numbers (0.89), then 16 of 19 (0.84); "NA" is no value.
        {"a marker first", answers({"NA", " 8"}, 16, 2), answers({"NA", " 8"}, 15, 3)},
        // A word first: the plain numbers after it still count.
        {"a word first", answers({"x", "NA"}, 17, 1), answers({"x", "NA"}, 16, 2)},
        // Blanks and other markers are no values; "-5" and "0.5" are numbers: 15 of 17, 14 of 17.
        {"blanks and markers", answers({"", "-", "n/a", "-5", "0.5"}, 13, 2), answers({"", "-", "n/a", "-5", "0.5"}, 12, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        const std::string kept = head(c.kept), notKept = head(c.notKept);
        ASSERT_EQ(kept.size(), notKept.size());
        const double dataBytes = static_cast<double>(kept.size() - std::string("n,t,w\n").size());
        EXPECT_NEAR(csvMemoryPerFileByte(kept) - csvMemoryPerFileByte(notKept), 9.0 * 20 / dataBytes, 1e-12);
    }
}

// A file that is not UTF-8 is read as Windows-1252, and the report says so, as the SPSS reader
// does for its texts; a file mixing UTF-8 with Latin-1 (mixed_utf8_latin1.csv, written by
// tools/make_hostile_import_fixtures.py) says its UTF-8 letters show wrongly; one marked as UTF-8
// (bom_latin1.csv) loses its mark before it is decoded.
TEST(CSVImporter, ASingleByteFallbackIsNoted) {
    const auto notesOf = [](const ImportedDataset& dataset) {
        std::vector<std::string> notes;
        for (const auto& issue : dataset.importMetadata.issues) notes.push_back(issue.message);
        return notes;
    };
    const auto mixed = importer().importCSV(kFixtures / "mixed_utf8_latin1.csv");
    EXPECT_EQ(mixed.rowLists(), (std::vector<std::vector<std::string>>{{"Z\xC3\x83\xC2\xBCrich", "1"},
                                                                       {"K\xC3\xB6ln", "2"}}));
    EXPECT_EQ(notesOf(mixed),
              std::vector<std::string>{
                  "The file mixes UTF-8 text with text in another encoding, so it could not be read as UTF-8 and was "
                  "read as Windows-1252; its UTF-8 letters show as pairs of wrong characters (\xC3\xBC as "
                  "\xC3\x83\xC2\xBC). Save the file as UTF-8, then import it again."});
    EXPECT_EQ(notesOf(importer().importCSV(kFixtures / "latin1_odd.csv")),
              std::vector<std::string>{
                  "The file could not be read as UTF-8 and was read as Windows-1252; check for wrong letters."});
    // The UTF-8 mark is no part of the Windows-1252 text: the quoted first header stays quoted.
    const auto marked = importer().importCSV(kFixtures / "bom_latin1.csv");
    EXPECT_EQ(marked.headers, (std::vector<std::string>{"id,x", "name"}));
    EXPECT_EQ(marked.rowLists(), (std::vector<std::vector<std::string>>{{"1", "Malm\xC3\xB6"}, {"2", "Oslo"}}));
    EXPECT_EQ(notesOf(marked), std::vector<std::string>{"The file is marked as UTF-8 but is not valid UTF-8, so it was "
                                                        "read as Windows-1252; check for wrong letters."});
    for (const char* clean : {"utf8.csv", "utf8_bom.csv", "utf16_bom.txt"}) {
        EXPECT_TRUE(notesOf(importer().importCSV(kFixtures / clean)).empty()) << clean;
    }
}

// A large file is checked to be UTF-8 part by part as its parts are read: one whose only other
// byte lies in its last part, or in its header, is still read whole as Windows-1252.
TEST(CSVImporter, ALargeFileThatIsNotUtf8IsDecodedWhateverPartHoldsTheOddByte) {
    // Past 4 MiB a single-byte text is decoded in parts side by side: every cell must be as in
    // the same table written in UTF-8.
    std::string rows;
    for (int r = 0; rows.size() < (std::size_t{5} << 20); ++r) rows += std::to_string(r) + ",Bern,1.5\n";
    const std::string lastRow = "last,Z\xFCrich,2\n";
    const struct {
        const char* where;
        std::string text;
        std::string utf8;
        std::vector<std::string> headers;
    } cases[] = {
        {"the last part", "id,city,x\n" + rows + lastRow, "id,city,x\n" + rows + "last,Z\xC3\xBCrich,2\n",
         {"id", "city", "x"}},
        {"the header", "id,St\xE4" "dte,x\n" + rows, "id,St\xC3\xA4" "dte,x\n" + rows, {"id", "St\xC3\xA4" "dte", "x"}},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const ImportedDataset dataset = importer().importCSV(folder.write("latin.csv", c.text));
        EXPECT_EQ(dataset.headers, c.headers);
        EXPECT_EQ(dataset.rowLists(), importer().importCSV("utf8.csv", c.utf8).rowLists());
        ASSERT_EQ(dataset.importMetadata.issues.size(), 1u);
        EXPECT_EQ(dataset.importMetadata.issues[0].message,
                  "The file could not be read as UTF-8 and was read as Windows-1252; check for wrong letters.");
    }
}

TEST(CSVImporter, HeadersAreRepairedAndReported) {
    const ImportedDataset dataset = importer().importCSV("Survey export.csv ", " id ,id,,Score,score,id\n1,2,3,4,5,6\n");
    EXPECT_EQ(dataset.name, "Survey export.csv ");
    EXPECT_EQ(dataset.headers, (std::vector<std::string>{"id", "id 2", "Column 3", "Score", "score", "id 3"}));
    ASSERT_EQ(dataset.variables.size(), 6u);
    EXPECT_EQ(dataset.variables[2].name, "Column 3");
    EXPECT_EQ(dataset.variables[5].name, "id 3");
    const auto& issues = dataset.importMetadata.issues;
    ASSERT_EQ(issues.size(), 3u);
    EXPECT_EQ(issues[0].kind, ImportReadinessIssueKind::duplicateHeader);
    EXPECT_EQ(issues[1].kind, ImportReadinessIssueKind::emptyHeader);
    EXPECT_EQ(issues[2].columnIndex, 6);
}

// Spreadsheets where the comma is the decimal mark write numbers as 1,5 and split fields at
// semicolons. A column whose numbers all use the comma reads them as numbers; the decision is
// taken over every cell of the column, never from a few.
TEST(CSVImporter, DecimalCommasInSemicolonFilesAreReadAsNumbers) {
    const ImportedDataset d = importer().importCSV(
        "eu.csv",
        "score;mixed;answer;count;grouped\n"
        "1,5;1.5;x;3;1,5\n"
        " -2,25 ;2,5;1,5;4;1.234,5\n"
        "3;;NA;5;2\n"
        "1,25e2;3;yes;6;7\n");
    EXPECT_EQ(d.rowLists(), (std::vector<std::vector<std::string>>{{"1.5", "1.5", "x", "3", "1.5"},
                                                             {" -2.25 ", "2,5", "1.5", "4", "1.234,5"},
                                                             {"3", "", "NA", "5", "2"},
                                                             {"1.25e2", "3", "yes", "6", "7"}}));
    const auto& score = d.importMetadata.columnSummaries[0];
    EXPECT_EQ(score.numericCount, 4);
    ASSERT_TRUE(score.numericSummary.has_value());
    EXPECT_DOUBLE_EQ(score.numericSummary->minimum, -2.25);
    EXPECT_DOUBLE_EQ(score.numericSummary->maximum, 125);
    EXPECT_DOUBLE_EQ(score.numericSummary->mean, (1.5 - 2.25 + 3 + 125) / 4);
    ASSERT_TRUE(d.variables[0].numericSummary.has_value());
    EXPECT_DOUBLE_EQ(d.variables[0].numericSummary->maximum, 125);
    std::vector<std::string> notes;
    for (const auto& issue : d.importMetadata.issues) {
        EXPECT_EQ(issue.kind, ImportReadinessIssueKind::fileNote);
        notes.push_back(issue.message);
    }
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "Detected decimal commas: numbers such as 1,5 were imported as 1.5 in columns score, answer "
                         "and grouped.",
                         "Column mixed mixes decimal commas and decimal points, so its numbers were kept as written: "
                         "only those with a decimal point read as numbers."}));

    // Other delimiters keep every cell as written: a comma there is no decimal mark.
    const ImportedDataset commas = importer().importCSV("c.csv", "a,b\n\"1,5\",2\n");
    EXPECT_EQ(commas.rowLists(), (std::vector<std::vector<std::string>>{{"1,5", "2"}}));
    EXPECT_TRUE(commas.importMetadata.issues.empty());
    const ImportedDataset tabs = importer().importCSV("t.tsv", "a\tb\n1,5\t2\n", '\t');
    EXPECT_EQ(tabs.rowLists(), (std::vector<std::vector<std::string>>{{"1,5", "2"}}));
}

// A record wider than any data set is refused as soon as its fields pass the limit, with its line.
TEST(CSVImporter, TooManyColumnsIsAClearError) {
    std::string wide;
    for (std::size_t i = 0; i <= CSVParser::maxColumnCount; ++i) wide += i ? ",ab" : "ab";
    try {
        importer().importCSV("wide.csv", wide + "\n");
        ADD_FAILURE() << "not refused";
    } catch (const CSVParserError& error) {
        EXPECT_EQ(error, CSVParserError::tooManyColumns(1));
        EXPECT_STREQ(error.what(),
                     "Line 1 of the file has more than 16,384 fields. Veritrace Studio imports at most 16,384 columns: "
                     "check that the file is delimited text with one record per line, or split its columns into "
                     "several files.");
    }
    EXPECT_EQ(messageOf<CSVParserError>([&] { importer().importCSV("w.csv", "a,b\r\n\r\n1,2\r\n" + wide); })
                  .substr(0, 7),
              "Line 4 ");
    // As wide as the limit is still a data set.
    const std::string limit = wide.substr(0, wide.size() - 3);
    const ImportedDataset d = importer().importCSV("limit.csv", limit + "\n" + limit + "\n");
    EXPECT_EQ(d.columnCount(), static_cast<std::int64_t>(CSVParser::maxColumnCount));
    EXPECT_EQ(d.rowCount(), 1);
}

// On one core a file's lines are counted as it is checked to be UTF-8, a piece at a time, and the
// text read is given back by those counts: rows and the line an error names are as they are
// read from a text in memory, also where a piece would end between a CR and its LF or inside a
// character, and past blank lines and lone CRs.
TEST(CSVImporter, OnOneCoreLinesCountedWithTheUtf8CheckNameAFarRecordsLine) {
    const auto build = [](std::size_t crlfAt, std::size_t characterAt) {
        std::string text = "id,town,score\r\n";
        std::size_t lineEnds = 1;
        for (int r = 1; text.size() < (std::size_t{3} << 20); ++r) {
            // Padded so that a CR LF, then a character of two bytes, straddles the byte named.
            for (const auto& [at, tail] : {std::pair{crlfAt, std::string("\r")}, std::pair{characterAt, std::string("\xC3")}}) {
                if (text.size() < at && text.size() + 40 > at) {
                    std::string line = std::to_string(r) + ",";
                    line += std::string(at - text.size() - line.size() - (tail == "\r" ? 3 : 1), 'x');
                    text += tail == "\r" ? line + ",1\r\n" : line + "\xC3\xBC,2\r\n";
                    ++lineEnds;
                }
            }
            text += std::to_string(r) + (r % 3 == 0 ? ",Z\xC3\xBCrich," : ",Bern,") + std::to_string(r % 7) + "\r\n";
            ++lineEnds;
            if (r % 1000 == 0) {
                text += "\r\n\r";  // a blank line and a lone CR: two more line ends
                lineEnds += 2;
            }
        }
        return std::pair{text, lineEnds};
    };
    std::string wide;
    for (std::size_t i = 0; i <= CSVParser::maxColumnCount; ++i) wide += i ? ",1" : "1";
    TempFolder folder;
    for (const std::size_t piece : {std::size_t{256} << 10, std::size_t{1} << 20}) {
        SCOPED_TRACE(piece);
        const auto [text, lineEnds] = build(piece, 2 * piece);
        ASSERT_EQ(text.substr(piece - 1, 2), "\r\n");
        ASSERT_EQ(text.substr(2 * piece - 1, 2), "\xC3\xBC");
        const fs::path good = folder.write("good.csv", text);
        const fs::path bad = folder.write("bad.csv", text + wide + "\r\n1,Bern,2\r\n");
        const CoreLimit one(1);
        const ImportedDataset read = importer().importCSV(good);
        const ImportedDataset inMemory = importer().importCSV("good.csv", text);
        EXPECT_EQ(read.rowCount(), inMemory.rowCount());
        EXPECT_TRUE(read.rowLists() == inMemory.rowLists());
        try {
            importer().importCSV(bad);
            ADD_FAILURE() << "not refused";
        } catch (const CSVParserError& error) {
            EXPECT_EQ(error.line(), static_cast<std::int64_t>(lineEnds) + 1);
        }
    }
}

// On one core a mapped file is checked a piece at a time from copies of its bytes: a byte past
// UTF-8 on either side of a piece's end, or a run of continuation bytes across it (longer than
// any character), still has the file decoded as Windows-1252, as the same table in UTF-8 reads.
TEST(CSVImporter, OnOneCoreBytesPastUtf8AtAPieceEndAreFound) {
    constexpr std::size_t kPiece = std::size_t{256} << 10;
    TempFolder folder;
    const CoreLimit one(1);
    const struct {
        std::string odd, utf8;
    } cases[] = {{"\xFC", "\xC3\xBC"}, {std::string(8, '\xA0'), "\xC2\xA0\xC2\xA0\xC2\xA0\xC2\xA0\xC2\xA0\xC2\xA0\xC2\xA0\xC2\xA0"}};
    for (const auto& c : cases) {
        for (const std::size_t at : {kPiece - 1, kPiece, kPiece + 1, kPiece + 4}) {
            SCOPED_TRACE(std::to_string(c.odd.size()) + " bytes over " + std::to_string(at));
            std::string text = "id,town,score\n", utf8 = text;
            for (int r = 1; text.size() < 3 * kPiece; ++r) {
                std::string line = std::to_string(r) + ",";
                if (text.size() < at && text.size() + 40 > at) {
                    // The odd bytes begin at `at`, or straddle it when there are several.
                    line += std::string(at - c.odd.size() / 2 - text.size() - line.size(), 'x');
                    text += line + c.odd + ",1\n";
                    utf8 += line + c.utf8 + ",1\n";
                    continue;
                }
                line += "Bern," + std::to_string(r % 7) + "\n";
                text += line;
                utf8 += line;
            }
            ASSERT_EQ(text.substr(at - c.odd.size() / 2, c.odd.size()), c.odd);
            const ImportedDataset read = importer().importCSV(folder.write("odd.csv", text));
            EXPECT_TRUE(read.rowLists() == importer().importCSV("utf8.csv", utf8).rowLists());
            ASSERT_EQ(read.importMetadata.issues.size(), 1u);
            EXPECT_EQ(read.importMetadata.issues[0].message,
                      "The file could not be read as UTF-8 and was read as Windows-1252; check for wrong letters.");
        }
    }
}

// A mapped file's rows are read from copies of it, a stretch ending after a line end at a
// time, on one core and by parts side by side: a file read so must give what the same text
// gives in memory, read in one piece, where stretches meet quoted headers, quotes among the rows (a quoted cell of lines
// longer than a stretch), a record longer than a stretch, line ends of CR alone, blank lines, short
// and long rows, and a record of too many fields far into the file.
TEST(CSVImporter, RowsReadFromCopiesOfAFileAreAsInMemory) {
    constexpr std::size_t kStretch = std::size_t{256} << 10;
    // Past the size from which a file is read in parts on more than one core.
    constexpr std::size_t kBytes = 12 * kStretch;
    const auto rows = [](std::size_t bytes, const std::string& end, auto&& row) {
        std::string text;
        for (int r = 1; text.size() < bytes; ++r) text += row(r) + end;
        return text;
    };
    const auto plain = [](int r) {
        return std::to_string(r) + "," + std::to_string(r % 97) + ".25," +
               (r % 5 == 0 ? "" : "x" + std::to_string(r % 13));
    };
    std::string longCell(kStretch + 1000, 'y');
    std::string tooWide = "1";
    for (std::size_t i = 0; i < CSVParser::maxColumnCount; ++i) tooWide += ",1";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"plain", "id,score,label\n" + rows(kBytes, "\n", plain)},
        {"quoted header", "\"id\",\"score\",\"label\"\r\n" + rows(kBytes, "\r\n", plain)},
        {"quotes among the rows", "id,score,label\n" + rows(kBytes / 2 - 7, "\n", plain) +
                                      "9,1,\"two\nlines\"\n" + rows(kStretch / 2, "\n", plain) +
                                      "6,1,\"" + rows(kStretch + 100, "\n", plain) + "\"\n" +
                                      rows(kStretch, "\n", plain) + "8,2,\"say \"\"hi\"\"\"\n" +
                                      rows(kBytes / 2, "\n", plain)},
        {"a record longer than a stretch", "id,score,label\n" + rows(kBytes / 2, "\n", plain) +
                                               "7,3," + longCell + "\n" +
                                               rows(kBytes / 2, "\n", plain)},
        {"line ends of CR alone", "id,score,label\r" + rows(kBytes, "\r", plain)},
        {"blank lines, short and long rows",
         "id,score,label\n" + rows(kBytes, "\n",
                                   [&](int r) {
                                       if (r % 1000 == 0) return std::string("\n\r\n");
                                       if (r % 777 == 0) return std::to_string(r);
                                       if (r % 555 == 0) return plain(r) + ",extra";
                                       return plain(r);
                                   })},
        {"too many fields far in",
         "id,score,label\n" + rows(kBytes, "\n", plain) + tooWide + "\n1,2,3\n"},
    };
    TempFolder folder;
    for (const bool oneCore : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (oneCore ? " on one core" : " on every core"));
            std::optional<CoreLimit> one;
            if (oneCore) one.emplace(1);
            const fs::path file = folder.write("rows.csv", c.text);
            if (std::string_view(c.name) == "too many fields far in") {
                const std::int64_t line =
                    std::count(c.text.begin(), c.text.end(), '\n');  // the wide record's
                for (const bool mapped : {true, false}) {
                    try {
                        mapped ? importer().importCSV(file)
                               : importer().importCSV("rows.csv", c.text);
                        ADD_FAILURE() << "not refused";
                    } catch (const CSVParserError& error) {
                        EXPECT_EQ(error.line(), line - 1) << mapped;
                    }
                }
                continue;
            }
            const ImportedDataset read = importer().importCSV(file);
            const ImportedDataset inMemory = importer().importCSV("rows.csv", c.text);
            EXPECT_EQ(read.headers, inMemory.headers);
            EXPECT_TRUE(read.rowLists() == inMemory.rowLists());
            EXPECT_TRUE(read.importMetadata.rowSummaries == inMemory.importMetadata.rowSummaries);
            std::vector<std::string> readIssues, inMemoryIssues;
            for (const auto& issue : read.importMetadata.issues)
                readIssues.push_back(issue.message);
            for (const auto& issue : inMemory.importMetadata.issues)
                inMemoryIssues.push_back(issue.message);
            EXPECT_EQ(readIssues, inMemoryIssues);
            ASSERT_EQ(read.variables.size(), inMemory.variables.size());
            for (std::size_t v = 0; v < read.variables.size(); ++v) {
                EXPECT_EQ(read.variables[v].uniqueCount, inMemory.variables[v].uniqueCount);
                EXPECT_EQ(read.variables[v].missingCount, inMemory.variables[v].missingCount);
            }
        }
    }
}

TEST(CSVImporter, RaggedRowsShowInTheReportAndColumnsAreClassified) {
    const ImportedDataset dataset = importer().importCSV("s.csv", "q1,comment\n4,good\n5\n3,fine,extra\n");
    EXPECT_EQ(dataset.rowLists(), (std::vector<std::vector<std::string>>{{"4", "good"}, {"5", ""}, {"3", "fine"}}));
    const auto& issues = dataset.importMetadata.issues;
    ASSERT_EQ(issues.size(), 2u);
    EXPECT_EQ(issues[0].message, "Row 3 has 1 fewer field(s) than the header; missing cells were padded as blank.");
    EXPECT_EQ(issues[1].message, "Row 4 has 1 more field(s) than the header; extra values were not imported.");
    EXPECT_EQ(dataset.variables[0].nonMissingCount, 3);
    EXPECT_EQ(dataset.variables[1].missingCount, 1);
}

// Every row of the wrong width used to keep a sentence of its own: a file of short rows cost a
// hundred times its size. The first hundred keep theirs; the rest are counted per shape.
TEST(CSVImporter, ManyRaggedRowsShareOneSentencePerShape) {
    std::string text = "a,b,c\n";
    for (int r = 2; r <= 110; ++r) text += "1\n";  // rows 2-110: 2 fewer fields
    text += "1,2,3,4\n";                           // row 111: 1 more
    text += "1,2\n1,2\n";                          // rows 112 and 113: 1 fewer
    const ImportedDataset dataset = importer().importCSV("short.csv", text);
    ASSERT_EQ(dataset.rowCount(), 112);
    std::vector<std::string> messages;
    for (const auto& issue : dataset.importMetadata.issues) {
        EXPECT_EQ(issue.kind, ImportReadinessIssueKind::rowColumnMismatch);
        messages.push_back(issue.message);
    }
    ASSERT_EQ(messages.size(), 103u);
    EXPECT_EQ(messages[99], "Row 101 has 2 fewer field(s) than the header; missing cells were padded as blank.");
    EXPECT_EQ(messages[100], "Rows 102, 103, 104, 105, 106 and 4 more have 2 fewer field(s) than the header; missing "
                             "cells were padded as blank.");
    EXPECT_EQ(messages[101], "Row 111 has 1 more field(s) than the header; extra values were not imported.");
    EXPECT_EQ(messages[102], "Rows 112 and 113 have 1 fewer field(s) than the header; missing cells were padded as blank.");
    EXPECT_EQ(dataset.importMetadata.issues[100].sourceRowNumber, 102);
    EXPECT_EQ(dataset.importMetadata.issues[100].actualColumnCount, 1);
    // Every row keeps its own summary.
    EXPECT_EQ(dataset.importMetadata.rowSummaries[108].paddedFieldCount, 2);
}

// Short rows are padded with cells the file has no bytes for, so the guard charges them beyond
// the cap on a byte's cost; blank lines become nothing and cost only their bytes.
TEST(CSVImporter, MemoryGuardChargesPaddedRowsAndNotBlankLines) {
    std::string shortRows = "a,b,c,d,e,f,g,h,i,j\n";
    for (int r = 0; r < 1000; ++r) shortRows += "1\n";
    // Per 2-byte row: its summary and 9 padded cells.
    EXPECT_GE(csvMemoryPerFileByte(shortRows), static_cast<std::uint64_t>((kWidenedRowBytes + 9 * kPaddedCellBytes) / 2));
    std::string blankLines = "a,b\n";
    for (int r = 0; r < 100'000; ++r) blankLines += "\n";
    blankLines += "1,2\n";
    EXPECT_LE(csvMemoryPerFileByte(blankLines), 2u);
}

namespace {

// What the guard charges before reading the file: its size at the factor of its first MiB.
std::uint64_t headCharge(const std::string& text) {
    return static_cast<std::uint64_t>(std::ceil(static_cast<double>(text.size()) *
                                                csvMemoryPerFileByte(text.substr(0, std::size_t{1} << 20))));
}

}  // namespace

// Past the first MiB, which the guard judges the file by, rows narrower than the header are
// padded with cells no byte of the file stands for, and a single text turns a column of numbers
// into texts that keep every cell (and its number) at several times the digits' cost. What the
// rows hold is weighed as they arrive: under a budget above the head's charge but below what
// the import holds, the import stops with the memory sentence; with room, every cell is as
// written. The need the sentence states is for the whole file: given as the budget, it lets the
// file in (else the sentence says "at least"). So do one-digit columns that one long number in
// the last part widens (each cell then takes eight bytes) and a file that must be decoded first.
TEST(CSVImporter, WhatRowsPastTheHeadHoldIsChargedAsTheyArrive) {
    constexpr std::size_t kHead = std::size_t{1} << 20;
    const auto row = [](const std::string& cell) {
        std::string text;
        for (int c = 0; c < 100; ++c) text += cell + (c + 1 < 100 ? "," : "\n");
        return text;
    };
    const std::string letters = row("a");
    const std::string total = row("x");
    const struct {
        const char* shape;
        std::string text;
        double budgetOverCharge;  // the budget, as a multiple of the head's charge
        bool withRoom;            // also imported with room to spare
        const char* lastRow[2];   // its last row's first two cells
    } cases[] = {
        // 20 M cells padded after 1 MiB of full rows: 1.3 MB of file keep some 25 MB.
        {"short rows after the head", digitsThen(200, kHead, 100'000, "1\n"), 3, true, {"1", ""}},
        // Read in parts side by side: stopped long before its 500 M padded cells are made.
        {"short rows after the head, read in parts", digitsThen(200, kHead, 4'000'000, "1\n"), 3, false, {}},
        // One row of texts turns every column: each cell then keeps its text, its end and its number.
        {"a total line of texts", digitsThen(100, 2 * kHead, 1, total), 2, true, {"x", "x"}},
        {"a total line of texts, read in parts", digitsThen(100, 9 * kHead, 1, total), 2, true, {"x", "x"}},
        {"one-letter cells after a head of digits", digitsThen(100, kHead, 30'000, letters), 1.3, true, {"a", "a"}},
        {"one-digit columns widened in the last row, read in parts", digitsThen(100, 3 * kHead, 1, row("123456789012345")),
         2, true, {"123456789012345", "123456789012345"}},
        // Decoded whole before its rows are read: the file and its text in UTF-8 are held at once.
        {"numbers with one ISO-8859-1 byte in the header", "\xE9" + digitsThen(100, 3 * kHead, 1, row("5")), 1.2, true,
         {"5", "5"}},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        const fs::path file = folder.write("rows.csv", c.text);
        const auto budget = static_cast<std::uint64_t>(static_cast<double>(headCharge(c.text)) * c.budgetOverCharge);
        try {
            importer().importCSV(file, budget);
            ADD_FAILURE() << "not refused under " << budget << " bytes";
        } catch (const ImportFileError& error) {
            EXPECT_EQ(error.kind(), ImportFileError::Kind::tooLarge);
            const std::string lead = "The file is " + byteCountText(c.text.size()) + "; importing it needs ";
            EXPECT_TRUE(std::string(error.what()).starts_with(lead + "about ") ||
                        std::string(error.what()).starts_with(lead + "at least "))
                << error.what();
            if (const auto need = zentra::testing::statedNeed(error.what()); need && c.withRoom) {
                EXPECT_NO_THROW(importer().importCSV(file, *need)) << "refused at its stated need: " << error.what();
            }
        }
        if (!c.withRoom) continue;
        const ImportedDataset dataset = importer().importCSV(file, std::uint64_t{1} << 40);
        const std::int64_t last = dataset.rowCount() - 1;
        EXPECT_EQ(dataset.cell(0, 0), "0");
        EXPECT_EQ(dataset.cell(0, 1), "1");
        EXPECT_EQ(dataset.cell(last, 0), c.lastRow[0]);
        EXPECT_EQ(dataset.cell(last, 1), c.lastRow[1]);
    }
}

// Under an address-space limit, each thread an import starts takes its stack and a heap arena
// there, and a mapped file its size; a thread that cannot have them costs nothing, as the import
// then runs on fewer. A file that fits on one thread is let in, its cells as without the limit;
// one that does not is refused with a sentence that names the limit (closing other programs
// cannot help there), and the need it states, given as the limit, lets the file in.
TEST(CSVImporter, UnderAnAddressSpaceLimitAFileThatFitsOnOneThreadIsLetIn) {
    std::string text = "a,b,c,d\n";
    for (int r = 0; text.size() < (std::size_t{3} << 20); ++r) {
        text += std::to_string(r % 10) + "," + std::to_string(r % 97) + ",x" + std::to_string(r % 13) + ",\n";
    }
    TempFolder folder;
    const fs::path file = folder.write("numbers.csv", text);
    const ImportedDataset unlimited = importer().importCSV(file, std::uint64_t{1} << 40);
    constexpr std::uint64_t kUsed = std::uint64_t{1} << 30;
    {
        // 100 MB of room: the file and its import fit, a second thread's 72 MiB beside them not.
        const zentra::testing::AddressLimitForImports limit(kUsed + 100'000'000, kUsed);
        const ImportedDataset limited = importer().importCSV(file, std::uint64_t{1} << 40);
        EXPECT_EQ(limited.headers, unlimited.headers);
        EXPECT_EQ(limited.rowLists(), unlimited.rowLists());
    }
    std::string message;
    {
        const zentra::testing::AddressLimitForImports limit(kUsed + 4'000'000, kUsed);
        message = messageOf<ImportFileError>([&] { importer().importCSV(file, std::uint64_t{1} << 40); });
    }
    EXPECT_NE(message.find(", but this program may use only " + byteCountText(kUsed + 4'000'000, ByteRounding::down) +
                           " (its address-space limit). Raise that limit, or split the file or remove columns you "
                           "do not need, then import it again."),
              std::string::npos)
        << message;
    // Past its head (the first MiB) the file may hold more: "at least".
    const auto need = zentra::testing::statedFigure(message);
    ASSERT_TRUE(need) << message;
    const zentra::testing::AddressLimitForImports raised(need->bytes, kUsed);
    EXPECT_EQ(importer().importCSV(file, std::uint64_t{1} << 40).rowLists(), unlimited.rowLists());
}

// Under an address-space limit whose room holds the head's charge on two threads with a tenth to
// spare, a file whose rows past the head are like its rows is read on both without its whole
// text weighed first (which forks a process a part and costs a pass over the text); rows past
// the head unlike its rows are weighed. Each imports as without the limit.
TEST(CSVImporter, UnderATightLimitOnlyRowsUnlikeTheHeadAreWeighedBeforeThreadsStart) {
    if (usableCores() < 2) GTEST_SKIP() << "one core: no threads to fit";
    static std::atomic<int> forks{0};
    static const bool counting = ::pthread_atfork(nullptr, [] { forks.fetch_add(1); }, nullptr) == 0;
    ASSERT_TRUE(counting);
    constexpr std::size_t kHead = std::size_t{1} << 20;
    const auto row = [](const std::string& cell) {
        std::string text;
        for (int c = 0; c < 10; ++c) text += cell + (c < 9 ? "," : "\n");
        return text;
    };
    const struct {
        const char* name;
        std::string text;
        bool weighed;
    } cases[] = {
        {"rows like the head's", digitsThen(10, 3 * kHead, 0, ""), false},
        {"a last row of letters", digitsThen(10, 3 * kHead, 1, row("a")), true},
        {"a last row of 15-digit numbers", digitsThen(10, 3 * kHead, 1, row("123456789012345")), true},
        {"short rows in the last MiB", digitsThen(10, 2 * kHead, 200'000, "1\n"), true},
    };
    constexpr std::uint64_t kUsed = std::uint64_t{1} << 30;
    constexpr std::uint64_t kMemory = std::uint64_t{1} << 40;
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder.write("rows.csv", c.text);
        const ImportedDataset unlimited = importer().importCSV(file, kMemory);
        // What the room takes besides the import on two threads (the mapped file, a thread's
        // stack and arena), and the head's charge as the guard judges the first MiB.
        constexpr std::uint64_t kProbe = std::uint64_t{1} << 34;
        const MemoryRoom probe(c.text.size(), kMemory, AddressSpace{kUsed + kProbe, kUsed});
        const std::uint64_t besides = kProbe - probe.budget(2);
        const double charge = csvMemoryPerFileByte(std::string_view(c.text).substr(0, kHead)) * static_cast<double>(c.text.size());
        const zentra::testing::AddressLimitForImports limit(kUsed + besides + static_cast<std::uint64_t>(1.1 * charge), kUsed);
        const int forksBefore = forks.load();
        const ImportedDataset limited = importer().importCSV(file, kMemory);
        EXPECT_EQ(forks.load() > forksBefore, c.weighed);
        ASSERT_EQ(limited.rowCount(), unlimited.rowCount());
        for (int column = 0; column < 10; ++column) {
            EXPECT_EQ(limited.cell(limited.rowCount() - 1, column), unlimited.cell(unlimited.rowCount() - 1, column));
        }
    }
}

// The same under the process's real limit (ulimit -v), in a child process: 200 headers and
// 900,000 blank lines, which hold next to nothing, under a limit of what the process takes and
// 120 MB more. A sanitizer reserves terabytes of address space, so this runs in plain builds only.
TEST(CSVImporter, UnderARealAddressSpaceLimitAFileThatFitsImports) {
#ifdef ZENTRA_SANITIZED
    GTEST_SKIP() << "a sanitizer's own address space leaves no limit to test";
#else
    std::string text;
    for (int c = 0; c < 200; ++c) text += (c ? ",h" : "h") + std::to_string(c);
    text += "\n" + std::string(900'000, '\n') + "1\n";
    TempFolder folder;
    const fs::path file = folder.write("blank.csv", text);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::uint64_t pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t limit = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) + 120'000'000;
        const struct rlimit cap {limit, limit};
        if (::setrlimit(RLIMIT_AS, &cap) != 0) ::_exit(3);
        try {
            ::_exit(importer().importCSV(file).rowCount() == 1 ? 0 : 2);
        } catch (...) {
            ::_exit(1);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: refused or failed; 2: wrong rows; 3: no limit set";
#endif
}

// Columns are reserved for the records a text can hold, not for its line ends: 5,000 blank lines
// under 200 headers reserved a million cells (a 9 MB file of 2,000 columns reserved gigabytes).
TEST(CSVImporter, ColumnReservesFollowTheRecordsNotTheLineEnds) {
    std::string text;
    for (int c = 0; c < 200; ++c) text += (c ? ",h" : "h") + std::to_string(c);
    text += std::string(5000, '\n') + "1\n";
    const ImportedDataset dataset = importer().importCSV("blank.csv", text);
    ASSERT_EQ(dataset.rowCount(), 1);
    EXPECT_LE(dataset.storedColumn(0)->reservedCells(), text.size() / 200 + 1);
}

// A header with nothing after it but blank lines is refused as soon as the header ends.
TEST(CSVImporter, AHeaderAloneIsRefusedWhereItEnds) {
    EXPECT_EQ(messageOf<CSVImportError>([] { importer().importCSV("h.csv", "a,b,c\n\n  \r\n\t\n"); }),
              CSVImportError::noDataRows(3).what());
    EXPECT_EQ(messageOf<CSVImportError>([] { importer().importCSV("h.csv", "\"a\nb\",c"); }),
              CSVImportError::noDataRows(2).what());
}

// A file of 1 to 8 MiB is read into memory that is given back as it is read: the line of a record
// with too many fields is still counted from the first line.
TEST(CSVImporter, TooManyFieldsNamesItsLineAfterTheTextWasGivenBack) {
    std::string text = "a,b\n";
    for (int r = 0; r < 300'000; ++r) text += "1,2\n";
    for (std::size_t i = 0; i <= CSVParser::maxColumnCount; ++i) text += "x,";
    text += "\n";
    TempFolder folder;
    const fs::path file = folder.write("wide_late.csv", text);
    ASSERT_GT(text.size(), std::size_t{1} << 20);
    EXPECT_EQ(messageOf<CSVParserError>([&] { importer().importCSV(file); }).substr(0, 13), "Line 300002 o");
}

// A file of several megabytes is read while the text behind the reader is given back; every
// cell, variable and report figure must come out as from the same text in memory.
TEST(CSVImporter, ALargeFileImportsAsTheSameTextInMemory) {
    std::string text = "\xEF\xBB\xBFid,Score,group,comment\r\n";
    std::mt19937 random(11);
    for (int r = 0; r < 60000; ++r) {
        text += std::to_string(r) + "," + std::to_string(random() % 100) + "." + std::to_string(random() % 10) + ",";
        text += (random() % 3 == 0) ? "Control" : "treatment";
        text += ",\"answer " + std::to_string(random() % 5000) + ", with \"\"quotes\"\"\r\nand a line\"";
        if (r % 997 == 0) text += ",extra";
        text += r % 2 ? "\r\n" : "\n";
    }
    TempFolder folder;
    const ImportedDataset fromFile = importer().importCSV(folder.write("large.csv", text));
    ImportedDataset inMemory = importer().importCSV("large.csv", text.substr(3));
    ASSERT_EQ(fromFile.rowLists().size(), 60000u);
    EXPECT_EQ(fromFile.rowLists()[1][3].substr(0, 7), "answer ");
    EXPECT_NE(fromFile.rowLists()[1][3].find("\"quotes\"\nand a line"), std::string::npos);
    for (std::size_t c = 0; c < inMemory.variables.size(); ++c) inMemory.variables[c].id = fromFile.variables[c].id;
    EXPECT_EQ(fromFile, inMemory);
    EXPECT_EQ(fromFile.importMetadata.issues.size(), 61u);  // one per row with an extra field
}

// A large text is read in parts side by side, and columns of plain numbers keep digits: parts
// whose digits need other widths or whose numbers have other decimals are joined, a column that
// meets a text in one part only is kept as texts, and one with a few numbers in exponent form
// (as R's fwrite writes 0.0009) keeps its digits. Every cell must still be the text
// the whole-text parser reads, and every number what that text reads as.
TEST(CSVImporter, PartsReadSideBySideGiveTheCellsAndNumbersOfTheWholeText) {
    constexpr int kRows = 400'000;
    std::string text = "id,code,score,late,early,tiny,quoted\n";
    std::mt19937 random(5);
    for (int r = 0; r < kRows; ++r) {
        text += std::to_string(r - 100) + ",";
        if (random() % 9 != 0) text += std::to_string(1 + random() % 5);
        text += ",";
        // One decimal in the first half, none after, and now and then three.
        text += std::to_string(static_cast<int>(random() % 2000) - 1000);
        if (r % 1000 == 7) {
            text += ".125";
        } else if (r < kRows / 2) {
            text += "." + std::to_string(random() % 10);
        }
        text += ",";
        text += r == kRows - 3 ? std::string("unknown") : std::to_string(random() % 100000);
        text += ",";
        text += r == 0 ? std::string("?") : std::to_string(random() % 7);
        text += ",";
        text += r % 50'000 == 17 ? std::string("9e-04") : r + 1 == kRows ? std::string("1e+05")
                : r % 3 == 0     ? std::string()
                                 : std::to_string(r % 97) + ".25";
        text += ",\"" + std::to_string(random() % 300) + "\"\n";
    }
    ASSERT_GT(text.size(), std::size_t{8} << 20);
    TempFolder folder;
    const ImportedDataset fromFile = importer().importCSV(folder.write("parts.csv", text));
    const CSVParseResult whole = CSVParser{}.parse(text);
    ASSERT_EQ(fromFile.rowCount(), kRows);
    ASSERT_EQ(whole.rows.size(), static_cast<std::size_t>(kRows));
    for (std::int64_t c = 0; c < fromFile.columnCount(); ++c) {
        const auto numbers = fromFile.numbers(c);
        std::int64_t differing = 0;
        for (std::int64_t r = 0; r < kRows; ++r) {
            const std::string& expected = whole.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
            const auto read = MissingValue::numberIn(expected);
            const auto held = numbers->at(static_cast<std::size_t>(r));
            const bool same = fromFile.cell(r, c) == expected && read.has_value() == held.has_value() &&
                              (!read || std::memcmp(&*read, &*held, sizeof(double)) == 0);
            if (!same && differing++ < 3) ADD_FAILURE() << "column " << c << " row " << r << ": \"" << fromFile.cell(r, c) << "\" for \"" << expected << "\"";
        }
        EXPECT_EQ(differing, 0) << "column " << c;
    }
    // The codes, the scores and the quoted numbers are kept as digits; the columns with a text are not.
    EXPECT_TRUE(fromFile.storedColumn(2)->holdsNumbers());
    EXPECT_FALSE(fromFile.storedColumn(3)->holdsNumbers());
    EXPECT_FALSE(fromFile.storedColumn(4)->holdsNumbers());
    EXPECT_TRUE(fromFile.storedColumn(5)->holdsNumbers());
    EXPECT_EQ(fromFile.storedColumn(5)->oddCells().size(), std::size_t{kRows / 50'000 + 1});
    ImportedDataset inMemory = importer().importCSV("parts.csv", text);
    for (std::size_t c = 0; c < inMemory.variables.size(); ++c) inMemory.variables[c].id = fromFile.variables[c].id;
    EXPECT_EQ(fromFile, inMemory);
    // The columns' figures, tallied as the parts were read and joined, are those of the joined
    // columns profiled whole (their means bit for bit); so are those of a text read in one piece.
    const ImportedDataset onePiece = importer().importCSV("head.csv", text.substr(0, text.find('\n', 900'000) + 1));
    for (const ImportedDataset* dataset : {&fromFile, &onePiece}) {
        const ImportReadinessBuilder::ProfiledColumns profiled = ImportReadinessBuilder::profileColumns(*dataset);
        for (std::size_t c = 0; c < profiled.profiles.size(); ++c) {
            EXPECT_EQ(dataset->importMetadata.columnSummaries[c],
                      ImportReadinessBuilder::columnSummary(static_cast<std::int64_t>(c), dataset->headers[c],
                                                            profiled.profiles[c]))
                << dataset->rowCount() << " rows, column " << c;
        }
        for (std::size_t r = 0; r < profiled.rowMissing.size(); ++r) {
            ASSERT_EQ(dataset->importMetadata.rowSummaries[r].missingCount, profiled.rowMissing[r]) << "row " << r;
        }
    }
}

TEST(CSVImporter, ArbitraryBytesNeverCrashTheImport) {
    // Whatever the bytes, the import either gives a data set or throws one of its errors.
    std::mt19937 generator(20260301);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 400);
    const std::string alphabet = ",;\t\"\r\n a1\xC3\xA9\xCC\x81";
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    for (int round = 0; round < 400; ++round) {
        std::string bytes;
        const int n = length(generator);
        for (int i = 0; i < n; ++i) {
            bytes.push_back(round % 2 ? static_cast<char>(byte(generator)) : alphabet[pick(generator)]);
        }
        try {
            const ImportedDataset dataset = importer().importCSV("fuzz", bytes);
            for (const auto& row : dataset.rowLists()) EXPECT_EQ(row.size(), dataset.headers.size());
        } catch (const CSVParserError&) {
        } catch (const CSVImportError&) {
        }
    }
}

namespace {

// What the general reading makes of `text`: every row the parser gives, each cell appended to
// its column one at a time, and each row's source line and width.
struct CellByCell {
    std::vector<DatasetColumn> columns;
    std::vector<ImportRowNormalizationReport> rows;
};

CellByCell readCellByCell(const std::string& text) {
    const CSVParseResult parsed = CSVParser{}.parse(text);
    CellByCell read;
    read.columns.resize(parsed.headers.size());
    for (const std::vector<std::string>& row : parsed.rows) {
        for (std::size_t c = 0; c < row.size(); ++c) read.columns[c].appendReading(row[c]);
    }
    read.rows = parsed.rowReports;
    return read;
}

// Whether two columns hold the same cells the same way: as texts or as digits of the same width,
// shared or own decimals, the same cells written otherwise.
std::string storageDifference(const DatasetColumn& a, const DatasetColumn& b) {
    if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    if (a.holdsNumbers() != b.holdsNumbers()) return "numbers and texts";
    for (std::size_t r = 0; r < a.size(); ++r) {
        if (a.at(r) != b.at(r)) return "row " + std::to_string(r) + ": \"" + std::string(a.at(r)) + "\" and \"" + std::string(b.at(r)) + "\"";
    }
    if (!a.holdsNumbers()) return "";
    std::size_t widthA = 0, widthB = 0;
    a.visitDigits([&](const auto* digits, auto) { widthA = sizeof *digits; });
    b.visitDigits([&](const auto* digits, auto) { widthB = sizeof *digits; });
    if (widthA != widthB) return "widths " + std::to_string(widthA) + " and " + std::to_string(widthB);
    if (a.sharesDecimals() != b.sharesDecimals()) return "shared and own decimals";
    for (std::size_t r = 0; r < a.size(); ++r) {
        // A blank cell's decimals are any.
        if (MissingValue::numberIn(a.at(r)) && a.decimalsAt(r) != b.decimalsAt(r)) return "decimals of row " + std::to_string(r);
    }
    if (a.oddCells() != b.oddCells()) return "cells written otherwise";
    return "";
}

void expectReadAsCellByCell(const ImportedDataset& dataset, const std::string& text, const std::string& label) {
    const CellByCell expected = readCellByCell(text);
    ASSERT_EQ(static_cast<std::size_t>(dataset.columnCount()), expected.columns.size()) << label;
    for (std::size_t c = 0; c < expected.columns.size(); ++c) {
        EXPECT_EQ(storageDifference(*dataset.storedColumn(static_cast<std::int64_t>(c)), expected.columns[c]), "")
            << label << ", column " << c;
    }
    const auto& summaries = dataset.importMetadata.rowSummaries;
    ASSERT_EQ(summaries.size(), expected.rows.size()) << label;
    for (std::size_t r = 0; r < summaries.size(); ++r) {
        EXPECT_EQ(summaries[r].sourceRowNumber, expected.rows[r].sourceRowNumber) << label << ", row " << r;
        EXPECT_EQ(summaries[r].originalColumnCount, expected.rows[r].originalColumnCount) << label << ", row " << r;
    }
}

}  // namespace

// Records of plain numbers are read straight from the text; a record with anything else in it
// is read as any other, from its first cell, even where the odd cell comes late in the record.
// Either way each column must hold what appending the parser's cells one by one makes of it.
TEST(CSVImporter, RecordsOfNumbersReadStraightFromTheTextAreReadAsCellByCell) {
    constexpr int kColumns = 32;
    // Cell c of a plain record r: one-digit answers, four-decimal figures, whole numbers of
    // several widths and blanks.
    const auto plainCell = [](int r, int c) -> std::string {
        switch (c % 4) {
            case 0: return std::to_string((r * 7 + c) % 10);
            case 1: return std::to_string((r * 31 + c) % 200 - 100) + "." + std::to_string(1000 + (r * 97 + c) % 9000);
            case 2: return std::to_string((r * 1237 + c) % 30000);
            default: return (r + c) % 5 == 0 ? std::string() : std::to_string((r + c) % 100);
        }
    };
    const auto plainRecord = [&](int r, char delimiter = ',') {
        std::string record;
        for (int c = 0; c < kColumns; ++c) record += (c ? std::string(1, delimiter) : std::string()) + plainCell(r, c);
        return record;
    };
    // A record like the plain ones with cell `c` replaced.
    const auto withCell = [&](int c, const std::string& cell) {
        std::string record;
        for (int k = 0; k < kColumns; ++k) record += (k ? "," : "") + (k == c ? cell : plainCell(41, k));
        return record;
    };
    struct Case {
        const char* label;
        std::string odd;  // the record (or records, or text) set among plain ones
    };
    const std::vector<Case> cases = {
        {"a quote in the 30th cell", withCell(29, "\"12\"")},
        {"a quoted delimiter in the last cell", withCell(31, "\"1,2\"")},
        {"a CR LF", withCell(5, "7") + "\r"},
        {"a lone CR ending a record", plainRecord(3) + "\r" + plainRecord(4)},
        {"a lone CR within a cell", withCell(9, "1\r2")},
        {"a one-digit column meeting a long number", withCell(0, "123456789012")},
        {"a four-decimal column meeting other decimals", withCell(1, "2.5")},
        {"a whole-number column meeting a decimal", withCell(2, "0.001")},
        {"a number of eighteen digits", withCell(2, "123456789012345678")},
        {"a number of nineteen digits", withCell(2, "1234567890123456789")},
        {"a cell of 25 digits", withCell(2, std::string(25, '7'))},
        {"too few cells", plainRecord(5).substr(0, plainRecord(5).rfind(','))},
        {"one cell more", plainRecord(6) + ",8"},
        {"a trailing delimiter", plainRecord(7) + ","},
        {"a blank line", ""},
        {"a line of spaces", "   "},
        {"a record of blanks", std::string(kColumns - 1, ',')},
        {"NA", withCell(3, "NA")},
        {"a dot", withCell(1, ".")},
        {"a dash", withCell(0, "-")},
        {"an exponent", withCell(1, "9e-04")},
        {"a negative zero", withCell(2, "-0")},
        {"a negative zero with decimals", withCell(1, "-0.0000")},
        {"leading zeros", withCell(2, "007")},
        {"a plus sign", withCell(0, "+5")},
        {"a space before a number", withCell(0, " 5")},
        {"a point without decimals", withCell(2, "12.")},
        {"two points", withCell(1, "1.2.3")},
        {"a leading zero before the point", withCell(1, "00.1234")},
        {"a decimal more", withCell(1, "1.23456")},
        {"a decimal fewer", withCell(1, "1.234")},
        {"a point without decimals among decimals", withCell(1, "12.")},
        {"a whole number among decimals", withCell(1, "-12")},
        {"seven digits among decimals", withCell(1, "12345.67")},
        {"a letter after the decimals", withCell(1, "1.2345x")},
        {"a space after the decimals", withCell(1, "1.2345 ")},
        {"many whole digits before the decimals", withCell(1, "-123456.1234")},
        {"a point before a CR LF", withCell(31, "5.") + "\r"},
        {"a NUL", withCell(2, std::string("1\0" "2", 3))},
        {"an accent after a delimiter", withCell(4, "\xCC\x81" "5")},
        {"a text among numbers", withCell(6, "n/a yet")},
    };
    // Each with the column of four decimals sharing them, and with its cells keeping their own
    // from the first row on.
    for (const bool ownDecimals : {false, true}) {
        for (const Case& c : cases) {
            std::string text;
            for (int k = 0; k < kColumns; ++k) text += (k ? ",v" : "v") + std::to_string(k);
            text += "\n" + (ownDecimals ? withCell(1, "2.5") : plainRecord(0)) + "\n";
            for (int r = 1; r < 40; ++r) text += plainRecord(r) + "\n";
            text += c.odd + "\n";
            for (int r = 40; r < 80; ++r) text += plainRecord(r) + "\n";
            const std::string label = std::string(c.label) + (ownDecimals ? ", own decimals" : "");
            expectReadAsCellByCell(importer().importCSV("direct.csv", text), text, label);
            // The odd record last, with and without a line end.
            const std::string last = text.substr(0, text.rfind(c.odd + "\n")) + plainRecord(90) + "\n" + c.odd;
            if (!CSVParser{}.parse(last).rows.empty()) {
                expectReadAsCellByCell(importer().importCSV("direct.csv", last), last, label + ", last");
            }
        }
    }

    // Whole files of one shape: CR LF throughout, tabs and semicolons, one column, a last
    // record without its line end, and a last cell long enough to reach the end of the text.
    std::vector<std::pair<std::string, std::string>> files;
    std::string crlf = "a,b\r\n", decimalsLast = "a,b\n", tabs = "a\tb\tc\n", semicolons = "a;b;c\n", single = "x\n", unended = "a,b\n";
    for (int r = 0; r < 50; ++r) {
        crlf += std::to_string(r) + "," + std::to_string(r * 3) + ".25\r\n";
        decimalsLast += std::to_string(r) + "," + std::to_string(r * 3 - 70) + (r == 30 ? ".5\r\n" : ".25\n");
        tabs += std::to_string(r) + "\t\t" + std::to_string(r % 4) + "\n";
        semicolons += std::to_string(r) + ";" + std::to_string(r - 25) + ";" + std::to_string(r * 11) + "\n";
        single += r % 7 == 0 ? "\n" : std::to_string(r * 1001) + "\n";
        unended += std::to_string(r) + "," + std::to_string(r * 17) + "\n";
    }
    files = {{"CR LF throughout", crlf},
             {"decimals in the last column, one record ending in CR LF", decimalsLast},
             {"tabs", tabs},
             {"semicolons", semicolons},
             {"one column with blank lines", single},
             {"a last record without a line end", unended + "7,123456789012345"},
             {"a last short record without a line end", unended + "7,1"},
             {"a last blank cell", unended + "7,"}};
    for (const auto& [label, text] : files) expectReadAsCellByCell(importer().importCSV("direct.csv", text), text, label);

    // Cells at the edges of what a word holds and of what each width holds, met in a column
    // already read straight from the text for a while (the odd cell in the 30th row); after
    // it, the column goes on as it then is, wider or its decimals its cells' own.
    struct Column {
        const char* label;
        std::string (*plain)(int r);  // the cell of a plain row
        std::vector<std::string> odd;
    };
    const std::vector<Column> columns = {
        {"one decimal", [](int r) { return std::to_string(r * 37 % 1000) + "." + std::to_string(r % 10); },
         {"12345.6", "-12345.6", "123456.7", "-123456.7", "1234567.8", "0.5", "00.5", "-0.0", "5.", ".5", "1.23"}},
        {"four decimals", [](int r) { return std::to_string(r % 90) + "." + std::to_string(1000 + r * 7 % 9000); },
         {"12.3456", "-12.3456", "123.4567", "1234.5678", "12345.6789", "-99.9999", "0.0000", "1.2345,"}},
        {"five decimals", [](int r) { return "0." + std::to_string(10000 + r * 13 % 90000); },
         {"9.99999", "-9.99999", "99.99999", "0.00001"}},
        {"six decimals", [](int r) { return "1." + std::to_string(100000 + r * 17 % 900000); },
         {"9.999999", "-0.000001", "12.345678"}},
        {"one-byte whole numbers", [](int r) { return std::to_string(r % 10); },
         {"127", "-127", "128", "-128", "99", "-9"}},
        {"two-byte whole numbers", [](int r) { return std::to_string(r * 997 % 30000 - 15000); },
         {"32767", "-32767", "32768", "-32768", "1234567"}},
        {"four-byte whole numbers", [](int r) { return std::to_string(r * 99991 % 9000000); },
         {"9999999", "-9999999", "12345678", "123456789", "2147483647", "2147483648", "-2147483648"}},
        {"eight-byte whole numbers", [](int r) { return r == 0 ? "123456789012" : std::to_string(r * 7 % 100000); },
         {"1234567", "-1234567", "12345678", "", "7"}},
        {"own decimals", [](int r) { return r % 3 == 0 ? std::to_string(r) : std::to_string(r) + "." + std::to_string(r % 7 + 1); },
         {"1234567", "-1234567", "12345678", "123456.7", "-123456.7", "1.234567", "1.2345678", "12.", "0012.5", "-0.00",
          "1.5.5", "7"}},
    };
    for (const Column& column : columns) {
        for (const std::string& odd : column.odd) {
            // The column among plain ones, in the middle and last.
            for (const bool last : {false, true}) {
                std::string text = last ? "a,b,x\n" : "a,x,b\n";
                for (int r = 0; r < 60; ++r) {
                    const std::string cell = r == 30 ? odd : column.plain(r);
                    text += std::to_string(r % 10) + "," + (last ? std::to_string(r % 7) + "," + cell : cell + "," + std::to_string(r % 7)) + "\n";
                }
                expectReadAsCellByCell(importer().importCSV("edges.csv", text), text,
                                       std::string(column.label) + " meeting \"" + odd + "\"" + (last ? ", last" : ""));
            }
        }
    }

    // Enough rows that columns go past the room made ready for them more than once, each
    // kind of column: one-byte answers, two-byte figures of shared decimals and of their own.
    std::string many = "answer,figure,own\n";
    for (int r = 0; r < 140000; ++r) {
        many += std::to_string(r % 5) + "," + std::to_string(r * 7 % 300) + "." + std::to_string(r % 10) + "," +
                std::to_string(r % 3000) + (r % 4 == 0 ? "" : "." + std::to_string(r % 9)) + "\n";
    }
    expectReadAsCellByCell(importer().importCSV("many.csv", many), many, "many rows");
}

// Cells of nine to seventeen digits (ids, counts, doubles written to fifteen digits and
// shortest, six decimals or more) are read straight from the text as three words: every byte of such a cell,
// put in turn to each neighbour of the digits, a point, a sign, a space, NUL and bytes past
// ASCII, in a column of shared decimals and one of its cells' own, in the middle of a record
// and last, must leave each column as appending the parser's cells one by one does.
TEST(CSVImporter, CellsOfManyDigitsReadStraightFromTheTextAreReadAsCellByCell) {
    struct Column {
        const char* label;
        std::string (*plain)(int r);
        std::vector<std::string> shapes;
    };
    const std::vector<Column> columns = {
        {"ids", [](int r) { return std::to_string(100000000LL + r * 7919LL % 900000000LL); },
         {"123456789", "-123456789", "9999999999999999", "999999999999999", "1000000000000000", "12345678901234567",
          "0123456789", "2147483648", "-9223372036854775"}},
        {"doubles as fwrite writes them",
         [](int r) {
             return (r % 5 == 2 ? "0.0" : std::to_string(10 + r % 80) + ".") +
                    std::to_string(4709237851534LL + r * 104729LL).substr(0, 13 - r % 4);
         },
         {"37.4709237851534", "-6.26212533240653", "0.000272863372316579", "123.456789012345", "1.5", "12345678.1234567",
          "-0.00000000000001", "1.23456789012345678", "0.123456789012345", "-0.123456789012345", "1234567.12345678",
          "123456789012.5", "-0.0272863372316579", "0.00272863372316579", "-0.000000000000000001", "0.0000000000000000"}},
        {"six decimals", [](int r) { return std::to_string(r % 50) + "." + std::to_string(100000 + r * 17 % 900000); },
         {"9.999999", "-0.000001", "123456789.123456", "12.3456789"}},
        {"doubles as Python writes them",
         [](int r) {
             return std::string(r % 3 == 1 ? "-" : "") + (r % 4 == 2 ? "0.0" : "0.") +
                    std::to_string(32383276483316237LL + r * 104729LL).substr(0, 17 - r % 2);
         },
         {"0.32383276483316237", "-0.057998924774706806", "0.00012345678901234567", "12345678901234567",
          "-1234567890123456.7", "12.345678901234567", "0.99999999999999999", "0.123456789012345678",
          "0.0000000000000000000000000012345678901234567"}},
    };
    for (const Column& column : columns) {
        for (const std::string& shape : column.shapes) {
            for (std::size_t at = 0; at <= shape.size(); ++at) {
                for (const char byte : {'/', ':', '.', '-', '0', '9', ' ', 'e', '\0', '\x80', '\xff'}) {
                    // Each byte replaced, and one more byte at the end.
                    std::string odd = shape;
                    if (at < shape.size()) {
                        odd[at] = byte;
                    } else {
                        odd += byte;
                    }
                    for (const bool last : {false, true}) {
                        std::string text = last ? "a,b,x\n" : "a,x,b\n";
                        for (int r = 0; r < 60; ++r) {
                            const std::string cell = r == 30 ? odd : r == 40 ? shape : column.plain(r);
                            text += std::to_string(r % 10) + "," +
                                    (last ? std::to_string(r % 7) + "," + cell : cell + "," + std::to_string(r % 7)) + "\n";
                        }
                        expectReadAsCellByCell(importer().importCSV("long.csv", text), text,
                                               std::string(column.label) + " meeting \"" + odd + "\"" + (last ? ", last" : ""));
                    }
                }
            }
        }
    }
}

// Neighbouring columns of long cells are read in one run; a blank, a marker, a short number or a
// cell of other digits among them must still land in its own column as appending it would.
TEST(CSVImporter, NeighbouringColumnsOfLongCellsMeetingOtherCellsAreReadAsCellByCell) {
    const auto cell = [](int r, int c) -> std::string {
        const int k = (r * 7 + c * 3) % 23;
        if (r > 3 && k == 5) return "";
        if (r > 3 && k == 9) return "NA";
        if (r > 3 && k == 13) return std::to_string(r % 10);
        if (r > 300 && k == 17) return c == 1 ? "12345678901234567890" : "1.5e-05";
        if (c == 1) return std::to_string(300000000LL + r * 7919LL);
        return std::to_string(10 + (r + c) % 80) + "." + std::to_string(4709237851534LL + r * 104729LL).substr(0, 13 - r % 3);
    };
    std::string text = "n,id,x,y\n";
    for (int r = 0; r < 400; ++r) text += std::to_string(r % 5) + "," + cell(r, 1) + "," + cell(r, 2) + "," + cell(r, 3) + "\n";
    expectReadAsCellByCell(importer().importCSV("long.csv", text), text, "neighbouring long columns");
}

// A column's writer is opened again after a marker among its numbers; one that leaves most of
// its cells stays closed. Among the markers come cells that widen the column or give it cells of
// their own decimals. Either way every column must hold what appending the parser's cells one by
// one makes of it, across the records read in one go and the next.
TEST(CSVImporter, MarkersAmongNumbersReadStraightFromTheTextAreReadAsCellByCell) {
    const auto cell = [](int r, int c) -> std::string {
        switch (c) {
            case 0:  // answers with a marker now and then, two in a row at times
                return r % 53 == 7 || r % 53 == 8 || r % 97 == 3 ? "NA" : std::to_string(r % 7 + 1);
            case 1:  // one digit, then among them numbers that need a wider column, and blanks
                if (r % 61 == 5) return "NA";
                if (r < 1500 || r % 3 == 0) return std::to_string(r % 10);
                if (r % 3 == 1 && r % 5 == 0) return "";
                return r < 2500 ? std::to_string(200 + r) : std::to_string(70000 + r * 3);
            case 2:  // two decimals, then a marker and cells of their own decimals
                if (r % 41 == 11) return "NA";
                return std::to_string(r % 90) + (r > 1800 && r % 3 == 0 ? ".5" : "." + std::to_string(10 + r % 90));
            case 3:  // mostly markers, numbers among them
                return r % 4 == 1 ? std::to_string(r % 100) : "NA";
            default:  // long ids with a marker now and then
                return r % 71 == 9 ? "NA" : std::to_string(300000000LL + r * 7919LL);
        }
    };
    std::string text = "a,b,c,d,id,word\n";
    for (int r = 0; r < 3300; ++r) {
        for (int c = 0; c < 5; ++c) text += cell(r, c) + ",";
        text += r % 3 == 0 ? "north\n" : "south\n";
    }
    expectReadAsCellByCell(importer().importCSV("markers.csv", text), text, "markers among numbers");
}

// Records that mix numbers and unquoted texts are read straight from the text too; any record
// the scanner must decide is read as any other. Either way each column must hold what appending
// the parser's cells one by one makes of it, and the same records must be left out.
TEST(CSVImporter, RecordsWithTextsReadStraightFromTheTextAreReadAsCellByCell) {
    // id, a word, a figure, a town (UTF-8), an answer, a word that may be blank or NA last.
    constexpr int kColumns = 6;
    const std::vector<std::string> words = {"north", "south", "a much longer label of words", "NA", "east-west", "x"};
    const std::vector<std::string> towns = {"Z\xC3\xBCrich", "\xC3\x96rebro", "Malm\xC3\xB6", "Kyiv", "\xE6\x9D\xB1\xE4\xBA\xAC",
                                            "S\xC3\xA3o Paulo"};
    const auto plainCell = [&](int r, int c) -> std::string {
        switch (c) {
            case 0: return std::to_string(r);
            case 1: return words[r % words.size()];
            case 2: return std::to_string((r * 31) % 200 - 100) + "." + std::to_string(10 + (r * 7) % 90);
            case 3: return towns[(r * 5) % towns.size()];
            case 4: return std::to_string(r % 5);
            default: return r % 4 == 0 ? std::string() : r % 7 == 0 ? "NA" : words[(r * 3) % words.size()];
        }
    };
    const auto plainRecord = [&](int r) {
        std::string record;
        for (int c = 0; c < kColumns; ++c) record += (c ? "," : "") + plainCell(r, c);
        return record;
    };
    const auto withCell = [&](int c, const std::string& cell) {
        std::string record;
        for (int k = 0; k < kColumns; ++k) record += (k ? "," : "") + (k == c ? cell : plainCell(41, k));
        return record;
    };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a quoted text", withCell(1, "\"north, or so\"")},
        {"a quote within a text", withCell(3, "5\" wide")},
        {"a CR LF after a text", withCell(5, "west") + "\r"},
        {"a CR LF after a blank text", withCell(5, "") + "\r"},
        {"a lone CR within a text", withCell(1, "a\rb")},
        {"a lone CR ending a record", plainRecord(3) + "\r" + plainRecord(4)},
        {"a NUL in a text", withCell(1, std::string("a\0b", 3))},
        {"a NUL in the last text", withCell(5, std::string("\0", 1))},
        {"an accent after a delimiter", withCell(3, "\xCC\x81" "town")},
        {"an accent before a delimiter", withCell(1, "e\xCC\x81")},
        {"a Cyrillic mark after a delimiter", withCell(3, "\xD2\x83" "x")},
        {"a prepended mark before a delimiter", withCell(1, "a\xD8\x80")},
        {"a letter past ASCII after a delimiter", withCell(1, "\xC3\xA9t\xC3\xA9")},
        {"a text of 100 bytes", withCell(3, std::string(100, 'w'))},
        {"a number in a text column", withCell(1, "12.5")},
        {"markers in text columns", withCell(1, "N/A") + "\n" + withCell(3, "NA")},
        {"blanks and markers only", ",NA,,,,NA"},
        {"blanks and a marker", ",,,NA,,"},
        {"a marker and a word", ",NA,,,,west"},
        {"a blank record", ",,,,,"},
        {"too few cells", plainRecord(5).substr(0, plainRecord(5).rfind(','))},
        {"one cell more", plainRecord(6) + ",more"},
        {"a text in a number column", withCell(2, "about 3")},
        {"a marker in a number column", withCell(2, "NA")},
        {"a marker in a number column, a quote later", "41,north,NA,Kyiv,1,\"q\""},
        {"a marker in a number column, a CR LF", withCell(4, "N/A") + "\r"},
        {"a blank line", ""},
    };
    const auto header = [] {
        std::string text;
        for (int k = 0; k < kColumns; ++k) text += (k ? ",v" : "v") + std::to_string(k);
        return text + "\n";
    };
    for (const auto& [label, odd] : cases) {
        std::string text = header();
        for (int r = 1; r < 40; ++r) text += plainRecord(r) + "\n";
        text += odd + "\n";
        for (int r = 40; r < 80; ++r) text += plainRecord(r) + "\n";
        expectReadAsCellByCell(importer().importCSV("texts.csv", text), text, label);
        const std::string last = text.substr(0, text.rfind(odd + "\n")) + plainRecord(90) + "\n" + odd;
        if (!CSVParser{}.parse(last).rows.empty()) {
            expectReadAsCellByCell(importer().importCSV("texts.csv", last), last, label + ", last");
        }
    }

    // Whole files: a text column that holds numbers at first, CR LF throughout, tabs beside
    // accents, a text last without a line end.
    std::string numbersFirst = header(), crlf = "a,b\r\n", tabs = "a\tb\tc\n", markers = "a,b,c\n";
    for (int r = 0; r < 3000; ++r) {
        markers += std::to_string(r) + "," + (r % 3 == 0 ? "NA" : std::to_string(r % 97)) + "," +
                   (r % 2 == 0 ? "NA" : words[r % words.size()]) + "\n";
    }
    for (int r = 0; r < 60; ++r) {
        std::string record = plainRecord(r);
        if (r < 20) record = withCell(1, std::to_string(r));
        numbersFirst += record + "\n";
        crlf += std::to_string(r) + "," + words[r % words.size()] + "\r\n";
        tabs += towns[r % towns.size()] + "\t\xCC\x81\t" + std::to_string(r) + "\n";
    }
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a text column of numbers at first", numbersFirst},
        {"CR LF throughout", crlf},
        {"tabs beside accents", tabs},
        {"a last text without a line end", crlf + "7,a last word of some length"},
        {"markers in numbers past those kept beside them", markers}};
    for (const auto& [label, text] : files) expectReadAsCellByCell(importer().importCSV("texts.csv", text), text, label);
}

// A record with too many fields after records read straight from the text names its own line.
TEST(CSVImporter, TooManyFieldsAfterRecordsOfNumbersNamesItsLine) {
    std::string text = "a,b\n";
    for (int r = 0; r < 1000; ++r) text += std::to_string(r) + "," + std::to_string(r % 3) + "\r\n";
    text += "\n";
    for (std::size_t i = 0; i <= CSVParser::maxColumnCount; ++i) text += "1,";
    EXPECT_EQ(messageOf<CSVParserError>([&] { importer().importCSV("wide.csv", text); }).substr(0, 11), "Line 1003 o");
}

// A text read in parts side by side, with odd records anywhere, some at the parts' boundaries.
TEST(CSVImporter, PartsOfRecordsOfNumbersAreReadAsCellByCell) {
    std::mt19937 random(106);
    const std::vector<std::string> odd = {"NA", "", "9e-04", "-0", "\"5\"", "1.5", "12345678901", "x", "-"};
    std::string text = "a,b,c,d,e,f\n";
    while (text.size() < (std::size_t{5} << 20)) {
        for (int c = 0; c < 6; ++c) {
            if (c) text += ",";
            if (random() % 20000 == 0) {
                text += odd[random() % odd.size()];
            } else if (c % 2 == 0) {
                text += std::to_string(random() % 10);
            } else {
                text += std::to_string(static_cast<int>(random() % 20000) - 10000) + "." + std::to_string(10 + random() % 90);
            }
        }
        text += random() % 50000 == 0 ? "\r\n" : "\n";
    }
    TempFolder folder;
    expectReadAsCellByCell(importer().importCSV(folder.write("parts.csv", text)), text, "parts");
}
