// The Compare Means screen and its setup panel inside a real main window: a user's path from
// import through a t-test and a one-way ANOVA with its post hoc to the report, the test picker's
// resets, paired and ANCOVA runs, and screenshots of each result in both appearances at three
// widths.
#include "app/kit/assumption_checks_view.h"
#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/result_actions.h"
#include "app/shell/agreement_view.h"
#include "app/shell/inspector_view.h"
#include "app/shell/main_window.h"
#include "app/state/studio_state.h"

#include "core/regression/assumption_audit.h"
#include "tests/support/layout_checks.h"
#include "tests/support/screenshots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace zentra::compare_means_gui_test {

// Works a real main window by clicking and choosing in named widgets, then compares the visible
// cards and pills with the values in the window's state. The free helpers find widgets by object
// name, and the fixture's steps are built on them. Every test begins with `open`, because the
// other steps dereference the screen and setup panel it waits for. The test tiles, tabs and
// results belong to the screen, while the choices and Run belong to the panel in the inspector, so
// each step must search the right one of the two trees.
const QString toothGrowth = QStringLiteral(ZENTRA_FIXTURES_DIR "/compare_means/toothgrowth.csv");
const QString sleepWide = QStringLiteral(ZENTRA_FIXTURES_DIR "/compare_means/sleep_wide.csv");

// Asks for visibility relative to `root`, so a widget counts unless it or a parent below `root` is
// hidden. The root itself is never in the list. The order is that of `findChildren`, and the exact
// title lists in the tests depend on it.
template <class T>
QList<T*> visible(QWidget& root) {
    QList<T*> out;
    for (T* w : root.findChildren<T*>()) {
        if (w->isVisibleTo(&root)) out << w;
    }
    return out;
}

// The screen's own cards: the drafting card each result's action bar carries is left out.
QStringList cardTitles(QWidget& root) {
    QStringList titles;
    for (StudioCard* card : visible<StudioCard>(root)) {
        bool inActionBar = false;
        // Climbs the whole parent chain, since the drafting card need not be a direct child of the
        // action bar; the walk ends at the first bar found or at the top of the window.
        for (QWidget* w = card->parentWidget(); w && !inActionBar; w = w->parentWidget())
            inActionBar = qobject_cast<ResultActions*>(w) != nullptr;
        if (!inActionBar) titles << card->title();
    }
    return titles;
}

// Looked up afresh on each call and null while the screen does not exist, which is why `open`
// polls it before anything dereferences it.
QWidget* screenOf(MainWindow& window) { return window.findChild<QWidget*>(QStringLiteral("screen_inferential")); }
QWidget* setupOf(MainWindow& window) { return window.inspector()->findChild<QWidget*>(QStringLiteral("compareMeansSetup")); }

// Chooses by the item's data, not by its displayed text. A failed ASSERT leaves only this helper:
// the failure is recorded, but the calling test goes on with the choice unmade.
void pick(QWidget& root, const QString& name, const QString& value) {
    QComboBox* box = nullptr;
    for (QComboBox* candidate : visible<QComboBox>(root)) {
        // There is no break, so the last visible match wins, as in `press`; `button` returns the
        // first. The names must therefore be unique among visible widgets.
        if (candidate->objectName() == name) box = candidate;
    }
    ASSERT_NE(box, nullptr) << name.toStdString();
    // `findData` gives -1 when no item holds the value, for example a group level asked for before
    // its grouping column is chosen.
    const int index = box->findData(value);
    ASSERT_GE(index, 0) << value.toStdString();
    box->setCurrentIndex(index);
    // Qt emits `activated` only when a user chooses, not on `setCurrentIndex`, so a slot connected
    // to that signal would miss the change without this line.
    emit box->activated(index);
    QApplication::processEvents();
}

// Returns null instead of failing, so that a test can look at a button without pressing it, as the
// checks on a disabled Run do.
QPushButton* button(QWidget& root, const QString& name) {
    for (QPushButton* candidate : visible<QPushButton>(root)) {
        if (candidate->objectName() == name) return candidate;
    }
    return nullptr;
}

// The setup's status pills, by what they read out.
QStringList pills(QWidget& root) {
    QStringList texts;
    for (QWidget* pill : visible<QWidget>(root)) {
        // Compares the accessible name, so the expected texts carry the prefix a screen reader
        // would speak, as in "Status: 10 complete pairs".
        if (pill->objectName() == QStringLiteral("cmPill")) texts << pill->accessibleName();
    }
    return texts;
}

