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
        if (value < (lowest + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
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
    if (sheetName && id) sheets.push_back(WorkbookSheet{std::string(*sheetName), std::move(*id)});
}

void WorkbookRelationshipsParser::startElement(std::string_view name,
                                               const XmlAttributes& attributes) {
    if (name != "Relationship") return;
    const auto id = attributes.value("Id");
    const auto target = attributes.value("Target");
    if (id && target) relationships[std::string(*id)] = std::string(*target);
}

std::map<std::string, std::string> WorkbookRelationshipsParser::parse(
    const std::filesystem::path& path) {
    std::error_code ec;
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
    } else if (name == "t" && isInsideSharedString) {
        isInsideText = true;
    }
}

void SharedStringsParser::characters(std::string_view text) {
    if (isInsideText) currentString += text;
}

void SharedStringsParser::endElement(std::string_view name) {
    if (name == "t") {
        isInsideText = false;
    } else if (name == "si") {
        strings.push_back(currentString);
        isInsideSharedString = false;
    }
}

WorksheetParser::WorksheetParser(const std::vector<std::string>& sharedStrings)
    : sharedStrings(sharedStrings) {}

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
        const auto r = attributes.value("r");
        const auto number = r ? parseInteger(*r) : std::nullopt;
        currentRowNumber = number ? *number : static_cast<std::int64_t>(rows.size()) + 1;
    } else if (name == "c") {
        const auto r = attributes.value("r");
        currentCellColumnIndex = r ? columnIndex(*r) : std::nullopt;
        const auto type = attributes.value("t");
        currentCellType = type ? std::optional<std::string>(std::string(*type)) : std::nullopt;
        currentCellValue.clear();
        currentInlineText.clear();
        if (currentCellColumnIndex && *currentCellColumnIndex >= maxColumnCount) {
            stop("Cell " + std::string(*r) + " lies beyond column XFD, the last of the 16384 " +
                 "columns a worksheet can have.");
        }
    } else if (name == "v") {
        isInsideValue = true;
    } else if (name == "t") {
        if (currentCellType == "inlineStr") isInsideInlineText = true;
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
    } else if (name == "c") {
        if (currentCellColumnIndex && currentRow) {
            currentRow->emplace_back(*currentCellColumnIndex, resolvedCellValue());
            if (cellsHeld_ + static_cast<std::int64_t>(currentRow->size()) > maxCellCount) {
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

std::string WorksheetParser::resolvedCellValue() const {
    const std::string_view v = Text::trimmedView(currentCellValue);
    if (!currentCellType) return std::string(v);
    const std::string& type = *currentCellType;
    if (type == "s") {
        const auto index = parseInteger(v);
        if (!index || *index < 0 || *index >= static_cast<std::int64_t>(sharedStrings.size())) {
            return {};
        }
        return sharedStrings[static_cast<std::size_t>(*index)];
    }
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
    const std::int64_t width = cells.back().first + 1;
    if (cellsHeld_ + width > maxCellCount) {
        stop(tooManyCells());
        return;
    }
    bool anyValue = false;
    for (const auto& cell : cells) {
        if (!MissingValue::isMissing(cell.second)) {
            anyValue = true;
            break;
        }
    }
    if (!anyValue) return;
    std::vector<std::string> values(static_cast<std::size_t>(width));
    for (auto& cell : cells) values[static_cast<std::size_t>(cell.first)] = std::move(cell.second);
    cellsHeld_ += width;
    const std::int64_t number =
        currentRowNumber ? *currentRowNumber : static_cast<std::int64_t>(rows.size()) + 1;
    rows.push_back(ImportSourceRow{number, std::move(values)});
}

}  // namespace zentra
