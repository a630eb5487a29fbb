#include "core/import/ordo_field_reader.h"
#include "core/import/ordo_reader.h"
#include "core/import/spreadsheet_importer.h"

#include <gtest/gtest.h>

#include "tests/core/import/zip_test_support.h"
#include "tests/support/temp_folder.h"

namespace {

using zentra::OrdoFieldPackage;
using zentra::OrdoPackage;
using zentra::SpreadsheetImporter;
using zentra::StatPackageImportError;
using zentra::testing::TempFolder;
using zentra::testsupport::buildZip;
using zentra::testsupport::zipEntry;
using OrdoRows = std::vector<std::vector<std::string>>;
using OrdoTexts = std::vector<std::string>;

std::optional<OrdoPackage> readSurvey(const std::string& json, const zentra::PackageJson::Limits& limits = {}) {
    return zentra::OrdoReader::read({reinterpret_cast<const std::uint8_t*>(json.data()), json.size()}, limits);
}

std::string zipText(const std::vector<zentra::testsupport::TestZipEntry>& entries) {
    const auto bytes = buildZip(entries);
    return std::string(bytes.begin(), bytes.end());
}

std::optional<OrdoFieldPackage> readField(const std::string& manifest, const std::string& entryName = "manifest.json",
                                          const zentra::PackageJson::Limits& limits = {}) {
    const auto bytes = buildZip({zipEntry(entryName, manifest)});
    return zentra::OrdoFieldReader::read(bytes, limits);
}

std::string importFailure(const std::filesystem::path& file) {
    try {
        SpreadsheetImporter{}.importData(file);
    } catch (const StatPackageImportError& error) {
        return error.what();
    }
    return "(imported)";
}

const char* const kNoEmbeddedData = "This survey package has no embedded data. Import the matching data file to continue.";

}  // namespace

TEST(OrdoReader, AcceptanceByAppTextOrProjectOrDataKey) {
    const auto onlyApp = readSurvey(R"({"app": "my VERITRACE studio 2"})");
    ASSERT_TRUE(onlyApp);
    EXPECT_EQ(*onlyApp, (OrdoPackage{"", {}, {}, {}, {kNoEmbeddedData}, {}, false}));
    EXPECT_FALSE(onlyApp->hasEmbeddedData());

    EXPECT_FALSE(readSurvey(R"({"app": "Other Tool"})"));
    EXPECT_TRUE(readSurvey(R"({"app": "Other Tool", "data": 5})"));
    EXPECT_TRUE(readSurvey(R"({"project": null})"));
    EXPECT_FALSE(readSurvey(R"([{"app": "Veritrace"}])"));
    EXPECT_FALSE(readSurvey(R"({"app": "Veritrace")"));
    EXPECT_FALSE(readSurvey(""));
}

