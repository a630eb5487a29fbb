// The compare-means results the window keeps: computed once per set of choices, on the runner
// when the data are large, dropped when the choices or the data moved on while they ran, and
// the setup's assumption checks against R (tests/fixtures/compare_means/reference_r.txt).

#include "app/state/screens/compare_means_presenter.h"
#include "app/state/compare_means_fit.h"
#include "app/state/studio_state.h"
#include "core/import/spreadsheet_importer.h"

#include "core/regression/assumption_audit.h"
#include "project_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace zentra::compare_fits_test {

using zentra::testing::FakeServices;
using zentra::testing::QueuedTaskRunner;

double compareReference(const std::string& key) {
    static const auto values = [] {
        std::map<std::string, double> read;
        std::ifstream in(std::string(ZENTRA_FIXTURES_DIR) + "/compare_means/reference_r.txt");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            const auto at = line.find(" = ");
            read[line.substr(0, at)] = std::stod(line.substr(at + 3));
        }
        return read;
    }();
    const auto found = values.find(key);
    if (found == values.end()) throw std::out_of_range("no reference value " + key);
    return found->second;
}

ImportedDataset toothGrowthData() {
    return SpreadsheetImporter{}.importData(std::string(ZENTRA_FIXTURES_DIR) + "/compare_means/toothgrowth.csv");
}

// Every run goes to the queued runner, whatever the size of the data, and stays there until the
// test finishes it.
struct CompareFits : ::testing::Test {
    CompareFits() {
        fakes.tasks = runner;
        state = std::make_unique<StudioState>(fakes.services());
        state->cmBackgroundCells = 0;
        state->adoptDataset(toothGrowthData(), QStringLiteral("Imported"), StudioScreen::inferential, false);
        state->cmTest.set(InferentialTest::anova);
        state->selectedANOVAOutcomeName.set(QStringLiteral("len"));
        state->selectedANOVAGroupName.set(QStringLiteral("dose_group"));
    }
    QString shownTitle() {
        const auto model = CompareMeansPresenter::present(*state);
        return model.card ? model.card->title : QString();
    }

    std::shared_ptr<QueuedTaskRunner> runner = std::make_shared<QueuedTaskRunner>();
    FakeServices fakes;
    std::unique_ptr<StudioState> state;
};

TEST_F(CompareFits, ARedrawWithTheSameChoicesComputesNothing) {
    state->cmRefreshFit();
    ASSERT_EQ(runner->jobs.size(), 1u);
    EXPECT_TRUE(state->isComputing());
    EXPECT_EQ(state->computingLabel(), QStringLiteral("Comparing the groups…"));
    EXPECT_EQ(shownTitle(), QStringLiteral("Computing"));
    // Asking again while it runs starts nothing more.
    state->cmRefreshFit();
    EXPECT_EQ(runner->jobs.size(), 1u);

    runner->finishAll();
    EXPECT_FALSE(state->isComputing());
    const CmFit* kept = state->cmFit().get();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(shownTitle(), QStringLiteral("len by dose_group"));
    // Redraws, a tab, a confidence level and staging leave the kept result alone.
    for (int redraw = 0; redraw < 3; ++redraw) state->cmRefreshFit();
    state->cmResultTab.set(QStringLiteral("effect"));
    state->cmConfidence.set(90);
    state->cmRefreshFit();
    state->addToReport(*CompareMeansPresenter::present(*state).item);
    state->cmRefreshFit();
    EXPECT_TRUE(runner->jobs.empty());
    EXPECT_EQ(state->cmFit().get(), kept);

    // The run-button tests compute once they are run, and then keep their result the same way.
    state->cmTest.set(InferentialTest::tTest);
    state->cmResultTab.set(QStringLiteral("result"));
    state->cmOutcome.set(QStringLiteral("len"));
    state->cmGrouping.set(QStringLiteral("supp"));
    state->cmGroup1.set(QStringLiteral("OJ"));
    state->cmGroup2.set(QStringLiteral("VC"));
    state->cmRefreshFit();
    EXPECT_TRUE(runner->jobs.empty());
    EXPECT_EQ(shownTitle(), QStringLiteral("Ready to run"));
    state->cmHasRun.set(true);
    state->cmRefreshFit();
    runner->finishAll();
    EXPECT_EQ(shownTitle(), QStringLiteral("len by supp"));
    state->cmConfidence.set(99);
    state->cmRefreshFit();
    EXPECT_TRUE(runner->jobs.empty());
    EXPECT_TRUE(CompareMeansPresenter::present(*state).item->apaSummary.contains(QStringLiteral("99% CI")));
}

