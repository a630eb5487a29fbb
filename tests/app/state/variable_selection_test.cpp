/*
 * Checks how StudioState turns variable records into candidate lists, default choices, test
 * samples, method records and report notes. A test usually puts a data set into state.dataset,
 * sets a few choices, calls a seeding, refresh or staging method and reads the result back by name
 * or id. Data come from two sources: datasetOf() starts from cell texts, while recordsOnly() takes
 * handmade records over filler cells, for rules that look only at the record. Signal spies are
 * created after the setup, so they count just the call under test.
 */
#include "app/state/studio_state.h"
#include "core/model/method_file.h"
#include "state_test_support.h"

#include <QSignalSpy>
#include <QDateTime>
#include <gtest/gtest.h>

using namespace zentra;
using namespace zentra::testing;

namespace {

// A variable record made by hand, for rules that read only the record.
DataVariable record(const std::string& name, VariableKind inferred, VariableKind assigned, bool numeric,
                    std::optional<ScaleRange> range = std::nullopt, std::int64_t unique = 5) {
    // Counts and summary are set by hand, so they need not agree with the cells that recordsOnly()
    // fills in. The random id keeps records apart even when their names are equal.
    DataVariable variable;
    variable.id = Uuid::random();
    variable.name = name;
    variable.inferredType = inferred;
    variable.assignedType = assigned;
    variable.scaleRange = range;
    variable.uniqueCount = unique;
    variable.nonMissingCount = 10;
    // A record without a summary stands for a non-numeric column: "group" and "comment" below stay
    // out of the numeric list for that reason.
    if (numeric) variable.numericSummary = NumericSummary{1, 5, 3};
    return variable;
}

// Headers, row width and records must stay in step, so each row gets one "1" per variable. Names
// and size are read before the final move empties the vector. The default of 10 rows equals the
// non-missing count that record() sets.
ImportedDataset recordsOnly(std::vector<DataVariable> variables, std::int64_t rows = 10) {
    ImportedDataset data = StudioState::emptyDataset();
    for (const auto& variable : variables) data.headers.push_back(variable.name);
    data.setRows(std::vector<std::vector<std::string>>(static_cast<size_t>(rows), std::vector<std::string>(variables.size(), "1")));
    data.variables = std::move(variables);
    return data;
}

QStringList namesOf(const std::vector<DataVariable>& variables) {
    QStringList names;
    for (const auto& variable : variables) names.append(QString::fromStdString(variable.name));
    return names;
}

// Five numeric columns A..E in that order plus a two-level grouping column.
ImportedDataset fiveNumeric() {
    // The last argument of sequence() is the number of distinct values, so over 12 rows B has 7, C
    // has 5, D has 4 and E has 9.
    const size_t rows = 12;
    auto data = datasetOf({{"A", sequence(rows)},
                           {"B", sequence(rows, "", 7)},
                           {"C", sequence(rows, "", 5)},
                           {"D", sequence(rows, "", 4)},
                           {"E", sequence(rows, "", 9)},
                           {"site", repeatCycle({"north", "south"}, rows)}});
    // Kinds are assigned by hand so that the tests do not hang on what the import infers. As
    // outcomes, A to E stay out of the grouping candidates, which leaves "site" as the only one.
    for (const char* name : {"A", "B", "C", "D", "E"}) variableNamed(data, name).assignedType = VariableKind::outcome;
    variableNamed(data, "site").assignedType = VariableKind::grouping;
    return data;
}

}  // namespace

TEST(CandidateLists, GroupingCandidatesRespectTheLevelLimitForTheRowCount) {
    struct Case {
        size_t rows;
        size_t levels;
        bool candidate;
    };
    // The cases fit a limit of half the rows, rounded down, but not below 12 and not above 30. So
    // 100 rows allow 30 and not 50, 59 rows allow 29, and 23 rows allow 12 although half would be
    // 11. A single level is refused, since there is nothing to compare.
    const Case cases[] = {
        {100, 30, true}, {100, 31, false}, {60, 30, true},  {59, 29, true}, {59, 30, false}, {40, 20, true},
        {40, 21, false}, {24, 12, true},   {24, 13, false}, {23, 12, true}, {20, 12, true},  {20, 13, false},
        {20, 1, false},  {20, 2, true},
    };
    for (const auto& c : cases) {
        auto data = datasetOf({{"g", sequence(c.rows, "level", c.levels)}});
        variableNamed(data, "g").assignedType = VariableKind::grouping;
        // If the generated column did not have the intended number of levels, the case would test
        // another limit than the one it lists, so the test stops here.
        ASSERT_EQ(data.variables[0].uniqueCount, static_cast<std::int64_t>(c.levels));
        StudioState state;
        state.dataset.set(data);
        EXPECT_EQ(state.anovaGroupingVariables().size(), c.candidate ? 1u : 0u) << c.rows << " rows, " << c.levels;
    }
}