TEST(OrdoReader, TheThreeDataShapes) {
    struct Case {
        const char* data;
        OrdoTexts headers;
        OrdoRows rows;
    };
    const Case cases[] = {
        // Column objects: name/header/label, then values/data; short columns padded.
        {R"({"columns": [{"name": "age", "values": [30, 41.5]}, {"label": "sex", "data": ["f"]}]})",
         {"age", "sex"},
         {{"30", "f"}, {"41.5", ""}}},
        // An empty values list drops the column even when data holds cells; unnamed columns count kept ones.
        {R"({"columns": [{"name": "gone", "values": [], "data": [9]}, {"values": [1]}]})", {"Variable 1"}, {{"1"}}},
        // No column kept: names from every column object (not label), rows unchanged and ragged.
        {R"({"columns": [{"name": "q1"}, {}], "rows": [[1, 2], [3]]})", {"q1", "Variable 2"}, {{"1", "2"}, {"3"}}},
        // Header list with rows; row objects are skipped.
        {R"({"headers": ["a", "b"], "rows": [{"a": 1}, [true, false], []]})", {"a", "b"}, {{"1", "0"}, {}}},
        // Column names with rows.
        {R"({"columns": ["x", "y"], "rows": [[true, null]]})", {"x", "y"}, {{"1", ""}}},
        // Number texts: whole below 1e15 without a point, others shortest.
        {R"({"headers": ["n"], "rows": [[999999999999999, 3.0, -0.0, 1e15, 2.5, [1, {"k": "v"}]]]})",
         {"n"},
         {{"999999999999999", "3", "0", "1e+15", "2.5", R"([1,{"k":"v"}])"}}},
    };
    for (const Case& c : cases) {
        const auto package = readSurvey(std::string(R"({"project": {"title": "Wave 2"}, "data": )") + c.data + "}");
        ASSERT_TRUE(package) << c.data;
        EXPECT_EQ(package->title, "Wave 2");
        EXPECT_EQ(package->headers, c.headers) << c.data;
        EXPECT_EQ(package->rows, c.rows) << c.data;
        EXPECT_TRUE(package->notes.empty()) << c.data;
    }
    // Headers with only row objects: no data, so the note.
    const auto noRows = readSurvey(R"({"data": {"headers": ["a", "b"], "rows": [{"a": 1}]}})");
    ASSERT_TRUE(noRows);
    EXPECT_TRUE(noRows->rows.empty());
    EXPECT_EQ(noRows->notes, OrdoTexts{kNoEmbeddedData});
}

TEST(OrdoReader, RolesAndTheExternalFileNote) {
    const auto package = readSurvey(
        R"({"data": {"roles": {"q1": 3, "q2": "outcome"}, "source_path": "C:/studies/wave2.sav"}})");
    ASSERT_TRUE(package);
    EXPECT_EQ(package->roles, (std::map<std::string, std::string>{{"q2", "outcome"}}));
    EXPECT_EQ(package->notes,
              OrdoTexts{"This survey package references an external data file (wave2.sav). Import that file to continue."});
    const auto trailing = readSurvey(R"({"data": {"source_path": "/data/wave2.csv/"}})");
    ASSERT_TRUE(trailing);
    EXPECT_EQ(trailing->notes.front(),
              "This survey package references an external data file (wave2.csv). Import that file to continue.");
}

// Untrusted content: limits are checked before the parser or the table allocates anything. A
// package past a size limit is marked so (its importer says why); nesting past the limit is
// as unreadable as damage.
TEST(OrdoReader, HostileDocumentsAreRefusedNotFatal) {
    const auto refusedForSize = [](const std::optional<OrdoPackage>& package) {
        return package && package->tooLarge && package->headers.empty() && package->rows.empty();
    };
    zentra::PackageJson::Limits small;
    small.maxBytes = 200;
    small.maxValues = 50;
    small.maxRows = 4;
    small.maxColumns = 3;
    small.maxCells = 8;
    const std::string valid = R"({"data": {"headers": ["a"], "rows": [[1], [2]]}})";
    EXPECT_TRUE(readSurvey(valid, small));
    EXPECT_FALSE(readSurvey(valid, small)->tooLarge);
    EXPECT_TRUE(refusedForSize(readSurvey(valid + std::string(300, ' '), small))) << "over the byte limit";
    std::string manyValues = R"({"data": {"headers": ["a"], "rows": [[)";
    for (int i = 0; i < 60; ++i) manyValues += i ? ",1" : "1";
    EXPECT_TRUE(refusedForSize(readSurvey(manyValues + "]]}}", small))) << "over the value limit";
    EXPECT_TRUE(refusedForSize(readSurvey(R"({"data": {"headers": ["a"], "rows": [[1],[2],[3],[4],[5]]}})", small)))
        << "rows";
    EXPECT_TRUE(refusedForSize(readSurvey(R"({"data": {"headers": ["a","b","c","d"], "rows": [[1]]}})", small)))
        << "columns";
    // One long column pads every other column to its length: 3 columns x 4 rows > 8 cells.
    EXPECT_TRUE(refusedForSize(
        readSurvey(R"({"data": {"columns": [{"values": [1,2,3,4]}, {"values": [1]}, {"values": [1]}]}})", small)));
    // A wide row widens every row of the table.
    EXPECT_TRUE(refusedForSize(readSurvey(R"({"data": {"headers": ["a"], "rows": [[1,2,3],[1],[1]]}})", small)));

    // Nesting far past the limit (and past any stack a recursive reader would have).
    const std::string deep = R"({"data": {"headers": ["a"], "rows": [[)" + std::string(100000, '[') +
                             std::string(100000, ']') + "]]}}";
    EXPECT_FALSE(readSurvey(deep));
    // Brackets inside strings are text, not nesting.
    const auto bracketText =
        readSurvey(R"({"data": {"headers": ["a"], "rows": [[")" + std::string(100, '[') + R"(\"{"]]}})");
    ASSERT_TRUE(bracketText);
    EXPECT_EQ(bracketText->rows.front().front(), std::string(100, '[') + "\"{");
}

