// A column an importer reads as plain numbers keeps digits instead of texts; every cell must still
// read back as the very text it was given, its numbers must be what the texts read as, and its
// profile what the texts give.

#include "core/model/column_profile.h"
#include "core/model/dataset_column.h"
#include "core/model/missing_value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

using namespace zentra;

namespace {

DatasetColumn readColumn(const std::vector<std::string>& texts) {
    DatasetColumn column;
    for (const std::string& text : texts) column.appendReading(text);
    return column;
}

DatasetColumn textColumn(const std::vector<std::string>& texts) {
    DatasetColumn column;
    for (const std::string& text : texts) column.append(text);
    return column;
}

// Every cell's text and number against the texts: numbers compared bit for bit.
void expectCellsAre(const DatasetColumn& column, const std::vector<std::string>& texts) {
    ASSERT_EQ(column.size(), texts.size());
    const auto numbers = column.numbers();
    for (std::size_t r = 0; r < texts.size(); ++r) {
        EXPECT_EQ(column.at(r), texts[r]) << "row " << r;
        const auto expected = MissingValue::numberIn(texts[r]);
        const auto held = numbers->at(r);
        EXPECT_TRUE(expected.has_value() == held.has_value() &&
                    (!held || std::memcmp(&*held, &*expected, sizeof(double)) == 0))
            << "row " << r << " \"" << texts[r] << "\"";
    }
}

}  // namespace

TEST(DatasetColumn, PlainNumbersAreKeptAsDigitsAndReadBackAsTheirTexts) {
    // Blanks, both signs, every storage width and its edges (-128 is a one-byte column's blank),
    // mixed decimals with trailing zeros, fifteen digits.
    const std::vector<std::string> texts = {
        "12", "", "-3.250", "0", "0.5", "127", "-127", "-128", "128", "32767", "-32768", "2147483648",
        "-999999999999999", "0.000000000000001", "100.10", "", "7", "99999.9999999999", "0.1", "0.2"};
    const DatasetColumn column = readColumn(texts);
    EXPECT_TRUE(column.holdsNumbers());
    expectCellsAre(column, texts);
    EXPECT_EQ(column, textColumn(texts));

    // Whole numbers only, each wider than those before it, and a blank in every width.
    const std::vector<std::string> widening = {"5", "", "127", "128", "", "-32767", "-32768", "", "2147483647",
                                               "2147483648", "", "999999999999999", "-1"};
    expectCellsAre(readColumn(widening), widening);
    EXPECT_EQ(readColumn(widening), textColumn(widening));

    // Past a thousand cells the texts come from a second block.
    std::vector<std::string> many;
    for (int i = 0; i < 2500; ++i) many.push_back(i % 7 == 0 ? "" : std::to_string(i * 37 - 20000) + ".5");
    expectCellsAre(readColumn(many), many);
}

TEST(DatasetColumn, AnyOtherTextKeepsTheColumnAsTextsWithEveryCellAsItWas) {
    // Each of these reads as a number or a missing marker but could not be written back from
    // digits: the column turns to texts where it meets one, before or after plain numbers.
    for (const std::string odd : {"-0", "-0.0", "007", "+1", ".5", "1.", " 1", "100000000000000000",
                                  "0.123456789012345678", "0.0001234567890123456789", "1,5", "x", "1.2.3", "1.5.5", "--1", "1-2", "9a", "-.5", "12345678901234567.5",
                                  // exponent forms no plain digits hold exactly: too many digits,
                                  // too small, too large, a negative zero, half-written
                                  "1e17", "1.5e-63", "1234567890123456789e0", "-0e0", "1e", "e5", "1.e3", "1e+"}) {
        const std::vector<std::string> texts = {"1", "", "2.5", odd, "3", ""};
        const DatasetColumn column = readColumn(texts);
        EXPECT_FALSE(column.holdsNumbers()) << odd;
        expectCellsAre(column, texts);
        const std::vector<std::string> first = {odd, "4", ""};
        expectCellsAre(readColumn(first), first);
        // After cells that all share their decimals, and after cells whose decimals vary.
        for (const std::vector<std::string>& after : {std::vector<std::string>{"1", "", "2", odd, "3"},
                                                      std::vector<std::string>{"1.5", "", "-2.0", odd, "3.5"},
                                                      std::vector<std::string>{"1.5", "", "-2", "7.25", odd, "3"}}) {
            const DatasetColumn uniform = readColumn(after);
            EXPECT_FALSE(uniform.holdsNumbers()) << odd;
            expectCellsAre(uniform, after);
        }
    }
}

// Short cells are read eight bytes at a time: one byte of every place in cells of one to ten
// bytes, put in turn to each neighbour of the digits, a point, a sign, a space, NUL and bytes
// past ASCII, after cells of shared decimals (none, one, four, six) and of varying decimals.
TEST(DatasetColumn, EveryByteOfAShortCellIsLookedAt) {
    const std::vector<std::vector<std::string>> heads = {
        {"7", "12", ""}, {"1.5", "-22.0", ""}, {"79.6944", "-0.1829"}, {"3.141593", ""}, {"1.5", "2", "-0.25"}};
    const std::vector<std::string> shapes = {"5", "42", "-7", "1.5", "-3.25", "0.1829", "79.6944", "-79.6944",
                                             "1234567", "12345678", "-1234567", "123456.78", "1234567.8", "0.000001",
                                             "99999999", "-9999999.9", "123456789", "1.23456789"};
    for (const std::vector<std::string>& head : heads) {
        for (const std::string& shape : shapes) {
            for (std::size_t at = 0; at < shape.size(); ++at) {
                for (const char byte : {'/', ':', '.', '-', '0', '9', ' ', 'e', '\0', '\x80', '\xff'}) {
                    std::string cell = shape;
                    cell[at] = byte;
                    std::vector<std::string> texts = head;
                    texts.push_back(cell);
                    texts.push_back(shape);
                    const DatasetColumn column = readColumn(texts);
                    SCOPED_TRACE(cell);
                    // Kept as numbers exactly where the general reading of each cell allows
                    // (a missing-value marker, such as "." or "-", is kept beside the digits).
                    const bool plain = std::all_of(texts.begin(), texts.end(), [](const std::string& t) {
                        return t.empty() || DatasetColumn::plainNumber(t) || DatasetColumn::exponentNumber(t) ||
                               MissingValue::isMissing(t);
                    });
                    EXPECT_EQ(column.holdsNumbers(), plain);
                    expectCellsAre(column, texts);
                    EXPECT_EQ(column, textColumn(texts));
                }
            }
        }
    }
}

