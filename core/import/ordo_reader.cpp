/*
 * Reads one survey project from JSON and brings whichever layout its data uses into a single
 * header list with rows. read() parses and accepts the document, takes title and roles, then asks
 * extractSurveyRows() for the table; that tries the layouts in a fixed order and the first to
 * yield rows wins. Repairs made on the way, such as padded columns or dropped rows, travel with
 * the table as warnings. A broken size limit leaves read() with only the tooLarge flag set, also
 * when it is found deep in a helper, which throws SurveyTooLarge. When no layout fits, a note asks
 * for the data file.
 */
#include "core/import/ordo_reader.h"

#include <algorithm>

#include "core/import/binary_text.h"

namespace zentra::OrdoReader {

namespace {

using nlohmann::json;
using PackageJson::cellText;
using PackageJson::member;
using PackageJson::textOf;

struct ExtractedTable {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> warnings;
};

std::string countText(std::size_t count) { return BinaryText::integerText(static_cast<std::int64_t>(count)); }

// "a, b and c", or the first five and how many more.
std::string columnNameList(const std::vector<std::string>& names) {
    constexpr std::size_t kShown = 5;
    // Six names are still written out, as "a, b, c, d, e and f"; a seventh shortens the text to
    // "a, b, c, d, e and 2 more". The loop puts "and" before the last name only when the list is
    // complete, since the shortened form adds its own.
    const std::size_t shown = names.size() > kShown + 1 ? kShown : names.size();
    std::string text;
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) text += (i + 1 == shown && shown == names.size()) ? " and " : ", ";
        text += names[i];
    }
    if (shown < names.size()) text += " and " + countText(names.size() - shown) + " more";
    return text;
}

// Rows given as something other than a list of cells (an object, a number) are left out.
std::vector<std::string> droppedRowWarnings(std::size_t dropped) {
    if (dropped == 0) return {};
    return {dropped == 1 ? "1 row is not a list of cells and was left out."
                         : countText(dropped) + " rows are not lists of cells and were left out."};
}

// Thrown inside the reader when the data would break a limit; read() turns it into nothing.
struct SurveyTooLarge {};

// Gives exactly one text per element, with null as an empty text, so positions in the list stay
// column positions.
std::vector<std::string> cellTexts(const json& list) {
    std::vector<std::string> cells;
    cells.reserve(list.size());
    for (const json& value : list) cells.push_back(cellText(value));
    return cells;
}

// The rows of a list together with the number of elements skipped, which tableOf() turns into a
// warning.
struct SurveyRows {
    std::vector<std::vector<std::string>> rows;
    std::size_t dropped = 0;  // elements that are not lists
};

// Every element of the value that is itself a list becomes a row; nothing when no row results.
std::optional<SurveyRows> surveyRowsArray(const json* value) {
    if (!value || !value->is_array()) return std::nullopt;
    SurveyRows result;
    for (const json& element : *value) {
        if (element.is_array()) result.rows.push_back(cellTexts(element));
        else ++result.dropped;
    }
    // A list without a single usable row counts as absent, so the caller can try its next layout.
    // The dropped count is lost with it.
    if (result.rows.empty()) return std::nullopt;
    return result;
}

ExtractedTable tableOf(std::vector<std::string> headers, SurveyRows rows) {
    return ExtractedTable{std::move(headers), std::move(rows.rows), droppedRowWarnings(rows.dropped)};
}

