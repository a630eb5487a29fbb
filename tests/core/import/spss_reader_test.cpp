/*
 * Tests SPSSReader first on fixtures written by haven and PSPP, then on files assembled in memory
 * with SavBuilder. A hand-built file starts with numericFile or header, gains dictionary records,
 * is closed with end() and continues with its data, because the builder writes in call order. The
 * result is an empty optional when the file is refused; otherwise names, labels, cells, notes and
 * warnings are compared. Notes are often addressed from the end of the list, so their order is
 * part of what is tested. The last test damages a complete file as a text conversion would and
 * expects it to be restored.
 */
#include "core/import/spss_reader.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "tests/core/import/fixture_cells.h"
#include "tests/core/import/sav_builder.h"

namespace zentra {
namespace {

using testing::SavBuilder;
using Var = SavBuilder::Var;

// Common entry for the hand-built files; an empty optional means the reader refused the bytes.
std::optional<TabularImport> readBytes(const std::vector<std::uint8_t>& bytes) { return SPSSReader::read(bytes); }

// ---- Files written by independent software, compared with haven::read_sav(user_na = TRUE) ----

TEST(SPSSReaderFixtures, CellsMatchWhatHavenReadsBack) {
    // Expected cells: tests/fixtures/spss/<file>.expected.csv, written by
    // tools/make_statpkg_fixtures.R from haven::read_sav(file, user_na = TRUE).
    for (const std::string file : {"spss/haven_compressed.sav", "spss/haven_uncompressed.sav",
                                   "spss/pspp_compressed.sav", "spss/pspp_uncompressed.sav"}) {
        SCOPED_TRACE(file);
        const auto result = SPSSReader::read(testing::fixtureBytes(file));
        // ASSERT rather than EXPECT, because the lines below dereference the optional.
        ASSERT_TRUE(result.has_value());
        testing::expectCellsMatch(result->variableNames, result->rows(), testing::expectedCells(file));
    }
}

TEST(SPSSReaderFixtures, HavenFileKeepsLabelsMissingValuesDatesAndLongStrings) {
    for (const std::string file : {"spss/haven_compressed.sav", "spss/haven_uncompressed.sav"}) {
        SCOPED_TRACE(file);
        const auto r = SPSSReader::read(testing::fixtureBytes(file));
        ASSERT_TRUE(r.has_value());
        // The 600-byte string arrives as one column, not three segments.
        EXPECT_EQ(r->variableNames, (std::vector<std::string>{"id", "satisfaction_score", "income", "visit", "stamp",
                                                              "comment", "long_text", "größe"}));
        EXPECT_EQ(r->variableLabels.at("satisfaction_score"), "Overall satisfaction");
        // The keys are the texts that cells of the column would hold, not numbers, so a label can
        // be looked up by cell.
        EXPECT_EQ(r->valueLabels.at("satisfaction_score"),
                  (std::map<std::string, std::string>{{"1", "Low"}, {"2", "Mid"}, {"3", "High"}, {"9", "Refused"}}));
        EXPECT_EQ(r->valueLabels.at("income").at("-99"), "No answer");
        // A single missing value is described by its number alone, a range as its low and high
        // ends joined by "through".
        EXPECT_EQ(r->userMissingSpecs.at("satisfaction_score"), "9");
        EXPECT_EQ(r->userMissingSpecs.at("income"), "-99 through -90");
        // haven: stamp[1] is 2021-03-07 13:45:30 UTC, stamp[2] 2000-01-01 00:00:00 (shown as a date).
        EXPECT_EQ(r->rows()[0][4], "2021-03-07 13:45:30");
        EXPECT_EQ(r->rows()[1][4], "2000-01-01");
        EXPECT_EQ(r->rows()[0][3], "2021-03-07");
        // The file has no encoding record, only character code 65001 (UTF-8) in its machine record.
        EXPECT_EQ(r->rows()[2][5], "日本語");
        EXPECT_EQ(r->rows()[1][6].size(), 600u);
        // The last ten of the 600 characters. Padding left in, or bytes lost, where the segments
        // meet would shift this marker.
        EXPECT_EQ(r->rows()[1][6].substr(590), "END-marker");
        EXPECT_EQ(r->rows()[3][6], "");
        EXPECT_EQ(r->notes.back(), "Parsed 8 variables, 5 cases.");
        // The two variables are satisfaction_score and income. Searched for rather than indexed,
        // since only the closing "Parsed" note has a fixed place here.
        EXPECT_NE(std::find(r->notes.begin(), r->notes.end(),
                            "Applied user-defined missing values to 2 variables (3 cells imported as missing)."),
                  r->notes.end());
    }
}

TEST(SPSSReaderFixtures, PsppFileKeepsDurationsAsNumbersAndRangesWithLowest) {
    const auto r = SPSSReader::read(testing::fixtureBytes("spss/pspp_compressed.sav"));
    ASSERT_TRUE(r.has_value());
    // haven: dur is hms 26:03:04 = 93784 s (DTIME), tod 13:45:00 = 49500 s (TIME).
    EXPECT_EQ(r->rows()[0][1], "93784");
    EXPECT_EQ(r->rows()[0][2], "49500");
    EXPECT_EQ(r->rows()[0][3], "2021-03-07 13:45:30");
    // Two print decimals pad the text, so 2.5 is shown as 2.50.
    EXPECT_EQ(r->rows()[0][4], "2.50");
    EXPECT_EQ(r->userMissingSpecs.at("score"), "LOWEST through -1");
    // A range and one further value can stand together; the description lists the range first.
    EXPECT_EQ(r->userMissingSpecs.at("rating"), "-5 through -1, 9");
    // City's labels sit in a long-string value-label record (a string wider than 8 bytes):
    // VALUE LABELS /city "Oslo" "Capital" in tools/pspp_fixtures.sps.
    EXPECT_EQ(r->valueLabels.at("city"), (std::map<std::string, std::string>{{"Oslo", "Capital"}}));
    EXPECT_TRUE(r->warnings.empty());
    EXPECT_EQ(r->valueLabels.at("rating"), (std::map<std::string, std::string>{{"1", "Low"}, {"9", "Refused"}}));
    EXPECT_EQ(r->variableLabels.at("city"), "Home city");
    EXPECT_EQ(r->variableNames.size(), 8u);
    // The column's last seven characters, which come from the final segment of a string stored in
    // several.
    EXPECT_EQ(r->rows()[2][7].substr(r->rows()[2][7].size() - 7), "89-tail");  // segments joined
    // Third from the end, because the note on applied missing values stands between the decoding
    // note and the closing count. Files without user-missing values have it second from the end.
    EXPECT_EQ(r->notes[r->notes.size() - 3], "Decoded bytecode-compressed data (bias 100).");
}

// ---- Hand-built files ----

SavBuilder numericFile(std::int32_t compression, const std::vector<Var>& vars) {
    SavBuilder b;
    b.header(compression);
    for (const auto& v : vars) b.variable(v);
    return b;
}

TEST(SPSSReaderLayout, HeaderAndRecordTypesThatAreRefused) {
    // The undamaged control. It must read, so that the refusals of its altered copies below can be
    // put down to the single change made in each.
    auto ok = numericFile(0, {{.name = "X"}});
    ok.end().f64(1);
    EXPECT_TRUE(readBytes(ok.bytes).has_value());

    auto fl3 = ok;
    fl3.bytes[3] = '3';  // the zlib-compressed layout
    EXPECT_FALSE(readBytes(fl3.bytes).has_value());

    // The header takes 176 bytes, so 175 is one byte short of it.
    EXPECT_FALSE(readBytes(std::vector<std::uint8_t>(ok.bytes.begin(), ok.bytes.begin() + 175)).has_value());

    auto bigEndian = ok;  // first record type written the other way round
    // Record type 2 is stored as 02 00 00 00 from offset 176. Swapping its outer bytes gives 00 00
    // 00 02, which a little-endian read takes for 33554432.
    std::swap(bigEndian.bytes[176], bigEndian.bytes[179]);
    EXPECT_FALSE(readBytes(bigEndian.bytes).has_value());

    auto noTypeFour = numericFile(0, {{.name = "X"}});
    // A complete label set with one entry (value 1, label "a"), followed by a record of type 5
    // where the index record of type 4 has to come.
    noTypeFour.i32(3).i32(1).f64(1).bytes.push_back(1);
    noTypeFour.text("a", 7).i32(5).i32(1).i32(1).end();
    EXPECT_FALSE(readBytes(noTypeFour.bytes).has_value());

    // The reverse case: an index record with no label set before it, refused even though it lists
    // no indices.
    auto loneFour = numericFile(0, {{.name = "X"}});
    loneFour.i32(4).i32(0).end();
    EXPECT_FALSE(readBytes(loneFour.bytes).has_value());
}

TEST(SPSSReaderLayout, AbsurdCountsAndLengthsAreRefusedWithoutLargeAllocations) {
    // Each entry appends one damaged record after a valid variable. The sizes are chosen to break
    // careless arithmetic: 0x7fffffff labels of at least 16 bytes would need over 34 GB, size
    // times count of the extension overflows 32 bits, and the smallest 32-bit integer has no
    // positive counterpart when a negative missing count is negated.
    const std::vector<std::function<void(SavBuilder&)>> damages = {
        [](SavBuilder& b) { b.i32(3).i32(0x7fffffff).f64(1); },                    // value labels
        [](SavBuilder& b) { b.i32(3).i32(-1); },                                    // negative label count
        [](SavBuilder& b) { b.i32(3).i32(0).i32(4).i32(0x7fffffff).i32(1); },       // index count
        [](SavBuilder& b) { b.i32(6).i32(0x7fffffff); },                            // document lines
        [](SavBuilder& b) { b.i32(6).i32(-5); },
        [](SavBuilder& b) { b.i32(7).i32(13).i32(0x7fffffff).i32(0x7fffffff); },    // extension size
        [](SavBuilder& b) { b.i32(7).i32(13).i32(-1).i32(5); },
        [](SavBuilder& b) { b.i32(2).i32(0).i32(1).i32(0).i32(0).i32(0).text("Y", 8).i32(0x7ffffff0); },  // label
        [](SavBuilder& b) { b.i32(2).i32(0).i32(1).i32(0).i32(0).i32(0).text("Y", 8).i32(-4); },
        [](SavBuilder& b) { b.i32(2).i32(0).i32(0).i32(std::numeric_limits<std::int32_t>::min()).i32(0).i32(0).text("Y", 8); },
        [](SavBuilder& b) { b.i32(999); },                                           // end record cut short
    };
    for (std::size_t i = 0; i < damages.size(); ++i) {
        // Names the failing entry by its zero-based position in the list.
        SCOPED_TRACE(i);
        auto b = numericFile(0, {{.name = "X"}});
        damages[i](b);
        EXPECT_FALSE(readBytes(b.bytes).has_value());
    }
}

TEST(SPSSReaderLayout, EveryTruncationOfARealFileReadsOrIsRefusedWithoutCrashing) {
    const auto bytes = testing::fixtureBytes("spss/haven_compressed.sav");
    std::size_t readable = 0;
    // The step of 7 shares no factor with 4 or 8, so the cuts fall at every offset within the
    // four-byte and eight-byte fields. It starts at n = 0, the empty input.
    for (std::size_t n = 0; n < bytes.size(); n += 7) {
        const auto r = SPSSReader::read(std::span(bytes.data(), n));
        if (r) {
            ++readable;
            // A shortened file may lose cases but must not gain any beyond the five of the whole
            // file.
            EXPECT_LE(r->rows().size(), 5u);
        }
    }
    // Keeps the loop meaningful: a reader that refused every prefix would otherwise pass.
    EXPECT_GT(readable, 0u);
}

TEST(SPSSReaderData, CompressionCodes) {
    // Slots: N1 numeric, S1 string, N2, N3, N4 numeric. Bias 100.
    for (const std::int32_t compression : {1, 2}) {
        SCOPED_TRACE(compression);
        auto b = numericFile(compression, {{.name = "N1"}, {.name = "S1", .type = 8, .printType = 1}, {.name = "N2"},
                                           {.name = "N3"}, {.name = "N4"}});
        b.end();
        // With bias 100, code 101 is the number 1 and code 1 is -99. Code 255 is system-missing,
        // 254 eight spaces, and 253 announces a literal. Five codes fill row 1, the other three
        // begin row 2, so a case may span two blocks.
        b.codes({101, 255, 254, 255, 253, 253, 253, 1});  // row 1, then row 2's N1, S1, N2
        // Literals follow the whole block in the order of its 253 codes, so this one belongs to
        // row 1 and the next two to row 2.
        b.f64(-std::numeric_limits<double>::max());        // row 1 N4: a literal system-missing value
        b.f64(2.5).text("abc", 8);
        b.codes({0, 253, 253, 252});  // 0 is skipped; N3, N4, then the end of data
        b.f64(7.25).f64(-std::numeric_limits<double>::max());
        const auto r = readBytes(b.bytes);
        ASSERT_TRUE(r.has_value());
        ASSERT_EQ(r->rows().size(), 2u);
        // Code 254 in the numeric slot N2 gives eight bytes of 0x20, which as a double are
        // 6.013470016999068e-154. Code 255 leaves the string slot S1 empty.
        EXPECT_EQ(r->rows()[0], (std::vector<std::string>{"1", "", "6.013470016999068e-154", "", ""}));
        EXPECT_EQ(r->rows()[1], (std::vector<std::string>{"2.5", "abc", "-99", "7.25", ""}));
        EXPECT_EQ(r->notes[r->notes.size() - 2], "Decoded bytecode-compressed data (bias 100).");
    }
}

TEST(SPSSReaderData, DataEndingBeforeTheDeclaredCaseCountIsSaid) {
    // Returns the row count together with the warnings that do not concern the encoding.
    const auto warningsOf = [](const SavBuilder& b) {
        const auto r = readBytes(b.bytes);
        // ASSERT cannot be used in a lambda that returns a value, so a refusal is recorded here
        // and the lines below guard against an empty result.
        EXPECT_TRUE(r.has_value());
        std::vector<std::string> out;
        // The encoding guess of these hand-built files is not what is tested here.
        for (const auto& w : r ? r->warnings : std::vector<std::string>{})
            if (w.find("encoding") == std::string::npos) out.push_back(w);
        return std::make_pair(r ? r->rowCount : 0, out);
    };
    SavBuilder early;
    early.header(0, 100.0, "$FL2", 50).variable({.name = "A"}).variable({.name = "B"}).end();
    // Twelve whole cases of two doubles, so the data ends exactly between cases and only the
    // declared count of 50 reveals the loss.
    for (int i = 0; i < 12; ++i) early.f64(i).f64(-i);
    EXPECT_EQ(warningsOf(early),
              std::make_pair(std::size_t{12}, std::vector<std::string>{
                                                  "The file declares 50 cases, but its data ends after 12; the 12 "
                                                  "complete cases were imported."}));

    SavBuilder compressed;
    compressed.header(1, 100.0, "$FL2", 3).variable({.name = "A"}).variable({.name = "B"}).end();
    // Codes 101 and 102 make one complete case, then 252 ends the data with two of the three
    // declared cases absent.
    compressed.codes({101, 102, 252});
    EXPECT_EQ(warningsOf(compressed).second,
              std::vector<std::string>{"The file declares 3 cases, but its data ends after 1; the 1 complete cases were "
                                       "imported."});

    SavBuilder complete;
    // Declared and actual counts agree, so no warning may appear.
    complete.header(0, 100.0, "$FL2", 2).variable({.name = "A"}).end().f64(1).f64(2);
    EXPECT_EQ(warningsOf(complete), std::make_pair(std::size_t{2}, std::vector<std::string>{}));

    // Without a case count, a case cut in the middle is still said.
    SavBuilder partial;
    // Three doubles for two variables leave half a case. The header declares no count, so the
    // warning has to come from the leftover alone.
    partial.header(0).variable({.name = "A"}).variable({.name = "B"}).end().f64(1).f64(2).f64(3);
    EXPECT_EQ(warningsOf(partial),
              std::make_pair(std::size_t{1}, std::vector<std::string>{
                                                 "The data ends inside a case; that incomplete last case was not "
                                                 "imported."}));
    SavBuilder partialCompressed;
    // The codes pad the block with zeros, which are skipped, so code 103 fills A of a second case
    // and nothing fills B.
    partialCompressed.header(1).variable({.name = "A"}).variable({.name = "B"}).end().codes({101, 102, 103});
    EXPECT_EQ(warningsOf(partialCompressed).second,
              std::vector<std::string>{"The data ends inside a case; that incomplete last case was not imported."});

    // Files written by haven declare their encoding and case count: nothing to warn about.
    for (const char* fixture : {"spss/haven_compressed.sav", "spss/haven_uncompressed.sav", "spss/pspp_uncompressed.sav"}) {
        const auto r = SPSSReader::read(testing::fixtureBytes(fixture));
        ASSERT_TRUE(r.has_value());
        EXPECT_TRUE(r->warnings.empty()) << fixture;
    }
}

TEST(SPSSReaderData, CompressedEndingsAndShortLiteral) {
    auto b = numericFile(1, {{.name = "A"}, {.name = "B"}});
    // Running out of codes inside a row costs only that row; contrast the short literal below.
    b.end().codes({101, 102, 103});  // second row cut inside: dropped
    auto r = readBytes(b.bytes);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->rows(), (std::vector<std::vector<std::string>>{{"1", "2"}}));