// The cases are counted in the pass over the text: reading stops where the count passes the
// limit, so the rest of a package with too many cases is never read (here it is cut off, which a
// whole read would call damage). Elements that are not rows are not counted.
TEST(OrdoReader, TooManyCasesAreRefusedWhereTheCountPassesTheLimit) {
    zentra::PackageJson::Limits small;
    small.maxRows = 4;
    const std::string cut = "[1], [2], {\"x\": ";  // the document ends in the middle of a value
    for (const std::string& text :
         {R"({"data": {"headers": ["a"], "rows": [[1], [2], [3], [4], [5], )" + cut,
          R"({"app": "x", "data": {"columns": [{"name": "a", "values": [1, [2], null, "4", 5, )" + cut,
          R"({"data": {"columns": [{"name": "a", "data": [1, 2, 3, 4, 5, )" + cut}) {
        const auto package = readSurvey(text, small);
        ASSERT_TRUE(package) << text;
        EXPECT_TRUE(package->tooLarge) << text;
    }
    const auto field = readField(R"({"cases": [{}, {}, {"metadata": 1}, )" + cut, "manifest.json", small);
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->tooLarge);

    // At the limit, or past it only with elements that are not rows, the package is read whole.
    const auto four = readSurvey(R"({"data": {"headers": ["a"], "rows": [[1], {}, [2], 7, [3], [4], "x"]}})", small);
    ASSERT_TRUE(four);
    EXPECT_FALSE(four->tooLarge);
    EXPECT_EQ(four->rows, (OrdoRows{{"1"}, {"2"}, {"3"}, {"4"}}));
    const auto column = readSurvey(R"({"data": {"rows": [], "columns": [{"name": "a", "values": [[1, 2], 3, 4, 5]}]}})", small);
    ASSERT_TRUE(column);
    EXPECT_FALSE(column->tooLarge);
    EXPECT_EQ(column->rows.size(), 4u);
    // The same keys elsewhere, or inside texts, count nothing.
    EXPECT_FALSE(readSurvey(R"({"project": {"rows": [[1], [2], [3], [4], [5]]}, "data": {"headers": ["a"],
        "rows": [[1]], "note": "\"rows\": [[1], [2], [3], [4], [5]]"}})", small)->tooLarge);
    EXPECT_FALSE(readSurvey(R"({"data": {"headers": ["a"], "rows": [[1], [2], [3], [4], [5)" + cut, {}));
}

