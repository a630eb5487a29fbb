/*
 * Checks that SpreadsheetImporter picks an importer by file extension and lets that importer's
 * result or error through unchanged. Each test writes a small file or copies a fixture into a
 * temporary folder under a chosen name, imports it, and looks at the dataset name, its contents or
 * the exception type. Paths under /nowhere serve where the file must not exist, which separates a
 * refusal by extension from a failure to read.
 */
#include "core/import/spreadsheet_importer.h"

#include "core/import/import_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_folder.h"

using namespace zentra;
namespace fs = std::filesystem;
using zentra::testing::TempFolder;

namespace {

// Returns the refusal text, or a marker that matches no expected message. Exceptions of other
// types pass through and fail the calling test.
std::string refusal(const fs::path& file) {
    try {
        SpreadsheetImporter{}.importData(file);
    } catch (const SpreadsheetImportError& error) {
        return error.what();
    }
    return "(not refused)";
}

}  // namespace

TEST(SpreadsheetImporter, DelimitedTextGoesToTheCSVImporter) {
    TempFolder folder;
    // The same tab-separated bytes are used under each name, so two headers also show that a .CSV
    // or .TXT name does not force a comma. The name without an extension takes this route as well.
    for (const char* name : {"Survey.CSV", "notes.TXT", "table.tsv", "export"}) {
        const ImportedDataset dataset = SpreadsheetImporter{}.importData(folder.write(name, "a\tb\n1\t2\n"));
        EXPECT_EQ(dataset.name, name);
        EXPECT_EQ(dataset.headers, (std::vector<std::string>{"a", "b"})) << name;
    }
}

TEST(SpreadsheetImporter, RefusalsWordForWord) {
    // None of these files exists, so the extension alone must decide before anything is opened.
    EXPECT_EQ(refusal("/nowhere/Book.xls"),
              "Veritrace Studio imports .csv, .txt, .tsv, .xlsx, .numbers, .sav, .dta, .ordo, and .ordofield files. Save this older Excel .xls file as "
              ".xlsx, then import it again.");
    EXPECT_EQ(refusal("/nowhere/Book.XLS"),
              "Veritrace Studio imports .csv, .txt, .tsv, .xlsx, .numbers, .sav, .dta, .ordo, and .ordofield files. Save this older Excel .xls file as "
              ".xlsx, then import it again.");
    EXPECT_EQ(refusal("/nowhere/Book.xlsm"),
              "Veritrace Studio imports .csv, .txt, .tsv, .xlsx, .numbers, .sav, .dta, .ordo, and .ordofield files, not .xlsm files.");
    // Only the last extension counts: .gz, not .tar.gz.
    EXPECT_EQ(refusal("/nowhere/archive.tar.gz"),
              "Veritrace Studio imports .csv, .txt, .tsv, .xlsx, .numbers, .sav, .dta, .ordo, and .ordofield files, not .gz files.");
    EXPECT_EQ(SpreadsheetImportError::unsupportedFileType("pdf").extension(), "pdf");
}

// Every extension the refusal lists reaches an importer (which then fails on the missing file).
TEST(SpreadsheetImporter, EveryListedFormatHasAnImporter) {
    for (const char* name : {"a.csv", "a.txt", "a.tsv", "a.xlsx", "a.numbers", "a.sav", "a.dta", "a.ordo", "a.ordofield"}) {
        try {
            SpreadsheetImporter{}.importData(fs::path("/nowhere") / name);
            ADD_FAILURE() << name << " imported from nowhere";
        } catch (const SpreadsheetImportError& error) {
            // This type means the extension was turned away, so it is caught ahead of the general
            // handler. Any other exception shows that an importer was reached.
            ADD_FAILURE() << name << ": " << error.what();
        } catch (const std::exception&) {
        }
    }
}

// A pipe named like any importable file is refused before a route opens it (an open would wait
// for a writer for ever).
TEST(SpreadsheetImporter, APipeIsRefusedWhateverItsExtension) {
    TempFolder folder;
    for (const char* name : {"a.csv", "a.xlsx", "a.numbers", "a.sav", "a.dta", "a.ordo", "a.ordofield"}) {
        const fs::path fifo = folder.path() / name;
        // No process ever writes to the pipe, so a blocking open for reading would hang the test
        // instead of failing it.
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        try {
            SpreadsheetImporter{}.importData(fifo);
            ADD_FAILURE() << name << " was imported";
        } catch (const ImportFileError& error) {
            EXPECT_EQ(error.kind(), ImportFileError::Kind::notRegularFile) << name;
        }
    }
}

TEST(SpreadsheetImporter, ImportersErrorsArriveUnwrapped) {
    TempFolder folder;
    // An unclosed quote fails in the parser, whereas a header without data rows fails in the
    // importer, hence the two error types.
    EXPECT_THROW(SpreadsheetImporter{}.importData(folder.write("open.csv", "a\n\"x\n")), CSVParserError);
    EXPECT_THROW(SpreadsheetImporter{}.importData(folder.write("head.txt", "a,b\n")), CSVImportError);
    // The explicit length of 8 keeps the zero bytes after the ZIP signature; a plain literal would
    // end at the first one.
    EXPECT_THROW(SpreadsheetImporter{}.importData(folder.write("zip.csv", std::string("PK\3\4\0\0\0\0", 8))),
                 CSVImportError);
}

TEST(SpreadsheetImporter, WorkbooksGoToTheWorkbookImporter) {
    TempFolder folder;
    std::ifstream in(fs::path(ZENTRA_FIXTURES_DIR) / "xlsx" / "survey.xlsx", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The sheet name follows the file name after an em dash, spelled here as its three UTF-8
    // bytes.
    EXPECT_EQ(SpreadsheetImporter{}.importData(folder.write("Book.XLSX", bytes)).name,
              "Book.XLSX \xE2\x80\x94 Wave 1");
    // The workbook importer's own error arrives unwrapped.
    EXPECT_THROW(SpreadsheetImporter{}.importData(folder.write("text.xlsx", "a,b\n1,2\n")),
                 XLSXImportError);
}

TEST(SpreadsheetImporter, StatisticalPackageFilesGoToTheirImporters) {
    TempFolder folder;
    // Reads a fixture whole and in binary, so it can be written again under a name with different
    // letter case.
    auto fixture = [](const std::string& relative) {
        std::ifstream in(fs::path(ZENTRA_FIXTURES_DIR) / relative, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const ImportedDataset sav = SpreadsheetImporter{}.importData(folder.write("Results.SAV", fixture("spss/pspp_compressed.sav")));
    EXPECT_EQ(sav.name, "Results.SAV");
    EXPECT_EQ(sav.headers.front(), "id");
    const ImportedDataset dta = SpreadsheetImporter{}.importData(folder.write("results.dta", fixture("stata/haven_v14.dta")));
    EXPECT_EQ(dta.name, "results.dta");
    EXPECT_EQ(dta.rowCount(), 4);
    // Their importer's errors arrive unwrapped.
    EXPECT_THROW(SpreadsheetImporter{}.importData(folder.write("broken.sav", "$FL3")), StatPackageImportError);
    // Both broken files hold just the start of their format, so the extension routes them and the
    // failure comes from the importer.
    EXPECT_THROW(SpreadsheetImporter{}.importData(folder.write("broken.dta", "<stata_dta>")), StatPackageImportError);
}
