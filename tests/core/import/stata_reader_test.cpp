#include "core/import/stata_reader.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "tests/core/import/dta_builder.h"
#include "tests/core/import/fixture_cells.h"

namespace zentra {
namespace {

using testing::DtaBuilder;

std::vector<std::string> column(const StataImport& r, std::size_t c) {
    std::vector<std::string> out;
    for (const auto& row : r.rows()) out.push_back(row.at(c));
    return out;
}

TEST(StataReaderFixtures, CellsMatchWhatHavenReadsBack) {
    // Expected cells: tests/fixtures/stata/<file>.expected.csv, written by
    // tools/make_statpkg_fixtures.R from haven::read_dta(file). haven applies the %td format
    // to "born"; this reader does not apply display formats, so those cells are day counts.
    for (const std::string file : {"stata/haven_v13.dta", "stata/haven_v14.dta", "stata/haven_v15.dta"}) {
        SCOPED_TRACE(file);
        const auto r = StataReader::read(testing::fixtureBytes(file));
        ASSERT_TRUE(r.has_value());
        testing::expectCellsMatch(r->variableNames, r->rows(), testing::expectedCells(file), {"born"});
        EXPECT_EQ(r->variableNames, (std::vector<std::string>{"id", "small", "score", "group", "name", "born", "essay", "medium"}));
        EXPECT_EQ(r->variableLabels,
                  (std::map<std::string, std::string>{{"group", "Study arm"}, {"score", "Test score"}}));
        EXPECT_EQ(r->valueLabels.at("group"), (std::map<std::string, std::string>{{"1", "Control"}, {"2", "Treatment"}}));
        // Shortest round-trip text: every digit haven reports survives.
        EXPECT_EQ(column(*r, 2), (std::vector<std::string>{"0.1", "123456.789012345", "", "-2.5e-07"}));
        EXPECT_EQ(r->rows()[0][6], std::string(3000, 'x'));  // a strL
        EXPECT_EQ(r->rows()[0][7], std::string(300, 'm'));   // a str300
        EXPECT_FALSE(r->unsupportedRelease.has_value());
    }
}

TEST(StataReaderFixtures, EveryTruncationReadsOrIsRefusedWithoutCrashing) {
    const auto bytes = testing::fixtureBytes("stata/haven_v14.dta");
    for (std::size_t n = 0; n < bytes.size(); n += 5) {
        const auto r = StataReader::read(std::span(bytes.data(), n));
        if (r) {
            EXPECT_EQ(r->rows().size(), 4u);
        }
    }
}

TEST(StataReaderCells, MissingCodesAndNumberTextPerType) {
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian);
        DtaBuilder b;
        b.bigEndian = bigEndian;
        b.vars = {{.name = "b", .type = 65530}, {.name = "i", .type = 65529}, {.name = "l", .type = 65528},
                  {.name = "f", .type = 65527}, {.name = "d", .type = 65526}};
        struct Row { std::int64_t b, i, l; float f; double d; };
        const std::vector<Row> rows = {
            {100, 32740, 2147483620, 0.1f, 3.0},
            {101, 32741, 2147483621, 0x1p127f, 0x1p1023},
            {-127, -32767, -2147483647, -2.5f, std::bit_cast<double>(std::uint64_t{0x7FE0000000000001})},
            {0, 0, 0, 1.5e20f, -0.0},
            {-1, -1, -1, 16777216.0f, 2.5},
            {7, 7, 7, 1.7e38f, 1e20},
            {7, 7, 7, std::numeric_limits<float>::infinity(), 1.0 / 3.0},
            {7, 7, 7, 0.0f, 123456.789012345},
        };
        for (const Row& r : rows) {
            b.cellInt(r.b, 1);
            b.cellInt(r.i, 2);
            b.cellInt(r.l, 4);
            b.cellFloat(r.f);
            b.cellDouble(r.d);
        }
        b.observations = rows.size();
        const auto r = StataReader::read(b.build());
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(column(*r, 0), (std::vector<std::string>{"100", "", "-127", "0", "-1", "7", "7", "7"}));
        EXPECT_EQ(column(*r, 1), (std::vector<std::string>{"32740", "", "-32767", "0", "-1", "7", "7", "7"}));
        EXPECT_EQ(column(*r, 2), (std::vector<std::string>{"2147483620", "", "-2147483647", "0", "-1", "7", "7", "7"}));
        EXPECT_EQ(column(*r, 3),
                  (std::vector<std::string>{"0.1", "", "-2.5", "1.5e+20", "16777216", "1.7e+38", "", "0"}));
        EXPECT_EQ(column(*r, 4), (std::vector<std::string>{"3", "", "", "0", "2.5", "1e+20", "0.3333333333333333",
                                                           "123456.789012345"}));
        EXPECT_EQ(r->notes.back(), std::string("Stata release 118, ") + (bigEndian ? "MSF" : "LSF") +
                                       " byte order, 5 variables, 8 observations.");
    }
}