// Fails only when the button is missing. `click()` does nothing on a disabled button, so a press
// that had no effect shows up only in the caller's later checks.
void press(QWidget& root, const QString& name) {
    QPushButton* found = nullptr;
    for (QPushButton* button : visible<QPushButton>(root)) {
        if (button->objectName() == name) found = button;
    }
    ASSERT_NE(found, nullptr) << name.toStdString();
    found->click();
    QApplication::processEvents();
}

// Gives each test its own settings folder and a light palette. The steps are static so that the
// captureless lambdas in the screenshot test can call them.
class CompareMeansWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The format and path must be set before the first `QSettings` object is made: `setPath`
        // does not affect existing objects, and the path applies to the INI format only.
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
        QSettings().clear();
        QApplication::setPalette(Palette::widgetPalette(Appearance::light));
        AgreementFlag::instance().accept();
    }
    // The palette belongs to the whole application and the screenshot test ends on the dark one,
    // so it is put back here, which also happens after a failed ASSERT in the test body.
    void TearDown() override { QApplication::setPalette(Palette::widgetPalette(Appearance::light)); }

    static void open(MainWindow& window, const QString& path) {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.state()->importData(path);
        // The wait keeps the event loop running until rows appear, for at most five seconds. A
        // file without data rows would therefore time out here.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.state()->dataset().rowCount() > 0; }, 5000));
        QApplication::processEvents();
        window.bus().navigate(QStringLiteral("inferential"));
        // The null test comes first because the lambda may be polled before navigation has created
        // the screen.
        ASSERT_TRUE(QTest::qWaitFor([&] { return screenOf(window) != nullptr && screenOf(window)->isVisible(); }, 5000));
        ASSERT_NE(setupOf(window), nullptr);
    }

    // The grouping column is picked before the two groups, because OJ and VC are levels of supp
    // and must already be in the group boxes when `pick` looks for them.
    static void runTTest(MainWindow& window) {
        QWidget& setup = *setupOf(window);
        pick(setup, QStringLiteral("cmOutcome"), QStringLiteral("len"));
        pick(setup, QStringLiteral("cmGrouping"), QStringLiteral("supp"));
        pick(setup, QStringLiteral("cmGroup1"), QStringLiteral("OJ"));
        pick(setup, QStringLiteral("cmGroup2"), QStringLiteral("VC"));
        press(setup, QStringLiteral("cmRun"));
    }

    // Leaves Run alone: the result appears as soon as the outcome and factor are chosen. When fits
    // go to the thread pool, the caller has to wait for the computation itself.
    static void runAnova(MainWindow& window) {
        press(*screenOf(window), QStringLiteral("cmTest_anova"));
        QWidget& setup = *setupOf(window);
        pick(setup, QStringLiteral("cmDependent"), QStringLiteral("len"));
        pick(setup, QStringLiteral("cmFactor"), QStringLiteral("dose_group"));
    }

    // Requires exactly one visible action bar, which guards `front()` and makes sure the staged
    // result is the one on show.
    static void stage(MainWindow& window) {
        auto bars = visible<ResultActions>(*screenOf(window));
        ASSERT_EQ(bars.size(), 1);
        bars.front()->stageButton()->click();
        QApplication::processEvents();
    }

    // Removed with the fixture, after the test body has ended, so it outlives the windows, which
    // are locals of the tests.
    QTemporaryDir dir_;
};

