// The weighted cards in a real window, on R's api data: a stratified sample (apistrat, strata
// stype), a one-stage cluster sample (apiclus1, PSU dnum) and a stratified cluster sample
// (apistrat, stype and dnum) declared with weight pw and the weights switch on. The Descriptives
// card's mean, SE, interval, total and shape figures, the Correlation card's r, SE, interval and
// p, and the Regression screen's weighted coefficients read as R's survey package gives them
// (tools/weighted_cards_reference.R: svymean, svytotal, svyvar with cov2cor, svyglm; intervals
// and p on the design df), rounded as the cards print them. With ZENTRA_WRITE_SCREENSHOTS set,
// the three screens are written at 1024, 1320 and 1920 pixels wide with the weights on and off,
// and once in the dark appearance.

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/result_actions.h"
#include "app/screens/correlation/correlation_views.h"
#include "app/screens/descriptives/descriptives_view.h"
#include "app/screens/regression/regression_views.h"
#include "app/shell/agreement_view.h"
#include "app/shell/main_window.h"
#include "app/state/studio_state.h"
#include "app/state/weighted_cards_fit.h"

#include "tests/support/layout_checks.h"
#include "tests/support/screen_window.h"
#include "tests/support/screenshots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QFontMetricsF>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace zentra::weighted_cards_gui_test {
namespace {

const QString wgFixtures = QStringLiteral(ZENTRA_FIXTURES_DIR "/screens/survey/");

// "title: value, detail" of every tile under the widget, in reading order.
QStringList wgTiles(const QWidget* root) {
    QStringList out;
    for (const MetricTile* tile : root->findChildren<MetricTile*>()) out << tile->accessibleName();
    return out;
}

QStringList wgLabels(const QWidget* root) {
    QStringList out;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (label->isVisibleTo(root)) out << label->text();
    }
    return out;
}

// The tile values under the widget that do not show whole on one line: wrapped, or wider than
// their label.
QStringList wgBrokenValues(const QWidget* root) {
    QStringList out;
    for (const MetricTile* tile : root->findChildren<MetricTile*>()) {
        const auto* value = tile->findChild<QLabel*>(QStringLiteral("tileValue"));
        if (!value || !value->isVisibleTo(root)) continue;
        if (value->wordWrap() || QFontMetricsF(value->font()).horizontalAdvance(value->text()) > value->contentsRect().width())
            out << value->text() + QStringLiteral(" in %1 px").arg(value->contentsRect().width());
    }
    return out;
}

// What a window shows of one design.
struct WgDesign {
    const char* name;
    const char* fixture;
    const char* strata;
    const char* cluster;
    // Descriptives tiles (R: svymean, svytotal; SD, median and skewness with frequency weights).
    QStringList descriptives;
    // Correlation tiles (R: svyvar, cov2cor, delta-method SE, Fisher z interval on degf); r, its
    // interval and its standard error without the leading zero.
    QStringList correlation;
    // Regression coefficient rows (R: svyglm(api00 ~ enroll), t referred to degf).
    QList<QStringList> coefficients;
};