TEST(StataReaderCells, FixedStringsAndStrLsAcrossReleases) {
    for (const int release : {117, 118, 119}) {
        SCOPED_TRACE(release);
        DtaBuilder b;
        b.release = release;
        b.vars = {{.name = "s5", .type = 5}, {.name = "s4", .type = 4}, {.name = "L", .type = 32768}};
        b.cellText(std::string("ab\0\0\0", 5), 5);
        b.cellText(" ab ", 4);
        b.cellStrL(2, 1);
        b.cellText("\tx\xC2\xA0", 5);  // tab and no-break space are trimmed
        b.cellText("", 4);
        b.cellStrL(0, 0);
        b.cellText("\xFF", 5);  // ill-formed UTF-8 becomes U+FFFD
        b.cellText("", 4);
        b.cellStrL(3, 1);
        b.cellText("", 5);
        b.cellText("", 4);
        b.cellStrL(9, 9);  // no such long string
        b.observations = 4;
        b.gso(2, 1, 129, "  keeps spaces ");
        b.gso(3, 1, 130, std::string("  trimmed \0junk", 15));
        const auto r = StataReader::read(b.build());
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->rows(), (std::vector<std::vector<std::string>>{{"ab", "ab", "  keeps spaces "},
                                                                  {"x", "", ""},
                                                                  {"\xEF\xBF\xBD", "", "trimmed"},
                                                                  {"", "", ""}}));
    }
}

TEST(StataReaderLabels, VariableLabelsAndValueLabelTables) {
    DtaBuilder b;
    b.vars = {{.name = "q", .type = 65530, .label = " Question one ", .valueLabelName = "agree"},
              {.name = "r", .type = 65530, .valueLabelName = "empty"},
              {.name = "s", .type = 65530, .valueLabelName = "absent"}};
    b.cellInt(1, 1);
    b.cellInt(2, 1);
    b.cellInt(3, 1);
    b.observations = 1;
    b.labelTable("  agree ", {{1, "first"}, {1, " Strongly agree "}, {-9, "Refused"}});
    b.labelTable("empty", {});
    auto r = StataReader::read(b.build());
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->variableLabels, (std::map<std::string, std::string>{{"q", "Question one"}}));
    EXPECT_EQ(r->valueLabels, (std::map<std::string, std::map<std::string, std::string>>{
                                  {"q", {{"-9", "Refused"}, {"1", " Strongly agree "}}}}));

    // A value-label section cut inside its second table keeps the first.
    b.labelTable("second", {{5, "five"}});
    b.vars[1].valueLabelName = "second";
    auto bytes = b.build();
    const std::string closing = "</value_labels></stata_dta>";
    bytes.resize(bytes.size() - closing.size() - 12);
    r = StataReader::read(bytes);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->valueLabels.contains("q"));
    EXPECT_FALSE(r->valueLabels.contains("r"));
}

// A table named by many variables is turned into texts once and shared by them.
TEST(StataReaderLabels, VariablesNamingOneTableShareIt) {
    DtaBuilder b;
    b.vars = {{.name = "a", .type = 65530, .valueLabelName = "agree"},
              {.name = "b", .type = 65530, .valueLabelName = "agree"},
              {.name = "c", .type = 65530, .valueLabelName = "yes"},
              {.name = "d", .type = 65530, .valueLabelName = "agree"}};
    for (int v = 0; v < 4; ++v) b.cellInt(1, 1);
    b.observations = 1;
    b.labelTable("agree", {{1, "Agree"}, {2, "Disagree"}});
    b.labelTable("yes", {{1, "Yes"}});
    const auto r = StataReader::read(b.build());
    ASSERT_TRUE(r.has_value());
    const std::map<std::string, std::string> agree{{"1", "Agree"}, {"2", "Disagree"}};
    EXPECT_EQ(r->valueLabels, (std::map<std::string, std::map<std::string, std::string>>{
                                  {"a", agree}, {"b", agree}, {"c", {{"1", "Yes"}}}, {"d", agree}}));
    EXPECT_TRUE(r->valueLabels.at("a").sharesTableWith(r->valueLabels.at("b")));
    EXPECT_TRUE(r->valueLabels.at("a").sharesTableWith(r->valueLabels.at("d")));
    EXPECT_FALSE(r->valueLabels.at("a").sharesTableWith(r->valueLabels.at("c")));
}