    auto shortLiteral = numericFile(1, {{.name = "A"}});
    // Code 253 promises eight bytes but four are left, and this refuses the whole file instead of
    // dropping a row.
    shortLiteral.end().codes({253}).raw("1234");
    EXPECT_FALSE(readBytes(shortLiteral.bytes).has_value());

    auto noVariables = SavBuilder{};
    // Without variables a case is zero bytes wide, so the number of cases cannot come from
    // dividing by that width. The file still counts as readable, with no names and no rows.
    noVariables.header(1).end();
    r = readBytes(noVariables.bytes);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->variableNames.empty());
    EXPECT_TRUE(r->rows().empty());
}

TEST(SPSSReaderData, UncompressedStringsDatesAndSystemMissing) {
    // Print types 20 and 22 turn seconds into date text, while 21 and 25 hold times and durations
    // and stay numbers. The same value is given to D, T and DUR to show that the print type alone
    // makes the difference.
    auto b = numericFile(0, {{.name = "S", .type = 20, .printType = 1},
                             {.name = "D", .printType = 20},
                             {.name = "T", .printType = 21},
                             {.name = "DUR", .printType = 25},
                             {.name = "DT", .printType = 22},
                             {.name = "X", .decimals = 2}});
    b.end();
    // The string of width 20 occupies three slots of 8 bytes, hence the padding to 24. A case is
    // 64 bytes in all.
    b.text("abcdefghijklmnopqrst", 24).f64(13253932800.0).f64(13253932800.0).f64(13253932800.0).f64(13834503930.0).f64(2.5);
    b.text("", 24).f64(0).f64(-std::numeric_limits<double>::max()).f64(93784).f64(13834503930.5).f64(1.5e20);
    // Eight bytes of the 64 a third case would need.
    b.text("partial", 8);  // a case cut short is dropped
    const auto r = readBytes(b.bytes);
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->rows().size(), 2u);
    // 13253932800 s after 1582-10-14 is 2002-10-14 (Python: (datetime(2002,10,14)-datetime(1582,10,14)).total_seconds()).
    EXPECT_EQ(r->rows()[0], (std::vector<std::string>{"abcdefghijklmnopqrst", "2002-10-14", "13253932800", "13253932800",
                                                    "2021-03-07 13:45:30", "2.50"}));
    // Zero seconds lies before the first accepted date, so D falls back to the number. Half a
    // second is kept in DT, and with two print decimals the large value in X is written in full
    // rather than with an exponent.
    EXPECT_EQ(r->rows()[1], (std::vector<std::string>{"", "0", "", "93784", "2021-03-07 13:45:30.5", "150000000000000000000.00"}));
    EXPECT_EQ(r->notes[r->notes.size() - 2], "Decoded uncompressed data.");
}

