// The prepare-data screen's presenter over a real window state: what each card shows after the
// state's operations ran, the recode card's row conversion, and the history.

#include "app/state/screens/prepare_data_presenter.h"
#include "app/state/studio_state.h"

#include "core/prep/data_transforms.h"
#include "project_test_support.h"
#include "line_text_printer.h"
#include "state_test_support.h"

#include <gtest/gtest.h>

namespace zentra::prepare_data_presenter_test {
namespace {

namespace PDP = PrepareDataPresenter;
using testing::datasetOf;

// Six rows with four numeric columns, age, q1, q2 and flat, between two text ones. The tests lean
// on details here: age runs from 18 to 67, q1 covers the whole 1 to 5 scale, q2 and flat have one
// blank each, and flat holds a single distinct value so that it cannot be grouped.
ImportedDataset prepStudy() {
    return datasetOf({{"ID", {"p1", "p2", "p3", "p4", "p5", "p6"}},
                      {"age", {"18", "25", "31", "44", "52", "67"}},
                      {"q1", {"1", "2", "3", "4", "5", "2"}},
                      {"q2", {"5", "4", "", "2", "1", "4"}},
                      {"flat", {"3", "3", "3", "3", "", "3"}},
                      {"Comment", {"fine", "ok", "long", "", "no", "yes"}}},
                     "Study");
}

// The state is built from the services of fakes, so fakes must stay declared before it: members
// are built in this order and destroyed in reverse, which makes the state go first.
struct PrepPresenter : ::testing::Test {
    testing::FakeServices fakes;
    std::unique_ptr<StudioState> state = std::make_unique<StudioState>(fakes.services());

