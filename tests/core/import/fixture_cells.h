/*
 * Gives reader tests their input bytes and the cells to hold the result against. expectedCells
 * parses the list that lies beside a fixture, and expectCellsMatch looks up each listed cell in
 * the reader's rows and compares the two after bringing the expected text into our form. A file
 * that cannot be opened gives empty bytes or an empty list instead of an error, and
 * expectCellsMatch fails on an empty list. Cells that the list leaves out are not compared.
 */
#pragma once
// Loads fixture files and the cells haven read back from them (<file>.expected.csv, written by
// tools/make_statpkg_fixtures.R), and compares our cells with them.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zentra::testing {

inline std::vector<std::uint8_t> fixtureBytes(const std::string& relative) {
    std::ifstream in(std::string(ZENTRA_FIXTURES_DIR) + "/" + relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ExpectedCell {
    int row;  // 1-based
    std::string column;
    std::string value;
};

inline std::vector<ExpectedCell> expectedCells(const std::string& relative) {
    std::ifstream in(std::string(ZENTRA_FIXTURES_DIR) + "/" + relative + ".expected.csv", std::ios::binary);
    const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<ExpectedCell> out;
    // For an empty text find gives npos, and adding 1 wraps to 0, so the loop is skipped.
    std::size_t i = all.find('\n') + 1;  // header line
    while (i < all.size()) {
        const std::size_t c1 = all.find(',', i);
        const std::size_t c2 = all.find(',', c1 + 1);
        ExpectedCell cell{std::stoi(all.substr(i, c1 - i)), all.substr(c1 + 1, c2 - c1 - 1), ""};
        // Relies on the value always being quoted and the column name never holding a comma. In
        // 3,age,"41" the commas are at 1 and 5, so the value starts at 7.
        std::size_t k = c2 + 2;  // past the opening quote
        while (k < all.size()) {
            if (all[k] == '"' && k + 1 < all.size() && all[k + 1] == '"') {
                cell.value += '"';
                k += 2;
            } else if (all[k] == '"') {
                ++k;
                break;
            } else {
                cell.value += all[k++];
            }
        }
        out.push_back(cell);
        // Searches from behind the closing quote, because a quoted value may itself hold line
        // breaks.
        i = all.find('\n', k);
        i = i == std::string::npos ? all.size() : i + 1;
    }
    return out;
}

// The whole string read as a number, fractions included: "1.5" gives 1.5, while "12abc" and an
// empty string give nothing.
inline std::optional<double> wholeNumber(const std::string& s) {
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    const double d = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size()) return std::nullopt;
    return d;
}

// Days since 1960-01-01 of an ISO date, the way a .dta stores a %td date.
inline std::int64_t stataDays(const std::string& iso) {
    std::int64_t y = std::stoi(iso.substr(0, 4));
    const unsigned m = static_cast<unsigned>(std::stoi(iso.substr(5, 2)));
    const unsigned d = static_cast<unsigned>(std::stoi(iso.substr(8, 2)));
    // Counts years from March, so that a leap day falls at the end of its year; January and
    // February belong to the year before.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 moves the count to 1970-01-01 and 3653 on to 1960-01-01. That day itself has era 4
    // and doe 131427: 584388 + 131427 - 719468 + 3653 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468 + 3653;
}

// Compares every cell haven reported with ours: numbers numerically (our cells show print
// decimals), user-missing codes as empty cells, date-times at midnight as plain dates, and the
// named date columns as day counts.
inline void expectCellsMatch(const std::vector<std::string>& names, const std::vector<std::vector<std::string>>& rows,
                             const std::vector<ExpectedCell>& expected, const std::vector<std::string>& dayColumns = {}) {
    ASSERT_FALSE(expected.empty());
    for (const ExpectedCell& e : expected) {
        SCOPED_TRACE("row " + std::to_string(e.row) + " column " + e.column + " expected '" + e.value + "'");
        std::size_t col = 0;
        while (col < names.size() && names[col] != e.column) ++col;
        ASSERT_LT(col, names.size());
        ASSERT_LE(static_cast<std::size_t>(e.row), rows.size());
        const std::string& ours = rows[static_cast<std::size_t>(e.row - 1)][col];
        std::string want = e.value == "<user-missing>" ? "" : e.value;
        const bool isDayColumn = std::find(dayColumns.begin(), dayColumns.end(), e.column) != dayColumns.end();
        if (isDayColumn && !want.empty()) want = std::to_string(stataDays(want));
        if (want.size() == 19 && want.substr(10) == " 00:00:00") want = want.substr(0, 10);
        const auto wantNumber = wholeNumber(want);
        const auto ourNumber = wholeNumber(ours);
        if (wantNumber && ourNumber) {
            // The tolerance is relative above 1 and absolute below it: 1e-12 for 0.5, 2e-6 for
            // 2,000,000.
            EXPECT_NEAR(*ourNumber, *wantNumber, 1e-12 * std::max(1.0, std::abs(*wantNumber))) << "ours: " << ours;
        } else {
            // An empty cell is not a number, so it never passes for "0".
            EXPECT_EQ(ours, want);
        }
    }
}

}  // namespace zentra::testing
