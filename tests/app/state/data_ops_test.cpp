/*
 * Exercises the edits that change a working dataset through StudioState: cleaning, computing,
 * recoding, renaming, deleting, scoring, binning and undoing. Each test loads a small table, sets
 * the choice fields a card would hold, runs one operation and then reads back the cells, headers,
 * log, message and outcome. Refused operations are compared with a copy of the dataset and log
 * taken just before the call. Applied ones are often also saved and reopened as a project, so that
 * a change which lives only in memory is noticed. Undo holds a single snapshot, which is why the
 * order of edits matters in the undo tests.
 */
#include "app/state/studio_state.h"

#include "core/model/missing_value.h"
#include "project_test_support.h"
#include "state_test_support.h"

#include <gtest/gtest.h>

#include <QFile>

using zentra::DataOpOutcome;
using zentra::DataOpResult;
using zentra::ImportedDataset;
using zentra::StudioScreen;
using zentra::StudioState;
using zentra::VariableKind;
using zentra::testing::datasetOf;

namespace {

// Age 0, 1, 3, 5, 6 and a missing cell; three five-point items; a text column; a group.
ImportedDataset dataOpsStudy() {
    // The gaps are placed to test completion limits: over q1, q2 and q3, row 2 has two of three
    // answers and row 3 only one, while the other rows are complete. Age ends in a missing cell,
    // so range checks must also pass over a blank. Changing a cell here shifts expected values in
    // many tests.
    return datasetOf({{"ID", {"p1", "p2", "p3", "p4", "p5", "p6"}},
                      {"Age", {"0", "1", "3", "5", "6", ""}},
                      {"q1", {"1", "2", "3", "4", "5", "2"}},
                      {"q2", {"5", "4", "", "2", "1", "4"}},
                      {"q3", {"2", "", "", "4", "5", "3"}},
                      {"Comment", {"fine", "ok", "long", "", "no", "yes"}},
                      {"Group", {"A", "B", "A", "B", "A", "B"}}},
                     "Study");
}

// Thirteen answers on a five-point scale.
std::vector<std::string> repeatCycleForLikert() { return zentra::testing::repeatCycle({"1", "2", "3", "4", "5"}, 13); }

// Returns the cells as stored text, one per row, so expectations pin the spelling of a number
// ("1", not "1.0") and show a missing cell as an empty string.
std::vector<std::string> dataOpsColumn(const StudioState& state, const std::string& name) {
    return state.dataset().values(name);
}

// The state is built from the fake services, so fakes has to be declared first: members are
// constructed in declaration order and destroyed in reverse, which keeps the services alive for as
// long as the state uses them.
struct DataOps : ::testing::Test {
    zentra::testing::FakeServices fakes;
    std::unique_ptr<StudioState> state = std::make_unique<StudioState>(fakes.services());

    // GoogleTest builds a new fixture for every test, so each one starts from the study table. A
    // test that needs other data calls load again, which replaces the dataset in the same state
    // rather than making a new state.
    void SetUp() override { load(dataOpsStudy()); }
    void load(const ImportedDataset& data) {
        state->adoptDataset(data, QStringLiteral("Imported study.csv."), StudioScreen::dataPrep, false);
    }
    // Loading leaves one line in the log ahead of the edits, which is why tests that check the
    // whole history compare log().mid(1).
    QStringList log() const { return state->transformationLog(); }
    // The reference points into the state's current dataset, so use it before the next edit and do
    // not keep it across one. An unknown name throws, which fails the test at once instead of
    // handing back a placeholder that later checks might accept.
    const zentra::DataVariable& variable(const std::string& name) const {
        for (const auto& v : state->dataset().variables) {
            if (v.name == name) return v;
        }
        throw std::logic_error("no variable " + name);
    }
    // A refusal changes nothing but the card's message and outcome.
    void expectUnchanged(const ImportedDataset& before, const QStringList& logBefore) const {
        // Callers must pass a real copy. They write const auto before = state->dataset(), where
        // auto drops the reference; binding a reference instead would compare the dataset with
        // itself and pass whatever the operation did.
        EXPECT_EQ(state->dataset(), before);
        EXPECT_EQ(log(), logBefore);
    }
    // Saves the project, opens it in a new window and compares what a project keeps.
    void expectRoundTrip(const char* step) {
        // The path is queued as the answer of the fake file dialog before saveProject(true) is
        // called, so the save meets an answer instead of waiting for a person. Removing the file
        // first makes sure that the project opened below was written by this call.
        const QString path = fakes.dir.filePath(QStringLiteral("dataops.vtq"));
        QFile::remove(path);
        fakes.dialogs->answers.push_back(path);
        state->saveProject(true);
        // An ASSERT leaves only this helper, not the calling test, so a failed save skips the
        // comparisons below while the test carries on. The step text is added to the messages to
        // tell which call failed.
        ASSERT_EQ(state->projectMessage(), QStringLiteral("Saved dataops.vtq.")) << step;
        // A second state is opened from the same services and shares nothing with the first but
        // those services and the file, so whatever matches below must have travelled through the
        // saved project.
        StudioState reopened(fakes.services());
        reopened.openProject(path);
        ASSERT_EQ(reopened.projectError(), std::nullopt) << step;
        const auto& a = state->dataset();
        const auto& b = reopened.dataset();
        EXPECT_EQ(b.headers, a.headers) << step;
        EXPECT_EQ(b.rowLists(), a.rowLists()) << step;
        // The sizes are asserted before the loop because it indexes both vectors with the same
        // counter; a shorter reopened list would otherwise be read past its end.
        ASSERT_EQ(b.variables.size(), a.variables.size()) << step;
        for (size_t i = 0; i < a.variables.size(); ++i) {
            EXPECT_EQ(b.variables[i].name, a.variables[i].name) << step;
            EXPECT_EQ(b.variables[i].assignedType, a.variables[i].assignedType) << step << " " << a.variables[i].name;
            EXPECT_EQ(b.variables[i].includeInReliability, a.variables[i].includeInReliability) << step;
            EXPECT_EQ(b.variables[i].includeInDescriptives, a.variables[i].includeInDescriptives) << step;
        }
        EXPECT_EQ(reopened.transformationLog(), log()) << step;
        EXPECT_EQ(reopened.reverseCodedItemNames(), state->reverseCodedItemNames()) << step;
        EXPECT_EQ(reopened.unreliableItemNames(), state->unreliableItemNames()) << step;
    }
};

}  // namespace

// Cleaning writes a new column and leaves the source alone, so the test checks both. With bounds 1
// and 5 the ages 0, 1, 3, 5, 6 and missing become missing, 1, 3, 5, missing and missing: the
// bounds themselves are inside the range.
TEST_F(DataOps, CleaningMakesACopyWithOutOfRangeValuesMissing) {
    state->clVar.set(QStringLiteral("Age"));
    // The spaces around the 1 are deliberate: the bound is typed text and has to be read with its
    // padding ignored.
    state->clLower.set(QStringLiteral(" 1 "));
    state->clUpper.set(QStringLiteral("5"));
    const auto report = state->clOutOfRangeReport();
    ASSERT_TRUE(report.has_value());
    // The report gives zero-based row positions: the 0 sits in row 0 and the 6 in row 4. The
    // missing cell in row 5 is in neither list, since it has no value to compare.
    EXPECT_EQ(report->belowIndices, (std::vector<std::int64_t>{0}));
    EXPECT_EQ(report->aboveIndices, (std::vector<std::int64_t>{4}));

    const DataOpResult result = state->clApplyClampToMissing();
    EXPECT_EQ(result, (DataOpResult{DataOpOutcome::applied, "Age Cleaned was added with out-of-range values set to missing."}));
    EXPECT_EQ(state->clMessage(), result.message);
    EXPECT_EQ(state->clOutcome(), DataOpOutcome::applied);
    EXPECT_EQ(dataOpsColumn(*state, "Age Cleaned"), (std::vector<std::string>{"", "1", "3", "5", "", ""}));
    EXPECT_EQ(dataOpsColumn(*state, "Age"), (std::vector<std::string>{"0", "1", "3", "5", "6", ""}));
    EXPECT_EQ(log().back(), QStringLiteral("Cleaned Age into Age Cleaned: out-of-range (outside ≥ 1.0 and ≤ 5.0) set to missing."));
    EXPECT_EQ(variable("Age Cleaned").warnings.back(),
              "Out-of-range values (outside ≥ 1.0 and ≤ 5.0) set to missing from Age.");
    EXPECT_EQ(variable("Age Cleaned").assignedType, variable("Age").assignedType);
    EXPECT_EQ(state->dataChangeUndoLabel(), QStringLiteral("creation of Age Cleaned"));
    expectRoundTrip("clean");

    // The same choices are run once more. The name Age Cleaned is now taken, so the second copy
    // gets a number instead of overwriting the first.
    state->clApplyClampToMissing();
    EXPECT_EQ(state->dataset().headers.back(), "Age Cleaned 2");
}

