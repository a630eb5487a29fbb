#pragma once

// Shared by the regression tests: numeric CSV fixtures (a header row, then numbers), the R
// reference values written by tools/regression_reference.R, and the log relative error.

#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace zentra::regression_test {

inline std::string fixturePath(const std::string& relative) {
    return std::string(ZENTRA_FIXTURES_DIR) + "/regression/" + relative;
}

// A cell text for a number, independent of the process locale.
inline std::string cellText(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

inline std::string unquoted(std::string text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
    return text;
}

inline std::vector<std::string> splitCommas(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream stream(line);
    std::string cell;
    while (std::getline(stream, cell, ',')) out.push_back(unquoted(cell));
    return out;
}

// Columns by header of a numeric CSV file.
struct NumericTable {
    std::vector<std::string> headers;
    std::vector<std::vector<double>> columns;

    const std::vector<double>& column(const std::string& name) const {
        for (std::size_t i = 0; i < headers.size(); ++i)
            if (headers[i] == name) return columns[i];
        static const std::vector<double> none;
        return none;
    }
};

inline NumericTable readNumericCsv(const std::string& path) {
    NumericTable table;
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line)) return table;
    table.headers = splitCommas(line);
    table.columns.resize(table.headers.size());
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        const auto cells = splitCommas(line);
        for (std::size_t i = 0; i < cells.size() && i < table.columns.size(); ++i)
            table.columns[i].push_back(std::stod(cells[i]));
    }
    return table;
}

// "key = v1 v2 ..." lines; '#' lines are comments.
inline std::map<std::string, std::vector<double>> readReference(const std::string& path) {
    std::map<std::string, std::vector<double>> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const auto eq = line.find(" = ");
        if (eq == std::string::npos) continue;
        std::stringstream values(line.substr(eq + 3));
        std::vector<double> numbers;
        std::string token;
        while (values >> token) numbers.push_back(std::stod(token));
        out[line.substr(0, eq)] = numbers;
    }
    return out;
}

// Correct significant digits of a computed value against a certified one (McCullough's LRE):
// -log10 of the relative error, or of the absolute error when the certified value is 0.
inline double logRelativeError(double computed, double certified) {
    if (computed == certified) return 15.0;
    const double error = certified == 0 ? std::abs(computed) : std::abs(computed - certified) / std::abs(certified);
    return -std::log10(error);
}

inline double relativeDifference(double a, double b) {
    if (a == b) return 0.0;
    return std::abs(a - b) / std::max(std::abs(a), std::abs(b));
}

// The two models tools/regression_reference.R fits: mtcars mpg ~ wt + hp + qsec + drat and
// attitude rating ~ all six predictors.
struct ReferenceModel {
    std::string name;
    std::string outcome;
    std::vector<std::string> predictors;
};

inline const std::vector<ReferenceModel>& referenceModels() {
    static const std::vector<ReferenceModel> models = {
        {"mtcars", "mpg", {"wt", "hp", "qsec", "drat"}},
        {"attitude", "rating", {"complaints", "privileges", "learning", "raises", "critical", "advance"}},
    };
    return models;
}

}  // namespace zentra::regression_test
