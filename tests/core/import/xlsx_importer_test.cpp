#include "core/import/xlsx_importer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/import/xlsx_import_error.h"
#include "tests/core/import/zip_test_support.h"

namespace fs = std::filesystem;
using namespace zentra;
using namespace zentra::testsupport;

namespace {

const fs::path fixtures = fs::path(ZENTRA_FIXTURES_DIR) / "xlsx";
const std::string emDash = "\xE2\x80\x94";

using Rows = std::vector<std::vector<std::string>>;

// Every import runs with its own temporary folder, so the test can prove nothing is left in it.
class XLSXImporterTest : public ::testing::Test {
protected:
    void SetUp() override { importer.temporaryDirectory = temp.path(); }
    void TearDown() override {
        for (const auto& entry : fs::directory_iterator(temp.path())) {
            EXPECT_FALSE(entry.path().filename().string().starts_with("Veritrace-XLSX-"))
                << "work folder left behind: " << entry.path();
        }
    }

    ImportedDataset import(const fs::path& file) { return importer.importXLSX(file); }

    std::string errorOf(const fs::path& file) {
        try {
            importer.importXLSX(file);
        } catch (const XLSXImportError& error) {
            return error.what();
        }
        return "no error";
    }

    // A package written here: the given parts, with a workbook listing the named sheets.
    fs::path package(const std::string& name, const std::vector<TestZipEntry>& parts) {
        const fs::path path = files.path() / name;
        writeBytes(path, buildZip(parts));
        return path;
    }

    ScratchFolder temp;
    ScratchFolder files;
    XLSXImporter importer;
};

std::string workbookXml(const std::vector<std::pair<std::string, std::string>>& sheets) {
    std::string xml = R"(<workbook xmlns:r="urn:r"><sheets>)";
    for (const auto& [name, id] : sheets) xml += "<sheet name=\"" + name + "\" r:id=\"" + id + "\"/>";
    return xml + "</sheets></workbook>";
}

std::string relsXml(const std::vector<std::pair<std::string, std::string>>& targets) {
    std::string xml = "<Relationships>";
    for (const auto& [id, target] : targets) {
        xml += "<Relationship Id=\"" + id + "\" Target=\"" + target + "\"/>";
    }
    return xml + "</Relationships>";
}

std::string sheetXml(const std::string& rows) {
    return "<worksheet><sheetData>" + rows + "</sheetData></worksheet>";
}

const std::string twoByTwo =
    sheetXml(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>a</t></is></c><c r="B1" t="inlineStr"><is><t>b</t></is></c></row>
                <row r="2"><c r="A2"><v>1</v></c><c r="B2"><v>2</v></c></row>)");

}  // namespace

// survey.xlsx is written by openpyxl: a Codebook sheet first, then Wave 1 with a title row, a
// blank row, headers on row 3, dates as serial numbers (2024-03-15 is 45366, 2023-12-31 is
// 45291 and 1900-03-01 is 61 in the 1900 date system), booleans, formulas without cached
// values, gaps in the middle of rows and an empty row between data rows.
TEST_F(XLSXImporterTest, OpenpyxlWorkbookSkipsCodebookAndTitleRow) {
    const ImportedDataset data = import(fixtures / "survey.xlsx");
    EXPECT_EQ(data.name, "survey.xlsx " + emDash + " Wave 1");
    EXPECT_EQ(data.headers, (std::vector<std::string>{"id", "group", "score", "consent", "visited",
                                                      "doubled", "note"}));
    EXPECT_EQ(data.rowLists(), (Rows{{"1", "control", "2.5", "TRUE", "45366", "", "first"},
                               {"2", "treatment", "", "FALSE", "45291", "", ""},
                               {"3", "", "4", "", "", "", "spaced"},
                               {"4", "control", "0.001", "TRUE", "61", "", "last"}}));
    ASSERT_EQ(data.variables.size(), 7u);
    EXPECT_EQ(data.variables[2].name, "score");
    const auto& report = data.importMetadata;
    EXPECT_EQ(report.sourceKind, ImportSourceKind::xlsx);
    EXPECT_EQ(report.worksheetName, "Wave 1");
    ASSERT_EQ(report.rowSummaries.size(), 4u);
    EXPECT_EQ(report.rowSummaries[0].sourceRowNumber, 4);
    EXPECT_EQ(report.rowSummaries[3].sourceRowNumber, 8);
    // Row 5 stops at column F: one field short of the header.
    ASSERT_EQ(report.issues.size(), 1u);
    EXPECT_EQ(report.issues[0].message,
              "Row 5 has 1 fewer field(s) than the header; missing cells were padded as blank.");
}

