// The Reproduce tab says what the screen did with missing values and claims no file.
#include "app/state/screens/reproduce_presenter.h"
#include "app/state/studio_state.h"
#include "state_test_support.h"

#include <gtest/gtest.h>

using namespace zentra;
using zentra::testing::datasetOf;
using zentra::testing::variableNamed;

namespace {

// Gives the value of the first row with this label. A missing row yields a visible marker, so the
// comparison fails with a readable text and is not confused with an empty value.
QString reproduceValue(const std::vector<ReproduceRow>& rows, const QString& label) {
    for (const ReproduceRow& row : rows) {
        if (row.label == label) return row.value;
    }
    return QStringLiteral("<no row>");
}

}  // namespace

TEST(ReproducePresenter, SaysWhatTheScreenDidAndClaimsNoFile) {
    // A1 has two gaps and A2 three others: Descriptives uses four values of A1, where dropping
    // every row with a gap in either (listwise) would leave one.
    StudioState state;
    // Empty cells and "NA" both count as missing. A1 keeps 1, 3, 4 and 6, and the last row is the
    // only one with a value in both A1 and A2.
    ImportedDataset data = datasetOf({{"A1", {"1", "", "3", "4", "NA", "6"}},
                                      {"A2", {"", "2", "", "", "5", "6"}},
                                      {"site", {"n", "s", "n", "s", "n", "s"}}});
    variableNamed(data, "A1").assignedType = VariableKind::outcome;
    variableNamed(data, "A2").assignedType = VariableKind::outcome;
    variableNamed(data, "site").assignedType = VariableKind::grouping;
    // The roles are assigned before this line because the data is moved away here. The defaults
    // are refreshed once the data is in place, and the variable is chosen after that, so the
    // refresh cannot override the choice.
    state.dataset.set(std::move(data));
    state.refreshAnalysisDefaults();
    state.selection.set(StudioScreen::descriptives);
    state.selectedDescriptiveVariableName.set(QStringLiteral("A1"));

    // A fixed locale keeps the formatting independent of the machine's settings.
    auto rows = ReproducePresenter::rows(state, QLocale::c());
    QStringList labels;
    for (const ReproduceRow& row : rows) labels << row.label;
    EXPECT_EQ(labels, (QStringList{"Method", "Variables", "Sample", "Missing data", "Assumptions", "Engine",
                                   "Timestamp", "Method file"}));
    EXPECT_EQ(reproduceValue(rows, "Method"), QStringLiteral("descriptive statistics"));
    // The sample counts all rows; the four values really used appear under the missing data only.
    EXPECT_EQ(reproduceValue(rows, "Sample"), QStringLiteral("6 cases"));
    EXPECT_EQ(reproduceValue(rows, "Missing data"), QStringLiteral("available cases per variable (A1: n = 4 of 6)"));
    EXPECT_EQ(reproduceValue(rows, "Method file"), QStringLiteral("not saved"));
    // All rows are searched, since a method file name or a listwise claim would be wrong in
    // whichever row it stood.
    for (const ReproduceRow& row : rows) {
        EXPECT_FALSE(row.value.contains(QStringLiteral(".vtmethod"))) << row.value.toStdString();
        EXPECT_FALSE(row.value.contains(QStringLiteral("listwise"))) << row.value.toStdString();
    }

    state.selectedDescriptiveGroupName.set(QStringLiteral("site"));
    rows = ReproducePresenter::rows(state, QLocale::c());
    // The grouping variable is counted along with A1. The n of 4 stays, because it describes A1
    // over all rows, and the note on rows without a group is added even though "site" has no gaps.
    EXPECT_EQ(reproduceValue(rows, "Variables"), QStringLiteral("2"));
    EXPECT_EQ(reproduceValue(rows, "Missing data"),
              QStringLiteral("available cases per variable (A1: n = 4 of 6); rows without a group are left out of "
                             "the groups"));

    // A screen that runs no analysis handles no missing values; the reliability screen applies
    // its chosen rule.
    state.selection.set(StudioScreen::overview);
    EXPECT_EQ(reproduceValue(ReproducePresenter::rows(state, QLocale::c()), "Missing data"),
              QStringLiteral("none (no analysis on this screen)"));
    state.selection.set(StudioScreen::scalesReliability);
    // Here "listwise deletion" is the right answer, because the text follows the rule set for this
    // screen.
    state.reliabilityMissingDataRule.set(ReliabilityMissingDataRule::listwiseDeletion);
    EXPECT_EQ(reproduceValue(ReproducePresenter::rows(state, QLocale::c()), "Missing data"), QStringLiteral("listwise deletion"));
}