TEST_F(DataOps, CleaningBoundsAndRefusals) {
    // One bound is enough, and it is printed in the log with a decimal or in exponent form. Spaces
    // and a trailing tab around a number are accepted, and so are a plus sign and an exponent. The
    // pair "1\n" and "nan" gets the message for having no bound at all, so neither text counts as
    // a number here.
    struct Case {
        const char* lower;
        const char* upper;
        DataOpOutcome outcome;
        const char* said;  // the log line's range, or the refusal
    } cases[] = {
        {"", "10", DataOpOutcome::applied, "≤ 10.0"},
        {"0.00001", "", DataOpOutcome::applied, "≥ 1e-05"},
        {"+2.5", " 4e0\t", DataOpOutcome::applied, "≥ 2.5 and ≤ 4.0"},
        {"abc", "", DataOpOutcome::refused, "Set a lower and/or upper bound first."},
        {"1\n", "nan", DataOpOutcome::refused, "Set a lower and/or upper bound first."},
        {"5", "1", DataOpOutcome::refused, "The lower bound is above the upper bound. Check the two bounds."},
    };
    // Each case reloads the study, since an applied case appends a column that would change the
    // next one. The copies are taken after the fields are set and directly before the call, so
    // they isolate what the operation itself does.
    for (const auto& c : cases) {
        load(dataOpsStudy());
        state->clVar.set(QStringLiteral("Age"));
        state->clLower.set(QString::fromUtf8(c.lower));
        state->clUpper.set(QString::fromUtf8(c.upper));
        const auto before = state->dataset();
        const auto logBefore = log();
        const auto result = state->clApplyClampToMissing();
        EXPECT_EQ(result.outcome, c.outcome) << c.lower << "|" << c.upper;
        if (c.outcome == DataOpOutcome::applied) {
            // Only the range part of the log line is looked for, because the full sentence is
            // already pinned by the test above.
            EXPECT_TRUE(log().back().contains(QString::fromUtf8(c.said))) << log().back().toStdString();
        } else {
            EXPECT_EQ(result.message, QString::fromUtf8(c.said));
            expectUnchanged(before, logBefore);
        }
    }

    // A name that is not a numeric variable now (a text column, a variable renamed away) is refused
    // with the card's sentence: no empty column appears and nothing is logged.
    for (const char* stale : {"", "Comment", "Gone"}) {
        load(dataOpsStudy());
        state->clVar.set(QString::fromUtf8(stale));
        state->clUpper.set(QStringLiteral("3"));
        const auto before = state->dataset();
        const auto logBefore = log();
        EXPECT_EQ(state->clApplyClampToMissing(), (DataOpResult{DataOpOutcome::refused, "Choose a variable."})) << stale;
        EXPECT_EQ(state->clOutcome(), DataOpOutcome::refused);
        expectUnchanged(before, logBefore);
    }
}

TEST_F(DataOps, DerivedCellsKeepEveryDigit) {
    // One rule for every derived column: whole numbers as digits, others the shortest text that
    // reads back as the same double (no six-digit rounding).
    load(datasetOf({{"x", {"2.25", "1234567.5", "3.14159265", "12", "0.1"}}, {"y", {"1", "1", "1", "1", "3"}}}));
    state->clVar.set(QStringLiteral("x"));
    // The bound lies above every value in x, so nothing is cleared and the new column shows purely
    // how numbers are written back as text. 1234567.5 is the telling value: six significant digits
    // would turn it into 1.23457e+06.
    state->clUpper.set(QStringLiteral("1e9"));
    state->clApplyClampToMissing();
    EXPECT_EQ(dataOpsColumn(*state, "x Cleaned"), (std::vector<std::string>{"2.25", "1234567.5", "3.14159265", "12", "0.1"}));
    state->cvKind.set(QStringLiteral("pair"));
    state->cvVarA.set(QStringLiteral("y"));
    // Dividing y by itself gives exactly 1 in each row, also for 3 / 3, and it must be written as
    // "1" without a decimal part.
    state->cvVarB.set(QStringLiteral("y"));
    state->cvPairOp.set(zentra::PairOp::ratio);
    state->cvName.set(QStringLiteral("one"));
    state->runCompute();
    EXPECT_EQ(dataOpsColumn(*state, "one"), (std::vector<std::string>{"1", "1", "1", "1", "1"}));
    state->cvVarA.set(QStringLiteral("y"));
    state->cvVarB.set(QStringLiteral("x"));
    state->cvPairOp.set(zentra::PairOp::ratio);
    state->cvName.set(QStringLiteral("third"));
    state->runCompute();
    EXPECT_EQ(dataOpsColumn(*state, "third")[3], "0.08333333333333333");  // 1 / 12
}

TEST_F(DataOps, ComputeNamesAggregatesAndPairs) {
    // The three items are the only sources that exist and are numeric, so they alone appear in the
    // message and the log, and the completion share is counted out of three rather than five.
    state->cvSources.set({"q1", "q2", "q3", "Comment", "Gone"});  // the text and the stale name are ignored
    state->cvAggOp.set(zentra::AggregateOp::mean);
    // Two thirds is 0.6667, slightly less than 0.67, so a plain comparison would leave row 2
    // empty. The expected "3" there, the mean of 2 and 4, requires the share to be compared as a
    // whole percentage.
    state->cvMinCompletion.set(0.67);
    state->cvName.set(QStringLiteral("Total"));
    // After each run the name field holds the name that was really used, and the next run starts
    // from it. The second run finds Total taken and makes Total 2; the third starts from Total 2
    // and therefore makes Total 2 2, not Total 3.
    for (const char* expected : {"Total", "Total 2", "Total 2 2"}) {
        const auto result = state->runCompute();
        EXPECT_EQ(result.outcome, DataOpOutcome::applied);
        EXPECT_EQ(state->dataset().headers.back(), expected);
        EXPECT_EQ(state->cvName(), QString::fromUtf8(expected));
    }
    EXPECT_EQ(state->cvMessage(), QStringLiteral("Total 2 2 was added (Mean of q1, q2, q3)."));
    EXPECT_EQ(log().back(), QStringLiteral("Computed Total 2 2 = Mean of q1, q2, q3."));
    EXPECT_EQ(state->dataChangeUndoLabel(), QStringLiteral("creation of Total 2 2"));
    EXPECT_EQ(state->selectedDescriptiveVariableName(), QStringLiteral("Total 2 2"));
    EXPECT_EQ(variable("Total").assignedType, VariableKind::outcome);
    // 0.67: two of three answered pass (2/3 shows as 67%), one of three does not.
    EXPECT_EQ(dataOpsColumn(*state, "Total"), (std::vector<std::string>{"2.6666666666666665", "3", "", "3.3333333333333335",
                                                                        "3.6666666666666665", "3"}));
    expectRoundTrip("compute");

    state->cvKind.set(QStringLiteral("pair"));
    state->cvVarA.set(QStringLiteral("q1"));
    state->cvVarB.set(QStringLiteral("q3"));
    // A name of only spaces counts as no name, so the default Computed is used. The difference is
    // q1 minus q3, for example 1 - 2 = -1 in the first row, and a row with either cell missing
    // stays empty.
    state->cvName.set(QStringLiteral("  "));
    EXPECT_EQ(state->runCompute().message, QStringLiteral("Computed was added (Difference (A - B) of q1 and q3)."));
    EXPECT_EQ(dataOpsColumn(*state, "Computed"), (std::vector<std::string>{"-1", "", "", "0", "0", "-1"}));

    // A pair needs two names that are numeric variables now, so an empty, a text and an unknown
    // name are refused alike. For an aggregate, a selection holding only the text column is the
    // same as an empty one once the unusable names are left out.
    struct Refusal {
        const char* kind;
        const char* a;
        const char* b;
        QSet<QString> sources;
        const char* message;
    } refusals[] = {
        {"pair", "q1", "", {}, "Pick two variables to combine."},
        {"pair", "q1", "Comment", {}, "Pick two variables to combine."},
        {"pair", "Gone", "q1", {}, "Pick two variables to combine."},
        {"aggregate", "", "", {"Comment"}, "Select at least one source variable."},
        {"aggregate", "", "", {}, "Select at least one source variable."},
    };
    for (const auto& r : refusals) {
        state->cvKind.set(QString::fromUtf8(r.kind));
        state->cvVarA.set(QString::fromUtf8(r.a));
        state->cvVarB.set(QString::fromUtf8(r.b));
        state->cvSources.set(r.sources);
        const auto before = state->dataset();
        const auto logBefore = log();
        EXPECT_EQ(state->runCompute(), (DataOpResult{DataOpOutcome::refused, r.message})) << r.a << r.b;
        EXPECT_EQ(state->cvOutcome(), DataOpOutcome::refused);
        expectUnchanged(before, logBefore);
    }
}

