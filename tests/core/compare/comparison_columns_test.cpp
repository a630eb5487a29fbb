/*
 * Turns a small CSV text into a dataset and checks how an outcome column is divided by a label
 * column, how the divided lists become named groups and summaries, and how two numeric columns are
 * paired row by row. The first test carries one dataset through all of these steps, so its
 * expected values trace back to the same seven rows. The second passes plain lists without a
 * dataset.
 */
#include "core/compare/comparison_columns.h"
#include "core/import/csv_importer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ComparisonColumns = zentra::ComparisonColumns;

TEST(ComparisonColumns, OutcomeSplitByLabelInOrderOfFirstAppearance) {
    const zentra::ImportedDataset dataset = zentra::CSVImporter{}.importCSV(
        "groups", "score,group,other\n"
                  "3,b,1\n"
                  "5,a,\n"
                  "NA,b,4\n"
                  "7,N/A,5\n"   // a missing label leaves the row out
                  "8, a,6\n"    // labels are used exactly as given
                  "4,b,\n"
                  "x,a,2\n");   // not a number: a missing outcome
    const auto split = ComparisonColumns::splitByLabel(dataset, "score", "group");
    ASSERT_EQ(split.size(), 3u);
    EXPECT_EQ(split[0], (ComparisonColumns::LabelledOutcomes{"b", {3.0, std::nullopt, 4.0}}));
    EXPECT_EQ(split[1], (ComparisonColumns::LabelledOutcomes{"a", {5.0, std::nullopt}}));
    EXPECT_EQ(split[2], (ComparisonColumns::LabelledOutcomes{" a", {8.0}}));

    const auto groups = ComparisonColumns::namedGroups(dataset, "score", "group");
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0], (zentra::NamedNumericGroup{"b", {3, 4}}));
    EXPECT_EQ(groups[1], (zentra::NamedNumericGroup{"a", {5}}));

    const auto summaries = ComparisonColumns::groupSummaries(split);
    // n counts only present outcomes: b holds 3, a missing value and 4, so n is 2 and missingN is
    // 1.
    EXPECT_EQ(summaries[0].n, 2);
    EXPECT_EQ(summaries[0].missingN, 1);
    EXPECT_EQ(summaries[1].missingRate(), 0.5);

    EXPECT_EQ(ComparisonColumns::presentValues(dataset, "other"), (std::vector<double>{1, 4, 5, 6, 2}));
    // A row needs a number in both columns, and the label plays no part: 7 with 5 stays although
    // its group is N/A.
    const auto pairs = ComparisonColumns::completePairs(dataset, "score", "other");
    EXPECT_EQ(pairs.before, (std::vector<double>{3, 7, 8}));
    EXPECT_EQ(pairs.after, (std::vector<double>{1, 5, 6}));

    // Unknown columns give no groups and no values rather than an error.
    EXPECT_TRUE(ComparisonColumns::namedGroups(dataset, "score", "nothing").empty());
    EXPECT_TRUE(ComparisonColumns::presentValues(dataset, "nothing").empty());
}

TEST(ComparisonColumns, ListsOfDifferentLengthsPairUpToTheShorter) {
    const std::vector<std::optional<double>> outcome{1, 2, 3};
    const std::vector<std::string_view> labels{"x", "y"};
    const auto split = ComparisonColumns::splitByLabel(outcome, labels);
    ASSERT_EQ(split.size(), 2u);
    // The third outcome has no label and is dropped, so two values remain in all.
    EXPECT_EQ(split[0].values.size() + split[1].values.size(), 2u);
}
