/*
 * Checks the parsers that turn a workbook's XML parts into sheet lists, relationship maps, shared
 * strings and worksheet rows. In most tests XmlEventParser feeds a document to a parser object,
 * which gathers its results in public fields read afterwards; a returned string is the reason
 * parsing failed or was stopped, and nullopt means it ran to the end. Relationships are instead
 * parsed from a path straight into a map. Shared strings must be known before a worksheet is
 * parsed, because its cells refer to them by position.
 */
#include "core/import/workbook_xml_parsers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/import/xml_event_parser.h"
#include "tests/core/import/zip_test_support.h"

using namespace zentra;

namespace {

// Expands each sparse row with its own values(), which puts an empty string in every gap, so
// expected lists below show skipped columns as "".
std::vector<std::vector<std::string>> values(const std::vector<WorksheetRow>& rows) {
    std::vector<std::vector<std::string>> out;
    for (const auto& row : rows) out.push_back(row.values());
    return out;
}

std::vector<std::int64_t> numbers(const std::vector<WorksheetRow>& rows) {
    std::vector<std::int64_t> out;
    for (const auto& row : rows) out.push_back(row.sourceRowNumber);
    return out;
}

// Wraps the rows in a worksheet with a default namespace, so unprefixed names must still be
// recognised. The check on failure does not end the test: a parser that stopped early is still
// returned with the rows it has so far.
WorksheetParser parseSheet(const std::string& sheetData, const std::vector<std::string>& strings) {
    WorksheetParser parser(strings);
    const auto failure = XmlEventParser::parse(
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
            sheetData + "</sheetData></worksheet>",
        parser);
    EXPECT_EQ(failure, std::nullopt);
    return parser;
}

}  // namespace

TEST(WorkbookSheetParser, KeepsNamedSheetsWithAnyIdPrefix) {
    WorkbookSheetParser parser;
    // The relationship id is accepted as r:id, as rel2:id and as plain id. A sheet lacking either
    // a name or an id is left out, while a hidden one is kept.
    const auto failure = XmlEventParser::parse(
        R"(<workbook xmlns:r="rel" xmlns:rel2="x"><sheets>
             <sheet name="Data" sheetId="1" r:id="rId1"/>
             <sheet name="Other prefix" sheetId="2" rel2:id="rId9"/>
             <sheet name="Hidden" state="hidden" id="rId3"/>
             <sheet sheetId="4" r:id="rId4"/>
             <sheet name="No id"/>
           </sheets></workbook>)",
        parser);
    EXPECT_EQ(failure, std::nullopt);
    EXPECT_EQ(parser.sheets, (std::vector<WorkbookSheet>{
                                 {"Data", "rId1"}, {"Other prefix", "rId9"}, {"Hidden", "rId3"}}));
    EXPECT_FALSE(parser.parseError.has_value());
}

TEST(WorkbookRelationshipsParser, MapsEveryRelationshipAndToleratesAMissingPart) {
    testsupport::ScratchFolder scratch;
    // A relationships part that does not exist gives an empty map rather than an error, unlike the
    // broken part further down, which throws.
    EXPECT_TRUE(WorkbookRelationshipsParser::parse(scratch.path() / "none.rels").empty());

    const auto rels = scratch.path() / "workbook.xml.rels";
    {
        // The unnamed stream is destroyed at the end of this statement, which closes the file
        // before it is parsed. The repeated rId1 checks that the later target replaces the earlier
        // one, and the entry without an Id that it is skipped.
        std::ofstream(rels) << R"(<Relationships>
            <Relationship Id="rId1" Type="worksheet" Target="worksheets/sheet1.xml"/>
            <Relationship Id="rId2" Type="styles" Target="styles.xml"/>
            <Relationship Id="rId1" Target="worksheets/replaced.xml"/>
            <Relationship Target="no-id.xml"/></Relationships>)";
    }
    EXPECT_EQ(WorkbookRelationshipsParser::parse(rels),
              (std::map<std::string, std::string>{{"rId1", "worksheets/replaced.xml"},
                                                  {"rId2", "styles.xml"}}));

    { std::ofstream(rels) << "<Relationships><Relationship Id=\"a\""; }
    // Caught by hand because both the kind and the text matter. Only the start of the message is
    // compared; what follows it is the XML parser's own detail.
    try {
        WorkbookRelationshipsParser::parse(rels);
        FAIL() << "a broken part must not parse";
    } catch (const XLSXImportError& error) {
        EXPECT_EQ(error.kind(), XLSXImportError::Kind::xmlParseFailed);
        EXPECT_EQ(std::string(error.what()).rfind("The Excel workbook could not be parsed. ", 0), 0u);
    }
}

