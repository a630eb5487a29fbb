#pragma once

// The import readiness report every data set carries: where the data came from, its counts,
// the missing-value markers met, one summary per row and per column, and the issues raised
// while the header row was repaired and the rows were brought to one width.

#include "core/model/data_variable.h"

#include <nlohmann/json_fwd.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentra {

enum class ImportSourceKind { csv, xlsx, blank, unknown };
enum class ImportReadinessSeverity { warning, error };
// fileNote: what the reader found about the file as a whole (data that ends before the count the
// file declares, an encoding it had to guess, a repair, a decimal mark it detected).
enum class ImportReadinessIssueKind { emptyHeader, duplicateHeader, rowColumnMismatch, fileNote };

std::string_view rawValue(ImportSourceKind kind);
std::string_view rawValue(ImportReadinessSeverity severity);
std::string_view rawValue(ImportReadinessIssueKind kind);
// Exact text values only ("csv", "warning", "emptyHeader", ...); anything else gives nothing.
std::optional<ImportSourceKind> importSourceKindFromRawValue(std::string_view raw);
std::optional<ImportReadinessSeverity> importReadinessSeverityFromRawValue(std::string_view raw);
std::optional<ImportReadinessIssueKind> importReadinessIssueKindFromRawValue(std::string_view raw);

struct ImportReadinessIssue {
    ImportReadinessSeverity severity = ImportReadinessSeverity::warning;
    ImportReadinessIssueKind kind = ImportReadinessIssueKind::emptyHeader;
    std::string message{};
    std::optional<std::int64_t> sourceRowNumber{};
    std::optional<std::int64_t> columnIndex{};  // 1-based
    std::optional<std::string> header{};
    std::optional<std::int64_t> expectedColumnCount{};
    std::optional<std::int64_t> actualColumnCount{};

    friend bool operator==(const ImportReadinessIssue&, const ImportReadinessIssue&) = default;
};

// How one source row was brought to the width of the header row.
struct ImportRowNormalizationReport {
    std::int64_t sourceRowNumber = 0;
    std::int64_t originalColumnCount = 0;
    std::int64_t normalizedColumnCount = 0;
    std::int64_t extraFieldCount = 0;   // fields cut from the end
    std::int64_t paddedFieldCount = 0;  // empty cells added at the end

    ImportRowNormalizationReport() = default;
    // Derives the extra and padded counts from the two widths.
    ImportRowNormalizationReport(std::int64_t sourceRowNumber, std::int64_t originalColumnCount,
                                 std::int64_t normalizedColumnCount);

    bool hasColumnMismatch() const { return extraFieldCount > 0 || paddedFieldCount > 0; }

    friend bool operator==(const ImportRowNormalizationReport&, const ImportRowNormalizationReport&) = default;
};

// One per data row, so millions of them are held while a large file is imported: the counts
// of fields are 32 bits wide (a row's fields are bounded far below that by the importers' column
// limits), the row numbers 64.
struct ImportRowSummary {
    std::int64_t dataRowIndex = 0;  // 1-based among the data rows
    std::int64_t sourceRowNumber = 0;
    std::int32_t missingCount = 0;
    std::int32_t nonMissingCount = 0;
    std::int32_t originalColumnCount = 0;
    std::int32_t normalizedColumnCount = 0;
    std::int32_t extraFieldCount = 0;
    std::int32_t paddedFieldCount = 0;

    // A field count as stored: held at the 32-bit bound (a row that long says so already).
    static std::int32_t count(std::int64_t fields) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(fields, 0, std::numeric_limits<std::int32_t>::max()));
    }

    friend bool operator==(const ImportRowSummary&, const ImportRowSummary&) = default;
};

struct ImportColumnSummary {
    std::int64_t columnIndex = 0;  // 1-based
    std::string header{};
    std::int64_t missingCount = 0;
    std::int64_t nonMissingCount = 0;
    std::int64_t uniqueNonMissingCount = 0;
    std::int64_t numericCount = 0;
    std::int64_t textCount = 0;
    std::map<std::string, std::int64_t> observedMissingMarkers{};  // display marker -> cells
    std::vector<std::string> sampleValues{};
    std::optional<NumericSummary> numericSummary{};

    friend bool operator==(const ImportColumnSummary&, const ImportColumnSummary&) = default;
};

struct ImportReadinessMetadata {
    ImportSourceKind sourceKind = ImportSourceKind::unknown;
    std::optional<std::string> worksheetName{};
    std::int64_t expectedColumnCount = 0;
    std::int64_t rowCount = 0;
    std::int64_t columnCount = 0;
    std::int64_t totalCellCount = 0;
    std::int64_t missingCellCount = 0;
    std::int64_t nonMissingCellCount = 0;
    std::vector<std::string> missingValueMarkers{};
    std::map<std::string, std::int64_t> observedMissingMarkers{};
    std::vector<ImportRowSummary> rowSummaries{};
    std::vector<ImportColumnSummary> columnSummaries{};
    std::vector<ImportReadinessIssue> issues{};

    // The report of a data set that came from no import: kind unknown, all counts 0, the
    // known markers and nothing else.
    static ImportReadinessMetadata empty();

    bool hasStructuralWarnings() const { return !issues.empty(); }

    friend bool operator==(const ImportReadinessMetadata&, const ImportReadinessMetadata&) = default;
};

// One source record as an importer hands it to the readiness builder.
struct ImportSourceRow {
    std::int64_t sourceRowNumber = 0;  // 1-based; in delimited text the header is row 1
    std::vector<std::string> values{};
};

// JSON forms: enumerations as their text values, records as objects keyed by field names,
// optional fields written only when present and read as absent when missing or null.
void to_json(nlohmann::json& json, ImportSourceKind kind);
void from_json(const nlohmann::json& json, ImportSourceKind& kind);
void to_json(nlohmann::json& json, ImportReadinessSeverity severity);
void from_json(const nlohmann::json& json, ImportReadinessSeverity& severity);
void to_json(nlohmann::json& json, ImportReadinessIssueKind kind);
void from_json(const nlohmann::json& json, ImportReadinessIssueKind& kind);
void to_json(nlohmann::json& json, const ImportReadinessIssue& issue);
void from_json(const nlohmann::json& json, ImportReadinessIssue& issue);
void to_json(nlohmann::json& json, const ImportRowNormalizationReport& report);
void from_json(const nlohmann::json& json, ImportRowNormalizationReport& report);
void to_json(nlohmann::json& json, const ImportRowSummary& summary);
void from_json(const nlohmann::json& json, ImportRowSummary& summary);
void to_json(nlohmann::json& json, const ImportColumnSummary& summary);
void from_json(const nlohmann::json& json, ImportColumnSummary& summary);
void to_json(nlohmann::json& json, const ImportReadinessMetadata& metadata);
void from_json(const nlohmann::json& json, ImportReadinessMetadata& metadata);

}  // namespace zentra
