// The correlation and regression screens with their setup panels inside a real main window: a
// user's path from the setup panel to a staged finding, a blocked fit without "Add to report",
// nothing reaching past the window at 1024, 1320 and 1920 pixels, and screenshots light and dark.
#include "app/kit/assumption_checks_view.h"
#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/result_actions.h"
#include "app/kit/scatter_chart.h"
#include "app/screens/correlation/correlation_views.h"
#include "app/screens/regression/regression_views.h"
#include "app/screens/relationships/relationships_view.h"
#include "app/shell/agreement_view.h"
#include "app/shell/inspector_view.h"
#include "app/shell/main_window.h"
#include "app/state/studio_state.h"

#include "core/regression/assumption_audit.h"
#include "tests/support/layout_checks.h"
#include "tests/support/screenshots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace zentra::relationships_gui_test {

// The tests lean on the order of the columns: mpg, cyl, disp and hp are the first four numeric
// variables and carb is the last, which decides what the screens seed.
const QString mtcarsCsv = QStringLiteral(ZENTRA_FIXTURES_DIR "/describe/mtcars.csv");

// Hidden widgets stay in the object tree and would spoil the counts and title lists, so only those
// not hidden within root are returned. They come in the order of findChildren, on which the uses
// of last() below depend.
template <class T>
QList<T*> visibleIn(QWidget& root) {
    QList<T*> out;
    for (T* w : root.findChildren<T*>()) {
        if (w->isVisibleTo(&root)) out << w;
    }
    return out;
}

// Comparing the whole list, as several tests do, also proves that no further card is visible.
QStringList titlesOf(QWidget& root) {
    QStringList titles;
    for (StudioCard* card : visibleIn<StudioCard>(root)) titles << card->title();
    return titles;
}

QStringList textsOf(QWidget& root) {
    QStringList texts;
    for (QLabel* label : visibleIn<QLabel>(root)) texts << label->text();
    return texts;
}

// The null check lets callers pass a findChild result straight in. activated is emitted by hand
// because setCurrentIndex does not emit it. Events are not processed here, so callers do that
// before reading anything that follows from the choice.
void choose(QComboBox* box, const QString& text) {
    ASSERT_NE(box, nullptr);
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// Variable rows are matched by their accessible name, the one a screen reader is given. Returns
// null when the row is missing or hidden.
QToolButton* rowNamed(QWidget& root, const QString& name) {
    for (QToolButton* b : visibleIn<QToolButton>(root)) {
        if (b->accessibleName() == name) return b;
    }
    return nullptr;
}

class RelationshipsWindow : public ::testing::Test {
protected:
    // Settings are redirected into the temporary directory before they are cleared, so no real
    // user settings are touched. The order matters, because the default-constructed QSettings
    // takes its format and path from the two calls above it.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
        QSettings().clear();
        QApplication::setPalette(Palette::widgetPalette(Appearance::light));
        AgreementFlag::instance().accept();
    }
    // The light palette is restored for the next test even when a dark pass ends early on a failed
    // ASSERT.
    void TearDown() override { QApplication::setPalette(Palette::widgetPalette(Appearance::light)); }

    // The order is fixed: show, import, wait, navigate. The panels seed their choices from the
    // dataset on arrival, so navigating before the data is there would leave nothing to seed from.
    static void openWithMtcars(MainWindow& window, const QString& screen) {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.state()->importData(mtcarsCsv);
        QTRY_COMPARE(window.state()->dataset().rowCount(), 32);
        // The row count can be right while work is still running, so the window must also be idle
        // before the screen is opened.
        QTRY_VERIFY(!window.state()->isComputing());
        window.bus().navigate(screen);
        QApplication::processEvents();
        QTest::qWait(20);  // the panels seed on the next turn of the event loop
    }

    // Outcome mpg, predictors wt and hp, as a user picks them in the panel.
    static void setUpMpgModel(MainWindow& window, RegressionSetup& setup) {
        // The outcome is set before the predictors, which moves it from the seeded carb to mpg
        // while mpg is still ticked as predictor.
        choose(setup.findChild<QComboBox*>(QStringLiteral("regressionOutcomePicker")), QStringLiteral("mpg"));
        QApplication::processEvents();
        for (const QString& name : {QStringLiteral("wt"), QStringLiteral("hp")}) {
            // Each row is looked up just before its click, and events run after it, so no pointer
            // is kept across an update of the panel.
            QToolButton* row = rowNamed(setup, name);
            ASSERT_NE(row, nullptr) << name.toStdString();
            row->click();
            QApplication::processEvents();
        }
        // The seeded mpg stays ticked but, as the outcome now, out of the model.
        EXPECT_EQ(window.state()->regPredictors(), (QSet<QString>{"mpg", "wt", "hp"}));
    }

    QTemporaryDir dir_;
};