TEST_F(CompareMeansWindow, TTestAndOneWayAnovaRunAndStage) {
    MainWindow window;
    open(window, toothGrowth);
    StudioState& state = *window.state();
    QWidget& screen = *screenOf(window);
    // The whole list is compared, so an extra card fails the test just as a missing one does.
    EXPECT_EQ(cardTitles(screen), (QStringList{"Choose a test", "Ready to run"}));

    runTTest(window);
    EXPECT_EQ(cardTitles(screen), (QStringList{"Choose a test", "len by supp"}));
    press(screen, QStringLiteral("cmTab_report"));
    EXPECT_EQ(cardTitles(screen).back(), QStringLiteral("Report-ready summary"));
    // A changed choice returns to "Ready to run" until the next run.
    press(*setupOf(window), QStringLiteral("cmType_student"));
    EXPECT_EQ(cardTitles(screen).back(), QStringLiteral("Ready to run"));
    press(*setupOf(window), QStringLiteral("cmRun"));
    stage(window);
    ASSERT_EQ(state.reportItems().size(), 1);
    EXPECT_EQ(state.reportItems().front().title, QStringLiteral("Comparison of len by supp"));
    // The summary names the Student test because that type was pressed before the second run, so
    // the staged text comes from the latest run and not from the first.
    EXPECT_TRUE(state.reportItems().front().apaSummary.contains(QStringLiteral("Student t-test")));

    // Choosing another test starts it unrun on its first tab; ANOVA needs no run.
    runAnova(window);
    EXPECT_FALSE(state.cmHasRun());
    EXPECT_EQ(state.cmResultTab(), QStringLiteral("result"));
    EXPECT_EQ(cardTitles(screen), (QStringList{"Choose a test", "len by dose_group", "Post hoc comparisons"}));
    // Two result cards are showing now, but `stage` still expects a single action bar between
    // them.
    stage(window);
    ASSERT_EQ(state.reportItems().size(), 2);
    EXPECT_EQ(state.reportItems().back().title, QStringLiteral("One-way comparison of len by dose_group"));
    ASSERT_TRUE(state.reportItems().back().extraTables);

    // Coming back from another screen keeps the run.
    press(screen, QStringLiteral("cmTest_tTest"));
    // The t-test comes back unrun but keeps its earlier choices: nothing is picked again, and the
    // title below still reads "len by supp".
    press(*setupOf(window), QStringLiteral("cmRun"));
    window.bus().navigate(QStringLiteral("descriptives"));
    QApplication::processEvents();
    window.bus().navigate(QStringLiteral("inferential"));
    QApplication::processEvents();
    EXPECT_TRUE(state.cmHasRun());
    // Finds the screen again instead of using `screen`, so the check does not rely on the widget
    // having survived the navigation.
    EXPECT_EQ(cardTitles(*screenOf(window)).back(), QStringLiteral("len by supp"));
}

TEST_F(CompareMeansWindow, PairedAndAncovaRun) {
    MainWindow window;
    open(window, sleepWide);
    press(*screenOf(window), QStringLiteral("cmTest_pairedT"));
    pick(*setupOf(window), QStringLiteral("cmBefore"), QStringLiteral("drug1"));
    pick(*setupOf(window), QStringLiteral("cmAfter"), QStringLiteral("drug2"));
    EXPECT_EQ(pills(*setupOf(window)), QStringList{QStringLiteral("Status: 10 complete pairs")});
    press(*setupOf(window), QStringLiteral("cmRun"));
    EXPECT_EQ(cardTitles(*screenOf(window)).back(), QStringLiteral("drug1 vs drug2"));

    MainWindow second;
    open(second, toothGrowth);
    press(*screenOf(second), QStringLiteral("cmTest_ancova"));
    pick(*setupOf(second), QStringLiteral("cmANCOVAoutcome"), QStringLiteral("len"));
    pick(*setupOf(second), QStringLiteral("cmANCOVAgroup"), QStringLiteral("supp"));
    // With no covariate there is nothing to adjust for: Run cannot be pressed.
    for (QCheckBox* box : visible<QCheckBox>(*setupOf(second))) box->setChecked(false);
    // The boxes were set directly, not through `pick` or `press`, so pending updates have to be
    // processed here before the pills are read.
    QApplication::processEvents();
    EXPECT_EQ(pills(*setupOf(second)), QStringList{QStringLiteral("Status: 0 covariates selected")});
    ASSERT_NE(button(*setupOf(second), QStringLiteral("cmRun")), nullptr);
    EXPECT_FALSE(button(*setupOf(second), QStringLiteral("cmRun"))->isEnabled());
    // Ticks dose and clears every other box in one pass, so the outcome does not depend on what
    // was ticked before.
    for (QCheckBox* box : visible<QCheckBox>(*setupOf(second))) box->setChecked(box->text() == QStringLiteral("dose"));
    QApplication::processEvents();
    EXPECT_EQ(pills(*setupOf(second)), QStringList{QStringLiteral("Status: 1 covariate selected")});
    EXPECT_TRUE(button(*setupOf(second), QStringLiteral("cmRun"))->isEnabled());
    press(*setupOf(second), QStringLiteral("cmRun"));
    EXPECT_EQ(cardTitles(*screenOf(second)).back(), QStringLiteral("Adjusted group means"));
    EXPECT_EQ(second.state()->cmAncovaCovariates(), QSet<QString>{QStringLiteral("dose")});

    // The only covariate chosen as outcome leaves the list, and Run waits again.
    pick(*setupOf(second), QStringLiteral("cmANCOVAoutcome"), QStringLiteral("dose"));
    // The choice itself is dropped, not merely its box hidden; otherwise dose would be both
    // outcome and covariate.
    EXPECT_TRUE(second.state()->cmAncovaCovariates().isEmpty());
    EXPECT_EQ(pills(*setupOf(second)), QStringList{QStringLiteral("Status: 0 covariates selected")});
    EXPECT_FALSE(button(*setupOf(second), QStringLiteral("cmRun"))->isEnabled());
    QStringList boxes;
    for (QCheckBox* box : visible<QCheckBox>(*setupOf(second))) boxes << box->text();
    // len, the former outcome, is offered as a covariate now that dose has taken its place.
    EXPECT_EQ(boxes, QStringList{QStringLiteral("len")});
}

