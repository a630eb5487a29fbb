/*
 * Turns the fixture files into values the tests can compare. A data set is read into a table of
 * strings, from which columns are taken by name as text or numbers; the reference figures go into
 * one map, loaded at the first lookup and shared by later ones. A missing data set throws, while
 * an unknown reference key gives an empty optional.
 */
#pragma once

// Reading the multilevel fixtures (tools/multilevel_reference.R): the data sets as CSV and the
// R reference figures as "key,value" lines.

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace multilevel_test_support {

struct CsvTable {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;

    // Every row must have at least as many cells as the column's position requires, as the cells
    // are indexed unchecked.
    std::vector<std::string> text(const std::string& name) const {
        std::size_t col = 0;
        while (col < header.size() && header[col] != name) ++col;
        if (col == header.size()) throw std::runtime_error("no column " + name);
        std::vector<std::string> out;
        for (const auto& row : rows) out.push_back(row[col]);
        return out;
    }
    // Each entry is filled, since std::stod throws on an empty or non-numeric cell; the optional
    // is there to suit the fit's input type.
    std::vector<std::optional<double>> numbers(const std::string& name) const {
        std::vector<std::optional<double>> out;
        for (const auto& cell : text(name)) out.push_back(std::stod(cell));
        return out;
    }
};

inline std::string unquoted(std::string cell) {
    if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"') return cell.substr(1, cell.size() - 2);
    return cell;
}

inline CsvTable readMultilevelCsv(const std::string& file) {
    std::ifstream in(std::string(ZENTRA_FIXTURES_DIR) + "/multilevel/" + file);
    if (!in) throw std::runtime_error("missing fixture " + file);
    CsvTable table;
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::vector<std::string> cells;
        // Cells are split at every comma before the quotes come off, so a quoted value must not
        // contain one.
        std::stringstream stream(line);
        std::string cell;
        while (std::getline(stream, cell, ',')) cells.push_back(unquoted(cell));
        if (first) table.header = cells; else table.rows.push_back(cells);
        first = false;
    }
    return table;
}

inline const std::map<std::string, double>& multilevelReference() {
    static const std::map<std::string, double> values = [] {
        std::map<std::string, double> out;
        std::ifstream in(std::string(ZENTRA_FIXTURES_DIR) + "/multilevel/reference.csv");
        std::string line;
        while (std::getline(in, line)) {
            const auto comma = line.find(',');
            if (comma == std::string::npos) continue;
            // If a key occurs twice, the later line wins.
            out[line.substr(0, comma)] = std::stod(line.substr(comma + 1));
        }
        return out;
    }();
    return values;
}

inline std::optional<double> referenceValue(const std::string& key) {
    const auto& values = multilevelReference();
    const auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    return found->second;
}

}  // namespace multilevel_test_support