// Handles columns given as objects; the caller has checked that `columns` is a non-empty list of
// objects. Columns with their own cells are turned into rows. Only when no column has any are the
// objects taken as mere names for the rows in `data`.
std::optional<ExtractedTable> fromColumnObjects(const json& data, const json& columns,
                                                const PackageJson::Limits& limits) {
    std::vector<std::string> headers;
    std::vector<const json*> cells;
    std::vector<std::string> empty;  // columns without values, left out
    for (const json& column : columns) {
        const std::string* name = textOf(column, "name");
        if (!name) name = textOf(column, "header");
        if (!name) name = textOf(column, "label");
        const json* values = member(column, "values");
        // "data" is consulted only when "values" is missing or not a list. An empty "values" list
        // is final and makes the column an empty one.
        if (!values || !values->is_array()) values = member(column, "data");
        if (!values || !values->is_array() || values->empty()) {
            if (name) empty.push_back(*name);
            continue;
        }
        // The number counts the columns kept so far, not the position in the document: after one
        // named column and one left out as empty, a nameless third becomes "Variable 2".
        headers.push_back(name ? *name : "Variable " + std::to_string(headers.size() + 1));
        cells.push_back(values);
    }
    if (!headers.empty()) {
        // The parser's value limit does not bound this table, because padding multiplies it. One
        // column of 1,000,000 values beside 19 columns of one value is about a million values in
        // the text but 20,000,000 cells, past the default maxCells of 10,000,000. The check
        // therefore comes before `rows` is allocated.
        std::size_t rowCount = 0;
        for (const json* values : cells) rowCount = std::max(rowCount, values->size());
        // Short columns are padded, so the table is as large as its longest column.
        if (!PackageJson::tableFits(rowCount, headers.size(), limits)) throw SurveyTooLarge{};
        std::vector<std::vector<std::string>> rows(rowCount);
        // Turns columns into rows: row r takes element r of each column, or an empty text past
        // that column's end. Columns of 3 and 5 values give 5 rows, the last two with an empty
        // first cell.
        for (std::size_t r = 0; r < rowCount; ++r) {
            rows[r].reserve(cells.size());
            for (const json* values : cells)
                rows[r].push_back(r < values->size() ? cellText((*values)[r]) : std::string());
        }
        std::vector<std::string> warnings;
        std::vector<std::string> shorter;
        for (std::size_t c = 0; c < cells.size(); ++c)
            if (cells[c]->size() < rowCount) shorter.push_back(headers[c]);
        if (!shorter.empty()) {
            warnings.push_back(
                (shorter.size() == 1 ? "Column " + columnNameList(shorter) + " has" : "Columns " + columnNameList(shorter) + " have") +
                " fewer values than the longest column (" + countText(rowCount) +
                "); the missing cells at the end were left empty.");
        }
        if (!empty.empty()) {
            warnings.push_back((empty.size() == 1 ? "Column " + columnNameList(empty) + " has" : "Columns " + columnNameList(empty) + " have") +
                               " no values and " + (empty.size() == 1 ? "was" : "were") + " left out.");
        }
        return ExtractedTable{std::move(headers), std::move(rows), std::move(warnings)};
    }
    // Reached only when no column brought cells of its own. Here every column gives a name, also
    // the ones without values, because the cells of a row are matched to the names by position.
    if (auto rows = surveyRowsArray(member(data, "rows"))) {
        std::vector<std::string> names;
        for (const json& column : columns) {
            const std::string* name = textOf(column, "name");
            if (!name) name = textOf(column, "header");
            names.push_back(name ? *name : "Variable " + std::to_string(names.size() + 1));
        }
        return tableOf(std::move(names), std::move(*rows));
    }
    return std::nullopt;
}

// Tries column objects, then "headers" with "rows", then column names as plain texts with "rows".
// A layout that yields nothing falls through to the next. A "columns" list mixing objects and
// texts matches neither column layout.
std::optional<ExtractedTable> extractSurveyRows(const json& data, const PackageJson::Limits& limits) {
    const json* columns = member(data, "columns");
    // The test for emptiness is needed because all_of is true for an empty list, which would then
    // pass as a list of objects and as a list of texts.
    const bool columnList = columns && columns->is_array() && !columns->empty();
    if (columnList && std::all_of(columns->begin(), columns->end(), [](const json& c) { return c.is_object(); })) {
        if (auto table = fromColumnObjects(data, *columns, limits)) return table;
    }
    if (const json* headers = member(data, "headers"); headers && headers->is_array() && !headers->empty()) {
        if (auto rows = surveyRowsArray(member(data, "rows"))) return tableOf(cellTexts(*headers), std::move(*rows));
    }
    if (columnList && std::all_of(columns->begin(), columns->end(), [](const json& c) { return c.is_string(); })) {
        if (auto rows = surveyRowsArray(member(data, "rows"))) return tableOf(cellTexts(*columns), std::move(*rows));
    }
    return std::nullopt;
}

