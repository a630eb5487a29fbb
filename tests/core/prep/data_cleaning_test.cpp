/*
 * Checks the cleaning steps that look for suspect cells and rows: range limits, outlier fences and
 * repeated rows. The functions take a column or a table of texts and return a report or a new
 * column, and the reports name cells and rows by zero-based position in the input. Missing cells
 * are never flagged but still take up a position. Percentiles are compared with values stored in a
 * reference file, while the other expectations are small enough to work out by hand.
 */
#include "core/prep/data_cleaning.h"

#include <gtest/gtest.h>

#include "prep_test_support.h"

namespace zentra {
namespace {

using prep_test::NA;

TEST(DataCleaningRange, CountsFlagsAndObservedExtremes) {
    const NumericColumn values{5, NA, -1, 10, 11, 0, 10};
    const auto report = DataCleaning::outOfRange(values, 0.0, 10.0);
    EXPECT_EQ(report.belowIndices, (std::vector<std::int64_t>{2}));
    // Bounds are inclusive, so the two 10s and the 0 also pass.
    EXPECT_EQ(report.aboveIndices, (std::vector<std::int64_t>{4}));  // 10 equals the bound: kept
    EXPECT_EQ(report.flaggedCount, 2);
    // The extremes cover every observed value, including the flagged ones, so they can lie outside
    // the bounds.
    EXPECT_EQ(report.observedMin, -1.0);
    EXPECT_EQ(report.observedMax, 11.0);
    // Despite the name, values outside the range become missing; they are not moved to the nearest
    // bound.
    EXPECT_EQ(DataCleaning::clampToMissing(values, 0.0, 10.0),
              (NumericColumn{5, NA, NA, 10, NA, 0, 10}));
}

TEST(DataCleaningRange, EdgeCases) {
    // An empty column gives a report equal to a default-constructed one.
    EXPECT_EQ(DataCleaning::outOfRange({}, 1.0, 2.0), OutOfRangeReport{});
    EXPECT_TRUE(DataCleaning::clampToMissing({}, 1.0, 2.0).empty());
    // No bounds: nothing flagged, the column comes back unchanged, extremes still reported.
    const NumericColumn values{3, NA, 7};
    const auto open = DataCleaning::outOfRange(values, std::nullopt, std::nullopt);
    EXPECT_EQ(open.flaggedCount, 0);
    EXPECT_EQ(open.observedMin, 3.0);
    EXPECT_EQ(open.observedMax, 7.0);
    EXPECT_EQ(DataCleaning::clampToMissing(values, std::nullopt, std::nullopt), values);
    // Inverted bounds: a value below the lower bound and above the upper one counts as below.
    const auto inverted = DataCleaning::outOfRange(NumericColumn{4, 6, 12}, 5.0, 3.0);
    // The lower bound is tested first: 4 is under 5 and is listed once, as below, although it also
    // exceeds 3. The values 6 and 12 pass the lower test and then exceed 3.
    EXPECT_EQ(inverted.belowIndices, (std::vector<std::int64_t>{0}));
    EXPECT_EQ(inverted.aboveIndices, (std::vector<std::int64_t>{1, 2}));
}

TEST(DataCleaningOutliers, TukeyFencesOnTheWorkedExample) {
    // Quartiles 2 and 4 (type 7), fences -1 and 7: only 100 is out.
    const auto report = DataCleaning::outliers(NumericColumn{1, 2, 3, 4, 100}, OutlierMethod::iqr);
    // The quartiles are 2 apart, so each fence lies 1.5 * 2 = 3 beyond its quartile: 2 - 3 and 4 +
    // 3.
    EXPECT_EQ(report.lowerFence, -1.0);
    EXPECT_EQ(report.upperFence, 7.0);
    EXPECT_EQ(report.flaggedIndices, (std::vector<std::int64_t>{4}));
    EXPECT_EQ(report.flaggedCount, 1);
    // Missing cells keep their places in the reported positions.
    const auto gapped =
        DataCleaning::outliers(NumericColumn{NA, 1, NA, 100, 2, 3, 4}, OutlierMethod::iqr);
    // The five observed values are the same as before, so the fences are too; 100 is reported at
    // its place in the full column.
    EXPECT_EQ(gapped.flaggedIndices, (std::vector<std::int64_t>{3}));
}

TEST(DataCleaningOutliers, TooFewOrConstantValuesGiveNoFences) {
    struct Case {
        NumericColumn values;
        OutlierMethod method;
        bool fenced;
    };
    // The quartile method needs at least four values. The z-score method needs at least two and a
    // spread above zero, so three equal values give no fences.
    const std::vector<Case> cases{
        {{1, 2, 3}, OutlierMethod::iqr, false},
        {{1, 2, 3, 4}, OutlierMethod::iqr, true},
        {{}, OutlierMethod::iqr, false},
        {{5}, OutlierMethod::zScore, false},
        {{4, 4, 4, NA}, OutlierMethod::zScore, false},
        {{4, 5}, OutlierMethod::zScore, true},
    };
    for (const auto& c : cases) {
        const auto report = DataCleaning::outliers(c.values, c.method);
        EXPECT_EQ(report.method, c.method);
        EXPECT_EQ(report.lowerFence.has_value(), c.fenced) << c.values.size();
        EXPECT_EQ(report.upperFence.has_value(), c.fenced);
        // Without fences nothing may be flagged; fenced cases are left unchecked here because
        // their count depends on the data.
        if (!c.fenced) {
            EXPECT_EQ(report.flaggedCount, 0);
        }
    }
}

TEST(DataCleaningOutliers, ZScoreFlagsBeyondThreeStandardDeviations) {
    // The column must be long enough for one extreme value to pass the limit. The outlier inflates
    // the standard deviation it is measured with, so among ten or fewer values no |z| can exceed
    // 3.
    NumericColumn values(20, 10.0);
    values[3] = 11;
    values[7] = 9;
    values[12] = 60;
    const auto report = DataCleaning::outliers(values, OutlierMethod::zScore);
    EXPECT_EQ(report.flaggedIndices, (std::vector<std::int64_t>{12}));
    ASSERT_TRUE(report.lowerFence && report.upperFence);
    // The fences are symmetric, so their midpoint cancels the standard deviation: (17 * 10 + 11 +
    // 9 + 60) / 20 = 12.5.
    EXPECT_NEAR((*report.lowerFence + *report.upperFence) / 2, 12.5, 1e-12);  // the mean
}

// R: quantile(x, p, type = 7), written by tools/prep_reference.R.
TEST(DataCleaningOutliers, PercentileMatchesRQuantileType7) {
    // Each reference case holds one sample x with parallel lists: q[i] is the expected quantile at
    // p[i].
    for (const auto& c : prep_test::prepReference().at("quantile")) {
        const auto x = c.at("x").get<std::vector<double>>();
        const auto p = c.at("p").get<std::vector<double>>();
        const auto q = c.at("q").get<std::vector<double>>();
        for (std::size_t i = 0; i < p.size(); ++i) {
            EXPECT_NEAR(DataCleaning::percentile(x, p[i]), q[i], 1e-12) << "p = " << p[i];
        }
    }
}

TEST(DataCleaningOutliers, MethodsListAndNames) {
    EXPECT_EQ(displayName(OutlierMethod::iqr), "Tukey IQR (1.5 x IQR fences)");
    EXPECT_EQ(displayName(OutlierMethod::zScore), "Z-score (|z| > 3)");
    EXPECT_EQ(outlierMethodFromRawValue("zScore"), OutlierMethod::zScore);
    EXPECT_EQ(outlierMethodFromRawValue("iqr"), OutlierMethod::iqr);
    // Raw values are matched with regard to case, and an unknown one gives no method instead of a
    // default.
    EXPECT_EQ(outlierMethodFromRawValue("IQR"), std::nullopt);
}

TEST(DataCleaningDuplicates, GroupsByWholeRowText) {
    const std::vector<DataCleaning::TextRow> rows{{"1", "x"}, {"1", "x"}, {"2", "y"}, {"1", "x"}};
    const auto report = DataCleaning::duplicateRows(rows);
    EXPECT_EQ(report.duplicateGroupCount, 1);
    // This total leaves out the first row of each group, so three equal rows count as 2, while the
    // group itself lists all three.
    EXPECT_EQ(report.totalDuplicateRows, 2);
    EXPECT_EQ(report.groups, (std::vector<std::vector<std::int64_t>>{{0, 1, 3}}));

    struct Case {
        std::vector<DataCleaning::TextRow> rows;
        std::int64_t groups;
    };
    const std::vector<Case> cases{
        {{}, 0},
        {{{"a"}, {" a"}}, 0},                 // a leading blank matters
        {{{"a"}, {"A"}}, 0},                  // so does letter case
        {{{"a", "b"}, {"a\x1f" "b"}}, 1},     // the separator inside a cell is not escaped
        {{{"a"}, {"a", ""}}, 0},              // a trailing empty cell changes the key
        {{{}, {}, {}}, 1},                    // rows with no cells form one group
        {{{"NA"}, {"na"}, {"NA"}}, 1},        // markers are ordinary text
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DataCleaning::duplicateRows(c.rows).duplicateGroupCount, c.groups) << c.rows.size();
    }
    const auto empties = DataCleaning::duplicateRows(std::vector<DataCleaning::TextRow>{{}, {}, {}});
    EXPECT_EQ(empties.totalDuplicateRows, 2);
}

TEST(DataCleaningDuplicates, KeyColumnsInTheirOrderAndOutOfRangePositions) {
    const std::vector<DataCleaning::TextRow> rows{
        {"1", "a", "x"}, {"2", "a", "x"}, {"3", "b", "x"}, {"4", "a", "x"}, {"5", "b"}};
    const std::vector<std::int64_t> key{2, 1};
    const auto report = DataCleaning::duplicateRows(rows, key);
    // Rows 0, 1 and 3 share the key (x, a). Row 4 has no position 2, so its key is an empty text
    // and b, which differs from the (x, b) of row 2.
    EXPECT_EQ(report.groups, (std::vector<std::vector<std::int64_t>>{{0, 1, 3}}));
    // Positions 5 and -1 exist in no row and read as empty texts, so rows 2 and 4 now match on
    // column 1 alone.
    const std::vector<std::int64_t> wide{1, 5, -1};
    EXPECT_EQ(DataCleaning::duplicateRows(rows, wide).groups,
              (std::vector<std::vector<std::int64_t>>{{0, 1, 3}, {2, 4}}));
    // An empty key selects no columns and reports nothing; it does not make all rows equal.
    EXPECT_EQ(DataCleaning::duplicateRows(rows, std::vector<std::int64_t>{}), DuplicateReport{});
}

}  // namespace
}  // namespace zentra