TEST_F(RelationshipsWindow, LinearModelWithItsAssumptionCheckIsStagedFromTheResult) {
    MainWindow window;
    window.resize(MainWindow::defaultWidth, 1400);
    openWithMtcars(window, QStringLiteral("regression"));
    // The two halves live in different places: the results in the main area, the set-up in the
    // inspector. They meet only through the window's state.
    auto* view = window.findChild<RegressionFamilyView*>();
    auto* setup = window.inspector()->findChild<RegressionSetup*>();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(setup, nullptr);
    // Seeded on arrival: the last numeric variable is the outcome, the first the predictor.
    EXPECT_EQ(window.state()->regOutcome(), "carb");
    EXPECT_EQ(window.state()->regPredictors(), QSet<QString>{"mpg"});
    // Arriving seeds the choices but fits nothing, so the prompt is the only card.
    EXPECT_EQ(titlesOf(*view), QStringList{"Set up on the right"});
    // The prompt reads as one line of the card, and the card is only as tall as its text.
    EXPECT_EQ(zentra::test::evidenceLineFaults(*view), QStringList());
    // Compares each card with the height its content asks for at its actual width. The two pixels
    // allow for rounding.
    for (StudioCard* card : visibleIn<StudioCard>(*view)) EXPECT_LE(card->height(), card->heightForWidth(card->width()) + 2);

    setUpMpgModel(window, *setup);
    auto* check = setup->findChild<QPushButton*>(QStringLiteral("checkAssumptions"));
    ASSERT_NE(check, nullptr);
    check->click();
    QApplication::processEvents();
    // The findings are optional and exist only once a check has run; they are gone again after a
    // change of the model further down.
    ASSERT_TRUE(window.state()->regAssumptionFindings());
    // The residuals' Shapiro-Wilk p of .034 is a caution: the panel opens above the set-up card.
    EXPECT_TRUE(window.state()->regAssumptionsExpanded());
    EXPECT_EQ(visibleIn<AssumptionChecksView>(*view).size(), 1);

    auto* run = setup->findChild<QPushButton*>(QStringLiteral("runRegression"));
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->text(), "Run Linear regression");
    run->click();
    QApplication::processEvents();
    // Running the model must keep the findings on screen and must not add a second panel.
    EXPECT_EQ(visibleIn<AssumptionChecksView>(*view).size(), 1);
    EXPECT_TRUE(titlesOf(*view).contains(QStringLiteral("Coefficients")));
    EXPECT_TRUE(titlesOf(*view).contains(QStringLiteral("Readiness")));
    EXPECT_EQ(visibleIn<MetricTile>(*view).size(), 4);
    const QStringList texts = textsOf(*view);
    // R squared and the slope of wt for mpg on wt and hp. They also show that the ticked mpg was
    // left out, since an outcome regressed on itself would fit perfectly.
    EXPECT_TRUE(texts.contains(QStringLiteral(".827")));
    EXPECT_TRUE(texts.contains(QStringLiteral("-3.878")));
    // Staging goes through the result's own button, which exists only when there is a result to
    // stage.
    ASSERT_NE(view->resultActions(), nullptr);
    view->resultActions()->stageButton()->click();
    QApplication::processEvents();
    ASSERT_EQ(window.state()->reportItems().size(), 1);
    EXPECT_EQ(window.state()->reportItems().front().title, "Linear Regression: mpg");

    // Unticking and ticking again sends the screen back to its set-up card, and drops the findings.
    rowNamed(*setup, QStringLiteral("hp"))->click();
    QApplication::processEvents();
    rowNamed(*setup, QStringLiteral("hp"))->click();
    QApplication::processEvents();
    EXPECT_EQ(titlesOf(*view), QStringList{"Set up on the right"});
    EXPECT_FALSE(window.state()->regAssumptionFindings());
    // Only the linear model offers the check.
    choose(setup->findChild<QComboBox*>(QStringLiteral("regressionModelPicker")), QStringLiteral("Ordinal"));
    QApplication::processEvents();
    // findChild also finds hidden widgets, so null means that the button is gone from the panel,
    // not merely hidden.
    EXPECT_EQ(setup->findChild<QPushButton*>(QStringLiteral("checkAssumptions")), nullptr);
    EXPECT_EQ(setup->findChild<QPushButton*>(QStringLiteral("runRegression"))->text(), "Run Ordinal regression");
}