TEST(SharedStringsParser, JoinsRichTextRunsAndKeepsSpaces) {
    SharedStringsParser parser;
    // The empty si must still yield an entry: cells name strings by position, so dropping it would
    // shift every later index by one. The character reference x4E2D arrives as its UTF-8 bytes E4
    // B8 AD.
    const auto failure = XmlEventParser::parse(
        R"(<sst><si><t>plain</t></si>
             <si><r><rPr><b/></rPr><t>bold</t></r><r><t xml:space="preserve"> rest</t></r></si>
             <si><t xml:space="preserve">  leading</t><rPh><t>phonetic</t></rPh></si>
             <si/><si><t>&lt;tag&gt; &amp; &#x4E2D;</t></si></sst>)",
        parser);
    EXPECT_EQ(failure, std::nullopt);
    EXPECT_EQ(parser.strings, (std::vector<std::string>{"plain", "bold rest", "  leading",
                                                        "", "<tag> & \xE4\xB8\xAD"}));
}

TEST(WorksheetParser, ColumnIndexFromReferences) {
    // Letters count in base 26 with A as 1, and the result is made zero-based: XFD is 24*676 +
    // 6*26 + 4 = 16384, so index 16383. Dollar signs and lower case are accepted, letters after
    // the digits are ignored, and a reference without letters has no index.
    const struct {
        const char* reference;
        std::optional<std::int64_t> index;
    } cases[] = {{"A1", 0},       {"Z9", 25},    {"AA3", 26},    {"XFD1", 16383},
                 {"$B$2", 1},     {"b7", 1},     {"12", std::nullopt}, {"", std::nullopt},
                 {"1A", 0},       {"A1B", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(WorksheetParser::columnIndex(c.reference), c.index) << c.reference;
    }
    // Far too many letters saturates instead of overflowing.
    EXPECT_GT(*WorksheetParser::columnIndex(std::string(40, 'Z') + "1"),
              WorksheetParser::maxColumnCount);
}

TEST(WorksheetParser, CellTypesBecomeTheStoredText) {
    // Two strings make 0 and 1 the valid indexes. The cells with 2, -1 and x therefore become
    // empty instead of failing, while " 1 " is trimmed and finds "second".
    const std::vector<std::string> strings{"first", "second"};
    const auto parser = parseSheet(
        R"(<row r="1">
             <c r="A1" t="s"><v>1</v></c>
             <c r="B1" t="s"><v> 1 </v></c>
             <c r="C1" t="s"><v>2</v></c>
             <c r="D1" t="s"><v>-1</v></c>
             <c r="E1" t="s"><v>x</v></c>
             <c r="F1" t="b"><v>0</v></c>
             <c r="G1" t="b"><v>1</v></c>
             <c r="H1" t="b"><v>true</v></c>
             <c r="I1" t="inlineStr"><is><t> padded </t></is></c>
             <c r="J1"><v>1E-3</v></c>
             <c r="K1" t="e"><v>#N/A</v></c>
             <c r="L1" t="str"><f>A1&amp;B1</f><v>cached</v></c>
             <c r="M1"><f>SUM(A1:B1)</f></c>
             <c r="N1" t="d"><v>2024-03-15</v></c>
             <c r="O1" t="S"><v>0</v></c>
             <c r="P1" t="n"><is><t>ignored</t></is><v>5</v></c>
           </row>)",
        strings);
    ASSERT_EQ(parser.rows.size(), 1u);
    // Only the value 1 is TRUE, so the word "true" reads as FALSE. Type matching is
    // case-sensitive: t="S" is no shared string and keeps its raw 0. A formula without a cached
    // value is empty, and numbers keep their written form, as 1E-3 does.
    EXPECT_EQ(parser.rows[0].values(),
              (std::vector<std::string>{"second", "second", "", "", "", "FALSE", "TRUE", "FALSE",
                                        "padded", "1E-3", "#N/A", "cached", "", "2024-03-15", "0",
                                        "5"}));
}