    void SetUp() override { load(prepStudy()); }
    // Can be called again in the middle of a test to swap the dataset under the same state object,
    // as several tests below do.
    void load(const ImportedDataset& data) {
        state->adoptDataset(data, QStringLiteral("Imported study.csv."), StudioScreen::dataPrep, false);
    }
};

// Each card model is a value built from the state at the moment of the call. It does not follow
// later changes, so the test asks for a new one after every operation it checks.
TEST_F(PrepPresenter, ComputeNamesVerdictsAndUndo) {
    state->cvSeed();
    // Seeding ticks age and q1, the first two numeric variables, and not all four.
    EXPECT_EQ(state->cvSources(), (QSet<QString>{"age", "q1"}));
    auto model = PDP::computeCard(*state);
    EXPECT_FALSE(model.empty);
    EXPECT_EQ(model.numericNames, (QStringList{"age", "q1", "q2", "flat"}));
    EXPECT_EQ(model.completionText, QStringLiteral("0%"));
    EXPECT_FALSE(model.verdict);
    EXPECT_FALSE(model.undoText);

    // Each press without editing the name makes the used name unique in turn.
    state->cvSources.set({"q1", "q2"});
    // A run writes the name it used back into cvName, and the next run starts from that. The
    // second press finds Computed taken and gets Computed 2; the third finds Computed 2 taken and
    // adds a suffix to that whole name, hence Computed 2 2 and not Computed 3.
    for (const QString& expected : {QStringLiteral("Computed"), QStringLiteral("Computed 2"), QStringLiteral("Computed 2 2")}) {
        state->runCompute();
        EXPECT_EQ(state->cvName(), expected);
        model = PDP::computeCard(*state);
        ASSERT_TRUE(model.verdict);
        EXPECT_EQ(*model.verdict, (LineText{"checkmark.seal", "Variable created",
                                            expected + QStringLiteral(" was added (Mean of q1, q2)."), LineTint::brand}));
        EXPECT_EQ(model.undoText, QStringLiteral("Undo the creation of ") + expected);
    }

    // With no source ticked the run is refused, and the orange verdict replaces the success
    // message of the last press.
    state->cvSources.set({});
    state->runCompute();
    model = PDP::computeCard(*state);
    EXPECT_EQ(*model.verdict, (LineText{"exclamationmark.triangle", "Not created", "Select at least one source variable.",
                                        LineTint::orange}));
    // In pair mode the missing second variable is what gets reported, although the source set is
    // still empty from the step above: the kind decides which inputs are checked.
    state->cvKind.set(QStringLiteral("pair"));
    state->cvVarB.set({});
    state->runCompute();
    EXPECT_TRUE(PDP::computeCard(*state).pair);
    EXPECT_EQ(PDP::computeCard(*state).verdict->detail, QStringLiteral("Pick two variables to combine."));

    // A rename's snapshot is not this card's: its undo button hides.
    state->renameVariable(QStringLiteral("age"), QStringLiteral("age_years"));
    EXPECT_FALSE(PDP::computeCard(*state).undoText);

    EXPECT_EQ(PDP::completionPercent(0.8), QStringLiteral("80%"));
    EXPECT_EQ(PDP::completionPercent(0.35), QStringLiteral("35%"));
    // The share is cut down and not rounded: 0.999 is 99.9 percent and shows as 99%, so a
    // threshold just short of complete does not read as 100%.
    EXPECT_EQ(PDP::completionPercent(0.999), QStringLiteral("99%"));
}

// Follows one selection through the manage card: dvName holds the chosen variable and dvNewName
// the typed name, and the state's operations update the selection that the card then shows.
TEST_F(PrepPresenter, RenameDeleteBannersAndUndo) {
    auto model = PDP::manageCard(*state);
    // The placeholder takes index 0, so a variable's index is its column position plus one. The
    // column age is second in the dataset and therefore sits at index 2 below.
    EXPECT_EQ(model.options, (QStringList{"Choose a variable", "ID", "age", "q1", "q2", "flat", "Comment"}));
    EXPECT_EQ(model.currentIndex, 0);
    EXPECT_FALSE(model.renameEnabled);
    EXPECT_FALSE(model.deleteEnabled);
    EXPECT_FALSE(model.banner);

    state->dvName.set(QStringLiteral("age"));
    state->dvNewName.set(QStringLiteral(" \t "));
    model = PDP::manageCard(*state);
    EXPECT_EQ(model.currentIndex, 2);
    EXPECT_FALSE(model.renameEnabled);  // blanks only
    // Deleting needs only a chosen variable, so a blank new name blocks the rename button alone.
    EXPECT_TRUE(model.deleteEnabled);

    state->dvNewName.set(QStringLiteral("age_years"));
    EXPECT_TRUE(PDP::manageCard(*state).renameEnabled);
    state->renameVariable(state->dvName(), state->dvNewName());
    model = PDP::manageCard(*state);
    EXPECT_EQ(*model.banner, (LineText{"checkmark.seal", "Variable renamed",
                                       "age is now age_years. Every list and analysis uses the new name.", LineTint::brand}));
    // The selection follows the rename. Reading the option at the current index proves that both
    // the list and the chosen name moved to age_years.
    EXPECT_EQ(model.options.at(model.currentIndex), QStringLiteral("age_years"));
    EXPECT_EQ(state->transformationLog().back(), QStringLiteral("Renamed age to age_years."));
    EXPECT_EQ(model.undoText, QStringLiteral("Undo the rename of age to age_years"));

    // A name already in use is refused, not made unique with a suffix as the compute card does.
    state->renameVariable(QStringLiteral("q1"), QStringLiteral("q2"));
    EXPECT_EQ(*PDP::manageCard(*state).banner,
              (LineText{"exclamationmark.triangle", "Nothing changed",
                        "A variable named q2 already exists. Choose a different name.", LineTint::orange}));

    // The card passes the state's own fields, which the operations rewrite as they go.
    state->dvName.set(QStringLiteral("flat"));
    state->deleteVariable(state->dvName());
    model = PDP::manageCard(*state);
    EXPECT_EQ(*model.banner, (LineText{"checkmark.seal", "Variable deleted",
                                       "flat was removed from the working dataset. The imported file is unchanged.",
                                       LineTint::brand}));
    EXPECT_EQ(state->transformationLog().back(), QStringLiteral("Deleted variable flat."));
    // The deleted name is no longer among the options, so the selection goes back to the
    // placeholder.
    EXPECT_EQ(model.currentIndex, 0);
    EXPECT_EQ(model.undoText, QStringLiteral("Undo the deletion of flat"));
    state->undoLastDataChange();
    model = PDP::manageCard(*state);
    EXPECT_EQ(*model.banner, (LineText{"checkmark.seal", "Change reverted", "Reverted the deletion of flat.", LineTint::brand}));
    // The rename came before the deletion, yet it is not offered once the deletion is undone: the
    // card's undo reaches back one change, not through the whole log.
    EXPECT_FALSE(model.undoText);

    load(datasetOf({{"only", {"1", "2"}}}));
    state->deleteVariable(QStringLiteral("only"));
    EXPECT_EQ(*PDP::manageCard(*state).banner,
              (LineText{"exclamationmark.triangle", "Nothing changed",
                        "The dataset needs at least one variable, so the last one cannot be deleted.", LineTint::orange}));
}

// These conversions are free functions over typed text, so this test needs no state and does not
// use the fixture.
TEST(PrepRecodeRows, ValueAndRangeRowsConvertAsTyped) {
    const auto rules = PDP::valueRules({{"1,2", "1"}, {"3", "2"}, {"4,5", "3"}});
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[0].sources, (std::vector<double>{1, 2}));
    EXPECT_EQ(rules[1].sources, (std::vector<double>{3}));
    EXPECT_EQ(rules[2].sources, (std::vector<double>{4, 5}));
    EXPECT_EQ(rules[0].output, 1.0);
    EXPECT_EQ(rules[1].output, 2.0);
    EXPECT_EQ(rules[2].output, 3.0);
    EXPECT_NE(rules[0].id, rules[1].id);

