// The Descriptives & Explore screen's texts, worked out without a display.
#include "app/state/screens/descriptives_presenter.h"
#include "app/state/screens/descriptives_setup_presenter.h"
#include "app/state/screens/workspace_formatters.h"

#include "core/describe/descriptive_statistics.h"
#include "core/import/spreadsheet_importer.h"
#include "core/model/variable_classifier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zentra;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A data set whose variables are classified from their cells, as an import would.
ImportedDataset makeDataset(std::vector<std::string> headers, std::vector<std::vector<std::string>> rows) {
    // The headers and rows must be in place before the loop, since each variable is classified
    // from the values looked up under its header.
    ImportedDataset dataset;
    dataset.name = "test";
    dataset.headers = std::move(headers);
    dataset.setRows(rows);
    for (std::size_t c = 0; c < dataset.headers.size(); ++c) {
        dataset.variables.push_back(VariableClassifier::classify(dataset.headers[c], dataset.values(dataset.headers[c])));
    }
    return dataset;
}

// Builds a variable record by hand, without looking at any cells. The minimum, maximum and missing
// count are simply what the caller states, so a test that also compares figures has to pass
// numbers that agree with its data set.
DataVariable numericVariable(std::string name, double minimum, double maximum, std::int64_t missing) {
    DataVariableInit init;
    init.name = std::move(name);
    init.inferredType = VariableKind::outcome;
    init.missingCount = missing;
    init.numericSummary = NumericSummary{minimum, maximum, 0.0};
    return DataVariable::make(init);
}

// The snapshot keeps a pointer to the data set, so the data set must outlive it and must not be a
// temporary. The list is copied into the first field before it is moved into the second; the other
// way round the first would get an emptied vector.
DescriptivesSnapshot snapshotOf(const ImportedDataset& dataset, std::vector<DataVariable> included, QString selected = {}) {
    DescriptivesSnapshot snapshot;
    snapshot.dataset = &dataset;
    snapshot.numericVariables = included;
    snapshot.descriptiveNumericVariables = std::move(included);
    snapshot.selectedVariableName = std::move(selected);
    return snapshot;
}

// Through the importer a user's "Import data" runs, so the figures are the ones the screen shows.
ImportedDataset loadCsv(const std::string& path) { return SpreadsheetImporter{}.importData(path); }

// The reference points into the data set's own list and is valid as long as that list is. A
// misspelt name throws, which fails the test at once with the name in the message.
const DataVariable& importedVariable(const ImportedDataset& dataset, const std::string& name) {
    for (const DataVariable& v : dataset.variables) {
        if (v.name == name) return v;
    }
    throw std::runtime_error("no variable " + name);
}

}  // namespace

TEST(WorkspaceFormatters, StatTextKeepsLeadingZeroAndSign) {
    // A missing, NaN or infinite value shows as two dashes. A value that rounds to zero loses its
    // minus sign: -0.001 with two decimals would be "-0.00" and must read "0.00".
    const std::vector<std::tuple<std::optional<double>, int, const char*>> cases{
        {std::nullopt, 2, "--"}, {kNaN, 2, "--"},      {INFINITY, 1, "--"},   {0.456, 2, "0.46"},
        {-0.456, 2, "-0.46"},    {3.0, 0, "3"},       {2.5, 3, "2.500"},     {-0.001, 2, "0.00"}, {-0.0, 2, "0.00"},
        {1234.5678, 1, "1234.6"}};
    for (const auto& [value, decimals, expected] : cases) {
        EXPECT_EQ(statText(value, decimals), QString::fromUtf8(expected));
    }
}

TEST(WorkspaceFormatters, PStrDropsOneLeadingZero) {
    // The limit of .001 is tested on the value before rounding: 0.00099 would round to .001 but
    // has to read "p < .001", while 0.001 itself is printed. 0.9996 rounds up to 1.000, which has
    // no leading zero to drop.
    const std::vector<std::pair<double, const char*>> cases{
        {kNaN, "p = --"},       {INFINITY, "p = --"},     {0.0004, "p < .001"}, {0.001, "p = .001"},
        {0.0456, "p = .046"},  {0.05, "p = .050"},       {0.9996, "p = 1.000"}, {1.0, "p = 1.000"},
        {0.00099, "p < .001"}, {0.0, "p < .001"}};
    for (const auto& [p, expected] : cases) EXPECT_EQ(pStr(p), QString::fromUtf8(expected)) << p;
}

TEST(WorkspaceFormatters, ModeTextNamesUpToThreeModes) {
    // A mode needs a value that occurs more than once, so three different values give "none". Up
    // to three are listed in rising order whatever the order of the input, as the case starting
    // with 7 shows; four are just counted.
    const std::vector<std::pair<std::vector<double>, const char*>> cases{
        {{2, 2, 3, 3, 4, 4, 5, 5}, "4 modes"},
        {{1, 2, 3}, "none"},
        {{}, "none"},
        {{1, 1, 2, 2, 3}, "1.00, 2.00"},
        {{7, 1, 1, 2, 2, 3, 3}, "1.00, 2.00, 3.00"},
        {{-0.5, -0.5, 9}, "-0.50"}};
    for (const auto& [values, expected] : cases) EXPECT_EQ(modeText(values), QString::fromUtf8(expected));
}

