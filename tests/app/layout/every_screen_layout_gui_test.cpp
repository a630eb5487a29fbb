// Every screen of the sidebar in a real window at 1024, 1320 and 1920 pixels wide (and at 1024
// by the window's smallest height, 760, and by 768, where the setup panels need their vertical
// scroll bar), with a data set loaded and results shown where the screen has a Run: nothing
// drawn over anything else, nothing reaching past its parent, no label, button or pill text cut,
// anywhere in the window (page, setup panel, sidebar, toolbar; tests/support/layout_checks.h
// says what is checked), and no page or setup panel scrolling sideways. The walk runs once more
// at the three widths with each data set's first variable bearing a 62-character name: setup
// panels and result cards shorten it in place rather than growing past their column.

#include "app/kit/palette.h"
#include "app/kit/result_actions.h"
#include "app/screens/findings/findings_view.h"
#include "app/shell/agreement_view.h"
#include "app/shell/feedback_tab.h"
#include "app/shell/inspector_view.h"
#include "app/shell/main_window.h"
#include "app/shell/workspace_router.h"
#include "app/state/studio_state.h"

#include "tests/support/layout_checks.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <string>
#include <vector>

namespace zentra::every_screen_layout_test {
namespace {

const QString bfiCsv = QStringLiteral(ZENTRA_FIXTURES_DIR "/screens/bfi.csv");
const QString mtcarsCsv = QStringLiteral(ZENTRA_FIXTURES_DIR "/regression/mtcars.csv");
const QString airqualityCsv = QStringLiteral(ZENTRA_FIXTURES_DIR "/screens/airquality.csv");
const QString lungCsv = QStringLiteral(ZENTRA_FIXTURES_DIR "/survival/lung.csv");
const QString mediationCsv = QStringLiteral(ZENTRA_FIXTURES_DIR "/regression/mediation_sim.csv");
const QString schoolCsv = QStringLiteral(ZENTRA_FIXTURES_DIR "/latent/holzinger_swineford_school.csv");
const QString irisCsv = QStringLiteral(ZENTRA_FIXTURES_DIR "/latent/iris.csv");
const QString multivariateIrisCsv = QStringLiteral(ZENTRA_FIXTURES_DIR "/screens/multivariate/iris.csv");
const QString sleepstudyCsv = QStringLiteral(ZENTRA_FIXTURES_DIR "/multilevel/sleepstudy.csv");
const QString semCsv = QStringLiteral(ZENTRA_FIXTURES_DIR "/sem/holzinger_swineford.csv");
const QString apiclusCsv = QStringLiteral(ZENTRA_FIXTURES_DIR "/screens/survey/apiclus1.csv");

// A screen to look at: the data it is shown with, and what a user would have done on it
// (choices made, Run pressed) before looking. A screen with a result shows it with its actions
// bar (Add to report, copy), which the walk checks is there.
// The walk runs once more with the data sets' first variables renamed to a long name, as survey
// tools export question text; a visit names its variables through `Named`, which gives the name
// a variable has in the data set shown.
struct Named {
    QString from;
    QString to;
    QString operator()(const QString& name) const { return name == from ? to : name; }
};

struct ScreenVisit {
    QString screen;
    QString data;
    std::function<void(MainWindow&, const Named&)> act;
    bool result = false;
};

void waitForRuns(StudioState& state) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.isComputing(); }, 60000));
    QApplication::processEvents();
}

QList<ResultActions*> shownResults(MainWindow& window) {
    QList<ResultActions*> shown;
    for (ResultActions* actions : window.findChildren<ResultActions*>())
        if (actions->isVisibleTo(&window)) shown << actions;
    return shown;
}

// Stages whatever the shown screen offers, so the report screens have findings to show.
void stageShown(MainWindow& window) {
    for (ResultActions* actions : shownResults(window))
        if (actions->stageButton()->isEnabled()) actions->stageButton()->click();
    QApplication::processEvents();
}