// With a single numeric column the seed fills the sources and the first variable, and leaves the
// second empty rather than repeating the first. The name "mine" is not a column, yet it survives
// the second seed: seeding looks at whether a field is empty, not at whether its content is valid.
TEST_F(DataOps, ComputeSeedFillsOnlyEmptyChoices) {
    load(datasetOf({{"only", {"1", "2", "3"}}, {"Comment", {"a", "b", "c"}}}));
    state->cvSeed();
    EXPECT_EQ(state->cvSources(), (QSet<QString>{"only"}));
    EXPECT_EQ(state->cvVarA(), QStringLiteral("only"));
    EXPECT_EQ(state->cvVarB(), QString());
    state->cvVarA.set(QStringLiteral("mine"));
    state->cvSeed();
    EXPECT_EQ(state->cvVarA(), QStringLiteral("mine"));
}

TEST_F(DataOps, RecodeCases) {
    using zentra::RangeRecodeRule;
    using zentra::ValueRecodeRule;
    // The values are chosen around the edges of the rules: a missing cell that must stay missing,
    // 10 exactly on the border between two bands, 10.5 just above it, and 6 and 7 outside a
    // five-point scale.
    load(datasetOf({{"item7", {"1", "2", "3", "4", "5", "6", "", "10", "10.5", "7"}}}));
    struct Case {
        const char* what;
        const char* mode;
        std::vector<ValueRecodeRule> values;
        std::vector<RangeRecodeRule> ranges;
        // With this set, a value that no rule lists is copied as it is; without it, the cell is
        // emptied. In the second case 6, 10, 10.5 and 7 are lost that way, which gives the count
        // of 4. The cell that was already blank is not counted.
        bool copyUnmatched;
        // The two bounds matter only in reverse mode, where a value x becomes minimum + maximum -
        // x. On 1 to 5, 2 becomes 4; on 0.5 to 4.5, 1 becomes 4 and 5 is already outside. A value
        // outside the bounds becomes missing instead of being reflected.
        double minimum;
        double maximum;
        std::vector<std::string> cells;
        const char* detail;
        const char* lost;  // the sentence on the values that became missing, when any did
    } cases[] = {
        {"value rules, unmatched kept", "value",
         {{.sources = {1, 2}, .output = 1}, {.sources = {3, 4, 5}, .output = 2}}, {}, true, 1, 5,
         {"1", "1", "2", "2", "2", "6", "", "10", "10.5", "7"}, "value recode of item7 (2 rule(s))", ""},
        {"value rules, unmatched dropped", "value",
         {{.sources = {1, 2}, .output = 1}, {.sources = {3, 4, 5}, .output = 2}}, {}, false, 1, 5,
         {"1", "1", "2", "2", "2", "", "", "", "", ""}, "value recode of item7 (2 rule(s))",
         " 4 values became missing."},
        {"first rule listing a value wins; a missing output empties", "value",
         {{.sources = {3}, .output = 30}, {.sources = {3, 1}, .output = 99}, {.sources = {2}, .output = std::nullopt}}, {},
         true, 1, 5, {"99", "", "30", "4", "5", "6", "", "10", "10.5", "7"}, "value recode of item7 (3 rule(s))",
         " 1 value became missing."},
        {"range bands", "range", {},
         {{.lower = 0, .upper = 10, .output = 1},
          {.lower = 10, .upper = 20, .lowerInclusive = false, .output = 2}}, false, 1, 5,
         {"1", "1", "1", "1", "1", "1", "", "1", "2", "1"}, "range recode of item7 (2 band(s))", ""},
        {"reverse on 1-5", "reverse", {}, {}, true, 1, 5, {"5", "4", "3", "2", "1", "", "", "", "", ""},
         "reverse code of item7 on 1-5", " 4 values outside 1-5 became missing."},
        {"reverse on 0.5-4.5", "reverse", {}, {}, true, 0.5, 4.5, {"4", "3", "2", "1", "", "", "", "", "", ""},
         "reverse code of item7 on 0-4", " 5 values outside 0-4 became missing."},
    };
    // The cases run on one dataset without reloading, so the output columns pile up and each run
    // has to find a free name for Out. That is why the name is read from the last header instead
    // of being assumed. The six cases end with Out 6.
    for (const auto& c : cases) {
        state->rcSource.set(QStringLiteral("item7"));
        state->rcMode.set(QString::fromUtf8(c.mode));
        state->rcValueRules.set(c.values);
        state->rcRangeRules.set(c.ranges);
        state->rcCopyUnmatched.set(c.copyUnmatched);
        state->rcReverseMin.set(c.minimum);
        state->rcReverseMax.set(c.maximum);
        state->rcName.set(QStringLiteral("Out"));
        const auto result = state->runRecode();
        const QString name = QString::fromStdString(state->dataset().headers.back());
        EXPECT_EQ(result.message, name + QStringLiteral(" was added (") + QString::fromUtf8(c.detail) + QStringLiteral(").") +
                                      QString::fromUtf8(c.lost))
            << c.what;
        EXPECT_EQ(state->dataset().values(name.toStdString()), c.cells) << c.what;
        EXPECT_EQ(log().back(), QStringLiteral("Recoded item7 into ") + name + QStringLiteral(": ") + QString::fromUtf8(c.detail) +
                                    u'.' + QString::fromUtf8(c.lost));
        // Bands produce groups, so a range recode is given the grouping kind, while the other
        // modes give an outcome. The mode is wrapped in a string_view because comparing two const
        // char pointers with == would compare addresses, not text.
        EXPECT_EQ(variable(name.toStdString()).assignedType,
                  std::string_view(c.mode) == "range" ? VariableKind::grouping : VariableKind::outcome) << c.what;
    }
    EXPECT_EQ(state->dataset().headers[1], "Out");
    EXPECT_EQ(state->dataset().headers[2], "Out 2");
    EXPECT_EQ(state->rcName(), QStringLiteral("Out 6"));

    // A blank name is named after the source.
    state->rcName.set(QStringLiteral(" "));
    state->runRecode();
    EXPECT_EQ(state->dataset().headers.back(), "item7 Recoded");
    expectRoundTrip("recode");

    // Each entry reaches a different check. The source is looked at before the rules, so an
    // unknown source is reported even when no rules are set. Equal bounds of 5 and 5 are refused,
    // since a scale needs a maximum above its minimum.
    struct Refusal {
        const char* source;
        const char* mode;
        double minimum;
        double maximum;
        const char* message;
    } refusals[] = {
        {"", "value", 1, 5, "Choose a source variable."},
        {"Gone", "value", 1, 5, "Choose a source variable."},
        {"item7", "reverse", 5, 5, "Scale maximum must exceed the minimum."},
        {"item7", "range", 1, 5, "Add at least one range rule."},
        {"item7", "value", 1, 5, "Add at least one value rule."},
    };
    // Both rule lists are emptied because the earlier cases left their rules in the state;
    // otherwise the last two refusals would not occur.
    state->rcValueRules.set({});
    state->rcRangeRules.set({});
    for (const auto& r : refusals) {
        state->rcSource.set(QString::fromUtf8(r.source));
        state->rcMode.set(QString::fromUtf8(r.mode));
        state->rcReverseMin.set(r.minimum);
        state->rcReverseMax.set(r.maximum);
        const auto before = state->dataset();
        const auto logBefore = log();
        EXPECT_EQ(state->runRecode(), (DataOpResult{DataOpOutcome::refused, r.message})) << r.message;
        expectUnchanged(before, logBefore);
    }
}