// A p below .001 in the assumption check reads "p < .001", never "p = < .001". R 4.2.2:
// shapiro.test(resid(lm(hp ~ wt, mtcars))) gives W = 0.836302, p = .000212.
TEST_F(RelationshipsWindow, AssumptionCheckWritesASmallPWithOneRelation) {
    MainWindow window;
    window.resize(MainWindow::defaultWidth, 1400);
    openWithMtcars(window, QStringLiteral("regression"));
    auto* view = window.findChild<RegressionFamilyView*>();
    auto* setup = window.inspector()->findChild<RegressionSetup*>();
    ASSERT_TRUE(view && setup);
    choose(setup->findChild<QComboBox*>(QStringLiteral("regressionOutcomePicker")), QStringLiteral("hp"));
    QApplication::processEvents();
    // The same click has opposite effects here: mpg was seeded and gets unticked, wt gets ticked.
    // This leaves hp on wt, the model of the reference values above.
    for (const QString& name : {QStringLiteral("mpg"), QStringLiteral("wt")}) {
        QToolButton* row = rowNamed(*setup, name);
        ASSERT_NE(row, nullptr) << name.toStdString();
        row->click();
        QApplication::processEvents();
    }
    // Both ticks are asserted, because any other model would have a different W and p and the text
    // check below would fail for the wrong reason.
    ASSERT_EQ(window.state()->regPredictors().contains(QStringLiteral("wt")), true);
    ASSERT_EQ(window.state()->regPredictors().contains(QStringLiteral("mpg")), false);
    setup->findChild<QPushButton*>(QStringLiteral("checkAssumptions"))->click();
    QApplication::processEvents();
    ASSERT_TRUE(window.state()->regAssumptionFindings());
    const QStringList texts = textsOf(*view);
    bool shown = false;
    // The wrong wording is ruled out on every visible label, while the right one has to appear at
    // least once. Only the start of the sentence is compared, so the part after the semicolon may
    // change freely.
    for (const QString& text : texts) {
        EXPECT_FALSE(text.contains(QStringLiteral("p = <"))) << text.toStdString();
        shown = shown || text.startsWith(QStringLiteral("Shapiro-Wilk W = 0.836, p < .001; "));
    }
    // On failure all visible texts are printed, which shows how the line was actually worded.
    EXPECT_TRUE(shown) << texts.join(QLatin1Char('\n')).toStdString();
}