// Calls the two formatting functions directly, without a file around them.
TEST(SPSSReaderData, NumberAndDateText) {
    struct Case { double x; std::int64_t decimals; const char* text; };
    const double inf = std::numeric_limits<double>::infinity();
    // Print decimals pad a fraction, so 2.5 with 2 becomes 2.50, but 1 with 2 stays 1. They do not
    // shorten: 52000.456 with 1 keeps all three digits. Negative zero loses its sign.
    for (const Case& c : {Case{3, 0, "3"}, Case{2.5, 0, "2.5"}, Case{2.5, 2, "2.50"}, Case{1.5e20, 0, "1.5e+20"},
                          Case{-0.0, 0, "0"}, Case{0.1, 0, "0.1"}, Case{1e-5, 0, "1e-05"}, Case{inf, 0, "inf"},
                          Case{1, 2, "1"}, Case{-1234.5678, 11, "-1234.5678"}, Case{1e15, 0, "1e+15"},
                          // print decimals never round digits away
                          Case{99.125, 2, "99.125"}, Case{0.1, 2, "0.10"}, Case{52000.456, 1, "52000.456"}}) {
        EXPECT_EQ(SPSSReader::trimNumber(c.x, c.decimals), c.text) << c.x << " " << c.decimals;
    }
    EXPECT_EQ(SPSSReader::formatSPSSDate(13253932800.0), "2002-10-14");
    // 6825600 s is 79 days after 1582-10-14, that is 17 + 30 + 31 days to the end of 1582 and one
    // more. One second less falls in 1582 and yields no date.
    EXPECT_EQ(SPSSReader::formatSPSSDate(6825600.0), "1583-01-01");  // 1583-01-01 00:00 (Python datetime)
    EXPECT_EQ(SPSSReader::formatSPSSDate(6825599.0), std::nullopt);  // still 1582
    EXPECT_EQ(SPSSReader::formatSPSSDate(3.0), std::nullopt);        // a weekday number
    EXPECT_EQ(SPSSReader::formatSPSSDate(0.0), std::nullopt);
    EXPECT_EQ(SPSSReader::formatSPSSDate(-5.0), std::nullopt);
    // Infinity and 1e300 fit no integer type, so converting them to a count of days or seconds
    // would be undefined; they have to be turned away beforehand.
    EXPECT_EQ(SPSSReader::formatSPSSDate(inf), std::nullopt);
    EXPECT_EQ(SPSSReader::formatSPSSDate(1e300), std::nullopt);
}

