/*
 * Loads a CSV of survey items and two continuous variables into named columns with optional cells,
 * so that tests can take one column by name or the items row by row. Names and columns are
 * parallel, and cells at one index belong to one respondent.
 */
#pragma once

// Reads tests/fixtures/reliability/likert_6x120.csv (written by tools/reliability_reference.R):
// columns item1..item6 (Likert 1-5), x and y (continuous, no ties); "NA" is a missing cell.

#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace zentra::test_fixtures {

struct LikertFixture {
    std::vector<std::string> names;
    std::vector<std::vector<std::optional<double>>> columns;  // one per name

    // Returns a reference into the fixture, which must outlive it. An unknown name throws, so a
    // misspelt column fails the test at once.
    const std::vector<std::optional<double>>& column(const std::string& name) const {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return columns[i];
        throw std::out_of_range(name);
    }

    // Rows of the six items, for the reliability analysis.
    std::vector<std::vector<std::optional<double>>> itemRows() const {
        // Turns columns into rows, so the six items must be the first six columns and equally
        // long. Missing cells stay in place as nullopt.
        std::vector<std::vector<std::optional<double>>> rows(columns[0].size());
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t j = 0; j < 6; ++j) rows[r].push_back(columns[j][r]);
        return rows;
    }
};

inline LikertFixture loadLikertFixture() {
    std::ifstream in(std::string(ZENTRA_FIXTURES_DIR) + "/reliability/likert_6x120.csv");
    if (!in) throw std::runtime_error("missing likert fixture");
    LikertFixture f;
    std::string line;
    std::getline(in, line);
    std::stringstream header(line);
    for (std::string cell; std::getline(header, cell, ',');) {
        // Only header cells are quoted; the data cells below are parsed as they stand.
        f.names.push_back(cell.substr(1, cell.size() - 2));  // strip the quotes
    }
    f.columns.resize(f.names.size());
    while (std::getline(in, line)) {
        std::stringstream row(line);
        std::size_t j = 0;
        for (std::string cell; std::getline(row, cell, ','); ++j)
        {
            if (cell == "NA") {
                // at() makes a row with more cells than the header throw.
                f.columns.at(j).push_back(std::nullopt);
                continue;
            }
            double value = 0.0;
            std::from_chars(cell.data(), cell.data() + cell.size(), value);
            f.columns.at(j).push_back(value);
        }
    }
    return f;
}

}  // namespace zentra::test_fixtures