TEST(CandidateLists, KindsDecideWhichListsAVariableJoins) {
    using enum VariableKind;
    StudioState state;
    // This record keeps its numeric summary but has no values, which separates being numeric from
    // having data: it still joins the numeric and descriptive lists below.
    auto noValues = record("empty", status, status, true);
    noValues.nonMissingCount = 0;
    auto hidden = record("hidden", outcome, outcome, true);
    hidden.includeInDescriptives = false;
    state.dataset.set(recordsOnly({record("id", administrative, administrative, true),
                                   record("skip", exclude, exclude, true),
                                   record("age", demographicBackground, demographicBackground, true),
                                   record("q1", psychometricItem, psychometricItem, true),
                                   record("score", outcome, outcome, true),
                                   record("group", grouping, grouping, false),
                                   record("comment", textResponse, textResponse, false),
                                   noValues, hidden}));
    // Administrative and excluded variables are left out although they have a numeric summary, so
    // the assigned kind counts as well as the summary.
    EXPECT_EQ(namesOf(state.numericVariables()), (QStringList{"age", "q1", "score", "empty", "hidden"}));
    EXPECT_EQ(namesOf(state.descriptiveNumericVariables()), (QStringList{"age", "q1", "score", "empty"}));
    // The descriptives flag has no say here: "hidden" is missing from the descriptive list but
    // remains available as an outcome.
    EXPECT_EQ(namesOf(state.anovaOutcomeVariables()), (QStringList{"q1", "score", "hidden"}));
    // Grouping depends on kind and number of levels, not on text cells. "age" and "q1" are numeric
    // with 5 distinct values and qualify, and "q1" is on the outcome list at the same time;
    // "score" has the same 5 values but is an outcome.
    EXPECT_EQ(namesOf(state.anovaGroupingVariables()), (QStringList{"age", "q1", "group"}));
}

TEST(CandidateLists, NumericColumnsFollowDataSetOrderNotSetOrder) {
    StudioState state;
    // One unreadable cell does not make "first" non-numeric, whereas "text" has no number at all
    // and so gets no summary.
    state.dataset.set(datasetOf({{"first", {"1", "2", "x"}}, {"text", {"a", "b", "c"}}, {"second", {"4", "", "6"}}}));
    ASSERT_FALSE(state.dataset().variables[1].numericSummary.has_value());
    const auto picked = state.numericColumns({"second", "text", "first"});
    EXPECT_EQ(picked.names, (QStringList{"first", "second"}));
    ASSERT_EQ(picked.columns.size(), 2u);
    // The blank cell stays as an empty optional instead of being dropped, so index i means the
    // same row in each column.
    EXPECT_EQ(picked.columns[1], (std::vector<std::optional<double>>{4.0, std::nullopt, 6.0}));
}

TEST(SelectedVariables, LookupsMatchNamesExactlyWithinTheirCandidateList) {
    StudioState state;
    state.dataset.set(fiveNumeric());
    state.selectedDescriptiveGroupName.set(QStringLiteral("A"));  // numeric but no grouping candidate
    EXPECT_FALSE(state.selectedDescriptiveGroupingVariable().has_value());
    state.selectedDescriptiveGroupName.set(QStringLiteral("site"));
    EXPECT_TRUE(state.selectedDescriptiveGroupingVariable().has_value());

    const auto numeric = state.numericVariables();
    // An empty name, another case and a trailing blank all have to miss. A looser match could
    // select a different column whose name differs only in these.
    EXPECT_FALSE(StudioState::firstExistingName(QString(), numeric).has_value());
    EXPECT_FALSE(StudioState::firstExistingName(QStringLiteral("a"), numeric).has_value());
    EXPECT_FALSE(StudioState::firstExistingName(QStringLiteral("A "), numeric).has_value());
    EXPECT_EQ(StudioState::firstExistingName(QStringLiteral("A"), numeric), QStringLiteral("A"));
    EXPECT_FALSE(StudioState::firstExistingName(QStringLiteral("A"), {}).has_value());

    // The random id belongs to no variable and simply drops out. The others come back in data set
    // order, B before D.
    state.selectedComputedVariableIDs.set({idOf(state.dataset(), "D"), idOf(state.dataset(), "B"), Uuid::random()});
    EXPECT_EQ(namesOf(state.selectedComputedVariables()), (QStringList{"B", "D"}));
}