// bfi: outcome age, group factor A1 (numeric, six levels) and the covariate A2, the first
// numeric column that is neither; a click anywhere on a covariate's row ticks it, not only on
// its box and name.
TEST_F(CompareMeansWindow, AncovaSeedsACovariateBesideTheGroupAndARowTicksWhereverItIsClicked) {
    MainWindow window;
    window.resize(1320, 860);
    open(window, QStringLiteral(ZENTRA_FIXTURES_DIR "/screens/bfi.csv"));
    press(*screenOf(window), QStringLiteral("cmTest_ancova"));
    StudioState& state = *window.state();
    // Nothing has been picked yet, so these three values are the defaults filled in when ANCOVA is
    // chosen.
    EXPECT_EQ(state.cmAncovaOutcome(), QStringLiteral("age"));
    EXPECT_EQ(state.cmAncovaGroup(), QStringLiteral("A1"));
    EXPECT_EQ(state.cmAncovaCovariates(), QSet<QString>{QStringLiteral("A2")});

    QCheckBox* row = nullptr;
    for (QCheckBox* box : visible<QCheckBox>(*setupOf(window)))
        if (box->objectName() == QStringLiteral("cmCovariate_A3")) row = box;
    ASSERT_NE(row, nullptr);
    // The click toggles the box, so a row that was already ticked would be cleared and the test
    // would prove nothing.
    ASSERT_FALSE(row->isChecked());
    // Well to the right of the name, inside the row.
    const QPoint far(row->width() - 6, row->height() / 2);
    // Guards the premise of the click. If the name is 20 pixels wide, the point must lie beyond x
    // = 80; a row only as wide as its text would fail here instead of passing by accident.
    ASSERT_GT(far.x(), row->fontMetrics().horizontalAdvance(row->text()) + 60);
    // Sends a mouse event at that point, because `click()` would toggle the box without testing
    // which area reacts.
    QTest::mouseClick(row, Qt::LeftButton, {}, far);
    QApplication::processEvents();
    EXPECT_EQ(state.cmAncovaCovariates(), (QSet<QString>{QStringLiteral("A2"), QStringLiteral("A3")}));
}