// Choosing a source brings its scale range into the reverse-coding bounds when the steppers can
// show it (whole numbers from -100 to 100); otherwise the bounds stay as they were.
TEST_F(DataOps, ChoosingARecodeSourceSeedsTheReverseBoundsFromItsScale) {
    load(datasetOf({{"six", {"1", "2", "6", "3", ""}},
                    {"wide", {"0", "250", "3", "4", "5"}},
                    {"half", {"0.5", "4.5", "1", "2", "3"}},
                    {"seven", {"1", "7", "2", "3", "4"}}}));
    // The ranges are set by hand so that each column fails for one reason only: wide ends at 250,
    // beyond the steppers, half does not have whole numbers, and seven has no upper end. Only six
    // has a range that can be shown.
    state->dataset.edit([](ImportedDataset& data) {
        zentra::testing::variableNamed(data, "six").scaleRange = zentra::ScaleRange{1.0, 6.0};
        zentra::testing::variableNamed(data, "wide").scaleRange = zentra::ScaleRange{0.0, 250.0};
        zentra::testing::variableNamed(data, "half").scaleRange = zentra::ScaleRange{0.5, 4.5};
        zentra::testing::variableNamed(data, "seven").scaleRange = zentra::ScaleRange{1.0, std::nullopt};
    });
    const auto bounds = [&] { return std::pair{state->rcReverseMin(), state->rcReverseMax()}; };
    state->rcSource.set({});
    state->rcSeed();  // the first numeric variable, with its bounds
    EXPECT_EQ(state->rcSource(), QStringLiteral("six"));
    EXPECT_EQ(bounds(), (std::pair{1.0, 6.0}));
    // The bounds 1 and 6 came from six. Each of these sources is accepted as the choice but leaves
    // those bounds in place, so the loop sees the same pair every time.
    for (const char* kept : {"wide", "half", "seven"}) {
        state->setRcSource(QString::fromLatin1(kept));
        EXPECT_EQ(state->rcSource(), QString::fromLatin1(kept));
        EXPECT_EQ(bounds(), (std::pair{1.0, 6.0})) << kept;
    }
    // Bounds set by hand stay while the source is chosen again.
    state->setRcSource(QStringLiteral("six"));
    // The maximum is lowered by hand while six is already the source. Choosing six again must not
    // bring its range of 1 to 6 back over that edit.
    state->rcReverseMax.set(5.0);
    state->setRcSource(QStringLiteral("six"));
    EXPECT_EQ(bounds(), (std::pair{1.0, 5.0}));
    // With the bounds set to 1-5, the 6 becomes missing, and the outcome says so.
    state->rcMode.set(QStringLiteral("reverse"));
    state->rcName.set(QStringLiteral("sixR"));
    EXPECT_EQ(state->runRecode().message,
              QStringLiteral("sixR was added (reverse code of six on 1-5). 1 value outside 1-5 became missing."));
    // A name that is no numeric variable is taken as it is, the bounds untouched.
    state->setRcSource(QStringLiteral("Gone"));
    EXPECT_EQ(state->rcSource(), QStringLiteral("Gone"));
    EXPECT_EQ(bounds(), (std::pair{1.0, 5.0}));
}

// Replacing in place keeps the position, the id and the kind of the column and changes only its
// cells. The reverse code on 1 to 5 turns 5, 4, missing, 2, 1, 4 into 1, 2, missing, 4, 5, 2,
// since each answer x becomes 6 - x.
TEST_F(DataOps, RecodeInPlaceKeepsTheColumnAndUndoRestoresIt) {
    const auto before = state->dataset();
    // The item kind is set first because a recode into a new column would give the outcome kind.
    // Finding the item kind afterwards shows that the replacement kept the variable's own role.
    state->assignVariable(zentra::testing::idOf(state->dataset(), "q2"), VariableKind::psychometricItem);
    state->rcSource.set(QStringLiteral("q2"));
    state->rcMode.set(QStringLiteral("reverse"));
    state->rcReplace.set(true);
    const auto result = state->runRecode();
    EXPECT_EQ(result.message, QStringLiteral("q2 was replaced in place (reverse code of q2 on 1-5)."));
    EXPECT_EQ(state->dataset().headers, before.headers);
    EXPECT_EQ(dataOpsColumn(*state, "q2"), (std::vector<std::string>{"1", "2", "", "4", "5", "2"}));
    EXPECT_EQ(variable("q2").assignedType, VariableKind::psychometricItem);
    EXPECT_EQ(variable("q2").id, zentra::testing::idOf(before, "q2"));
    EXPECT_EQ(variable("q2").warnings.back(), "Replaced by reverse code of q2 on 1-5.");
    EXPECT_EQ(state->dataChangeUndoLabel(), QStringLiteral("in-place change to q2"));
    // There must still be one summary for each header: a replacement that appended a summary
    // instead of updating the old one would leave the report longer than the table.
    EXPECT_EQ(state->dataset().importMetadata.columnSummaries.size(), before.headers.size());
    expectRoundTrip("recode in place");

    // Undo brings the cells back, removes the log line of the recode and adds one that says what
    // was reverted. The log therefore describes the data as they stand now, not every step that
    // was tried.
    EXPECT_EQ(state->undoLastDataChange().outcome, DataOpOutcome::reverted);
    EXPECT_EQ(state->rcOutcome(), DataOpOutcome::reverted);
    EXPECT_EQ(dataOpsColumn(*state, "q2"), (std::vector<std::string>{"5", "4", "", "2", "1", "4"}));
    EXPECT_FALSE(log().join(u'|').contains(QStringLiteral("Recoded q2")));
    EXPECT_EQ(log().back(), QStringLiteral("Reverted the in-place change to q2."));
}

