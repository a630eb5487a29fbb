// The variable roles, instrument map, variable types guide, data quality, representativeness
// and demographics texts, worked out without a display over a real window state.

#include "app/state/screens/data_quality_presenter.h"
#include "app/state/screens/instrument_map_presenter.h"
#include "app/state/screens/variable_roles.h"
#include "app/state/studio_state.h"
#include "tests/app/state/state_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace zentra::role_screens_test {
namespace {

using zentra::testing::datasetOf;
using zentra::testing::idOf;
using zentra::testing::repeatCycle;
using zentra::testing::sequence;
using zentra::testing::variableNamed;

// Names the same survey file as the window tests, so the texts checked here and the widgets
// checked there rest on the same data.
QString bfiFixture() { return QStringLiteral(ZENTRA_FIXTURES_DIR "/screens/bfi.csv"); }

// `count` copies of `value`, appended.
void repeatInto(std::vector<std::string>& cells, const std::string& value, size_t count) {
    cells.insert(cells.end(), count, value);
}

// Returns a pointer into the dataset, or null when the name is absent. It can go stale once the
// dataset changes, so the tests look the variable up again after each call that alters the state.
const DataVariable* findVariable(const ImportedDataset& data, const std::string& name) {
    for (const auto& v : data.variables) {
        if (v.name == name) return &v;
    }
    return nullptr;
}

// ---- Variable roles ----

TEST(VariableRoles, EveryKindShowsAsOneRoleAndEveryRoleStoresAKindThatShowsItBack) {
    // Positions in role order for the ten kinds in declaration order.
    const std::vector<int> expected{1, 1, 2, 2, 2, 0, 1, 3, 4, 4};
    // The loop indexes expected by the kind's position, so a new kind, or a change in their order,
    // needs the matching change in that table.
    const auto& kinds = allVariableKinds();
    for (size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(static_cast<int>(userVariableRole(kinds[i])), expected[i]) << rawValue(kinds[i]);
    }
    // Ten kinds fold into five roles, so only the trip from role to kind and back is exact. The
    // other way loses detail: status shows as independent, and storing that role gives grouping.
    for (const UserVariableRole role : allUserVariableRoles()) {
        EXPECT_EQ(userVariableRole(variableKind(role)), role) << rawValue(role).toStdString();
        EXPECT_EQ(userVariableRoleFromRawValue(rawValue(role)), role);
    }
    // Where several kinds share a role, these are the ones written when a user picks it. Changing
    // one would alter what is stored for later choices.
    EXPECT_EQ(variableKind(UserVariableRole::independent), VariableKind::grouping);
    EXPECT_EQ(variableKind(UserVariableRole::scaleItem), VariableKind::psychometricItem);
    EXPECT_EQ(variableKind(UserVariableRole::doNotAnalyze), VariableKind::exclude);
    EXPECT_EQ(title(userVariableRole(VariableKind::status)), QStringLiteral("Independent / group"));
    // Raw values are matched exactly. Other capitals, underscores and the empty string give no
    // role, and there is no fallback to a default one.
    for (const char* raw : {"DoNotAnalyze", "donotanalyze", "Outcome", "do_not_analyze", "scale_item", ""}) {
        EXPECT_FALSE(userVariableRoleFromRawValue(QString::fromLatin1(raw))) << raw;
    }
}

// ---- Instrument map ----

TEST(InstrumentMap, ReadinessPillNamesAtMostTheFirstTwoMissingParts) {
    // The four counts are filled by position: reliability items, descriptive fields, dependent
    // variables, then independent groups. The order shows in the cases, as a zero in the last
    // place alone asks for an independent group.
    struct Case {
        RoleListCounts counts;
        const char* text;
    };
    // Reliability needs at least 2 items and the other parts 1 each. In {5, 0, 0, 0} three parts
    // are missing, but the text names the descriptive field and the dependent variable and leaves
    // out the group.
    const std::vector<Case> cases{
        {{0, 0, 0, 0}, "Needs 2 reliability items and a descriptive field"},
        {{2, 1, 1, 0}, "Needs an independent group"},
        {{1, 1, 0, 1}, "Needs 2 reliability items and a dependent variable"},
        {{5, 0, 0, 0}, "Needs a descriptive field and a dependent variable"},
        {{2, 1, 1, 1}, "Descriptives, Cronbach, and ANOVA are ready"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InstrumentMapPresenter::roleReadinessText(c.counts), QString::fromLatin1(c.text));
        // The expected flag is taken from the text: the ready sentence starts with "Descriptives"
        // and the others with "Needs". This ties the flag and the wording together, so they cannot
        // drift apart unnoticed.
        EXPECT_EQ(InstrumentMapPresenter::isAnalysisReady(c.counts), std::string(c.text).starts_with("Descriptives"));
    }
}

TEST(InstrumentMap, EmptyDataSetShowsZeroTilesTheOrangePillAndNoRows) {
    StudioState state;
    // A state with nothing imported is valid input: the four tiles still exist and show zero, so
    // the screen keeps its shape before the first import.
    const InstrumentMapModel model = InstrumentMapPresenter::present(state);
    ASSERT_EQ(model.tiles.size(), 4u);
    for (const TileText& tile : model.tiles) EXPECT_EQ(tile.value, QStringLiteral("0")) << tile.title.toStdString();
    EXPECT_FALSE(model.ready);
    EXPECT_EQ(model.readinessText, QStringLiteral("Needs 2 reliability items and a descriptive field"));
    EXPECT_TRUE(model.rows.empty());
    EXPECT_EQ(model.variablesTag, QStringLiteral("0 variables"));
}

TEST(InstrumentMap, ValueLabelCodesSortNumbersByValueThenTextsByCodePoint) {
    // The labels go through a std::map, which orders its keys as text, so the function receives
    // "10" ahead of "2" however the test lists them. The label text "x" plays no part in the
    // order.
    auto codes = [](std::vector<std::string> keys) {
        std::map<std::string, std::string> labels;
        for (const auto& key : keys) labels[key] = "x";
        return InstrumentMapPresenter::sortedValueLabelCodes(labels);
    };
    // Text order would give 1, 10, 2; comparing the codes by value puts 10 last.
    EXPECT_EQ(codes({"10", "2", "1"}), (std::vector<std::string>{"1", "2", "10"}));
    // A mix: every number before every text, whatever the input order; the old "numeric if
    // both parse, else text" rule would put "10" before "9" or after "b" depending on the pairs
    // compared.
    EXPECT_EQ(codes({"b", "10", "A", "9", "-1", "1.5", "a"}),
              (std::vector<std::string>{"-1", "1.5", "9", "10", "A", "a", "b"}));
    // Equal values keep a fixed order by their text.
    EXPECT_EQ(codes({"1.0", "1", "01"}), (std::vector<std::string>{"01", "1", "1.0"}));
}

TEST(InstrumentMap, TooltipListsTwelveValueLabelsThenTheCountOfTheRest) {
    DataVariable variable;
    variable.name = "edu";
    variable.label = "Highest education";
    variable.valueLabels = std::map<std::string, std::string>{{"10", "Doctorate"}, {"2", "Secondary"}, {"1", "Primary"}};
    // The codes appear in numeric order, so 10 follows 2, and a blank line separates the name and
    // label from the list of values.
    EXPECT_EQ(InstrumentMapPresenter::variableTooltip(variable),
              QStringLiteral("edu\nHighest education\n\nValues:\n1 = Primary\n2 = Secondary\n10 = Doctorate"));

    std::map<std::string, std::string> many;
    for (int code = 1; code <= 15; ++code) many[std::to_string(code)] = "L" + std::to_string(code);
    // Without a label its line disappears, which shifts the positions checked below: name, blank
    // line, "Values:", then the codes.
    variable.label.reset();
    variable.valueLabels = many;
    const QStringList lines = InstrumentMapPresenter::variableTooltip(variable).split(u'\n');
    // One name line, two lines of blank and heading, twelve codes and one line for the rest make
    // 16. The codes therefore fill positions 3 to 14, and the last line reports 15 - 12 = 3.
    ASSERT_EQ(lines.size(), 1 + 2 + 12 + 1);
    EXPECT_EQ(lines[3], QStringLiteral("1 = L1"));
    EXPECT_EQ(lines[14], QStringLiteral("12 = L12"));
    EXPECT_EQ(lines.last(), QStringLiteral("\u2026 3 more"));

    variable.valueLabels.reset();
    // With neither a label nor value labels the tooltip is the bare name, with no blank line or
    // empty heading after it.
    EXPECT_EQ(InstrumentMapPresenter::variableTooltip(variable), QStringLiteral("edu"));
}

TEST(InstrumentMap, ReliabilityBoxIsDisabledForExcludedVariablesAndTheStateKeepsThemOut) {
    StudioState state;
    state.dataset.set(datasetOf({{"score", sequence(30)}, {"code", sequence(30)}, {"item", repeatCycle({"a", "b"}, 30)}}));
    // Sets up the two cases that matter: "code" has numbers but is excluded, while "item" is a
    // test item holding text and no numeric summary. The kind decides for both, so the first is
    // refused and the second may join.
    state.dataset.edit([](ImportedDataset& data) {
        variableNamed(data, "code").assignedType = VariableKind::exclude;
        DataVariable& item = variableNamed(data, "item");
        item.assignedType = VariableKind::testItem;
        item.numericSummary.reset();
    });
    const ImportedDataset& data = state.dataset();
    EXPECT_TRUE(InstrumentMapPresenter::canJoinReliability(*findVariable(data, "score")));
    EXPECT_FALSE(InstrumentMapPresenter::canJoinReliability(*findVariable(data, "code")));
    EXPECT_TRUE(InstrumentMapPresenter::canJoinReliability(*findVariable(data, "item")));

    const InstrumentMapModel model = InstrumentMapPresenter::present(state);
    // Rows follow the dataset's column order, so index 1 is "code" and index 2 is "item".
    ASSERT_EQ(model.rows.size(), 3u);
    EXPECT_EQ(model.rows[1].role, UserVariableRole::doNotAnalyze);
    EXPECT_FALSE(model.rows[1].reliabilityEnabled);
    EXPECT_TRUE(model.rows[2].reliabilityEnabled);

    // Ticking an excluded variable's box by other means still leaves it out (and not reverse-coded).
    state.reverseCodedItemNames.set({QStringLiteral("code")});
    // The call takes the variable's id, while the reverse-coded and unreliable marks are kept by
    // name. For an excluded variable, asking for true ends as false would: the flag stays off and
    // the reverse-coded mark goes.
    state.setReliabilityIncluded(true, idOf(state.dataset(), "code"));
    EXPECT_FALSE(findVariable(state.dataset(), "code")->includeInReliability);
    EXPECT_FALSE(state.reverseCodedItemNames().contains(QStringLiteral("code")));
    // Switching an item on clears its unreliable mark; off clears its reverse coding.
    state.unreliableItemNames.set({QStringLiteral("score")});
    state.reverseCodedItemNames.set({QStringLiteral("score")});
    // Both marks are set beforehand to show that switching on removes just the unreliable one. The
    // reverse coding survives until the item is switched off below.
    state.setReliabilityIncluded(true, idOf(state.dataset(), "score"));
    EXPECT_TRUE(findVariable(state.dataset(), "score")->includeInReliability);
    EXPECT_FALSE(state.unreliableItemNames().contains(QStringLiteral("score")));
    EXPECT_TRUE(state.reverseCodedItemNames().contains(QStringLiteral("score")));
    state.setReliabilityIncluded(false, idOf(state.dataset(), "score"));
    EXPECT_FALSE(state.reverseCodedItemNames().contains(QStringLiteral("score")));
}

TEST(InstrumentMap, ReChoosingIndependentForAStatusVariableStoresGrouping) {
    StudioState state;
    state.dataset.set(datasetOf({{"tenure", repeatCycle({"junior", "senior"}, 30)}, {"score", sequence(30)}}));
    state.dataset.edit([](ImportedDataset& data) {
        DataVariable& tenure = variableNamed(data, "tenure");
        tenure.assignedType = VariableKind::status;
        // Turned off on purpose, so that finding it on after the assignment shows that assigning a
        // role sets the inclusion flags again.
        tenure.includeInDescriptives = false;
    });
    const Uuid id = idOf(state.dataset(), "tenure");
    // The row already shows the independent role before anything is chosen. The assignment below
    // thus leaves the visible role as it was and changes just the stored kind, from status to
    // grouping.
    EXPECT_EQ(InstrumentMapPresenter::present(state).rows[0].role, UserVariableRole::independent);
    state.assignVariable(id, variableKind(UserVariableRole::independent));
    const DataVariable* tenure = findVariable(state.dataset(), "tenure");
    EXPECT_EQ(tenure->assignedType, VariableKind::grouping);
    EXPECT_TRUE(tenure->includeInDescriptives);
    // The grouping role brings a variable into descriptives but keeps it out of reliability.
    EXPECT_FALSE(tenure->includeInReliability);
    EXPECT_EQ(InstrumentMapPresenter::present(state).variablesTag, QStringLiteral("2 variables"));
}

// The Big Five inventory sample (R psych::bfi): 25 six-point items, gender, education, age.
TEST(InstrumentMap, BfiRolesAreInferredAndTheMapIsReady) {
    StudioState state;
    state.importData(bfiFixture());
    // Checked first, so that a fixture that cannot be read fails here with a clear cause and not
    // later through wrong counts. It is read straight after the import, with no events processed
    // in between.
    ASSERT_FALSE(state.importError().has_value());
    ASSERT_EQ(state.dataset().rowCount(), 2800);
    EXPECT_EQ(state.selection(), StudioScreen::instrumentMap);
    const InstrumentMapModel model = InstrumentMapPresenter::present(state);
    ASSERT_EQ(model.rows.size(), 28u);
    int scaleItems = 0;
    for (int i = 0; i < 25; ++i) {
        // The comparison adds 1 or 0, so the sum is the number of item rows that were given the
        // scale item role.
        scaleItems += model.rows[static_cast<size_t>(i)].role == UserVariableRole::scaleItem;
        EXPECT_EQ(model.rows[static_cast<size_t>(i)].scaleText, QStringLiteral("1-6")) << i;
    }
    EXPECT_EQ(scaleItems, 25);
    EXPECT_EQ(model.rows[25].role, UserVariableRole::independent);  // gender
    EXPECT_TRUE(model.ready) << model.readinessText.toStdString();
    // Education is coded 1 to 5 like the items and is taken for one; the user re-chooses it.
    EXPECT_EQ(model.rows[26].role, UserVariableRole::scaleItem);
    // Only the role changes here; education's cells stay as imported. The earlier model is a
    // snapshot, which lets the last check compare the tile before and after this line.
    state.assignVariable(idOf(state.dataset(), "education"), variableKind(UserVariableRole::independent));
    const InstrumentMapModel after = InstrumentMapPresenter::present(state);
    EXPECT_EQ(after.rows[26].role, UserVariableRole::independent);
    // Education was taken for an item on import; once it leaves that role, the 25 real items
    // remain.
    EXPECT_EQ(after.tiles[0].value, QStringLiteral("25"));

    // The guide is built from the variable list alone, so it can be compared with the map without
    // sharing any state of the screen.
    const VariableTypesModel guide = VariableTypesPresenter::present(state.dataset().variables);
    std::int64_t total = 0;
    for (const auto count : guide.counts) total += count;
    // With 25 scale items and 3 independent variables the total of 28 is used up, so the other
    // three roles must be at zero.
    EXPECT_EQ(total, 28);
    // The counts are indexed by the role's enum value, so their order has to follow the order in
    // which the roles are declared.
    EXPECT_EQ(guide.counts[static_cast<size_t>(UserVariableRole::scaleItem)], 25);
    // Gender, education and age hold the "Independent / group" role; the map's tile counts them
    // as the guide does, not the 27 variables few enough in values to split groups.
    EXPECT_EQ(guide.counts[static_cast<size_t>(UserVariableRole::independent)], 3);
    EXPECT_EQ(after.tiles[3].title, QStringLiteral("Independent groups"));
    EXPECT_EQ(after.tiles[3].value, QStringLiteral("3"));
    EXPECT_EQ(model.tiles[3].value, QStringLiteral("2"));  // before education was re-chosen
}

// Without a variable in the "Independent / group" role the map asks for one, although items
// with few values could split groups: the tile and the pill read the same count.
TEST(InstrumentMap, ItemsAloneLeaveTheIndependentTileAtZeroAndThePillAsksForAGroup) {
    StudioState state;
    state.dataset.set(datasetOf({{"q1", repeatCycle({"1", "2", "3", "4", "5"}, 30)},
                                 {"q2", repeatCycle({"2", "3", "4", "5", "1"}, 30)},
                                 {"score", sequence(30)}}));
    state.dataset.edit([](ImportedDataset& data) {
        for (auto& v : data.variables) {
            // Roles and flags are set by hand, not left to inference. That gives 2 reliability
            // items, 3 descriptive fields and 1 dependent variable, leaving the independent group
            // as the one part missing.
            v.assignedType = v.name == "score" ? VariableKind::outcome : VariableKind::psychometricItem;
            v.includeInReliability = v.name != "score";
            v.includeInDescriptives = true;
        }
    });
    // A guard for the test itself: if no variable could split groups, a tile of zero would not
    // tell counting by role from counting by number of values.
    ASSERT_FALSE(state.anovaGroupingVariables().empty());  // the items could still split groups
    const InstrumentMapModel model = InstrumentMapPresenter::present(state);
    EXPECT_EQ(model.tiles[3].value, QStringLiteral("0"));
    EXPECT_EQ(model.readinessText, QStringLiteral("Needs an independent group"));
    EXPECT_FALSE(model.ready);
}

// ---- Variable types guide ----

TEST(VariableTypes, TheFiveCountsSumToTheVariableCount) {
    // Nine of the ten kinds, one variable each, with psychometricItem left out. Outcome counts as
    // 1; demographic, status and grouping make 3 independent; test and rubric items make 2; text
    // makes 1; administrative and excluded make 2. That gives 9 in all.
    const std::vector<VariableKind> kinds{VariableKind::demographicBackground, VariableKind::status, VariableKind::grouping,
                                          VariableKind::testItem, VariableKind::rubricItem, VariableKind::administrative,
                                          VariableKind::exclude, VariableKind::outcome, VariableKind::textResponse};
    std::vector<DataVariable> variables;
    for (const VariableKind kind : kinds) {
        // Everything but the kind keeps its default, since the counts depend on nothing else about
        // a variable.
        DataVariable v;
        v.assignedType = kind;
        variables.push_back(v);
    }
    const VariableTypesModel model = VariableTypesPresenter::present(variables);
    EXPECT_EQ(model.counts, (std::array<std::int64_t, 5>{1, 3, 2, 1, 2}));
    ASSERT_EQ(model.tiles.size(), 5u);
    EXPECT_EQ(model.tiles[1].title, QStringLiteral("Independent / group"));
    EXPECT_EQ(model.tiles[1].value, QStringLiteral("3"));
    EXPECT_EQ(model.guide[3].detail, QStringLiteral("Use this for written responses. Veritrace keeps them visible but does "
                                                    "not treat them as numeric stats fields."));
    // An empty list is valid, and the tiles read "0" and not blank.
    const VariableTypesModel none = VariableTypesPresenter::present({});
    for (const TileText& tile : none.tiles) EXPECT_EQ(tile.value, QStringLiteral("0"));
}

// ---- Data quality ----

TEST(DataQuality, ChartStopsAtEightyVariablesAndFlagsJoinWarnings) {
    // The two sizes stand on either side of the limit. At 80 each variable has a bar and there is
    // no note; at 81 the bars stay at 80 and the note appears to say that the chart is cut.
    for (const size_t columns : {80u, 81u}) {
        std::vector<std::pair<std::string, std::vector<std::string>>> data;
        for (size_t c = 0; c < columns; ++c) data.push_back({"v" + std::to_string(c + 1), {"1", "", "3"}});
        const DataQualityModel model = DataQualityPresenter::present(datasetOf(data));
        EXPECT_EQ(model.bars.size(), 80u);
        // Each column holds three cells with one blank, so its bar counts exactly one missing
        // value.
        EXPECT_EQ(model.bars.front().missing, 1);
        EXPECT_EQ(model.chartNote.has_value(), columns == 81) << columns;
    }
    ImportedDataset data = datasetOf({{"a", {"1", "2"}}, {"b", {"1", "2"}}});
    variableNamed(data, "b").warnings = {"First.", "Second."};
    // Building the data may already have attached warnings of its own, so they are cleared to
    // leave "b" as the one variable to flag.
    variableNamed(data, "a").warnings.clear();
    const DataQualityModel model = DataQualityPresenter::present(data);
    ASSERT_EQ(model.flags.size(), 1u);
    EXPECT_EQ(model.flags[0].title, QStringLiteral("b"));
    // A variable with several warnings gets one flag, its texts joined by a space in their given
    // order.
    EXPECT_EQ(model.flags[0].detail, QStringLiteral("First. Second."));
    EXPECT_EQ(model.flags[0].tint, LineTint::orange);
    EXPECT_TRUE(DataQualityPresenter::present(StudioState::emptyDataset()).bars.empty());
}

// ---- Missingness by group ----

// Group "A" of 10,000 rows and "B" of 10 complete rows; x is missing in 1,000 A rows (a
// spread of exactly 10.0 points) and y in 999 (9.99 points).
ImportedDataset thresholdData() {
    std::vector<std::string> group, x, y;
    repeatInto(group, "A", 10000);
    repeatInto(group, "B", 10);
    // The A rows come first, so the blanks at the start of x and y all fall in A. B stays at 0%,
    // which makes each spread equal to A's own rate: 1000 / 10000 = 10.0% and 999 / 10000 = 9.99%.
    for (size_t r = 0; r < 10010; ++r) {
        x.push_back(r < 1000 ? "" : "1");
        y.push_back(r < 999 ? "" : "2");
    }
    // The grouping column stands between the two measured ones, so the result cannot depend on it
    // coming first.
    return datasetOf({{"x", x}, {"group", group}, {"y", y}});
}

TEST(MissingnessByGroup, TenPointsAreFlaggedAndNinePointNineNineAreNot) {
    const ImportedDataset data = thresholdData();
    // x and y each hold a single value besides their blanks and are not offered; "group" with its
    // two levels is.
    EXPECT_EQ(MissingnessByGroupPresenter::groupChoices(data), QStringList{QStringLiteral("group")});
    // compute works out the numbers and may return nothing; present turns them into texts. Keeping
    // them apart lets a check look at a refused computation and its wording separately.
    const auto result = MissingnessByGroupPresenter::compute(data, QStringLiteral("group"));
    ASSERT_TRUE(result);
    const MissingnessCardModel model = MissingnessByGroupPresenter::present(QStringLiteral("group"), result);
    EXPECT_EQ(model.headers, (QStringList{"Variable", "A (n=10000)", "B (n=10)", "Spread"}));
    ASSERT_EQ(model.rows.size(), 2u);
    EXPECT_EQ(model.rows[0].variable, QStringLiteral("x"));
    EXPECT_EQ(model.rows[0].groupPercents, (QStringList{"10.0%", "0.0%"}));
    EXPECT_EQ(model.rows[0].spread, QStringLiteral("10.0"));
    EXPECT_TRUE(model.rows[0].flagged);
    EXPECT_EQ(model.rows[1].variable, QStringLiteral("y"));
    // The flag compares the unrounded spread with 10. At 9.99 this variable is not flagged,
    // although one decimal shows it as 10.0, so the text on screen must not be used to decide.
    EXPECT_FALSE(model.rows[1].flagged);
    // The even line stands in when no variable is flagged; one flagged variable, here x, is enough
    // to leave it out.
    EXPECT_FALSE(model.evenLine);
    EXPECT_FALSE(model.footnote);

    ASSERT_TRUE(model.item);
    const ReportItem& item = *model.item;
    EXPECT_EQ(item.title, QStringLiteral("Missing Data by group"));
    // The sentence lists the flagged variables only, so y is left out even though its row stays in
    // the table.
    EXPECT_EQ(item.apaSummary, QStringLiteral("Missing data rates differed across group groups for x; results on these "
                                              "variables may not represent all groups equally."));
    EXPECT_EQ(item.caution, QStringLiteral("Differential nonresponse can bias comparisons even when overall missingness looks small."));
    ASSERT_TRUE(item.table);
    // The report's headers carry bare level names and its cells bare numbers. The group sizes and
    // the unit are given in the note below the table, unlike on the card.
    EXPECT_EQ(item.table->headers, (QStringList{"Variable", "A", "B", "Spread"}));
    EXPECT_EQ(item.table->rows[0], (QStringList{"x", "10.0", "0.0", "10.0"}));
    EXPECT_EQ(item.table->rows[1], (QStringList{"y", "10.0", "0.0", "10.0"}));  // 9.99 shows rounded
    EXPECT_EQ(item.table->note, QStringLiteral("Cell values are percent missing within each level of group. Spread = "
                                               "highest minus lowest group percentage. Group sizes: A n = 10000, B n = 10."));
    EXPECT_EQ(item.table->title, item.title);
    // The same inputs give the same finding id: staging twice replaces.
    EXPECT_EQ(MissingnessByGroupPresenter::reportItem(*result, QStringLiteral("group")).id, item.id);
    StudioState state;
    state.addToReport(item);
    state.addToReport(MissingnessByGroupPresenter::reportItem(*result, QStringLiteral("group")));
    // The report compares findings by id, so adding the recomputed one leaves a single entry.
    EXPECT_EQ(state.reportItems().size(), 1);
}

TEST(MissingnessByGroup, IntroCannotComputeAndNoMissingData) {
    // An empty grouping name means that nothing has been chosen yet. A name with no result is a
    // different case and gives the "Could not compute" line below.
    EXPECT_TRUE(MissingnessByGroupPresenter::present(QString(), std::nullopt).intro);
    // Eighteen rows in two alternating groups leave 9 in each, which is refused. The threshold
    // data above has a group of 10 and is accepted.
    const ImportedDataset small = datasetOf({{"g", repeatCycle({"a", "b"}, 18)}, {"x", repeatCycle({"1", ""}, 18)}});
    EXPECT_FALSE(MissingnessByGroupPresenter::compute(small, QStringLiteral("g")));
    const auto cannot = MissingnessByGroupPresenter::present(QStringLiteral("g"), std::nullopt);
    ASSERT_TRUE(cannot.line);
    EXPECT_EQ(cannot.line->title, QStringLiteral("Could not compute"));
    // A vanished grouping variable cannot be computed either.
    EXPECT_FALSE(MissingnessByGroupPresenter::compute(small, QStringLiteral("gone")));

    const ImportedDataset complete = datasetOf({{"g", repeatCycle({"a", "b"}, 40)}, {"x", sequence(40)}});
    const auto result = MissingnessByGroupPresenter::compute(complete, QStringLiteral("g"));
    // A complete dataset still gives a result; having nothing missing is an answer, not a refusal.
    // The card then shows a line and offers no finding to put in the report.
    ASSERT_TRUE(result);
    const auto model = MissingnessByGroupPresenter::present(QStringLiteral("g"), result);
    ASSERT_TRUE(model.line);
    EXPECT_EQ(model.line->title, QStringLiteral("No missing data"));
    EXPECT_FALSE(model.item);
}

TEST(MissingnessByGroup, TableAndFindingStopAtTwentyFiveVariables) {
    std::vector<std::pair<std::string, std::vector<std::string>>> columns{{"g", repeatCycle({"a", "b"}, 40)}};
    for (int v = 0; v < 26; ++v) {
        std::vector<std::string> cells = sequence(40);
        // Groups a and b alternate, so even rows belong to a. For v = 25 the blank goes to row (25
        // % 20) * 2 = 10. Each variable then misses 1 of a's 20 cells, a spread of 5.0 points.
        cells[static_cast<size_t>(v % 20) * 2] = "";  // one missing cell in group a
        columns.push_back({"q" + std::to_string(v + 1), cells});
    }
    const auto result = MissingnessByGroupPresenter::compute(datasetOf(columns), QStringLiteral("g"));
    ASSERT_TRUE(result);
    // The computed result keeps all 26 variables; the cut to 25 happens when the texts are made.
    ASSERT_EQ(result->rows.size(), 26u);
    const auto model = MissingnessByGroupPresenter::present(QStringLiteral("g"), result);
    EXPECT_EQ(model.rows.size(), 25u);
    EXPECT_EQ(model.footnote, QStringLiteral("Showing the 25 variables with the widest spread."));
    ASSERT_TRUE(model.evenLine);  // 5 points apart: none flagged
    EXPECT_EQ(model.evenLine->title, QStringLiteral("Nonresponse looks even"));
    // The report table is cut at the same place as the card, so a reader finds the same variables
    // in both.
    EXPECT_EQ(model.item->table->rows.size(), 25);
    EXPECT_EQ(model.item->apaSummary, QStringLiteral("Missing data rates did not differ meaningfully across g groups (all "
                                                     "spreads < 10 percentage points)."));
    // The warning about differential nonresponse belongs to flagged results, so an even result
    // carries none.
    EXPECT_FALSE(model.item->caution);
}

// Reference: R psych::bfi, tapply(is.na(education), gender, mean) * 100 = 8.813928, 7.549176.
TEST(MissingnessByGroup, BfiEducationIsMissingEvenlyAcrossGender) {
    StudioState state;
    state.importData(bfiFixture());
    const auto result = MissingnessByGroupPresenter::compute(state.dataset(), QStringLiteral("gender"));
    ASSERT_TRUE(result);
    const auto model = MissingnessByGroupPresenter::present(QStringLiteral("gender"), result);
    // The two group sizes add up to 2800, the whole sample, so no row lacks a gender.
    EXPECT_EQ(model.headers, (QStringList{"Variable", "1 (n=919)", "2 (n=1881)", "Spread"}));
    ASSERT_FALSE(model.rows.empty());
    // Education is the twenty-seventh variable in the file, so finding it in the first row relies
    // on the widest spread coming first.
    EXPECT_EQ(model.rows[0].variable, QStringLiteral("education"));
    EXPECT_EQ(model.rows[0].groupPercents, (QStringList{"8.8%", "7.5%"}));
    // From the reference values, 8.813928 - 7.549176 = 1.264752, shown as 1.3 and well below the
    // 10 points that would flag it.
    EXPECT_EQ(model.rows[0].spread, QStringLiteral("1.3"));
    EXPECT_TRUE(model.evenLine);
}

// ---- Composition ----

TEST(Composition, TypedPercentagesMustBePositiveNumbersAsAWhole) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // The whole text must be one finite number above zero. A plus sign and an exponent are
    // accepted, while a percent sign, a decimal comma, surrounding spaces, hexadecimal, infinity
    // and zero give no value.
    const std::vector<Case> cases{{"40", 40.0},   {"12.5", 12.5},     {"+7", 7.0},        {"1e1", 10.0},
                                  {"40%", {}},    {"4,5", {}},        {"abc", {}},        {"0", {}},
                                  {"-5", {}},     {" 40", {}},        {"40 ", {}},        {"inf", {}},
                                  {"nan", {}},    {"", {}},           {"+-3", {}},        {"0x10", {}}};
    for (const Case& c : cases) EXPECT_EQ(CompositionPresenter::readPercent(QString::fromLatin1(c.text)), c.value) << c.text;

