/*
 * Reads the XML parts of an XLSX workbook through event handlers that keep small state flags
 * between a start tag, its text and its end tag. One handler lists the sheets with their
 * relationship ids, another maps such ids to targets, a third collects the shared strings, and the
 * last builds rows of cells. A worksheet cell may hold only an index into the shared strings,
 * resolved when the cell ends, so those strings must be complete before the worksheet is parsed.
 * The worksheet handler also tallies cells and text as it goes, to enforce its column, cell and
 * memory limits.
 */
#include "core/import/workbook_xml_parsers.h"

#include <algorithm>
#include <limits>

#include "core/model/missing_value.h"
#include "core/model/text.h"

namespace zentra {

namespace {

// Optional "+" or "-", then ASCII digits only, within 64 bits.
std::optional<std::int64_t> parseInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Accumulate as a negative number so that the lowest 64-bit value fits too.
    std::int64_t value = 0;
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        // Tests before multiplying, so the next line cannot overflow. With value at
        // -922337203685477580, a digit of 8 passes and gives exactly the lowest value, while 9 is
        // refused.
        if (value < (lowest + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The lowest value has no positive counterpart in 64 bits, so negating it would overflow.
        if (value == lowest) return std::nullopt;
        value = -value;
    }
    return value;
}

std::string tooManyCells() {
    return "The worksheet would hold more than " +
           Text::formatInteger(WorksheetParser::maxCellCount) + " cells.";
}

}  // namespace

// Prefers the usual "r:id", but an XML namespace prefix is free to differ, so the first attribute
// named "id" or ending in ":id" serves otherwise. The match is case-sensitive, which keeps
// "sheetId" out.
std::optional<std::string> relationshipID(const XmlAttributes& attributes) {
    if (auto exact = attributes.value("r:id")) return std::string(*exact);
    std::optional<std::string> found;
    attributes.forEach([&](std::string_view name, std::string_view value) {
        if (!found && (name == "id" || name.ends_with(":id"))) found = std::string(value);
    });
    return found;
}

void WorkbookSheetParser::startElement(std::string_view name, const XmlAttributes& attributes) {
    if (name != "sheet") return;
    const auto sheetName = attributes.value("name");
    auto id = relationshipID(attributes);
    // A sheet lacking either its name or its relationship id is left out of the list.
    if (sheetName && id) sheets.push_back(WorkbookSheet{std::string(*sheetName), std::move(*id)});
}

void WorkbookRelationshipsParser::startElement(std::string_view name,
                                               const XmlAttributes& attributes) {
    if (name != "Relationship") return;
    const auto id = attributes.value("Id");
    const auto target = attributes.value("Target");
    // If an id occurs twice, the later target replaces the earlier one.
    if (id && target) relationships[std::string(*id)] = std::string(*target);
}

std::map<std::string, std::string> WorkbookRelationshipsParser::parse(
    const std::filesystem::path& path) {
    std::error_code ec;
    // A missing file gives an empty map rather than an error, as does a path that cannot be
    // checked; only a file that fails to parse throws.
    if (!std::filesystem::exists(path, ec)) return {};
    WorkbookRelationshipsParser handler;
    if (auto failure = XmlEventParser::parseFile(path, handler)) {
        throw XLSXImportError::xmlParseFailed(
            failure->empty() ? "Workbook relationship XML parse failed." : *failure);
    }
    return std::move(handler.relationships);
}

void SharedStringsParser::startElement(std::string_view name, const XmlAttributes&) {
    if (name == "si") {
        isInsideSharedString = true;
        currentString.clear();
        phoneticDepth = 0;
    } else if (name == "rPh") {
        // Text under "rPh" is a pronunciation hint, not part of the string, so "t" elements are
        // ignored until the depth is back at zero.
        ++phoneticDepth;
    } else if (name == "t" && isInsideSharedString && phoneticDepth == 0) {
        isInsideText = true;
    }
}

void SharedStringsParser::characters(std::string_view text) {
    // Appends rather than assigns, since one string can consist of several "t" runs and a run's
    // text can arrive in pieces.
    if (isInsideText) currentString += text;
}

void SharedStringsParser::endElement(std::string_view name) {
    if (name == "t") {
        isInsideText = false;
    } else if (name == "rPh") {
        if (phoneticDepth > 0) --phoneticDepth;
    } else if (name == "si") {
        // Empty strings are stored too: cells refer to strings by position, so skipping one would
        // shift all that follow.
        strings.push_back(currentString);
        isInsideSharedString = false;
    }
}

WorksheetParser::WorksheetParser(const std::vector<std::string>& sharedStrings)
    : sharedStrings(sharedStrings) {}

// Reads the letters as a base-26 number with A as 1, then subtracts one to make it zero-based:
// "AB12" gives 1 * 26 + 2 = 28, so 27. Characters before the first letter are skipped, the first
// non-letter after it ends the reading, and a reference without letters gives nothing.
std::optional<std::int64_t> WorksheetParser::columnIndex(std::string_view reference) {
    // Past this value the index is far beyond any worksheet; stop growing so nothing overflows.
    constexpr std::int64_t saturation = std::int64_t{1} << 40;
    std::int64_t value = 0;
    bool sawLetter = false;
    for (char c : reference) {
        int digit = 0;
        if (c >= 'A' && c <= 'Z') {
            digit = c - 'A' + 1;
        } else if (c >= 'a' && c <= 'z') {
            digit = c - 'a' + 1;
        } else if (sawLetter) {
            break;
        } else {
            continue;
        }
        sawLetter = true;
        value = value >= saturation ? saturation : value * 26 + digit;
    }
    if (!sawLetter) return std::nullopt;
    return value - 1;
}

void WorksheetParser::startElement(std::string_view name, const XmlAttributes& attributes) {
    if (name == "row") {
        currentRow.emplace();
        // One before the first column, so that a first cell without a reference lands in column 0.
        previousCellColumn_ = -1;
        const auto r = attributes.value("r");
        const auto number = r ? parseInteger(*r) : std::nullopt;
        currentRowNumber = number ? *number : static_cast<std::int64_t>(rows.size()) + 1;
    } else if (name == "c") {
        // The reference is optional: without it a cell follows the one before it in its row.
        const auto r = attributes.value("r");
        // A reference that is present but has no letters leaves the index empty, and the cell is
        // then dropped at its end tag.
        currentCellColumnIndex = r ? columnIndex(*r) : std::optional<std::int64_t>(previousCellColumn_ + 1);
        const auto type = attributes.value("t");
        currentCellType = type ? std::optional<std::string>(std::string(*type)) : std::nullopt;
        currentCellValue.clear();
        currentInlineText.clear();
        phoneticDepth = 0;
        // Indexes are zero-based, so XFD, the 16384th column, has index 16383.
        if (currentCellColumnIndex && *currentCellColumnIndex >= maxColumnCount) {
            stop((r ? "Cell " + std::string(*r) : std::string("A cell of row ") + Text::formatInteger(currentRowNumber.value_or(0))) +
                 " lies beyond column XFD, the last of the 16384 columns a worksheet can have.");
        }
    } else if (name == "v") {
        isInsideValue = true;
    } else if (name == "rPh") {
        ++phoneticDepth;
    } else if (name == "t") {
        if (currentCellType == "inlineStr" && phoneticDepth == 0) isInsideInlineText = true;
    }
}

void WorksheetParser::characters(std::string_view text) {
    if (isInsideValue) {
        currentCellValue += text;
    } else if (isInsideInlineText) {
        currentInlineText += text;
    }
}

void WorksheetParser::endElement(std::string_view name) {
    if (name == "v") {
        isInsideValue = false;
    } else if (name == "t") {
        isInsideInlineText = false;
    } else if (name == "rPh") {
        if (phoneticDepth > 0) --phoneticDepth;
    } else if (name == "c") {
        if (currentCellColumnIndex && currentRow) {
            std::string value = resolvedCellValue();
            ++cellsSeen_;
            // The size must be added before the value is moved into the row below.
            textBytes_ += value.size();
            if (!overBudget && neededBytes() > memoryBudget) {
                // From here on the cells are only counted: those held so far go at once.
                overBudget = true;
                rows = {};
                currentRow->clear();
                cellsHeld_ = 0;
            }
            if (!overBudget) currentRow->emplace_back(*currentCellColumnIndex, std::move(value));
            previousCellColumn_ = *currentCellColumnIndex;
            // Once over budget no cells are held, so the first sum stays at zero; the running
            // count of cells seen is what still enforces the limit.
            if (cellsHeld_ + static_cast<std::int64_t>(currentRow->size()) > maxCellCount ||
                cellsSeen_ > static_cast<std::uint64_t>(maxCellCount)) {
                stop(tooManyCells());
            }
        }
        currentCellColumnIndex.reset();
        currentCellType.reset();
    } else if (name == "row") {
        appendCurrentRow();
        currentRow.reset();
        currentRowNumber.reset();
    }
}

// Estimates the memory for everything seen so far, not just what is held, so the figure keeps
// growing after the held rows are released.
std::uint64_t WorksheetParser::neededBytes() const {
    return memoryBase + cellsSeen_ * kXLSXMemoryPerCell + textBytes_ * kXLSXMemoryPerTextByte;
}

std::string WorksheetParser::resolvedCellValue() const {
    const std::string_view v = Text::trimmedView(currentCellValue);
    if (!currentCellType) return std::string(v);
    const std::string& type = *currentCellType;
    if (type == "s") {
        const auto index = parseInteger(v);
        // A malformed or out-of-range index yields an empty cell instead of failing the import.
        if (!index || *index < 0 || *index >= static_cast<std::int64_t>(sharedStrings.size())) {
            return {};
        }
        return sharedStrings[static_cast<std::size_t>(*index)];
    }
    // Anything but "1" reads as FALSE, an empty value included.
    if (type == "b") return v == "1" ? "TRUE" : "FALSE";
    if (type == "inlineStr") return std::string(Text::trimmedView(currentInlineText));
    return std::string(v);
}

void WorksheetParser::appendCurrentRow() {
    if (!currentRow || currentRow->empty()) return;
    auto& cells = *currentRow;
    // Cells normally come in column order; otherwise order them, the later of two cells with
    // one column winning.
    if (!std::is_sorted(cells.begin(), cells.end(),
                        [](const auto& a, const auto& b) { return a.first <= b.first; })) {
        // Stability keeps cells of one column in document order, which lets the merge take the
        // last: columns 2, 0, 2 become 0, 2 with the third cell's text.
        std::stable_sort(cells.begin(), cells.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::pair<std::int64_t, std::string>> unique;
        for (auto& cell : cells) {
            if (!unique.empty() && unique.back().first == cell.first) {
                unique.back().second = std::move(cell.second);
            } else {
                unique.push_back(std::move(cell));
            }
        }
        cells = std::move(unique);
    }
    WorksheetRow row;
    row.cells = std::move(cells);
    // Rows whose cells are all missing values are dropped and do not count towards the cells held.
    if (row.meaningfulValueCount() == 0) return;
    cellsHeld_ += static_cast<std::int64_t>(row.cells.size());
    row.sourceRowNumber = currentRowNumber ? *currentRowNumber : static_cast<std::int64_t>(rows.size()) + 1;
    rows.push_back(std::move(row));
}

// Spreads the sparse cells over a dense list, leaving gaps as empty strings. A negative limit
// gives an empty list.
std::vector<std::string> WorksheetRow::values(std::int64_t limit) const {
    std::vector<std::string> out(static_cast<std::size_t>(std::max<std::int64_t>(0, std::min(width(), limit))));
    for (const auto& [column, text] : cells) {
        // Relies on the cells being in ascending column order: the first one past the end means
        // the rest are as well.
        if (column >= static_cast<std::int64_t>(out.size())) break;
        out[static_cast<std::size_t>(column)] = text;
    }
    return out;
}

std::int64_t WorksheetRow::meaningfulValueCount() const {
    return std::count_if(cells.begin(), cells.end(), [](const auto& cell) { return !MissingValue::isMissing(cell.second); });
}

}  // namespace zentra