TEST_F(DataOps, RenameAndDeleteMessages) {
    struct Case {
        const char* what;
        bool rename;
        const char* from;
        const char* to;
        DataOpOutcome outcome;
        const char* message;
    } cases[] = {
        {"unknown name", true, "Gone", "New", DataOpOutcome::refused, "Choose a variable to rename."},
        {"blank new name", true, "Age", " \n", DataOpOutcome::refused, "Enter the new name first."},
        {"same name", true, "Age", " Age ", DataOpOutcome::nothingToDo, "Age already has that name."},
        {"taken name", true, "Age", "q1", DataOpOutcome::refused, "A variable named q1 already exists. Choose a different name."},
        {"unknown delete", false, "Gone", "", DataOpOutcome::refused, "Choose a variable to delete."},
        {"rename", true, "Age", " Age2 ", DataOpOutcome::applied, "Age is now Age2. Every list and analysis uses the new name."},
        {"case differs", true, "Age2", "age2", DataOpOutcome::applied, "Age2 is now age2. Every list and analysis uses the new name."},
        {"delete", false, "q3", "", DataOpOutcome::applied, "q3 was removed from the working dataset. The imported file is unchanged."},
    };
    // These cases run in order on one dataset and depend on each other: the change from Age2 to
    // age2 needs the rename before it. That case also shows that a name differing only in case is
    // not treated as taken by the variable itself. Names are trimmed first, so " Age " is the same
    // name and nothing is done.
    for (const auto& c : cases) {
        const auto before = state->dataset();
        const auto logBefore = log();
        const auto result = c.rename ? state->renameVariable(QString::fromUtf8(c.from), QString::fromUtf8(c.to))
                                     : state->deleteVariable(QString::fromUtf8(c.from));
        EXPECT_EQ(result, (DataOpResult{c.outcome, c.message})) << c.what;
        EXPECT_EQ(state->dvMessage(), QString::fromUtf8(c.message)) << c.what;
        EXPECT_EQ(state->dvOutcome(), c.outcome) << c.what;
        // A refusal and a nothing-to-do result must both leave the data and the log alone; they
        // differ only in the outcome and the message.
        if (c.outcome != DataOpOutcome::applied) expectUnchanged(before, logBefore);
    }
    EXPECT_EQ(log().mid(1), (QStringList{"Renamed Age to Age2.", "Renamed Age2 to age2.", "Deleted variable q3."}));
    EXPECT_EQ(state->dataset().headers,
              (std::vector<std::string>{"ID", "age2", "q1", "q2", "Comment", "Group"}));
    expectRoundTrip("rename and delete");

    // The last column cannot go, whatever the name.
    load(datasetOf({{"only", {"1", "2"}}}));
    // The name given here does not exist, yet the answer is about the last variable, so the check
    // on the number of columns comes before the lookup of the name.
    EXPECT_EQ(state->deleteVariable(QStringLiteral("wrong")).message,
              QStringLiteral("The dataset needs at least one variable, so the last one cannot be deleted."));
}

TEST_F(DataOps, RenameCarriesTheNameThroughTheWindow) {
    // q2 is put into name sets, single choices, another screen's outcome and the rename card
    // itself before the rename. These fields hold plain names rather than ids, so any that was not
    // rewritten would point at a variable that no longer exists.
    state->reverseCodedItemNames.set({"q2"});
    state->unreliableItemNames.set({"q2", "q1"});
    state->cvSources.set({"q2", "q1"});
    state->cvVarA.set(QStringLiteral("q2"));
    state->rcSource.set(QStringLiteral("q2"));
    state->clVar.set(QStringLiteral("q2"));
    state->svWeight.set(QStringLiteral("q2"));
    state->regOutcome.set(QStringLiteral("q2"));
    state->dvName.set(QStringLiteral("q2"));
    state->dvNewName.set(QStringLiteral("q2r"));
    state->renameVariable(QStringLiteral("q2"), QStringLiteral("q2r"));
    EXPECT_EQ(state->reverseCodedItemNames(), (QSet<QString>{"q2r"}));
    EXPECT_EQ(state->unreliableItemNames(), (QSet<QString>{"q2r", "q1"}));
    EXPECT_EQ(state->cvSources(), (QSet<QString>{"q2r", "q1"}));
    EXPECT_EQ(state->cvVarA(), QStringLiteral("q2r"));
    EXPECT_EQ(state->rcSource(), QStringLiteral("q2r"));
    EXPECT_EQ(state->clVar(), QStringLiteral("q2r"));
    EXPECT_EQ(state->svWeight(), QStringLiteral("q2r"));
    EXPECT_EQ(state->regOutcome(), QStringLiteral("q2r"));  // every screen follows, not only the cards
    EXPECT_EQ(state->dvName(), QStringLiteral("q2r"));
    // The field for the new name is emptied after success, while the card's own choice moves on to
    // the renamed variable.
    EXPECT_EQ(state->dvNewName(), QString());
    // Index 3 is the column after ID, Age and q1. The summaries in the import report carry their
    // own copy of the header, which has to follow the rename as well.
    EXPECT_EQ(state->dataset().importMetadata.columnSummaries[3].header, "q2r");
    EXPECT_TRUE(state->classification(QStringLiteral("q2r")).has_value());

    state->deleteVariable(QStringLiteral("q2r"));
    EXPECT_EQ(state->reverseCodedItemNames(), QSet<QString>{});
    EXPECT_EQ(state->rcSource(), QString());
    EXPECT_EQ(state->svWeight(), QString());  // no screen keeps a variable that is gone
    EXPECT_EQ(state->dvName(), QString());
}

// Every variable choice of every screen's record, one at a time: a rename carries it to the new
// name (and its undo back to the old one) and a deletion takes the old name out of it. Each field is set alone, so the seeding
// that follows the change meets no other choice that would compete with it.
TEST_F(DataOps, RenameAndDeleteReachEveryVariableChoiceOfEveryScreen) {
    // A field is identified by its record's name and its position in forEachVariable, not by a
    // pointer, because every check below uses a new window and has to find the same field there.
    // This relies on the order of visiting being the same in each window.
    struct Choice {
        std::string record;
        int index = 0;
    };
    std::vector<Choice> choices;
    state->forEachChoiceRecord([&](const auto& record) {
        int count = 0;
        record().forEachVariable([&](const auto&) { ++count; });
        for (int k = 0; k < count; ++k) choices.push_back({record.name(), k});
    });
    // Guards against an empty pass: if the visiting functions reached few or no fields, the loops
    // below would check almost nothing and still succeed.
    ASSERT_GT(choices.size(), 60u);

    // A choice is either one name or a set of names, and the type of the field decides at compile
    // time which form is written. A set gets q2 as its only member, so that joining its members
    // later gives plain "q2".
    const auto choose = [](auto& field) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field)>, QString>) field = QStringLiteral("q2");
        else field = QSet<QString>{QStringLiteral("q2")};
    };
    // Writes the chosen field with `write`, or reads it with `read` (the field's text, or its
    // set's members joined by commas).
    const auto visit = [](StudioState& window, const Choice& choice, const auto& write, QString* read) {
        // A null read pointer means write. The record's value is copied, the one field is changed
        // in the copy and the whole value is set again, while a read only copies the text out. The
        // counter goes up for every field visited, so exactly one field matches the index.
        window.forEachChoiceRecord([&](auto& record) {
            if (record.name() != choice.record) return;
            auto values = record();
            int k = 0;
            values.forEachVariable([&](auto& field) {
                if (k++ != choice.index) return;
                if (read) {
                    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field)>, QString>) *read = field;
                    else *read = QStringList(field.values()).join(u',');
                } else {
                    write(field);
                }
            });
            if (!read) record.set(values);
        });
    };
    for (const bool rename : {true, false}) {
        for (const auto& choice : choices) {
            const std::string what = choice.record + " #" + std::to_string(choice.index) + (rename ? " rename" : " delete");
            // A new window is made for each field and each operation, so neither an earlier choice
            // nor an earlier undo snapshot can influence the result.
            StudioState window(fakes.services());
            window.adoptDataset(dataOpsStudy(), QStringLiteral("Imported study.csv."), StudioScreen::dataPrep, false);
            visit(window, choice, choose, nullptr);
            QString before;
            visit(window, choice, choose, &before);
            // Confirms that the choice was really stored. Without this, a field that dropped the
            // value at once would pass the deletion check below without testing anything.
            ASSERT_EQ(before, QStringLiteral("q2")) << what;
            const auto result = rename ? window.renameVariable(QStringLiteral("q2"), QStringLiteral("q2r"))
                                       : window.deleteVariable(QStringLiteral("q2"));
            ASSERT_EQ(result.outcome, DataOpOutcome::applied) << what;
            QString after;
            visit(window, choice, choose, &after);
            // After a rename the field must hold exactly the new name. After a deletion only the
            // absence of q2 is required, because seeding may already have put another variable in
            // its place.
            if (rename) EXPECT_EQ(after, QStringLiteral("q2r")) << what;
            else EXPECT_FALSE(after.split(u',').contains(QStringLiteral("q2"))) << what;
            if (!rename) continue;
            // Undoing the rename gives the variable its name back, and the choice follows it.
            ASSERT_EQ(window.undoLastDataChange().outcome, DataOpOutcome::reverted) << what;
            QString undone;
            visit(window, choice, choose, &undone);
            EXPECT_EQ(undone, QStringLiteral("q2")) << what << " undone";
        }
    }
}