    // The button needs two usable percentages. One entry is too few, " 60" does not count because
    // of its leading space, and an unusable third entry does no harm once two others are good.
    EXPECT_FALSE(CompositionPresenter::canCheck({{"a", "40"}}));
    EXPECT_FALSE(CompositionPresenter::canCheck({{"a", "40"}, {"b", " 60"}}));
    EXPECT_TRUE(CompositionPresenter::canCheck({{"a", "40"}, {"b", "60"}, {"c", " 5"}}));
}

// Makes a sample of a + b valid cells and one missing one, so there is one more row than the N the
// checks expect. A result that counted the missing row would show in every share.
ImportedDataset shares(int a, int b) {
    std::vector<std::string> cells;
    repeatInto(cells, "A", static_cast<size_t>(a));
    repeatInto(cells, "B", static_cast<size_t>(b));
    cells.push_back("NA");  // missing: not a category
    return datasetOf({{"sex", cells}});
}

// Reference: R chisq.test(c(60, 40), p = c(2/3, 1/3)): X-squared = 2, df = 1, p-value = 0.1573.
TEST(Composition, BenchmarksNotSummingToOneHundredAreRescaled) {
    const ImportedDataset data = shares(60, 40);
    // The benchmarks are keyed by category. B's surrounding spaces do not stop this check, and C
    // is ignored, as it is neither a category in the data nor a number.
    const QMap<QString, QString> typed{{"A", "60"}, {"B", " 30 "}, {"C", "abc"}};
    const auto result = CompositionPresenter::runCheck(data, QStringLiteral("sex"), typed);
    ASSERT_TRUE(result);
    const auto model = CompositionPresenter::present(data, QStringLiteral("sex"), typed, result);
    EXPECT_EQ(model.rows, (std::vector<CompositionRowText>{{"A", "60.0% (n=60)"}, {"B", "40.0% (n=40)"}}));
    // 60 and 30 sum to 90 and are rescaled to 66.7% and 33.3%. Expected counts of 66.67 and 33.33
    // against 60 and 40 give 0.667 + 1.333 = 2.00.
    EXPECT_EQ(model.fitText, QStringLiteral("Goodness of fit vs benchmarks: \u03c7\u00b2(1) = 2.00, p = .157. N = 100."));
    ASSERT_FALSE(model.cautions.empty());
    EXPECT_EQ(model.cautions[0].detail, QStringLiteral("Benchmarks sum to 90.0%; they were rescaled to 100% for the test."));
    ASSERT_TRUE(model.item);
    EXPECT_EQ(model.item->title, QStringLiteral("Sample Composition vs Population: sex"));
    ASSERT_TRUE(model.item->table);
    // The population column shows the rescaled benchmark, not the typed 60. The difference is 60.0
    // - 66.7 = -6.7, and positive differences carry an explicit plus sign.
    EXPECT_EQ(model.item->table->rows[0], (QStringList{"A", "60", "60.0", "66.7", "-6.7"}));
    EXPECT_EQ(model.item->table->rows[1], (QStringList{"B", "40", "40.0", "33.3", "+6.7"}));
    EXPECT_EQ(model.item->table->note, QStringLiteral("N = 100. Difference = sample minus population, in percentage points. "
                                                      "Goodness of fit vs benchmarks: \u03c7\u00b2(1) = 2.00, p = .157."));
    EXPECT_TRUE(model.item->apaSummary.startsWith(
        QStringLiteral("Sample composition on sex compared with population benchmarks (N = 100): Goodness of fit vs "
                       "benchmarks: \u03c7\u00b2(1) = 2.00, p = .157. ")));
    // The hint on weighting goes with a gap, and 6.7 points is over the limit of 5.
    EXPECT_TRUE(model.showsWeightingHint);
}