TEST(SPSSReaderData, UserMissingValuesAndTheirDescriptions) {
    const double lowest = -std::numeric_limits<double>::max();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A positive count lists single values, -2 gives a range and -3 a range plus one value. The
    // odd cases are reversed ends (REV), NaN among single values (D), NaN as one end of a range
    // (NR) and a specification on a string variable (S).
    auto b = numericFile(0, {{.name = "R", .missingCount = -3, .missing = {1, 3, 9}},
                             {.name = "REV", .missingCount = -2, .missing = {5, 2}},
                             {.name = "D", .missingCount = 3, .missing = {1, nan, 7}},
                             {.name = "LO", .missingCount = -2, .missing = {lowest, -1}},
                             {.name = "S", .type = 8, .printType = 1, .missingCount = 1, .missing = {0}},
                             {.name = "NR", .missingCount = -2, .missing = {nan, 4}}});
    b.end();
    // Every numeric variable receives the same five values, so differences between columns come
    // from their specifications alone.
    for (const double x : {1.0, 2.5, 3.0, 9.0, 4.0}) b.f64(x).f64(x).f64(x).f64(x).text("s", 8).f64(x);
    const auto r = readBytes(b.bytes);
    ASSERT_TRUE(r.has_value());
    // REV has its ends put in order, D drops the NaN, and NR uses its one usable end for both
    // sides. S has no entry, since its specification is not applied.
    EXPECT_EQ(r->userMissingSpecs, (std::map<std::string, std::string>{{"R", "1 through 3, 9"},
                                                                      {"REV", "2 through 5"},
                                                                      {"D", "1, 7"},
                                                                      {"LO", "LOWEST through -1"},
                                                                      {"NR", "4 through 4"}}));
    std::vector<std::string> column;
    for (const auto& row : r->rows()) column.push_back(row[0]);
    EXPECT_EQ(column, (std::vector<std::string>{"", "", "", "", "4"}));
    // For the value 4: outside R (1 to 3, or 9), inside REV (2 to 5), not listed in D, above LO's
    // upper end of -1, and equal to NR's single point.
    EXPECT_EQ(r->rows()[4], (std::vector<std::string>{"4", "", "4", "4", "s", ""}));
    // R: 4 cells; REV: 2.5, 3, 4; D: 1; LO: none; NR: 4.
    EXPECT_EQ(r->notes[r->notes.size() - 2], "Applied user-defined missing values to 5 variables (9 cells imported as missing).");
}