const QList<WgDesign>& wgDesigns() {
    static const QList<WgDesign> designs{
        {"strat",
         "apistrat.csv",
         "stype",
         "",
         {"Weighted mean: 662.29, api00", "Std. error: 9.54, design-based", "95% CI: 643.48–681.09, design-based",
          "Weighted median: 668.00, population", "Weighted SD: 122.95, spread", "Weighted skew: -0.04, shape",
          "Population total: 4102207.9, weighted sum", "Sum of weights: 6194.0, population size", "Valid n: 200, of 200"},
         {"Weighted r: -.243, api00, enroll", "Std. error: .054, design-based", "95% CI: [-.346, -.134], Fisher z", "p: < .001, df 197"},
         {{"Intercept", "702.616", "14.709", "47.77", "< .001"}, {"enroll", "-0.068", "0.015", "-4.57", "< .001"}}},
        {"clus",
         "apiclus1.csv",
         "",
         "dnum",
         {"Weighted mean: 644.17, api00", "Std. error: 23.78, design-based", "95% CI: 593.17–695.17, design-based",
          "Weighted median: 652.00, population", "Weighted SD: 105.47, spread", "Weighted skew: -0.01, shape",
          "Population total: 3989985.5, weighted sum", "Sum of weights: 6194.0, population size", "Valid n: 183, of 183"},
         {"Weighted r: -.141, api00, enroll", "Std. error: .075, design-based", "95% CI: [-.297, .023], Fisher z", "p: .082, df 14"},
         {{"Intercept", "666.301", "19.157", "34.78", "< .001"}, {"enroll", "-0.040", "0.019", "-2.11", "= .053"}}},
        {"stratclus",
         "apistrat.csv",
         "stype",
         "dnum",
         {"Weighted mean: 662.29, api00", "Std. error: 11.19, design-based", "95% CI: 640.19–684.39, design-based",
          "Weighted median: 668.00, population", "Weighted SD: 122.95, spread", "Weighted skew: -0.04, shape",
          "Population total: 4102207.9, weighted sum", "Sum of weights: 6194.0, population size", "Valid n: 200, of 200"},
         {"Weighted r: -.243, api00, enroll", "Std. error: .058, design-based", "95% CI: [-.355, -.125], Fisher z", "p: < .001, df 159"},
         {{"Intercept", "702.616", "15.975", "43.98", "< .001"}, {"enroll", "-0.068", "0.016", "-4.29", "< .001"}}},
    };
    return designs;
}

class WeightedCardsWindow : public test::ScreenWindowTest {
protected:
    static void settle(StudioState& state) {
        ScreenWindowTest::settle(state);
        QTest::qWait(20);  // the panels seed on the next turn of the event loop
    }

    static void open(MainWindow& window, const WgDesign& d) {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        StudioState& state = *window.state();
        state.importData(wgFixtures + QString::fromLatin1(d.fixture));
        settle(state);
        state.svWeight.set(QStringLiteral("pw"));
        state.svStrata.set(QString::fromLatin1(d.strata));
        state.svCluster.set(QString::fromLatin1(d.cluster));
    }

    static void showDescriptives(MainWindow& window) {
        window.bus().navigate(QStringLiteral("descriptives"));
        settle(*window.state());
        window.state()->selectedDescriptiveVariableName.set(QStringLiteral("api00"));
        settle(*window.state());
    }

    static void showCorrelation(MainWindow& window) {
        window.bus().navigate(QStringLiteral("correlation"));
        settle(*window.state());
        window.state()->corrX.set(QStringLiteral("api00"));
        window.state()->corrY.set(QStringLiteral("enroll"));
        settle(*window.state());
    }

    static void showRegression(MainWindow& window) {
        StudioState& state = *window.state();
        window.bus().navigate(QStringLiteral("regression"));
        settle(state);
        state.setRegModel(RegressionModel::linear);
        state.setRegOutcome(QStringLiteral("api00"));
        state.regPredictors.set(QSet<QString>{QStringLiteral("enroll")});
        state.runRegression();
        settle(state);
    }

    static QWidget* card(MainWindow& window, const QString& name) { return window.findChild<QWidget*>(name); }
};

TEST_F(WeightedCardsWindow, TheApiSamplesReadAsTheSurveyPackageGivesThem) {
    for (const WgDesign& d : wgDesigns()) {
        SCOPED_TRACE(d.name);
        MainWindow window;
        window.resize(MainWindow::defaultWidth, 1000);
        open(window, d);
        StudioState& state = *window.state();
        state.surveyWeightsActive.set(true);

        showDescriptives(window);
        QWidget* descriptives = card(window, QStringLiteral("weightedDescriptivesCard"));
        ASSERT_NE(descriptives, nullptr);
        const QStringList tiles = wgTiles(descriptives);
        for (const QString& want : d.descriptives) EXPECT_TRUE(tiles.contains(want)) << want.toStdString() << "\n" << tiles.join('\n').toStdString();

        showCorrelation(window);
        QWidget* correlation = card(window, QStringLiteral("weightedCorrelationCard"));
        ASSERT_NE(correlation, nullptr);
        EXPECT_EQ(wgTiles(correlation), d.correlation);

        showRegression(window);
        auto* regression = window.findChild<RegressionFamilyView*>();
        ASSERT_NE(regression, nullptr);
        ASSERT_NE(window.findChild<QWidget*>(QStringLiteral("weightedStandardErrors")), nullptr);
        const QStringList labels = wgLabels(regression);
        // Titled as the weighted model it shows, not as ordinary least squares.
        EXPECT_TRUE(labels.contains(QStringLiteral("Survey-Weighted Linear Regression")));
        EXPECT_FALSE(labels.contains(QStringLiteral("Linear Regression (OLS)")));
        for (const QStringList& row : d.coefficients) {
            for (const QString& cell : row) EXPECT_TRUE(labels.contains(cell)) << cell.toStdString();
        }
    }
}

