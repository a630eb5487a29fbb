/*
 * Checks the value types of the readiness report and their JSON forms. A row report derives its
 * extra and padded counts from two widths, and the report as a whole says whether it holds
 * structural warnings. The JSON tests write a value, inspect or alter the text form and read it
 * back: absent optionals are left out, field counts beyond their bound are limited, and unknown
 * enum texts, missing required keys and wrong types throw.
 */
#include "core/model/import_readiness.h"

#include "core/model/missing_value.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zentra;

TEST(ImportRowNormalizationReport, CountsFollowTheTwoWidths) {
    // Row 2 has 7 fields where 5 are wanted: 7 - 5 = 2 extra and none padded. The difference goes
    // into one of the two counts, so neither is ever negative here.
    const ImportRowNormalizationReport wide(2, 7, 5);
    EXPECT_EQ(wide.extraFieldCount, 2);
    EXPECT_EQ(wide.paddedFieldCount, 0);
    EXPECT_TRUE(wide.hasColumnMismatch());

    const ImportRowNormalizationReport narrow(3, 3, 5);
    EXPECT_EQ(narrow.extraFieldCount, 0);
    EXPECT_EQ(narrow.paddedFieldCount, 2);
    EXPECT_TRUE(narrow.hasColumnMismatch());

    const ImportRowNormalizationReport exact(4, 5, 5);
    EXPECT_EQ(exact.extraFieldCount, 0);
    EXPECT_EQ(exact.paddedFieldCount, 0);
    EXPECT_FALSE(exact.hasColumnMismatch());
}

TEST(ImportReadinessMetadata, StructuralWarningsAndTheEmptyReport) {
    auto report = ImportReadinessMetadata::empty();
    EXPECT_EQ(report.sourceKind, ImportSourceKind::unknown);
    EXPECT_FALSE(report.worksheetName.has_value());
    EXPECT_EQ(report.missingValueMarkers, MissingValue::displayMarkers());
    EXPECT_FALSE(report.hasStructuralWarnings());
    // An issue with nothing but a message set is enough to raise the warning.
    report.issues.push_back({.message = "Column 1 had a blank header and was named Column 1."});
    EXPECT_TRUE(report.hasStructuralWarnings());

    const auto empty = ImportReadinessMetadata::empty();
    // The absent worksheet name must come back absent, not as an empty text, for the two to be
    // equal.
    EXPECT_EQ(nlohmann::json(empty).get<ImportReadinessMetadata>(), empty);
}

TEST(ImportReadinessMetadata, JsonRoundTripOfAFullReport) {
    ImportReadinessMetadata report = ImportReadinessMetadata::empty();
    report.sourceKind = ImportSourceKind::xlsx;
    report.worksheetName = "Sheet1";
    report.expectedColumnCount = report.columnCount = 1;
    report.rowCount = 2;
    report.totalCellCount = 2;
    report.missingCellCount = 1;
    report.nonMissingCellCount = 1;
    report.observedMissingMarkers = {{"n/a", 1}};
    // The second row had two fields for one column, so it records one extra field, in line with
    // the issue listed below.
    report.rowSummaries = {{1, 2, 0, 1, 1, 1, 0, 0}, {2, 3, 1, 0, 2, 1, 1, 0}};
    report.columnSummaries = {{.columnIndex = 1, .header = "x", .missingCount = 1, .nonMissingCount = 1,
                               .uniqueNonMissingCount = 1, .numericCount = 1, .textCount = 0,
                               .observedMissingMarkers = {{"n/a", 1}}, .sampleValues = {"4"},
                               .numericSummary = NumericSummary{4, 4, 4}}};
    // After the message come source row 3, no column, no header, and the widths: 1 expected and 2
    // found.
    report.issues = {{ImportReadinessSeverity::warning, ImportReadinessIssueKind::rowColumnMismatch,
                      "Row 3 has 1 more field(s) than the header; extra values were not imported.", 3, std::nullopt,
                      std::nullopt, 1, 2}};
    const auto json = nlohmann::json(report);
    EXPECT_EQ(json.at("sourceKind"), "xlsx");
    EXPECT_EQ(json.at("issues")[0].at("kind"), "rowColumnMismatch");
    // The warning flag follows from the issues, so it is not stored, where it could disagree with
    // them.
    EXPECT_FALSE(json.contains("hasStructuralWarnings"));
    EXPECT_EQ(json.get<ImportReadinessMetadata>(), report);
}