TEST(Composition, FivePointsAreAGapAndFourPointNineAreNot) {
    const QMap<QString, QString> even{{"A", "50"}, {"B", "50"}};
    // 55% against 50% is a difference of exactly 5 points, which already counts as a gap: the
    // limit itself is included.
    const ImportedDataset five = shares(55, 45);
    const auto flagged = CompositionPresenter::present(five, QStringLiteral("sex"), even,
                                                      CompositionPresenter::runCheck(five, QStringLiteral("sex"), even));
    ASSERT_FALSE(flagged.findings.empty());
    EXPECT_EQ(flagged.findings[0].title, QStringLiteral("Representation gap"));
    EXPECT_TRUE(flagged.showsWeightingHint);

    // A thousand valid cells are needed to land a tenth of a point below the limit: 549 / 1000 is
    // 54.9%, 4.9 points from the benchmark.
    const ImportedDataset under = shares(549, 451);
    const auto fine = CompositionPresenter::present(under, QStringLiteral("sex"), even,
                                                   CompositionPresenter::runCheck(under, QStringLiteral("sex"), even));
    ASSERT_EQ(fine.findings.size(), 1u);
    EXPECT_EQ(fine.findings[0].title, QStringLiteral("Composition matches"));
    EXPECT_EQ(fine.findings[0].detail, QStringLiteral("No category deviates from its population benchmark by 5 points or more."));
    EXPECT_FALSE(fine.showsWeightingHint);
    // A matching composition can still be reported, so a finding exists here too, with the caution
    // about the source of the benchmarks.
    EXPECT_EQ(fine.item->caution,
              QStringLiteral("Benchmark percentages are user-supplied; cite their source when reporting this comparison."));
}