TEST(WorksheetParser, RowsKeepGapsDropEmptiesAndNumberThemselves) {
    // The only shared string is a missing-value marker, so row 5 holds an empty value, NA and n/a,
    // and counts as empty.
    const std::vector<std::string> strings{"NA"};
    const auto parser = parseSheet(
        R"(<row r="4"><c r="A4"><v>1</v></c><c r="C4"><v>3</v></c></row>
           <row r="5"><c r="A5"><v></v></c><c r="B5" t="s"><v>0</v></c><c r="C5"><v> n/a </v></c></row>
           <row><c r="B9"><v>x</v></c></row>
           <row r="junk"><c r="A1"><v>y</v></c></row>
           <row r="+7"><c><v>no reference</v></c><c r="$B$2"><v>b</v></c></row>
           <row r="8"/>
           <row r="9"><c r="B9"><v>first</v></c><c r="A9"><v>a</v></c><c r="B9"><v>later</v></c></row>
           <c r="A1"><v>outside any row</v></c>)",
        strings);
    // In the last row cells come out of order and B9 appears twice: they are placed by column and
    // the later value wins. The cell outside any row leaves no trace.
    EXPECT_EQ(values(parser.rows),
              (std::vector<std::vector<std::string>>{
                  {"1", "", "3"}, {"", "x"}, {"y"}, {"no reference", "b"}, {"a", "later"}}));
    // The all-missing row 5 is dropped and does not count: the row without "r" after one kept row
    // is number 2, the unreadable "junk" one after two kept rows is 3.
    EXPECT_EQ(numbers(parser.rows), (std::vector<std::int64_t>{4, 2, 3, 7, 9}));
}

TEST(WorksheetParser, PrefixedElementsAreNotRecognised) {
    const auto parser = parseSheet(
        R"(<x:row r="1"><x:c r="A1"><x:v>1</x:v></x:c><x:c r="B1"><x:v>2</x:v></x:c></x:row>)", {});
    // Element names are compared with their prefix, so x:row is not row. This differs from the
    // sheet id attribute, where the prefix does not matter.
    EXPECT_TRUE(parser.rows.empty());
}

TEST(WorksheetParser, StopsAtCellsBeyondTheLastColumn) {
    WorksheetParser parser({});
    const auto failure = XmlEventParser::parse(
        R"(<worksheet><sheetData><row r="1"><c r="XFD1"><v>last</v></c></row>
             <row r="2"><c r="XFE2"><v>beyond</v></c></row></sheetData></worksheet>)",
        parser);
    // XFE is index 16384, one past the last allowed. The parser stops itself there, and its
    // stopReason is what parse returns; row 1, finished earlier, stays available.
    EXPECT_EQ(failure, "Cell XFE2 lies beyond column XFD, the last of the 16384 columns a "
                       "worksheet can have.");
    EXPECT_EQ(parser.stopReason, failure);
    ASSERT_EQ(parser.rows.size(), 1u);
    // Width is the last column's index plus one, 16383 + 1, though a single cell is stored.
    EXPECT_EQ(parser.rows[0].width(), 16384);
    EXPECT_EQ(parser.rows[0].cells.size(), 1u);  // the gap before XFD is not filled here
}

// The reference is optional: writers that leave it out mean the column after the cell before.
TEST(WorksheetParser, CellsWithoutReferenceFollowThePreviousCell) {
    const auto parser = parseSheet(
        R"(<row r="1"><c><v>1</v></c><c t="inlineStr"><is><t>2</t></is></c><c r="E1"><v>5</v></c><c><v>6</v></c></row>
           <row r="2"><c><v>a</v></c><c/><c><v>c</v></c></row>)",
        {});
    // After E1 at index 4 the unreferenced cell lands at index 5, leaving C and D blank. In row 2
    // the empty cell still takes up column B, so "c" falls in the third column.
    EXPECT_EQ(values(parser.rows), (std::vector<std::vector<std::string>>{{"1", "2", "", "", "5", "6"}, {"a", "", "c"}}));

    WorksheetParser wide({});
    // The second cell would follow XFD at index 16384. Having no reference to quote, the message
    // names its row instead.
    std::string cells = "<c r=\"XFD1\"><v>last</v></c><c><v>beyond</v></c>";
    EXPECT_EQ(XmlEventParser::parse("<worksheet><sheetData><row r=\"1\">" + cells + "</row></sheetData></worksheet>", wide),
              "A cell of row 1 lies beyond column XFD, the last of the 16384 columns a worksheet can have.");
}