TEST_F(DataOps, DeletingKeepsTheReadinessReportTrue) {
    load(datasetOf({{"a", {"1", "NA", "3"}}, {"b", {"x", "", "z"}}, {"c", {"", "", "7"}}}));
    // The second row is cut to one cell, so the table has rows of different lengths. The metadata
    // are refreshed after the rows are replaced so that the report matches these rows before the
    // deletion is tested.
    state->dataset.edit([](ImportedDataset& data) {
        data.setRows({{"1", "x", ""}, {"NA"}, {"3", "z", "7"}});
        zentra::DatasetGridEditor::refreshMetadata(data);
    });
    state->deleteVariable(QStringLiteral("b"));
    const auto& data = state->dataset();
    // Deleting the middle column takes the second cell from the full rows and leaves the one-cell
    // row as it is; it is neither padded nor shortened.
    EXPECT_EQ(data.rowLists(), (std::vector<std::vector<std::string>>{{"1", ""}, {"NA"}, {"3", "7"}}));
    const auto& report = data.importMetadata;
    EXPECT_EQ(report.columnCount, 2);
    // The total is rows times columns, 3 × 2 = 6, although only five cells are stored: the cell
    // missing from the short row counts. The column index is renumbered as well and starts at 1,
    // so c moves to 2.
    EXPECT_EQ(report.totalCellCount, 6);
    ASSERT_EQ(report.columnSummaries.size(), 2u);
    EXPECT_EQ(report.columnSummaries[1].header, "c");
    EXPECT_EQ(report.columnSummaries[1].columnIndex, 2);
    EXPECT_EQ(report.missingCellCount, report.columnSummaries[0].missingCount + report.columnSummaries[1].missingCount);

    // After an append the report equals one built from scratch.
    state->clVar.set(QStringLiteral("a"));
    state->clUpper.set(QStringLiteral("2"));
    state->clApplyClampToMissing();
    // The report kept up to date by the append is compared with one computed from the same data.
    // Nine cells are three rows by three columns, again including those the short row does not
    // store.
    auto rebuilt = state->dataset();
    zentra::DatasetGridEditor::refreshMetadata(rebuilt);
    EXPECT_EQ(state->dataset().importMetadata.columnSummaries, rebuilt.importMetadata.columnSummaries);
    EXPECT_EQ(state->dataset().importMetadata.missingCellCount, rebuilt.importMetadata.missingCellCount);
    EXPECT_EQ(state->dataset().importMetadata.totalCellCount, 9);
}

// The recode comes after the rename and takes over the single undo snapshot, so undoing returns to
// the state after the rename. The new name must survive in the header and in the set of
// reverse-coded items alike.
TEST_F(DataOps, UndoAfterRenameThenRecodeRevertsOnlyTheRecode) {
    state->reverseCodedItemNames.set({"q3"});
    state->renameVariable(QStringLiteral("q3"), QStringLiteral("q3r"));
    state->rcSource.set(QStringLiteral("q2"));
    state->rcMode.set(QStringLiteral("reverse"));
    state->rcReplace.set(true);
    state->runRecode();
    state->undoLastDataChange();
    EXPECT_EQ(dataOpsColumn(*state, "q2"), (std::vector<std::string>{"5", "4", "", "2", "1", "4"}));
    EXPECT_EQ(state->dataset().headers[4], "q3r");  // the rename stays
    EXPECT_EQ(state->reverseCodedItemNames(), (QSet<QString>{"q3r"}));
    EXPECT_EQ(log().mid(1), (QStringList{"Renamed q3 to q3r.", "Reverted the in-place change to q2."}));
    EXPECT_EQ(state->rcMessage(), QStringLiteral("Reverted the in-place change to q2."));
    // Each card keeps its own message: the undo reports on the recode card, and the rename card
    // still shows the result of the rename.
    EXPECT_EQ(state->dvMessage(), QStringLiteral("q3 is now q3r. Every list and analysis uses the new name."));
    EXPECT_FALSE(state->dataChangeUndoFlags.has_value());
    // A second undo has nothing to do and writes nothing.
    const auto logSize = log().size();
    // The first undo used up the snapshot. The second must neither reach further back to the
    // rename nor add a line to the log.
    EXPECT_EQ(state->undoLastDataChange().outcome, DataOpOutcome::nothingToDo);
    EXPECT_EQ(log().size(), logSize);
    expectRoundTrip("undo");
}

TEST_F(DataOps, UndoOfADeleteBringsBackTheColumnItemSetsAndMessage) {
    const auto before = state->dataset();
    state->reverseCodedItemNames.set({"q2"});
    state->unreliableItemNames.set({"q2"});
    state->deleteVariable(QStringLiteral("q2"));
    EXPECT_EQ(state->reverseCodedItemNames(), QSet<QString>{});
    const auto result = state->undoLastDataChange();
    EXPECT_EQ(result, (DataOpResult{DataOpOutcome::reverted, "Reverted the deletion of q2."}));
    // The whole dataset is compared with the copy from before the deletion, so cells, position,
    // ids and report must all be back. The item sets are checked separately because they are kept
    // in the state, outside the dataset.
    EXPECT_EQ(state->dataset(), before);
    EXPECT_EQ(state->dataset().headers[3], "q2");
    EXPECT_EQ(state->reverseCodedItemNames(), (QSet<QString>{"q2"}));
    EXPECT_EQ(state->unreliableItemNames(), (QSet<QString>{"q2"}));
    EXPECT_EQ(state->dvMessage(), QStringLiteral("Reverted the deletion of q2."));
    EXPECT_EQ(state->dvOutcome(), DataOpOutcome::reverted);
    EXPECT_EQ(state->dvChange(), std::nullopt);
    // The line about the deletion is gone and only the one about reverting it remains.
    EXPECT_EQ(log().mid(1), QStringList{"Reverted the deletion of q2."});
    EXPECT_TRUE(state->classification(QStringLiteral("q2")).has_value());
}

TEST_F(DataOps, UndoNeverRevertsLaterWork) {
    // A rename, then a cleaned copy: the copy takes the snapshot, so Undo removes the copy (and
    // its log line) and keeps the rename.
    state->renameVariable(QStringLiteral("Age"), QStringLiteral("Years"));
    state->clVar.set(QStringLiteral("Years"));
    state->clLower.set(QStringLiteral("1"));
    state->clApplyClampToMissing();
    // A role chosen after the change is later work too: Undo keeps it.
    state->assignVariable(zentra::testing::idOf(state->dataset(), "q1"), VariableKind::outcome);
    state->undoLastDataChange();
    EXPECT_EQ(state->dataset().headers[1], "Years");
    EXPECT_FALSE(state->dataset().columnIndex("Years Cleaned").has_value());
    EXPECT_EQ(variable("q1").assignedType, VariableKind::outcome);
    EXPECT_EQ(log().mid(1), (QStringList{"Renamed Age to Years.", "Reverted the creation of Years Cleaned."}));

    // Every derived variable can be undone on its own. An undo of a rename takes the card's
    // choice back to the variable's name with it; a stale name is refused rather than recreated.
    state->undoLastDataChange();
    // The undo just before this finds no snapshot, as the cleaned copy replaced the one from the
    // rename and has itself been undone. The column therefore stays Years instead of going back to
    // Age.
    EXPECT_EQ(state->dataset().headers[1], "Years");
    state->renameVariable(QStringLiteral("Years"), QStringLiteral("Age"));
    EXPECT_EQ(state->clVar(), QStringLiteral("Age"));
    state->undoLastDataChange();
    EXPECT_EQ(state->clVar(), QStringLiteral("Years"));
    // Age is the name that the undo has just taken away again, so this stands for a choice left
    // behind by an older state of the data.
    state->clVar.set(QStringLiteral("Age"));
    EXPECT_EQ(state->clApplyClampToMissing().outcome, DataOpOutcome::refused);

    // Grid edits that take no snapshot forget the older one.
    state->createBlankDataset(QStringLiteral("Grid"), 3, 3);
    state->setDatasetColumnCount(2);
    state->deleteDatasetColumn(0, false);
    // A snapshot that outlived these grid edits would put back a table from before them, so it
    // must be gone, not merely unused.
    EXPECT_FALSE(state->dataChangeUndo().has_value());
}

