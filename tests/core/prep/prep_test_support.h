/*
 * Turns JSON fixtures into the column and name vectors the tests feed in or compare against, with
 * a missing value held as null in JSON and as an empty optional here.
 */
#pragma once

#include <cmath>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/prep/numeric_column.h"

namespace zentra::prep_test {

inline constexpr std::nullopt_t NA = std::nullopt;

// The reference values tools/prep_reference.R wrote from R and mice.
inline const nlohmann::json& prepReference() {
    // Parsed on the first call and shared by later ones. If the file can't be opened, parse throws
    // on the empty input, so a test fails instead of looping over nothing.
    static const nlohmann::json reference = [] {
        std::ifstream in(std::string(ZENTRA_FIXTURES_DIR) + "/prep/prep_reference.json");
        return nlohmann::json::parse(in);
    }();
    return reference;
}

// A JSON array of numbers and nulls as a column.
inline NumericColumn columnFromJson(const nlohmann::json& values) {
    NumericColumn column;
    for (const auto& v : values) {
        column.push_back(v.is_null() ? std::optional<double>() : std::optional<double>(v.get<double>()));
    }
    return column;
}

inline std::vector<NumericColumn> columnsFromJson(const nlohmann::json& data) {
    std::vector<NumericColumn> columns;
    for (const auto& c : data.at("columns")) columns.push_back(columnFromJson(c));
    return columns;
}

inline std::vector<std::string> namesFromJson(const nlohmann::json& data) {
    return data.at("names").get<std::vector<std::string>>();
}

}  // namespace zentra::prep_test