// Walks one snapshot through three stages: no numeric variable at all, numeric variables of which
// none is marked for descriptives, and one that is marked. The first two each offer a different
// way out through their button.
TEST(DescriptivesPresenter, EmptyStatesAndTheirButtons) {
    const ImportedDataset dataset = makeDataset({"name"}, {{"Ann"}, {"Bo"}});
    // The empty list leaves both the numeric and the included variables empty, which is the first
    // stage.
    DescriptivesSnapshot snapshot = snapshotOf(dataset, {});
    DescriptivesScreenModel model = DescriptivesPresenter::present(snapshot);
    ASSERT_TRUE(model.variableEmptyState);
    EXPECT_EQ(*model.variableEmptyState,
              (DescriptivesEmptyState{"exclamationmark.triangle", "No numeric variables found",
                                      "Import an Excel or CSV file with numeric columns, or check that numeric cells "
                                      "do not contain extra symbols.",
                                      "Import data", "square.and.arrow.down", "importData"}));
    EXPECT_FALSE(model.block);
    EXPECT_EQ(model.listTag, QStringLiteral("0 fields"));
    ASSERT_TRUE(model.listEmptyState);
    EXPECT_EQ(model.listEmptyState->title, QStringLiteral("No included numeric fields"));
    EXPECT_EQ(model.listEmptyState->detail,
              QStringLiteral("Descriptive summary rows appear here as soon as numeric variables are included in "
                             "Variable Roles."));
    // The list beside it explains itself without a button, as the main empty state already carries
    // the one to press.
    EXPECT_TRUE(model.listEmptyState->buttonLabel.isEmpty());

    // Filling this field alone makes the second stage: a numeric variable exists, but the included
    // list is still empty. The button then leads to the role screen and no longer to the import.
    snapshot.numericVariables = {numericVariable("age", 1, 2, 0)};
    model = DescriptivesPresenter::present(snapshot);
    ASSERT_TRUE(model.variableEmptyState);
    EXPECT_EQ(*model.variableEmptyState,
              (DescriptivesEmptyState{"sum", "No variables are marked for descriptives",
                                      "Turn on the Descriptives toggle in Variable Roles for at least one numeric "
                                      "field.",
                                      "Open Variable Roles", "map", "instrumentMap"}));

    snapshot.descriptiveNumericVariables = snapshot.numericVariables;
    model = DescriptivesPresenter::present(snapshot);
    EXPECT_FALSE(model.variableEmptyState);
    EXPECT_EQ(model.chooseLine.title, QStringLiteral("Choose a variable on the right"));
    EXPECT_EQ(model.chooseLine.detail,
              QStringLiteral("Pick the variable and optional grouping in the Setup panel. Summaries and charts update "
                             "here."));
}

