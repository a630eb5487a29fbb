// The design-weighted cards in a real window on the api cluster sample: the survey design
// declared in the Survey Design panel (weight, cluster), then the compare-means t-test whose
// results give way to the weighted comparison while the weights switch is on, and the chi-square
// test with the Rao-Scott card above the unweighted one. Nothing overlaps or is cut at 1024, 1320
// and 1920 pixels in both appearances; with ZENTRA_WRITE_SCREENSHOTS set each is written with the
// weights on and off.

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/result_actions.h"
#include "app/screens/shared/evidence_screen_view.h"
#include "app/screens/shared/fit_result_view.h"
#include "app/screens/survey/survey_screens.h"
#include "app/shell/agreement_view.h"
#include "app/shell/inspector_view.h"
#include "app/shell/main_window.h"
#include "app/state/studio_state.h"
#include "app/state/weighted_tests_fit.h"

#include "tests/support/layout_checks.h"
#include "tests/support/screen_window.h"
#include "tests/support/screenshots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace zentra::weighted_tests_gui_test {
namespace {

using test::chooseIn;
using test::shownChild;

const QString wtApiclusPath = QStringLiteral(ZENTRA_FIXTURES_DIR "/screens/survey/apiclus1.csv");

class WeightedTestsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
    }
    void TearDown() override { QApplication::setPalette(Palette::widgetPalette(Appearance::light)); }

    static void settle(StudioState& state) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !state.isComputing(); }, 60000));
        QApplication::processEvents();
    }

    // Nothing drawn over anything else and no text cut, on the page and in its setup panel.
    static void expectClean(MainWindow& window, QWidget& screen, const std::string& where) {
        zentra::test::settleLayouts();
        const QStringList faults = zentra::test::layoutFaults(screen);
        EXPECT_TRUE(faults.isEmpty()) << where << ":\n" << faults.join(QLatin1Char('\n')).toStdString();
        const QStringList panelFaults = zentra::test::layoutFaults(*window.inspector());
        EXPECT_TRUE(panelFaults.isEmpty()) << where << ", setup panel:\n" << panelFaults.join(QLatin1Char('\n')).toStdString();
    }

    // Every tile's value drawn on one line within its tile, and the interval tile written as
    // "[lower, upper]" with two decimals, as the weighted correlation's tile writes it.
    static void expectValuesOnOneLine(QWidget& tiles, const std::string& where) {
        zentra::test::settleLayouts();
        int intervals = 0;
        for (const MetricTile* tile : tiles.findChildren<MetricTile*>()) {
            const auto* value = tile->findChild<QLabel*>(QStringLiteral("tileValue"));
            ASSERT_NE(value, nullptr) << where;
            const QString text = value->text();
            EXPECT_FALSE(value->wordWrap()) << where << ": " << text.toStdString();
            EXPECT_LE(QFontMetricsF(value->font()).horizontalAdvance(text), value->contentsRect().width() + 0.5)
                << where << ": " << text.toStdString() << " in " << value->contentsRect().width() << " px";
            if (tile->accessibleName().startsWith(QStringLiteral("95% CI"))) {
                ++intervals;
                EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[-?\\d+\\.\\d\\d, -?\\d+\\.\\d\\d\\]$")).match(text).hasMatch())
                    << where << ": " << text.toStdString();
            }
        }
        EXPECT_EQ(intervals, 1) << where;
    }

    static void shoot(MainWindow& window, const QString& name) {
        QTest::qWait(30);
        zentra::test::writeScreenshot(window, name);
    }

    QTemporaryDir dir_;
};