// The screen's page never scrolls sideways: what it holds fits its width (a wide table inside
// it may scroll sideways in its own card). The outermost scroll areas under the screen are
// its page.
QStringList pagesScrollingSideways(const QWidget& screen) {
    QStringList found;
    for (const QAbstractScrollArea* area : screen.findChildren<QAbstractScrollArea*>()) {
        if (!area->isVisibleTo(&screen)) continue;
        bool outermost = true;
        for (const QWidget* up = area->parentWidget(); up && up != &screen; up = up->parentWidget())
            outermost = outermost && !qobject_cast<const QAbstractScrollArea*>(up);
        if (outermost && area->horizontalScrollBar()->maximum() > 0)
            found << zentra::test::layoutCheckName(area->parentWidget()) + QStringLiteral("'s page scrolls sideways by %1 px")
                                                                                  .arg(area->horizontalScrollBar()->maximum());
    }
    return found;
}

// The closed feedback tab stands over the window's trailing edge: it may cover no control, text
// or scroll bar that shows there (the window keeps a lane free for it).
QStringList coveredByTheFeedbackTab(MainWindow& window) {
    QStringList found;
    const auto* tab = window.findChild<FeedbackTab*>();
    if (!tab || !tab->handle()->isVisibleTo(&window)) return {QStringLiteral("no feedback tab shows")};
    const QRect handle(tab->handle()->mapTo(&window, QPoint(0, 0)), tab->handle()->size());
    // The lane the tab stands in runs the workspace's full height at the inspector's trailing
    // edge (or beside the screen when the inspector is hidden): a panel wider than its column
    // reaches into it and is cut there, whether or not the tab itself covers it.
    QRect lane;
    if (const auto* shown = window.findChild<QWidget*>(QStringLiteral("feedbackLane")); shown && shown->isVisibleTo(&window)) {
        lane = QRect(shown->mapTo(&window, QPoint(0, 0)), shown->size());
    } else if (QWidget* host = window.inspector() ? window.inspector()->parentWidget() : nullptr) {
        const QRect hostRect(host->mapTo(&window, QPoint(0, 0)), host->size());
        lane = QRect(hostRect.right() - FeedbackTab::handleWidth + 1, hostRect.top(), FeedbackTab::handleWidth, hostRect.height());
    }
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (w == tab || tab->isAncestorOf(w) || !w->isVisibleTo(&window)) continue;
        const auto* label = qobject_cast<QLabel*>(w);
        const bool matters = (label && (!label->text().isEmpty() || !label->pixmap().isNull())) || qobject_cast<QAbstractButton*>(w) ||
                             qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QScrollBar*>(w) ||
                             qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QPlainTextEdit*>(w);
        if (!matters) continue;
        // What shows of it: its rectangle cut by every parent's, in the window's coordinates.
        QRect shown(w->mapTo(&window, QPoint(0, 0)), w->size());
        for (QWidget* up = w->parentWidget(); up && up != &window; up = up->parentWidget())
            shown &= QRect(up->mapTo(&window, QPoint(0, 0)), up->size());
        if (shown.intersects(handle))
            found << zentra::test::layoutCheckName(w) + QStringLiteral(" lies under the feedback tab at ") +
                         zentra::test::layoutCheckRect(shown & handle);
        else if (shown.intersects(lane))
            found << zentra::test::layoutCheckName(w) + QStringLiteral(" reaches into the feedback tab's lane at ") +
                         zentra::test::layoutCheckRect(shown & lane);
    }
    return found;
}