// Worked example 2, 4, 4, 5, 7, 9 with two missing rows. R: mean 5.166667, median 4.5,
// sd 2.483277, psych::skew(type = 2) 0.5398271, shapiro.test W = 0.956686, p = 0.793868, and the
// Lilliefors D = ks.test(x, "pnorm", mean(x), sd(x))$statistic = 0.1934218. W and D cannot
// exceed 1, so they show no zero before the point.
TEST(DescriptivesPresenter, WorkedExampleSentenceSummaryTilesAndTable) {
    // Eight rows, of which the blank and the "NA" are not usable, leave six values. Their sum is
    // 31, so the mean is 31 / 6 = 5.17, and the median is halfway between 4 and 5.
    const ImportedDataset dataset = makeDataset({"score"}, {{"2"}, {"4"}, {""}, {"4"}, {"5"}, {"NA"}, {"7"}, {"9"}});
    const DataVariable score = numericVariable("score", 2, 9, 2);
    const DescriptivesScreenModel model = DescriptivesPresenter::present(snapshotOf(dataset, {score}, "gone"));
    ASSERT_TRUE(model.block);  // a stale selection falls back to the first included variable
    const DescriptivesVariableBlock& block = *model.block;
    EXPECT_EQ(block.readout.detail,
              QStringLiteral("score has 6 usable values. The mean is 5.17, the median is 4.50, and the standard "
                             "deviation is 2.48, with observed values from 2 to 9. 2 row(s) were missing or "
                             "nonnumeric."));
    EXPECT_EQ(block.readoutTag, QStringLiteral("Outcome"));

    std::vector<QString> values;
    // Title and value are joined so that one comparison covers the texts, the number of tiles and
    // their order. Other tests read tiles by index and depend on this order.
    for (const auto& tile : block.tiles) values.push_back(tile.title + "=" + tile.value);
    EXPECT_EQ(values, (std::vector<QString>{"Valid n=6", "Mean=5.17", "Median=4.50", "Mode=4.00", "SD=2.48",
                                            "Minimum=2", "Maximum=9", "Missing=2", "Skewness=0.54"}));
    EXPECT_EQ(block.tiles[1].detail, QStringLiteral("score"));

    ASSERT_TRUE(block.reportItem);
    const ReportItem& item = *block.reportItem;
    EXPECT_EQ(item.title, QStringLiteral("Descriptives: score"));
    EXPECT_EQ(item.apaSummary,
              QStringLiteral("Descriptive statistics for score: M = 5.17, SD = 2.48, N = 6, range 2 to 9."));
    ASSERT_TRUE(item.table);
    EXPECT_EQ(item.table->headers, (QStringList{"Statistic", "Value"}));
    // The optional parts of the report item have to be unset here: an ungrouped summary brings no
    // note, no extra tables and no figure.
    EXPECT_FALSE(item.table->note || item.table->groupHeaders || item.table->boldMask || item.table->title);
    EXPECT_FALSE(item.extraTables || item.figure || item.figureCaption || item.semDiagram);
    // The table has its own order: skewness comes before the missing count, the reverse of the
    // tiles.
    EXPECT_EQ(item.table->rows,
              (QList<QStringList>{{"N (valid)", "6"}, {"Mean", "5.17"}, {"Median", "4.50"}, {"Mode", "4.00"},
                                  {"SD", "2.48"}, {"Minimum", "2"}, {"Maximum", "9"}, {"Skewness", "0.54"},
                                  {"Missing", "2"}}));
    EXPECT_EQ(item.caution,
              QStringLiteral("Descriptive summaries describe this sample only. They are not evidence of validity."));

    ASSERT_EQ(block.normalityLines.size(), 2u);
    EXPECT_EQ(block.normalityLines[0],
              (DescriptivesLine{"checkmark.seal", "Shapiro-Wilk W = .957, p = .794",
                                "No significant departure from normality (n = 6).", EvidenceTint::brand}));
    // Just the start of the title is compared, because the reference figures above give D for this
    // test but no p value.
    EXPECT_TRUE(block.normalityLines[1].title.startsWith(QStringLiteral("Lilliefors KS D = .193, p ")))
        << block.normalityLines[1].title.toStdString();
    EXPECT_EQ(block.normalityLines[1].detail, QStringLiteral("Kolmogorov-Smirnov test with estimated mean and SD."));

    EXPECT_EQ(block.distributionTag, QStringLiteral("Histogram + box"));
    EXPECT_EQ(block.histogramCaption, QStringLiteral("Histogram"));
    ASSERT_EQ(block.boxGroups.size(), 1u);
    EXPECT_EQ(block.boxGroups[0].name, "score");
    ASSERT_TRUE(block.stemTag);
    EXPECT_EQ(*block.stemTag, QStringLiteral("n = 6"));

    ASSERT_EQ(model.listRows.size(), 1u);
    QStringList cells;
    // Label and value are joined for the same reason as the tiles: the order of the cells is part
    // of what is checked.
    for (const auto& cell : model.listRows[0].cells) cells << cell.label + ":" + cell.value;
    EXPECT_EQ(cells, (QStringList{"n:6", "missing:2", "mean:5.17", "median:4.50", "sd:2.48", "min:2", "max:9"}));
}

TEST(DescriptivesPresenter, AVariableWithoutValuesKeepsItsBlock) {
    // Neither cell is a number, so both rows count as missing and no value is left to summarise.
    const ImportedDataset dataset = makeDataset({"score"}, {{""}, {"x"}});
    DataVariableInit init;
    // No numeric summary is set, so the presenter has to cope with a record that has no minimum or
    // maximum.
    init.name = "score";
    init.missingCount = 2;
    const DataVariable score = DataVariable::make(init);
    const DescriptivesScreenModel model = DescriptivesPresenter::present(snapshotOf(dataset, {score}));
    ASSERT_TRUE(model.block);
    // By the order of the tiles these are valid n, mean, mode and minimum. The count is a real 0,
    // while figures that cannot be computed show dashes and the mode says "none".
    EXPECT_EQ(model.block->tiles[0].value, QStringLiteral("0"));
    EXPECT_EQ(model.block->tiles[1].value, QStringLiteral("--"));
    EXPECT_EQ(model.block->tiles[3].value, QStringLiteral("none"));
    EXPECT_EQ(model.block->tiles[5].value, QStringLiteral("--"));
    EXPECT_EQ(model.block->readout.detail,
              QStringLiteral("score has no non-missing numeric values available for this summary."));
    EXPECT_FALSE(model.block->stemTag);
    // With nothing computed there is nothing to stage in a report, so the item is absent and not
    // filled with dashes.
    EXPECT_FALSE(model.block->reportItem);
    EXPECT_EQ(model.block->normalityLines.front().title, QStringLiteral("Normality not computed"));
}

