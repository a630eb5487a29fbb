#pragma once

// Reading the structural equation fixtures: numeric CSV files written by R's write.csv
// (no quotes, "NA" for missing) and the lavaan reference document.

#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zentra::sem_test {

struct SemData {
    std::vector<std::string> names;
    std::vector<std::vector<std::optional<double>>> columns;
};

inline std::string semFixturePath(const std::string& name) {
    return std::string(ZENTRA_FIXTURES_DIR) + "/sem/" + name;
}

inline std::optional<double> semCell(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The rows of the file, repeated `repeats` times one after another.
inline SemData readSemCsv(const std::string& name, int repeats = 1) {
    std::ifstream in(semFixturePath(name));
    SemData data;
    std::string line;
    std::getline(in, line);
    std::stringstream header(line);
    for (std::string cell; std::getline(header, cell, ',');) data.names.push_back(cell);
    data.columns.resize(data.names.size());
    std::vector<std::vector<std::optional<double>>> once(data.names.size());
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::stringstream row(line);
        size_t k = 0;
        for (std::string cell; std::getline(row, cell, ',') && k < once.size(); ++k) once[k].push_back(semCell(cell));
    }
    for (int r = 0; r < repeats; ++r) {
        for (size_t k = 0; k < once.size(); ++k) data.columns[k].insert(data.columns[k].end(), once[k].begin(), once[k].end());
    }
    return data;
}

inline const nlohmann::json& semReference() {
    static const nlohmann::json reference = [] {
        std::ifstream in(semFixturePath("sem_reference.json"));
        return nlohmann::json::parse(in);
    }();
    return reference;
}

// tools/sem_questionnaire_reference.R: bfi models with reverse-keyed items, improper solutions
// and invariance ladders.
inline const nlohmann::json& semQuestionnaireReference() {
    static const nlohmann::json reference = [] {
        std::ifstream in(semFixturePath("questionnaire_reference.json"));
        return nlohmann::json::parse(in);
    }();
    return reference;
}

}  // namespace zentra::sem_test