TEST(ScaleItemSeeding, PromotesLikelyScaleItemsAndPreselectsReliability) {
    const size_t rows = 20;
    // Cycles through 1 to 5 and starts at shift + 1: shift 3 gives 4, 5, 1, 2, 3, 4 and so on.
    // With 20 rows each value occurs four times, so the items differ only in their row order.
    const auto likert = [&](size_t shift) {
        std::vector<std::string> cells;
        for (size_t i = 0; i < rows; ++i) cells.push_back(std::to_string((i + shift) % 5 + 1));
        return cells;
    };
    const ImportedDataset base = datasetOf({{"respondent_id", sequence(rows, "R")},
                                            {"q1", likert(0)},
                                            {"q2", likert(1)},
                                            {"q3", likert(2)},
                                            {"q4", likert(3)},
                                            {"q5", likert(4)},
                                            {"income", sequence(rows, "", 0)}});
    {
        // Confirms the verdicts first, without seeding. If q1 to q5 were not judged likely items,
        // or income were, the cases below would not exercise the rules they describe.
        StudioState probe;
        probe.dataset.set(base);
        probe.classifyAndSeedScaleItems(false);
        for (const char* name : {"q1", "q2", "q3", "q4", "q5"}) {
            ASSERT_TRUE(probe.classification(QString::fromUtf8(name)).has_value());
            ASSERT_EQ(probe.classification(QString::fromUtf8(name))->category,
                      ScaleItemClassification::Category::likelyScale) << name;
        }
        ASSERT_NE(probe.classification(QStringLiteral("income"))->category,
                  ScaleItemClassification::Category::likelyScale);
    }

    // Promotion has to remove this one warning and keep "Other note.". The match depends on the
    // exact wording, so a change of this text in the program must be repeated here.
    const std::string advice = "Numeric column: assign Grouping, Outcome, or Item before analysis.";
    struct Case {
        const char* what;
        const char* name;
        std::function<void(DataVariable&)> before;
        VariableKind kind;
        bool reliability;
        bool adviceKept;
    };
    using enum VariableKind;
    // A likely-scale verdict alone does not promote. q3 is a likely item but keeps its
    // administrative kind, its warning and its flag. q4 has lost its numeric summary and is passed
    // over, so even its reliability flag stays. Income is numeric but not a likely item, so its
    // flag is taken away.
    const Case cases[] = {
        {"numeric status item is promoted", "q1", [](DataVariable& v) { v.assignedType = status; }, psychometricItem,
         true, false},
        {"test item is promoted", "q2", [](DataVariable& v) { v.assignedType = testItem; }, psychometricItem, true,
         false},
        {"administrative numeric item stays", "q3",
         [](DataVariable& v) { v.assignedType = administrative; v.includeInReliability = true; }, administrative, true,
         true},
        {"non-numeric non-item stays untouched", "q4",
         [](DataVariable& v) { v.assignedType = textResponse; v.numericSummary.reset(); v.includeInReliability = true; },
         textResponse, true, true},
        {"numeric outcome not auto-selected loses reliability", "income",
         [](DataVariable& v) { v.assignedType = outcome; v.includeInReliability = true; }, outcome, false, true},
    };
    for (const auto& c : cases) {
        // Each case alters its own copy of the base data before the state receives it, so no
        // promotion leaks into the next case.
        ImportedDataset data = base;
        auto& variable = variableNamed(data, c.name);
        variable.warnings = {"Other note.", advice};
        c.before(variable);
        StudioState state;
        state.dataset.set(data);
        state.classifyAndSeedScaleItems(true);
        // variableNamed() takes a non-const data set; the cast only serves the lookup, and the
        // result is read, not written.
        const auto& after = variableNamed(const_cast<ImportedDataset&>(state.dataset()), c.name);
        EXPECT_EQ(after.assignedType, c.kind) << c.what;
        EXPECT_EQ(after.includeInReliability, c.reliability) << c.what;
        const auto expectedWarnings =
            c.adviceKept ? std::vector<std::string>{"Other note.", advice} : std::vector<std::string>{"Other note."};
        EXPECT_EQ(after.warnings, expectedWarnings) << c.what;
        if (c.kind == psychometricItem) {
            EXPECT_TRUE(after.includeInDescriptives) << c.what;
        }
    }
}

TEST(ScaleItemSeeding, WithoutSeedingOnlyTheVerdictsChange) {
    ImportedDataset data = datasetOf({{"q1", {"1", "2", "3", "4", "5"}}, {"q2", {"2", "3", "4", "5", "1"}}});
    data.variables[0].assignedType = VariableKind::outcome;
    StudioState state;
    state.dataset.set(data);
    // With false, the verdicts are worked out but no record may change. Comparing the whole data
    // set also catches a changed flag or warning, not just a changed kind.
    state.classifyAndSeedScaleItems(false);
    EXPECT_EQ(state.dataset(), data);
    EXPECT_EQ(state.scaleClassifications().size(), 2u);

    // Columns without rows still get one verdict each. The empty data set afterwards has to clear
    // those two, so that verdicts do not outlive the columns they belong to.
    ImportedDataset headersOnly = datasetOf({{"a", {}}, {"b", {}}});
    state.dataset.set(headersOnly);
    state.classifyAndSeedScaleItems(true);
    EXPECT_EQ(state.scaleClassifications().size(), 2u);

    state.dataset.set(StudioState::emptyDataset());
    state.classifyAndSeedScaleItems(true);
    EXPECT_TRUE(state.scaleClassifications().empty());
}