// A logistic model of gear (3, 4, 5) is blocked by the engine: its reason shows and nothing can
// be staged.
TEST_F(RelationshipsWindow, BlockedLogisticShowsTheReasonWithoutAddToReport) {
    MainWindow window;
    window.resize(MainWindow::defaultWidth, 1200);
    openWithMtcars(window, QStringLiteral("regression"));
    auto* view = window.findChild<RegressionFamilyView*>();
    auto* setup = window.inspector()->findChild<RegressionSetup*>();
    ASSERT_TRUE(view && setup);
    choose(setup->findChild<QComboBox*>(QStringLiteral("regressionModelPicker")), QStringLiteral("Logistic"));
    // gear has three values, so it cannot be mapped to 0 and 1.
    choose(setup->findChild<QComboBox*>(QStringLiteral("regressionOutcomePicker")), QStringLiteral("gear"));
    QApplication::processEvents();
    // The panel gives its own hint as soon as the outcome is chosen. Running is still possible,
    // and the longer reason then appears in the results.
    EXPECT_TRUE(textsOf(*setup).contains(QStringLiteral("Outcome must be binary (two values).")));
    setup->findChild<QPushButton*>(QStringLiteral("runRegression"))->click();
    QApplication::processEvents();
    StudioCard* readiness = nullptr;
    for (StudioCard* card : visibleIn<StudioCard>(*view)) {
        // The card is found by title among the visible ones, so its tag is read from what the user
        // sees.
        if (card->title() == QStringLiteral("Readiness")) readiness = card;
    }
    ASSERT_NE(readiness, nullptr);
    EXPECT_EQ(readiness->tag(), "Blocked");
    EXPECT_TRUE(textsOf(*view).contains(
        QStringLiteral("The outcome is not coded 0/1. Binary logistic regression needs a two-level outcome mapped to 0 and 1.")));
    // Two checks, as they can fail separately: the view reports no action bar, and none is left
    // visible anywhere inside it.
    EXPECT_EQ(view->resultActions(), nullptr);
    EXPECT_TRUE(visibleIn<ResultActions>(*view).isEmpty());
    zentra::test::writeScreenshot(window, QStringLiteral("regression_logistic_blocked.png"));
}