TEST(Composition, RefusalsShowNothingAndTheIntroStandsAlone) {
    // An empty variable name means that nothing is chosen, so the intro shows without any rows,
    // even though the data has categories.
    const auto intro = CompositionPresenter::present(shares(5, 5), QString(), {}, std::nullopt);
    EXPECT_TRUE(intro.intro);
    EXPECT_TRUE(intro.rows.empty());
    // Both benchmarks are usable, so the refusal on the next line can come only from the size of
    // the sample.
    const QMap<QString, QString> typed{{"A", "50"}, {"B", "50"}};
    EXPECT_FALSE(CompositionPresenter::runCheck(shares(5, 4), QStringLiteral("sex"), typed));  // nine values
    // Every cell missing: no rows, the button stays off.
    const ImportedDataset blank = datasetOf({{"sex", {"", "NA", " "}}});
    const auto none = CompositionPresenter::present(blank, QStringLiteral("sex"), {}, std::nullopt);
    EXPECT_TRUE(none.rows.empty());
    EXPECT_FALSE(none.canCheck);
}

// Reference: R chisq.test(table(psych::bfi$gender), p = c(.5, .5)): X-squared = 330.52, df = 1,
// p < 2.2e-16; shares 32.8 and 67.2.
TEST(Composition, BfiGenderAgainstAnEvenSplit) {
    StudioState state;
    state.importData(bfiFixture());
    const QMap<QString, QString> even{{"1", "50"}, {"2", "50"}};
    const auto result = CompositionPresenter::runCheck(state.dataset(), QStringLiteral("gender"), even);
    ASSERT_TRUE(result);
    const auto model = CompositionPresenter::present(state.dataset(), QStringLiteral("gender"), even, result);
    EXPECT_EQ(model.rows, (std::vector<CompositionRowText>{{"1", "32.8% (n=919)"}, {"2", "67.2% (n=1881)"}}));
    // An even split expects 1400 in each group. Both differ from that by 481, so the statistic is
    // 2 * 481 * 481 / 1400 = 330.52. A p-value this small is written as a bound, not as .000.
    EXPECT_EQ(model.fitText, QStringLiteral("Goodness of fit vs benchmarks: \u03c7\u00b2(1) = 330.52, p < .001. N = 2800."));
}