TEST(SPSSReaderDictionary, NamesLabelsAndValueLabels) {
    // CITY is 16 bytes wide and takes slots 6 and 7, so Q1 is slot 8. SCORE writes a label of
    // length zero, and FLAG2 carries flag 2 with no label bytes after it.
    auto b = numericFile(0, {{.name = "age", .label = "Age in years"},
                             {.name = "AGE"},
                             {.name = "        "},
                             {.name = "SCORE", .decimals = 2, .label = "", .labelFlag = 1},
                             {.name = "FLAG2", .labelFlag = 2},
                             {.name = "CITY", .type = 16, .printType = 1},
                             {.name = "Q1"}});
    b.numericLabels({{1, "One"}, {2.5, "Two and a half"}}, {4});
    b.stringLabels({{"Oslo", "Capital "}}, {7});  // index 7 is CITY's continuation slot
    b.numericLabels({{1, "Uno"}}, {0, 4, 99});      // 0 and 99 match no variable; overrides key 1
    // Only the first entry is usable. The others lack an equals sign, a short name or a long name,
    // and are skipped without failing the file.
    b.extension(13, "Q1=question_one\tBROKEN\t=x\tY=");
    b.end();
    b.f64(1).f64(2).f64(3).f64(1).f64(5).text("Oslo", 16).f64(7);
    const auto r = readBytes(b.bytes);
    ASSERT_TRUE(r.has_value());
    // AGE clashes with age when letter case is ignored and gets a suffix; the blank name is
    // replaced by one made from its position, 3.
    EXPECT_EQ(r->variableNames,
              (std::vector<std::string>{"age", "AGE_2", "VAR3", "SCORE", "FLAG2", "CITY", "question_one"}));
    // SCORE's empty label is not recorded, which leaves age as the single entry.
    EXPECT_EQ(r->variableLabels, (std::map<std::string, std::string>{{"age", "Age in years"}}));
    EXPECT_EQ(r->valueLabels.at("SCORE"),
              (std::map<std::string, std::string>{{"1", "Uno"}, {"2.50", "Two and a half"}}));
    EXPECT_EQ(r->valueLabels.at("CITY"), (std::map<std::string, std::string>{{"Oslo", "Capital "}}));
    EXPECT_EQ(r->rows()[0], (std::vector<std::string>{"1", "2", "3", "1", "5", "Oslo", "7"}));
    EXPECT_NE(std::find(r->notes.begin(), r->notes.end(), "Applied long variable names (subtype 13)."), r->notes.end());
}