TEST_F(WeightedCardsWindow, TheCardsFollowTheSwitchAndStageTheirFindings) {
    MainWindow window;
    window.resize(MainWindow::defaultWidth, 1000);
    open(window, wgDesigns().front());
    StudioState& state = *window.state();

    showDescriptives(window);
    EXPECT_EQ(card(window, QStringLiteral("weightedDescriptivesCard")), nullptr);
    // The "Choose variable" card stays above an unweighted result, and goes once the weighted
    // estimates lead the page.
    auto asksToChoose = [&window] {
        const auto* view = window.findChild<QWidget*>(QStringLiteral("screen_descriptives"));
        return view && wgLabels(view).contains(QStringLiteral("Choose a variable on the right"));
    };
    EXPECT_TRUE(asksToChoose());
    state.surveyWeightsActive.set(true);
    settle(state);
    QWidget* descriptives = card(window, QStringLiteral("weightedDescriptivesCard"));
    ASSERT_NE(descriptives, nullptr);
    EXPECT_FALSE(asksToChoose());
    auto* bar = descriptives->findChild<ResultActions*>();
    ASSERT_NE(bar, nullptr);
    bar->stageButton()->click();
    QApplication::processEvents();
    ASSERT_EQ(state.reportItems().size(), 1);
    EXPECT_EQ(state.reportItems().front().title, QStringLiteral("Weighted descriptives: api00"));
    EXPECT_TRUE(state.reportItems().front().apaSummary.startsWith(
        QStringLiteral("The design-based weighted mean of api00 was 662.29 (SE = 9.54, 95% CI [643.48, 681.09]), over 200 cases")));

    // A redraw for another choice formats the kept estimate again rather than computing it.
    const WdFit* kept = state.wdFit().get();
    ASSERT_NE(kept, nullptr);
    state.selectedDescriptiveGroupName.set(QStringLiteral("stype"));
    settle(state);
    EXPECT_EQ(state.wdFit().get(), kept);
    EXPECT_NE(card(window, QStringLiteral("weightedDescriptivesCard")), nullptr);
    state.selectedDescriptiveGroupName.set(QString());
    settle(state);

    // Weights without strata or clusters: weighted, not design-based (R: svymean with
    // svydesign(id = ~1, weights = ~pw), SE 9.585).
    state.svStrata.set(QString());
    settle(state);
    descriptives = card(window, QStringLiteral("weightedDescriptivesCard"));
    ASSERT_NE(descriptives, nullptr);
    EXPECT_TRUE(wgLabels(descriptives).contains(QStringLiteral("Weighted · weight = pw")));
    EXPECT_TRUE(wgTiles(descriptives).contains(QStringLiteral("Std. error: 9.59, assumes simple random sampling")))
        << wgTiles(descriptives).join('\n').toStdString();
    state.svStrata.set(QStringLiteral("stype"));

    // A weight column without a usable value: the card stays and says so in one line.
    state.svWeight.set(QStringLiteral("stype"));
    settle(state);
    descriptives = card(window, QStringLiteral("weightedDescriptivesCard"));
    ASSERT_NE(descriptives, nullptr);
    EXPECT_TRUE(wgLabels(descriptives).contains(QStringLiteral("Cannot compute weighted estimates")));
    EXPECT_EQ(descriptives->findChild<ResultActions*>(), nullptr);
    state.svWeight.set(QStringLiteral("pw"));

    showRegression(window);
    auto* regression = window.findChild<RegressionFamilyView*>();
    ASSERT_NE(regression, nullptr);
    ASSERT_NE(regression->resultActions(), nullptr);
    regression->resultActions()->stageButton()->click();
    QApplication::processEvents();
    ASSERT_EQ(state.reportItems().size(), 2);
    EXPECT_EQ(state.reportItems().back().title, QStringLiteral("Weighted Linear Regression: api00"));

    // Weights off: the ordinary model again.
    state.surveyWeightsActive.set(false);
    settle(state);
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("weightedStandardErrors")), nullptr);
    EXPECT_TRUE(wgLabels(regression).contains(QStringLiteral("R squared")));
}