TEST_F(RelationshipsWindow, CorrelationPairAndMatrixFollowThePanel) {
    MainWindow window;
    window.resize(MainWindow::defaultWidth, 1500);
    openWithMtcars(window, QStringLiteral("correlation"));
    auto* view = window.findChild<CorrelationFamilyView*>();
    auto* setup = window.inspector()->findChild<CorrelationSetup*>();
    ASSERT_TRUE(view && setup);
    // The pair is seeded with the first two numeric variables.
    EXPECT_EQ(window.state()->corrX(), "mpg");
    EXPECT_EQ(window.state()->corrY(), "cyl");
    // Each choice is followed by a round of events, and no run button is pressed: this screen
    // calculates as soon as the panel changes.
    choose(setup->findChild<QComboBox*>(QStringLiteral("corrY")), QStringLiteral("hp"));
    QApplication::processEvents();
    choose(setup->findChild<QComboBox*>(QStringLiteral("corrControl")), QStringLiteral("wt"));
    QApplication::processEvents();
    EXPECT_EQ(window.state()->corrControl(), "wt");
    const QStringList texts = textsOf(*view);
    // The plain correlation of mpg and hp stays on screen next to the partial one, so adding a
    // control variable does not replace it.
    EXPECT_TRUE(texts.contains(QStringLiteral("-.776")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Partial r (control: wt)")));
    EXPECT_EQ(visibleIn<ScatterChart>(*view).size(), 1);
    // The matrix of the first four numeric variables, staged; then a second one of four beside it.
    EXPECT_EQ(window.state()->corrMatrixVars(), (QSet<QString>{"mpg", "cyl", "disp", "hp"}));
    // Two bars are expected, one for the pair and one for the matrix. last() is the matrix only as
    // long as it is created after the pair.
    QList<ResultActions*> bars = visibleIn<ResultActions>(*view);
    ASSERT_EQ(bars.size(), 2);
    bars.last()->stageButton()->click();
    // Set straight in the state rather than through the panel, to show that the view follows the
    // state whoever changes it.
    window.state()->corrMatrixVars.set({"drat", "wt", "qsec", "vs"});
    QApplication::processEvents();
    // The bars are fetched again, because the change of variables may have rebuilt them and the
    // earlier pointers must not be used.
    bars = visibleIn<ResultActions>(*view);
    ASSERT_EQ(bars.size(), 2);
    bars.last()->stageButton()->click();
    QApplication::processEvents();
    // Both matrices stay in the report: a matrix of other variables is a finding of its own and
    // does not replace the first. The pair was never staged and does not count.
    EXPECT_EQ(window.state()->reportItems().size(), 2);
}

// At each width nothing of the screens may reach past the window.
TEST_F(RelationshipsWindow, ScreensStayInsideTheWindowAtEveryWidth) {
    for (const int width : {1024, 1320, 1920}) {
        // Each width gets a new window, so nothing laid out or chosen at the previous width
        // carries over.
        MainWindow window;
        window.resize(width, 1300);
        openWithMtcars(window, QStringLiteral("regression"));
        auto* setup = window.inspector()->findChild<RegressionSetup*>();
        ASSERT_NE(setup, nullptr);
        choose(setup->findChild<QComboBox*>(QStringLiteral("regressionModelPicker")), QStringLiteral("Logistic"));
        // am holds only 0 and 1, so unlike gear it passes the two-level rule and the model can
        // run.
        choose(setup->findChild<QComboBox*>(QStringLiteral("regressionOutcomePicker")), QStringLiteral("am"));
        QApplication::processEvents();
        // The seeded mpg has to be unticked, as it would otherwise enter the model beside wt and
        // hp.
        rowNamed(*setup, QStringLiteral("mpg"))->click();  // off: am ~ hp + wt
        rowNamed(*setup, QStringLiteral("wt"))->click();
        rowNamed(*setup, QStringLiteral("hp"))->click();
        QApplication::processEvents();
        setup->findChild<QPushButton*>(QStringLiteral("runRegression"))->click();
        QApplication::processEvents();
        auto* view = window.findChild<RegressionFamilyView*>();
        ASSERT_NE(view, nullptr);
        // A null here would mean that the fit was blocked, and the width check would then measure
        // a much shorter screen. The width is printed because the loop repeats this line.
        ASSERT_NE(view->resultActions(), nullptr) << width;
        auto* scroll = view->findChild<QScrollArea*>();
        const int room = scroll->viewport()->width();
        // QRect's right() is the last pixel inside, x plus width minus 1: a card 800 wide at x 0
        // gives 799. The position is relative to the card's parent, so it is comparable with the
        // viewport as long as the cards lie directly in the scrolled content.
        for (StudioCard* card : visibleIn<StudioCard>(*view))
            EXPECT_LE(card->geometry().right(), room) << card->title().toStdString() << " at " << width;
        zentra::test::writeScreenshot(window, QStringLiteral("regression_logistic_width_%1.png").arg(width));

        // The same window moves on to the second screen, which seeds itself on arrival and
        // therefore needs the short wait as well.
        window.bus().navigate(QStringLiteral("correlation"));
        QApplication::processEvents();
        QTest::qWait(20);
        auto* correlation = window.findChild<CorrelationFamilyView*>();
        ASSERT_NE(correlation, nullptr);
        auto* corrScroll = correlation->findChild<QScrollArea*>();
        for (StudioCard* card : visibleIn<StudioCard>(*correlation))
            EXPECT_LE(card->geometry().right(), corrScroll->viewport()->width()) << card->title().toStdString() << " at " << width;
        zentra::test::writeScreenshot(window, QStringLiteral("correlation_width_%1.png").arg(width));
    }
}

TEST_F(RelationshipsWindow, ScreenshotsLightAndDark) {
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        const QString suffix = appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
        // The palette comes before the windows, so each is built in the appearance it is
        // photographed in.
        QApplication::setPalette(Palette::widgetPalette(appearance));
        {
            // The block ends this window's life before the correlation window is opened, so the
            // two never exist side by side.
            MainWindow window;
            window.resize(MainWindow::defaultWidth, 1300);
            openWithMtcars(window, QStringLiteral("regression"));
            auto* setup = window.inspector()->findChild<RegressionSetup*>();
            ASSERT_NE(setup, nullptr);
            // The full path with check and run is repeated, so that the picture shows the findings
            // and the fitted model together.
            setUpMpgModel(window, *setup);
            setup->findChild<QPushButton*>(QStringLiteral("checkAssumptions"))->click();
            QApplication::processEvents();
            setup->findChild<QPushButton*>(QStringLiteral("runRegression"))->click();
            QApplication::processEvents();
            // Gives layouts and repaints still pending a moment to finish before the picture is
            // taken.
            QTest::qWait(30);
            zentra::test::writeScreenshot(window, QStringLiteral("regression_linear_%1.png").arg(suffix));
        }
        {
            MainWindow window;
            window.resize(MainWindow::defaultWidth, 1500);
            openWithMtcars(window, QStringLiteral("correlation"));
            auto* setup = window.inspector()->findChild<CorrelationSetup*>();
            ASSERT_NE(setup, nullptr);
            choose(setup->findChild<QComboBox*>(QStringLiteral("corrY")), QStringLiteral("wt"));
            QApplication::processEvents();
            QTest::qWait(30);
            zentra::test::writeScreenshot(window, QStringLiteral("correlation_%1.png").arg(suffix));
        }
    }
}

// The workspace screen fits live from its own choices and stages nothing.
TEST_F(RelationshipsWindow, WorkspaceScreenFitsLiveAndStagesNothing) {
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        QApplication::setPalette(Palette::widgetPalette(appearance));
        MainWindow window;
        window.resize(MainWindow::defaultWidth, 1700);
        openWithMtcars(window, QStringLiteral("relationships"));
        auto* view = window.findChild<RelationshipsView*>();
        ASSERT_NE(view, nullptr);
        // Seeded: carb on mpg, and the correlation pair mpg and cyl.
        EXPECT_EQ(view->fields().outcomeName, "carb");
        EXPECT_EQ(view->fields().predictorNames, QSet<QString>{"mpg"});
        auto* outcome = view->findChild<QComboBox*>(QStringLiteral("relationshipsOutcome"));
        // mpg moves from predictor to outcome, as in the linear test, but here no run button
        // follows: the cards checked below appear from the choices alone.
        choose(outcome, QStringLiteral("mpg"));
        QApplication::processEvents();
        for (const QString& name : {QStringLiteral("wt"), QStringLiteral("hp")}) {
            QToolButton* row = rowNamed(*view, name);
            ASSERT_NE(row, nullptr);
            row->click();
            QApplication::processEvents();
        }
        // The full list in order, so an extra card, such as a set-up prompt, would fail the test
        // too.
        EXPECT_EQ(titlesOf(*view), (QStringList{"Regression setup", "Coefficients", "Readiness", "Report-ready summary",
                                                "Correlation between two fields"}));
        EXPECT_TRUE(textsOf(*view).contains(QStringLiteral("< .001***")));
        // Without an action bar there is no way to stage from this screen, and the empty report
        // below confirms that nothing was staged by itself either.
        EXPECT_TRUE(visibleIn<ResultActions>(*view).isEmpty());
        EXPECT_TRUE(window.state()->reportItems().isEmpty());
        // The screen's choices are its own: the window state's regression fields are untouched.
        EXPECT_TRUE(window.state()->regOutcome().isEmpty());
        QTest::qWait(30);
        zentra::test::writeScreenshot(window, QStringLiteral("relationships_%1.png")
                                                  .arg(appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
}

}  // namespace zentra::relationships_gui_test
