/*
 * Keeps a CSV as parallel arrays, where names[k] heads cells[k], and leaves the cells as text
 * until a caller asks for a column as numbers, optional texts or raw strings. Conversion happens
 * at lookup, so one loaded table serves all three views. The JSON reference is parsed once and
 * then shared.
 */
#pragma once

// Reading the mixture and invariance fixtures: CSV files written by R's write.csv (no quotes,
// "NA" for missing) as text cells, and the reference document of tools/mixture_reference.R.

#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zentra::mixture_test {

struct MixtureCsv {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> cells;  // one list per column

    // A name that is not in the header gives an empty list, so a misspelled column shows up as a
    // length of zero, not as an error.
    std::vector<std::optional<double>> numbers(const std::string& name, double scale = 1.0) const {
        std::vector<std::optional<double>> out;
        for (size_t k = 0; k < names.size(); ++k) {
            if (names[k] != name) continue;
            for (const auto& text : cells[k]) {
                double value = 0;
                const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
                // The whole cell has to be consumed: "2.5" with scale 10 gives 25, while "NA" and
                // "2.5x" both become nullopt and still hold their row's place.
                out.push_back(error == std::errc() && end == text.data() + text.size()
                                  ? std::optional<double>(value * scale)
                                  : std::nullopt);
            }
        }
        return out;
    }

    std::vector<std::optional<std::string>> texts(const std::string& name) const {
        std::vector<std::optional<std::string>> out;
        for (size_t k = 0; k < names.size(); ++k) {
            if (names[k] != name) continue;
            for (const auto& text : cells[k]) out.push_back(text == "NA" ? std::nullopt : std::optional<std::string>(text));
        }
        return out;
    }

    // The reference points into this object, so the table must outlive it; an unknown name yields
    // a shared empty list.
    const std::vector<std::string>& column(const std::string& name) const {
        for (size_t k = 0; k < names.size(); ++k) {
            if (names[k] == name) return cells[k];
        }
        static const std::vector<std::string> none;
        return none;
    }
};

inline MixtureCsv readMixtureCsv(const std::string& name) {
    std::ifstream in(std::string(ZENTRA_FIXTURES_DIR) + "/latent/" + name);
    MixtureCsv data;
    std::string line;
    std::getline(in, line);
    std::stringstream header(line);
    for (std::string cell; std::getline(header, cell, ',');) data.names.push_back(cell);
    // Sizing the columns from the header fixes the table's width, so the bound on k below drops
    // surplus cells in a longer row.
    data.cells.resize(data.names.size());
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::stringstream row(line);
        size_t k = 0;
        for (std::string cell; std::getline(row, cell, ',') && k < data.cells.size(); ++k) data.cells[k].push_back(cell);
    }
    return data;
}

inline const nlohmann::json& mixtureReference() {
    // If parsing throws, the static stays uninitialised and the next call tries again.
    static const nlohmann::json reference = [] {
        std::ifstream in(std::string(ZENTRA_FIXTURES_DIR) + "/latent/mixture_reference.json");
        return nlohmann::json::parse(in);
    }();
    return reference;
}

}  // namespace zentra::mixture_test