TEST(SPSSReaderDictionary, EncodingRecords) {
    // One dictionary to build and what must come of it. An absent record (nullopt) differs from a
    // blank one: the first is reported as missing, the second as an unknown name.
    struct Case {
        std::optional<std::string> record;
        std::optional<std::int32_t> characterCode;
        std::string label;  // bytes as stored
        std::string decoded;
        std::string note;
        std::vector<std::string> warnings{};
    };
    // Byte 0x80 tells the first two fallbacks apart: windows-1252 reads it as the euro sign,
    // ISO-8859-1 as the control character U+0080. In the last case the encoding record outranks
    // character code 65001, so the two bytes C3 BC become two letters instead of one.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, "\x80 caf\xE9", "€ café", "No encoding record; defaulted to windows-1252.",
         {"No encoding record; defaulted to windows-1252."}},
        {" UTF-8 ", std::nullopt, "Z\xC3\xBCrich", "Zürich", "Encoding: UTF-8."},
        {"latin1", std::nullopt, "\x80", "\xC2\x80", "Encoding: ISO-8859-1."},
        {"KOI8-R", std::nullopt, "caf\xE9", "café", "Unknown encoding 'koi8-r'; fell back to windows-1252.",
         {"Unknown encoding 'koi8-r'; fell back to windows-1252."}},
        {"   ", std::nullopt, "x", "x", "Unknown encoding ''; fell back to windows-1252.",
         {"Unknown encoding ''; fell back to windows-1252."}},
        // Declared UTF-8 but not valid UTF-8: UTF-8 fails, ISO-8859-1 takes the bytes.
        {"utf8", std::nullopt, "caf\xE9", "café", "Encoding: UTF-8.",
         {"1 text could not be read as UTF-8 and was read with another encoding; check for wrong letters."}},
        {std::nullopt, 65001, "Z\xC3\xBCrich", "Zürich", "Encoding: UTF-8 (character code 65001)."},
        {"windows-1252", 65001, "Z\xC3\xBC", "ZÃ¼", "Encoding: windows-1252."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        auto b = numericFile(0, {{.name = "X", .label = c.label}});
        // The optional records come after the variable, so its label bytes are read before the
        // encoding is known and can only be decoded afterwards.
        if (c.characterCode) b.machineInfo(2, *c.characterCode);
        if (c.record) b.extension(20, *c.record);
        b.end().f64(1);
        const auto r = readBytes(b.bytes);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->variableLabels.at("X"), c.decoded);
        EXPECT_NE(std::find(r->notes.begin(), r->notes.end(), c.note), r->notes.end());
        // Only a guessed encoding or a text it could not read is worth a warning.
        EXPECT_EQ(r->warnings, c.warnings);
    }
}

