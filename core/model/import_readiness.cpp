/*
 * Converts the import readiness records to and from JSON, with the enumerations as fixed texts
 * held in small tables. Each table serves both directions: writing indexes it by the enumerator's
 * value, reading searches it by text. A record is read into a fresh local and handed to the
 * caller's object only at the end, so an exception on the way leaves the target as it was. Counts
 * are taken as decoded, with no check of one against another; row summaries alone clamp their
 * field counts to 32 bits.
 */
#include "core/model/import_readiness.h"

#include "core/model/json_fields.h"
#include "core/model/missing_value.h"

#include <nlohmann/json.hpp>

#include <array>
#include <utility>

namespace zentra {

namespace {

// Linear search by exact, case-sensitive text: "csv" finds ImportSourceKind::csv, while "CSV" runs
// through the table and gives nothing.
template <typename Enum, size_t N>
std::optional<Enum> fromTable(const std::array<std::pair<Enum, std::string_view>, N>& table, std::string_view raw) {
    for (const auto& [value, text] : table) {
        if (text == raw) return value;
    }
    return std::nullopt;
}

// Entries must stand in the order of the enumerators, because rawValue uses the enumerator as an
// index: xlsx has the value 1 and so picks the second entry. A new enumerator needs its entry at
// the matching place and a larger array size.
constexpr std::array<std::pair<ImportSourceKind, std::string_view>, 4> sourceKinds{{
    {ImportSourceKind::csv, "csv"},
    {ImportSourceKind::xlsx, "xlsx"},
    {ImportSourceKind::blank, "blank"},
    {ImportSourceKind::unknown, "unknown"},
}};

// Indexed by enumerator as well, so warning (0) must stay ahead of error (1).
constexpr std::array<std::pair<ImportReadinessSeverity, std::string_view>, 2> severities{{
    {ImportReadinessSeverity::warning, "warning"},
    {ImportReadinessSeverity::error, "error"},
}};

// The texts are part of the JSON form. Changing one makes readEnum reject documents written with
// the old text.
constexpr std::array<std::pair<ImportReadinessIssueKind, std::string_view>, 4> issueKinds{{
    {ImportReadinessIssueKind::emptyHeader, "emptyHeader"},
    {ImportReadinessIssueKind::duplicateHeader, "duplicateHeader"},
    {ImportReadinessIssueKind::rowColumnMismatch, "rowColumnMismatch"},
    {ImportReadinessIssueKind::fileNote, "fileNote"},
}};

// Shared by the three enumeration readers; parse is the matching ...FromRawValue function. The
// target is assigned only after a successful parse, so a failure leaves it unchanged.
template <typename Enum, typename Parse>
void readEnum(const nlohmann::json& json, Enum& value, Parse parse, const char* what) {
    // Borrows the string inside the JSON value without a copy; a value that is not a string throws
    // a type_error here.
    const auto& text = json.get_ref<const std::string&>();
    const auto parsed = parse(text);
    // Uses the JSON library's own exception family, so a caller that catches
    // nlohmann::json::exception handles an unknown text the same way as a missing key or a wrong
    // type.
    if (!parsed) throw nlohmann::json::other_error::create(501, std::string("unknown ") + what + " \"" + text + "\"", &json);
    value = *parsed;
}

// An absent value leaves the key out instead of writing null. Callers must assign the object's
// fixed fields first, since that assignment replaces the whole JSON value and would wipe keys put
// in earlier.
template <typename T>
void putOptional(nlohmann::json& json, const char* key, const std::optional<T>& value) {
    if (value) json[key] = *value;
}

using JsonFields::optional;
using JsonFields::required;
using Counts = std::map<std::string, std::int64_t>;

// Reads a marker-to-count object; an empty object gives an empty map.
Counts readCounts(const nlohmann::json& json) {
    // Needed because items() also walks arrays, using the index as key: without the check, [3, 5]
    // would be read as the counts "0" = 3 and "1" = 5.
    if (!json.is_object()) throw nlohmann::json::type_error::create(302, "marker counts must be an object", &json);
    Counts counts;
    for (const auto& [key, value] : json.items()) counts[key] = JsonFields::integer(value);
    return counts;
}

}  // namespace

// These three index their table without a bounds check, so the argument must be one of the
// declared enumerators.
std::string_view rawValue(ImportSourceKind kind) { return sourceKinds[static_cast<size_t>(kind)].second; }
std::string_view rawValue(ImportReadinessSeverity severity) { return severities[static_cast<size_t>(severity)].second; }
std::string_view rawValue(ImportReadinessIssueKind kind) { return issueKinds[static_cast<size_t>(kind)].second; }

std::optional<ImportSourceKind> importSourceKindFromRawValue(std::string_view raw) { return fromTable(sourceKinds, raw); }
std::optional<ImportReadinessSeverity> importReadinessSeverityFromRawValue(std::string_view raw) {
    return fromTable(severities, raw);
}
std::optional<ImportReadinessIssueKind> importReadinessIssueKindFromRawValue(std::string_view raw) {
    return fromTable(issueKinds, raw);
}

// At most one of the two derived counts is above 0. Widths 7 and 5 give 2 extra and 0 padded,
// widths 3 and 5 give 0 extra and 2 padded, and equal widths give 0 for both.
ImportRowNormalizationReport::ImportRowNormalizationReport(std::int64_t sourceRow, std::int64_t original,
                                                           std::int64_t normalized)
    : sourceRowNumber(sourceRow),
      originalColumnCount(original),
      normalizedColumnCount(normalized),
      extraFieldCount(original > normalized ? original - normalized : 0),
      paddedFieldCount(normalized > original ? normalized - original : 0) {}

// The counts and lists come from the member defaults; only the marker list has to be fetched.
ImportReadinessMetadata ImportReadinessMetadata::empty() {
    ImportReadinessMetadata metadata;
    metadata.sourceKind = ImportSourceKind::unknown;
    metadata.missingValueMarkers = MissingValue::displayMarkers();
    return metadata;
}

// The JSON library finds these overloads by argument-dependent lookup, so they must stay in this
// namespace and not move into the unnamed one. Without them it would write an enumeration as its
// integer value, and the records below depend on the text form.
void to_json(nlohmann::json& json, ImportSourceKind kind) { json = std::string(rawValue(kind)); }
void from_json(const nlohmann::json& json, ImportSourceKind& kind) {
    readEnum(json, kind, importSourceKindFromRawValue, "source kind");
}
void to_json(nlohmann::json& json, ImportReadinessSeverity severity) { json = std::string(rawValue(severity)); }
void from_json(const nlohmann::json& json, ImportReadinessSeverity& severity) {
    readEnum(json, severity, importReadinessSeverityFromRawValue, "severity");
}
void to_json(nlohmann::json& json, ImportReadinessIssueKind kind) { json = std::string(rawValue(kind)); }
void from_json(const nlohmann::json& json, ImportReadinessIssueKind& kind) {
    readEnum(json, kind, importReadinessIssueKindFromRawValue, "issue kind");
}

void to_json(nlohmann::json& json, const ImportReadinessIssue& issue) {
    // The library takes a list of pairs that each begin with a string as an object, so this builds
    // an object, not an array of arrays.
    json = nlohmann::json{{"severity", issue.severity}, {"kind", issue.kind}, {"message", issue.message}};
    putOptional(json, "sourceRowNumber", issue.sourceRowNumber);
    putOptional(json, "columnIndex", issue.columnIndex);
    putOptional(json, "header", issue.header);
    putOptional(json, "expectedColumnCount", issue.expectedColumnCount);
    putOptional(json, "actualColumnCount", issue.actualColumnCount);
}

void from_json(const nlohmann::json& json, ImportReadinessIssue& issue) {
    ImportReadinessIssue result;
    result.severity = required<ImportReadinessSeverity>(json, "severity");
    result.kind = required<ImportReadinessIssueKind>(json, "kind");
    result.message = required<std::string>(json, "message");
    result.sourceRowNumber = optional<std::int64_t>(json, "sourceRowNumber");
    result.columnIndex = optional<std::int64_t>(json, "columnIndex");
    result.header = optional<std::string>(json, "header");
    result.expectedColumnCount = optional<std::int64_t>(json, "expectedColumnCount");
    result.actualColumnCount = optional<std::int64_t>(json, "actualColumnCount");
    issue = std::move(result);
}

void to_json(nlohmann::json& json, const ImportRowNormalizationReport& report) {
    json = nlohmann::json{{"sourceRowNumber", report.sourceRowNumber},
                          {"originalColumnCount", report.originalColumnCount},
                          {"normalizedColumnCount", report.normalizedColumnCount},
                          {"extraFieldCount", report.extraFieldCount},
                          {"paddedFieldCount", report.paddedFieldCount}};
}

// All five numbers come from the document; the extra and padded counts are not derived again from
// the widths as the three-argument constructor does. hasColumnMismatch therefore goes by what was
// stored.
void from_json(const nlohmann::json& json, ImportRowNormalizationReport& report) {
    ImportRowNormalizationReport result;
    result.sourceRowNumber = required<std::int64_t>(json, "sourceRowNumber");
    result.originalColumnCount = required<std::int64_t>(json, "originalColumnCount");
    result.normalizedColumnCount = required<std::int64_t>(json, "normalizedColumnCount");
    result.extraFieldCount = required<std::int64_t>(json, "extraFieldCount");
    result.paddedFieldCount = required<std::int64_t>(json, "paddedFieldCount");
    report = result;
}

void to_json(nlohmann::json& json, const ImportRowSummary& summary) {
    json = nlohmann::json{{"dataRowIndex", summary.dataRowIndex},
                          {"sourceRowNumber", summary.sourceRowNumber},
                          {"missingCount", summary.missingCount},
                          {"nonMissingCount", summary.nonMissingCount},
                          {"originalColumnCount", summary.originalColumnCount},
                          {"normalizedColumnCount", summary.normalizedColumnCount},
                          {"extraFieldCount", summary.extraFieldCount},
                          {"paddedFieldCount", summary.paddedFieldCount}};
}

// Field counts are read at 64 bits and then clamped: -3 becomes 0, and 3,000,000,000 becomes
// 2,147,483,647. The row index and source row number stay 64 bits wide and are taken unchanged.
void from_json(const nlohmann::json& json, ImportRowSummary& summary) {
    ImportRowSummary result;
    result.dataRowIndex = required<std::int64_t>(json, "dataRowIndex");
    result.sourceRowNumber = required<std::int64_t>(json, "sourceRowNumber");
    result.missingCount = ImportRowSummary::count(required<std::int64_t>(json, "missingCount"));
    result.nonMissingCount = ImportRowSummary::count(required<std::int64_t>(json, "nonMissingCount"));
    result.originalColumnCount = ImportRowSummary::count(required<std::int64_t>(json, "originalColumnCount"));
    result.normalizedColumnCount = ImportRowSummary::count(required<std::int64_t>(json, "normalizedColumnCount"));
    result.extraFieldCount = ImportRowSummary::count(required<std::int64_t>(json, "extraFieldCount"));
    result.paddedFieldCount = ImportRowSummary::count(required<std::int64_t>(json, "paddedFieldCount"));
    summary = result;
}

void to_json(nlohmann::json& json, const ImportColumnSummary& summary) {
    json = nlohmann::json{{"columnIndex", summary.columnIndex},
                          {"header", summary.header},
                          {"missingCount", summary.missingCount},
                          {"nonMissingCount", summary.nonMissingCount},
                          {"uniqueNonMissingCount", summary.uniqueNonMissingCount},
                          {"numericCount", summary.numericCount},
                          {"textCount", summary.textCount},
                          {"observedMissingMarkers", summary.observedMissingMarkers},
                          {"sampleValues", summary.sampleValues}};
    putOptional(json, "numericSummary", summary.numericSummary);
}

// textCount is read like the other counts, although the builder derives it as non-missing minus
// numeric; a document edited by hand can carry numbers that do not add up.
void from_json(const nlohmann::json& json, ImportColumnSummary& summary) {
    ImportColumnSummary result;
    result.columnIndex = required<std::int64_t>(json, "columnIndex");
    result.header = required<std::string>(json, "header");
    result.missingCount = required<std::int64_t>(json, "missingCount");
    result.nonMissingCount = required<std::int64_t>(json, "nonMissingCount");
    result.uniqueNonMissingCount = required<std::int64_t>(json, "uniqueNonMissingCount");
    result.numericCount = required<std::int64_t>(json, "numericCount");
    result.textCount = required<std::int64_t>(json, "textCount");
    // at() throws when the key is missing, so the marker counts are mandatory even when there are
    // none; the writer puts an empty object in that case.
    result.observedMissingMarkers = readCounts(json.at("observedMissingMarkers"));
    result.sampleValues = required<std::vector<std::string>>(json, "sampleValues");
    result.numericSummary = optional<NumericSummary>(json, "numericSummary");
    summary = std::move(result);
}

// The nested lists are converted element by element through the record overloads above. The
// worksheet name is added last, and only for a source that has one.
void to_json(nlohmann::json& json, const ImportReadinessMetadata& metadata) {
    json = nlohmann::json{{"sourceKind", metadata.sourceKind},
                          {"expectedColumnCount", metadata.expectedColumnCount},
                          {"rowCount", metadata.rowCount},
                          {"columnCount", metadata.columnCount},
                          {"totalCellCount", metadata.totalCellCount},
                          {"missingCellCount", metadata.missingCellCount},
                          {"nonMissingCellCount", metadata.nonMissingCellCount},
                          {"missingValueMarkers", metadata.missingValueMarkers},
                          {"observedMissingMarkers", metadata.observedMissingMarkers},
                          {"rowSummaries", metadata.rowSummaries},
                          {"columnSummaries", metadata.columnSummaries},
                          {"issues", metadata.issues}};
    putOptional(json, "worksheetName", metadata.worksheetName);
}

// rowCount and columnCount are not compared with the lengths of the summary lists, so code that
// walks a decoded report should take its bounds from the lists themselves.
void from_json(const nlohmann::json& json, ImportReadinessMetadata& metadata) {
    ImportReadinessMetadata result;
    result.sourceKind = required<ImportSourceKind>(json, "sourceKind");
    result.worksheetName = optional<std::string>(json, "worksheetName");
    result.expectedColumnCount = required<std::int64_t>(json, "expectedColumnCount");
    result.rowCount = required<std::int64_t>(json, "rowCount");
    result.columnCount = required<std::int64_t>(json, "columnCount");
    result.totalCellCount = required<std::int64_t>(json, "totalCellCount");
    result.missingCellCount = required<std::int64_t>(json, "missingCellCount");
    result.nonMissingCellCount = required<std::int64_t>(json, "nonMissingCellCount");
    result.missingValueMarkers = required<std::vector<std::string>>(json, "missingValueMarkers");
    result.observedMissingMarkers = readCounts(json.at("observedMissingMarkers"));
    // One bad element in any of these lists throws out of the whole read, and metadata keeps its
    // former content.
    result.rowSummaries = required<std::vector<ImportRowSummary>>(json, "rowSummaries");
    result.columnSummaries = required<std::vector<ImportColumnSummary>>(json, "columnSummaries");
    result.issues = required<std::vector<ImportReadinessIssue>>(json, "issues");
    metadata = std::move(result);
}

}  // namespace zentra