    // Separators, skipped pieces, repeats and the decimal point.
    const struct {
        // The text as typed in the source field. A comma separates values and is no decimal mark,
        // so "1,5" means 1 and 5. Pieces that are not numbers are dropped one by one: "1,5e" keeps
        // 1 and loses 5e. Repeats stay, and nan and inf do not count as numbers here.
        QString src;
        // An empty optional means that the row gives no rule at all, which differs from a rule
        // with an empty source list.
        std::optional<std::vector<double>> sources;
    } sourceCases[] = {
        {"1, x, 3", std::vector<double>{1, 3}}, {"1;2", std::vector<double>{1, 2}}, {"1 2", std::vector<double>{1, 2}},
        {"1,5", std::vector<double>{1, 5}},     {"2.5 2.5", std::vector<double>{2.5, 2.5}},
        {"+4", std::vector<double>{4}},         {"x", std::nullopt}, {"", std::nullopt}, {"1,5e", std::vector<double>{1}},
        {"nan inf", std::nullopt},
    };
    for (const auto& c : sourceCases) {
        const auto rule = PDP::valueRule({c.src, "9"});
        EXPECT_EQ(rule.has_value(), c.sources.has_value()) << c.src.toStdString();
        // EXPECT_EQ lets the test run on after a mismatch, so both optionals are checked before
        // they are dereferenced.
        if (rule && c.sources) {
            EXPECT_EQ(rule->sources, *c.sources) << c.src.toStdString();
        }
    }
    // Text that is not one number converts to a missing output, whether it is blank, the word
    // missing in any of these spellings, or a slip. Here "1,5" is neither 1.5 nor a list, unlike
    // in the source field.
    for (const QString& typed : {QString(), QStringLiteral("  "), QStringLiteral("Missing"), QStringLiteral("MISSING"),
                                QStringLiteral("abc"), QStringLiteral("1,5")}) {
        EXPECT_EQ(PDP::newValue(typed), std::nullopt) << typed.toStdString();
    }
    EXPECT_EQ(PDP::newValue(QStringLiteral(" 7\t")), 7.0);
    EXPECT_EQ(PDP::newValue(QStringLiteral("-0.5")), -0.5);

    // A band needs both bounds. A blank one gives no rule and is not read as an open end.
    EXPECT_FALSE(PDP::rangeRule({"18", "", "1"}));
    const auto inverted = PDP::rangeRule({"30", "18", "1"});
    ASSERT_TRUE(inverted);
    EXPECT_EQ(inverted->lower, 30.0);
    EXPECT_EQ(inverted->upper, 18.0);
    EXPECT_TRUE(inverted->lowerInclusive && inverted->upperInclusive);
    // The inverted band is kept as typed and matches nothing.
    const std::vector<RangeRecodeRule> bands{*inverted};
    // The inputs sit on both bounds, between them and outside. No number is at least 30 and at
    // most 18, so all five come out missing; if the bounds were swapped into order, 18, 25 and 30
    // would become 1.
    EXPECT_EQ(DataTransforms::recodeRanges(std::vector<std::optional<double>>{17, 18, 25, 30, 31}, bands, false),
              (std::vector<std::optional<double>>(5, std::nullopt)));
    // The middle row falls out because x is not a number. The last one stays: blanks and tabs
    // around the bounds are trimmed, and missing is a valid output that does not cost the row its
    // rule.
    EXPECT_EQ(PDP::rangeRules({{"0", "17", "1"}, {"x", "1", "2"}, {" 18 ", "\t64", "missing"}}).size(), 2u);