TEST_F(WeightedTestsWindow, TheDesignIsDeclaredAndTheWeightedCardsFollowTheSwitch) {
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        for (const int width : {1024, MainWindow::defaultWidth, 1920}) {
            const QString look = appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
            const QString suffix = QStringLiteral("_%1_%2.png").arg(look).arg(width);
            const std::string where = look.toStdString() + " at " + std::to_string(width);
            QApplication::setPalette(Palette::widgetPalette(appearance));
            QSettings().clear();
            AgreementFlag::instance().accept();
            MainWindow window;
            window.resize(width, 900);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            StudioState& state = *window.state();
            state.importData(wtApiclusPath);
            settle(state);

            // The design, from the panel: 15 districts as PSUs, no strata.
            window.bus().navigate(QStringLiteral("survey"));
            QApplication::processEvents();
            auto* panel = shownChild<SurveySetupPanel>(window);
            auto* surveyView = shownChild<FitResultView>(window);
            ASSERT_NE(panel, nullptr);
            ASSERT_NE(surveyView, nullptr);
            chooseIn(panel->weightPicker(), QStringLiteral("pw"));
            chooseIn(panel->clusterPicker(), QStringLiteral("dnum"));
            chooseIn(panel->variablePicker(), QStringLiteral("api00"));
            panel->runButton()->click();
            settle(state);
            ASSERT_EQ(surveyView->page().tiles.size(), 8u);
            expectClean(window, *surveyView, "survey, " + where);
            shoot(window, QStringLiteral("survey_design_weights_off") + suffix);
            panel->weightsSwitch()->click();
            QApplication::processEvents();
            ASSERT_TRUE(state.surveyWeightsActive());
            shoot(window, QStringLiteral("survey_design_weights_on") + suffix);

            // The t-test: unweighted with the switch off, the weighted comparison with it on.
            window.bus().navigate(QStringLiteral("inferential"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return shownChild<QWidget>(window, QStringLiteral("screen_inferential")) != nullptr; }, 5000));
            state.cmTest.set(InferentialTest::tTest);
            state.cmOutcome.set(QStringLiteral("api00"));
            state.cmGrouping.set(QStringLiteral("schwide"));
            state.cmGroup1.set(QStringLiteral("0"));
            state.cmGroup2.set(QStringLiteral("1"));
            state.cmHasRun.set(true);
            settle(state);
            QWidget* compare = shownChild<QWidget>(window, QStringLiteral("screen_inferential"));
            ASSERT_NE(compare, nullptr);
            ASSERT_NE(shownChild<QWidget>(*compare, QStringLiteral("cmWeightedTiles")), nullptr);
            ASSERT_TRUE(state.cmShownWeighted() && state.cmShownWeighted()->result);
            EXPECT_NE(shownChild<ResultActions>(*compare), nullptr);
            expectClean(window, *compare, "weighted comparison, " + where);
            expectValuesOnOneLine(*shownChild<QWidget>(*compare, QStringLiteral("cmWeightedTiles")), "weighted comparison, " + where);
            shoot(window, QStringLiteral("compare_means_weighted_on") + suffix);
            state.surveyWeightsActive.set(false);
            settle(state);
            compare = shownChild<QWidget>(window, QStringLiteral("screen_inferential"));
            ASSERT_NE(compare, nullptr);
            EXPECT_EQ(shownChild<QWidget>(*compare, QStringLiteral("cmWeightedTiles")), nullptr);
            shoot(window, QStringLiteral("compare_means_weighted_off") + suffix);

            // The chi-square test: the Rao-Scott card above the unweighted one with the switch on.
            window.bus().navigate(QStringLiteral("nonparametric"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return shownChild<EvidenceScreenView>(window) != nullptr; }, 5000));
            state.npTest.set(NPTest::chiSquare);
            state.npRowCat.set(QStringLiteral("stype"));
            state.npColCat.set(QStringLiteral("schwide"));
            state.npHasRun.set(true);
            settle(state);
            auto* family = shownChild<EvidenceScreenView>(window);
            ASSERT_NE(family, nullptr);
            ASSERT_EQ(family->model().cards.size(), 2u);
            shoot(window, QStringLiteral("nonparametric_raoscott_off") + suffix);
            state.surveyWeightsActive.set(true);
            settle(state);
            ASSERT_EQ(family->model().cards.size(), 3u);
            EXPECT_EQ(family->model().cards[1].tag, QStringLiteral("Rao-Scott (design-based)"));
            EXPECT_EQ(family->resultActions().size(), 2u);
            expectClean(window, *family, "Rao-Scott, " + where);
            shoot(window, QStringLiteral("nonparametric_raoscott_on") + suffix);
        }
    }
}

}  // namespace
}  // namespace zentra::weighted_tests_gui_test