TEST(Preselection, LikertCandidatesAreMarkedForReliability) {
    using enum VariableKind;
    const ScaleRange oneToFive{1.0, 5.0};
    struct Case {
        const char* what;
        DataVariable variable;
        bool marked;
    };
    // Marking looks at the inferred kind, so "t" is taken although it is assigned as grouping; an
    // assigned outcome, however, is respected. Apart from the thirteen-value row, each rejected
    // record differs from the first one in a single property, which is then the reason for the
    // rejection. The limit on distinct values lies at 12.
    const Case cases[] = {
        {"inferred item with a range", record("q", psychometricItem, status, true, oneToFive, 5), true},
        {"inferred test item", record("t", testItem, grouping, true, oneToFive, 5), true},
        {"twelve values", record("w", rubricItem, status, true, ScaleRange{1.0, 12.0}, 12), true},
        {"thirteen values on 1 to 13", record("x", psychometricItem, status, true, ScaleRange{1.0, 13.0}, 13), false},
        {"assigned outcome", record("o", psychometricItem, outcome, true, oneToFive, 5), false},
        {"no scale range", record("r", psychometricItem, status, true, std::nullopt, 5), false},
        {"range without maximum", record("m", psychometricItem, status, true, ScaleRange{1.0, std::nullopt}, 5), false},
        {"no numeric summary", record("n", psychometricItem, status, false, oneToFive, 5), false},
        {"inferred status", record("s", status, status, true, oneToFive, 5), false},
    };
    for (const auto& c : cases) {
        StudioState state;
        DataVariable variable = c.variable;
        variable.includeInReliability = true;  // marking never clears a flag
        // The descriptives flag starts off, so finding it on afterwards proves the marking. The
        // reliability flag starts on and can only show that it was not cleared.
        variable.includeInDescriptives = false;
        state.dataset.set(recordsOnly({variable}));
        state.selectLikertCandidateItemsForReliability();
        const auto& after = state.dataset().variables[0];
        EXPECT_EQ(after.assignedType == psychometricItem && after.includeInDescriptives, c.marked) << c.what;
        EXPECT_TRUE(after.includeInReliability) << c.what;
        if (!c.marked) {
            // A rejected record has to compare equal as a whole, so marking cannot leave half of
            // its changes behind.
            EXPECT_EQ(after, variable) << c.what;
        }
    }
}

TEST(Preselection, PreferredOutcomeAndGrouping) {
    using enum VariableKind;
    struct OutcomeCase {
        std::vector<DataVariable> variables;
        QString expected;
    };
    // A telling name outranks the assigned kind: TotalScore wins over Wellbeing although only
    // Wellbeing is an outcome. "Resultant" beats Age with the same kind, so there too the name
    // decides. Without such a name the assigned outcome is taken, and an item is not used as a
    // substitute.
    const OutcomeCase outcomes[] = {
        {{record("Age", status, status, true), record("TotalScore", status, status, true),
          record("Wellbeing", outcome, outcome, true)},
         "TotalScore"},
        {{record("Age", status, status, true), record("Resultant", status, status, true)}, "Resultant"},
        {{record("Age", status, status, true), record("Wellbeing", outcome, outcome, true)}, "Wellbeing"},
        {{record("Age", status, status, true), record("Mood", psychometricItem, psychometricItem, true)}, ""},
    };
    for (const auto& c : outcomes) {
        StudioState state;
        state.dataset.set(recordsOnly(c.variables));
        const auto preferred = state.preferredOutcomeVariable();
        // An empty expected name stands for no preferred variable, because a missing optional is
        // turned into an empty string here.
        EXPECT_EQ(preferred ? QString::fromStdString(preferred->name) : QString(), c.expected);
    }

    StudioState state;
    // The assigned grouping variable wins over the earlier "cohort", and in the next data set a
    // demographic one wins over the earlier item.
    state.dataset.set(recordsOnly({record("cohort", status, status, true), record("arm", grouping, grouping, false)}));
    EXPECT_EQ(state.preferredGroupingVariable()->name, "arm");
    state.dataset.set(recordsOnly({record("q", psychometricItem, psychometricItem, true),
                                   record("gender", demographicBackground, demographicBackground, false)}));
    EXPECT_EQ(state.preferredGroupingVariable()->name, "gender");
    // The same kind of record appears among the grouping candidates in
    // KindsDecideWhichListsAVariableJoins, but it is not offered as a default: being a candidate
    // is not enough.
    state.dataset.set(recordsOnly({record("q", psychometricItem, psychometricItem, true)}));
    EXPECT_FALSE(state.preferredGroupingVariable().has_value());
}

