// The mediation and moderation screen and the survival screen in a real window: a Kaplan-Meier
// by sex and a Cox model on R's lung data, a mediation and a moderation on a simulated set, each
// run from its setup panel and staged into the report. At 1024, 1320 and 1920 pixels wide no
// card reaches past the window; with ZENTRA_WRITE_SCREENSHOTS set, the screens are written
// light and dark. Also the survival chart's geometry: steps, log-scale bands, censoring marks.

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/result_actions.h"
#include "app/kit/survival_chart.h"
#include "app/kit/survival_curve_model.h"
#include "app/screens/shared/fit_result_view.h"
#include "app/screens/shared/fit_setup_panels.h"
#include "app/shell/agreement_view.h"
#include "app/shell/main_window.h"
#include "app/state/studio_state.h"

#include "core/survival/survival_analysis.h"
#include "tests/support/screen_window.h"
#include "tests/support/screenshots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cmath>

namespace zentra::mediation_survival_gui_test {
namespace {

using test::chooseIn;
using test::expectCardsInside;
using test::shownCard;
using test::shownChild;

// Drives the fit screens from import to report and checks, without a window, the geometry the
// survival chart draws from. The window tests share one path: show a MainWindow, import a CSV, let
// the work settle, navigate, choose variables in the setup panel, click Run, settle again, then
// read the result from StudioState and the cards from the view. Panels and views are looked up
// again after most steps that can rebuild them, so a new step should not lean on an older pointer.
// The curve test instead feeds a hand-built stratum to SurvivalCurveModel.
const QString lungPath = QStringLiteral(ZENTRA_FIXTURES_DIR "/survival/lung.csv");
const QString mediationPath = QStringLiteral(ZENTRA_FIXTURES_DIR "/regression/mediation_sim.csv");

// Adds nothing to its base; it gives these tests their own suite name, and settingsDir_, where the
// recoded file is written, is inherited.
class FitScreensWindow : public test::ScreenWindowTest {};

TEST(SurvivalCurveModel, StepsBandsAndCensoringMarksFollowTheCurve) {
    KaplanMeierStratum stratum;
    // The last number of a point is the standard error of its survival: 0.178885438 / 0.8 =
    // 0.223606798, the factor the band check below uses. It is NaN at the last point, where
    // survival is 0 and a log-scale band has no value.
    stratum.points = {{2.0, 0.8, 5, 1, 0.178885438}, {4.0, 0.4, 3, 2, 0.219089023}, {6.0, 0.0, 1, 1, std::nan("")}};
    // One time falls between two events, one exactly on an event and one after the last, so the
    // three marks cover the three ways of looking up a height.
    stratum.censoredTimes = {3.0, 4.0, 7.0};
    // Three event times give four steps, because a flat step at survival 1 runs from 0 to the
    // first event. The second argument closes the last step: 6 to 9 here.
    const auto steps = SurvivalCurveModel::steps(stratum, 9.0);
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].from, 0.0);
    EXPECT_EQ(steps[0].to, 2.0);
    EXPECT_EQ(steps[0].survival, 1.0);
    // survfit's log band at t = 2 of 5 cases with one death: 0.8 exp(±1.96 · 0.2236).
    EXPECT_NEAR(steps[1].lower, 0.8 * std::exp(-SurvivalCurveModel::bandZ * 0.223606798), 1e-8);
    // Unclipped, the upper limit would be 0.8 · exp(1.96 · 0.2236), about 1.24, which no survival
    // probability can reach.
    EXPECT_NEAR(steps[1].upper, 1.0, 1e-12);  // clipped at 1
    EXPECT_EQ(steps[3].from, 6.0);
    EXPECT_EQ(steps[3].to, 9.0);
    EXPECT_EQ(steps[3].survival, 0.0);
    EXPECT_TRUE(std::isnan(steps[3].lower));
    const auto marks = SurvivalCurveModel::censorMarks(stratum);
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0].survival, 0.8);
    EXPECT_EQ(marks[1].survival, 0.4);  // censored at an event time: after that time's events
    // Time 7 lies past the last event at 6, so its mark sits on the final height, 0.
    EXPECT_EQ(marks[2].survival, 0.0);
}