// libreoffice.xlsx is LibreOffice Calc's conversion of a CSV file: shared strings and formulas
// with the cached values Calc computed (4+5, 3+empty, and an error for N/A+2).
TEST_F(XLSXImporterTest, LibreOfficeWorkbookReadsSharedStringsAndCachedValues) {
    const ImportedDataset data = import(fixtures / "libreoffice.xlsx");
    EXPECT_EQ(data.name, "libreoffice.xlsx " + emDash + " libreoffice");
    EXPECT_EQ(data.headers, (std::vector<std::string>{"id", "item1", "item2", "sum", "city"}));
    EXPECT_EQ(data.rowLists(), (Rows{{"1", "4", "5", "9", "Z\xC3\xBCrich"},
                               {"2", "3", "", "3", "Lyon"},
                               {"3", "N/A", "2", "#VALUE!", ""}}));
}

// Written by hand: inline strings (rich runs joined), an absolute relationship target, cells
// addressed as $B$2, values with spaces around them and cells out of column order.
TEST_F(XLSXImporterTest, HandWrittenInlineStringPackage) {
    const ImportedDataset data = import(fixtures / "inline_strings.xlsx");
    EXPECT_EQ(data.name, "inline_strings.xlsx " + emDash + " Inline");
    EXPECT_EQ(data.headers, (std::vector<std::string>{"name", "rich header"}));
    EXPECT_EQ(data.rowLists(), (Rows{{"Ana", "7"}, {"Bo", "#DIV/0!"}}));
}

// A row with a value in A and one in XFD is two cells, not 16,384: 2,000 such rows once filled
// out to XFD passed the sheet's cell limit; filled out to the header's width they are 4,000 cells.
TEST_F(XLSXImporterTest, RowsAreFilledOnlyToTheHeaderWidth) {
    std::string rows = R"(<row r="1"><c r="A1" t="inlineStr"><is><t>a</t></is></c><c r="B1" t="inlineStr"><is><t>b</t></is></c></row>)";
    for (int r = 2; r <= 2001; ++r) {
        const std::string n = std::to_string(r);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"XFD" + n + "\"><v>far</v></c></row>";
    }
    const auto path = package("wide.xlsx", {zipEntry("xl/workbook.xml", workbookXml({{"S", "r1"}})),
                                            zipEntry("xl/_rels/workbook.xml.rels", relsXml({{"r1", "worksheets/s.xml"}})),
                                            zipEntry("xl/worksheets/s.xml", sheetXml(rows))});
    const ImportedDataset data = import(path);
    ASSERT_EQ(data.rowCount(), 2000);
    EXPECT_EQ(data.rowCells(0), (std::vector<std::string>{"2", ""}));
    // The first hundred such rows have a sentence each; the rest share one.
    ASSERT_EQ(data.importMetadata.issues.size(), 101u);
    EXPECT_EQ(data.importMetadata.issues[0].message,
              "Row 2 has 16382 more field(s) than the header; extra values were not imported.");
    EXPECT_EQ(data.importMetadata.issues[100].message,
              "Rows 102, 103, 104, 105, 106 and 1895 more have 16382 more field(s) than the header; extra values "
              "were not imported.");
}