// ---- Demographics ----

TEST(Demographics, GroupColumnsFollowFirstAppearanceAndBlankGroupsStayInTheFullSample) {
    // Four rows cover the cases: " B " is trimmed and joins "B", and the last row has no site.
    // That row belongs to neither group column but still counts in the full sample.
    const ImportedDataset data = datasetOf({{"site", {"B", "A", " B ", ""}}, {"sex", {"f", "m", "f", "f"}}});
    // The arguments are the data, the variables on offer, those chosen from them and the grouping
    // variable, which is an empty string when there is none.
    const auto item = DemographicsPresenter::demographicItem(data, {"site", "sex"}, {"sex"}, QStringLiteral("site"));
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->table);
    const ReportTable& table = *item->table;
    EXPECT_EQ(table.headers, (QStringList{"Characteristic", "n", "%", "n", "%", "n", "%"}));
    // The first header covers the characteristic column and each of the others covers an n and a %
    // column: 1 + 2 + 2 + 2 matches the seven headers above. B comes before A because it is met
    // first.
    EXPECT_EQ(table.groupHeaders, (QList<ReportGroupHeader>{{"", 1}, {"B", 2}, {"A", 2}, {"Full sample", 2}}));
    ASSERT_EQ(table.rows.size(), 3);
    EXPECT_EQ(table.rows[0], (QStringList{"sex", "", "", "", "", "", ""}));
    // Group percentages use the group's own size and the last pair uses all rows: both B rows are
    // "f", giving 100.0, and 3 of 4 rows overall give 75.0.
    EXPECT_EQ(table.rows[1], (QStringList{"  f", "2", "100.0", "0", "0.0", "3", "75.0"}));
    EXPECT_EQ(table.rows[2], (QStringList{"  m", "0", "0.0", "1", "100.0", "1", "25.0"}));
    // The mask has one entry per cell and makes just the name of the characteristic bold. Level
    // rows are told apart by their two leading spaces.
    EXPECT_EQ(table.boldMask->at(0), (QList<bool>{true, false, false, false, false, false, false}));
    EXPECT_EQ(item->apaSummary, QStringLiteral("Sociodemographic characteristics of the sample (N = 4) by site."));
    EXPECT_EQ(table.note, QStringLiteral("N = 4. Cell entries are counts and column percentages."));
    // Same inputs, same finding: the second staging replaces the first.
    StudioState state;
    state.addToReport(*item);
    state.addToReport(*DemographicsPresenter::demographicItem(data, {"site", "sex"}, {"sex"}, QStringLiteral("site")));
    EXPECT_EQ(state.reportItems().size(), 1);
    // The grouping is part of the finding's id, so the same characteristics without a group can
    // stand in the report beside the grouped table.
    EXPECT_NE(DemographicsPresenter::demographicItem(data, {"site", "sex"}, {"sex"}, QString())->id, item->id);
}