TEST_F(FitScreensWindow, KaplanMeierAndCoxRunFromThePanelAndStage) {
    for (const int width : {1024, 1320, 1920}) {
        for (Appearance appearance : {Appearance::light, Appearance::dark}) {
            // Dark is taken at 1320 alone, which makes four passes. The last one, 1920, is light,
            // so a completed loop leaves the light palette set on the application.
            if (appearance == Appearance::dark && width != 1320) continue;
            // Set before the window is built, so its widgets are created under the palette of this
            // pass.
            QApplication::setPalette(Palette::widgetPalette(appearance));
            // Ends each picture's file name, for instance _dark_1320.png, so that passes do not
            // overwrite each other's pictures.
            const QString suffix = (appearance == Appearance::light ? QStringLiteral("_light") : QStringLiteral("_dark")) +
                                   QStringLiteral("_%1.png").arg(width);
            MainWindow window;
            window.resize(width, 860);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            StudioState& state = *window.state();
            state.importData(lungPath);
            // The import has to land before the navigation: the time and event variables checked
            // below are seeded from its columns as the screen comes up.
            settle(state);
            window.bus().navigate(QStringLiteral("survival"));
            QApplication::processEvents();
            QTest::qWait(20);
            auto* view = shownChild<FitResultView>(window);
            auto* panel = shownChild<SurvivalSetupPanel>(window);
            ASSERT_NE(view, nullptr);
            ASSERT_NE(panel, nullptr);
            EXPECT_EQ(state.survTime(), QStringLiteral("time"));  // seeded as the screen came up
            EXPECT_EQ(state.survEvent(), QStringLiteral("event"));
            ASSERT_NE(shownCard(*view, QStringLiteral("setupCard")), nullptr);
            if (width == 1320 && appearance == Appearance::light) zentra::test::writeScreenshot(window, QStringLiteral("survival_setup") + suffix);

            chooseIn(panel->groupPicker(), QStringLiteral("sex"));
            // QPushButton::click() does nothing on a disabled button, so without this check a
            // refused choice would only show later, as a missing result.
            ASSERT_TRUE(panel->runButton()->isEnabled());
            panel->runButton()->click();
            settle(state);
            view = shownChild<FitResultView>(window);
            ASSERT_TRUE(state.survKMResult());
            auto* chart = view->findChild<SurvivalChart*>(QStringLiteral("survivalChart"));
            ASSERT_NE(chart, nullptr);
            // Grouping by sex must reach the chart itself: one stratum for each of the two codes
            // in the data.
            EXPECT_EQ(chart->result().strata.size(), 2u);
            ASSERT_NE(view->resultActions(), nullptr);
            expectCardsInside(*view, width);
            QTest::qWait(30);
            zentra::test::writeScreenshot(window, QStringLiteral("survival_km") + suffix);
            view->resultActions()->stageButton()->click();
            QApplication::processEvents();
            // Stops the test here if nothing was staged, since front() on an empty list is
            // undefined.
            ASSERT_EQ(state.reportItems().size(), 1);
            EXPECT_EQ(state.reportItems().front().title, QStringLiteral("Kaplan–Meier Estimates of Survival"));

            // Cox: the method button, three covariates, Run.
            panel = shownChild<SurvivalSetupPanel>(window);
            panel->modeButton(SurvivalAnalysisMode::cox)->click();
            QApplication::processEvents();
            panel = shownChild<SurvivalSetupPanel>(window);
            // No covariate is ticked yet, and a Cox model needs at least one, so Run has to stay
            // off until the loop below has chosen them.
            EXPECT_FALSE(panel->runButton()->isEnabled());
            for (const QString& name : {QStringLiteral("age"), QStringLiteral("sex"), QStringLiteral("ph_ecog")}) {
                QPushButton* row = panel->covariateButton(name);
                ASSERT_NE(row, nullptr) << name.toStdString();
                row->click();
                QApplication::processEvents();
                // The next covariate's button must come from the panel as it stands after this
                // click, not from one the click may have replaced.
                panel = shownChild<SurvivalSetupPanel>(window);
            }
            ASSERT_TRUE(panel->runButton()->isEnabled());
            panel->runButton()->click();
            settle(state);
            ASSERT_TRUE(state.survCoxResult());
            view = shownChild<FitResultView>(window);
            ASSERT_NE(shownCard(*view, QStringLiteral("coefficientsCard")), nullptr);
            expectCardsInside(*view, width);
            QTest::qWait(30);
            zentra::test::writeScreenshot(window, QStringLiteral("survival_cox") + suffix);
            view->resultActions()->stageButton()->click();
            QApplication::processEvents();
            // The Kaplan-Meier item staged earlier in this pass is still there, so the Cox model
            // makes two.
            EXPECT_EQ(state.reportItems().size(), 2);
        }
    }
}