// The text after the last "/", a trailing "/" ignored.
std::string lastPathComponent(std::string path) {
    while (path.size() > 1 && path.ends_with('/')) path.pop_back();
    // "/data/wave1.csv" gives "wave1.csv", and a name without a slash is returned whole. A lone
    // "/" is returned as it is, where cutting after the slash would leave an empty name.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

}  // namespace

std::optional<OrdoPackage> read(std::span<const std::uint8_t> bytes, const PackageJson::Limits& limits) {
    OrdoPackage tooLarge;
    tooLarge.tooLarge = true;
    bool overSize = false;
    // The lists whose elements become cases: counted in the pass before parsing, so a package of
    // too many cases is refused before its document is built.
    static const PackageJson::RowList rowLists[] = {{{"data", "rows"}, true},
                                                    {{"data", "columns", "*", "values"}, false},
                                                    {{"data", "columns", "*", "data"}, false}};
    // Among data.rows only elements that are lists count towards maxRows, as the others are
    // dropped. In a column every value counts, since the longest column sets the number of rows.
    const std::optional<json> document = PackageJson::parse(bytes, limits, &overSize, rowLists);
    if (overSize) return tooLarge;
    if (!document || !document->is_object()) return std::nullopt;

    const std::string* app = textOf(*document, "app");
    const bool accepted = (app && PackageJson::containsIgnoringCase(*app, "Veritrace")) ||
                          document->contains("project") || document->contains("data");
    if (!accepted) return std::nullopt;

    OrdoPackage package;
    if (const json* project = member(*document, "project")) {
        if (const std::string* title = textOf(*project, "title")) package.title = *title;
    }

    // Stands in for a missing or malformed "data", so the code below can use the pointer without a
    // check. Every lookup then finds nothing and the package ends with a note.
    static const json noData = json::object();
    const json* data = member(*document, "data");
    if (!data || !data->is_object()) data = &noData;

    if (const json* roles = member(*data, "roles"); roles && roles->is_object()) {
        for (const auto& [key, value] : roles->items()) {
            // Roles whose value is not a text are skipped without a warning.
            if (value.is_string()) package.roles.emplace(key, value.get<std::string>());
        }
    }

    try {
        if (auto table = extractSurveyRows(*data, limits)) {
            // A row may be longer than the header list, so the headers alone would understate the
            // table: 3 headers and one row of 5 cells are checked as width 5. The rows themselves
            // are not padded here.
            std::size_t width = table->headers.size();
            for (const auto& row : table->rows) width = std::max(width, row.size());
            // The data set stores every row as wide as the widest one.
            if (!PackageJson::tableFits(table->rows.size(), width, limits)) return tooLarge;
            package.headers = std::move(table->headers);
            package.rows = std::move(table->rows);
            package.warnings = std::move(table->warnings);
        }
    } catch (const SurveyTooLarge&) {
        return tooLarge;
    }

    // True exactly when no layout fitted, as each layout yields at least one header and one row.
    // The note names only the last part of the stored path.
    if (package.headers.empty() || package.rows.empty()) {
        const std::string* source = textOf(*data, "source_path");
        package.notes.push_back(
            source && !source->empty()
                ? "This survey package references an external data file (" + lastPathComponent(*source) +
                      "). Import that file to continue."
                : "This survey package has no embedded data. Import the matching data file to continue.");
    }
    return package;
}

}  // namespace zentra::OrdoReader