TEST(SPSSReaderDictionary, LongStringValueLabels) {
    // Width 12 takes two slots, so the cell below is padded to 16 bytes although the label record
    // states 12.
    auto b = numericFile(0, {{.name = "CITY", .type = 12, .printType = 1}, {.name = "N"}});
    b.extension(13, "CITY=Home_city");
    // The record names variables by their long name, so the renaming from subtype 13 must be in
    // effect when it is matched. The entries for a numeric variable and for an unknown name are
    // passed over.
    b.longStringLabels({{"Home_city", 12, {{"Oslo", "Capital"}, {" Bergen", "West coast "}}},
                        {"N", 8, {{"1", "numeric: ignored"}}},
                        {"absent", 12, {{"x", "y"}}}});
    b.end().text("Oslo", 16).f64(1);
    auto r = readBytes(b.bytes);
    ASSERT_TRUE(r.has_value());
    // Keyed like cells of the column, trimmed; labels kept as written.
    EXPECT_EQ(r->valueLabels.at("Home_city"),
              (std::map<std::string, std::string>{{"Oslo", "Capital"}, {"Bergen", "West coast "}}));
    EXPECT_FALSE(r->valueLabels.contains("N"));

    // A record cut inside its second entry keeps the first; absurd lengths read nothing and fail
    // nothing.
    auto cut = numericFile(0, {{.name = "A", .type = 12, .printType = 1}, {.name = "B", .type = 12, .printType = 1}});
    // Written by hand because longStringLabels produces only complete entries. A's entry is whole;
    // B's announces two labels and breaks off at the first label's length.
    SavBuilder body;
    body.i32(1).raw("A").i32(12).i32(1).i32(12).text("x", 12).i32(1).raw("X");
    body.i32(1).raw("B").i32(12).i32(2).i32(12).text("y", 12).i32(0x7fffffff);
    // The extension header gives the true size of these bytes, so the outer record stays intact
    // and only its contents are damaged.
    cut.extension(21, std::string(body.bytes.begin(), body.bytes.end()));
    SavBuilder absurd;
    // A negative name length comes first, so nothing after it can be located.
    absurd.i32(-1).i32(0x7fffffff).i32(0x7fffffff);
    cut.extension(21, std::string(absurd.bytes.begin(), absurd.bytes.end()));
    cut.end().text("x", 16).text("y", 16);
    r = readBytes(cut.bytes);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->valueLabels.at("A"), (std::map<std::string, std::string>{{"x", "X"}}));
    EXPECT_FALSE(r->valueLabels.contains("B"));
}

// A label set named by many variables is one table that they share; a variable that writes its
// values otherwise (other print decimals), takes a further set or labels of long strings has a
// table of its own. What each variable reads is what a copy per variable gave, and a text the
// encoding could not read is counted as often as a variable took it.
TEST(SPSSReaderDictionary, VariablesNamingOneLabelSetShareItsTable) {
    auto b = numericFile(0, {{.name = "A"}, {.name = "B"}, {.name = "C", .decimals = 2}, {.name = "D"},
                             {.name = "E", .type = 8, .printType = 1}, {.name = "F", .type = 8, .printType = 1}});
    // A is named twice on purpose. Byte 0x81 has no character in windows-1252, so the second label
    // needs another encoding and is counted for the warning.
    b.numericLabels({{1, "Low"}, {2.5, "Mid\x81"}}, {1, 2, 3, 4, 1});
    // Gives D a second set, which must change D's table without touching the one A and B use.
    b.numericLabels({{1, "Uno"}}, {4});
    b.stringLabels({{"x", "Ex"}}, {5, 6});
    b.longStringLabels({{"F", 8, {{"y", "Why"}}}});
    b.end().f64(1).f64(2.5).f64(1).f64(1).text("x", 8).text("y", 8);
    const auto r = readBytes(b.bytes);
    ASSERT_TRUE(r.has_value());
    // The replacement for byte 0x81 is not spelled out here: the text is taken from A, checked for
    // its readable start, and then expected in the other variables too.
    const std::string mid = r->valueLabels.at("A").at("2.5");
    EXPECT_EQ(mid.substr(0, 3), "Mid");
    using Labels = std::map<std::string, std::string>;
    EXPECT_EQ(r->valueLabels.at("A"), (Labels{{"1", "Low"}, {"2.5", mid}}));
    EXPECT_EQ(r->valueLabels.at("B"), (Labels{{"1", "Low"}, {"2.5", mid}}));
    EXPECT_EQ(r->valueLabels.at("C"), (Labels{{"1", "Low"}, {"2.50", mid}}));
    EXPECT_EQ(r->valueLabels.at("D"), (Labels{{"1", "Uno"}, {"2.5", mid}}));
    EXPECT_EQ(r->valueLabels.at("E"), (Labels{{"x", "Ex"}}));
    EXPECT_EQ(r->valueLabels.at("F"), (Labels{{"x", "Ex"}, {"y", "Why"}}));
    const auto& labels = r->valueLabels;
    // Equal contents would not prove sharing, so the tables themselves are compared: A and B have
    // one, C differs by its keys and D by its added set.
    EXPECT_TRUE(labels.at("A").sharesTableWith(labels.at("B")));
    for (const char* other : {"C", "D"}) EXPECT_FALSE(labels.at("A").sharesTableWith(labels.at(other))) << other;
    // F took a long-string label on top of the common set, so it can no longer use E's table.
    EXPECT_FALSE(labels.at("E").sharesTableWith(labels.at("F")));
    // Taken by A twice, B, C and D.
    EXPECT_NE(std::find_if(r->warnings.begin(), r->warnings.end(),
                           [](const std::string& w) { return w.starts_with("5 texts could not be read as "); }),
              r->warnings.end());
}