// lung's own coding, 1 = censored and 2 = dead: the panel reads 2 as the event, and the
// screen's subtitle names that coding, before the run and after it, instead of "nonzero = event".
TEST_F(FitScreensWindow, KaplanMeierSubtitleNamesTheEventCodingOfTheRun) {
    QFile source(lungPath);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(source.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // Starts at 1 to leave the header alone. The event code is the second field: "1" becomes "2"
    // and anything else becomes "1", so a row ending in death goes from 1 to 2 and a censored one
    // from 0 to 1.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QStringList fields = lines[i].split(u',');
        fields[1] = fields[1] == u"1" ? QStringLiteral("2") : QStringLiteral("1");
        lines[i] = fields.join(u',');
    }
    // The quotes are part of the match, so only the quoted column name is renamed; the event
    // picker below then has to find "status".
    lines[0].replace(QStringLiteral("\"event\""), QStringLiteral("\"status\""));
    const QString path = settingsDir_.filePath(QStringLiteral("lung12.csv"));
    QFile recoded(path);
    ASSERT_TRUE(recoded.open(QIODevice::WriteOnly));
    // Splitting with SkipEmptyParts dropped the final line break, so it is put back here.
    recoded.write(lines.join(u'\n').toUtf8() + '\n');
    // QFile buffers its writes and this object lives until the test ends, so the file is closed
    // before the import reads it.
    recoded.close();

    MainWindow window;
    window.resize(1320, 860);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    StudioState& state = *window.state();
    state.importData(path);
    settle(state);
    window.bus().navigate(QStringLiteral("survival"));
    QApplication::processEvents();
    auto* panel = shownChild<SurvivalSetupPanel>(window);
    ASSERT_NE(panel, nullptr);
    chooseIn(panel->eventPicker(), QStringLiteral("status"));
    const QString subtitle =
        QStringLiteral("Nonparametric survival curves with optional strata. Event coding: 1 = censored, 2 = event.");
    // Looks the view up on each call, so it works before the run and after it. Comparing the whole
    // list with a single entry fails when the subtitle is missing, worded differently or shown
    // twice.
    const auto shownSubtitles = [&window] {
        QStringList texts;
        auto* view = shownChild<FitResultView>(window);
        if (!view) return texts;
        for (QLabel* label : view->findChildren<QLabel*>())
            if (label->isVisibleTo(view) && label->text().contains(QStringLiteral("Event coding"))) texts << label->text();
        return texts;
    };
    EXPECT_EQ(shownSubtitles(), QStringList{subtitle});
    panel = shownChild<SurvivalSetupPanel>(window);
    ASSERT_TRUE(panel->runButton()->isEnabled());
    panel->runButton()->click();
    settle(state);
    ASSERT_TRUE(state.survKMResult());
    EXPECT_EQ(shownSubtitles(), QStringList{subtitle});
}