TEST(Preselection, DescriptivesInclusionRefreshesOnlyForAKnownVariable) {
    StudioState state;
    state.dataset.set(fiveNumeric());
    state.refreshAnalysisDefaults();
    ASSERT_EQ(state.selectedDescriptiveVariableName(), QStringLiteral("A"));

    QSignalSpy descriptives(&state, &StudioState::descriptivesChanged);
    // An id that matches no variable must return without a signal, otherwise views would refresh
    // for a change that did not happen.
    state.setDescriptivesIncluded(false, Uuid::random());
    EXPECT_EQ(descriptives.count(), 0);

    // Switching A off takes it out of the descriptive candidates, so the selection has to move to
    // the next one, B, in the same call.
    state.setDescriptivesIncluded(false, idOf(state.dataset(), "A"));
    EXPECT_FALSE(state.dataset().variables[0].includeInDescriptives);
    EXPECT_EQ(state.selectedDescriptiveVariableName(), QStringLiteral("B"));
}

TEST(RefreshDefaults, RevalidatesTheFiveSelectionsAfterADataChange) {
    StudioState state;
    ImportedDataset data = fiveNumeric();
    state.dataset.set(data);
    state.selectedDescriptiveGroupName.set(QStringLiteral("site"));
    state.selectedANOVAGroupName.set(QStringLiteral("site"));
    state.selectedANOVAOutcomeName.set(QStringLiteral("C"));
    // This name matches no column, so the refresh replaces it with the first numeric variable, A,
    // while the valid "site" and "C" are kept.
    state.selectedBinningVariableName.set(QStringLiteral("gone"));
    state.refreshAnalysisDefaults();
    EXPECT_EQ(state.selectedDescriptiveGroupName(), QStringLiteral("site"));
    EXPECT_EQ(state.selectedANOVAOutcomeName(), QStringLiteral("C"));
    EXPECT_EQ(state.selectedBinningVariableName(), QStringLiteral("A"));

    // The grouping column goes; a second grouping column takes over only where a default exists.
    auto& site = variableNamed(data, "site");
    site.name = "site_old";
    site.assignedType = VariableKind::exclude;
    // The header is renamed together with its record, and before "wave" is appended, because
    // back() refers to the last column at that moment.
    data.headers.back() = "site_old";
    data.headers.push_back("wave");
    data.variables.push_back(record("wave", VariableKind::status, VariableKind::status, false));
    // Three levels lie within the allowed range of 2 to 12 for this many rows, which makes "wave"
    // a grouping candidate even with the status kind.
    data.variables.back().uniqueCount = 3;
    state.dataset.set(data);

    // Created after the new data set is in place, so signals from setting it are not counted.
    QSignalSpy descriptives(&state, &StudioState::descriptivesChanged);
    QSignalSpy scales(&state, &StudioState::scalesChanged);
    state.refreshAnalysisDefaults();
    // Every one of the five is written on every call: four of Descriptives, the binning variable.
    EXPECT_EQ(descriptives.count(), 4);
    // The binning choice A is still valid and is written again all the same, so a signal here does
    // not prove that a value changed.
    EXPECT_EQ(scales.count(), 1);
    EXPECT_TRUE(state.selectedDescriptiveGroupName().isEmpty());
    EXPECT_EQ(state.selectedANOVAGroupName(), QStringLiteral("wave"));
}