// The sidebar's screens, grouped by the data they are shown with. Compare Means is left to its
// own test (tests/app/screens/compare_means_gui_test.cpp), which walks its tests at these widths.
const std::vector<ScreenVisit>& visits() {
    const auto none = std::function<void(MainWindow&, const Named&)>();
    static const std::vector<ScreenVisit> list{
        {QStringLiteral("overview"), bfiCsv, none},
        {QStringLiteral("importData"), bfiCsv, none},
        {QStringLiteral("dataPreview"), bfiCsv, none},
        {QStringLiteral("instrumentMap"), bfiCsv, none},
        {QStringLiteral("variableTypes"), bfiCsv, none},
        {QStringLiteral("dataPrep"), bfiCsv, none},
        {QStringLiteral("scalesReliability"), bfiCsv,
         [](MainWindow& w, const Named&) { w.state()->selectLikertCandidateItemsForReliability(); }, true},
        {QStringLiteral("descriptives"), bfiCsv,
         [](MainWindow& w, const Named&) { w.state()->selectedDescriptiveVariableName.set(QStringLiteral("age")); }, true},
        {QStringLiteral("nonparametric"), bfiCsv,
         [](MainWindow& w, const Named&) {
             StudioState& s = *w.state();
             s.npTest.set(NPTest::chiSquare);
             s.npRowCat.set(QStringLiteral("gender"));
             s.npColCat.set(QStringLiteral("education"));
             s.npHasRun.set(true);
         },
         true},
        {QStringLiteral("dataReduction"), bfiCsv,
         [](MainWindow& w, const Named& n) {
             StudioState& s = *w.state();
             s.drItems.set({n(QStringLiteral("A1")), "A2", "A3", "A4", "A5", "C1", "C2", "C3", "C4", "C5"});
             s.runDataReduction();
         },
         true},
        {QStringLiteral("dataReduction"), bfiCsv,
         [](MainWindow& w, const Named&) {
             StudioState& s = *w.state();
             s.drEdit([](DataReductionChoices& c) {
                 c.drMethod = DataReductionMethod::efa;
                 c.drFactorCount = 3;
             });
             s.runDataReduction();
         },
         true},
        {QStringLiteral("multivariate"), bfiCsv, none},
        {QStringLiteral("sem"), bfiCsv, none},
        {QStringLiteral("survey"), bfiCsv, none},
        {QStringLiteral("multilevel"), bfiCsv, none},
        {QStringLiteral("latentClass"), bfiCsv, none},
        {QStringLiteral("invariance"), bfiCsv, none},
        // The staged findings, then the report assembled from them.
        {QStringLiteral("findings"), bfiCsv, none},
        {QStringLiteral("findings"), bfiCsv,
         [](MainWindow& w, const Named&) {
             auto* findings = w.findChild<FindingsView*>();
             ASSERT_NE(findings, nullptr);
             findings->assembleButton()->click();
         }},
        {QStringLiteral("technicalAppendix"), bfiCsv, none},
        {QStringLiteral("export"), bfiCsv, none},
        // Missing values, pooled imputation and the cleaning card's pills.
        {QStringLiteral("dataQuality"), airqualityCsv,
         [](MainWindow& w, const Named& n) {
             StudioState& s = *w.state();
             s.impRegOutcome.set(n(QStringLiteral("Ozone")));
             s.impRegPredictors.set({QStringLiteral("Temp"), QStringLiteral("Wind")});
             s.clUpper.set(QStringLiteral("100"));
             s.runImputation();
         }},
        {QStringLiteral("correlation"), mtcarsCsv, none, true},
        {QStringLiteral("regression"), mtcarsCsv, [](MainWindow& w, const Named&) { w.state()->runRegression(); }, true},
        // The outcome chosen in the panel, a predictor ticked and Run pressed there, as a user does:
        // the panel keeps its column after each.
        {QStringLiteral("regression"), mtcarsCsv,
         [](MainWindow& w, const Named& n) {
             auto* outcome = w.findChild<QComboBox*>(QStringLiteral("regressionOutcomePicker"));
             ASSERT_NE(outcome, nullptr);
             const int index = outcome->findData(n(QStringLiteral("mpg")));
             ASSERT_GE(index, 0);
             outcome->setCurrentIndex(index);
             emit outcome->activated(index);
             zentra::test::settleLayouts();
             auto* predictors = w.findChild<QWidget*>(QStringLiteral("regressionPredictors"));
             ASSERT_NE(predictors, nullptr);
             for (QToolButton* row : predictors->findChildren<QToolButton*>())
                 if (row->accessibleName() == QStringLiteral("wt")) row->click();
             zentra::test::settleLayouts();
             auto* run = w.findChild<QPushButton*>(QStringLiteral("runRegression"));
             ASSERT_NE(run, nullptr);
             run->click();
         },
         true},
        {QStringLiteral("dataReduction"), mtcarsCsv,
         [](MainWindow& w, const Named& n) {
             StudioState& s = *w.state();
             s.drEdit([&n](DataReductionChoices& c) {
                 c.drMethod = DataReductionMethod::hierarchical;
                 c.drItems = {n(QStringLiteral("mpg")), "hp", "wt", "qsec"};
             });
             s.runDataReduction();
         },
         true},
        {QStringLiteral("survival"), lungCsv,
         [](MainWindow& w, const Named&) {
             w.state()->survGroup.set(QStringLiteral("sex"));
             w.state()->runSurvival();
         },
         true},
        {QStringLiteral("mediation"), mediationCsv, [](MainWindow& w, const Named&) { w.state()->runMediationScreen(); }, true},
        {QStringLiteral("invariance"), schoolCsv,
         [](MainWindow& w, const Named& n) {
             w.state()->invItems.set({n(QStringLiteral("x1")), QStringLiteral("x2"), QStringLiteral("x3")});
             w.state()->runInvariance();
         },
         true},
        {QStringLiteral("latentClass"), irisCsv,
         [](MainWindow& w, const Named&) {
             w.state()->runLatentSweep();
             waitForRuns(*w.state());
             w.state()->lcClassCount.set(3);
             w.state()->runLatentClass();
         },
         true},
        // The three multivariate tests, each with its result.
        {QStringLiteral("multivariate"), multivariateIrisCsv,
         [](MainWindow& w, const Named& n) {
             StudioState& s = *w.state();
             s.mvChooseGroup(QStringLiteral("Species"));
             s.mvVars.set({n(QStringLiteral("Sepal.Length")), QStringLiteral("Sepal.Width"), QStringLiteral("Petal.Length"),
                           QStringLiteral("Petal.Width")});
             s.runMV();
         },
         true},
        {QStringLiteral("multivariate"), multivariateIrisCsv,
         [](MainWindow& w, const Named&) {
             w.state()->mvChooseTest(MVTest::discriminant);
             w.state()->runMV();
         },
         true},
        {QStringLiteral("multivariate"), multivariateIrisCsv,
         [](MainWindow& w, const Named&) {
             w.state()->mvChooseTest(MVTest::canonical);
             w.state()->runMV();
         },
         true},
        {QStringLiteral("multilevel"), sleepstudyCsv,
         [](MainWindow& w, const Named& n) {
             StudioState& s = *w.state();
             s.mlOutcome.set(n(QStringLiteral("Reaction")));
             s.mlCluster.set(QStringLiteral("Subject"));
             s.mlRandomSlope.set(QStringLiteral("Days"));
             s.mlDFMethod.set(MultilevelDFMethod::satterthwaite);
             s.runMultilevel();
         },
         true},
        // A weighted mean of a cluster sample, with the design's cautions.
        {QStringLiteral("survey"), apiclusCsv,
         [](MainWindow& w, const Named& n) {
             StudioState& s = *w.state();
             s.svChoose(StudioState::SvField::weight, QStringLiteral("pw"));
             s.svChoose(StudioState::SvField::cluster, n(QStringLiteral("dnum")));
             s.svChoose(StudioState::SvField::variable, QStringLiteral("api00"));
             s.surveyWeightsActive.set(true);
             s.runSurvey();
         },
         true},
        {QStringLiteral("sem"), semCsv,
         [](MainWindow& w, const Named& n) {
             w.state()->setSemModel(QStringLiteral("visual =~ ") + n(QStringLiteral("x1")) +
                                    QStringLiteral(" + x2 + x3\ntextual =~ x4 + x5 + x6\nspeed =~ x7 + x8 + x9"));
             w.state()->runSEM();
         },
         true},
        // Last, as it replaces the data: a blank grid with its table panel in the inspector.
        {QStringLiteral("dataPreview"), semCsv,
         [](MainWindow& w, const Named&) {
             w.state()->clearReport();
             w.state()->markWorkSaved();
             w.bus().action(QStringLiteral("createDataset"));
         }},
    };
    return list;
}