TEST(DescriptivesPresenter, NormalityLinesForTooFewValuesAndTheFivePercentEdge) {
    // Two values are too few for either test, and a single grey line takes the place of both.
    const std::vector<DescriptivesLine> two = DescriptivesPresenter::normalityLines(std::vector<double>{1, 2});
    EXPECT_EQ(two, (std::vector<DescriptivesLine>{{"info.circle", "Normality not computed",
                                                   "Needs enough spread and a sufficient sample size.",
                                                   EvidenceTint::grey}}));
    const std::vector<DescriptivesLine> three = DescriptivesPresenter::normalityLines(std::vector<double>{1, 2, 4});
    ASSERT_EQ(three.size(), 1u);  // Lilliefors needs four values
    EXPECT_TRUE(three[0].title.startsWith(QStringLiteral("Shapiro-Wilk W = ")));

    // p of exactly .05 is not significant, and its text carries no star.
    NormalityTestResult edge;
    // The result is filled in by hand because real data would hardly give a p value of exactly
    // .05.
    edge.statistic = 0.9;
    edge.pValue = 0.05;
    edge.n = 20;
    EXPECT_EQ(DescriptivesPresenter::shapiroWilkLine(edge),
              (DescriptivesLine{"checkmark.seal", "Shapiro-Wilk W = .900, p = .050",
                                "No significant departure from normality (n = 20).", EvidenceTint::brand}));
    // The same statistic with a small p value switches the icon, the sentence and the tint
    // together.
    edge.pValue = 0.0004;
    EXPECT_EQ(DescriptivesPresenter::shapiroWilkLine(edge),
              (DescriptivesLine{"exclamationmark.triangle", "Shapiro-Wilk W = .900, p < .001",
                                "Significant departure from normality (n = 20); a rank-based test may be safer.",
                                EvidenceTint::orange}));
    edge.method = NormalityTestResult::Method::lillieforsKS;
    edge.statistic = kNaN;
    // The verdict uses the unrounded p value. 0.0499 is printed as .050, the same text as the case
    // of exactly .05 above, yet it counts as significant and turns orange. The NaN statistic shows
    // as dashes without affecting that verdict.
    edge.pValue = 0.0499;
    EXPECT_EQ(DescriptivesPresenter::lillieforsLine(edge),
              (DescriptivesLine{"exclamationmark.triangle", "Lilliefors KS D = --, p = .050",
                                "Kolmogorov-Smirnov test with estimated mean and SD.", EvidenceTint::orange}));
}

TEST(DescriptivesPresenter, ListShowsAtMost160RowsWithANoticeFrom161) {
    const ImportedDataset dataset = makeDataset({"a"}, {{"1"}, {"2"}});
    // The two counts lie on either side of the limit: at 160 every row is shown and there is no
    // notice, at 161 one row is left out.
    for (int count : {160, 161}) {
        std::vector<DataVariable> included;
        // These names have no column in the data set, so the list must also manage with variables
        // for which it finds no cells.
        for (int i = 0; i < count; ++i) included.push_back(numericVariable("v" + std::to_string(i), 1, 2, 0));
        const DescriptivesScreenModel model = DescriptivesPresenter::present(snapshotOf(dataset, included));
        EXPECT_EQ(model.listRows.size(), 160u);
        // The tag gives the full count, so for 161 it differs from the number of rows shown.
        EXPECT_EQ(model.listTag, QString::number(count) + QStringLiteral(" fields"));
        if (count == 160) {
            EXPECT_FALSE(model.listNotice);
        } else {
            ASSERT_TRUE(model.listNotice);
            EXPECT_EQ(*model.listNotice,
                      QStringLiteral("Showing the first 160 numeric fields to keep the screen responsive."));
        }
    }
}

TEST(DescriptivesPresenter, BoxGroupsAreTheGroupsOfTheTable) {
    // Labels trimmed, blanks and missing-value markers skipped, as in the grouped table; a group
    // without a number has no box.
    const ImportedDataset dataset = makeDataset(
        {"score", "site"},
        {{"1", "South"}, {"2", " North"}, {"3", "  \t"}, {"4", "South"}, {"", "South"}, {"6", "North"}, {"7", "NA"},
         {"8"}, {"9", "South"}, {"", "West"}});
    const DataVariable score = numericVariable("score", 1, 9, 1);
    const DataVariable site = importedVariable(dataset, "site");
    // North collects 2 and 6, since " North" is trimmed to the same label. South collects 1, 4 and
    // 9 and loses its blank score. The row with the single cell "8" has no site, and West has no
    // number at all, so neither gives a box.
    const auto groups = DescriptivesPresenter::boxGroups(dataset, score, site);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0], (DescriptivesChartGroup{"North", {2, 6}}));
    EXPECT_EQ(groups[1], (DescriptivesChartGroup{"South", {1, 4, 9}}));

    DescriptivesSnapshot snapshot = snapshotOf(dataset, {score});
    // With a grouping set, the tag and the box plot's caption name the groups, while the histogram
    // goes on showing all cases and says so.
    snapshot.groupingVariable = site;
    const DescriptivesScreenModel model = DescriptivesPresenter::present(snapshot);
    ASSERT_TRUE(model.block);
    EXPECT_TRUE(model.block->grouped);
    EXPECT_EQ(model.block->distributionTag, QStringLiteral("By group"));
    EXPECT_EQ(model.block->boxPlotCaption, QStringLiteral("Box plot of score by site"));
    EXPECT_EQ(model.block->histogramCaption, QStringLiteral("Histogram (all cases)"));
    EXPECT_EQ(model.block->groupedTag, QStringLiteral("site"));
}