TEST(OrdoFieldReader, ManifestLayout) {
    const auto package = readField(R"({
        "format": "Tessel ORDOFIELD v2",
        "study": {"title": "Clinic visits"},
        "quantInstrument": [{"id": "q1", "itemText": "Felt calm"}, {"id": "q2", "itemText": ""}, {"itemText": "no id"}],
        "cases": [
            {"metadata": {"sessionDate": "2026-03-01", "wave": 1, "participantID": "P1"},
             "quantResponses": [{"id": "q2", "numericValue": 4.0}, {"id": "q1", "likertValue": null, "choiceValue": "b"}]},
            {"quantResponses": [{"id": "q1", "likertValue": true}, {"id": "q2", "numericValue": 2.5}]},
            {"metadata": {"wave": 2}, "quantResponses": [{"id": "q1", "likertValue": 1}, {"id": "q1", "likertValue": 5}]}
        ]})");
    ASSERT_TRUE(package);
    EXPECT_EQ(package->title, "Clinic visits");
    EXPECT_EQ(package->headers, (OrdoTexts{"participantID", "sessionDate", "wave", "q1", "q2"}));
    EXPECT_EQ(package->rows, (OrdoRows{{"P1", "2026-03-01", "1", "b", "4"},
                                       {"", "", "", "1", "2.5"},
                                       {"", "", "2", "5", ""}}));
    EXPECT_EQ(package->labels, (std::map<std::string, std::string>{{"q1", "Felt calm"}}));
    EXPECT_EQ(package->roles, (std::map<std::string, std::string>{{"groupRole", "grouping"}}));
    EXPECT_TRUE(package->notes.empty());
}

TEST(OrdoFieldReader, AcceptanceItemsFromResponsesAndEmptyCases) {
    // Without "format", a "cases" key of any kind is enough; without either, no package.
    EXPECT_FALSE(readField(R"({"format": "other", "study": {}})"));
    const auto noCases = readField(R"({"cases": 7, "quantInstrument": [{"id": "q1", "itemText": "Calm"}]})");
    ASSERT_TRUE(noCases);
    EXPECT_EQ(*noCases,
              (OrdoFieldPackage{"", {}, {}, {{"q1", "Calm"}}, {}, {"This field package has no cases to import."}, false}));

    // No instrument: items come from the responses; only the first response naming an id labels it.
    const auto fromResponses = readField(R"({"cases": [
        {"quantResponses": [{"id": "a", "numericValue": 1}, {"id": "b", "itemText": "", "numericValue": 2}]},
        {"quantResponses": [{"id": "a", "itemText": "late", "numericValue": 3}, {"id": "c", "itemText": "C?"}]}]})");
    ASSERT_TRUE(fromResponses);
    EXPECT_EQ(fromResponses->headers, (OrdoTexts{"a", "b", "c"}));
    EXPECT_EQ(fromResponses->labels, (std::map<std::string, std::string>{{"b", ""}, {"c", "C?"}}));
    EXPECT_EQ(fromResponses->rows, (OrdoRows{{"1", "2", ""}, {"3", "", ""}}));
}

TEST(OrdoFieldReader, ArchivesThatAreNotUsablePackages) {
    const std::string manifest = R"({"cases": [{"metadata": {"id": 1}}]})";
    EXPECT_TRUE(readField(manifest));
    EXPECT_FALSE(readField(manifest, "study/manifest.json")) << "a manifest in a sub-folder";
    EXPECT_FALSE(readField("not json"));
    EXPECT_FALSE(readField("[1, 2]"));
    // An entry whose path leaves the package makes the whole package damaged.
    for (const char* escaping : {"../manifest.json", "/etc/manifest.json", "a/../../x"}) {
        const auto bytes = buildZip({zipEntry("manifest.json", manifest), zipEntry(escaping, "x")});
        EXPECT_FALSE(zentra::OrdoFieldReader::read(bytes)) << escaping;
    }
    const std::vector<std::uint8_t> notZip = {'P', 'K', 3, 4, 0, 0};
    EXPECT_FALSE(zentra::OrdoFieldReader::read(notZip));

    // Caps: manifest size (checked against the zip entry's size before unpacking), nesting and cases.
    zentra::PackageJson::Limits small;
    small.maxBytes = 1000;
    small.maxRows = 2;
    const auto oversized = readField(manifest + std::string(2000, ' '), "manifest.json", small);
    ASSERT_TRUE(oversized);
    EXPECT_TRUE(oversized->tooLarge);
    const auto manyCases = readField(R"({"cases": [{}, {}, {}], "quantInstrument": [{"id": "q"}]})", "manifest.json", small);
    ASSERT_TRUE(manyCases);
    EXPECT_TRUE(manyCases->tooLarge);
    EXPECT_TRUE(manyCases->rows.empty());
    EXPECT_FALSE(readField(R"({"cases": [)" + std::string(5000, '[') + std::string(5000, ']') + "]}"));
}