TEST(FamilyFillers, FillEmptyChoicesFromTheCandidateLists) {
    StudioState state;
    state.dataset.set(fiveNumeric());
    state.corrSeed();
    state.regSeed();
    state.drSeed();
    state.npSeed();
    // Sets with several choices take the first four of the five numeric variables, so E is left
    // out. Outcomes take the last variable, E, which leaves A free as the first predictor.
    const QSet<QString> firstFour{"A", "B", "C", "D"};
    EXPECT_EQ(state.corrX(), QStringLiteral("A"));
    EXPECT_EQ(state.corrY(), QStringLiteral("B"));
    EXPECT_EQ(state.corrMatrixVars(), firstFour);
    EXPECT_TRUE(state.corrControl().isEmpty());
    EXPECT_EQ(state.regOutcome(), QStringLiteral("E"));
    EXPECT_EQ(state.regPredictors(), QSet<QString>{"A"});
    EXPECT_EQ(state.drItems(), firstFour);
    EXPECT_EQ(state.npOutcome(), QStringLiteral("E"));
    EXPECT_EQ(state.npGroup(), QStringLiteral("site"));
    // Compared as a set: the two levels must differ and cover the column, whichever comes first.
    EXPECT_EQ(QSet<QString>({state.npG1(), state.npG2()}), (QSet<QString>{"north", "south"}));
    EXPECT_EQ(state.npBefore(), QStringLiteral("A"));
    EXPECT_EQ(state.npAfter(), QStringLiteral("B"));
    EXPECT_EQ(state.npRowCat(), QStringLiteral("site"));
    EXPECT_TRUE(state.npColCat().isEmpty());  // no second grouping candidate
    EXPECT_EQ(state.npGoFVar(), QStringLiteral("site"));
    // Three items are filled in, the smallest number for which npFriedmanRows() gives rows, as the
    // test on nonparametric pulls shows.
    EXPECT_EQ(state.npFriedmanItems(), (QSet<QString>{"A", "B", "C"}));

    // A second call changes nothing; stale levels and equal pairs are repaired.
    state.npG1.set(QStringLiteral("east"));
    state.npAfter.set(QStringLiteral("A"));
    state.corrX.set(QStringLiteral("deleted"));
    state.npSeed();
    state.corrSeed();
    EXPECT_EQ(state.npG1(), state.npCategories(QStringLiteral("site")).front().value);
    EXPECT_EQ(state.npAfter(), QStringLiteral("B"));
    // corrSeed() fills only what is empty, so a name without a variable survives it; code that
    // reads corrX() cannot take a seeded value as proof that the column exists.
    EXPECT_EQ(state.corrX(), QStringLiteral("deleted"));
}

TEST(FamilyFillers, ASingleNumericVariable) {
    StudioState state;
    auto data = datasetOf({{"S", sequence(10)}});
    data.variables[0].assignedType = VariableKind::outcome;
    state.dataset.set(data);
    state.corrSeed();
    state.regSeed();
    EXPECT_EQ(state.corrX(), QStringLiteral("S"));
    // The second half of a pair and the predictors need another variable. They stay empty instead
    // of repeating S, which would relate the variable to itself.
    EXPECT_TRUE(state.corrY().isEmpty());
    EXPECT_EQ(state.corrMatrixVars(), QSet<QString>{"S"});
    EXPECT_EQ(state.regOutcome(), QStringLiteral("S"));
    EXPECT_TRUE(state.regPredictors().isEmpty());
}

TEST(NonparametricPulls, CategoriesGroupsPairsAndFriedmanRows) {
    StudioState state;
    // The rows are built so that each kind of gap occurs alone: a blank group in row 3, an
    // unreadable outcome in row 6, and blanks in "before" and "after" in rows 3 and 4.
    state.dataset.set(datasetOf({{"g", {" A", "A", "  ", "A", "B", "B", "n/a"}},
                                 {"y", {"1", "2", "3", "4", "5", "x", "7"}},
                                 {"before", {"1", "2", "", "4", "5", "6", "7"}},
                                 {"after", {"2", "3", "4", "", "6", "7", "8"}},
                                 {"third", {"1", "1", "1", "1", "1", "1", "1"}}}));
    const auto categories = state.npCategories(QStringLiteral("g"));
    // " A", "A", "B", and the missing marker counted as a category: in the group order of the
    // descriptives, no longer most frequent first ("A", "B", " A", "n/a").
    ASSERT_EQ(categories.size(), 4u);
    // Labels are not trimmed, so " A" and "A" are two categories, yet a cell of blanks only is no
    // category at all.
    EXPECT_EQ(categories[0], (CategoryCount{" A", 1}));
    EXPECT_EQ(categories[1], (CategoryCount{"A", 2}));
    EXPECT_EQ(categories[2], (CategoryCount{"B", 2}));
    EXPECT_EQ(categories[3], (CategoryCount{"n/a", 1}));
    EXPECT_TRUE(state.npCategories(QString()).empty());

    state.npOutcome.set(QStringLiteral("y"));
    state.npGroup.set(QStringLiteral("g"));
    // "A" stands in rows 2 and 4 and gives 2 and 4; row 1 belongs to " A", so its 1 is left out.
    // "B" stands in rows 5 and 6, but the "x" in row 6 is no number, which leaves 5.
    EXPECT_EQ(state.npGroupValues(QStringLiteral("A")), (std::vector<double>{2, 4}));
    EXPECT_EQ(state.npGroupValues(QStringLiteral("B")), (std::vector<double>{5}));
    EXPECT_TRUE(state.npGroupValues(QString()).empty());

    state.npBefore.set(QStringLiteral("before"));
    state.npAfter.set(QStringLiteral("after"));
    const auto paired = state.npPaired();
    // A row counts only if both cells are present. Row 3 lacks "before" and row 4 lacks "after",
    // so both drop out on both sides and the two vectors stay aligned by index.
    EXPECT_EQ(paired.before, (std::vector<double>{1, 2, 5, 6, 7}));
    EXPECT_EQ(paired.after, (std::vector<double>{2, 3, 6, 7, 8}));
    const auto texts = state.npPairedStrings();
    EXPECT_EQ(texts.before.size(), 5u);
    // With one side unset there is no pair, and the result is empty instead of falling back to the
    // other column.
    state.npAfter.set(QString());
    EXPECT_TRUE(state.npPaired().before.empty());

    state.npFriedmanItems.set({"before", "after"});
    EXPECT_TRUE(state.npFriedmanRows().empty());  // two items are too few, even complete
    // "g" holds no numbers and is ignored, which leaves three usable items. Rows 3 and 4 are
    // incomplete and dropped whole, and the values in each row follow the column order of the data
    // set, as the set of names has none.
    state.npFriedmanItems.set({"before", "after", "third", "g"});
    EXPECT_EQ(state.npFriedmanRows(),
              (std::vector<std::vector<double>>{{1, 2, 1}, {2, 3, 1}, {5, 6, 1}, {6, 7, 1}, {7, 8, 1}}));
}