TEST_F(CompareMeansWindow, AssumptionChecksShowAboveTheResultAndFollowTheChoices) {
    MainWindow window;
    open(window, toothGrowth);
    StudioState& state = *window.state();
    runTTest(window);
    press(*setupOf(window), QStringLiteral("cmCheckAssumptions"));
    auto* panel = screenOf(window)->findChild<AssumptionChecksView*>(QStringLiteral("cmAssumptions"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisibleTo(screenOf(window)));
    // The tag sums up the whole check.
    EXPECT_EQ(panel->card()->tag(), QStringLiteral("Caution"));  // OJ departs from normality
    EXPECT_TRUE(state.cmAssumptionsExpanded());
    // A check is no run: the result stays.
    EXPECT_EQ(cardTitles(*screenOf(window)).back(), QStringLiteral("len by supp"));

    // Another group choice drops the check and the run, whichever control made it.
    state.cmGroup2.set(QStringLiteral("OJ"));
    QApplication::processEvents();
    // OJ is now both groups. The value was set on the state directly, so the reset cannot depend
    // on the combo box's own handler.
    EXPECT_FALSE(state.cmAssumptionFindings());
    EXPECT_FALSE(state.cmHasRun());
    // The view has left the screen's tree, so `panel` must not be used from here on.
    EXPECT_EQ(screenOf(window)->findChild<AssumptionChecksView*>(QStringLiteral("cmAssumptions")), nullptr);

    // The one-way form checks its groups too; the panel offers no switch to Welch there.
    runAnova(window);
    press(*setupOf(window), QStringLiteral("cmCheckAssumptions"));
    ASSERT_TRUE(state.cmAssumptionFindings());
    EXPECT_EQ(state.cmAssumptionFindings()->size(), 4u);
    EXPECT_FALSE(state.cmAssumptionsExpanded());  // all met: folded
    // `mid(1, 2)` takes the second and third titles, which shows that the checks sit directly
    // above the result; the test picker and the post hoc card are left out.
    EXPECT_EQ(cardTitles(*screenOf(window)).mid(1, 2), (QStringList{"Assumption checks", "len by dose_group"}));
}

TEST_F(CompareMeansWindow, LargeFitsRunBehindTheOverlayAndAreNotRedoneByARedraw) {
    MainWindow window;
    open(window, toothGrowth);
    StudioState& state = *window.state();
    // Must be set before `runAnova`, whose choices start the fit.
    state.cmBackgroundCells = 0;  // every fit goes to the thread pool
    runAnova(window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.isComputing(); }, 10000));
    QApplication::processEvents();
    EXPECT_EQ(cardTitles(*screenOf(window)), (QStringList{"Choose a test", "len by dose_group", "Post hoc comparisons"}));
    // Kept only to compare addresses and never dereferenced: the same pointer after the detour
    // through ANCOVA means the fit was reused, while an equal but recomputed one would be a
    // different object.
    const CmFit* kept = state.cmFit().get();
    press(*screenOf(window), QStringLiteral("cmTest_ancova"));
    press(*screenOf(window), QStringLiteral("cmTest_anova"));
    // Checked straight after the presses without waiting, so a refit started by the redraw would
    // still be seen running.
    EXPECT_FALSE(state.isComputing());
    EXPECT_EQ(state.cmFit().get(), kept);
    EXPECT_EQ(cardTitles(*screenOf(window)).back(), QStringLiteral("Post hoc comparisons"));
}

TEST_F(CompareMeansWindow, PreRunCountsWrapInANarrowInspector) {
    MainWindow window;
    // Sized before `open` shows the window, so the panel is laid out narrow from the start.
    window.resize(1024, 800);
    open(window, toothGrowth);
    QWidget& setup = *setupOf(window);
    const auto pills = setup.findChildren<QWidget*>(QStringLiteral("cmPill"));
    ASSERT_EQ(pills.size(), 2);
    for (QWidget* pill : pills) {
        // All of the text shows: as tall as its wrapped lines need, never past the panel's edge.
        EXPECT_GE(pill->height(), pill->heightForWidth(pill->width()));
        // Converts the pill's right edge to the panel's coordinates, since a pill may sit inside
        // nested widgets whose own x starts at zero.
        EXPECT_LE(pill->mapTo(&setup, QPoint(pill->width(), 0)).x(), setup.width());
    }
}

