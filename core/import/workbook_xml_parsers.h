#pragma once

// Event handlers for the four XML parts a workbook import reads: the sheet list, the workbook
// relationships, the shared-string table and one worksheet at a time. Element and attribute
// names are matched exactly as written (no namespace processing), so x:row is not a row.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/import/xlsx_import_error.h"
#include "core/import/xml_event_parser.h"
#include "core/model/import_readiness.h"

namespace zentra {

struct WorkbookSheet {
    std::string name;
    std::string relationshipID;

    friend bool operator==(const WorkbookSheet&, const WorkbookSheet&) = default;
};

// "r:id" when present; otherwise the first attribute whose name ends with ":id" or is "id".
std::optional<std::string> relationshipID(const XmlAttributes& attributes);

// xl/workbook.xml: every "sheet" element with a name and a relationship id, in document order.
class WorkbookSheetParser : public XmlEventHandler {
public:
    std::vector<WorkbookSheet> sheets;
    std::optional<XLSXImportError> parseError;

    void startElement(std::string_view name, const XmlAttributes& attributes) override;
    void characters(std::string_view) override {}
    void endElement(std::string_view) override {}
};

// xl/_rels/workbook.xml.rels: relationship id to target, whatever the relationship type.
class WorkbookRelationshipsParser : public XmlEventHandler {
public:
    std::map<std::string, std::string> relationships;

    void startElement(std::string_view name, const XmlAttributes& attributes) override;
    void characters(std::string_view) override {}
    void endElement(std::string_view) override {}

    // The map of the part at `path`; empty when there is no such file. Throws
    // XLSXImportError::xmlParseFailed for a part that is not well-formed.
    static std::map<std::string, std::string> parse(const std::filesystem::path& path);
};

// xl/sharedStrings.xml: each "si" item's "t" texts at any depth, joined, kept exactly. Phonetic
// runs ("rPh", the reading aid written above East Asian text) are not part of the text.
class SharedStringsParser : public XmlEventHandler {
public:
    std::vector<std::string> strings;
    std::string currentString;
    bool isInsideSharedString = false;
    bool isInsideText = false;
    int phoneticDepth = 0;

    void startElement(std::string_view name, const XmlAttributes& attributes) override;
    void characters(std::string_view text) override;
    void endElement(std::string_view name) override;
};

// One row of a worksheet as stored: only the cells the part holds, so a row with a cell in A and
// one in XFD costs two cells, not 16,384.
struct WorksheetRow {
    std::int64_t sourceRowNumber = 0;
    std::vector<std::pair<std::int64_t, std::string>> cells;  // by ascending zero-based column, one per column

    // One past the last cell's column (0 without cells).
    std::int64_t width() const { return cells.empty() ? 0 : cells.back().first + 1; }
    // The texts of the first min(width(), limit) columns, gaps as empty texts.
    std::vector<std::string> values(std::int64_t limit) const;
    std::vector<std::string> values() const { return values(width()); }
    // The number of cells that are not missing.
    std::int64_t meaningfulValueCount() const;
};

// One worksheet part into rows of text cells. A row without a meaningful cell is dropped. A cell
// beyond the limits below stops the parse with stopReason set. A cell without a reference takes
// the column after the cell before it in its row.
inline constexpr std::uint64_t kXLSXMemoryPerCell = 112;
inline constexpr std::uint64_t kXLSXMemoryPerTextByte = 4;

class WorksheetParser : public XmlEventHandler {
public:
    // A worksheet has at most 16,384 columns (A to XFD); a cell beyond that stops the parse.
    static constexpr std::int64_t maxColumnCount = 16384;
    // The parse stops once a sheet holds more than this many cells; the importer holds no more
    // than this many once it fills the gaps up to the header's width either.
    static constexpr std::int64_t maxCellCount = 25'000'000;

    // The shared strings must outlive the parser.
    explicit WorksheetParser(const std::vector<std::string>& sharedStrings);

    // What the import of the sheet will need, from the cells read so far: `memoryBase` and, per
    // cell, kXLSXMemoryPerCell and kXLSXMemoryPerTextByte for each byte of its text (a shared
    // string is copied into every cell that names it, so a small part can expand a thousandfold).
    // Past `memoryBudget` the parser keeps no more cells and only counts them, so that the whole
    // need is known without being spent; `overBudget` then says so.
    std::uint64_t memoryBase = 0;
    std::uint64_t memoryBudget = UINT64_MAX;
    bool overBudget = false;
    std::uint64_t neededBytes() const;
    // The cells read, each weighed in neededBytes().
    std::uint64_t cellsSeen() const { return cellsSeen_; }

    const std::vector<std::string>& sharedStrings;
    std::vector<WorksheetRow> rows;
    // Cells of the row being read, by zero-based column, in the order met (a later cell with
    // the same column replaces an earlier one when the row is appended).
    std::optional<std::vector<std::pair<std::int64_t, std::string>>> currentRow;
    std::optional<std::int64_t> currentRowNumber;
    std::optional<std::int64_t> currentCellColumnIndex;
    std::optional<std::string> currentCellType;
    std::string currentCellValue;
    std::string currentInlineText;
    bool isInsideValue = false;
    bool isInsideInlineText = false;
    int phoneticDepth = 0;

    void startElement(std::string_view name, const XmlAttributes& attributes) override;
    void characters(std::string_view text) override;
    void endElement(std::string_view name) override;

    // Zero-based column of a reference such as "B2" or "$AA$3"; nullopt without a letter.
    // A reference too long for 64 bits saturates to a value beyond maxColumnCount.
    static std::optional<std::int64_t> columnIndex(std::string_view reference);

    std::string resolvedCellValue() const;
    void appendCurrentRow();

private:
    std::int64_t cellsHeld_ = 0;
    std::uint64_t cellsSeen_ = 0;
    std::uint64_t textBytes_ = 0;
    std::int64_t previousCellColumn_ = -1;  // in the current row
};

}  // namespace zentra