TEST(DatasetColumn, NumbersInExponentFormStayAmongDigitsAndReadBackAsWritten) {
    // R writes 0.0009 as "9e-04" and 100000 as "1e+05"; a column of such numbers among plain
    // ones keeps its digits, each cell reading back as written and as the number it holds.
    const std::vector<std::string> texts = {"12.5", "9e-04", "", "0.0009", "1e+05", "-2.5E-3", "3", "1E5",
                                            "1.50e1", "0e0", "7.25e2", "-1e-15"};
    const DatasetColumn column = readColumn(texts);
    EXPECT_TRUE(column.holdsNumbers());
    EXPECT_EQ(column.oddCells().size(), 8u);
    expectCellsAre(column, texts);
    EXPECT_EQ(column, textColumn(texts));
    // First among the cells, past a block of a thousand, and joined after parts.
    std::vector<std::string> many = {"9e-04"};
    for (int i = 0; i < 2500; ++i) many.push_back(i % 700 == 3 ? "4e-04" : i % 9 == 0 ? "" : std::to_string(i) + ".25");
    DatasetColumn joined = readColumn(many);
    EXPECT_TRUE(joined.holdsNumbers());
    expectCellsAre(joined, many);
    joined.appendColumn(readColumn(texts));
    std::vector<std::string> all = many;
    all.insert(all.end(), texts.begin(), texts.end());
    EXPECT_TRUE(joined.holdsNumbers());
    expectCellsAre(joined, all);
    // An edit rebuilds the column from its texts; turning to texts keeps every cell.
    joined.set(1, "x");
    all[1] = "x";
    expectCellsAre(joined, all);
    DatasetColumn turned = readColumn(texts);
    turned.appendReading("n/b");
    std::vector<std::string> withText = texts;
    withText.push_back("n/b");
    EXPECT_FALSE(turned.holdsNumbers());
    expectCellsAre(turned, withText);
    // Small doubles as R writes them, to fifteen significant digits: nineteen decimals below
    // 10^-4, twenty below 10^-5, past twenty-two (10^-22 is the last power of ten a double
    // holds exactly) below 10^-8, up to sixty-three in all. One more decimal than that, or an
    // eighteenth digit, and the column holds texts, every cell as written.
    const std::vector<std::string> small = {"37.4709237851534", "9.68208007563476e-05", "-0.000272863372316579",
                                            "-6.26212533240653e-05", "1e-19", "", "1.5e-18", "44.6719897290518",
                                            "5.73997385799885e-06", "-8.37957486510277e-07", "1.23456789012345e-08",
                                            "1e-22", "-2.5e-21", "7.4538357076679e-10", "-7.97723424484208e-09",
                                            "1e-40", "9.99999999999999e-49", "1.23456789012345e-49", "2.2250738585072e-48"};
    EXPECT_TRUE(readColumn(small).holdsNumbers());
    expectCellsAre(readColumn(small), small);
    const auto numbers = readColumn(small).numbers();
    for (std::size_t r = 0; r < small.size(); ++r) {
        if (small[r].empty()) continue;
        EXPECT_EQ(numbers->values[r], std::strtod(small[r].c_str(), nullptr)) << small[r];
    }
    for (const char* past : {"1.5e-63", "1e-64", "1.23456789012345e-50", "9.68208007563476123e-05"}) {
        std::vector<std::string> turning = small;
        turning.push_back(past);
        EXPECT_FALSE(readColumn(turning).holdsNumbers()) << past;
        expectCellsAre(readColumn(turning), turning);
    }
    // Past a few in every 256 cells the texts are kept as texts.
    std::vector<std::string> exponents;
    for (int i = 1; i <= 40; ++i) exponents.push_back(std::to_string(i) + "e-04");
    EXPECT_FALSE(readColumn(exponents).holdsNumbers());
    expectCellsAre(readColumn(exponents), exponents);
}