struct WindowSize {
    int width;
    int height;
    // Whether each data set's first variable carries `longName`.
    bool longNames = false;
};

// A name as a survey tool exports an item's question text.
const QString longName = QStringLiteral("A1_indifferent_to_the_feelings_of_others_reverse_keyed_item_v2");

// A copy of the CSV file at `path` in `folder` with its first variable named `name`; `renamed`
// is told which variable that was.
QString withFirstVariableNamed(const QString& path, const QString& name, const QDir& folder, Named& renamed) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return {};
    QString text = QString::fromUtf8(in.readAll());
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
    const qsizetype fieldEnd = text.indexOf(QLatin1Char(','));
    if (fieldEnd < 0 || fieldEnd > lineEnd) return {};
    renamed = {text.left(fieldEnd).remove(QLatin1Char('"')), name};
    text.replace(0, fieldEnd, name);
    const QString copy = folder.filePath(QFileInfo(path).dir().dirName() + QLatin1Char('_') + QFileInfo(path).fileName());
    QFile out(copy);
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0) return {};
    return copy;
}

class EveryScreen : public ::testing::TestWithParam<WindowSize> {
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
    const int width = GetParam().width;
    const int height = GetParam().height;
    MainWindow window;
    window.resize(width, height);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    StudioState& state = *window.state();
    QString loaded;
    Named named;
    for (const ScreenVisit& visit : visits()) {
        if (visit.data != loaded) {
            QString file = visit.data;
            named = {};
            if (GetParam().longNames) {
                file = withFirstVariableNamed(visit.data, longName, QDir(dir_.path()), named);
                ASSERT_FALSE(file.isEmpty()) << visit.data.toStdString();
            }
            state.importData(file);
            waitForRuns(state);
            ASSERT_FALSE(state.importError().has_value()) << visit.data.toStdString();
            loaded = visit.data;
        }
        window.bus().navigate(visit.screen);
        QApplication::processEvents();
        if (visit.act) {
            visit.act(window, named);
            waitForRuns(state);
        }
        zentra::test::settleLayouts();
        const std::string where = visit.screen.toStdString() + " at " + std::to_string(width) + " x " + std::to_string(height) +
                                  (GetParam().longNames ? " with a long name" : "");
        if (visit.result) {
            EXPECT_FALSE(shownResults(window).isEmpty()) << where << ": no result shown";
        }
        QStringList faults = zentra::test::layoutFaults(window);
        const QWidget* screen = window.findChild<QWidget*>(QStringLiteral("screen_") + visit.screen);
        ASSERT_NE(screen, nullptr) << where;
        faults << pagesScrollingSideways(*screen);
        // Nor does the inspector's: a panel wider than its column is cut at its edge.
        if (window.inspector()->isVisibleTo(&window)) faults << pagesScrollingSideways(*window.inspector());
        faults << coveredByTheFeedbackTab(window);
        EXPECT_TRUE(faults.isEmpty()) << where << ":\n" << faults.join(QLatin1Char('\n')).toStdString();
        stageShown(window);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, EveryScreen,
                         ::testing::Values(WindowSize{1024, MainWindow::defaultHeight}, WindowSize{1320, MainWindow::defaultHeight},
                                           WindowSize{1920, MainWindow::defaultHeight}, WindowSize{1024, MainWindow::minimumHeight},
                                           WindowSize{1024, 768}, WindowSize{1024, MainWindow::defaultHeight, true},
                                           WindowSize{1320, MainWindow::defaultHeight, true},
                                           WindowSize{1920, MainWindow::defaultHeight, true}),
                         [](const ::testing::TestParamInfo<WindowSize>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) +
                                    (info.param.longNames ? "_longName" : "");
                         });

}  // namespace
}  // namespace zentra::every_screen_layout_test