TEST(Demographics, MissingMarkersCountInNoCategoryAndPercentagesKeepTheFullBase) {
    // 10 rows: two blank and one "NA" characteristic cell.
    const ImportedDataset data =
        datasetOf({{"edu", {"hs", "hs", "ba", "ba", "ba", "ma", "", " ", "NA", "hs"}}});
    const auto item = DemographicsPresenter::demographicItem(data, {"edu"}, {"edu"}, QString());
    ASSERT_TRUE(item);
    const auto& rows = item->table->rows;
    // The missing cells get no row of their own, and the levels keep the order in which they
    // appear in the data, not alphabetical order.
    ASSERT_EQ(rows.size(), 4);  // heading, hs, ba, ma
    // The base is all 10 rows, not the 7 with an answer: 3 / 10 = 30.0, where the other base would
    // give 42.9. The percentages therefore add up to 70, and the rest is what is missing.
    EXPECT_EQ(rows[1], (QStringList{"  hs", "3", "30.0"}));
    EXPECT_EQ(rows[2], (QStringList{"  ba", "3", "30.0"}));
    EXPECT_EQ(rows[3], (QStringList{"  ma", "1", "10.0"}));
    EXPECT_EQ(item->table->groupHeaders->at(1).label, QStringLiteral("Full sample"));
}