// A shared string is copied into every cell that names it, and rows are filled out to the
// header's width: a small package can stand for hundreds of megabytes. Both are weighed before
// the cells are built (the shared-string cells as they are read) and refused past the memory.
TEST_F(XLSXImporterTest, CellsAreWeighedAtWhatTheyExpandTo) {
    const auto workbookParts = [](const std::string& sheet, const std::string& strings) {
        std::vector<TestZipEntry> parts{zipEntry("xl/workbook.xml", workbookXml({{"S", "r1"}})),
                                        zipEntry("xl/_rels/workbook.xml.rels", relsXml({{"r1", "worksheets/s.xml"}})),
                                        zipEntry("xl/worksheets/s.xml", sheet)};
        if (!strings.empty()) parts.push_back(zipEntry("xl/sharedStrings.xml", strings));
        return parts;
    };
    // 200 cells naming one 10,000-byte string: 2 MB of cells from parts of 20 KB.
    std::string rows = R"(<row r="1"><c r="A1" t="inlineStr"><is><t>a</t></is></c><c r="B1" t="inlineStr"><is><t>b</t></is></c></row>)";
    for (int r = 2; r <= 201; ++r) rows += "<row><c><v>1</v></c><c t=\"s\"><v>0</v></c></row>";
    const auto shared = package("shared.xlsx", workbookParts(sheetXml(rows), "<sst><si><t>" + std::string(10'000, 's') +
                                                                                 "</t></si></sst>"));
    // A header in A and XFD over 200 rows of one value: 3.3 million cells once filled.
    std::string wide = R"(<row r="1"><c r="A1" t="inlineStr"><is><t>a</t></is></c><c r="XFD1" t="inlineStr"><is><t>z</t></is></c></row>)";
    for (int r = 2; r <= 201; ++r) wide += "<row><c><v>" + std::to_string(r) + "</v></c></row>";
    const auto xfd = package("xfd.xlsx", workbookParts(sheetXml(wide), ""));

    constexpr std::uint64_t available = 5'000'000;  // well above what the parts alone ask
    for (const auto& path : {shared, xfd}) {
        SCOPED_TRACE(path.filename().string());
        try {
            importer.importXLSX(path, available);
            ADD_FAILURE() << "imported";
        } catch (const ImportFileError& error) {
            EXPECT_EQ(error.kind(), ImportFileError::Kind::tooLarge) << error.what();
        }
    }
    const ImportedDataset data = importer.importXLSX(shared, 64'000'000);
    EXPECT_EQ(data.rowCount(), 200);
    EXPECT_EQ(data.cell(199, 1), std::string(10'000, 's'));
}

// Past the header an empty cell (a formula without a cached value) is no value left out.
TEST_F(XLSXImporterTest, EmptyCellsPastTheHeaderRaiseNoWarning) {
    const auto path = package(
        "formula.xlsx",
        {zipEntry("xl/workbook.xml", workbookXml({{"S", "r1"}})),
         zipEntry("xl/_rels/workbook.xml.rels", relsXml({{"r1", "worksheets/s.xml"}})),
         zipEntry("xl/worksheets/s.xml",
                  sheetXml(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>a</t></is></c><c r="B1" t="inlineStr"><is><t>b</t></is></c></row>
                              <row r="2"><c r="A2"><v>1</v></c><c r="B2"><v>2</v></c><c r="C2"><f>A2*0</f><v></v></c><c r="E2"><f>""</f></c></row>
                              <row r="3"><c r="A3"><v>3</v></c><c r="B3"><v>4</v></c><c r="C3"><v></v></c><c r="D3"><v>kept out</v></c></row>)"))});
    const ImportedDataset data = import(path);
    EXPECT_EQ(data.rowLists(), (Rows{{"1", "2"}, {"3", "4"}}));
    ASSERT_EQ(data.importMetadata.issues.size(), 1u);
    EXPECT_EQ(data.importMetadata.issues[0].message,
              "Row 3 has 2 more field(s) than the header; extra values were not imported.");
}

TEST_F(XLSXImporterTest, SheetsAreTriedUntilOneHasHeaderAndData) {
    // A note-only first sheet is passed over; the only sheet with data is a codebook.
    EXPECT_EQ(import(fixtures / "codebook_only.xlsx").name,
              "codebook_only.xlsx " + emDash + " Variable CODEBOOK");
    EXPECT_EQ(errorOf(fixtures / "header_only.xlsx"),
              "The Excel workbook does not contain a worksheet with a header row and data rows.");

    const auto path = package("order.xlsx",
                              {zipEntry("xl/workbook.xml", workbookXml({{"Codebook", "r1"},
                                                                        {"Headers only", "r2"},
                                                                        {"Missing part", "r3"},
                                                                        {"No relationship", "r9"},
                                                                        {"Data", "r4"}})),
                               zipEntry("xl/_rels/workbook.xml.rels",
                                        relsXml({{"r1", "worksheets/s1.xml"},
                                                 {"r2", "worksheets/s2.xml"},
                                                 {"r3", "worksheets/absent.xml"},
                                                 {"r4", "worksheets/s4.xml"}})),
                               zipEntry("xl/worksheets/s1.xml", twoByTwo),
                               zipEntry("xl/worksheets/s2.xml",
                                        sheetXml(R"(<row r="1"><c r="A1"><v>x</v></c><c r="B1"><v>y</v></c></row>)")),
                               zipEntry("xl/worksheets/s4.xml", twoByTwo)});
    EXPECT_EQ(import(path).name, "order.xlsx " + emDash + " Data");
}

// A sheet of a single column imports (one_column.xlsx: tools/make_hostile_import_fixtures.py),
// but a one-column sheet of notes does not take the place of a later sheet with a real header.
TEST_F(XLSXImporterTest, ASingleColumnSheetImports) {
    const auto single = import(fixtures / "one_column.xlsx");
    EXPECT_EQ(single.name, "one_column.xlsx " + emDash + " Scores");
    EXPECT_EQ(single.headers, (std::vector<std::string>{"score"}));
    EXPECT_EQ(single.rowLists(), (Rows{{"4"}, {"2.5"}, {"5"}}));

    const std::string notes = sheetXml(
        R"(<row r="1"><c r="A1" t="inlineStr"><is><t>Read me</t></is></c></row>
           <row r="2"><c r="A2" t="inlineStr"><is><t>Collected in 2024</t></is></c></row>)");
    const auto parts = [&](const std::string& first, const std::string& second) {
        return std::vector<TestZipEntry>{
            zipEntry("xl/workbook.xml", workbookXml({{"Notes", "r1"}, {"Data", "r2"}})),
            zipEntry("xl/_rels/workbook.xml.rels", relsXml({{"r1", "worksheets/s1.xml"}, {"r2", "worksheets/s2.xml"}})),
            zipEntry("xl/worksheets/s1.xml", first), zipEntry("xl/worksheets/s2.xml", second)};
    };
    EXPECT_EQ(import(package("notes_first.xlsx", parts(notes, twoByTwo))).name, "notes_first.xlsx " + emDash + " Data");
    const std::string scores = sheetXml(
        R"(<row r="1"><c r="A1" t="inlineStr"><is><t>score</t></is></c></row><row r="2"><c r="A2"><v>3</v></c></row>)");
    const auto onlyColumns = import(package("columns.xlsx", parts(notes, scores)));
    EXPECT_EQ(onlyColumns.name, "columns.xlsx " + emDash + " Notes") << "the first one-column sheet with data";
    EXPECT_EQ(onlyColumns.rowLists(), (Rows{{"Collected in 2024"}}));
}

// The workbook's guard: the packed file, then the shared strings with the worksheet about to be
// parsed, at their unpacked size.
TEST_F(XLSXImporterTest, MemoryGuardCountsTheUnpackedParts) {
    const std::string sheet = sheetXml(std::string(R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>2</v></c></row>)") +
                                       R"(<row r="2"><c r="A2"><v>3</v></c><c r="B2"><v>4</v></c></row>)" +
                                       std::string(20'000, ' '));
    const auto path = package("padded.xlsx", {zipEntry("xl/workbook.xml", workbookXml({{"S", "r1"}})),
                                              zipEntry("xl/_rels/workbook.xml.rels", relsXml({{"r1", "worksheets/s.xml"}})),
                                              zipEntry("xl/worksheets/s.xml", sheet)});
    ASSERT_LT(fs::file_size(path), 2'000u);
    const std::uint64_t needed = sheet.size() * kXLSXMemoryPerPartByte;
    try {
        importer.importXLSX(path, needed - 1);
        FAIL() << "imported";
    } catch (const ImportFileError& error) {
        EXPECT_EQ(error.kind(), ImportFileError::Kind::tooLarge);
        // A floor: the cells the worksheet names may expand past its parts.
        EXPECT_NE(std::string(error.what()).find("needs at least " + byteCountText(needed, ByteRounding::up)),
                  std::string::npos)
            << error.what();
    }
    EXPECT_EQ(importer.importXLSX(path, needed).rowLists(), (Rows{{"3", "4"}}));
    EXPECT_THROW(importer.importXLSX(path, fs::file_size(path) - 1), ImportFileError);
}

TEST_F(XLSXImporterTest, WorkbookErrorTexts) {
    const auto sheetParts = [&](const std::string& sheet) {
        return std::vector<TestZipEntry>{
            zipEntry("xl/workbook.xml", workbookXml({{"Broken", "r1"}, {"Fine", "r2"}})),
            zipEntry("xl/_rels/workbook.xml.rels",
                     relsXml({{"r1", "worksheets/a.xml"}, {"r2", "worksheets/b.xml"}})),
            zipEntry("xl/worksheets/a.xml", sheet), zipEntry("xl/worksheets/b.xml", twoByTwo)};
    };
    const struct {
        std::string name;
        std::vector<TestZipEntry> parts;
        std::string message;
    } cases[] = {
        {"no_workbook.xlsx", {zipEntry("xl/other.xml", "<a/>")},
         "The Excel workbook is missing its workbook definition."},
        {"no_rels.xlsx",
         {zipEntry("xl/workbook.xml", workbookXml({{"S", "r1"}})),
          zipEntry("xl/worksheets/sheet1.xml", twoByTwo)},
         "The Excel workbook does not contain a worksheet with a header row and data rows."},
        {"bad_workbook.xlsx", {zipEntry("xl/workbook.xml", "<workbook><sheets></workbook>")},
         "The Excel workbook could not be parsed. mismatched tag at line 1, column 21."},
        {"bad_strings.xlsx",
         {zipEntry("xl/workbook.xml", workbookXml({})), zipEntry("xl/sharedStrings.xml", "<sst>")},
         "The Excel workbook could not be parsed. no element found at line 1, column 6."},
        {"bad_rels.xlsx",
         {zipEntry("xl/workbook.xml", workbookXml({})),
          zipEntry("xl/_rels/workbook.xml.rels", "<Relationships><")},
         "The Excel workbook could not be parsed. unclosed token at line 1, column 16."},
        // A broken sheet ends the import even though the next sheet is readable.
        {"bad_sheet.xlsx", sheetParts("<worksheet><sheetData></worksheet>"),
         "The Excel workbook could not be parsed. mismatched tag at line 1, column 25."},
        {"prefixed.xlsx",
         {zipEntry("xl/workbook.xml", workbookXml({{"S", "r1"}})),
          zipEntry("xl/_rels/workbook.xml.rels", relsXml({{"r1", "worksheets/s.xml"}})),
          zipEntry("xl/worksheets/s.xml",
                   R"(<x:worksheet xmlns:x="urn:x"><x:sheetData><x:row r="1"><x:c r="A1"><x:v>1</x:v></x:c><x:c r="B1"><x:v>2</x:v></x:c></x:row><x:row r="2"><x:c r="A2"><x:v>1</x:v></x:c><x:c r="B2"><x:v>2</x:v></x:c></x:row></x:sheetData></x:worksheet>)")},
         "The Excel workbook does not contain a worksheet with a header row and data rows."},
        {"too_wide.xlsx",
         sheetParts(sheetXml(R"(<row r="1"><c r="A1"><v>a</v></c><c r="XFE1"><v>b</v></c></row>)")),
         "The Excel workbook could not be opened as an .xlsx file. The archive is damaged. Cell "
         "XFE1 lies beyond column XFD, the last of the 16384 columns a worksheet can have."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorOf(package(c.name, c.parts)), c.message);
    }
    EXPECT_EQ(errorOf(fixtures / "not_a_zip.xlsx"),
              "The Excel workbook could not be opened as an .xlsx file. The file is not a ZIP "
              "archive.");
    EXPECT_EQ(errorOf(fixtures / "traversal_dotdot.zip"),
              "The Excel workbook could not be opened as an .xlsx file. The archive is damaged. "
              "Entry name escapes the archive: ../evil.txt");
    EXPECT_EQ(errorOf(fixtures / "bomb.zip"),
              "The Excel workbook could not be opened as an .xlsx file. The archive is damaged. "
              "Entry zeros.bin is compressed more than 200 to 1, as in a zip bomb.");
    // A workbook that is not there is said to be missing, as any import file is.
    try {
        import(files.path() / "absent.xlsx");
        ADD_FAILURE() << "imported a file that is not there";
    } catch (const ImportFileError& error) {
        EXPECT_EQ(error.kind(), ImportFileError::Kind::notFound);
        EXPECT_STREQ(error.what(), "The file does not exist.");
    }
}

TEST_F(XLSXImporterTest, WithoutSharedStringsStringCellsAreEmpty) {
    const auto path = package(
        "no_strings.xlsx",
        {zipEntry("xl/workbook.xml", workbookXml({{"S", "r1"}})),
         zipEntry("xl/_rels/workbook.xml.rels", relsXml({{"r1", "worksheets/s.xml"}})),
         zipEntry("xl/worksheets/s.xml",
                  sheetXml(R"(<row r="1"><c r="A1"><v>x</v></c><c r="B1"><v>y</v></c><c r="C1" t="s"><v>0</v></c></row>
                              <row r="2"><c r="A2"><v>1</v></c><c r="B2" t="s"><v>0</v></c></row>)"))});
    const auto data = import(path);
    EXPECT_EQ(data.headers, (std::vector<std::string>{"x", "y", "Column 3"}));
    EXPECT_EQ(data.rowLists(), (Rows{{"1", "", ""}}));
}

// A relationship target may not lead out of the unpacked package: such a sheet is skipped like
// a missing one, even when a readable worksheet waits at the place it points to.
TEST_F(XLSXImporterTest, RelationshipTargetsCannotLeaveTheWorkFolder) {
    {
        std::ofstream(temp.path() / "outside.xml") << twoByTwo;
    }
    for (const std::string target :
         {"../../outside.xml", "/../outside.xml", "worksheets/../../../outside.xml"}) {
        SCOPED_TRACE(target);
        const auto path = package(
            "escape.xlsx", {zipEntry("xl/workbook.xml", workbookXml({{"S", "r1"}})),
                            zipEntry("xl/_rels/workbook.xml.rels", relsXml({{"r1", target}}))});
        EXPECT_EQ(errorOf(path),
                  "The Excel workbook does not contain a worksheet with a header row and data "
                  "rows.");
    }
    // ".." that stays inside the package is fine.
    const auto inside = package(
        "inside.xlsx",
        {zipEntry("xl/workbook.xml", workbookXml({{"S", "r1"}})),
         zipEntry("xl/_rels/workbook.xml.rels", relsXml({{"r1", "worksheets/../data/s.xml"}})),
         zipEntry("xl/data/s.xml", twoByTwo)});
    EXPECT_EQ(import(inside).rowLists(), (Rows{{"1", "2"}}));

    const fs::path work = "/tmp/Veritrace-XLSX-abc";
    EXPECT_EQ(XLSXImporter::worksheetPath(work, "worksheets/sheet1.xml"),
              fs::path("/tmp/Veritrace-XLSX-abc/xl/worksheets/sheet1.xml"));
    EXPECT_EQ(XLSXImporter::worksheetPath(work, "/xl/worksheets/sheet1.xml"),
              fs::path("/tmp/Veritrace-XLSX-abc/xl/worksheets/sheet1.xml"));
    EXPECT_EQ(XLSXImporter::worksheetPath(work, "../../Veritrace-XLSX-abcd/x.xml"), std::nullopt);
    EXPECT_EQ(XLSXImporter::worksheetPath(work, "/.."), std::nullopt);
}

TEST(XLSXImporterSteps, CodebookSheetsAreTriedLast) {
    const std::vector<WorkbookSheet> sheets{
        {"Codebook", "1"}, {"Wave 1", "2"}, {"variable CODEBOOK", "3"}, {"Notes", "4"}};
    EXPECT_EQ(XLSXImporter::orderedWorksheetCandidates(sheets),
              (std::vector<WorkbookSheet>{
                  {"Wave 1", "2"}, {"Notes", "4"}, {"Codebook", "1"}, {"variable CODEBOOK", "3"}}));
}

TEST(XLSXImporterSteps, HeaderRowFollowsTitleRows) {
    const XLSXImporter importer;
    std::vector<ImportSourceRow> rows{{1, {"Survey title"}},
                                      {2, {"", "n/a", "note"}},
                                      {3, {"id", "", "id"}},
                                      {4, {"1", "2", "3", "4"}}};
    const auto data = importer.dataset(rows, "book.xlsx", "S");
    EXPECT_EQ(data.headers, (std::vector<std::string>{"id", "Column 2", "id 2"}));
    EXPECT_EQ(data.rowLists(), (Rows{{"1", "2", "3"}}));
    EXPECT_EQ(data.importMetadata.issues.size(), 3u);  // blank header, duplicate, extra field

    const auto errorOf = [&](std::vector<ImportSourceRow> input) -> std::string {
        try {
            importer.dataset(std::move(input), "book.xlsx", "S");
        } catch (const XLSXImportError& error) {
            return error.what();
        }
        return "no error";
    };
    EXPECT_EQ(errorOf({}), "The Excel worksheet needs one header row before the respondent rows.");
    // Rows of one value each are a one-column sheet, headed by its first row.
    const auto single = importer.dataset(std::vector<ImportSourceRow>{{1, {"only one"}}, {2, {"x"}}, {3, {"", "y"}}},
                                         "book.xlsx", "S");
    EXPECT_EQ(single.headers, (std::vector<std::string>{"only one"}));
    EXPECT_EQ(single.rowLists(), (Rows{{"x"}, {""}}));
    EXPECT_EQ(errorOf({{1, {"", "NA"}}}), "The Excel worksheet needs one header row before the respondent rows.");
    EXPECT_EQ(errorOf({{1, {"a", "b", "c"}}, {2, {"", "NA"}}}),
              "The Excel worksheet has 3 column headers but no data rows.");
}
