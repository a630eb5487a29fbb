// The measurement-invariance and latent class screens in a real window: Holzinger and
// Swineford's visual items by school through the invariance ladder, and iris through the 2–6
// class comparison, "Use K = 3" and a factor mixture, each run from its setup panel and staged.
// The figures on screen agree with R's lavaan and mclust (tools/mixture_reference.R →
// tests/fixtures/latent/mixture_reference.json). At 1024, 1320 and 1920 pixels wide no card
// reaches past the window; with ZENTRA_WRITE_SCREENSHOTS set the screens are written light and dark.

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/result_actions.h"
#include "app/screens/shared/fit_result_view.h"
#include "app/screens/invariance/invariance_screens.h"
#include "app/screens/latent_class/latent_class_screens.h"
#include "app/shell/agreement_view.h"
#include "app/shell/main_window.h"
#include "app/state/screens/family_formatters.h"
#include "app/state/studio_state.h"

#include "tests/support/screen_window.h"
#include "tests/support/screenshots.h"

#include <QToolButton>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>

namespace zentra::latent_screens_gui_test {
namespace {

using test::expectCardsInside;
using test::shownCard;
using test::shownChild;

const QString schoolCsv = QStringLiteral(ZENTRA_FIXTURES_DIR "/latent/holzinger_swineford_school.csv");
const QString irisCsv = QStringLiteral(ZENTRA_FIXTURES_DIR "/latent/iris.csv");

// Parsed on the first call and kept for the rest of the process, so both tests can hold references
// into it. A missing or malformed file makes the parse throw in the first test that asks for a
// figure.
const nlohmann::json& latentGuiReference() {
    static const nlohmann::json reference = [] {
        std::ifstream in(ZENTRA_FIXTURES_DIR "/latent/mixture_reference.json");
        return nlohmann::json::parse(in);
    }();
    return reference;
}

// Matches a label's whole text, so "5.00" does not match "15.00" and "p = .860" has to be printed
// exactly so. The search covers nested children. A null card counts as not showing the text, which
// fails the expectation instead of crashing.
bool latentCardShowsText(StudioCard* card, const QString& text) {
    if (!card) return false;
    for (QLabel* label : card->findChildren<QLabel*>()) {
        if (label->text() == text) return true;
    }
    return false;
}

// Turns a reference figure into the text a cell should hold. Format 'f' keeps trailing zeros and
// avoids exponents: fixed(5, 2) gives "5.00".
QString fixed(double value, int decimals) { return QString::number(value, 'f', decimals); }

class LatentScreensWindow : public test::ScreenWindowTest {};

struct LatentLook {
    int width;
    Appearance appearance;
    // The tail of a screenshot's file name, appended to the screen's own name: {1024, light} gives
    // "_light_1024.png". Width and appearance both have to be in it, or one look would overwrite
    // another's picture.
    QString suffix() const {
        return (appearance == Appearance::light ? QStringLiteral("_light") : QStringLiteral("_dark")) + QStringLiteral("_%1.png").arg(width);
    }
};

// Both tests repeat their whole path for each look in a new window. The width 1320 also selects
// the set-up screenshots and the factor mixture steps, so those would drop out silently if the
// 1320 entries were removed.
const std::vector<LatentLook> latentLooks = {{1024, Appearance::light}, {1320, Appearance::light}, {1920, Appearance::light},
                                             {1024, Appearance::dark},  {1320, Appearance::dark},  {1920, Appearance::dark}};

TEST_F(LatentScreensWindow, InvarianceLadderBySchoolAgreesWithLavaanAndStages) {
    const nlohmann::json& ref = latentGuiReference()["invariance"]["visual"];
    for (const LatentLook& look : latentLooks) {
        // The palette belongs to the application, not the window, so it is set before the window
        // is built and the widgets come up in the look being tested.
        QApplication::setPalette(Palette::widgetPalette(look.appearance));
        MainWindow window;
        window.resize(look.width, 860);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        StudioState& state = *window.state();
        state.importData(schoolCsv);
        // The import has to finish before the screen is opened, because the screen picks its
        // grouping variable from the loaded columns as it comes up.
        settle(state);
        window.bus().navigate(QStringLiteral("invariance"));
        QApplication::processEvents();
        QTest::qWait(20);
        auto* panel = shownChild<InvarianceSetupPanel>(window);
        auto* view = shownChild<FitResultView>(window);
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(view, nullptr);
        ASSERT_NE(shownCard(*view, QStringLiteral("setupCard")), nullptr);
        EXPECT_EQ(state.invGroup(), QStringLiteral("school"));  // seeded as the screen came up
        EXPECT_EQ(panel->groupPicker()->currentText(), QStringLiteral("school"));
        // The grouping variable alone does not open the run gate. Three items have to be picked
        // first, which the loop below does.
        EXPECT_FALSE(panel->runButton()->isEnabled());
        for (const QString& name : {QStringLiteral("x1"), QStringLiteral("x2"), QStringLiteral("x3")}) {
            // The panel is looked up again on each pass and after the loop, because a click
            // changes the state and may rebuild the page. A pointer kept from before the click
            // could dangle.
            panel = shownChild<InvarianceSetupPanel>(window);
            QPushButton* row = panel->itemButton(name);
            ASSERT_NE(row, nullptr) << name.toStdString();
            row->click();
            QApplication::processEvents();
        }
        panel = shownChild<InvarianceSetupPanel>(window);
        if (look.width == 1320) zentra::test::writeScreenshot(window, QStringLiteral("invariance_setup") + look.suffix());
        ASSERT_TRUE(panel->runButton()->isEnabled());
        panel->runButton()->click();
        settle(state);
        ASSERT_TRUE(state.invResult());
        view = shownChild<FitResultView>(window);
        StudioCard* ladder = shownCard(*view, QStringLiteral("ladderCard"));
        ASSERT_NE(ladder, nullptr);
        // lavaan's χ² and df of the three levels, as the ladder prints them.
        for (size_t i = 0; i < 3; ++i) {
            const double chi = ref["levels"][i]["chisq"].get<double>();
            // One factor on three items leaves the configural level with df 0, so its χ² is zero
            // up to rounding noise. A value such as -1e-9 would format as "-0.00", so anything
            // under 0.005 in size is compared as a plain 0.00.
            EXPECT_TRUE(latentCardShowsText(ladder, fixed(std::abs(chi) < 5e-3 ? 0.0 : chi, 2))) << i;
        }
        EXPECT_TRUE(latentCardShowsText(ladder, fixed(ref["scalar"]["delta_chisq"].get<double>(), 2)));
        EXPECT_TRUE(latentCardShowsText(ladder, QStringLiteral("p < .001")));  // scalar Δp
        EXPECT_TRUE(latentCardShowsText(ladder, QStringLiteral("p = .860")));  // metric Δp
        // ΔCFI is bounded by 1: printed without its leading zero.
        EXPECT_TRUE(latentCardShowsText(ladder, noLeadingZero(fixed(ref["scalar"]["delta_cfi"].get<double>(), 3))));
        StudioCard* verdicts = shownCard(*view, QStringLiteral("verdictsCard"));
        ASSERT_NE(verdicts, nullptr);
        // Verdicts start at the metric step, since the configural level has no level below it to
        // be compared with. The front one is therefore the metric verdict, compared word for word.
        EXPECT_EQ(state.invResult()->verdicts.front(), ref["metric"]["verdict"].get<std::string>());
        // Measured after the run, when the wide ladder table is on the page and the cards have
        // their final contents.
        expectCardsInside(*view, look.width);
        zentra::test::writeScreenshot(window, QStringLiteral("invariance_ladder") + look.suffix());
        ASSERT_NE(view->resultActions(), nullptr);
        view->resultActions()->stageButton()->click();
        QApplication::processEvents();
        // Each look has its own window and state, so exactly one staged item is expected on every
        // pass, not a growing count.
        ASSERT_EQ(state.reportItems().size(), 1);
        EXPECT_EQ(state.reportItems().front().title, QStringLiteral("Measurement Invariance Across school"));

        // Toggling an item sends the page back to its set-up card.
        panel = shownChild<InvarianceSetupPanel>(window);
        // x3 was picked above, so this click takes it out and leaves two items. The result no
        // longer matches the choices and has to go.
        panel->itemButton(QStringLiteral("x3"))->click();
        QApplication::processEvents();
        EXPECT_FALSE(state.invHasRun());
        EXPECT_NE(shownCard(*shownChild<FitResultView>(window), QStringLiteral("setupCard")), nullptr);
    }
}

TEST_F(LatentScreensWindow, IrisSweepPicksKAndProfilesAgreeWithMclust) {
    // The reference entries are ordered by class count from two upwards: index 0 is K = 2 and
    // index 1 is K = 3.
    const nlohmann::json& ref = latentGuiReference()["profile_iris"];
    for (const LatentLook& look : latentLooks) {
        QApplication::setPalette(Palette::widgetPalette(look.appearance));
        MainWindow window;
        window.resize(look.width, 860);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        StudioState& state = *window.state();
        state.importData(irisCsv);
        settle(state);
        window.bus().navigate(QStringLiteral("latentClass"));
        QApplication::processEvents();
        QTest::qWait(20);
        auto* panel = shownChild<LatentClassSetupPanel>(window);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(state.lcItems().size(), 4);  // the four measurements; Species is text
        if (look.width == 1320) zentra::test::writeScreenshot(window, QStringLiteral("latent_setup") + look.suffix());
        ASSERT_NE(panel->sweepButton(), nullptr);
        ASSERT_TRUE(panel->sweepButton()->isEnabled());
        panel->sweepButton()->click();
        settle(state);
        ASSERT_TRUE(state.lcSweepRows());
        auto* view = shownChild<FitResultView>(window);
        StudioCard* sweep = shownCard(*view, QStringLiteral("sweepCard"));
        ASSERT_NE(sweep, nullptr);
        // mclust VVI log-likelihoods for two and three classes.
        EXPECT_TRUE(latentCardShowsText(sweep, fixed(ref[0]["loglik"].get<double>(), 2)));
        EXPECT_TRUE(latentCardShowsText(sweep, fixed(ref[1]["loglik"].get<double>(), 2)));

        // "Use K = 3": the class count moves to 3 and the fit lands under the comparison.
        QPushButton* useThree = nullptr;
        for (QPushButton* button : sweep->findChildren<QPushButton*>()) {
            // The button is found by its text because the comparison has one per row. It stays
            // null if K = 3 has no row, which the assertion below catches.
            if (button->text() == QStringLiteral("Use K = 3")) useThree = button;
        }
        ASSERT_NE(useThree, nullptr);
        useThree->click();
        QTest::qWait(5);
        // The fit can already be over after the short wait, so the buttons are checked only while
        // it still runs. During that time each button on the comparison card has to be disabled,
        // so that a second choice cannot start on top of the first.
        if (state.isComputing()) {
            for (QPushButton* button : shownCard(*shownChild<FitResultView>(window), QStringLiteral("sweepCard"))
                                           ->findChildren<QPushButton*>()) {
                EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
            }
        }
        settle(state);
        EXPECT_EQ(state.lcClassCount(), 3);
        ASSERT_TRUE(state.lcResult());
        EXPECT_NEAR(state.lcResult()->logLikelihood, ref[1]["loglik"].get<double>(), 1e-3);
        view = shownChild<FitResultView>(window);
        // The single fit must not remove the comparison: both stay on the page, so another K can
        // still be chosen from it.
        ASSERT_NE(shownCard(*view, QStringLiteral("sweepCard")), nullptr);
        StudioCard* proportions = shownCard(*view, QStringLiteral("proportionsCard"));
        ASSERT_NE(proportions, nullptr);
        // Setosa is 50 of the 150 flowers and separates fully from the other two species, so its
        // class takes 50 / 150 = .333.
        EXPECT_TRUE(latentCardShowsText(proportions, QStringLiteral(".333")));  // setosa's class
        EXPECT_EQ(shownChild<LatentClassSetupPanel>(window)->classCountPicker()->currentText(), QStringLiteral("3"));
        expectCardsInside(*view, look.width);
        zentra::test::writeScreenshot(window, QStringLiteral("latent_profiles") + look.suffix());
        view->resultActions()->stageButton()->click();
        QApplication::processEvents();
        ASSERT_EQ(state.reportItems().size(), 1);
        EXPECT_EQ(state.reportItems().front().title, QStringLiteral("Latent Profile Analysis: 3 Classes"));

        // The remaining steps run at one width only, once light and once dark. The other four
        // looks end here.
        if (look.width != 1320) continue;
        // The factor mixture on the same measurements: the kind's own button and Run.
        panel = shownChild<LatentClassSetupPanel>(window);
        panel->kindButton(LatentScreenKind::factorMixture)->click();
        QApplication::processEvents();
        EXPECT_FALSE(state.lcSweepRows());  // a setup change clears the comparison
        panel = shownChild<LatentClassSetupPanel>(window);
        // The 2–6 class comparison is not offered for a factor mixture, so the panel has no such
        // button and only Run can start a fit.
        EXPECT_EQ(panel->sweepButton(), nullptr);
        ASSERT_TRUE(panel->runButton()->isEnabled());
        panel->runButton()->click();
        settle(state);
        EXPECT_TRUE(state.fmHasRun());
        view = shownChild<FitResultView>(window);
        // A run that ends without a usable mixture still counts as having run and shows the
        // failure card, so either card is accepted. The diagnostics checked next are expected in
        // both cases.
        EXPECT_TRUE(shownCard(*view, QStringLiteral("meansCard")) || shownCard(*view, QStringLiteral("failedCard")));
        // The pooled CFA's Petal.Length residual variance is negative (lavaan -0.342): its caution
        // reaches the diagnostics card under the data set's name.
        StudioCard* diagnostics = shownCard(*view, QStringLiteral("diagnosticsCard"));
        ASSERT_NE(diagnostics, nullptr);
        EXPECT_TRUE(latentCardShowsText(
            diagnostics, QStringLiteral("A negative estimated variance (Heywood case) was found for Petal.Length; inspect the solution.")));
        expectCardsInside(*view, look.width);
        zentra::test::writeScreenshot(window, QStringLiteral("factor_mixture") + look.suffix());
    }
}

}  // namespace
}  // namespace zentra::latent_screens_gui_test