// Lengths beyond the 32,767 bytes a string can hold are refused before any size is taken from them.
TEST(SPSSReaderDictionary, VeryLongStringLengthsOutOfRangeAreRefused) {
    // The largest signed 64-bit value, where even adding one overflows, then the first length past
    // the limit, then one further beyond it.
    for (const std::string length : {"9223372036854775807", "32768", "40000"}) {
        SCOPED_TRACE(length);
        auto b = numericFile(0, {{.name = "LONGTEXT", .type = 255, .printType = 1},
                                 {.name = "LONGTE0", .type = 48, .printType = 1},
                                 {.name = "N"}});
        // The length 2 keeps the zero byte of the separator, which would otherwise end the
        // literal.
        b.extension(14, "LONGTEXT=" + length + std::string("\0\t", 2));
        b.end().text("a", 256).text("b", 48).f64(4);
        const auto r = readBytes(b.bytes);
        ASSERT_TRUE(r.has_value());
        // The entry is refused but not the file: both parts remain columns under their short
        // names.
        EXPECT_EQ(r->variableNames, (std::vector<std::string>{"LONGTEXT", "LONGTE0", "N"}));
        EXPECT_EQ(r->rows()[0], (std::vector<std::string>{"a", "b", "4"}));
        EXPECT_EQ(r->warnings, (std::vector<std::string>{
                                   "No encoding record; defaulted to windows-1252.",
                                   "The very long string entry LONGTEXT=" + length +
                                       " declares more than the 32767 bytes a string can hold; its parts were "
                                       "imported as separate columns."}));
    }
}

TEST(SPSSReaderDictionary, VeryLongStringSegmentsAreJoined) {
    // A 300-byte string stored as segments of 255 and 48 bytes, the way PSPP and haven write it.
    auto b = numericFile(0, {{.name = "NOTE", .type = 255, .printType = 1},
                             {.name = "NOTE0", .type = 48, .printType = 1},
                             {.name = "N"}});
    // Twelve bytes: ten of text, then the zero byte and the tab. The declared length has leading
    // zeros and must still be read as decimal 300.
    b.extension(14, std::string("NOTE=00300\0\t", 12));
    b.end();
    // 250 + 5 + 44 + 1 = 300 characters. The first segment ends in "bcdef" and the second begins
    // with "g", so a byte lost or added at the join shows, and Z marks the end.
    const std::string text = std::string(250, 'a') + "bcdef" + std::string(44, 'g') + "Z";
    // The first 255 characters fill 32 slots with one byte of padding, which must not end up
    // inside the joined text. The other 45 are padded to 48.
    b.text(text.substr(0, 255), 256).text(text.substr(255), 48).f64(4);
    const auto r = readBytes(b.bytes);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->variableNames, (std::vector<std::string>{"NOTE", "N"}));
    EXPECT_EQ(r->rows()[0], (std::vector<std::string>{text, "4"}));
}

TEST(SPSSReaderRepair, FileTranscodedFromLatin1ToUtf8IsRestored) {
    // The literal is split because "e" is a hex digit and would otherwise be taken into the escape
    // before it.
    auto b = numericFile(0, {{.name = "X", .label = "Gr\xF6\xDF" "e"}});  // ISO-8859-1 bytes
    b.end().f64(-2.5).f64(1e300);
    std::vector<std::uint8_t> transcoded;
    std::size_t highBytes = 0;
    // Encodes every byte as if it were a Latin-1 character, numbers included. Byte F6 becomes C3
    // B6, so each high byte shifts all that follows by one; the case count of -1, four FF bytes,
    // already lengthens the header.
    for (const std::uint8_t byte : b.bytes) {
        if (byte < 0x80) {
            transcoded.push_back(byte);
        } else {
            ++highBytes;
            transcoded.push_back(static_cast<std::uint8_t>(0xC0 | (byte >> 6)));
            transcoded.push_back(static_cast<std::uint8_t>(0x80 | (byte & 0x3F)));
        }
    }
    const auto r = readBytes(transcoded);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->variableLabels.at("X"), "Größe");
    // The doubles contain high bytes as well, so correct numbers show that the data was restored
    // and not only the label.
    EXPECT_EQ(r->rows(), (std::vector<std::vector<std::string>>{{"-2.5"}, {"1e+300"}}));
    // The count gathered while damaging the file must be the one the reader reports, so every
    // altered byte is accounted for.
    EXPECT_EQ(r->notes.back(), "Repaired a UTF-8 transcoding of the binary file (restored " +
                                   std::to_string(highBytes) + " damaged bytes).");
}

}  // namespace
}  // namespace zentra