TEST_F(DataOps, BannersFollowTheOutcomeNotTheWords) {
    // The variable names contain words that also occur in messages about removing and renaming. A
    // banner or an undo route chosen by searching the text would be misled by them, while one that
    // uses the recorded outcome and change is not.
    load(datasetOf({{"padded", {"1", "2", "3"}}, {"removed items", {"4", "5", "6"}}, {"rename of x", {"1", "1", "2"}}}));
    // A refusal that names "removed items" is still a refusal.
    EXPECT_EQ(state->renameVariable(QStringLiteral("padded"), QStringLiteral("removed items")).outcome, DataOpOutcome::refused);
    EXPECT_EQ(state->dvOutcome(), DataOpOutcome::refused);
    EXPECT_EQ(state->deleteVariable(QStringLiteral("padded")).outcome, DataOpOutcome::applied);
    EXPECT_EQ(state->deleteVariable(QStringLiteral("removed items")).outcome, DataOpOutcome::applied);
    EXPECT_EQ(state->dvOutcome(), DataOpOutcome::applied);

    // The undo of a recode of a variable named "rename of x" speaks through the recode card only.
    state->dvMessage.set(QStringLiteral("untouched"));
    state->rcSource.set(QStringLiteral("rename of x"));
    state->rcValueRules.set({{.sources = {1}, .output = 0}});
    state->rcReplace.set(true);
    state->runRecode();
    state->undoLastDataChange();
    EXPECT_EQ(state->rcMessage(), QStringLiteral("Reverted the in-place change to rename of x."));
    EXPECT_EQ(state->dvMessage(), QStringLiteral("untouched"));
}

TEST_F(DataOps, ScaleScoreFromTheReliabilityItems) {
    // The score uses whatever is flagged for reliability, so the flags are set explicitly for the
    // three items and cleared for the others. They get a range of 1 to 5 as well, which reverse
    // coding needs further down.
    state->dataset.edit([](ImportedDataset& data) {
        for (auto& v : data.variables) {
            v.includeInReliability = v.name == "q1" || v.name == "q2" || v.name == "q3";
            if (v.includeInReliability) v.scaleRange = zentra::ScaleRange{1.0, 5.0};
        }
    });
    state->constructName.set(QStringLiteral("Wellbeing"));
    // A blank score name is replaced by the construct name followed by Mean Score. The field is
    // then filled with the name used, so the next creation finds it taken and adds a 2.
    state->scaleScoreVariableName.set(QStringLiteral("  "));
    state->reliabilityMissingDataRule.set(zentra::ReliabilityMissingDataRule::availableItemMean);
    state->minimumItemCompletion.set(0.5);
    const auto result = state->createScaleScoreVariable();
    EXPECT_EQ(result, (DataOpResult{DataOpOutcome::applied, "Wellbeing Mean Score was added as a new dependent-variable "
                                                            "score and is now available in Descriptives and ANOVA."}));
    EXPECT_EQ(variable("Wellbeing Mean Score").warnings.back(), "Computed mean score from 3 item variables: q1, q2, q3.");
    EXPECT_EQ(log().back(), QStringLiteral("Created Wellbeing Mean Score as mean score from reliability items q1, q2, q3."));
    EXPECT_EQ(variable("Wellbeing Mean Score").assignedType, VariableKind::outcome);
    EXPECT_EQ(state->selectedANOVAOutcomeName(), QStringLiteral("Wellbeing Mean Score"));
    // Means of the answered items, at least half of them: row 3 has one of three.
    EXPECT_EQ(dataOpsColumn(*state, "Wellbeing Mean Score"),
              (std::vector<std::string>{"2.6666666666666665", "3", "", "3.3333333333333335", "3.6666666666666665", "3"}));
    expectRoundTrip("scale score");

    state->createScaleScoreVariable();
    EXPECT_EQ(state->scaleScoreVariableName(), QStringLiteral("Wellbeing Mean Score 2"));

    // Reverse-coded q2 is reflected within its scale range 1-5.
    state->setReverseCoded(true, QStringLiteral("q2"));
    state->scaleScoreVariableName.set(QStringLiteral("Reflected"));
    state->createScaleScoreVariable();
    EXPECT_EQ(dataOpsColumn(*state, "Reflected")[0], "1.3333333333333333");  // (1 + 1 + 2) / 3

    // Without a scale range it cannot be reflected: refused, nothing scored unreflected.
    state->dataset.edit([](ImportedDataset& data) { zentra::testing::variableNamed(data, "q2").scaleRange.reset(); });
    auto before = state->dataset();
    auto logBefore = log();
    const auto refused = state->createScaleScoreVariable();
    EXPECT_EQ(refused.outcome, DataOpOutcome::refused);
    EXPECT_EQ(refused.message, QStringLiteral("Reverse-coded item q2 has no scale range, so it cannot be reflected. Give it a "
                                              "scale range or clear its reverse coding, then create the score again."));
    expectUnchanged(before, logBefore);

    state->dataset.edit([](ImportedDataset& data) {
        // Leaves one item flagged, one short of the two a scale score needs.
        for (auto& v : data.variables) v.includeInReliability = v.name == "q1";
    });
    before = state->dataset();
    logBefore = log();
    EXPECT_EQ(state->createScaleScoreVariable().message,
              QStringLiteral("Select at least two item variables before creating a score variable."));
    EXPECT_EQ(state->scaleScoreCreationOutcome(), DataOpOutcome::refused);
    expectUnchanged(before, logBefore);
}