TEST(OrdoImport, PackagesBecomeDataSetsThroughTheDispatcher) {
    TempFolder folder;
    const auto survey = SpreadsheetImporter{}.importData(folder.write(
        "study.ORDO", R"({"project": {"title": ""}, "data": {"headers": ["id", "score"], "rows": [[1, 5], [2]]}})"));
    EXPECT_EQ(survey.name, "study.ORDO");
    EXPECT_EQ(survey.headers, (OrdoTexts{"id", "score"}));
    ASSERT_EQ(survey.rowCount(), 2);
    EXPECT_EQ(survey.rowWidth(1), 1) << "a short row stays short";
    ASSERT_EQ(survey.importMetadata.rowSummaries.size(), 2u);
    EXPECT_EQ(survey.importMetadata.rowSummaries[1].paddedFieldCount, 1);

    const auto titled = SpreadsheetImporter{}.importData(
        folder.write("t.ordo", R"({"project": {"title": "Wellbeing"}, "data": {"columns": ["a"], "rows": [[1]]}})"));
    EXPECT_EQ(titled.name, "Wellbeing");

    const std::string field = zipText({zipEntry("manifest.json", R"({"format": "ordofield",
        "quantInstrument": [{"id": "q1", "itemText": "Felt calm"}],
        "cases": [{"metadata": {"participantID": "P1"}, "quantResponses": [{"id": "q1", "likertValue": 4}]},
                  {"metadata": {"participantID": "P2"}, "quantResponses": [{"id": "q1", "likertValue": 2}]}]})")});
    const auto fieldSet = SpreadsheetImporter{}.importData(folder.write("visits.ordofield", field));
    EXPECT_EQ(fieldSet.name, "visits.ordofield");
    EXPECT_EQ(fieldSet.headers, (OrdoTexts{"participantID", "q1"}));
    EXPECT_EQ(fieldSet.cell(1, 1), "2");
    ASSERT_EQ(fieldSet.variables.size(), 2u);
    EXPECT_EQ(fieldSet.variables[1].label, std::optional<std::string>("Felt calm"));
}

TEST(OrdoImport, SentencesForPackagesWithoutData) {
    TempFolder folder;
    EXPECT_EQ(importFailure(folder.write("a.ordo", R"({"app": "Veritrace Studio"})")), kNoEmbeddedData);
    EXPECT_EQ(importFailure(folder.write("b.ordo", R"({"data": {"source_path": "/data/wave2.csv"}})")),
              "This survey package references an external data file (wave2.csv). Import that file to continue.");
    EXPECT_EQ(importFailure(folder.write("c.ordo", R"({"app": "Other"})")),
              "This .ordo file could not be read as a Veritrace Tessel Studio survey package.");
    EXPECT_EQ(importFailure(folder.write("d.ordofield", zipText({zipEntry("manifest.json", R"({"cases": []})")}))),
              "This field package has no cases to import.");
    // Cases but neither metadata nor items: nothing quantitative.
    EXPECT_EQ(importFailure(folder.write("e.ordofield", zipText({zipEntry("manifest.json", R"({"cases": [{}]})")}))),
              "This field package has no quantitative data to import.");
    EXPECT_EQ(importFailure(folder.write("f.ordofield", "{}")),
              "This .ordofield file could not be read as a Veritrace Tessel Studio field-study package.");
}

// What the reader changes on the way in is in the import report: rows that are not lists left
// out, short columns filled, columns without values left out (fixtures written by
// tools/make_hostile_import_fixtures.py).
TEST(OrdoImport, ChangesOnTheWayInAreReported) {
    const std::filesystem::path fixtures = std::filesystem::path(ZENTRA_FIXTURES_DIR) / "ordo";
    const auto fileNotes = [](const zentra::ImportedDataset& dataset) {
        OrdoTexts notes;
        for (const auto& issue : dataset.importMetadata.issues) notes.push_back(issue.message);
        return notes;
    };
    const auto rows = SpreadsheetImporter{}.importData(fixtures / "rows_not_lists.ordo");
    EXPECT_EQ(rows.rowLists(), (OrdoRows{{"1", "4"}, {"3", "3"}}));
    EXPECT_EQ(fileNotes(rows), OrdoTexts{"2 rows are not lists of cells and were left out."});

    const auto columns = SpreadsheetImporter{}.importData(fixtures / "short_columns.ordo");
    EXPECT_EQ(columns.headers, (OrdoTexts{"id", "q1", "q2"}));
    EXPECT_EQ(columns.rowLists(), (OrdoRows{{"1", "4", "2"}, {"2", "5", ""}, {"3", "", ""}}));
    EXPECT_EQ(fileNotes(columns),
              (OrdoTexts{"Columns q1 and q2 have fewer values than the longest column (3); the missing cells at the "
                         "end were left empty.",
                         "Column q3 has no values and was left out."}));

    const auto single = readSurvey(R"({"data": {"headers": ["a"], "rows": [[1], null]}})");
    ASSERT_TRUE(single);
    EXPECT_EQ(single->warnings, OrdoTexts{"1 row is not a list of cells and was left out."});
    const auto clean = readSurvey(R"({"data": {"columns": [{"name": "a", "values": [1, 2]}]}})");
    ASSERT_TRUE(clean);
    EXPECT_TRUE(clean->warnings.empty());
}

// A package past the size limits says so, in place of "could not be read".
TEST(OrdoImport, PackagesPastTheSizeLimitsSaySo) {
    const std::filesystem::path fixtures = std::filesystem::path(ZENTRA_FIXTURES_DIR) / "ordo";
    EXPECT_EQ(importFailure(fixtures / "too_wide.ordo"),
              "This .ordo file is too large to import: a survey package can hold at most 1,000,000 cases, 10,000 "
              "variables, 10,000,000 cells and 268 MB of text.");
    EXPECT_EQ(importFailure(fixtures / "too_wide.ordofield"),
              "This .ordofield file is too large to import: a field-study package can hold at most 1,000,000 cases, "
              "10,000 variables, 10,000,000 cells and 268 MB of text.");
}

// The memory guard of the packages: the survey's JSON, and a field package's manifest by the
// size it unpacks to, not the packed file.
TEST(OrdoImport, MemoryGuardCountsTheUnpackedManifest) {
    TempFolder folder;
    const std::string survey = R"({"data": {"headers": ["a"], "rows": [[1], [2]]}})";
    const auto surveyFile = folder.write("s.ordo", survey);
    const zentra::StatPackageImporter importer;
    EXPECT_THROW(importer.importOrdo(surveyFile, survey.size() * zentra::kOrdoMemoryPerFileByte - 1),
                 zentra::ImportFileError);
    EXPECT_EQ(importer.importOrdo(surveyFile, survey.size() * zentra::kOrdoMemoryPerFileByte).rowCount(), 2);

    std::string manifest = R"({"cases": [{"metadata": {"id": 1}}], "padding": ")" + std::string(20'000, ' ') + "\"}";
    const std::string packed = zipText({zipEntry("manifest.json", manifest)});
    ASSERT_LT(packed.size(), 1'000u);
    const auto fieldFile = folder.write("f.ordofield", packed);
    const std::uint64_t needed = packed.size() + manifest.size() * zentra::kOrdoMemoryPerFileByte;
    EXPECT_THROW(importer.importOrdoField(fieldFile, needed - 1), zentra::ImportFileError);
    EXPECT_EQ(importer.importOrdoField(fieldFile, needed).rowCount(), 1);
}
