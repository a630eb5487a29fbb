/*
 * Exercises the in-memory dataset and the variable descriptions that go with it. The dataset takes
 * rows of uneven width, stores their cells by column, reads a column's numbers once and keeps them
 * until that column is edited; copies share this storage, so the tests edit one copy and check
 * that the other stays as it was. The remaining tests cover how a variable's kind sets its
 * analysis flags, which variables may be chosen for grouping or as an outcome, and the text and
 * JSON forms of ranges and identifiers.
 */
#include "core/model/imported_dataset.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

using namespace zentra;

namespace {

// Has two columns named a and a second row with a single cell, so lookup by a repeated name and
// reading past a row's end can both be tested on it.
ImportedDataset threeColumnDataset() {
    ImportedDataset dataset;
    dataset.name = "survey.csv";
    dataset.headers = {"a", "b", "a"};
    dataset.setRows({{"1", "x", "first-a-only"}, {"2"}, {"3", "y", "z"}});
    return dataset;
}

}  // namespace

TEST(ImportedDataset, ValuesTakeTheFirstMatchingColumnAndPadShortRows) {
    const auto dataset = threeColumnDataset();
    // The lookup stops at column 0; the cells of the second a, such as z, cannot be reached by
    // name.
    EXPECT_EQ(dataset.values("a"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(dataset.values("b"), (std::vector<std::string>{"x", "", "y"}));
    // An unknown name gives an empty list, not one blank per row. A known column without rows
    // gives the same, so the result alone does not tell the two apart.
    EXPECT_TRUE(dataset.values("c").empty());
    EXPECT_TRUE(dataset.values("A").empty());  // plain, case-sensitive equality
    EXPECT_EQ(dataset.rowCount(), 3);
    EXPECT_EQ(dataset.columnCount(), 3);

    ImportedDataset noRows;
    noRows.headers = {"a"};
    EXPECT_TRUE(noRows.values("a").empty());
}

TEST(ImportedDataset, NumericValuesApplyTheMissingRuleThenTheWholeTextConversion) {
    ImportedDataset dataset;
    dataset.headers = {"v"};
    std::vector<std::vector<std::string>> rows;
    for (const char* cell : {" 4 ", "N/A", " null ", "-", "", "4 5", "abc", "1e3", "\u00A07\u2028", "NA ", "1,5", "0x10"}) {
        rows.push_back({cell});
    }
    dataset.setRows(rows);
    // The result keeps one entry per row, so positions still match the rows. A conversion must use
    // up the whole trimmed text: 4 5 and 1,5 fail, while 1e3 gives 1000 and 0x10 reads as
    // hexadecimal 16. The no-break space and line separator around 7 are trimmed too.
    const std::vector<std::optional<double>> expected{4, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                      std::nullopt, std::nullopt, 1000, 7, std::nullopt,
                                                      std::nullopt, 16};
    EXPECT_EQ(dataset.numericValues("v"), expected);

    // A text that reads as infinite is no usable number: one "Inf" would make every mean infinite.
    dataset.setRows({{"inf"}, {"-Infinity"}, {"1e999"}, {"2"}});
    // The text 1e999 overflows a double and so is treated as missing, like the written infinities.
    EXPECT_EQ(dataset.numericValues("v"), (std::vector<std::optional<double>>{std::nullopt, std::nullopt, std::nullopt, 2}));
}

TEST(ImportedDataset, NumbersAreReadOnceAndOnlyAnEditedColumnReadsThemAgain) {
    ImportedDataset dataset;
    dataset.headers = {"a", "b"};
    dataset.setRows({{"1", "x"}, {"2.5", "3"}, {"NA", "4"}});
    const auto a = dataset.numbers("a");
    const auto b = dataset.numbers(1);
    ASSERT_TRUE(a && b);
    // Compares addresses, not contents: asking by name and then by index must hand back the same
    // stored numbers.
    EXPECT_EQ(a.get(), dataset.numbers(0).get()) << "the second request reads nothing";
    // The missing NA is held as 0 to keep its place, so these numbers must be read together with
    // the mask below; only the mask tells this 0 from a real one.
    EXPECT_EQ(std::vector<double>(a->numbers().begin(), a->numbers().end()), (std::vector<double>{1, 2.5, 0}));
    EXPECT_EQ(std::vector<std::uint8_t>(a->missingMask().begin(), a->missingMask().end()),
              (std::vector<std::uint8_t>{0, 0, 1}));
    EXPECT_EQ(a->missingCount, 1);
    EXPECT_EQ(b->present(), (std::vector<double>{3, 4}));
    // An unknown name gives a null pointer, which callers must check before use.
    EXPECT_EQ(dataset.numbers("c"), nullptr);

    // A copy shares the columns and their numbers; editing the copy leaves the original alone
    // and re-reads only the edited column.
    ImportedDataset copy = dataset;
    // Holding the same object proves the copy read nothing anew.
    EXPECT_EQ(copy.numbers(0).get(), a.get());
    // The arguments are row, column and text. The edit gives the copy its own column 0, while
    // column 1 stays shared, as the checks below show.
    copy.setCell(2, 0, "7");
    EXPECT_EQ(copy.numbers(0)->present(), (std::vector<double>{1, 2.5, 7}));
    EXPECT_EQ(copy.numbers(1).get(), b.get());
    EXPECT_EQ(dataset.cell(2, 0), "NA");
    EXPECT_EQ(dataset.numbers(0).get(), a.get());
    EXPECT_NE(copy, dataset);
    // Writing the old text back makes the two equal again, although column 0 is by now stored
    // separately.
    copy.setCell(2, 0, "NA");
    EXPECT_EQ(copy, dataset);
}

TEST(ImportedDataset, RaggedRowsKeepTheirWidthsUntilEdited) {
    ImportedDataset dataset;
    dataset.headers = {"a", "b", "c"};
    dataset.setRows({{"1"}, {"2", "x", "y", "extra"}, {}});
    EXPECT_EQ(dataset.rowWidth(0), 1);
    EXPECT_EQ(dataset.rowWidth(1), 4);
    EXPECT_EQ(dataset.rowWidth(2), 0);
    // Reading past the end of a row gives a blank rather than an error, so the width is the only
    // way to tell a short row from a blank cell.
    EXPECT_EQ(dataset.cell(0, 2), "");
    EXPECT_EQ(dataset.rowCells(1), (std::vector<std::string>{"2", "x", "y", "extra"}));

    // Typing into a short row fills it to the header width; other rows keep theirs.
    dataset.setCell(0, 2, "z");
    EXPECT_EQ(dataset.rowCells(0), (std::vector<std::string>{"1", "", "z"}));
    EXPECT_EQ(dataset.rowWidth(2), 0);

    // A new column: a row narrower than the new width grows by one; the long row keeps its
    // fourth cell, which now belongs to the new column.
    dataset.appendColumn("d");
    EXPECT_EQ(dataset.rowWidth(0), 4);
    EXPECT_EQ(dataset.rowWidth(1), 4);
    EXPECT_EQ(dataset.rowWidth(2), 1);
    // The last row grew from no cells to one, which lies under a and not under d; its blank in
    // this column is again a read past the row's end.
    EXPECT_EQ(dataset.values("d"), (std::vector<std::string>{"", "extra", ""}));

    dataset.removeColumn(0);
    EXPECT_EQ(dataset.headers, (std::vector<std::string>{"b", "c", "d"}));
    // Each row that has a cell in the removed column loses it, so the last row goes from one cell
    // back to none.
    EXPECT_EQ(dataset.rowCells(0), (std::vector<std::string>{"", "z", ""}));
    EXPECT_EQ(dataset.rowWidth(2), 0);

    // Inserts two rows before row 1. They get the full header width of three, unlike rows that
    // came in short.
    dataset.insertRows(1, 2);
    EXPECT_EQ(dataset.rowCount(), 5);
    EXPECT_EQ(dataset.rowCells(1), (std::vector<std::string>{"", "", ""}));
    // Takes away the first row and the two inserted ones, leaving the long row and the empty one.
    dataset.removeRows(0, 3);
    EXPECT_EQ(dataset.rowCount(), 2);
    EXPECT_EQ(dataset.rowCells(0), (std::vector<std::string>{"x", "y", "extra"}));

    // Equality is by cells and widths, not by how they are stored.
    ImportedDataset same;
    same.headers = dataset.headers;
    same.setRows(dataset.rowLists());
    EXPECT_EQ(same, dataset);
    // The second row reads as blank in both datasets, but it has two cells here and none there, so
    // the widths alone make them unequal.
    same.setRows({{"x", "y", "extra"}, {"", ""}});
    EXPECT_NE(same, dataset);
}

TEST(DataVariable, MaximumGroupingLevelCount) {
    // The limit is half the row count, rounded down and held between 12 and 30: 25 rows give 12,
    // 59 give 29, and 1000 would give 500 but stop at 30.
    const std::pair<std::int64_t, std::int64_t> cases[] = {{0, 12},  {23, 12}, {24, 12},  {25, 12},
                                                           {59, 29}, {60, 30}, {1000, 30}};
    for (const auto& [rows, levels] : cases) EXPECT_EQ(DataVariable::maximumGroupingLevelCount(rows), levels) << rows;
}

TEST(DataVariable, ConstructionResolvesRolesAndForcesReliabilityOffForIneligibleKinds) {
    // An explicit request does not help: an outcome is not eligible for reliability, so the flag
    // is turned off. With no assigned type given, the inferred one is used.
    auto outcome = DataVariable::make({.name = "y", .inferredType = VariableKind::outcome, .includeInReliability = true});
    EXPECT_FALSE(outcome.includeInReliability);
    EXPECT_EQ(outcome.assignedType, VariableKind::outcome);

    // Being eligible does not force the flag on; an explicit false is kept.
    auto item = DataVariable::make({.name = "q1", .inferredType = VariableKind::psychometricItem, .includeInReliability = false});
    EXPECT_FALSE(item.includeInReliability);
    EXPECT_TRUE(item.includeInDescriptives);

    // Only the reliability flag is forced. An explicit choice for descriptives stands even for an
    // administrative variable.
    auto admin = DataVariable::make({.name = "id", .inferredType = VariableKind::administrative, .includeInDescriptives = true});
    EXPECT_TRUE(admin.includeInDescriptives);

    // The default flags follow the assigned type, not the inferred one.
    auto defaults = DataVariable::make({.name = "q2", .inferredType = VariableKind::status,
                                        .assignedType = VariableKind::psychometricItem});
    EXPECT_EQ(defaults.inferredType, VariableKind::status);
    EXPECT_TRUE(defaults.includeInReliability);
    EXPECT_TRUE(defaults.includeInDescriptives);

    auto ignored = DataVariable::make({.name = "x", .inferredType = VariableKind::exclude});
    EXPECT_FALSE(ignored.includeInDescriptives);
    EXPECT_NE(ignored.id, defaults.id);  // a fresh identifier when none is given
}

TEST(DataVariable, AssignTypeResetsBothFlags) {
    auto variable = DataVariable::make({.name = "q1", .inferredType = VariableKind::psychometricItem});
    // Both flags are set anew from the new kind, and the inferred type is left alone, so the first
    // guess stays on record after a manual change.
    variable.assignType(VariableKind::exclude);
    EXPECT_FALSE(variable.includeInReliability);
    EXPECT_FALSE(variable.includeInDescriptives);
    EXPECT_EQ(variable.inferredType, VariableKind::psychometricItem);
    // The flags that exclude switched off come back on, because they depend on the new kind and
    // not on their earlier state.
    variable.assignType(VariableKind::testItem);
    EXPECT_TRUE(variable.includeInReliability);
    EXPECT_TRUE(variable.includeInDescriptives);
}

TEST(DataVariable, SelectionCandidates) {
    auto grouping = [](std::int64_t unique) {
        return DataVariable::make({.name = "g", .inferredType = VariableKind::grouping, .nonMissingCount = 100,
                                   .uniqueCount = unique});
    };
    // With 100 rows the limit is 30 levels, since half of 100 is capped there. So 31 is too many
    // and 30 just fits, while a single level leaves nothing to compare.
    EXPECT_FALSE(grouping(31).isGroupingSelectionCandidate(100));
    EXPECT_TRUE(grouping(30).isGroupingSelectionCandidate(100));
    EXPECT_FALSE(grouping(1).isGroupingSelectionCandidate(100));

    auto outcome = DataVariable::make({.name = "y", .inferredType = VariableKind::outcome, .nonMissingCount = 5,
                                       .numericSummary = NumericSummary{1, 5, 3}});
    EXPECT_TRUE(outcome.isOutcomeSelectionCandidate());
    EXPECT_FALSE(outcome.isGroupingSelectionCandidate(100));
    // The kind alone is not enough: without a numeric summary an outcome cannot be selected.
    outcome.numericSummary.reset();
    EXPECT_FALSE(outcome.isOutcomeSelectionCandidate());
}

TEST(DataVariable, EqualityAndHashTakeEveryFieldIdIncluded) {
    auto a = DataVariable::make({.name = "x", .inferredType = VariableKind::status,
                                 .scaleRange = ScaleRange{0.0, 5.0}});
    auto b = a;
    EXPECT_EQ(a, b);
    // The two zeros compare equal but differ in their bits, so a hash over the raw bytes would
    // break the rule that equal values hash alike.
    b.scaleRange = ScaleRange{-0.0, 5.0};  // negative zero equals and hashes as zero
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<DataVariable>{}(a), std::hash<DataVariable>{}(b));
    // Every other field still matches, so the identifier alone must make the two differ.
    b.id = Uuid::random();
    EXPECT_NE(a, b);
}

TEST(ScaleRange, DisplayTextAndCleanText) {
    EXPECT_EQ((ScaleRange{1.0, 5.0}).displayText(), "1-5");
    // Whole bounds print without decimals and others with two; an open upper end is shown by a
    // plus sign.
    EXPECT_EQ((ScaleRange{1.5, std::nullopt}).displayText(), "1.50+");
    EXPECT_EQ((ScaleRange{std::nullopt, 7.0}).displayText(), "up to 7");
    EXPECT_EQ((ScaleRange{}).displayText(), "Not set");
    // The middle dash is the separator and the last one is the sign of -1.
    EXPECT_EQ((ScaleRange{-3.0, -1.0}).displayText(), "-3--1");

    EXPECT_EQ(cleanText(3.14159), "3.14");
    EXPECT_EQ(cleanText(-2.0), "-2");
    EXPECT_EQ(cleanText(5.0), "5");
    // Negative zero prints without its sign.
    EXPECT_EQ(cleanText(-0.0), "0");
    EXPECT_EQ(cleanText(2.5), "2.50");
    // This is the lowest 64-bit integer and a double holds it exactly, so it still prints as a
    // whole number.
    EXPECT_EQ(cleanText(-9223372036854775808.0), "-9223372036854775808");
    // Whole values past the 64-bit range must not trap.
    EXPECT_EQ(cleanText(1e300), "1e+300");
    EXPECT_EQ(cleanText(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(cleanText(-std::numeric_limits<double>::infinity()), "-inf");
}

TEST(ScaleRange, JsonFormsAreStrict) {
    // An unset bound is left out rather than written as null, and an empty object reads back as a
    // range with neither bound.
    EXPECT_EQ(nlohmann::json(ScaleRange{1.0, std::nullopt}).dump(), R"({"minimum":1.0})");
    EXPECT_EQ(nlohmann::json::parse("{}").get<ScaleRange>(), ScaleRange{});
    EXPECT_EQ(nlohmann::json::parse(R"({"minimum":1,"maximum":7})").get<ScaleRange>(), (ScaleRange{1.0, 7.0}));
    EXPECT_THROW(nlohmann::json::parse(R"({"minimum":"1"})").get<ScaleRange>(), nlohmann::json::exception);

    const NumericSummary summary{1, 3, 2};
    EXPECT_EQ(nlohmann::json(summary).get<NumericSummary>(), summary);
    // Unlike the bounds of a range, every part of a numeric summary is required, so leaving out
    // the third one throws.
    EXPECT_THROW(nlohmann::json::parse(R"({"minimum":1,"maximum":3})").get<NumericSummary>(), nlohmann::json::exception);
}

TEST(Uuid, TextRoundTrip) {
    const auto id = Uuid::random();
    const auto text = id.text();
    // There are 32 hexadecimal digits and 4 hyphens. The assertion also guards the index used on
    // the next line.
    ASSERT_EQ(text.size(), 36u);
    EXPECT_EQ(text[14], '4');  // version 4
    EXPECT_EQ(Uuid::fromText(text), id);
    // Lower-case input is accepted, but the text form is written in upper case.
    EXPECT_EQ(Uuid::fromText("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")->text(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    // This text has the right length of 36 but lacks the first hyphen, so a check of the length
    // alone would let it through.
    EXPECT_FALSE(Uuid::fromText("e621e1f8c36c-495a-93fc-0c247a3e6e5f0").has_value());
    EXPECT_FALSE(Uuid::fromText("g621e1f8-c36c-495a-93fc-0c247a3e6e5f").has_value());
}

TEST(ImportedDataset, AWholeColumnIsWrittenInOnePassAndEachTextStaysInItsRow) {
    ImportedDataset dataset = threeColumnDataset();  // row 1 holds one cell
    // Taken before any edit, so that the checks at the end can show the writes did not reach
    // shared storage.
    const ImportedDataset before = dataset;
    dataset.appendColumn("d");
    // Adding the column took this row from one cell to two, still short of the four headers.
    const std::int64_t shortWidth = dataset.rowWidth(1);
    // The fourth text has no row to go to and is dropped without adding one.
    dataset.setColumnCells(3, {"p", "", "r", "past the last row"});
    EXPECT_EQ(dataset.values("d"), (std::vector<std::string>{"p", "", "r"}));
    EXPECT_EQ(dataset.rowWidth(1), shortWidth) << "a blank cell leaves a short row as it is";
    // A list shorter than the rows blanks the remaining cells, so the earlier r disappears from
    // the last row.
    dataset.setColumnCells(3, {"p", "q"});
    // Writing q into column 3 fills the short row up to that column, with blanks in between.
    EXPECT_EQ(dataset.rowCells(1), (std::vector<std::string>{"2", "", "", "q"}));
    EXPECT_EQ(dataset.values("d"), (std::vector<std::string>{"p", "q", ""}));
    EXPECT_EQ(dataset.values("a"), (std::vector<std::string>{"1", "2", "3"}));
    // The copy taken before shares nothing that was written.
    EXPECT_EQ(before.values("b"), (std::vector<std::string>{"x", "", "y"}));
    EXPECT_EQ(before.rowWidth(1), 1);
    EXPECT_EQ(before.columnCount(), 3);
    // Column 7 does not exist; the call is ignored and does not widen the table.
    dataset.setColumnCells(7, {"ignored"});
    EXPECT_EQ(dataset.columnCount(), 4);
}