TEST(DatasetColumn, DoublesOfSeventeenDigitsStayAmongDigitsAndReadAsTheirTexts) {
    // The shortest text that reads back as a double takes up to seventeen digits, as Python and
    // pandas write every double ("0.32383276483316237"): digits past 2^53, which no double
    // holds, each cell reading as strtod reads its text. Among them numbers halfway between two
    // doubles (2^53 + 1 rounds to even), fractions that read as a whole double, fractions below
    // 10^-4 written plainly and in exponent form, and a number scaled past 10^-27.
    std::vector<std::string> texts = {"9007199254740993", "9007199254740995", "-9007199254740993", "99999999999999999",
                                      "-12345678901234567", "0.99999999999999999", "2.9999999999999999",
                                      "0.057998924774706806", "0.00012345678901234567", "1.2345678901234567e-05", "",
                                      "12345678901234567e-30", "-0.1", "42"};
    // Random doubles from 10^-4 to 10^15, written shortest and plainly, as Python writes them.
    std::mt19937_64 random(20261217);
    for (int i = 0; i < 3000; ++i) {
        const double x = (1 + std::ldexp(static_cast<double>(random() >> 11), -53)) *
                         std::pow(10.0, static_cast<double>(random() % 20) - 4) * (i % 3 == 0 ? -1 : 1);
        char cell[40];
        texts.emplace_back(cell, std::to_chars(cell, cell + sizeof cell, x, std::chars_format::fixed).ptr);
    }
    const DatasetColumn column = readColumn(texts);
    EXPECT_TRUE(column.holdsNumbers());
    expectCellsAre(column, texts);
    EXPECT_EQ(column, textColumn(texts));
    const auto numbers = column.numbers();
    for (std::size_t r = 0; r < texts.size(); ++r) {
        if (texts[r].empty()) continue;
        EXPECT_EQ(numbers->values[r], std::strtod(texts[r].c_str(), nullptr)) << texts[r];
    }
    EXPECT_EQ(numbers->values[0], 9007199254740992.0);
    EXPECT_EQ(numbers->values[5], 1.0);

    // The number of any digits below 10^17 and any decimals is the text's reading: both sides
    // of 2^53, every count of decimals up to forty.
    for (int i = 0; i < 200'000; ++i) {
        const auto magnitude = static_cast<std::int64_t>(random() % (i % 4 == 0 ? 1'000'000'000'000'000ULL
                                                                                : 100'000'000'000'000'000ULL));
        const std::int64_t digits = i % 2 ? -magnitude : magnitude;
        const auto decimals = static_cast<unsigned>(i % 41);
        const std::string text = std::to_string(digits) + "e-" + std::to_string(decimals);
        ASSERT_EQ(DatasetColumn::plainValue(digits, decimals), std::strtod(text.c_str(), nullptr)) << text;
    }
}

TEST(DatasetColumn, MissingMarkersStayAmongDigitsAndReadBackAsWritten) {
    // Every marker, in any case and with spaces around ("  " trims to the blank marker); the
    // texts beside them that are no marker ("Inf", "n.a", "NA1") still turn the column to texts,
    // and "-99" is a number.
    const std::vector<std::string> markers = {"NA",  "n/a",   "N/A",     ".",       "-",           "--",
                                              "NaN", " NA",   "null ",   "#N/A",    "nil",         "n.a.",
                                              "BLANK", "missing", "  ",  "No Response", "not answered",
                                              "Not Applicable", "not available"};
    std::vector<std::string> marked;
    for (std::size_t i = 0; i < 1000; ++i) {
        marked.push_back(i % 50 == 7 ? markers[i / 50 % markers.size()] : i % 11 == 0 ? "" : i == 100 ? "-99" : std::to_string(i % 9));
    }
    for (const auto& texts : {marked, std::vector<std::string>{"NA", "1.5", "-2", "", "n/a", "12.25"}}) {
        const DatasetColumn column = readColumn(texts);
        EXPECT_TRUE(column.holdsNumbers()) << texts.size();
        expectCellsAre(column, texts);
        EXPECT_EQ(column, textColumn(texts));
    }
    for (const std::string other : {"Inf", "n.a", "NA1", "N A", "nana", "x"}) {
        const std::vector<std::string> texts = {"1", "NA", other, "2"};
        EXPECT_FALSE(readColumn(texts).holdsNumbers()) << other;
        expectCellsAre(readColumn(texts), texts);
    }

    // Joined, copied, edited and turned to texts, every cell stays as written.
    std::vector<std::string> many;
    for (int i = 0; i < 3000; ++i) many.push_back(i % 47 == 3 ? "NA" : i % 13 == 0 ? "" : std::to_string(i % 90) + ".5");
    DatasetColumn joined = readColumn(many);
    ASSERT_TRUE(joined.holdsNumbers());
    joined.appendColumn(readColumn(marked));
    std::vector<std::string> all = many;
    all.insert(all.end(), marked.begin(), marked.end());
    EXPECT_TRUE(joined.holdsNumbers());
    expectCellsAre(joined, all);
    const DatasetColumn copy = joined;
    EXPECT_EQ(copy, joined);
    EXPECT_EQ(copy, textColumn(all));
    DatasetColumn edited = joined;
    edited.set(4, "7");
    edited.insertBlanks(2, 2);
    edited.erase(100, 3);
    std::vector<std::string> editedTexts = all;
    editedTexts[4] = "7";
    editedTexts.insert(editedTexts.begin() + 2, 2, "");
    editedTexts.erase(editedTexts.begin() + 100, editedTexts.begin() + 103);
    expectCellsAre(edited, editedTexts);
    joined.appendReading("x");
    all.push_back("x");
    EXPECT_FALSE(joined.holdsNumbers());
    expectCellsAre(joined, all);
}

TEST(DatasetColumn, AColumnWithMarkersHoldsNoMoreThanItsTexts) {
    // Columns of several widths and decimals, a marker every `every` cells: kept as numbers or
    // not, what the column holds is never more than its cells would take as texts (their bytes
    // and a four-byte end each), and the sparse ones keep their numbers.
    struct Case {
        const char* name;
        int every;
        std::string (*number)(int);
        bool kept;
    };
    const Case cases[] = {
        {"codes, 1 in 50", 50, [](int i) { return std::to_string(1 + i % 6); }, true},
        {"codes, 1 in 20", 20, [](int i) { return std::to_string(1 + i % 6); }, true},
        {"codes, 1 in 8", 8, [](int i) { return std::to_string(1 + i % 6); }, false},
        {"codes, every one", 1, [](int i) { return std::to_string(1 + i % 6); }, false},
        {"scores, 1 in 20", 20, [](int i) { return std::to_string(i % 100'000) + "." + std::to_string(i % 10); }, true},
        {"own decimals, 1 in 30", 30, [](int i) { return i % 2 ? std::to_string(i) : std::to_string(i) + ".25"; }, true},
        {"large, 1 in 3", 3, [](int i) { return std::to_string(3'000'000'000LL + i); }, false},
        {"large, 1 in 20", 20, [](int i) { return std::to_string(3'000'000'000LL + i); }, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> texts;
        std::size_t asTexts = 0;
        for (int i = 0; i < 20'000; ++i) {
            texts.push_back(i % c.every == c.every / 2 ? "NA" : c.number(i));
            asTexts += texts.back().size() + 4;
        }
        const DatasetColumn column = readColumn(texts);
        EXPECT_EQ(column.holdsNumbers(), c.kept) << c.name;
        expectCellsAre(column, texts);
        if (!column.holdsNumbers()) continue;
        std::size_t width = 0;
        column.visitDigits([&](const auto* digits, auto) { width = sizeof *digits; });
        const std::size_t held = column.size() * (width + (column.sharesDecimals() ? 0 : 1)) +
                                 column.oddCells().capacity() * sizeof(DatasetColumn::OddCell);
        EXPECT_LE(held, asTexts) << c.name;
    }
}

TEST(DatasetColumn, EditsAndJoinsOfNumberColumnsMatchThoseOfTexts) {
    const std::vector<std::string> texts = {"1", "", "2.5", "-40000", "3"};
    DatasetColumn numeric = readColumn(texts);
    DatasetColumn text = textColumn(texts);
    const auto same = [&](const char* step) {
        ASSERT_EQ(numeric.size(), text.size()) << step;
        for (std::size_t r = 0; r < text.size(); ++r) EXPECT_EQ(numeric.at(r), text.at(r)) << step << " row " << r;
        EXPECT_EQ(numeric, text) << step;
    };
    const auto held = numeric.numbers();
    numeric.set(1, "2.75");
    text.set(1, "2.75");
    same("set a number");
    EXPECT_TRUE(numeric.holdsNumbers());
    EXPECT_FALSE(held->at(1).has_value()) << "numbers handed out earlier stay as they were";
    EXPECT_EQ(numeric.numbers()->at(1), 2.75);
    numeric.set(0, "");
    text.set(0, "");
    same("blank a cell");
    numeric.insertBlanks(2, 2);
    text.insertBlanks(2, 2);
    same("insert blanks");
    numeric.erase(1, 3);
    text.erase(1, 3);
    same("erase");
    // Parts read side by side are joined: other decimals and wider digits.
    const std::vector<std::string> part = {"100000.125", "", "-7"};
    numeric.appendColumn(readColumn(part));
    text.appendColumn(textColumn(part));
    same("join");
    EXPECT_TRUE(numeric.holdsNumbers());
    numeric.set(0, "n/a");
    text.set(0, "n/a");
    same("set a text");
    EXPECT_FALSE(numeric.holdsNumbers());
}

// Columns of an importer's size, reserved as it reserves them: past a few tens of kilobytes their
// pages are made a stretch ahead of the writes, through widening, a copy, a move and a join;
// every cell still reads back as written.
TEST(DatasetColumn, LargeColumnsReadBackAsWrittenWhileTheirPagesAreMadeAhead) {
    constexpr std::size_t kCells = 120'000;
    std::vector<std::string> numbers, texts;
    for (std::size_t i = 0; i < kCells; ++i) {
        // One byte of digits at first, four from row 30,000, eight from row 90,000; blanks between.
        const std::int64_t value = i < 30'000 ? static_cast<std::int64_t>(i % 100)
                                   : i < 90'000 ? static_cast<std::int64_t>(i) * 1000
                                                : static_cast<std::int64_t>(i) * 1'000'000'007LL;
        numbers.push_back(i % 11 == 0 ? std::string() : std::to_string(value));
        texts.push_back("answer " + std::to_string(i));
    }
    DatasetColumn numeric, text;
    numeric.reserve(kCells, 0);
    text.reserve(kCells, 0);
    for (std::size_t i = 0; i < kCells; ++i) {
        numeric.appendReading(numbers[i]);
        text.appendReading(texts[i]);
        if (i == kCells / 2) {
            DatasetColumn copy = numeric;
            numeric = std::move(copy);
        }
    }
    EXPECT_TRUE(numeric.holdsNumbers());
    expectCellsAre(numeric, numbers);
    for (std::size_t i = 0; i < kCells; i += 997) EXPECT_EQ(text.at(i), texts[i]);
    EXPECT_EQ(text.at(kCells - 1), texts.back());

    DatasetColumn joined;
    joined.reserve(2 * kCells, 0);
    joined.appendColumn(numeric);
    joined.appendColumn(numeric);
    ASSERT_EQ(joined.size(), 2 * kCells);
    for (std::size_t i = 0; i < kCells; i += 101) {
        EXPECT_EQ(joined.at(i), numbers[i]);
        EXPECT_EQ(joined.at(kCells + i), numbers[i]);
    }
}

namespace {

// Columns of plain numbers of every shape a profile treats apart.
std::vector<std::vector<std::string>> numberColumns() {
    std::vector<std::vector<std::string>> columns = {
        {"1", "2", "", "5", "3", "3", "", "1"},                       // codes with blanks
        {"1.5", "2", "2.50", "-3", "-3.0", "0.25", "", "2"},        // decimals that differ
        {"", ""},                                                    // all blank
        {"0.0009", "0.0120", "", "-0.0100", "0.1270"},              // more decimals than one byte's digits
    };
    // One-byte whole numbers of both signs and every length, past 64 cells, blanks between.
    std::vector<std::string> bytes;
    for (int i = 0; i < 300; ++i) bytes.push_back(i % 13 == 5 ? "" : std::to_string((i * 37) % 255 - 127));
    columns.push_back(bytes);
    // Digits far apart, so that their texts are counted by sorting rather than on a bitmap.
    std::vector<std::string> spread;
    for (std::int64_t i = 0; i < 3000; ++i) spread.push_back(std::to_string((i * 7919) % 2000 * 499'999'999'999LL - i));
    columns.push_back(spread);
    // Numbers as R writes them, the decimals varying from cell to cell (12 for 12.0), among
    // them one number written three ways, which are three texts.
    std::vector<std::string> written = {"12", "12.0", "12.00", "-12"};
    for (int i = 0; i < 700; ++i) {
        const int cents = (i * 7919) % 100000 - 50000;
        const int magnitude = cents < 0 ? -cents : cents;
        std::string text = (cents < 0 ? "-" : "") + std::to_string(magnitude / 100) + "." +
                           std::to_string(magnitude % 100 / 10) + std::to_string(magnitude % 10);
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
        written.push_back(i % 50 == 7 || text == "-0" ? "" : text);
    }
    columns.push_back(written);
    // Decimals that vary and digits far apart: counted by sorting.
    std::vector<std::string> spreadDecimals;
    for (std::int64_t i = 0; i < 3000; ++i) {
        spreadDecimals.push_back(std::to_string((i * 7919) % 2000 * 4'999'999'999LL - i) + (i % 3 == 0 ? ".5" : ""));
    }
    columns.push_back(spreadDecimals);
    // Numbers in exponent form among plain ones: the same number written both ways is two
    // texts, two exponent forms differing in case one; among one-byte whole numbers too.
    columns.push_back({"0.0009", "9e-04", "", "9E-04", "1e+05", "12.5", "3", "-2.5e-3", "9e-04"});
    std::vector<std::string> codes;
    for (int i = 0; i < 300; ++i) codes.push_back(i % 97 == 5 ? "1e1" : i % 13 == 5 ? "" : std::to_string(i % 11));
    columns.push_back(codes);
    columns.push_back({"1e-4", "2e-4"});
    // Missing-value markers among the numbers count as their own markers, not as blanks, and
    // add no characters, distinct texts or samples: among one-byte codes (past 64 cells), among
    // decimals that differ, beside numbers in exponent form, and first of all.
    std::vector<std::string> markedCodes;
    const char* markers[] = {"NA", "n/a", " N/A ", ".", "-", "NaN", "null", "  ", "Not Applicable"};
    for (int i = 0; i < 3000; ++i) markedCodes.push_back(i % 31 == 2 ? markers[i % 9] : i % 13 == 5 ? "" : std::to_string(i % 7));
    columns.push_back(markedCodes);
    std::vector<std::string> markedDecimals;
    for (int i = 0; i < 3000; ++i) markedDecimals.push_back(i % 23 == 2 ? markers[i % 9] : std::to_string(i * 37 % 5000) + (i % 3 ? ".5" : ""));
    columns.push_back(markedDecimals);
    columns.push_back({"NA", "0.0009", "9e-04", "", "NA", "9E-04", "n/a", "1e+05", "-"});
    columns.push_back({"NA", "NA", "n/a"});
    // Magnitudes on either side of each power of ten, both signs, among blanks and markers, for
    // digits of one, two, four and eight bytes and 0 to 15 decimals: the text's length turns
    // there.
    const auto plainText = [](std::int64_t digits, int decimals) {
        std::string text = std::to_string(digits < 0 ? -digits : digits);
        if (decimals > 0) {
            if (text.size() <= static_cast<std::size_t>(decimals)) text.insert(0, decimals + 1 - text.size(), '0');
            text.insert(text.size() - static_cast<std::size_t>(decimals), ".");
        }
        return (digits < 0 ? "-" : "") + text;
    };
    for (const auto& [largest, decimals] : std::vector<std::pair<std::int64_t, int>>{
             {100, 1}, {100, 2}, {10'000, 0}, {10'000, 3}, {1'000'000'000, 0}, {1'000'000'000, 4},
             {100'000'000'000'000, 0}, {100'000'000'000'000, 15}, {100'000'000'000'000, 2}}) {
        std::vector<std::string> edges;
        for (std::int64_t ten = 1; ten <= largest; ten *= 10) {
            for (const std::int64_t digits : {ten - 1, ten, -ten, 1 - ten}) edges.push_back(plainText(digits, decimals));
            edges.push_back(ten % 1000 == 1 ? "NA" : "");
        }
        columns.push_back(edges);
    }
    for (const std::int64_t largest : {100LL, 10'000LL, 1'000'000'000LL, 100'000'000'000'000LL}) {
        std::vector<std::string> edges;
        int decimals = 0;
        for (std::int64_t ten = 1; ten <= largest; ten *= 10) {
            for (const std::int64_t digits : {ten - 1, ten, -ten, 1 - ten}) edges.push_back(plainText(digits, decimals++ % 4));
            edges.push_back(ten % 1000 == 1 ? "NA" : "");
        }
        columns.push_back(edges);
    }
    // Stretches of rows that differ: one-digit numbers, thousands of blanks, then numbers of
    // every length and both signs; the decimals shared, and varying.
    std::vector<std::string> shared, varying;
    for (int i = 0; i < 12'001; ++i) {
        const std::int64_t ten = 1;
        std::int64_t digits = i % 10;
        for (int k = 0; k < i % 9; ++k) digits = digits * 10 + 9 * (k % 2);
        if (i % 3 == 1) digits = -digits;
        const bool blank = (i >= 4096 && i < 8192) || i % 64 == 63 || i == 12'000;
        shared.push_back(blank ? "" : i < 4096 ? plainText(i % 10, 2) : plainText(digits + ten * (i % 2), 2));
        varying.push_back(blank ? "" : i < 2048 ? plainText(i % 10 * (i % 7 ? 1 : 10), i % 7 ? 0 : 1) : plainText(digits, i % 5));
    }
    columns.push_back(shared);
    columns.push_back(varying);
    // Twenty thousand numbers over a span of 1.2 million digits, whose distinct texts are
    // counted on a bitmap a bit a digit; the same with decimals that vary.
    std::vector<std::string> wide, wideVarying;
    for (int i = 0; i < 20'000; ++i) {
        wide.push_back(std::to_string(static_cast<std::int64_t>(i) * 7919 % 20'000 * 61 - 600'000));
        wideVarying.push_back(plainText(static_cast<std::int64_t>(i) * 7919 % 20'000 * 61 + i % 3, i % 3));
    }
    columns.push_back(wide);
    columns.push_back(wideVarying);
    return columns;
}

// Every figure of two profiles of the same cells, the numbers' bit for bit.
void expectSameProfile(ColumnProfile& a, ColumnProfile& b, const std::string& label) {
    EXPECT_EQ(a.takeMissingBits(), b.takeMissingBits()) << label;
    EXPECT_EQ(a.uniqueCount(), b.uniqueCount()) << label;
    EXPECT_EQ(a.missingCount(), b.missingCount()) << label;
    EXPECT_EQ(a.numericCount(), b.numericCount()) << label;
    EXPECT_EQ(a.observedMissingMarkers(), b.observedMissingMarkers()) << label;
    EXPECT_EQ(a.sampleValues(), b.sampleValues()) << label;
    EXPECT_EQ(a.allNumbersWhole(), b.allNumbersWhole()) << label;
    EXPECT_EQ(a.looksLikeLongText(), b.looksLikeLongText()) << label;
    const auto rangeA = a.numberRange();
    const auto rangeB = b.numberRange();
    ASSERT_EQ(rangeA.has_value(), rangeB.has_value()) << label;
    if (rangeA) {
        EXPECT_EQ(rangeA->minimum, rangeB->minimum) << label;
        EXPECT_EQ(rangeA->maximum, rangeB->maximum) << label;
    }
    const auto summaryA = a.numericSummary();
    const auto summaryB = b.numericSummary();
    ASSERT_EQ(summaryA.has_value(), summaryB.has_value()) << label;
    if (summaryA) {
        EXPECT_EQ(summaryA->minimum, summaryB->minimum) << label;
        EXPECT_EQ(summaryA->maximum, summaryB->maximum) << label;
        EXPECT_EQ(summaryA->mean, summaryB->mean) << label;
    }
    a.finish();
    b.finish();
    EXPECT_EQ(a.uniqueCount(), b.uniqueCount()) << label;
}

}  // namespace

TEST(DatasetColumn, TheProfileOfANumberColumnIsThatOfItsTexts) {
    for (const auto& texts : numberColumns()) {
        const DatasetColumn numeric = readColumn(texts);
        ASSERT_TRUE(numeric.holdsNumbers()) << texts.front() << " ... " << texts.back() << " (" << texts.size() << " cells)";
        ColumnProfile fromNumbers(CellSource{.stored = &numeric});
        fromNumbers.keepCellResults(texts.size(), nullptr, false);
        fromNumbers.addNumberCells(numeric);
        ColumnProfile fromTexts(CellSource{.column = &texts});
        fromTexts.keepCellResults(texts.size(), nullptr, false);
        for (std::size_t r = 0; r < texts.size(); ++r) fromTexts.add(texts[r], static_cast<std::uint32_t>(r));
        expectSameProfile(fromNumbers, fromTexts, texts.front() + " ... (" + std::to_string(texts.size()) + " cells)");
    }
}

// The characters of a column's numbers show only where they tip the average length of its
// cells to 45: texts of 89 characters and one shorter are added after the numbers, so that the
// average is exactly 45 with the numbers' characters counted right, and below with one fewer.
TEST(DatasetColumn, NumbersTalliedCountTheCharactersOfTheirTexts) {
    for (const auto& texts : numberColumns()) {
        // Characters and cells of the texts that are not missing, as written.
        ColumnProfile reference(CellSource{.column = &texts});
        reference.keepCellResults(texts.size(), nullptr, false);
        for (std::size_t r = 0; r < texts.size(); ++r) reference.add(texts[r], static_cast<std::uint32_t>(r));
        const std::vector<std::uint64_t> missing = reference.takeMissingBits();
        std::int64_t characters = 0;
        for (std::size_t r = 0; r < texts.size(); ++r) {
            if (!(missing[r / 64] >> (r % 64) & 1)) characters += static_cast<std::int64_t>(texts[r].size());
        }
        const std::int64_t present = reference.nonMissingCount();
        // 89 * longTexts + lastLength + characters == 45 * (longTexts + 1 + present).
        const std::int64_t longTexts = (45 * (present + 1) - characters - 2) / 44;
        const std::int64_t lastLength = 45 * (present + 1) - characters - 44 * longTexts;
        ASSERT_TRUE(lastLength >= 2 && lastLength <= 45);
        for (const std::size_t parts : {1, 3}) {
            for (const std::int64_t last : {lastLength - 1, lastLength}) {
                std::vector<std::string> cells = texts;
                for (std::int64_t k = 0; k < longTexts; ++k) cells.push_back(std::string(89, 'x'));
                cells.push_back(std::string(static_cast<std::size_t>(last), 'y'));
                // Tallied a block of 97 rows at a time in parts, or taken whole.
                DatasetColumn joined;
                NumberTally tally;
                for (std::size_t k = 0; k < parts; ++k) {
                    DatasetColumn part;
                    NumberTally partTally(k == 0);
                    for (std::size_t r = texts.size() * k / parts; r < texts.size() * (k + 1) / parts; ++r) {
                        part.appendReading(texts[r]);
                        if (part.size() % 97 == 0) partTally.add(part, part.size());
                    }
                    if (part.size() == 0) continue;
                    partTally.add(part, part.size());
                    joined.appendColumn(part);
                    tally.join(std::move(partTally), joined, part.size());
                }
                tally.add(joined, joined.size());
                ColumnProfile profile(CellSource{.column = &cells});
                if (parts == 1) {
                    profile.addNumberCells(joined);
                } else {
                    profile.addNumberCells(joined, tally);
                }
                for (std::size_t r = texts.size(); r < cells.size(); ++r) profile.add(cells[r], static_cast<std::uint32_t>(r));
                EXPECT_EQ(profile.looksLikeLongText(), last == lastLength)
                    << texts.front() << " ... " << texts.back() << " (" << texts.size() << " cells) in " << parts << " parts";
            }
        }
    }
}

TEST(DatasetColumn, NumbersTalliedAsTheyAreReadProfileAsTheWholeColumnDoes) {
    std::vector<std::vector<std::string>> columns = numberColumns();
    // Fractions whose sum depends on its order: summed in parts and added up, the mean differs.
    std::vector<std::string> fractions;
    for (int i = 0; i < 3000; ++i) fractions.push_back(std::to_string((i * 7919) % 100000 * 13 % 9973) + "." + std::to_string(1000 + i * 37 % 9000));
    columns.push_back(fractions);
    // Columns that change shape part way: one-byte codes that widen, take decimals, or meet a
    // number in exponent form; blanks before the first decimals.
    std::vector<std::string> widening, gainingDecimals, meetingOdd, blanksFirst;
    for (int i = 0; i < 900; ++i) {
        widening.push_back(i % 9 == 4 ? "" : std::to_string(i < 500 ? i % 5 + 1 : i * 97 - 30000));
        gainingDecimals.push_back(std::to_string(i % 7) + (i > 620 && i % 3 == 0 ? ".25" : ""));
        meetingOdd.push_back(i == 700 ? "1e5" : i % 11 == 3 ? "" : std::to_string(i % 4));
        blanksFirst.push_back(i < 300 ? "" : "0." + std::to_string(i % 10));
    }
    for (auto* texts : {&widening, &gainingDecimals, &meetingOdd, &blanksFirst}) columns.push_back(*texts);
    for (const auto& texts : columns) {
        for (const std::size_t parts : {1, 2, 5}) {
            for (const std::size_t block : {1, 64, 333, 100000}) {
                // Read as an import reads parts side by side: each part's rows tallied a block
                // at a time, only the first part summing as it goes, joined in row order.
                DatasetColumn joined;
                NumberTally tally;
                bool numeric = true;
                for (std::size_t k = 0; k < parts; ++k) {
                    DatasetColumn part;
                    NumberTally partTally(k == 0);
                    for (std::size_t r = texts.size() * k / parts; r < texts.size() * (k + 1) / parts; ++r) {
                        part.appendReading(texts[r]);
                        if (part.size() % block == 0) partTally.add(part, part.size());
                    }
                    if (part.size() == 0) continue;  // an import's part of no rows has no columns
                    partTally.add(part, part.size());
                    numeric = numeric && part.holdsNumbers();
                    joined.appendColumn(part);
                    tally.join(std::move(partTally), joined, part.size());
                }
                ASSERT_TRUE(numeric && joined.holdsNumbers()) << texts.back() << " in " << parts;
                tally.add(joined, joined.size());  // what the parts left to the profile, where they did
                ColumnProfile fromTally(CellSource{.stored = &joined});
                fromTally.keepCellResults(texts.size(), nullptr, false);
                fromTally.addNumberCells(joined, tally);
                ColumnProfile whole(CellSource{.stored = &joined});
                whole.keepCellResults(texts.size(), nullptr, false);
                whole.addNumberCells(joined);
                expectSameProfile(fromTally, whole,
                                  texts.back() + " ... in " + std::to_string(parts) + " parts, blocks of " +
                                      std::to_string(block));
            }
        }
    }
}

TEST(DatasetColumn, TheProfileOfATextColumnTakenWholeIsThatOfItsCellsOneByOne) {
    // Coded texts met again and again, among missing-value markers, numbers, texts of more than
    // sixteen bytes and of more than 89 characters, letters past ASCII and upper case, cells
    // repeated before and after the first four non-missing ones.
    const std::vector<std::string> towns = {"M\xC3\xA1laga", "Troms\xC3\xB8", "Z\xC3\xBCrich", "Logro\xC3\xB1o",
                                            "Gen\xC3\xA8ve", "G\xC3\xB6teborg", "Bra\xC3\xA7o"};
    const std::vector<std::string> odd = {"NA", "", " n/a ", "12", "3.5", "GENEVA", "a text of well over sixteen bytes",
                                          std::string(95, 'x'), "e\xCC\x81t\xC3\xA9", "-"};
    std::vector<std::vector<std::string>> columns;
    std::vector<std::string> coded, markersFirst, shortTexts;
    for (int i = 0; i < 5000; ++i) {
        coded.push_back(i % 13 == 5 ? odd[static_cast<std::size_t>(i / 13) % odd.size()] : towns[static_cast<std::size_t>(i * 7 % 11) % towns.size()]);
        markersFirst.push_back(i < 40 ? (i % 2 ? "NA" : "") : i % 3 ? "male" : "female");
        shortTexts.push_back(i % 2 ? "g" + std::to_string(i % 20) : "x");
    }
    columns.push_back(coded);
    columns.push_back(markersFirst);
    columns.push_back(shortTexts);
    columns.push_back({"a", "a", "a"});
    columns.push_back(odd);
    // Texts of 88 characters beside one of 16 met again: 52 characters a cell on average, and 44
    // should the repeated one's characters go uncounted, the side of 45 that makes long text.
    std::vector<std::string> nearlyLong;
    for (int i = 0; i < 400; ++i) nearlyLong.push_back(i % 2 ? "sixteen bytes ok" : std::to_string(1000 + i) + std::string(84, 'w'));
    columns.push_back(nearlyLong);
    for (const auto& texts : columns) {
        DatasetColumn stored;
        for (const std::string& text : texts) stored.append(text);
        ASSERT_FALSE(stored.holdsNumbers());
        ColumnProfile whole(CellSource{.stored = &stored});
        whole.keepCellResults(texts.size(), nullptr, false);
        whole.addTextCells(stored, texts.size());
        ColumnProfile oneByOne(CellSource{.column = &texts});
        oneByOne.keepCellResults(texts.size(), nullptr, false);
        for (std::size_t r = 0; r < texts.size(); ++r) oneByOne.add(texts[r], static_cast<std::uint32_t>(r));
        EXPECT_EQ(whole.cellCount(), oneByOne.cellCount());
        EXPECT_EQ(whole.nonMissingCount(), oneByOne.nonMissingCount());
        expectSameProfile(whole, oneByOne, texts.front() + " ... (" + std::to_string(texts.size()) + " cells)");
    }
}

// Numbers whose decimals vary from cell to cell, tallied as an import reads them (a stretch of
// rows at a time, in parts side by side joined in row order), profile as their texts do.
TEST(DatasetColumn, NumbersOfVaryingDecimalsTalliedAsReadProfileAsTheirTexts) {
    std::vector<std::vector<std::string>> columns;
    // Whole numbers and one to fifteen decimals, both signs, blanks and markers between, and a
    // few numbers in exponent form; digits of every width (the fractions below 10^-4 hold
    // one-byte digits, the fifteen- and seventeen-digit numbers eight-byte ones).
    std::vector<std::string> mixed;
    const char* markers[] = {"NA", "", "n/a", ".", "-"};
    for (int i = 0; i < 5000; ++i) {
        const int decimals = (i * 7) % 16;
        std::string digits = std::to_string((static_cast<std::int64_t>(i) * 104729) % 1'000'000'007);
        if (i % 5 == 1) digits = std::to_string(i % 100);
        if (i % 9 == 4) digits = std::to_string(123456789012345LL - i);  // fifteen digits
        if (i % 13 == 6) digits = std::to_string(12345678901234567LL - i);  // seventeen, past 2^53
        std::string text = digits;
        if (decimals > 0) {
            if (text.size() <= static_cast<std::size_t>(decimals)) text.insert(0, decimals + 1 - text.size(), '0');
            text.insert(text.size() - decimals, ".");
        }
        if (i % 3 == 2) text = "-" + text;
        if (text.find('.') != std::string::npos && text.back() == '0') text = text.substr(0, text.size() - 1) + "5";
        if (i % 151 == 13) text = markers[i % 5];
        if (i % 701 == 100) text = i % 2 ? "1.5e-07" : "-2.25E+04";
        // Eighteen decimals, and nineteen in exponent form, as R writes doubles near zero.
        if (i % 997 == 500) text = i % 2 ? "-9.68208007563476e-05" : "0.000272863372316579";
        mixed.push_back(text);
    }
    columns.push_back(mixed);
    // As R writes its numbers: two decimals at most, trailing zeros dropped, a one-byte
    // number first so that the digits widen as the column goes on.
    std::vector<std::string> written = {"1", "", "NA"};
    for (int i = 0; i < 3000; ++i) {
        std::string text = std::to_string((i * 7919) % 99991 - 40000);
        text.insert(text.size() - (text.size() > 3 ? 2 : 0), text.size() > 3 ? "." : "");
        while (text.find('.') != std::string::npos && (text.back() == '0' || text.back() == '.')) text.pop_back();
        written.push_back(i % 301 == 3 ? "NA" : i % 23 == 5 ? "" : text);
    }
    columns.push_back(written);
    // Eighteen-digit numbers among numbers of varying decimals, and a column whose numbers
    // turn to texts part way.
    std::vector<std::string> long18 = written;
    long18[1500] = "123456789012345678";
    long18[2900] = "-0.12345678901234567";
    columns.push_back(long18);
    std::vector<std::string> turning = written;
    turning[2000] = "about 12";
    columns.push_back(turning);
    // Whole numbers written with and without decimals: every number whole.
    std::vector<std::string> whole;
    for (int i = 0; i < 2000; ++i) whole.push_back(std::to_string(i % 300 - 100) + (i % 4 == 1 ? ".0" : i % 4 == 2 ? ".000" : ""));
    columns.push_back(whole);

    // A few cells whose figures are worked by hand: the least number among the most decimals,
    // the greatest a whole one; (12 - 0.5 + 3.25 + 0.0001 - 7.1255) / 5 = 1.52492.
    {
        const std::vector<std::string> few = {"12", "-0.5", "3.25", "", "NA", "1e-04", "-7.1255"};
        DatasetColumn column;
        NumberTally tally;
        for (const std::string& text : few) {
            column.appendReading(text);
            if (column.size() % 3 == 0) tally.add(column, column.size());
        }
        tally.add(column, column.size());
        ASSERT_TRUE(column.holdsNumbers() && !column.sharesDecimals());
        ColumnProfile profile(CellSource{.stored = &column});
        profile.addNumberCells(column, tally);
        EXPECT_EQ(profile.numericCount(), 5);
        EXPECT_EQ(profile.missingCount(), 2);
        EXPECT_EQ(profile.uniqueCount(), 5);
        EXPECT_FALSE(profile.allNumbersWhole());
        ASSERT_TRUE(profile.numericSummary().has_value());
        EXPECT_EQ(profile.numericSummary()->minimum, -7.1255);
        EXPECT_EQ(profile.numericSummary()->maximum, 12.0);
        EXPECT_DOUBLE_EQ(profile.numericSummary()->mean, 1.52492);
        EXPECT_EQ(profile.sampleValues(), (std::vector<std::string>{"12", "-0.5", "3.25", "1e-04"}));
    }
    for (const auto& texts : columns) {
        for (const std::size_t parts : {1, 3}) {
            for (const std::size_t block : {1, 97, 100000}) {
                const std::string label =
                    texts[1500] + " ... in " + std::to_string(parts) + " parts, blocks of " + std::to_string(block);
                // As an import keeps its tallies: dropped once a column holds texts.
                DatasetColumn joined;
                std::optional<NumberTally> tally(std::in_place);
                for (std::size_t k = 0; k < parts; ++k) {
                    DatasetColumn part;
                    std::optional<NumberTally> partTally(std::in_place, k == 0);
                    const auto tallyPart = [&] {
                        if (partTally && !part.holdsNumbers()) partTally.reset();
                        if (partTally) partTally->add(part, part.size());
                    };
                    for (std::size_t r = texts.size() * k / parts; r < texts.size() * (k + 1) / parts; ++r) {
                        part.appendReading(texts[r]);
                        if (part.size() % block == 0) tallyPart();
                    }
                    tallyPart();
                    const std::size_t partRows = part.size();
                    joined.appendColumn(part);
                    if (tally && partTally && joined.holdsNumbers()) {
                        tally->join(std::move(*partTally), joined, partRows);
                    } else {
                        tally.reset();
                    }
                }
                ASSERT_EQ(joined.size(), texts.size()) << label;
                ColumnProfile fromRead(CellSource{.stored = &joined});
                fromRead.keepCellResults(texts.size(), nullptr, false);
                if (tally && joined.holdsNumbers()) {
                    EXPECT_FALSE(joined.sharesDecimals()) << label;
                    tally->add(joined, joined.size());
                    fromRead.addNumberCells(joined, *tally);
                } else {
                    EXPECT_TRUE(texts == turning || texts == long18) << label;  // numbers past seventeen digits are texts
                    for (std::size_t r = 0; r < texts.size(); ++r) fromRead.add(joined.at(r), static_cast<std::uint32_t>(r));
                }
                ColumnProfile fromTexts(CellSource{.column = &texts});
                fromTexts.keepCellResults(texts.size(), nullptr, false);
                for (std::size_t r = 0; r < texts.size(); ++r) fromTexts.add(texts[r], static_cast<std::uint32_t>(r));
                expectSameProfile(fromRead, fromTexts, label);
            }
        }
    }
}

// Distinct counts of numbers spread far apart (a bitmap a bit a digit would be larger than the
// column), against the distinct texts of the same cells counted in a plain set: keys all
// different, all alike, repeated, piled in the middle, both signs, among blanks, markers and
// numbers in exponent form, texts differing only in their decimals, and counts around the
// sizes where the counting changes its ways.
TEST(DatasetColumn, DistinctNumbersOverAWideSpanAreCountedExactly) {
    std::mt19937_64 random(20261217);
    const auto uniform = [&random](std::int64_t low, std::int64_t high) {
        return low + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(high - low + 1));
    };
    // Digits and decimals written as a plain number is.
    const auto plainText = [](std::int64_t digits, int decimals) {
        std::string text = std::to_string(digits < 0 ? -digits : digits);
        if (decimals > 0) {
            if (text.size() <= static_cast<std::size_t>(decimals)) text.insert(0, decimals + 1 - text.size(), '0');
            text.insert(text.size() - static_cast<std::size_t>(decimals), ".");
        }
        return (digits < 0 && text.find_first_not_of("0.") != std::string::npos ? "-" : "") + text;
    };
    struct Case {
        std::string name;
        std::vector<std::string> cells;
    };
    std::vector<Case> cases;
    const std::int64_t far = 999'999'999'999;  // the two ends of most columns below
    for (const std::size_t n : {1, 2, 255, 256, 257, 2047, 2049, 4097, 65'537}) {
        Case distinct{"all different, " + std::to_string(n), {}};
        for (std::size_t i = 0; i < n; ++i) distinct.cells.push_back(std::to_string(static_cast<std::int64_t>(i) * 1'000'003 - 7));
        distinct.cells.push_back(std::to_string(far));
        cases.push_back(distinct);
        Case alike{"all alike between two far ends, " + std::to_string(n), {"-" + std::to_string(far)}};
        for (std::size_t i = 0; i < n; ++i) alike.cells.push_back("42");
        alike.cells.push_back(std::to_string(far));
        cases.push_back(alike);
    }
    {
        Case repeats{"a thousand values over and over", {}};
        std::vector<std::int64_t> values;
        for (int i = 0; i < 1000; ++i) values.push_back(uniform(-far, far));
        for (int i = 0; i < 100'000; ++i) repeats.cells.push_back(std::to_string(values[static_cast<std::size_t>(uniform(0, 999))]));
        cases.push_back(repeats);
    }
    {
        // Sums of uniforms: bell-shaped, most keys in the middle, many of them repeated.
        Case bell{"bell-shaped", {}};
        for (int i = 0; i < 60'000; ++i) {
            std::int64_t sum = 0;
            for (int k = 0; k < 4; ++k) sum += uniform(-2'000'000, 2'000'000);
            bell.cells.push_back(std::to_string(sum));
        }
        cases.push_back(bell);
        // Nine keys in ten within a few thousand of zero, the rest anywhere.
        Case piled{"piled in one place", {}};
        for (int i = 0; i < 120'000; ++i) {
            piled.cells.push_back(std::to_string(i % 10 ? uniform(-3000, 3000) : uniform(-far, far)));
        }
        cases.push_back(piled);
        Case piledNearer{"piled in one place within a billion", {}};
        for (int i = 0; i < 100'000; ++i) {
            piledNearer.cells.push_back(std::to_string(i % 10 ? uniform(-3000, 3000) : uniform(-500'000'000, 500'000'000)));
        }
        cases.push_back(piledNearer);
        // Two piles far apart, each of every value of its stretch.
        Case twoPiles{"two dense piles far apart", {}};
        for (int i = 0; i < 100'000; ++i) twoPiles.cells.push_back(std::to_string(i % 2 ? far - i % 70'001 : -far + i % 50'000));
        cases.push_back(twoPiles);
    }
    {
        Case odd{"among blanks, markers and exponent forms", {}};
        const char* others[] = {"", "NA", "1e14", "-2.5E+11", "n/a", "1e3", "1E3", "", "9e-04"};
        for (int i = 0; i < 60'000; ++i) {
            odd.cells.push_back(i % 211 == 3 ? others[i % 9] : std::to_string(uniform(-far, far) / (i % 2 ? 1 : 1'000'000)));
        }
        odd.cells.push_back("1000");
        cases.push_back(odd);
        cases.push_back({"only exponent forms and blanks", {"", "1e14", "-1e14", "", "NA", "1E14"}});
        cases.push_back({"one plain number among exponent forms", {"1e14", "7", "-1e14", ""}});
    }
    {
        // The decimals vary: 1.5 and 1.50 are two texts, 15 a third.
        Case decimals{"decimals of their own", {}};
        for (int i = 0; i < 60'000; ++i) {
            const int places = static_cast<int>(uniform(0, 6));
            decimals.cells.push_back(plainText(uniform(-far / 100, far / 100) / (i % 3 ? 1 : 1'000'000), places));
        }
        for (const char* text : {"1.5", "1.50", "15", "1.500", "-1.5"}) decimals.cells.push_back(text);
        cases.push_back(decimals);
        Case shared{"six decimals each, both signs", {}};
        for (int i = 0; i < 70'000; ++i) shared.cells.push_back(plainText(uniform(-far, far) / (i % 4 ? 1 : 1000), 6));
        cases.push_back(shared);
    }
    {
        // Seventeen digits, the most a plain number keeps, at both ends, with the least and the
        // most decimals: keys over the whole span of the digits.
        Case longest{"seventeen digits",
                     {"99999999999999999", "-99999999999999999", "0.99999999999999999", "-0.00000000000000001"}};
        for (int i = 0; i < 50'000; ++i) {
            longest.cells.push_back(
                plainText(uniform(-99'999'999'999'999'999, 99'999'999'999'999'999), static_cast<int>(uniform(0, 17))));
        }
        cases.push_back(longest);
    }
    for (const Case& c : cases) {
        std::unordered_set<std::string> texts;
        DatasetColumn column;
        NumberTally tally;
        for (const std::string& cell : c.cells) {
            column.appendReading(cell);
            std::string lowered = cell;
            std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
            if (!MissingValue::isMissing(lowered)) texts.insert(lowered);
            ASSERT_TRUE(column.holdsNumbers()) << c.name << ": " << cell;
            if (column.size() % 4096 == 0) tally.add(column, column.size());
        }
        tally.add(column, column.size());
        ColumnProfile whole(CellSource{.stored = &column});
        whole.addNumberCells(column);
        whole.finish();
        EXPECT_EQ(whole.uniqueCount(), static_cast<std::int64_t>(texts.size())) << c.name;
        ColumnProfile tallied(CellSource{.stored = &column});
        tallied.addNumberCells(column, tally);
        tallied.finish();
        EXPECT_EQ(tallied.uniqueCount(), static_cast<std::int64_t>(texts.size())) << c.name;
    }
}