TEST_F(FitScreensWindow, MediationAndModerationRunFromThePanelAndStage) {
    for (const int width : {1024, 1320, 1920}) {
        for (Appearance appearance : {Appearance::light, Appearance::dark}) {
            if (appearance == Appearance::dark && width != 1320) continue;
            QApplication::setPalette(Palette::widgetPalette(appearance));
            const QString suffix = (appearance == Appearance::light ? QStringLiteral("_light") : QStringLiteral("_dark")) +
                                   QStringLiteral("_%1.png").arg(width);
            MainWindow window;
            window.resize(width, 860);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            StudioState& state = *window.state();
            state.importData(mediationPath);
            settle(state);
            window.bus().navigate(QStringLiteral("mediation"));
            QApplication::processEvents();
            QTest::qWait(20);
            auto* panel = shownChild<MediationSetupPanel>(window);
            ASSERT_NE(panel, nullptr);
            // Seeded: X = x, Y = cv (the last), M = m. Choose y as the outcome and tick cv.
            EXPECT_EQ(state.medX(), QStringLiteral("x"));
            // The outcome moves off cv first; cv is then looked for among the covariates.
            chooseIn(panel->picker(MediationRole::y), QStringLiteral("y"));
            panel = shownChild<MediationSetupPanel>(window);
            chooseIn(panel->picker(MediationRole::third), QStringLiteral("m"));
            panel = shownChild<MediationSetupPanel>(window);
            ASSERT_NE(panel->covariateButton(QStringLiteral("cv")), nullptr);
            panel->covariateButton(QStringLiteral("cv"))->click();
            QApplication::processEvents();
            panel = shownChild<MediationSetupPanel>(window);
            ASSERT_TRUE(panel->runButton()->isEnabled());
            panel->runButton()->click();
            settle(state);
            ASSERT_TRUE(state.medResult());
            auto* view = shownChild<FitResultView>(window);
            ASSERT_NE(view, nullptr);
            ASSERT_NE(shownCard(*view, QStringLiteral("pathsCard")), nullptr);
            expectCardsInside(*view, width);
            QTest::qWait(30);
            zentra::test::writeScreenshot(window, QStringLiteral("mediation") + suffix);
            view->resultActions()->stageButton()->click();
            QApplication::processEvents();
            ASSERT_EQ(state.reportItems().size(), 1);
            // The title carries the chosen roles, so it also shows that x, m and y reached the
            // staged item in the right places.
            EXPECT_EQ(state.reportItems().front().title, QStringLiteral("Mediation: x → m → y"));

            panel->modeButton(MediationScreenMode::moderation)->click();
            QApplication::processEvents();
            panel = shownChild<MediationSetupPanel>(window);
            // Changing the mode clears the run flag, so the finished mediation does not count as a
            // run of the moderation.
            EXPECT_FALSE(state.medHasRun());
            // The third role is now the moderator rather than the mediator. X and Y are not chosen
            // again; the run relies on the earlier choices.
            chooseIn(panel->picker(MediationRole::third), QStringLiteral("cv"));
            panel = shownChild<MediationSetupPanel>(window);
            panel->runButton()->click();
            settle(state);
            // Run was clicked without checking that it was enabled, so a click that did nothing
            // shows up here.
            ASSERT_TRUE(state.modResult());
            view = shownChild<FitResultView>(window);
            ASSERT_NE(shownCard(*view, QStringLiteral("slopesCard")), nullptr);
            expectCardsInside(*view, width);
            QTest::qWait(30);
            zentra::test::writeScreenshot(window, QStringLiteral("moderation") + suffix);
        }
    }
}

}  // namespace
}  // namespace zentra::mediation_survival_gui_test