TEST(StataReaderFile, UnreadableUnsupportedAndDamagedFiles) {
    EXPECT_FALSE(StataReader::read(std::vector<std::uint8_t>(10, '<')).has_value());
    const std::string oldBinary("\x72\x02\x01\x00\x05\x00\x03\x00\x00\x00\x00\x00", 12);  // a release-114 style header
    EXPECT_FALSE(StataReader::read(std::vector<std::uint8_t>(oldBinary.begin(), oldBinary.end())).has_value());

    DtaBuilder b;
    b.vars = {{.name = "x", .type = 65526}};
    b.cellDouble(1);
    b.cellDouble(2);
    b.observations = 2;

    DtaBuilder future = b;
    future.releaseText = "120";
    auto r = StataReader::read(future.build());
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->unsupportedRelease, 120);
    EXPECT_TRUE(r->variableNames.empty());
    EXPECT_TRUE(r->rows().empty());
    EXPECT_EQ(r->notes, (std::vector<std::string>{"Stata release 120 is not supported. Veritrace reads .dta versions 117 "
                                                  "(Stata 13), 118 (Stata 14-15), and 119 (Stata 15-18)."}));
    // The note comes even when the rest of the header is damaged.
    const std::string damaged = "<stata_dta><header><release>116</release>junk";
    r = StataReader::read(std::vector<std::uint8_t>(damaged.begin(), damaged.end()));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->unsupportedRelease, 116);

    DtaBuilder noRelease = b;
    noRelease.releaseText = "11 8";
    EXPECT_FALSE(StataReader::read(noRelease.build()).has_value());

    DtaBuilder xyz = b;
    xyz.byteOrderText = "XYZ";
    r = StataReader::read(xyz.build());
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->notes.back(), "Stata release 118, LSF byte order, 1 variables, 2 observations.");

    // A data section one byte short gives nothing at all.
    auto shortData = b.build();
    const std::string dataEnd = "</data>";
    shortData.resize(static_cast<std::size_t>(
        std::search(shortData.begin(), shortData.end(), dataEnd.begin(), dataEnd.end()) - shortData.begin() - 1));
    EXPECT_FALSE(StataReader::read(shortData).has_value());

    // Absurd counts: more variables or observations than the file could hold.
    DtaBuilder manyObservations = b;
    manyObservations.observations = std::uint64_t{1} << 62;
    EXPECT_FALSE(StataReader::read(manyObservations.build()).has_value());
    auto manyVariables = b.build();
    manyVariables[std::string("<stata_dta><header><release>118</release><byteorder>LSF</byteorder><K>").size() + 1] = 0xFF;
    EXPECT_FALSE(StataReader::read(manyVariables).has_value());
    // Rows that take no bytes cannot hold observations: a file without variables that declares
    // some, or one whose type codes are not the format's, is refused before any row is made.
    DtaBuilder noVariables;
    noVariables.observations = 10'000'000;
    EXPECT_FALSE(StataReader::read(noVariables.build()).has_value());
    noVariables.observations = 0;
    ASSERT_TRUE(StataReader::read(noVariables.build()).has_value());
    for (const std::uint16_t code : {0, 2046, 32767, 32769, 65525, 65531, 65535}) {
        SCOPED_TRACE(code);
        DtaBuilder odd;
        odd.vars = {{.name = "z", .type = code}};
        odd.observations = 10'000'000;
        EXPECT_FALSE(StataReader::read(odd.build()).has_value());
        odd.observations = 1;
        odd.data.assign(code >= 65526 ? 8 : code, 0);
        EXPECT_FALSE(StataReader::read(odd.build()).has_value());
    }
    for (const std::uint16_t code : {1, 2045}) {
        DtaBuilder fixed;
        fixed.vars = {{.name = "s", .type = code}};
        fixed.observations = 1;
        fixed.cellText("a", code);
        EXPECT_TRUE(StataReader::read(fixed.build()).has_value()) << code;
    }

    DtaBuilder none = b;
    none.data.clear();
    none.observations = 0;
    none.datasetLabel = "Panel";
    r = StataReader::read(none.build());
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->rows().empty());
    EXPECT_EQ(r->notes, (std::vector<std::string>{"Dataset label: Panel", "Timestamp:  1 Jan 2024 10:00",
                                                  "Stata release 118, LSF byte order, 1 variables, 0 observations."}));
}