// Each result in the window, light and dark, at three widths: nothing reaches past the screen's
// right edge.
TEST_F(CompareMeansWindow, ScreenshotsOfEachResult) {
    // One picture's recipe: `run` receives a window already opened on `path` and brings it to the
    // state to be drawn.
    struct Shot {
        QString name;
        QString path;
        std::function<void(MainWindow&)> run;
    };
    // The anova entry presses no Run because its result needs none, and the last entry stops
    // before a run to show ANCOVA with nothing to adjust for.
    const std::vector<Shot> shots{
        {QStringLiteral("ttest"), toothGrowth, [](MainWindow& w) { runTTest(w); }},
        {QStringLiteral("ttest_checks"), toothGrowth,
         [](MainWindow& w) {
             runTTest(w);
             press(*setupOf(w), QStringLiteral("cmCheckAssumptions"));
         }},
        {QStringLiteral("anova"), toothGrowth, [](MainWindow& w) { runAnova(w); }},
        {QStringLiteral("paired"), sleepWide,
         [](MainWindow& w) {
             press(*screenOf(w), QStringLiteral("cmTest_pairedT"));
             pick(*setupOf(w), QStringLiteral("cmBefore"), QStringLiteral("drug1"));
             pick(*setupOf(w), QStringLiteral("cmAfter"), QStringLiteral("drug2"));
             press(*setupOf(w), QStringLiteral("cmRun"));
         }},
        {QStringLiteral("ancova"), toothGrowth,
         [](MainWindow& w) {
             press(*screenOf(w), QStringLiteral("cmTest_ancova"));
             pick(*setupOf(w), QStringLiteral("cmANCOVAoutcome"), QStringLiteral("len"));
             pick(*setupOf(w), QStringLiteral("cmANCOVAgroup"), QStringLiteral("supp"));
             for (QCheckBox* box : visible<QCheckBox>(*setupOf(w))) box->setChecked(box->text() == QStringLiteral("dose"));
             press(*setupOf(w), QStringLiteral("cmRun"));
         }},
        {QStringLiteral("ancova_no_covariate"), toothGrowth,
         [](MainWindow& w) {
             press(*screenOf(w), QStringLiteral("cmTest_ancova"));
             for (QCheckBox* box : visible<QCheckBox>(*setupOf(w))) box->setChecked(false);
             QApplication::processEvents();
         }},
    };
    // Two appearances, six shots and three widths make 36 windows, each built anew so that no
    // choice carries over from the one before.
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        for (const Shot& shot : shots) {
            for (const int width : {1024, MainWindow::defaultWidth, 1920}) {
                // Palette, cleared settings and acceptance all precede the window's construction,
                // so it starts with them in place. Acceptance is repeated after each clear, in the
                // same order as in `SetUp`.
                QApplication::setPalette(Palette::widgetPalette(appearance));
                QSettings().clear();
                AgreementFlag::instance().accept();
                MainWindow window;
                window.resize(width, 1000);
                open(window, shot.path);
                shot.run(window);
                QWidget* screen = screenOf(window);
                auto* content = screen->findChild<QWidget*>(QStringLiteral("compareMeansContent"));
                ASSERT_NE(content, nullptr);
                auto* scroll = screen->findChild<QScrollArea*>();
                // The content's minimum width must fit the viewport: a page needing 720 pixels in
                // a 700-pixel viewport would be cut off or need sideways scrolling.
                EXPECT_LE(content->minimumSizeHint().width(), scroll->viewport()->width()) << shot.name.toStdString() << width;
                // Nothing drawn over anything else and no text cut, on the page and in its setup panel.
                zentra::test::settleLayouts();
                const std::string where = shot.name.toStdString() + " at " + std::to_string(width);
                // Faults come back as a list of texts and are checked with EXPECT, so one bad
                // layout is reported with its shot and width while the remaining combinations
                // still run.
                const QStringList pageFaults = zentra::test::layoutFaults(*screen);
                EXPECT_TRUE(pageFaults.isEmpty()) << where << ":\n" << pageFaults.join(QLatin1Char('\n')).toStdString();
                const QStringList panelFaults = zentra::test::layoutFaults(*window.inspector());
                EXPECT_TRUE(panelFaults.isEmpty()) << where << ", setup panel:\n" << panelFaults.join(QLatin1Char('\n')).toStdString();
                const QString look = appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
                // Skips only the picture, after all checks are done: dark at 1024 is checked but
                // not saved, so dark pictures exist at the default width alone.
                if (width != MainWindow::defaultWidth && appearance == Appearance::dark) continue;
                // Runs the event loop briefly so that pending repaints land before the window is
                // captured.
                QTest::qWait(30);
                // The default width has no suffix, as in compare_means_ttest_light.png, while
                // others add it, as in compare_means_ttest_light_1024.png. The two-argument `arg`
                // fills %1 and %2 together, leaving %3 for the width.
                zentra::test::writeScreenshot(window, width == MainWindow::defaultWidth
                                                          ? QStringLiteral("compare_means_%1_%2.png").arg(shot.name, look)
                                                          : QStringLiteral("compare_means_%1_%2_%3.png").arg(shot.name, look).arg(width));
            }
        }
    }
}

}  // namespace zentra::compare_means_gui_test