TEST(ActiveVariables, NamesTheVariablesTheCurrentScreenWorksOn) {
    StudioState state;
    state.dataset.set(fiveNumeric());
    state.refreshAnalysisDefaults();
    state.selection.set(StudioScreen::descriptives);
    EXPECT_EQ(state.activeVariablesUsed(), QStringList{"A"});
    state.selectedDescriptiveGroupName.set(QStringLiteral("site"));
    EXPECT_EQ(state.activeVariablesUsed(), (QStringList{"A", "site"}));
    state.selection.set(StudioScreen::groupPatterns);
    EXPECT_EQ(state.activeVariablesUsed(), (QStringList{"A", "site"}));
    state.selection.set(StudioScreen::regression);
    // A and "site" are still selected for the descriptives, but they must not be reported for a
    // screen that does not work on them.
    EXPECT_TRUE(state.activeVariablesUsed().isEmpty());
}

namespace {

// Returns a constant time, so the record's timestamp can be compared exactly. The time is given in
// UTC, which keeps the result independent of the time zone of the machine.
class MarchFirstClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC); }
};

}  // namespace

TEST(MethodRecord, DescribesTheCurrentScreenAndItsSettings) {
    StudioServices services;
    services.clock = std::make_shared<MarchFirstClock>();
    StudioState state(services);
    state.dataset.set(fiveNumeric());
    state.refreshAnalysisDefaults();
    state.selection.set(StudioScreen::descriptives);
    // The record lists these in text order and not by number: "q10" comes before "q2" because "1"
    // sorts before "2". A set has no order of its own, so sorting is what makes the option
    // repeatable.
    state.reverseCodedItemNames.set({"q9", "q2", "q10"});
    state.transformationLog.set({"One.", "Two."});
    state.selectedDescriptiveGroupName.set(QStringLiteral("B"));  // not a grouping candidate
    state.selectedANOVAGroupName.set(QStringLiteral("site"));
    state.reliabilityMissingDataRule.set(ReliabilityMissingDataRule::excludeIfMissingMoreThanThreshold);
    state.scaleScoreMethod.set(ScaleScoreMethod::sum);

    const auto first = state.activeMethodFile();
    EXPECT_EQ(first.analysisType, "descriptive statistics");
    EXPECT_EQ(first.variablesUsed, std::vector<std::string>{"A"});
    EXPECT_TRUE(first.filtersUsed.empty());
    // Descriptives summarise each variable over its own values: the reliability rule is not what
    // was done here.
    EXPECT_EQ(first.missingDataRule, "available cases per variable (A: n = 12 of 12)");
    EXPECT_EQ(first.engineVersion, "Veritrace native 0.1.0");
    EXPECT_FALSE(first.resultHash.has_value());
    // 1 March 2026 is day 20513 after the start of 1970: 20513 * 86400 + 34200 seconds for 09:30
    // gives 1772357400.
    EXPECT_EQ(first.timestamp, DateTime{std::chrono::seconds{1772357400}});  // 2026-03-01T09:30:00Z
    // The map is compared as a whole, so an added or missing option fails too. The ANOVA choices
    // are recorded even though the current screen is descriptives, and the refused group B appears
    // as an empty text, not as a missing key.
    const std::map<std::string, std::string> expected{
        {"screen", "Descriptives & Explore"},
        {"scale_score", "sum"},
        {"minimum_item_completion", "0.80"},
        {"reverse_coded_items", "q10, q2, q9"},
        {"transformation_count", "2"},
        {"descriptive_variable", "A"},
        {"descriptive_group", ""},
        {"anova_outcome", "A"},
        {"anova_group", "site"},
    };
    EXPECT_EQ(first.options, expected);
    // Each call creates a record with its own id, so two records of the same screen and settings
    // can be told apart.
    EXPECT_NE(state.activeMethodFile().id, first.id);

    state.selection.set(StudioScreen::userGuide);
    state.reliabilityMissingDataRule.set(ReliabilityMissingDataRule::availableItemMean);
    state.minimumItemCompletion.set(0.755);
    const auto guide = state.activeMethodFile();
    EXPECT_EQ(guide.analysisType, "project review");
    EXPECT_EQ(guide.options.at("screen"), "User Guide");
    EXPECT_EQ(guide.missingDataRule, "none (no analysis on this screen)");
    // The rule set above shows up only now: the guide runs no analysis and says so, while the
    // reliability screen reports the rule as text.
    state.selection.set(StudioScreen::scalesReliability);
    EXPECT_EQ(state.activeMethodFile().missingDataRule, "available-item mean");
    EXPECT_TRUE(guide.variablesUsed.empty());
    EXPECT_EQ(state.activeMethodFile().options.at("scale_score"), "sum");
}