// The data section is measured to the next section's tag, not to the end of the file: a file
// that declares more observations than its section holds is damaged, and reading on would take
// the tags that follow ("</data><strls>...") for cells. short_data.dta declares 3 rows over 2
// (tools/make_hostile_import_fixtures.py); R's haven::read_dta refuses it as invalid too.
TEST(StataReaderFile, ADataSectionShorterThanItsObservationsIsDamaged) {
    EXPECT_FALSE(StataReader::read(testing::fixtureBytes("stata/short_data.dta")).has_value());

    DtaBuilder b;
    b.vars = {{.name = "x", .type = 65526}};
    b.cellDouble(1);
    b.cellDouble(2);
    for (const std::uint64_t declared : {3, 4, 1}) {
        SCOPED_TRACE(declared);
        b.observations = declared;  // the rows must fill the section exactly, neither more nor fewer
        EXPECT_FALSE(StataReader::read(b.build()).has_value());
    }
    b.observations = 2;
    const auto exact = StataReader::read(b.build());
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(column(*exact, 0), (std::vector<std::string>{"1", "2"}));
    // A map that does not say where the next section starts leaves the rest of the file as the
    // bound; the rows must still end at the section's closing tag.
    const auto withoutStrlsOffset = [](std::vector<std::uint8_t> bytes) {
        const std::string mapTag = "<map>";
        const auto at = std::search(bytes.begin(), bytes.end(), mapTag.begin(), mapTag.end()) - bytes.begin();
        std::fill_n(bytes.begin() + at + 5 + 10 * 8, 8, std::uint8_t{0});
        return bytes;
    };
    EXPECT_TRUE(StataReader::read(withoutStrlsOffset(b.build())).has_value());
    b.observations = 3;
    EXPECT_FALSE(StataReader::read(withoutStrlsOffset(b.build())).has_value());
}

}  // namespace
}  // namespace zentra

namespace zentra {
namespace {

// A reader that gives the file's pages back as it goes: what it reads is what the plain read
// gives, and it only ever gives back bytes of rows already taken (never the value labels or the
// strLs it needs after the rows). Released bytes are overwritten here, as a page given back
// would read as zeros: a reader that went back to them would read other cells.
TEST(StataReaderRelease, GivesBackOnlyRowsAlreadyTaken) {
    testing::DtaBuilder b;
    b.vars = {{.name = "id", .type = 65528}, {.name = "x", .type = 65526}, {.name = "s", .type = 32768, .valueLabelName = ""}};
    b.observations = 10'000;
    for (std::uint64_t r = 0; r < b.observations; ++r) {
        b.cellInt(static_cast<std::int64_t>(r), 4);
        b.cellDouble(static_cast<double>(r) / 8.0);
        b.cellStrL(r % 2 + 1, 1);
    }
    b.gso(1, 1, 130, "first");
    b.gso(2, 1, 130, "second");
    const std::vector<std::uint8_t> file = b.build();
    const auto plain = StataReader::read(file);
    ASSERT_TRUE(plain.has_value());
    ASSERT_EQ(plain->rowCount, 10'000u);

    std::vector<std::uint8_t> copy = file;
    std::vector<std::size_t> offsets;
    const auto released = StataReader::read(copy, [&](std::size_t offset, std::size_t) {
        ASSERT_TRUE(offsets.empty() || offset > offsets.back());
        offsets.push_back(offset);
        std::fill(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(offset), std::uint8_t{0});
    });
    ASSERT_TRUE(released.has_value());
    EXPECT_EQ(offsets.size(), 2u);  // after rows 4096 and 8192
    EXPECT_EQ(*released, *plain);
}

}  // namespace
}  // namespace zentra