TEST_F(CompareFits, AChoiceChangedWhileARunIsInFlightDropsItsResult) {
    state->cmRefreshFit();
    ASSERT_EQ(runner->jobs.size(), 1u);
    // Another dependent variable while the first run is on its way: the screen's run is not
    // raced by a second one.
    state->selectedANOVAOutcomeName.set(QStringLiteral("dose"));
    state->cmRefreshFit();
    EXPECT_EQ(runner->jobs.size(), 1u);

    // The first lands: its result is not stored, and the current choices are computed instead.
    ASSERT_TRUE(runner->finishNext());
    EXPECT_EQ(state->cmFit(), nullptr);
    ASSERT_EQ(runner->jobs.size(), 1u);
    EXPECT_TRUE(state->isComputing());
    ASSERT_TRUE(runner->finishNext());
    ASSERT_NE(state->cmFit(), nullptr);
    EXPECT_EQ(state->cmFit()->key.names, (QStringList{"dose", "dose_group"}));
    EXPECT_EQ(shownTitle(), QStringLiteral("dose by dose_group"));

    // While the next result is computed the previous one stays on screen with its own names.
    state->selectedANOVAOutcomeName.set(QStringLiteral("len"));
    state->cmRefreshFit();
    EXPECT_EQ(shownTitle(), QStringLiteral("dose by dose_group"));
    runner->finishAll();
    EXPECT_EQ(shownTitle(), QStringLiteral("len by dose_group"));
}

TEST_F(CompareFits, AnEditOfTheDataWhileARunIsInFlightDropsItsResult) {
    state->cmRefreshFit();
    ASSERT_EQ(runner->jobs.size(), 1u);
    const auto len = *state->dataset().columnIndex("len");
    state->dataset.edit([&](ImportedDataset& data) { data.setCell(0, len, "100"); });
    ASSERT_TRUE(runner->finishNext());
    EXPECT_EQ(state->cmFit(), nullptr);
    runner->finishAll();
    ASSERT_NE(state->cmFit(), nullptr);
    EXPECT_EQ(state->cmFit()->key.dataRevision, state->dataRevision());
    // The edited cell is in the result: D0.5's mean moved from 10.605 to 15.105.
    const auto& fit = std::get<CmOneWayFit>(state->cmFit()->result);
    ASSERT_TRUE(fit.analysis);
    EXPECT_NEAR(*fit.analysis->groupSummaries.front().mean, 10.605 + (100 - 4.2) / 20, 1e-9);

    // A new data set while a run is in flight: the runner drops it, nothing is stored.
    state->selectedANOVAOutcomeName.set(QStringLiteral("dose"));
    state->cmRefreshFit();
    state->adoptDataset(toothGrowthData(), QStringLiteral("Imported"), StudioScreen::inferential, false);
    runner->finishAll();
    EXPECT_EQ(state->cmFit(), nullptr);
}

TEST_F(CompareFits, CancellingReturnsToTheSetUpCardAndIsNotRedoneByARedraw) {
    state->cmTest.set(InferentialTest::ancova);
    state->cmAncovaOutcome.set(QStringLiteral("len"));
    state->cmAncovaGroup.set(QStringLiteral("supp"));
    state->cmAncovaCovariates.set({QStringLiteral("dose")});
    state->cmHasRun.set(true);
    state->cmRefreshFit();
    EXPECT_EQ(state->computingLabel(), QStringLiteral("Fitting the ANCOVA…"));
    EXPECT_TRUE(state->computingCancellable());
    state->cancelComputing();
    runner->finishAll();
    EXPECT_FALSE(state->cmHasRun());
    EXPECT_EQ(state->cmFit(), nullptr);
    EXPECT_EQ(shownTitle(), QStringLiteral("Ready to run"));

    // The one-way ANOVA has no run button: its cancelled choices are remembered until one changes.
    state->cmTest.set(InferentialTest::anova);
    state->cmRefreshFit();
    state->cancelComputing();
    runner->finishAll();
    state->cmRefreshFit();
    EXPECT_TRUE(runner->jobs.empty());
    EXPECT_EQ(shownTitle(), QStringLiteral("Comparison cancelled"));
    EXPECT_FALSE(CompareMeansPresenter::present(*state).item);
    state->selectedANOVAGroupName.set(QStringLiteral("supp"));
    state->cmRefreshFit();
    runner->finishAll();
    EXPECT_EQ(shownTitle(), QStringLiteral("len by supp"));
}