    EXPECT_EQ(PDP::recodeMode(QStringLiteral("range")), PDP::RecodeMode::range);
    EXPECT_EQ(PDP::recodeMode(QStringLiteral("reverse")), PDP::RecodeMode::reverse);
    // A mode string that is not recognized falls back to value recoding.
    EXPECT_EQ(PDP::recodeMode(QStringLiteral("other")), PDP::RecodeMode::value);
    EXPECT_EQ(PDP::scaleEndLabel(4.9), QStringLiteral("4"));
    // Labels are cut toward zero: 4.9 gives 4, and -0.5 gives a plain 0 with no minus sign.
    EXPECT_EQ(PDP::scaleEndLabel(-0.5), QStringLiteral("0"));
}

TEST_F(PrepPresenter, RecodeCardBannersInPlaceAndUndo) {
    state->rcSeed();
    auto model = PDP::recodeCard(*state);
    EXPECT_EQ(state->rcSource(), QStringLiteral("age"));
    EXPECT_EQ(model.mode, PDP::RecodeMode::value);
    EXPECT_TRUE(model.showsCopyUnmatched);
    EXPECT_TRUE(model.showsName);
    // The seeded source brings its range as the reverse-coding bounds (age runs from 18 to 67).
    EXPECT_EQ(model.reverseMinText, QStringLiteral("18"));
    EXPECT_EQ(model.reverseMaxText, QStringLiteral("67"));

    // A row with a blank source converts to no rule, so the rule list ends up empty and the run
    // has nothing to apply.
    state->rcValueRules.set(PDP::valueRules({{"", ""}}));
    state->runRecode();
    EXPECT_EQ(*PDP::recodeCard(*state).banner,
              (LineText{"exclamationmark.triangle", "Not applied", "Add at least one value rule.", LineTint::orange}));

    state->rcMode.set(QStringLiteral("reverse"));
    state->rcReverseMin.set(5);
    // Equal bounds are refused too: the maximum must be strictly greater.
    state->rcReverseMax.set(5);
    state->runRecode();
    model = PDP::recodeCard(*state);
    EXPECT_FALSE(model.showsCopyUnmatched);
    EXPECT_EQ(model.banner->detail, QStringLiteral("Scale maximum must exceed the minimum."));
    EXPECT_EQ(model.banner->title, QStringLiteral("Not applied"));

    state->rcSource.set(QStringLiteral("q1"));
    // Only the minimum changes. The maximum of 5 set above still holds, which gives the 1-5 scale
    // named in the banner.
    state->rcReverseMin.set(1);
    state->rcReplace.set(true);
    state->runRecode();
    model = PDP::recodeCard(*state);
    // Replacing in place creates no variable, so the card hides the name field.
    EXPECT_FALSE(model.showsName);
    EXPECT_EQ(*model.banner, (LineText{"checkmark.seal", "Recode applied",
                                       "q1 was replaced in place (reverse code of q1 on 1-5).", LineTint::brand}));
    EXPECT_EQ(model.undoText, QStringLiteral("Undo the in-place change to q1"));
    // Reverse coding maps a value to minimum plus maximum minus value, here 6 minus value: 1
    // becomes 5, 3 stays 3, and the last 2 becomes 4.
    EXPECT_EQ(state->dataset().values("q1"), (std::vector<std::string>{"5", "4", "3", "2", "1", "4"}));

    state->undoLastDataChange();
    model = PDP::recodeCard(*state);
    EXPECT_EQ(*model.banner,
              (LineText{"checkmark.seal", "Change reverted", "Reverted the in-place change to q1.", LineTint::brand}));
    EXPECT_FALSE(model.undoText);
    EXPECT_EQ(state->dataset().values("q1"), (std::vector<std::string>{"1", "2", "3", "4", "5", "2"}));
}

TEST_F(PrepPresenter, ComputedScoreEnablingCompletionAndShortcuts) {
    auto model = PDP::computedScoreCard(*state);
    ASSERT_EQ(model.rows.size(), 4u);
    EXPECT_EQ(model.rows[0].name, QStringLiteral("age"));
    EXPECT_EQ(model.rows[0].missingText, QStringLiteral("missing 0"));
    // The fourth row is flat, whose single blank counts as missing.
    EXPECT_EQ(model.rows[3].missingText, QStringLiteral("missing 1"));
    EXPECT_EQ(model.completionText, QStringLiteral("80%"));
    EXPECT_FALSE(model.createEnabled);
    EXPECT_TRUE(model.sliderEnabled);
    EXPECT_EQ(PDP::computedScoreTag(model.selectedCount), QStringLiteral("0 selected"));

    // Ticking goes by the variable's id, not by its name or row number.
    state->setComputedSourceIncluded(true, model.rows[1].id);
    model = PDP::computedScoreCard(*state);
    EXPECT_FALSE(model.createEnabled);  // a sum needs two
    EXPECT_TRUE(model.rows[1].ticked);
    state->computedVariableMethod.set(ComputedVariableMethod::validCount);
    model = PDP::computedScoreCard(*state);
    // Counting valid answers makes sense for a single source, so the one tick that was too few for
    // a sum is enough here.
    EXPECT_TRUE(model.createEnabled);
    EXPECT_FALSE(model.sliderEnabled);
    EXPECT_EQ(model.completionText, QStringLiteral("Not used"));
    EXPECT_EQ(state->computedVariableMinimumCompletion(), 0.8);  // kept, only not used
    state->computedVariableMethod.set(ComputedVariableMethod::mean);
    for (const auto& [share, text] : {std::pair{1.0, "100%"}, {0.5, "50%"}, {0.65, "65%"}}) {
        state->computedVariableMinimumCompletion.set(share);
        EXPECT_EQ(PDP::computedScoreCard(*state).completionText, QString::fromLatin1(text));
    }

    // With q1 ticked earlier, q2 makes two sources for the mean. The emptied name then falls back
    // to a default, which the state writes into the name field.
    state->setComputedSourceIncluded(true, model.rows[2].id);
    state->computedVariableName.set({});
    state->createComputedVariable();
    model = PDP::computedScoreCard(*state);
    EXPECT_EQ(state->computedVariableName(), QStringLiteral("Computed Variable"));
    EXPECT_EQ(model.verdict->title, QStringLiteral("Computed variable created"));
    EXPECT_EQ(model.verdict->tint, LineTint::brand);
    // A shortcut ticks items and changes no data: a note, in orange, even when it found items.
    state->selectLikertCandidatesForComputedVariable();
    model = PDP::computedScoreCard(*state);
    EXPECT_EQ(model.verdict->title, QStringLiteral("Computed variable note"));
    EXPECT_EQ(model.verdict->tint, LineTint::orange);
    // Checks the opening word only, so the count and wording after it can change without breaking
    // the test.
    EXPECT_TRUE(model.verdict->detail.startsWith(QStringLiteral("Selected ")));

    // A variable with nothing but a name must still give a usable row: no sample text, and
    // continuous as the scale.
    DataVariable plain;
    plain.name = "score";
    const auto row = PDP::sourceRow(plain, false);
    EXPECT_EQ(row.samples, QString());
    EXPECT_EQ(row.scaleText, QStringLiteral("continuous"));
}

TEST_F(PrepPresenter, ComputedScoreListStopsAt220) {
    // 220 fills the list exactly and 221 is the first count beyond it. The note's text is set in
    // both cases, so a view must go by showsLimitNote and not by whether the text is empty.
    for (const std::size_t count : {std::size_t{220}, std::size_t{221}}) {
        std::vector<std::pair<std::string, std::vector<std::string>>> columns;
        // Every column holds 1, 2 and 3, which the Likert shortcut accepts, so after the loop it
        // ticks all 221 columns of the dataset loaded last.
        for (std::size_t i = 0; i < count; ++i) columns.push_back({"v" + std::to_string(i + 1), {"1", "2", "3"}});
        load(datasetOf(columns));
        const auto model = PDP::computedScoreCard(*state);
        EXPECT_EQ(model.rows.size(), 220u);
        EXPECT_EQ(model.showsLimitNote, count == 221);
        EXPECT_EQ(model.limitNote, QStringLiteral("Showing the first 220 numeric source variables to keep the screen responsive."));
    }
    // The 221st, ticked by a shortcut, counts though it has no row.
    state->selectLikertCandidatesForComputedVariable();
    EXPECT_EQ(PDP::computedScoreCard(*state).selectedCount, 221u);
}

TEST_F(PrepPresenter, GroupedStepperAndConstantSource) {
    // The stepper clamps to 2 through 8 groups: 1 is raised to 2 and 9 is lowered to 8.
    EXPECT_EQ(PDP::steppedGroups(1), 2);
    EXPECT_EQ(PDP::steppedGroups(9), 8);
    state->binningBinCount.set(8);
    EXPECT_EQ(PDP::groupedCard(*state).groupsLabel, QStringLiteral("8 groups"));
    state->binningBinCount.set(2);
    EXPECT_EQ(PDP::groupedCard(*state).groupsLabel, QStringLiteral("2 groups"));

    state->selectedBinningVariableName.set(QStringLiteral("flat"));
    // A copy of the log taken before the refused attempt shows that a failure adds no history
    // step.
    const auto logBefore = state->transformationLog();
    state->createBinnedVariable();
    auto model = PDP::groupedCard(*state);
    EXPECT_EQ(*model.verdict,
              (LineText{"exclamationmark.triangle", "Grouped variable note",
                        "flat needs at least two different numeric values before it can be grouped.", LineTint::orange}));
    EXPECT_EQ(state->transformationLog(), logBefore);

    state->selectedBinningVariableName.set(QStringLiteral("age"));
    // A blank name is replaced by one built from the source, age Group, and written back to the
    // field. Pressing again finds that name taken and adds the suffix 2.
    state->binnedVariableName.set(QStringLiteral(" "));
    state->createBinnedVariable();
    model = PDP::groupedCard(*state);
    EXPECT_EQ(state->binnedVariableName(), QStringLiteral("age Group"));
    EXPECT_EQ(model.verdict->title, QStringLiteral("Grouped variable created"));
    // Creating a grouped variable also makes it the chosen ANOVA group.
    EXPECT_EQ(state->selectedANOVAGroupName(), QStringLiteral("age Group"));
    state->createBinnedVariable();
    EXPECT_EQ(state->binnedVariableName(), QStringLiteral("age Group 2"));

    // The chosen source deleted: the screen's re-seed takes the first numeric variable.
    state->deleteVariable(QStringLiteral("age"));
    state->refreshAnalysisDefaults();
    EXPECT_EQ(state->selectedBinningVariableName(), QStringLiteral("q1"));
    // This list has no placeholder, unlike the manage card's, so index 0 is already a real
    // variable, q1.
    EXPECT_EQ(PDP::groupedCard(*state).sourceIndex, 0);

    // With text columns alone there is no numeric source, and each of the four cards must report
    // itself empty.
    load(datasetOf({{"name", {"a", "b"}}}));
    EXPECT_TRUE(PDP::groupedCard(*state).empty);
    EXPECT_TRUE(PDP::computedScoreCard(*state).empty);
    EXPECT_TRUE(PDP::recodeCard(*state).empty);
    EXPECT_TRUE(PDP::computeCard(*state).empty);
}

// History steps keep the order of the log, oldest first. Only the last one is marked newest and
// gets the check mark; the earlier ones show a clock.
TEST(PrepHistory, StepsAndTheNewestMark) {
    EXPECT_EQ(PDP::historyTag(0), QStringLiteral("0 step(s)"));
    EXPECT_TRUE(PDP::history({}).empty());
    EXPECT_EQ(PDP::historyEmptyState().title, QStringLiteral("No transformations yet"));

    auto steps = PDP::history({"Imported a.csv."});
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].title, QStringLiteral("Step 1"));
    EXPECT_EQ(steps[0].symbol, QStringLiteral("checkmark.circle"));
    EXPECT_TRUE(steps[0].newest);

    steps = PDP::history({"Imported a.csv.", "Renamed x to y."});
    EXPECT_EQ(steps[0].symbol, QStringLiteral("clock"));
    EXPECT_FALSE(steps[0].newest);
    EXPECT_EQ(steps[1].symbol, QStringLiteral("checkmark.circle"));
    EXPECT_EQ(steps[1].detail, QStringLiteral("Renamed x to y."));

    // A log of forty lines comes back whole, with numbering that still starts at the oldest line.
    QStringList forty;
    for (int i = 1; i <= 40; ++i) forty << QStringLiteral("Line %1").arg(i);
    steps = PDP::history(forty);
    ASSERT_EQ(steps.size(), 40u);
    EXPECT_EQ(steps[39].title, QStringLiteral("Step 40"));
    EXPECT_EQ(PDP::historyTag(40), QStringLiteral("40 step(s)"));
}

}  // namespace
}  // namespace zentra::prepare_data_presenter_test