// R's mtcars written by tools/mtcars_descriptives_reference.R. Reference values from R 4.x:
// mean(), sd(), median(), medians of the lower and upper halves, psych::skew(type = 2) and
// shapiro.test().
TEST(DescriptivesPresenter, MtcarsMatchesR) {
    const ImportedDataset dataset = loadCsv(std::string(ZENTRA_FIXTURES_DIR) + "/describe/mtcars.csv");
    // Stops here if the file was not read in full, because every reference figure below assumes 32
    // cars.
    ASSERT_EQ(dataset.rowCount(), 32);
    // Holds the reference figures at full precision for the engine and the same figures as rounded
    // text for the screen, so a failure shows whether the calculation or the formatting is off.
    struct Reference {
        const char* name;
        double mean, sd, median, q1, q3, skew, w, p;
        const char* tiles[4];  // Mean, Median, SD, Skewness as shown
        const char* shapiroTitle;
    };
    // The quartiles are medians of the two halves: of 32 sorted values the lower half has 16, so
    // q1 is the mean of the 8th and 9th. For mpg that gives 15.35, which differs from what R's
    // quantile() returns by default.
    const std::vector<Reference> references{
        {"mpg", 20.0906250000, 6.0269480521, 19.2, 15.35, 22.8, 0.6723771376, 0.9475647265, 0.1228813585,
         {"20.09", "19.20", "6.03", "0.67"}, "Shapiro-Wilk W = .948, p = .123"},
        {"hp", 146.6875, 68.5628684893, 123, 96, 180, 0.7994066926, 0.9334193402, 0.0488082381,
         {"146.69", "123.00", "68.56", "0.80"}, "Shapiro-Wilk W = .933, p = .049"},
        {"wt", 3.21725, 0.9784574430, 3.325, 2.5425, 3.65, 0.4659161068, 0.9432577191, 0.0926549889,
         {"3.22", "3.33", "0.98", "0.47"}, "Shapiro-Wilk W = .943, p = .093"},
        {"qsec", 17.84875, 1.7869432361, 17.71, 16.885, 18.9, 0.4063466292, 0.9732509489, 0.5935176493,
         {"17.85", "17.71", "1.79", "0.41"}, "Shapiro-Wilk W = .973, p = .594"}};
    std::vector<DataVariable> included;
    // All four variables are included each time, so the block that comes back also proves that the
    // selected name was followed and not the fallback to the first one.
    for (const auto& ref : references) included.push_back(importedVariable(dataset, ref.name));
    for (const auto& ref : references) {
        SCOPED_TRACE(ref.name);
        const DescriptivesScreenModel model = DescriptivesPresenter::present(snapshotOf(dataset, included, ref.name));
        ASSERT_TRUE(model.block);
        // The figures are recomputed from the values the histogram draws, which ties the chart's
        // data to the same reference as the tiles.
        const auto& values = model.block->histogramValues;
        ASSERT_EQ(values.size(), 32u);
        EXPECT_NEAR(*DescriptiveStatistics::mean(values), ref.mean, 1e-9);
        // The flag has to select the form that divides by n - 1, since R's sd() does so.
        EXPECT_NEAR(*DescriptiveStatistics::standardDeviation(values, true), ref.sd, 1e-9);
        EXPECT_NEAR(*DescriptiveStatistics::median(values), ref.median, 1e-12);
        const auto quartiles = DescriptiveStatistics::quartiles(values);
        ASSERT_TRUE(quartiles);
        EXPECT_NEAR(quartiles->q1, ref.q1, 1e-12);
        EXPECT_NEAR(quartiles->q3, ref.q3, 1e-12);
        EXPECT_NEAR(*DescriptiveStatistics::skewness(values), ref.skew, 1e-9);
        const auto sw = NormalityTests::shapiroWilk(values);
        ASSERT_TRUE(sw);
        // W and p are allowed a wider margin than the figures above, though still far narrower
        // than the three decimals shown.
        EXPECT_NEAR(sw->statistic, ref.w, 1e-6);
        EXPECT_NEAR(sw->pValue, ref.p, 1e-5);

        // Tiles 1, 2, 4 and 8 are mean, median, SD and skewness; the mode at 3 and the minimum,
        // maximum and missing count at 5 to 7 have no reference here.
        EXPECT_EQ(model.block->tiles[1].value, QString::fromUtf8(ref.tiles[0]));
        EXPECT_EQ(model.block->tiles[2].value, QString::fromUtf8(ref.tiles[1]));
        EXPECT_EQ(model.block->tiles[4].value, QString::fromUtf8(ref.tiles[2]));
        EXPECT_EQ(model.block->tiles[8].value, QString::fromUtf8(ref.tiles[3]));
        EXPECT_EQ(model.block->normalityLines[0].title, QString::fromUtf8(ref.shapiroTitle));
        // hp, with p = .0488, is the one variable of the four that has to turn orange.
        EXPECT_EQ(model.block->normalityLines[0].tint, ref.p < 0.05 ? EvidenceTint::orange : EvidenceTint::brand);
    }
}