// The checks of the setup's "Check assumptions" button against R's shapiro.test and
// car::leveneTest(center = median).
TEST(CompareAssumptionChecks, EachTestChecksItsOwnDataAndOpensThePanelOnlyWhenNeeded) {
    StudioState state;
    state.adoptDataset(toothGrowthData(), QStringLiteral("Imported"), StudioScreen::inferential, false);
    const auto pOf = [&](const std::string& id) {
        for (const auto& finding : state.cmAssumptionFindings().value_or(std::vector<AssumptionFinding>{})) {
            if (finding.id() == id) return finding.pValue.value_or(-1);
        }
        return -1.0;
    };

    state.cmTest.set(InferentialTest::anova);
    state.selectedANOVAOutcomeName.set(QStringLiteral("len"));
    state.selectedANOVAGroupName.set(QStringLiteral("dose_group"));
    state.cmCheckAssumptions();
    ASSERT_TRUE(state.cmAssumptionFindings());
    EXPECT_EQ(state.cmAssumptionFindings()->size(), 4u);
    for (const std::string group : {"D0.5", "D1", "D2"}) {
        EXPECT_NEAR(pOf("Normality-Group " + group), compareReference("check.anova." + group + ".W.p"), 1e-4) << group;
    }
    EXPECT_NEAR(pOf("Equal variances-All groups"), compareReference("levene.median.p"), 1e-9);
    EXPECT_FALSE(state.cmAssumptionsExpanded());  // every check passed

    state.cmTest.set(InferentialTest::tTest);
    state.cmOutcome.set(QStringLiteral("len"));
    state.cmGrouping.set(QStringLiteral("supp"));
    state.cmGroup1.set(QStringLiteral("OJ"));
    state.cmGroup2.set(QStringLiteral("VC"));
    state.cmCheckAssumptions();
    EXPECT_NEAR(pOf("Normality-Group OJ"), compareReference("check.t.OJ.W.p"), 1e-4);
    EXPECT_NEAR(pOf("Normality-Group VC"), compareReference("check.t.VC.W.p"), 1e-4);
    EXPECT_NEAR(pOf("Equal variances-All groups"), compareReference("check.t.levene.p"), 1e-9);
    EXPECT_EQ(state.cmAssumptionFindings()->front().check, "Normality");  // OJ departs: listed first
    EXPECT_TRUE(state.cmAssumptionsExpanded());

    state.adoptDataset(SpreadsheetImporter{}.importData(std::string(ZENTRA_FIXTURES_DIR) + "/compare_means/sleep_wide.csv"),
                       QStringLiteral("Imported"), StudioScreen::inferential, false);
    EXPECT_FALSE(state.cmAssumptionFindings());  // a new data set drops the check
    state.cmTest.set(InferentialTest::pairedT);
    state.cmPairBefore.set(QStringLiteral("drug1"));
    state.cmPairAfter.set(QStringLiteral("drug2"));
    state.cmCheckAssumptions();
    ASSERT_EQ(state.cmAssumptionFindings()->size(), 1u);
    EXPECT_NEAR(pOf("Normality-Paired differences"), compareReference("check.paired.W.p"), 1e-4);

    // The ANCOVA form has no check: nothing is stored.
    state.cmAssumptionFindings.set(std::nullopt);
    state.cmTest.set(InferentialTest::ancova);
    state.cmCheckAssumptions();
    EXPECT_FALSE(state.cmAssumptionFindings());
}

TEST_F(CompareFits, ALargeAssumptionCheckRunsInTheBackgroundAndIsDroppedWhenTheChoicesMove) {
    state->cmCheckAssumptions();
    ASSERT_EQ(runner->jobs.size(), 1u);
    EXPECT_EQ(state->computingLabel(), QStringLiteral("Checking assumptions…"));
    runner->finishAll();
    ASSERT_TRUE(state->cmAssumptionFindings());
    EXPECT_EQ(state->cmAssumptionFindings()->size(), 4u);

    state->cmAssumptionFindings.set(std::nullopt);
    state->cmCheckAssumptions();
    state->selectedANOVAGroupName.set(QStringLiteral("supp"));
    runner->finishAll();
    EXPECT_FALSE(state->cmAssumptionFindings());
}

}  // namespace zentra::compare_fits_test
