// The multilevel screen in a real window, driven through its setup panel: sleepstudy with a
// correlated random slope of Days and a simulated three-level set (classes whose labels repeat
// across schools, and rows without a class) fitted, checked against lme4 and lmerTest
// (tools/multilevel_reference.R, tools/multilevel_screen_reference.R) and staged; an ordinal fit;
// Cancel on the computing overlay and a setup edit during a fit. At 1024, 1320 and 1920 pixels
// wide no card reaches past the window; with ZENTRA_WRITE_SCREENSHOTS set the screens are
// written light and dark.

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/result_actions.h"
#include "app/screens/shared/fit_result_view.h"
#include "app/screens/multilevel/multilevel_screens.h"
#include "app/shell/agreement_view.h"
#include "app/shell/computing_overlay.h"
#include "app/shell/main_window.h"
#include "app/state/studio_state.h"

#include "tests/support/screen_window.h"
#include "tests/support/screenshots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace zentra::multilevel_gui_test {
namespace {

using test::chooseIn;
using test::expectCardsInside;
using test::shownChild;

// ZENTRA_FIXTURES_DIR has to be a string literal, because it is joined to the file name at compile
// time inside QStringLiteral. The three data sets sit in the same multilevel folder that lme4Value
// reads its reference numbers from.
const QString sleepstudyPath = QStringLiteral(ZENTRA_FIXTURES_DIR "/multilevel/sleepstudy.csv");
const QString threeLevelPath = QStringLiteral(ZENTRA_FIXTURES_DIR "/multilevel/three_level.csv");
const QString ordinalPath = QStringLiteral(ZENTRA_FIXTURES_DIR "/multilevel/ordinal_intercept.csv");

// "key,value" lines of the R scripts.
double lme4Value(const std::string& file, const std::string& key) {
    // Caches parsed files for the whole test process, keyed by file name, so the loops over widths
    // read each reference once. A file that cannot be opened leaves its map empty; the next call
    // tries it again, and the lookup below throws.
    static std::map<std::string, std::map<std::string, double>> files;
    auto& values = files[file];
    if (values.empty()) {
        std::ifstream in(std::string(ZENTRA_FIXTURES_DIR) + "/multilevel/" + file);
        std::string line;
        while (std::getline(in, line)) {
            const auto comma = line.find(',');
            // Splits at the first comma and passes the rest to std::stod, which throws when it
            // finds no number. A line without a comma is skipped, but a heading with a comma and
            // words after it would end the test with an exception.
            if (comma != std::string::npos) values[line.substr(0, comma)] = std::stod(line.substr(comma + 1));
        }
    }
    const auto found = values.find(key);
    // Throwing makes a misspelt key fail the test. A lookup through operator[] would insert 0
    // instead and compare the fit with that.
    if (found == values.end()) throw std::runtime_error("no reference " + key);
    return found->second;
}

// Looks the panel up afresh on each call, so a test that clicks and lets the screen rebuild does
// not go on with a stale pointer. The tests assert that it is not null before they first use it.
MultilevelSetupPanel* mlPanel(QWidget& window) { return shownChild<MultilevelSetupPanel>(window); }

// The panel's shown text of that name (a rebuilt panel keeps its old body until it is deleted).
QString mlPanelText(QWidget& window, const QString& objectName) {
    MultilevelSetupPanel* panel = mlPanel(window);
    if (!panel) return {};
    for (QLabel* label : panel->findChildren<QLabel*>(objectName)) {
        // isVisibleTo(panel) asks whether the label would show if the panel did, which passes over
        // hidden labels left by an earlier body even though they share the object name. With no
        // shown label the result is an empty string, so a comparison with expected text fails
        // rather than crashes.
        if (label->isVisibleTo(panel)) return label->text();
    }
    return {};
}

// Holds the window's background work until the test lets it run, so the busy state, its
// Cancel and edits made meanwhile can be looked at before the run lands.
class MlHeldTasks final : public TaskRunner {
public:
    void run(std::function<void()> work, std::function<void()> completion) override {
        // Queues the pair and runs neither part, so the state stays busy until finishAll is
        // called.
        jobs.push_back({std::move(work), std::move(completion)});
    }
    void finishAll() {
        while (!jobs.empty()) {
            // The job is moved out and erased before it runs. Its completion may queue further
            // work, which can reallocate the vector, and the loop then picks that work up too.
            // Work and completion both run on the calling thread, in that order.
            auto job = std::move(jobs.front());
            jobs.erase(jobs.begin());
            job.first();
            job.second();
        }
    }
    std::vector<std::pair<std::function<void()>, std::function<void()>>> jobs;
};

const FitCard* mlPageCard(const FitResultPage& page, const QString& objectName) {
    for (const FitCard& card : page.cards) {
        // The pointer refers to a card inside the page passed in, so it is good only while that
        // page lives and its card list is unchanged.
        if (card.objectName == objectName) return &card;
    }
    return nullptr;
}

const MultilevelVarianceComponent* mlComponent(const MultilevelResult& r, const std::string& prefix) {
    for (const MultilevelVarianceComponent& v : r.varianceComponents) {
        // rfind with position 0 can match only at the start, which makes this a prefix test. The
        // first match wins, so a prefix must be long enough to tell names apart: "school" alone
        // would fit both "school (" and "school:class".
        if (v.name.rfind(prefix, 0) == 0) return &v;
    }
    return nullptr;
}

// Adds to the shared window fixture a settle with its own time limit, a writer for small data
// files and an opener that ends on the multilevel screen. Each test builds its own MainWindow, so
// no state carries over between them.
class MultilevelWindow : public test::ScreenWindowTest {
protected:
    // Three-level and random-slope fits take a while under the sanitizers.
    static void settle(StudioState& state) { ScreenWindowTest::settle(state, 120000); }
    // A data file of `lines` among the test's files; empty when it cannot be written.
    QString writeData(const QString& name, const QStringList& lines) const {
        const QString path = settingsDir_.filePath(name);
        QFile file(path);
        // Reports failure as an empty path because a gtest ASSERT cannot be used in a function
        // that returns a value; callers assert on the path instead.
        if (!file.open(QIODevice::WriteOnly)) return {};
        // The last line gets a newline as well. The QFile closes as it goes out of scope, so the
        // text is flushed before the caller imports the path.
        file.write(lines.join(u'\n').toUtf8() + '\n');
        return path;
    }
    // A shown window on the multilevel screen with the data loaded.
    static void open(MainWindow& window, int width, const QString& data) {
        // The order matters: the window is exposed, the import has settled, and only then is the
        // screen opened, so that it seeds its choices from loaded columns. A failed ASSERT in here
        // returns from open alone; the calling test carries on to its own checks.
        window.resize(width, 860);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.state()->importData(data);
        settle(*window.state());
        window.bus().navigate(QStringLiteral("multilevel"));
        QApplication::processEvents();
        QTest::qWait(20);
    }

};

TEST_F(MultilevelWindow, SleepstudyRandomSlopeFromThePanelMatchesLme4AndStages) {
    for (const int width : {1024, 1320, 1920}) {
        for (Appearance appearance : {Appearance::light, Appearance::dark}) {
            // Dark is drawn at 1320 only, which leaves four passes of the six: light at 1024, 1320
            // and 1920, and dark at 1320.
            if (appearance == Appearance::dark && width != 1320) continue;
            // The palette is application-wide and is set before the window is built, so the
            // widgets are created with it.
            QApplication::setPalette(Palette::widgetPalette(appearance));
            // The arg call belongs to the second literal, giving for example "_dark_1320.png",
            // which is appended to the name of each screenshot.
            const QString suffix = (appearance == Appearance::light ? QStringLiteral("_light") : QStringLiteral("_dark")) +
                                   QStringLiteral("_%1.png").arg(width);
            MainWindow window;
            open(window, width, sleepstudyPath);
            StudioState& state = *window.state();
            auto* view = shownChild<FitResultView>(window);
            ASSERT_NE(view, nullptr);
            ASSERT_NE(mlPanel(window), nullptr);
            EXPECT_EQ(state.mlOutcome(), QStringLiteral("Reaction"));  // seeded as the screen came up
            ASSERT_NE(mlPageCard(view->page(), QStringLiteral("setupCard")), nullptr);
            if (width == 1320) zentra::test::writeScreenshot(window, QStringLiteral("multilevel_setup") + suffix);

            chooseIn(mlPanel(window)->clusterPicker(), QStringLiteral("Subject"));
            ASSERT_NE(mlPanel(window)->randomStructureButton(true), nullptr);
            // The argument true asks for the button of intercept plus slope. Events are processed
            // after the click so that the panel has followed the new state before its slope
            // controls are looked up.
            mlPanel(window)->randomStructureButton(true)->click();
            QApplication::processEvents();
            EXPECT_EQ(state.mlRandomSlope(), QStringLiteral("Days"));  // the first offered, ticked with it
            ASSERT_NE(mlPanel(window)->predictorButton(QStringLiteral("Days")), nullptr);
            EXPECT_TRUE(mlPanel(window)->predictorButton(QStringLiteral("Days"))->isChecked());
            ASSERT_NE(mlPanel(window)->correlateToggle(), nullptr);
            EXPECT_TRUE(mlPanel(window)->correlateToggle()->isChecked());
            // "&" is shown, not taken for a shortcut mark that hides it.
            EXPECT_TRUE(QKeySequence::mnemonic(mlPanel(window)->correlateToggle()->text()).isEmpty());
            chooseIn(mlPanel(window)->dfPicker(), QStringLiteral("Satterthwaite t"));
            // The panel's caption says "cluster" even though Subject is picked. The staged summary
            // at the end of this test is where the variable's own name appears.
            EXPECT_EQ(mlPanelText(window, QStringLiteral("structureCaption")), QStringLiteral("Random structure: (1 + Days | cluster)."));
            ASSERT_TRUE(mlPanel(window)->runButton()->isEnabled());
            mlPanel(window)->runButton()->click();
            settle(state);

            // lme4::lmer(Reaction ~ Days + (Days | Subject)), REML; lmerTest for the df.
            ASSERT_TRUE(state.mlResult());
            const MultilevelResult& r = *state.mlResult();
            ASSERT_EQ(r.fixedEffects.size(), 2u);
            const std::string ref = "reference.csv";
            for (int j = 0; j < 2; ++j) {
                const std::string k = std::to_string(j);
                // Index 0 is the intercept and 1 is Days, so the keys run sleep_cs_reml.beta.0 and
                // .1. Estimates and standard errors must agree to 1e-4, while the Satterthwaite df
                // below are given 1e-2.
                EXPECT_NEAR(r.fixedEffects[j].estimate, lme4Value(ref, "sleep_cs_reml.beta." + k), 1e-4);
                EXPECT_NEAR(r.fixedEffects[j].standardError, lme4Value(ref, "sleep_cs_reml.se." + k), 1e-4);
                ASSERT_TRUE(r.fixedEffects[j].df);
                EXPECT_NEAR(*r.fixedEffects[j].df, lme4Value(ref, "sleep_cs_reml.satterthwaite." + k), 1e-2);
            }
            ASSERT_EQ(r.varianceComponents.size(), 3u);
            for (int i = 0; i < 3; ++i) {
                const double expected = lme4Value(ref, "sleep_cs_reml.var." + std::to_string(i));
                // Components are compared by position, so their order must be that of var.0 to
                // var.2 in the reference. The tolerance is relative because variances differ
                // widely in size: an expected 600 would allow 0.06, an expected 30 only 0.003.
                EXPECT_NEAR(r.varianceComponents[i].variance, expected, 1e-4 * expected);
            }
            ASSERT_TRUE(r.randomEffectCorrelation);
            EXPECT_NEAR(*r.randomEffectCorrelation, lme4Value(ref, "sleep_cs_reml.cor"), 1e-4);
            EXPECT_NEAR(r.logLikelihood, lme4Value(ref, "sleep_cs_reml.logLik"), 1e-5);
            EXPECT_EQ(r.n, 180);
            EXPECT_EQ(r.nClusters, 18);

            // What the page shows: B 251.405 and 10.467 (lme4), the df column, the correlation.
            view = shownChild<FitResultView>(window);
            const FitCard* fixed = mlPageCard(view->page(), QStringLiteral("fixedEffectsCard"));
            ASSERT_NE(fixed, nullptr);
            EXPECT_EQ(fixed->tag, QStringLiteral("Satterthwaite t"));
            // Under Satterthwaite the columns run Term, B, SE, df, t, p, so index 1 is B and index
            // 3 is the df, shown with one decimal. These are the formatted strings, checked apart
            // from the raw numbers above.
            EXPECT_EQ(fixed->tables[0].rows[0][1], QStringLiteral("251.405"));
            EXPECT_EQ(fixed->tables[0].rows[1][1], QStringLiteral("10.467"));
            EXPECT_EQ(fixed->tables[0].rows[1][3], QStringLiteral("17.0"));
            EXPECT_EQ(mlPageCard(view->page(), QStringLiteral("varianceCard"))->tables[0].note,
                      QStringLiteral("Intercept–slope correlation = .066."));
            expectCardsInside(*view, width);
            QTest::qWait(30);
            zentra::test::writeScreenshot(window, QStringLiteral("multilevel_sleepstudy") + suffix);

            ASSERT_NE(view->resultActions(), nullptr);
            view->resultActions()->stageButton()->click();
            QApplication::processEvents();
            // Exactly one item is expected because every pass of the loop starts with a new window
            // and therefore an empty report.
            ASSERT_EQ(state.reportItems().size(), 1);
            const ReportItem& staged = state.reportItems().front();
            EXPECT_EQ(staged.title, QStringLiteral("Estimates From a Multilevel Model of Reaction"));
            // The eight columns are Parameter, B, SE, LL, UL, df, t and p; a Wald table has no df
            // column and would give seven.
            EXPECT_EQ(staged.table->headers.size(), 8);
            EXPECT_TRUE(staged.apaSummary.endsWith(QStringLiteral("Random structure: (1 + Days | Subject).")));
        }
    }
}

TEST_F(MultilevelWindow, ThreeLevelModelKeepsClassesOfDifferentSchoolsApartAndMatchesLme4) {
    for (const int width : {1024, 1320, 1920}) {
        for (Appearance appearance : {Appearance::light, Appearance::dark}) {
            if (appearance == Appearance::dark && width != 1320) continue;
            QApplication::setPalette(Palette::widgetPalette(appearance));
            const QString suffix = (appearance == Appearance::light ? QStringLiteral("_light") : QStringLiteral("_dark")) +
                                   QStringLiteral("_%1.png").arg(width);
            MainWindow window;
            open(window, width, threeLevelPath);
            StudioState& state = *window.state();
            ASSERT_NE(mlPanel(window), nullptr);
            // The structure is chosen first because the grouping pickers follow it: the second
            // one, used below, belongs to designs with two grouping variables.
            chooseIn(mlPanel(window)->structurePicker(), QStringLiteral("3-level"));
            chooseIn(mlPanel(window)->outcomePicker(), QStringLiteral("score"));
            chooseIn(mlPanel(window)->clusterPicker(), QStringLiteral("school"));
            ASSERT_NE(mlPanel(window)->cluster2Picker(), nullptr);
            // findText returns -1 when an entry is absent. The outer variable is not offered as
            // the inner one, so school cannot be nested in itself.
            EXPECT_EQ(mlPanel(window)->cluster2Picker()->findText(QStringLiteral("school")), -1);
            chooseIn(mlPanel(window)->cluster2Picker(), QStringLiteral("class"));
            // The predictor button toggles, and seeding may already have ticked hours, in which
            // case a click would remove it. Hence the check first.
            if (!state.mlPredictors().contains(QStringLiteral("hours"))) {
                ASSERT_NE(mlPanel(window)->predictorButton(QStringLiteral("hours")), nullptr);
                mlPanel(window)->predictorButton(QStringLiteral("hours"))->click();
                QApplication::processEvents();
            }
            chooseIn(mlPanel(window)->dfPicker(), QStringLiteral("Satterthwaite t"));
            EXPECT_EQ(mlPanelText(window, QStringLiteral("structureCaption")),
                      QStringLiteral("Random structure: (1 | school/class) ≡ (1 | school) + (1 | school:class)."));
            ASSERT_TRUE(mlPanel(window)->runButton()->isEnabled());
            mlPanel(window)->runButton()->click();
            settle(state);

            // lmer(score ~ hours + (1 | school/class)) on the rows that have a class.
            ASSERT_TRUE(state.mlResult());
            const MultilevelResult& r = *state.mlResult();
            const std::string ref = "screen_reference.csv";
            // The reference file holds doubles, so counts are cast before the exact comparison.
            // Rows without a class must be missing from n, as they are on the R side.
            EXPECT_EQ(r.n, static_cast<std::int64_t>(lme4Value(ref, "three.n")));
            EXPECT_EQ(r.nClusters, static_cast<std::int64_t>(lme4Value(ref, "three.nOuter")));
            ASSERT_TRUE(r.nClustersSecondary);
            // This counts school and class pairs, not distinct class labels. Labels repeat across
            // schools, so grouping by label alone would give fewer groups than the 46 shown below
            // and merge unrelated classes.
            EXPECT_EQ(*r.nClustersSecondary, static_cast<std::int64_t>(lme4Value(ref, "three.nInner")));
            ASSERT_EQ(r.fixedEffects.size(), 2u);
            for (int j = 0; j < 2; ++j) {
                const std::string k = std::to_string(j);
                EXPECT_NEAR(r.fixedEffects[j].estimate, lme4Value(ref, "three.beta." + k), 1e-4);
                EXPECT_NEAR(r.fixedEffects[j].standardError, lme4Value(ref, "three.se." + k), 1e-4);
                ASSERT_TRUE(r.fixedEffects[j].df);
                // The df may differ by a thousandth of the reference value, so a df of 40 would
                // allow 0.04.
                EXPECT_NEAR(*r.fixedEffects[j].df, lme4Value(ref, "three.satterthwaite." + k),
                            1e-3 * lme4Value(ref, "three.satterthwaite." + k));
            }
            const MultilevelVarianceComponent* inner = mlComponent(r, "school:class");
            // The space and bracket keep this prefix from matching "school:class", which also
            // begins with "school".
            const MultilevelVarianceComponent* outer = mlComponent(r, "school (");
            const MultilevelVarianceComponent* residual = mlComponent(r, "Residual");
            ASSERT_TRUE(inner && outer && residual);
            EXPECT_NEAR(inner->variance, lme4Value(ref, "three.var.inner"), 1e-4);
            EXPECT_NEAR(outer->variance, lme4Value(ref, "three.var.outer"), 1e-4);
            EXPECT_NEAR(residual->variance, lme4Value(ref, "three.var.residual"), 1e-4);
            EXPECT_NEAR(r.logLikelihood, lme4Value(ref, "three.logLik"), 1e-5);
            ASSERT_TRUE(r.remlCriterion);
            EXPECT_NEAR(*r.remlCriterion, lme4Value(ref, "three.remlCriterion"), 1e-4);

            auto* view = shownChild<FitResultView>(window);
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(view->page().tiles[0].title, QStringLiteral("Factor A"));
            EXPECT_EQ(view->page().tiles[0].detail, QStringLiteral("B: 46; 260 cases"));
            expectCardsInside(*view, width);
            QTest::qWait(30);
            zentra::test::writeScreenshot(window, QStringLiteral("multilevel_three_level") + suffix);
            view->resultActions()->stageButton()->click();
            QApplication::processEvents();
            ASSERT_EQ(state.reportItems().size(), 1);
            EXPECT_TRUE(state.reportItems().front().apaSummary.contains(
                QStringLiteral("three-level nested model of score with class nested in school (REML): N = 260, 12 levels of school "
                               "and 46 levels of class")));
        }
    }
}

TEST_F(MultilevelWindow, OrdinalFitShowsThresholdsAndStages) {
    // The first 25 of the fixture's 50 clusters: a grouping variable offers at most 30 levels.
    QFile source(ordinalPath);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QStringList kept;
    for (const QString& line : QString::fromUtf8(source.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        const QString cluster = line.section(u',', 3, 3);
        // The header is kept because the list is still empty when it is read. After that,
        // characters three and four of the fourth field are read as a number: 25 stays and 26
        // goes. Text that is not a number gives 0 from toInt and would be kept.
        if (kept.isEmpty() || cluster.mid(2, 2).toInt() <= 25) kept << line;
    }
    const QString path = writeData(QStringLiteral("ordinal25.csv"), kept);
    ASSERT_FALSE(path.isEmpty());
    MainWindow window;
    open(window, 1320, path);
    StudioState& state = *window.state();
    // The cluster codes read as identifiers; the user gives them the grouping role.
    for (const DataVariable& v : state.dataset().variables) {
        if (v.name == "g" && v.assignedType != VariableKind::grouping) state.assignVariable(v.id, VariableKind::grouping);
    }
    QApplication::processEvents();
    ASSERT_NE(mlPanel(window), nullptr);
    // Crossed is picked first so that the ordinal family has something to undo. Ordinal fits are
    // nested with a random intercept, so the structure must read nested afterwards, and the df
    // picker is gone.
    chooseIn(mlPanel(window)->structurePicker(), QStringLiteral("Crossed"));
    chooseIn(mlPanel(window)->familyPicker(), QStringLiteral("Ordinal (cumulative)"));
    EXPECT_EQ(state.mlStructure(), MultilevelStructureKind::nested);
    EXPECT_EQ(mlPanel(window)->dfPicker(), nullptr);
    EXPECT_TRUE(mlPanelText(window, QStringLiteral("familyNote")).startsWith(QStringLiteral("Cumulative-logit")));
    chooseIn(mlPanel(window)->outcomePicker(), QStringLiteral("y"));
    chooseIn(mlPanel(window)->clusterPicker(), QStringLiteral("g"));
    for (const QString& name : {QStringLiteral("x1"), QStringLiteral("x2")}) {
        if (state.mlPredictors().contains(name)) continue;
        ASSERT_NE(mlPanel(window)->predictorButton(name), nullptr) << name.toStdString();
        mlPanel(window)->predictorButton(name)->click();
        QApplication::processEvents();
    }
    mlPanel(window)->runButton()->click();
    settle(state);
    ASSERT_TRUE(state.mlOrdinalResult());
    // The two kinds of result exclude each other here: an ordinal run leaves the linear result
    // empty, and the page is drawn from the ordinal one.
    EXPECT_FALSE(state.mlResult());
    auto* view = shownChild<FitResultView>(window);
    ASSERT_NE(mlPageCard(view->page(), QStringLiteral("thresholdsCard")), nullptr);
    EXPECT_EQ(view->page().tiles[2].detail, QStringLiteral("AGQ ML"));
    expectCardsInside(*view, 1320);
    QTest::qWait(30);
    zentra::test::writeScreenshot(window, QStringLiteral("multilevel_ordinal_light_1320.png"));
    view->resultActions()->stageButton()->click();
    QApplication::processEvents();
    ASSERT_EQ(state.reportItems().size(), 1);
    EXPECT_EQ(state.reportItems().front().title, QStringLiteral("Ordinal Multilevel: y in g"));
}

// An outcome without variation blocks the fit: the page says why, and the finding cannot be
// staged, neither by the button nor by the bar's context menu, whose tooltip gives the sentence.
TEST_F(MultilevelWindow, ABlockedFitStagesNothing) {
    QStringList lines{QStringLiteral("y,x,school")};
    // Gives 40 rows with y fixed at 0, x running through 0 to 6, and schools s1 to s8 of five rows
    // each; row 39 has x = 4 and school s8. The predictor and the grouping vary, so the constant
    // outcome is what blocks the fit.
    for (int row = 0; row < 40; ++row)
        lines << QStringLiteral("0,%1,s%2").arg(row % 7).arg(row / 5 + 1);
    const QString path = writeData(QStringLiteral("constant_outcome.csv"), lines);
    ASSERT_FALSE(path.isEmpty());
    MainWindow window;
    open(window, 1320, path);
    StudioState& state = *window.state();
    ASSERT_NE(mlPanel(window), nullptr);
    chooseIn(mlPanel(window)->outcomePicker(), QStringLiteral("y"));
    chooseIn(mlPanel(window)->clusterPicker(), QStringLiteral("school"));
    // The button looks at the choices, not at the data, so it is enabled even for a constant
    // outcome. The block shows up only in the readiness of the finished result.
    ASSERT_TRUE(mlPanel(window)->runButton()->isEnabled());
    mlPanel(window)->runButton()->click();
    settle(state);
    ASSERT_TRUE(state.mlResult());
    ASSERT_EQ(state.mlResult()->readiness.status, AnalysisReadinessStatus::blocked);

    auto* view = shownChild<FitResultView>(window);
    ASSERT_NE(view, nullptr);
    ResultActions* bar = view->resultActions();
    ASSERT_NE(bar, nullptr);
    QToolButton* stage = bar->stageButton();
    EXPECT_EQ(stage->text(), QStringLiteral("Add to report"));
    EXPECT_FALSE(stage->isEnabled());
    EXPECT_EQ(stage->toolTip(), QStringLiteral("Outcome has no variation."));
    // A click on a disabled button has no effect in Qt. It is sent anyway, like the trigger on the
    // disabled action below, so that the empty report at the end covers both routes.
    stage->click();
    // The test owns the menu. It is declared after the window and so is destroyed before it.
    std::unique_ptr<QMenu> menu(bar->buildContextMenu(&window));
    ASSERT_FALSE(menu->actions().isEmpty());
    QAction* add = menu->actions().front();
    EXPECT_EQ(add->text(), QStringLiteral("Add to report"));
    EXPECT_FALSE(add->isEnabled());
    add->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(state.reportItems().isEmpty());
}

TEST_F(MultilevelWindow, CancelOnTheOverlayClosingAndEditsDuringAFitLeaveNoResult) {
    auto tasks = std::make_shared<MlHeldTasks>();
    WindowPlatform platform;
    // The window gets the held runner through this factory. The shared pointer keeps the queue
    // reachable from the test, and alive after the window is destroyed at the end of the inner
    // block.
    platform.services = [tasks](QWidget*) {
        StudioServices services;
        services.tasks = tasks;
        return services;
    };
    {
        MainWindow window(platform);
        window.resize(1320, 860);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        StudioState& state = *window.state();
        state.importData(sleepstudyPath);
        // The import goes through the held runner as well, so its job has to be run by hand before
        // the screen has data to seed from.
        tasks->finishAll();
        QApplication::processEvents();
        window.bus().navigate(QStringLiteral("multilevel"));
        QApplication::processEvents();
        chooseIn(mlPanel(window)->clusterPicker(), QStringLiteral("Subject"));
        mlPanel(window)->runButton()->click();
        QApplication::processEvents();
        ASSERT_TRUE(state.isComputing());
        EXPECT_TRUE(state.computingCancellable());
        EXPECT_EQ(state.computingLabel(), QStringLiteral("Fitting multilevel model…"));
        EXPECT_FALSE(mlPanel(window)->runButton()->isEnabled());
        auto* overlay = window.findChild<ComputingOverlay*>();
        ASSERT_NE(overlay, nullptr);
        ASSERT_TRUE(overlay->cancelButton()->isVisibleTo(&window));
        overlay->cancelButton()->click();
        EXPECT_FALSE(state.isComputing());
        EXPECT_FALSE(state.mlHasRun());  // back to the setup card
        // Cancelling does not take the job out of this queue, so its work and completion still run
        // here. The late completion must not bring a result back or start the page showing one.
        tasks->finishAll();
        EXPECT_FALSE(state.mlResult());
        ASSERT_NE(mlPageCard(shownChild<FitResultView>(window)->page(), QStringLiteral("setupCard")), nullptr);

        // A choice edited while the fit runs: the result of the old choices is dropped.
        QApplication::processEvents();
        mlPanel(window)->runButton()->click();
        ASSERT_TRUE(state.isComputing());
        chooseIn(mlPanel(window)->dfPicker(), QStringLiteral("Kenward–Roger t"));
        // The edit takes the screen out of its run state at once. The busy flag and the missing
        // result are checked only after the held job has come through.
        EXPECT_FALSE(state.mlHasRun());
        tasks->finishAll();
        EXPECT_FALSE(state.isComputing());
        EXPECT_FALSE(state.mlResult());
        // Run again: the result lands.
        QApplication::processEvents();
        mlPanel(window)->runButton()->click();
        tasks->finishAll();
        EXPECT_TRUE(state.mlResult());

        // Closing the window while a fit runs stops it: its work is never done.
        state.mlInvalidate();
        // The result that has just landed is dropped first, so the check at the end cannot be
        // answered by that earlier run.
        QApplication::processEvents();
        mlPanel(window)->runButton()->click();
        ASSERT_TRUE(state.isComputing());
        window.close();
        EXPECT_FALSE(state.isComputing());
        // close() only hides the window here; the object and its state live until the block ends,
        // so the leftover job can still be run and its effect checked.
        tasks->finishAll();
        EXPECT_FALSE(state.mlResult());
    }
}

}  // namespace
}  // namespace zentra::multilevel_gui_test