// mpg by cyl in R's mtcars. R: tapply(mpg, cyl, mean / sd / median / length); quartiles by the
// engine's rule (median of the lower and upper n %/% 2 sorted values):
// median(sort(x)[1:h]) and median(sort(x)[(n-h+1):n]).
TEST(DescriptivesPresenter, GroupedTableMatchesRForMtcarsMpgByCyl) {
    const ImportedDataset dataset = loadCsv(std::string(ZENTRA_FIXTURES_DIR) + "/describe/mtcars.csv");
    const auto table = DescriptivesPresenter::groupedTable(dataset, importedVariable(dataset, "mpg"),
                                                           importedVariable(dataset, "cyl"));
    EXPECT_FALSE(table.emptyState);
    // The first header is the name of the grouping variable, so it changes with the grouping; the
    // others are fixed.
    EXPECT_EQ(table.headers, (QStringList{"cyl", "N", "Missing", "Mean", "Median", "SD", "Q1", "Q3", "Min", "Max"}));
    // The counts 11, 7 and 14 add up to the 32 cars. In the group of seven each half has 7 / 2 = 3
    // values, the middle one being left out, so Q1 is the second smallest value, 18.10.
    EXPECT_EQ(table.rows, (QList<QStringList>{
                              {"4", "11", "0", "26.66", "26.00", "4.51", "22.80", "30.40", "21.40", "33.90"},
                              {"6 ⚠", "7", "0", "19.74", "19.70", "1.45", "18.10", "21.00", "17.80", "21.40"},
                              {"8", "14", "0", "15.10", "15.20", "2.56", "14.30", "16.40", "10.40", "19.20"}}));
    // Only the group of seven is under n = 10; it stays in the table and brings the footnote.
    EXPECT_EQ(table.smallGroup, (QList<bool>{false, true, false}));
    EXPECT_EQ(table.footnote,
              QStringLiteral("⚠ Groups under n = 10 are kept visible rather than collapsed into an “other” "
                             "category; read their estimates descriptively, not inferentially."));
}

TEST(DescriptivesPresenter, GroupsAreInOneOrderNumbersByValueThenText) {
    // Codes 1, 2, 10, 11 and a few text labels, met in a muddled order. Text order would put 10
    // and 11 before 2; the first occurrence would put 11 first.
    const ImportedDataset dataset = makeDataset(
        {"score", "code"},
        {{"1", "11"}, {"2", "b"}, {"3", "2"}, {"4", "10"}, {"5", "1"}, {"6", "Group 10"}, {"7", "-3"}, {"8", "Group 9"},
         {"9", "1"}, {"10", "2.5"}, {"11", "A"}, {"12", "11"}, {"13", "10"}, {"14", "2"}, {"15", "b"}});
    const DataVariable score = numericVariable("score", 1, 15, 1);
    const DataVariable code = importedVariable(dataset, "code");
    // Numbers come first and are sorted by value, with the negative and the decimal in their
    // places. Text follows without regard to case, so "A", "b", "Group", and digits inside a label
    // count as numbers, which puts "Group 9" before "Group 10".
    const QStringList expected{"-3", "1", "2", "2.5", "10", "11", "A", "b", "Group 9", "Group 10"};
    QStringList tableOrder;
    // The same order is demanded of the summaries, the boxes and the table rows. If one of them
    // sorted for itself, a box could stand in a different place from its row.
    for (const auto& [label, summary] : DescriptivesPresenter::groupedSummaries(dataset, "score", "code"))
        tableOrder << label;
    EXPECT_EQ(tableOrder, expected) << tableOrder.join(',').toStdString();
    QStringList boxOrder;
    for (const auto& group : DescriptivesPresenter::boxGroups(dataset, score, code))
        boxOrder << QString::fromStdString(group.name);
    EXPECT_EQ(boxOrder, expected) << boxOrder.join(',').toStdString();
    QStringList rowOrder;
    for (const QStringList& row : DescriptivesPresenter::groupedTable(dataset, score, code).rows)
        rowOrder << row[0].section(QStringLiteral(" ⚠"), 0, 0);
    EXPECT_EQ(rowOrder, expected) << rowOrder.join(',').toStdString();
}