TEST(Demographics, DiagonalSeedAndPickLine) {
    const ImportedDataset data = datasetOf({{"g", {"x", "y", "x", "x"}}});
    // A variable may be broken down by itself. Each level then fills its own column with 100.0 and
    // shows zeros in the other, while the full sample columns hold the ordinary shares.
    const auto item = DemographicsPresenter::demographicItem(data, {"g"}, {"g"}, QStringLiteral("g"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->table->rows[1], (QStringList{"  x", "3", "100.0", "0", "0.0", "3", "75.0"}));
    EXPECT_EQ(item->table->rows[2], (QStringList{"  y", "0", "0.0", "1", "100.0", "1", "25.0"}));

    // The seed applies only when nothing is chosen, and takes the first two variables on offer. An
    // existing choice is kept as it is, even when it is not among those offered, as with "z".
    EXPECT_EQ(DemographicsPresenter::seed({}, {"a", "b", "c"}), (QSet<QString>{"a", "b"}));
    EXPECT_EQ(DemographicsPresenter::seed({"z"}, {"a", "b"}), (QSet<QString>{"z"}));
    const auto none = DemographicsPresenter::present(data, {}, {}, QString());
    // Nothing on offer and nothing chosen are two separate cases. The first clears hasCategorical,
    // while the second, checked next, shows the line that asks for a choice.
    EXPECT_FALSE(none.hasCategorical);
    const auto pick = DemographicsPresenter::present(data, {"g"}, {}, QString());
    ASSERT_TRUE(pick.pickLine);
    EXPECT_EQ(pick.pickLine->title, QStringLiteral("Pick a characteristic"));
    // A chosen name that is no longer offered gives no table, so an outdated selection cannot
    // produce an empty finding.
    EXPECT_FALSE(DemographicsPresenter::present(data, {"g"}, {"gone"}, QString()).item);
}

// Reference: R table(psych::bfi$gender, psych::bfi$education): 93 of 224 in the first
// education level are gender 1 (41.5 %); 919 of 2,800 in all (32.8 %).
TEST(Demographics, BfiGenderByEducation) {
    StudioState state;
    state.importData(bfiFixture());
    QStringList offered;
    // The offer comes from the variables able to split groups, not from those in the independent
    // role. Education was taken for a scale item on import and is on offer all the same.
    for (const auto& v : state.anovaGroupingVariables()) offered << QString::fromStdString(v.name);
    ASSERT_TRUE(offered.contains(QStringLiteral("gender")));
    ASSERT_TRUE(offered.contains(QStringLiteral("education")));
    const auto item = DemographicsPresenter::demographicItem(state.dataset(), offered, {"gender"}, QStringLiteral("education"));
    ASSERT_TRUE(item);
    const auto& table = *item->table;
    EXPECT_EQ(table.groupHeaders->at(1).label, QStringLiteral("3"));  // first appearance down the rows
    QStringList genderOne;
    for (const auto& row : table.rows) {
        // Level rows are matched with their two leading spaces. Gender is the one characteristic
        // chosen, so "  1" cannot belong to another variable's level.
        if (row[0] == QStringLiteral("  1")) genderOne = row;
    }
    ASSERT_FALSE(genderOne.isEmpty());
    // Columns in order of first appearance; find education "1" by its header.
    for (int g = 1; g < table.groupHeaders->size(); ++g) {
        const QString level = table.groupHeaders->at(g).label;
        // Column 0 holds the characteristic and each group takes two columns after it, so group 1
        // starts at 1, group 2 at 3 and group 3 at 5. The count sits at n and the percentage at n
        // + 1.
        const int n = 1 + 2 * (g - 1);
        if (level == QStringLiteral("1")) {
            EXPECT_EQ(genderOne[n], QStringLiteral("93"));
            EXPECT_EQ(genderOne[n + 1], QStringLiteral("41.5"));
        }
        // The full sample is the last group and follows the same column rule, so it needs no index
        // of its own.
        if (level == QStringLiteral("Full sample")) {
            EXPECT_EQ(genderOne[n], QStringLiteral("919"));
            EXPECT_EQ(genderOne[n + 1], QStringLiteral("32.8"));
        }
    }
}

}  // namespace
}  // namespace zentra::role_screens_test