TEST_F(DataOps, ComputedScoreCard) {
    using zentra::ComputedVariableMethod;
    const auto id = [&](const char* name) { return zentra::testing::idOf(state->dataset(), name); };
    // One source is too few for a sum but enough for a count of valid answers, so the minimum
    // number of sources depends on the method. The count is also given the status kind instead of
    // outcome.
    state->setComputedSourceIncluded(true, id("q1"));
    state->computedVariableMethod.set(ComputedVariableMethod::sum);
    EXPECT_EQ(state->createComputedVariable().message,
              QStringLiteral("Select at least two numeric variables before creating a score variable."));
    state->computedVariableMethod.set(ComputedVariableMethod::validCount);
    state->computedVariableName.set(QStringLiteral("Answered"));
    EXPECT_EQ(state->createComputedVariable().message, QStringLiteral("Answered was added and is available for Descriptives."));
    EXPECT_EQ(variable("Answered").assignedType, VariableKind::status);
    EXPECT_EQ(log().back(), QStringLiteral("Created Answered as valid response count from q1 using valid-response count."));

    state->setComputedSourceIncluded(true, id("q2"));
    state->setComputedSourceIncluded(true, id("q3"));
    state->computedVariableMethod.set(ComputedVariableMethod::mean);
    // In binary floating point 0.57 * 100 is slightly less than 57, so cutting off the decimals
    // would log 56%. The expected log line requires rounding. Two of three answers pass this limit
    // and one of three does not.
    state->computedVariableMinimumCompletion.set(0.57);
    state->computedVariableName.set(QString());
    const auto result = state->createComputedVariable();
    EXPECT_EQ(result.message, QStringLiteral("Computed Variable was added and is available for Descriptives and ANOVA outcomes."));
    EXPECT_EQ(log().back(), QStringLiteral("Created Computed Variable as mean score from q1, q2, q3 using 57% minimum completion."));
    EXPECT_EQ(dataOpsColumn(*state, "Computed Variable")[0], "2.6666666666666665");
    EXPECT_EQ(dataOpsColumn(*state, "Computed Variable")[2], "");  // one of three answered: below 57%
    EXPECT_EQ(state->dataChangeUndoLabel(), QStringLiteral("creation of Computed Variable"));
    expectRoundTrip("computed score");

    state->constructName.set(QStringLiteral("Grit"));
    state->computedVariableName.set(QStringLiteral("Total Test Score"));
    state->dataset.edit([](ImportedDataset& data) {
        for (auto& v : data.variables) v.includeInReliability = v.name == "q1" || v.name == "q2";
    });
    // The previous selection held q1, q2 and q3. Two items are reported, so the reliability items
    // replace the selection rather than being added to it, and the name is rebuilt from the
    // construct.
    state->useReliabilityItemsForComputedVariable();
    EXPECT_EQ(state->computedVariableName(), QStringLiteral("Grit Mean Score"));
    EXPECT_EQ(state->computedVariableMessage(), QStringLiteral("Selected 2 reliability item(s) for a computed score."));
}

TEST_F(DataOps, BinnedVariables) {
    load(datasetOf({{"Age", {"18", "20", "30", "40", ""}}, {"Same", {"3", "3", "3", "3", "3"}}}));
    state->selectedBinningVariableName.set(QStringLiteral("Age"));
    state->binningMethod.set(zentra::BinningMethod::equalWidth);
    // The values run from 18 to 40, so two equal bands are 22 / 2 = 11 wide and meet at 29. That
    // puts 18 and 20 in the first band and 30 and 40 in the second, and the missing age gets no
    // band.
    state->binningBinCount.set(2);
    state->binnedVariableName.set(QString());
    const auto result = state->createBinnedVariable();
    EXPECT_EQ(result.message, QStringLiteral("Age Group was added as an independent/grouping variable for Descriptives and ANOVA."));
    EXPECT_EQ(dataOpsColumn(*state, "Age Group"), (std::vector<std::string>{"18 to 29", "18 to 29", "29 to 40", "29 to 40", ""}));
    EXPECT_EQ(log().back(), QStringLiteral("Created Age Group by grouping Age into 2 equal-width groups."));
    EXPECT_EQ(variable("Age Group").assignedType, VariableKind::grouping);
    EXPECT_EQ(state->selectedANOVAGroupName(), QStringLiteral("Age Group"));
    expectRoundTrip("bands");

    // The name is emptied again so that the default is built from the source once more; as Age
    // Group already exists, a 2 is added. Four quantile bands over four different values hold one
    // value each, so every label starts and ends with the same number.
    state->binnedVariableName.set(QString());
    state->selectedBinningVariableName.set(QStringLiteral("Age"));
    state->binningMethod.set(zentra::BinningMethod::quantile);
    state->binningBinCount.set(4);
    state->createBinnedVariable();
    EXPECT_EQ(state->dataset().headers.back(), "Age Group 2");
    EXPECT_EQ(dataOpsColumn(*state, "Age Group 2"),
              (std::vector<std::string>{"Q1: 18 to 18", "Q2: 20 to 20", "Q3: 30 to 30", "Q4: 40 to 40", ""}));

    // A column with one repeated value cannot be divided into bands, and an unknown name has no
    // values to divide. Each gets its own message and adds no column.
    for (const auto& [name, message] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("Same"), QStringLiteral("Same needs at least two different numeric values before it can be grouped.")},
             {QStringLiteral("Gone"), QStringLiteral("Choose a numeric source variable before creating grouped bands.")}}) {
        state->selectedBinningVariableName.set(name);
        const auto before = state->dataset();
        const auto logBefore = log();
        EXPECT_EQ(state->createBinnedVariable(), (DataOpResult{DataOpOutcome::refused, message}));
        expectUnchanged(before, logBefore);
    }
}

TEST_F(DataOps, SeedsAndItemFlags) {
    load(datasetOf({{"Name", {"a", "b", "c"}}, {"Note", {"x", "y", "z"}}}));
    // Neither column is numeric, so there is nothing to offer and both choices must end up empty
    // instead of naming a text column.
    state->clSeed();
    state->rcSeed();
    EXPECT_EQ(state->clVar(), QString());
    EXPECT_EQ(state->rcSource(), QString());

    load(dataOpsStudy());
    state->clSeed();
    state->rcSeed();
    EXPECT_EQ(state->clVar(), QString::fromStdString(state->numericVariables().front().name));
    EXPECT_EQ(state->rcSource(), state->clVar());
    state->clVar.set(QStringLiteral("Gone"));
    state->clSeed();
    EXPECT_EQ(state->clVar(), QStringLiteral("Gone"));  // a choice is never replaced, only refused when used

    // Items switched out of reliability are flagged unreliable; nothing is ever removed. A
    // numeric variable left out that is no item (a background field, a score) is not flagged.
    state->unreliableItemNames.set({"Old"});
    // Three numeric variables are left out of reliability, but only q3 has an item kind, so it
    // alone may be flagged. Old is not in the dataset and still stays in the set, which shows that
    // flagging adds names and does not rebuild the set.
    state->dataset.edit([](ImportedDataset& data) {
        for (auto& v : data.variables) {
            v.includeInReliability = v.name != "q3" && v.name != "Age" && v.name != "q1";
            if (v.name == "q3") v.assignedType = VariableKind::psychometricItem;
            if (v.name == "Age") v.assignedType = VariableKind::demographicBackground;
            if (v.name == "q1") v.assignedType = VariableKind::outcome;
        }
    });
    EXPECT_EQ(state->removedScaleItemNames(), QStringList{QStringLiteral("q3")});
    state->flagExcludedItemsAsUnreliable();
    EXPECT_EQ(state->unreliableItemNames(), (QSet<QString>{QStringLiteral("q3"), QStringLiteral("Old")}));

    // Likely items: an item kind whatever its spread, or a full scale range with at most 12 values.
    std::vector<std::string> wide;
    // Thirteen different values is one more than the limit of 12, so rubric and wide both exceed
    // it. Rubric is still selected through its item kind, and wide is not, in spite of its scale
    // range.
    for (int i = 1; i <= 13; ++i) wide.push_back(std::to_string(i));
    load(datasetOf({{"rubric", wide}, {"wide", wide}, {"five", repeatCycleForLikert()}}));
    state->dataset.edit([](ImportedDataset& data) {
        auto& rubric = zentra::testing::variableNamed(data, "rubric");
        rubric.inferredType = rubric.assignedType = VariableKind::rubricItem;
        zentra::testing::variableNamed(data, "wide").scaleRange = zentra::ScaleRange{1.0, 5.0};
        auto& five = zentra::testing::variableNamed(data, "five");
        // Five is marked as an outcome so that its kind cannot be the reason for selecting it; it
        // has to qualify through its full range of 1 to 5 and its five different values. The
        // inferred and the assigned kind are both set, leaving no item kind in either.
        five.inferredType = five.assignedType = VariableKind::outcome;
        five.scaleRange = zentra::ScaleRange{1.0, 5.0};
    });
    state->selectLikertCandidatesForComputedVariable();
    EXPECT_EQ(state->selectedComputedVariableIDs(),
              (std::set<zentra::Uuid>{zentra::testing::idOf(state->dataset(), "rubric"),
                                      zentra::testing::idOf(state->dataset(), "five")}));
    EXPECT_EQ(state->computedVariableMessage(),
              QStringLiteral("Selected 2 likely item variable(s). Review the list before creating a score."));
}