// mpg by cyl in R's mtcars, as above: R tapply(mpg, cyl, mean / sd / length).
TEST(DescriptivesPresenter, GroupedPageStagesAndCopiesTheGroupedTable) {
    const ImportedDataset dataset = loadCsv(std::string(ZENTRA_FIXTURES_DIR) + "/describe/mtcars.csv");
    const DataVariable mpg = importedVariable(dataset, "mpg");
    const DataVariable cyl = importedVariable(dataset, "cyl");
    DescriptivesSnapshot snapshot = snapshotOf(dataset, {mpg}, "mpg");
    // The grouping is set on the snapshot after it was built, and present is called again after
    // each change, because a model does not follow later changes to its snapshot.
    snapshot.groupingVariable = cyl;
    const DescriptivesScreenModel model = DescriptivesPresenter::present(snapshot);
    // All three optionals are checked before anything is read through them.
    ASSERT_TRUE(model.block && model.block->groupedTable && model.block->reportItem);
    const ReportItem& item = *model.block->reportItem;
    EXPECT_EQ(item.title, QStringLiteral("Descriptives: mpg by cyl"));
    // The sentence gives one part per group in the order of the table, each led by the grouping
    // variable's name and the label.
    EXPECT_EQ(item.apaSummary, QStringLiteral("Descriptive statistics for mpg by cyl: cyl 4: M = 26.66, SD = 4.51, "
                                              "n = 11; cyl 6: M = 19.74, SD = 1.45, n = 7; cyl 8: M = 15.10, "
                                              "SD = 2.56, n = 14."));
    ASSERT_TRUE(item.table);
    // The table copied and staged is the one on the page, footnote included.
    EXPECT_EQ(item.table->headers, model.block->groupedTable->headers);
    EXPECT_EQ(item.table->rows, model.block->groupedTable->rows);
    EXPECT_EQ(item.table->note, model.block->groupedTable->footnote);

    // Ungrouped again: the summary of all cases.
    snapshot.groupingVariable.reset();
    // Without the grouping the title loses its "by cyl", so the staged item follows the current
    // snapshot.
    const auto ungrouped = DescriptivesPresenter::present(snapshot);
    ASSERT_TRUE(ungrouped.block && ungrouped.block->reportItem);
    EXPECT_EQ(ungrouped.block->reportItem->title, QStringLiteral("Descriptives: mpg"));

    // A grouping without any usable group keeps the summary of all cases the tiles show.
    const ImportedDataset blank = makeDataset({"score", "site"}, {{"1", ""}, {"2", "n/a"}});
    DescriptivesSnapshot noGroups = snapshotOf(blank, {numericVariable("score", 1, 2, 0)}, "score");
    noGroups.groupingVariable = importedVariable(blank, "site");
    const auto fallback = DescriptivesPresenter::present(noGroups);
    ASSERT_TRUE(fallback.block && fallback.block->reportItem);
    // A title with "by site" would promise groups that do not exist, so it has to be the ungrouped
    // one.
    EXPECT_EQ(fallback.block->reportItem->title, QStringLiteral("Descriptives: score"));
}

TEST(DescriptivesPresenter, GroupedSummariesTrimLabelsSkipMarkersAndSortWithoutCase) {
    const ImportedDataset dataset = makeDataset(
        {"score", "site"},
        {{"1", "b"}, {"2", " A"}, {"3", "NA"}, {"4", ""}, {"x", "c"}, {"6", "A\t"}, {"7", "b"}, {"8", "a"}});
    const DataVariable score = numericVariable("score", 1, 8, 1);
    const auto pairs = DescriptivesPresenter::groupedSummaries(dataset, "score", "site");
    QStringList labels;
    // Each group is written as label:valid/missing, which lets one text carry all three facts.
    for (const auto& [label, summary] : pairs) labels << label + ":" + QString::number(summary.validN) + "/" +
                                                         QString::number(summary.missingN);
    // " A" and "A<tab>" are one group once trimmed; "a" stays apart from "A" (case is kept), and
    // the comparison ignores case so "a" sorts with "A" before "b".
    ASSERT_EQ(labels.size(), 4);
    // "A" and "a" are equal once case is ignored, so either may come first; the two checks below
    // make sure that both are present.
    EXPECT_TRUE(labels[0] == "A:2/0" || labels[0] == "a:1/0") << labels.join(',').toStdString();
    EXPECT_TRUE(labels.contains("A:2/0"));
    EXPECT_TRUE(labels.contains("a:1/0"));
    EXPECT_EQ(labels[2], QStringLiteral("b:2/0"));
    EXPECT_EQ(labels[3], QStringLiteral("c:0/1"));  // a group whose only number is missing still shows

    const ImportedDataset blank = makeDataset({"score", "site"}, {{"1", ""}, {"2", "n/a"}});
    // The numeric column has values, but no row has a usable label, so the table consists of its
    // empty state with no rows and no footnote.
    const auto empty = DescriptivesPresenter::groupedTable(blank, score, importedVariable(blank, "site"));
    ASSERT_TRUE(empty.emptyState);
    EXPECT_EQ(empty.emptyState->title, QStringLiteral("No grouped summary available"));
    EXPECT_EQ(empty.emptyState->detail,
              QStringLiteral("This grouping variable does not have at least one non-missing group with numeric "
                             "values."));
    EXPECT_TRUE(empty.rows.isEmpty());
    EXPECT_FALSE(empty.footnote);
}