// Phonetic runs are a reading aid above East Asian text, not part of it.
TEST(SharedStringsParser, SkipsPhoneticRuns) {
    SharedStringsParser parser;
    EXPECT_EQ(XmlEventParser::parse(
                  "<sst><si><t>\xE6\x9D\xB1\xE4\xBA\xAC</t><rPh sb=\"0\" eb=\"2\"><t>\xE3\x83\x88\xE3\x82\xA6"
                  "\xE3\x82\xAD\xE3\x83\xA7\xE3\x82\xA6</t></rPh><phoneticPr fontId=\"1\"/></si>"
                  "<si><r><t>a</t></r><rPh><t>x</t></rPh><r><t>b</t></r></si></sst>",
                  parser),
              std::nullopt);
    // The second item has a phonetic run between two text runs: skipping must end with rPh, or the
    // "b" after it would be lost.
    EXPECT_EQ(parser.strings, (std::vector<std::string>{"\xE6\x9D\xB1\xE4\xBA\xAC", "ab"}));

    // Inline strings are read by the worksheet parser, so the same rule is checked there
    // separately.
    const auto sheet = parseSheet(
        R"(<row r="1"><c r="A1" t="inlineStr"><is><t>kan</t><rPh><t>KANA</t></rPh></is></c></row>)", {});
    EXPECT_EQ(values(sheet.rows), (std::vector<std::vector<std::string>>{{"kan"}}));
}

TEST(XmlEventParser, ReportsMalformedDocumentsAndLoadsNoExternalEntity) {
    SharedStringsParser parser;
    // Columns count from 1 and point at the name inside the closing tag: the "s" of the first
    // closing si is character 16.
    EXPECT_EQ(XmlEventParser::parse("<sst><si><t>a</si></sst>", parser),
              "mismatched tag at line 1, column 16.");
    testsupport::ScratchFolder scratch;
    const auto secret = scratch.path() / "secret.txt";
    { std::ofstream(secret) << "SECRET"; }
    // A fresh parser, since the first one was left in the middle of a failed document.
    SharedStringsParser entities;
    const auto failure = XmlEventParser::parse(
        "<?xml version=\"1.0\"?><!DOCTYPE sst [<!ENTITY x SYSTEM \"file://" + secret.string() +
            "\">]><sst><si><t>&x;</t></si></sst>",
        entities);
    // Either refused or left unexpanded: the file's text never arrives.
    if (!failure) {
        ASSERT_EQ(entities.strings.size(), 1u);
        EXPECT_EQ(entities.strings[0].find("SECRET"), std::string::npos);
    }
}

// Parts are parsed from disk in 1 MiB pieces: a cell text split across pieces arrives whole.
TEST(XmlEventParser, ParsesLargeFilesPieceByPiece) {
    testsupport::ScratchFolder scratch;
    const auto path = scratch.path() / "sheet.xml";
    // Ten rows of 300,000 characters pass 2 MiB (2,097,152 bytes), so the file needs at least
    // three pieces, and their bounds fall inside the long texts of rows 4 and 7.
    const std::string longText(300000, 'x');
    {
        std::ofstream out(path);
        out << "<worksheet><sheetData>";
        for (int r = 1; r <= 10; ++r) {
            out << "<row r=\"" << r << "\"><c r=\"A" << r << "\" t=\"inlineStr\"><is><t>" << longText
                << r << "</t></is></c></row>";
        }
        out << "</sheetData></worksheet>";
    }
    ASSERT_GT(std::filesystem::file_size(path), 2u << 20);
    WorksheetParser parser({});
    EXPECT_EQ(XmlEventParser::parseFile(path, parser), std::nullopt);
    ASSERT_EQ(parser.rows.size(), 10u);
    for (int r = 0; r < 10; ++r) {
        // The row number written after each text shows that its end arrived and that no text ran
        // into another row's.
        EXPECT_EQ(parser.rows[r].values(), std::vector<std::string>{longText + std::to_string(r + 1)});
    }
    // A file that cannot be found throws; the returned string is kept for trouble with the XML
    // itself or a parser's own stop.
    EXPECT_THROW(XmlEventParser::parseFile(scratch.path() / "absent.xml", parser),
                 std::filesystem::filesystem_error);
}