TEST(ResearcherNotes, StagesTheTrimmedNoteOnceAndUpdatesItInPlace) {
    StudioState state;
    // Notes are stored under the raw value of their screen, so this key must come from the same
    // function and not from the displayed title.
    const QString key = rawValue(StudioScreen::inferential);
    ReportItem finding;
    finding.title = QStringLiteral("Welch t-test");
    finding.apaSummary = QStringLiteral("t(10) = 2.000");
    state.reportItems.set({finding});

    // Blank notes are neither staged nor reported as staged.
    for (const QString& blank : {QString(), QStringLiteral("  \n\t \n")}) {
        // A missing text and one of blanks, tabs and line breaks are both empty once trimmed; the
        // finding has to remain the only item.
        state.researcherNotes.set({{key, blank}});
        state.stageResearcherNote(StudioScreen::inferential);
        EXPECT_EQ(state.reportItems().size(), 1);
        EXPECT_FALSE(state.researcherNoteIsStaged(StudioScreen::inferential));
    }

    state.researcherNotes.set({{key, QStringLiteral("\n\n  Groups were unbalanced.  \n")}});
    EXPECT_FALSE(state.researcherNoteIsStaged(StudioScreen::inferential));
    state.stageResearcherNote(StudioScreen::inferential);
    ASSERT_EQ(state.reportItems().size(), 2);
    const ReportItem staged = state.reportItems()[1];
    EXPECT_EQ(staged.title, QStringLiteral("Researcher Notes: Compare Means"));
    EXPECT_EQ(staged.apaSummary, QStringLiteral("Groups were unbalanced."));
    // A note is staged as title and text only. A filled optional part would put a table, figure or
    // caution into the report that the researcher did not write.
    EXPECT_FALSE(staged.table || staged.extraTables || staged.caution || staged.figure || staged.figureCaption ||
                 staged.semDiagram);
    // The stored note still has its outer blanks while the staged item holds the trimmed text, so
    // the check must compare the trimmed form to answer true here.
    EXPECT_TRUE(state.researcherNoteIsStaged(StudioScreen::inferential));
    EXPECT_FALSE(state.researcherNoteIsStaged(StudioScreen::sem));

    // A finding staged after the note does not move it; editing the note un-stages it until
    // staged again, which updates the same item in its place.
    ReportItem later;
    later.title = QStringLiteral("Later finding");
    state.reportItems.edit([&](QList<ReportItem>& items) { items.append(later); });
    state.researcherNotes.set({{key, QStringLiteral("Groups were unbalanced; Welch used.")}});
    EXPECT_FALSE(state.researcherNoteIsStaged(StudioScreen::inferential));
    state.stageResearcherNote(StudioScreen::inferential);
    ASSERT_EQ(state.reportItems().size(), 3);
    // The same id at the same position shows that the item was changed in place and not removed
    // and added again after the later finding.
    EXPECT_EQ(state.reportItems()[1].id, staged.id);
    EXPECT_EQ(state.reportItems()[1].apaSummary, QStringLiteral("Groups were unbalanced; Welch used."));
    EXPECT_TRUE(state.researcherNoteIsStaged(StudioScreen::inferential));

    // Emptying the note later leaves the staged item alone.
    state.researcherNotes.set({});
    state.stageResearcherNote(StudioScreen::inferential);
    EXPECT_EQ(state.reportItems().size(), 3);
}