TEST_F(WeightedCardsWindow, LargeDataAreWeightedOnTheRunnerAndTheCardFillsInWhenTheyLand) {
    MainWindow window;
    window.resize(MainWindow::defaultWidth, 1000);
    open(window, wgDesigns().front());
    StudioState& state = *window.state();
    state.wcBackgroundCells = 0;  // every weighted card goes to the thread pool
    showCorrelation(window);
    state.surveyWeightsActive.set(true);
    // Until the run lands the card says it is computing; afterwards it holds the estimate.
    settle(state);
    QWidget* correlation = card(window, QStringLiteral("weightedCorrelationCard"));
    ASSERT_NE(correlation, nullptr);
    EXPECT_EQ(wgTiles(correlation), wgDesigns().front().correlation);
    ASSERT_NE(state.wcorrFit(), nullptr);

    showRegression(window);
    ASSERT_NE(window.findChild<QWidget*>(QStringLiteral("weightedStandardErrors")), nullptr);
    EXPECT_TRUE(wgLabels(window.findChild<RegressionFamilyView*>()).contains(QStringLiteral("702.616")));
}

TEST_F(WeightedCardsWindow, ScreensWithTheWeightsOnAndOff) {
    struct Screen {
        const char* name;
        void (*show)(MainWindow&);
    };
    const Screen screens[] = {{"descriptives", &WeightedCardsWindow::showDescriptives},
                              {"correlation", &WeightedCardsWindow::showCorrelation},
                              {"regression", &WeightedCardsWindow::showRegression}};
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        for (const Screen& screen : screens) {
            for (const int width : {1024, MainWindow::defaultWidth, 1920}) {
                if (appearance == Appearance::dark && width != MainWindow::defaultWidth) continue;
                for (const bool on : {false, true}) {
                    if (appearance == Appearance::dark && !on) continue;
                    QApplication::setPalette(Palette::widgetPalette(appearance));
                    MainWindow window;
                    window.resize(width, 900);
                    open(window, wgDesigns().front());
                    window.state()->surveyWeightsActive.set(on);
                    screen.show(window);
                    zentra::test::settleLayouts();
                    const std::string where = std::string(screen.name) + (on ? " on" : " off") + " at " + std::to_string(width);
                    QWidget* page = window.findChild<QWidget*>(QStringLiteral("screen_") + QString::fromLatin1(screen.name));
                    if (page) {
                        const QStringList faults = zentra::test::layoutFaults(*page);
                        EXPECT_TRUE(faults.isEmpty()) << where << ":\n" << faults.join(QLatin1Char('\n')).toStdString();
                        // A weighted card's interval such as "[-.346, -.134]" is never broken over two lines.
                        for (const char* name : {"weightedDescriptivesCard", "weightedCorrelationCard"}) {
                            const QWidget* weighted = card(window, QString::fromLatin1(name));
                            if (!weighted) continue;
                            const QStringList broken = wgBrokenValues(weighted);
                            EXPECT_TRUE(broken.isEmpty()) << where << " " << name << ":\n" << broken.join(QLatin1Char('\n')).toStdString();
                        }
                    }
                    // The weighted card in view: it sits under the tiles on the Descriptives page.
                    if (QWidget* weighted = card(window, QStringLiteral("weightedDescriptivesCard"))) {
                        for (QWidget* up = weighted->parentWidget(); up; up = up->parentWidget()) {
                            if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                                scroll->verticalScrollBar()->setValue(weighted->mapTo(scroll->widget(), QPoint(0, 0)).y() - 24);
                                break;
                            }
                        }
                    }
                    const QString look = appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
                    QTest::qWait(30);
                    zentra::test::writeScreenshot(window, QStringLiteral("weighted_%1_%2_%3_%4.png")
                                                              .arg(QString::fromLatin1(screen.name),
                                                                   on ? QStringLiteral("on") : QStringLiteral("off"), look)
                                                              .arg(width));
                }
            }
        }
    }
}

}  // namespace
}  // namespace zentra::weighted_cards_gui_test
