/*
 * Turns a failure kind and its data into the sentence that what() returns. Each factory passes its
 * kind with a detail text, a count or neither to the private constructor, which formats the
 * message at once, so what() only hands out stored text.
 */
#include "core/import/xlsx_import_error.h"

#include <charconv>

namespace zentra {

namespace {

std::string decimal(std::int64_t value) {
    // The longest value, -9223372036854775808, takes 20 characters, so 24 always suffice and the
    // error code can be ignored.
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    // to_chars writes no terminating zero; end marks where the digits stop.
    return std::string(buffer, end);
}

std::string describe(XLSXImportError::Kind kind, const std::string& text, std::int64_t count) {
    using Kind = XLSXImportError::Kind;
    switch (kind) {
        case Kind::unzipFailed:
            return "The Excel workbook could not be opened as an .xlsx file. " + text;
        case Kind::noDataRows:
            return "The Excel worksheet has " + decimal(count) + " column headers but no data rows.";
        case Kind::xmlParseFailed:
            return "The Excel workbook could not be parsed. " + text;
        case Kind::missingWorkbook:
            return "The Excel workbook is missing its workbook definition.";
        case Kind::missingWorksheet:
            return "The Excel workbook does not contain a readable worksheet.";
        case Kind::noReadableWorksheet:
            return "The Excel workbook does not contain a worksheet with a header row and data rows.";
        case Kind::noHeaderRow:
            return "The Excel worksheet needs one header row before the respondent rows.";
    }
    // Reached only by a value outside the enumerators. Without a default case, compilers can warn
    // when a new kind has no message.
    return {};
}

}  // namespace

// The message is built from the members, not the parameters, because text has already been moved
// from by then.
XLSXImportError::XLSXImportError(Kind kind, std::string text, std::int64_t count)
    : kind_(kind), text_(std::move(text)), count_(count), message_(describe(kind_, text_, count_)) {}

XLSXImportError XLSXImportError::unzipFailed(std::string detail) {
    return {Kind::unzipFailed, std::move(detail), 0};
}
XLSXImportError XLSXImportError::noDataRows(std::int64_t headerCount) {
    return {Kind::noDataRows, {}, headerCount};
}
XLSXImportError XLSXImportError::xmlParseFailed(std::string detail) {
    return {Kind::xmlParseFailed, std::move(detail), 0};
}
XLSXImportError XLSXImportError::missingWorkbook() { return {Kind::missingWorkbook, {}, 0}; }
XLSXImportError XLSXImportError::missingWorksheet() { return {Kind::missingWorksheet, {}, 0}; }
XLSXImportError XLSXImportError::noReadableWorksheet() {
    return {Kind::noReadableWorksheet, {}, 0};
}
XLSXImportError XLSXImportError::noHeaderRow() { return {Kind::noHeaderRow, {}, 0}; }

}  // namespace zentra
