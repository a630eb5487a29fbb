// Every screen of the sidebar in a real window at 1024, 1320 and 1920 pixels wide, with a data
// set loaded and results shown where the screen has a Run: nothing drawn over anything else,
// nothing reaching past its parent, no label or button text cut, on the page and in its setup
// panel (tests/support/layout_checks.h says what is checked).

#include "app/kit/palette.h"
#include "app/kit/result_actions.h"
#include "app/shell/agreement_view.h"
#include "app/shell/inspector_view.h"
#include "app/shell/main_window.h"
#include "app/shell/workspace_router.h"
#include "app/state/studio_state.h"

#include "tests/support/layout_checks.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <vector>

namespace zentra::every_screen_layout_test {
namespace {

const QString bfiCsv = QStringLiteral(ZENTRA_FIXTURES_DIR "/screens/bfi.csv");
const QString mtcarsCsv = QStringLiteral(ZENTRA_FIXTURES_DIR "/regression/mtcars.csv");
const QString airqualityCsv = QStringLiteral(ZENTRA_FIXTURES_DIR "/screens/airquality.csv");
const QString lungCsv = QStringLiteral(ZENTRA_FIXTURES_DIR "/survival/lung.csv");
const QString mediationCsv = QStringLiteral(ZENTRA_FIXTURES_DIR "/regression/mediation_sim.csv");

// A screen to look at: the data it is shown with, and what a user would have done on it
// (choices made, Run pressed) before looking.
struct ScreenVisit {
    QString screen;
    QString data;
    std::function<void(StudioState&)> act;
};

void waitForRuns(StudioState& state) {
    QTRY_VERIFY_WITH_TIMEOUT(!state.isComputing(), 60000);
    QApplication::processEvents();
}

// Stages whatever the shown screen offers, so the report screens have findings to show.
void stageShown(MainWindow& window) {
    for (ResultActions* actions : window.findChildren<ResultActions*>())
        if (actions->isVisibleTo(&window) && actions->stageButton()->isEnabled()) actions->stageButton()->click();
    QApplication::processEvents();
}

const std::vector<ScreenVisit>& visits() {
    static const std::vector<ScreenVisit> list{
        {QStringLiteral("overview"), bfiCsv, {}},
        {QStringLiteral("importData"), bfiCsv, {}},
        {QStringLiteral("dataPreview"), bfiCsv, {}},
        {QStringLiteral("instrumentMap"), bfiCsv, {}},
        {QStringLiteral("variableTypes"), bfiCsv, {}},
        {QStringLiteral("dataPrep"), bfiCsv, {}},
        {QStringLiteral("scalesReliability"), bfiCsv, [](StudioState& s) { s.selectLikertCandidateItemsForReliability(); }},
        {QStringLiteral("descriptives"), bfiCsv, [](StudioState& s) { s.selectedDescriptiveVariableName.set(QStringLiteral("age")); }},
        {QStringLiteral("nonparametric"), bfiCsv,
         [](StudioState& s) {
             s.npTest.set(NPTest::chiSquare);
             s.npRowCat.set(QStringLiteral("gender"));
             s.npColCat.set(QStringLiteral("education"));
             s.npHasRun.set(true);
         }},
        {QStringLiteral("dataReduction"), bfiCsv, {}},
        {QStringLiteral("multivariate"), bfiCsv, {}},
        {QStringLiteral("sem"), bfiCsv, {}},
        {QStringLiteral("survey"), bfiCsv, {}},
        {QStringLiteral("multilevel"), bfiCsv, {}},
        {QStringLiteral("latentClass"), bfiCsv, {}},
        {QStringLiteral("invariance"), bfiCsv, {}},
        {QStringLiteral("findings"), bfiCsv, [](StudioState& s) { s.assembleReport(); }},
        {QStringLiteral("technicalAppendix"), bfiCsv, {}},
        {QStringLiteral("export"), bfiCsv, {}},
        {QStringLiteral("dataQuality"), airqualityCsv,
         [](StudioState& s) {
             s.impRegOutcome.set(QStringLiteral("Ozone"));
             s.impRegPredictors.set({QStringLiteral("Temp"), QStringLiteral("Wind")});
             s.clUpper.set(QStringLiteral("100"));
             s.runImputation();
         }},
        {QStringLiteral("correlation"), mtcarsCsv, {}},
        {QStringLiteral("regression"), mtcarsCsv, [](StudioState& s) { s.runRegression(); }},
        {QStringLiteral("survival"), lungCsv,
         [](StudioState& s) {
             s.survGroup.set(QStringLiteral("sex"));
             s.runSurvival();
         }},
        {QStringLiteral("mediation"), mediationCsv, [](StudioState& s) { s.runMediationScreen(); }},
    };
    return list;
}

class EveryScreen : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
        QSettings().clear();
        QApplication::setPalette(Palette::widgetPalette(Appearance::light));
        AgreementFlag::instance().accept();
    }

    QTemporaryDir dir_;
};

TEST_P(EveryScreen, NothingOverlapsReachesOutOrIsCut) {
    const int width = GetParam();
    MainWindow window;
    window.resize(width, MainWindow::defaultHeight);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    StudioState& state = *window.state();
    QString loaded;
    QElapsedTimer clock;
    clock.start();
    for (const ScreenVisit& visit : visits()) {
        fprintf(stderr, "TIMING %s %lld\n", qPrintable(visit.screen), clock.restart());
        if (visit.data != loaded) {
            state.importData(visit.data);
            waitForRuns(state);
            ASSERT_FALSE(state.importError().has_value()) << visit.data.toStdString();
            loaded = visit.data;
        }
        window.bus().navigate(visit.screen);
        QApplication::processEvents();
        if (visit.act) {
            visit.act(state);
            waitForRuns(state);
        }
        zentra::test::settleLayouts();
        const std::string where = visit.screen.toStdString() + " at " + std::to_string(width);
        const QStringList faults = zentra::test::layoutFaults(window);
        EXPECT_TRUE(faults.isEmpty()) << where << ":\n" << faults.join(QLatin1Char('\n')).toStdString();
        if (qEnvironmentVariableIsSet("PROBE_SHOTS")) {
            QScrollArea* biggest = nullptr;
            for (QScrollArea* a : window.router()->findChildren<QScrollArea*>())
                if (a->isVisibleTo(&window) && a->widget() && (!biggest || a->widget()->height() > biggest->widget()->height())) biggest = a;
            if (biggest) biggest->widget()->grab().save(qEnvironmentVariable("PROBE_SHOTS") + QStringLiteral("/%1_%2_full.png").arg(visit.screen).arg(width));
        }
        if (qEnvironmentVariableIsSet("PROBE_SHOTS")) window.grab().save(qEnvironmentVariable("PROBE_SHOTS") + QStringLiteral("/%1_%2.png").arg(visit.screen).arg(width));
        stageShown(window);
    }
    fprintf(stderr, "TIMING end %lld\n", clock.restart());
}

INSTANTIATE_TEST_SUITE_P(Widths, EveryScreen, ::testing::Values(1024, 1320, 1920));

}  // namespace
}  // namespace zentra::every_screen_layout_test
