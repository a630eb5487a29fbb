/*
 * Turns fixture files into the column shapes the latent-variable tests pass to the engine, and
 * compares the matrices that come back. readReductionCsv keeps a file as text, ReductionTable
 * converts chosen columns to numbers on request, and reductionReference supplies the expected R
 * figures, which referenceMatrix and expectColumnUpToSign bring into a comparison. Problems are
 * recorded as GoogleTest failures, not returned, so the helpers are meant to run inside a test.
 */
#pragma once

// Reading the data-reduction fixtures: CSV files written by R's write.csv (no quotes) whose cells
// are numbers or plain labels, and the R reference document (tools/data_reduction_reference.R).

#include <charconv>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zentra::reduction_test {

struct ReductionTable {
    std::vector<std::string> names;
    // cells[k] belongs to names[k]. Keeping text lets a test read a label column directly, such as
    // the groups of a discriminant analysis.
    std::vector<std::vector<std::string>> cells;  // column-major texts

    std::size_t columnIndex(const std::string& name) const {
        for (std::size_t k = 0; k < names.size(); ++k) {
            if (names[k] == name) return k;
        }
        // The failure is recorded but the caller goes on with index 0, which is usable only if the
        // table has a column.
        ADD_FAILURE() << "no column " << name;
        return 0;
    }
    std::vector<std::optional<double>> numbers(const std::string& name) const {
        std::vector<std::optional<double>> out;
        for (const auto& text : cells[columnIndex(name)]) {
            double value = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            // The whole cell has to parse: "12" gives 12, while "NA", "12a" and an empty cell give
            // nullopt, so a missing value does not turn into 0.
            out.push_back(error == std::errc() && end == text.data() + text.size() ? std::optional(value) : std::nullopt);
        }
        return out;
    }
    std::vector<std::vector<std::optional<double>>> columns(const std::vector<std::string>& wanted) const {
        std::vector<std::vector<std::optional<double>>> out;
        for (const auto& name : wanted) out.push_back(numbers(name));
        return out;
    }
    // Rows of the named columns (every cell a number).
    std::vector<std::vector<double>> rows(const std::vector<std::string>& wanted) const {
        const auto cols = columns(wanted);
        // The first wanted column sets the row count, so at least one name must be given.
        std::vector<std::vector<double>> out(cols.front().size());
        for (std::size_t r = 0; r < out.size(); ++r) {
            for (const auto& column : cols) out[r].push_back(column[r].value_or(std::nan("")));
        }
        return out;
    }
};

inline std::string reductionFixturePath(const std::string& relative) {
    return std::string(ZENTRA_FIXTURES_DIR) + "/" + relative;
}

inline ReductionTable readReductionCsv(const std::string& relative) {
    std::ifstream in(reductionFixturePath(relative));
    // An EXPECT is used because ASSERT macros need a void function; a file that cannot be opened
    // leaves an empty table.
    EXPECT_TRUE(in.good()) << relative;
    ReductionTable table;
    std::string line;
    std::getline(in, line);
    std::stringstream header(line);
    for (std::string cell; std::getline(header, cell, ',');) table.names.push_back(cell);
    table.cells.resize(table.names.size());
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::stringstream row(line);
        std::size_t k = 0;
        // Cells beyond the header's width are ignored. A short row leaves its last columns one
        // entry shorter, so each row needs all its cells for the columns to stay aligned.
        for (std::string cell; std::getline(row, cell, ',') && k < table.cells.size(); ++k) table.cells[k].push_back(cell);
    }
    return table;
}

inline const nlohmann::json& reductionReference() {
    // Parsed on the first call and kept until the program ends, so tests can hold references into
    // it.
    static const nlohmann::json reference = [] {
        std::ifstream in(reductionFixturePath("latent/data_reduction_reference.json"));
        return nlohmann::json::parse(in);
    }();
    return reference;
}

// An R matrix as JSON (rows of values) read as rows.
inline std::vector<std::vector<double>> referenceMatrix(const nlohmann::json& value) {
    std::vector<std::vector<double>> out;
    for (const auto& row : value) out.push_back(row.get<std::vector<double>>());
    return out;
}

// Column j of `ours` against column j of `theirs`, allowing one sign for the whole column.
inline void expectColumnUpToSign(const std::vector<std::vector<double>>& ours, std::size_t oursColumn,
                                 const std::vector<std::vector<double>>& theirs, std::size_t theirsColumn,
                                 double tolerance) {
    // Ends this helper only, not the calling test, and keeps the loops below from indexing past
    // the shorter matrix.
    ASSERT_EQ(ours.size(), theirs.size());
    double dot = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) dot += ours[i][oursColumn] * theirs[i][theirsColumn];
    // Ours (-0.6, 0.8) against theirs (0.6, -0.8) gives a dot product of -1, so theirs is negated
    // before comparing. A product of 0 keeps the sign.
    const double sign = dot < 0 ? -1.0 : 1.0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        EXPECT_NEAR(ours[i][oursColumn], sign * theirs[i][theirsColumn], tolerance)
            << "row " << i << ", column " << oursColumn;
    }
}

}  // namespace zentra::reduction_test