// A row's field counts are held in 32 bits (a large import holds one summary per row): a stored
// count past that bound, or below zero, reads as the nearest count that fits, never as a wrapped
// number; the row numbers keep their 64 bits.
TEST(ImportRowSummary, FieldCountsOutsideTheirBoundReadAsTheBound) {
    nlohmann::json json = nlohmann::json(ImportRowSummary{.dataRowIndex = 5'000'000'000, .sourceRowNumber = 5'000'000'001});
    // Two to the power 33 has only zeros in its low 32 bits, so plain narrowing would turn it into
    // 0; the reader must give 2147483647 instead.
    json["originalColumnCount"] = std::int64_t{1} << 33;
    json["missingCount"] = -4;
    const auto read = json.get<ImportRowSummary>();
    EXPECT_EQ(read.dataRowIndex, 5'000'000'000);
    EXPECT_EQ(read.sourceRowNumber, 5'000'000'001);
    EXPECT_EQ(read.originalColumnCount, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(read.missingCount, 0);
    // A count inside the range passes through unchanged.
    EXPECT_EQ(ImportRowSummary::count(12), 12);
}

TEST(ImportReadinessIssue, OptionalKeysAreLeftOutAndNullReadsAsAbsent) {
    const ImportReadinessIssue issue{ImportReadinessSeverity::warning, ImportReadinessIssueKind::emptyHeader,
                                     "m", std::nullopt, 2, std::nullopt, std::nullopt, std::nullopt};
    const auto json = nlohmann::json(issue);
    EXPECT_FALSE(json.contains("header"));
    EXPECT_FALSE(json.contains("sourceRowNumber"));
    EXPECT_EQ(json.at("columnIndex"), 2);

    // The header key is present but null and the other optional keys are missing; both forms read
    // as absent.
    const auto read = nlohmann::json::parse(R"({"severity":"warning","kind":"duplicateHeader","message":"m","header":null})")
                          .get<ImportReadinessIssue>();
    EXPECT_FALSE(read.header.has_value());
    EXPECT_EQ(read.kind, ImportReadinessIssueKind::duplicateHeader);
}

TEST(ImportReadinessJson, ReadingFailsOnUnknownTextsMissingKeysAndWrongTypes) {
    // Each text breaks one rule: an unknown kind spelling, wrong case in kind, wrong case in
    // severity, no message, a fractional column index, and an index given as text.
    const char* badIssues[] = {
        R"({"severity":"warning","kind":"empty_header","message":"m"})",
        R"({"severity":"warning","kind":"EmptyHeader","message":"m"})",
        R"({"severity":"Warning","kind":"emptyHeader","message":"m"})",
        R"({"severity":"warning","kind":"emptyHeader"})",
        R"({"severity":"warning","kind":"emptyHeader","message":"m","columnIndex":1.5})",
        R"({"severity":"warning","kind":"emptyHeader","message":"m","columnIndex":"1"})",
    };
    for (const char* text : badIssues) {
        EXPECT_THROW(nlohmann::json::parse(text).get<ImportReadinessIssue>(), nlohmann::json::exception) << text;
    }

    auto json = nlohmann::json(ImportReadinessMetadata::empty());
    // An unknown kind, even the empty text, throws rather than falling back to the unknown source
    // kind.
    for (const char* kind : {"CSV", "tsv", "", "Unknown"}) {
        json["sourceKind"] = kind;
        EXPECT_THROW(json.get<ImportReadinessMetadata>(), nlohmann::json::exception) << kind;
    }
    // Starts from a fresh report, because the loop left a bad source kind behind that would throw
    // by itself and hide the check of the missing key.
    json = nlohmann::json(ImportReadinessMetadata::empty());
    json.erase("issues");
    EXPECT_THROW(json.get<ImportReadinessMetadata>(), nlohmann::json::exception);

    EXPECT_EQ(importSourceKindFromRawValue("blank"), ImportSourceKind::blank);
    EXPECT_EQ(importReadinessSeverityFromRawValue("error"), ImportReadinessSeverity::error);
    // The lookup functions do not throw: a text that differs only in case gives an empty optional.
    EXPECT_EQ(importReadinessIssueKindFromRawValue("rowcolumnmismatch"), std::nullopt);
}