// A stem line longer than R's stem() shows at its default width (80 characters: 68 leaves) is
// cut there and ends with "+k", k the leaves left out; shorter lines are whole.
TEST(DescriptivesPresenter, LongStemLinesAreCutWithTheCountOfLeavesLeftOut) {
    // A row keeps the stem text and the leaves apart, one character for each leaf. A hundred
    // leaves are over the limit, and the next row is exactly at it.
    const DescriptivesStemRow hundred{QStringLiteral("2 | "), QString(100, u'0')};
    const DescriptivesStemRow exact{QStringLiteral("13 | "), QString(68, u'5')};
    // The number after the plus sign is what was left out: 100 leaves cut at 68 end in "+32". A
    // limit of 0 is treated as 1, which leaves 99 out. Exactly 68 leaves fit without a mark, and a
    // row with no leaves is just its stem.
    const struct {
        DescriptivesStemRow row;
        int maxLeaves;
        QString line;
    } cases[] = {
        {hundred, 68, QStringLiteral("2 | ") + QString(68, u'0') + QStringLiteral("+32")},
        {hundred, 10, QStringLiteral("2 | 0000000000+90")},
        {hundred, 0, QStringLiteral("2 | 0+99")},  // at least one leaf
        {exact, 68, QStringLiteral("13 | ") + QString(68, u'5')},
        {{QStringLiteral("-1 | "), QString()}, 68, QStringLiteral("-1 | ")},
    };
    for (const auto& c : cases) EXPECT_EQ(DescriptivesPresenter::stemLineText(c.row, c.maxLeaves), c.line);

    // Through the screen: 150 equal values on one line keep every leaf in the rows, not in the lines.
    std::vector<std::vector<std::string>> rows;
    // The equal values share one stem and make a line well past 68 leaves; the ten values from 30
    // to 39 add short lines that stay whole.
    for (int i = 0; i < 150; ++i) rows.push_back({"20"});
    for (int i = 0; i < 10; ++i) rows.push_back({std::to_string(30 + i)});
    const ImportedDataset dataset = makeDataset({"age"}, rows);
    const auto model = DescriptivesPresenter::present(snapshotOf(dataset, {numericVariable("age", 20, 39, 0)}, "age"));
    ASSERT_TRUE(model.block);
    // The rows and the lines are two views of the same plot and are read side by side below, so
    // their lengths have to agree first.
    ASSERT_EQ(model.block->stemRows.size(), static_cast<size_t>(model.block->stemLines.size()));
    qsizetype leaves = 0;
    bool cut = false;
    for (qsizetype i = 0; i < model.block->stemLines.size(); ++i) {
        leaves += model.block->stemRows[static_cast<size_t>(i)].leaves.size();
        EXPECT_EQ(model.block->stemLines[i],
                  DescriptivesPresenter::stemLineText(model.block->stemRows[static_cast<size_t>(i)], 68));
        // A plus sign appears in a line only through the cut mark, so finding one shows that a
        // line was shortened.
        cut = cut || model.block->stemLines[i].contains(u'+');
    }
    // 150 equal values and ten others make 160 leaves: the rows lose none, whatever was cut from
    // the lines.
    EXPECT_EQ(leaves, 160);
    EXPECT_TRUE(cut);
}

TEST(DescriptivesSetupPresenter, WarningAloneWithoutIncludedFields) {
    // The selected name "x" cannot be found in an empty list, and the warning then takes the place
    // of both pickers, so their entries stay empty as well.
    const DescriptivesSetupModel model = DescriptivesSetupPresenter::present({}, {}, "x", "");
    EXPECT_TRUE(model.showsWarning);
    EXPECT_EQ(model.warningTitle, QStringLiteral("No numeric fields"));
    EXPECT_EQ(model.warningDetail, QStringLiteral("Mark numeric fields for descriptives in Variable Roles."));
    EXPECT_TRUE(model.variableEntries.empty());
    EXPECT_TRUE(model.groupEntries.empty());
}

TEST(DescriptivesSetupPresenter, PickersListVariablesAndShowStaleChoicesAsNoSelection) {
    const std::vector<DataVariable> numeric{numericVariable("age", 1, 2, 0), numericVariable("score", 1, 2, 0)};
    const std::vector<DataVariable> groups{numericVariable("site", 1, 2, 0)};
    DescriptivesSetupModel model = DescriptivesSetupPresenter::present(numeric, groups, "score", "");
    EXPECT_FALSE(model.showsWarning);
    // Each entry pairs the text shown with the value it stands for.
    EXPECT_EQ(model.variableEntries,
              (std::vector<DescriptivesSetupEntry>{{"age", "age"}, {"score", "score"}}));
    // "No grouping" comes first with an empty value, which is why an empty choice finds index 0
    // below.
    EXPECT_EQ(model.groupEntries, (std::vector<DescriptivesSetupEntry>{{"No grouping", ""}, {"site", "site"}}));
    EXPECT_EQ(model.variableIndex, 1);
    EXPECT_EQ(model.groupIndex, 0);
    model = DescriptivesSetupPresenter::present(numeric, {}, "gone", "old group");
    // The index is an optional, so this means no entry is selected. An index of 0 would count as
    // set and fail here, which keeps a stale name from being shown as the first variable or as "No
    // grouping".
    EXPECT_FALSE(model.variableIndex);
    EXPECT_FALSE(model.groupIndex);
    // Without any grouping variable the "No grouping" entry is still offered.
    EXPECT_EQ(model.groupEntries.size(), 1u);
}
