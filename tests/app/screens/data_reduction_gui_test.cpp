// The data-reduction screen in a real window: principal components of bfi items and a Ward tree
// of the two-blob set, each set up and run from the inspector panel and staged into the report,
// with the scree plot and the dendrogram drawn. At 1024, 1320 and 1920 pixels wide no card
// reaches past the window; with ZENTRA_WRITE_SCREENSHOTS set, the screens are written light and
// dark. Also the "Open Variable Roles" button of a data set without two numeric variables.

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/result_actions.h"
#include "app/screens/shared/fit_result_view.h"
#include "app/screens/data_reduction/data_reduction_charts.h"
#include "app/screens/data_reduction/data_reduction_screen.h"
#include "app/screens/data_reduction/data_reduction_setup_panel.h"
#include "app/shell/agreement_view.h"
#include "app/shell/main_window.h"
#include "app/state/data_reduction_fit.h"
#include "app/state/studio_state.h"

#include "tests/support/screen_window.h"
#include "tests/support/screenshots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

namespace zentra::data_reduction_gui_test {
namespace {

using test::chooseIn;
using test::expectCardsInside;
using test::shownCard;
using test::shownChild;

// The fixtures macro is pasted to the file name as adjacent string literals, so it must itself
// expand to a literal. Both paths are fixed at compile time, whatever folder the test runs from.
const QString drBfiPath = QStringLiteral(ZENTRA_FIXTURES_DIR "/screens/bfi.csv");
const QString drBlobsPath = QStringLiteral(ZENTRA_FIXTURES_DIR "/screens/two_blobs.csv");

// Adds nothing to the shared window fixture. Its own name groups the two tests below in one suite.
class DataReductionWindow : public test::ScreenWindowTest {};

// Six passes, three widths by two appearances. Each builds its own window and state, so ticks,
// kept fits and staged findings of one pass cannot reach the next, and the report counts below
// start from zero.
TEST_F(DataReductionWindow, ComponentsAndAWardTreeRunFromThePanelAndStage) {
    for (const int width : {1024, 1320, 1920}) {
        for (Appearance appearance : {Appearance::light, Appearance::dark}) {
            // The palette belongs to the application, not to a window, so it is set before the
            // window is built and the widgets come up in it.
            QApplication::setPalette(Palette::widgetPalette(appearance));
            const QString suffix = (appearance == Appearance::light ? QStringLiteral("_light") : QStringLiteral("_dark")) +
                                   QStringLiteral("_%1.png").arg(width);
            MainWindow window;
            window.resize(width, 860);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            StudioState& state = *window.state();
            state.importData(drBfiPath);
            // Each import and each run is followed by settle before the first look at what it
            // produced.
            settle(state);
            window.bus().navigate(QStringLiteral("dataReduction"));
            // Navigation goes over the bus. The queued events are delivered first, then the event
            // loop spins for 20 ms, so the lookups that follow meet the screen as laid out.
            QApplication::processEvents();
            QTest::qWait(20);
            auto* view = shownChild<DataReductionView>(window);
            auto* panel = shownChild<DataReductionSetupPanel>(window);
            ASSERT_NE(view, nullptr);
            ASSERT_NE(panel, nullptr);
            ASSERT_NE(shownCard(window, QStringLiteral("setupCard")), nullptr);
            // Seeded as the screen came up: the first four numeric variables.
            EXPECT_EQ(state.drItems(), (QSet<QString>{"A1", "A2", "A3", "A4"}));
            // The setup picture is asked for at one width only, the result pictures at all three.
            if (width == 1320) zentra::test::writeScreenshot(window, QStringLiteral("data_reduction_setup") + suffix);

            // Principal components of the ten agreeableness and conscientiousness items.
            for (const char* text : {"A5", "C1", "C2", "C3", "C4", "C5"}) {
                const QString name = QString::fromLatin1(text);
                // The row is looked up by name in each turn, after the events of the previous
                // click have run, so no button pointer is held across an edit.
                QPushButton* row = panel->variableButton(name);
                ASSERT_NE(row, nullptr) << name.toStdString();
                row->click();
                QApplication::processEvents();
            }
            EXPECT_EQ(state.drChosen().size(), 10);
            // The panel can be without a run button, as the second test shows, hence the check
            // before it is used.
            ASSERT_NE(panel->runButton(), nullptr);
            EXPECT_EQ(panel->runButton()->text(), QStringLiteral("Run Principal Components"));
            panel->runButton()->click();
            settle(state);
            ASSERT_NE(shownCard(window, QStringLiteral("componentsCard")), nullptr);
            auto* scree = shownChild<ScreeChart>(window);
            ASSERT_NE(scree, nullptr);
            // Components come one per variable, so ten items give ten eigenvalues, also those too
            // small to be retained.
            EXPECT_EQ(scree->eigenvalues().size(), 10u);
            ASSERT_NE(view->fitView()->resultActions(), nullptr);
            expectCardsInside(*view, width);
            QTest::qWait(30);
            zentra::test::writeScreenshot(window, QStringLiteral("data_reduction_pca") + suffix);
            view->fitView()->resultActions()->stageButton()->click();
            QApplication::processEvents();
            ASSERT_EQ(state.reportItems().size(), 1);
            // The ticks are an unordered set, yet the title names the items in the data set's
            // order.
            EXPECT_TRUE(state.reportItems().front().title.startsWith(QStringLiteral("PCA: A1, A2")));

            // Two factors of the same items: the loadings table.
            chooseIn(panel->methodPicker(), QStringLiteral("Factor Analysis (EFA)"));
            ASSERT_NE(panel->factorStepper(), nullptr);
            // A factor model needs fewer factors than items: ten items allow at most 10 - 1 = 9.
            EXPECT_EQ(panel->factorStepper()->maximum(), 9);
            // Changing the method lowers the run flag, so the loadings card found below must come
            // from the new run and not from the components.
            EXPECT_FALSE(state.drHasRun());
            panel->runButton()->click();
            settle(state);
            ASSERT_NE(shownCard(window, QStringLiteral("loadingsCard")), nullptr);
            expectCardsInside(*view, width);
            // The wait gives the new card time to be painted before the window is captured.
            QTest::qWait(30);
            zentra::test::writeScreenshot(window, QStringLiteral("data_reduction_efa") + suffix);

            // A Ward tree of the two blobs, cut at k = 2.
            state.importData(drBlobsPath);
            settle(state);
            window.bus().navigate(QStringLiteral("dataReduction"));
            QApplication::processEvents();
            QTest::qWait(20);
            // View and panel are looked up again after the import and the navigation. The earlier
            // pointers may belong to widgets that are gone.
            view = shownChild<DataReductionView>(window);
            panel = shownChild<DataReductionSetupPanel>(window);
            ASSERT_NE(view, nullptr);
            ASSERT_NE(panel, nullptr);
            // With only two numeric variables the seeding takes both instead of four.
            EXPECT_EQ(state.drItems(), (QSet<QString>{"x", "y"}));
            chooseIn(panel->methodPicker(), QStringLiteral("Hierarchical Clusters"));
            ASSERT_NE(panel->clusterStepper(), nullptr);
            ASSERT_NE(panel->linkagePicker(), nullptr);
            EXPECT_EQ(panel->linkagePicker()->currentText(), QStringLiteral("Ward"));
            // The value is set on the widget, and reading it back from the state shows that the
            // stepper is wired to it.
            panel->clusterStepper()->setValue(2);
            QApplication::processEvents();
            EXPECT_EQ(state.drK(), 2);
            panel->runButton()->click();
            settle(state);
            ASSERT_NE(shownCard(window, QStringLiteral("treeCutCard")), nullptr);
            auto* tree = shownChild<DendrogramChart>(window);
            ASSERT_NE(tree, nullptr);
            EXPECT_EQ(tree->tree().caseCount, 100);
            expectCardsInside(*view, width);
            QTest::qWait(30);
            zentra::test::writeScreenshot(window, QStringLiteral("data_reduction_ward") + suffix);
            view->fitView()->resultActions()->stageButton()->click();
            QApplication::processEvents();
            // A new data set starts a new report: the tree is its one finding.
            ASSERT_EQ(state.reportItems().size(), 1);
            EXPECT_EQ(state.reportItems().back().apaSummary,
                      QStringLiteral("Hierarchical agglomerative clustering (Ward linkage) of 100 cases across 2 variables, cut at 2 "
                                     "clusters."));
        }
    }
}

// Follows a data set with one numeric column, score, and one text column from the card that
// explains the block to the screen where roles are set.
TEST_F(DataReductionWindow, WithoutTwoNumericVariablesTheScreenSendsToVariableRoles) {
    // The folder is deleted when this object goes out of scope. Declared first, it outlives the
    // window that imports from it.
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/one.csv");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("score,name\n1,a\n2,b\n3,c\n4,d\n");
    // Closing flushes the buffered text. The import opens the path anew and could otherwise read
    // an empty file.
    file.close();
    MainWindow window;
    window.resize(1320, 860);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    StudioState& state = *window.state();
    state.importData(path);
    settle(state);
    window.bus().navigate(QStringLiteral("dataReduction"));
    QApplication::processEvents();
    ASSERT_NE(shownCard(window, QStringLiteral("needNumericCard")), nullptr);
    auto* panel = shownChild<DataReductionSetupPanel>(window);
    ASSERT_NE(panel, nullptr);
    // The panel itself is still shown, but offers nothing to run.
    EXPECT_EQ(panel->runButton(), nullptr);
    QPushButton* open = nullptr;
    // The search by object name also returns buttons on pages that are not showing, so only one
    // visible within this window is kept and clicked.
    for (QPushButton* button : window.findChildren<QPushButton*>(QStringLiteral("openVariableRoles")))
        if (button->isVisibleTo(&window)) open = button;
    ASSERT_NE(open, nullptr);
    open->click();
    QApplication::processEvents();
    EXPECT_EQ(state.selection(), StudioScreen::instrumentMap);
}

}  // namespace
}  // namespace zentra::data_reduction_gui_test
