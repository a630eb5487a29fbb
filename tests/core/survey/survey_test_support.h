/*
 * Loads CSV fixtures as text cells and converts a column to strings, optional numbers or plain
 * doubles only when a test asks for it. The reference lookup goes through the same table reader
 * and keeps its figures for later calls. A file, column or key that cannot be found throws, so a
 * misspelt name stops the test instead of supplying a default figure.
 */
#pragma once

// The survey fixtures: small CSV tables written by tools/survey_reference.R, and the reference
// figures it computed with the survey package, read as key,value pairs.

#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace survey_test {

struct SurveyTable {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> rows;

    std::size_t index(const std::string& name) const {
        for (std::size_t j = 0; j < names.size(); ++j)
            if (names[j] == name) return j;
        throw std::runtime_error("no column " + name);
    }
    std::vector<std::string> text(const std::string& name) const {
        const std::size_t j = index(name);
        std::vector<std::string> out;
        for (const auto& row : rows) out.push_back(row[j]);
        return out;
    }
    std::vector<std::optional<double>> optional(const std::string& name) const {
        std::vector<std::optional<double>> out;
        for (const std::string& cell : text(name)) {
            // Missing cells are caught before strtod, which would turn both "NA" and an empty cell
            // into 0.
            if (cell == "NA" || cell.empty()) out.emplace_back();
            else out.emplace_back(std::strtod(cell.c_str(), nullptr));
        }
        return out;
    }
    std::vector<double> numbers(const std::string& name) const {
        std::vector<double> out;
        // NaN holds the place of a missing cell, so the column keeps one entry per row and stays
        // aligned with the others.
        for (const auto& v : optional(name)) out.push_back(v.value_or(std::numeric_limits<double>::quiet_NaN()));
        return out;
    }
    std::size_t size() const { return rows.size(); }
};

// Splits at each comma first and then strips one pair of outer quotes, so "a","b" gives a and b.
inline std::vector<std::string> surveyCsvCells(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, ',')) {
        if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"') cell = cell.substr(1, cell.size() - 2);
        cells.push_back(cell);
    }
    return cells;
}

inline SurveyTable readSurveyTable(const std::string& file) {
    std::ifstream in(std::string(ZENTRA_FIXTURES_DIR) + "/survey/" + file);
    if (!in) throw std::runtime_error("missing fixture " + file);
    SurveyTable table;
    std::string line;
    std::getline(in, line);
    table.names = surveyCsvCells(line);
    while (std::getline(in, line))
        if (!line.empty()) table.rows.push_back(surveyCsvCells(line));
    return table;
}

// R's figures by key (tools/survey_reference.R).
inline double surveyReference(const std::string& key) {
    // Built once, on the first lookup. Columns are taken by position, key then value, and a
    // repeated key keeps its last value.
    static const std::map<std::string, double> values = [] {
        std::map<std::string, double> out;
        const SurveyTable table = readSurveyTable("survey_reference.csv");
        for (const auto& row : table.rows) out[row[0]] = std::strtod(row[1].c_str(), nullptr);
        return out;
    }();
    const auto it = values.find(key);
    if (it == values.end()) throw std::runtime_error("no reference " + key);
    return it->second;
}

}  // namespace survey_test
