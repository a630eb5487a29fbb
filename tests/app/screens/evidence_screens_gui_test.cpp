// The Scale & Reliability, Group Patterns, Categorical Tests and nonparametric family screens in
// a real main window: a user's path from the setup panels to staged findings, the widths at
// which nothing may reach past the window, overlap or be cut (page and setup panel), and
// screenshots in both appearances.
#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/result_actions.h"
#include "app/screens/shared/evidence_screen_view.h"
#include "app/shell/agreement_view.h"
#include "app/shell/inspector_view.h"
#include "app/shell/main_window.h"
#include "app/state/studio_state.h"

#include "tests/support/layout_checks.h"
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

namespace zentra::evidence_screens_gui_test {
namespace {

// The fixtures directory is a string-literal macro, so the compiler joins it with the text after
// it; it has to stay a literal for this to build.
const QString bfiPath = QStringLiteral(ZENTRA_FIXTURES_DIR "/screens/bfi.csv");

// Collects descendants at any depth, leaving out root itself. The test is isVisibleTo(&root), so a
// widget counts when nothing between it and root is hidden, even if root is not on screen. This
// keeps controls on hidden pages of a panel from being found by name.
template <class T>
QList<T*> visibleOf(QWidget& root) {
    QList<T*> shown;
    for (T* w : root.findChildren<T*>())
        if (w->isVisibleTo(&root)) shown << w;
    return shown;
}

// Stands in for a user's choice. The text has to match an entry exactly, including case. A missing
// entry ends only this helper, not the calling test, though the test is still marked as failed.
void pickIn(QComboBox* combo, const QString& text) {
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    combo->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt keeps for user interaction, so it is
    // emitted by hand for handlers that listen to it.
    emit combo->activated(index);
    QApplication::processEvents();
}

// Finds a picker by its accessible name among the visible ones and returns the first match, or
// null, which callers assert on before use.
QComboBox* comboNamed(QWidget& root, const QString& accessibleName) {
    for (QComboBox* c : visibleOf<QComboBox>(root))
        if (c->accessibleName() == accessibleName) return c;
    return nullptr;
}

// Uses isVisible, so the window must already have been shown; before that the result is null.
// Callers ask again after navigating or changing state instead of keeping an old pointer.
EvidenceScreenView* shownScreen(MainWindow& window) {
    for (auto* view : window.findChildren<EvidenceScreenView*>())
        if (view->isVisible()) return view;
    return nullptr;
}

// Gives each test its own settings directory, a light palette and an accepted agreement before the
// test builds its window. GoogleTest makes a new fixture object per test, so dir_ is new each time
// too.
class EvidenceWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Format and path are set before any QSettings is created here, because setPath does not
        // affect objects that already exist. From then on a default-constructed QSettings reads
        // and writes an INI file under dir_, not the user's own settings.
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
        QSettings().clear();
        QApplication::setPalette(Palette::widgetPalette(Appearance::light));
        AgreementFlag::instance().accept();
    }
    // The palette belongs to the whole application. A test that stops on a failed assertion while
    // in dark mode would otherwise pass it on to the next one.
    void TearDown() override { QApplication::setPalette(Palette::widgetPalette(Appearance::light)); }

    // Shows the window before importing, since shownScreen finds only views that are really
    // visible. The assertions here return from this helper alone, so the caller goes on after a
    // failure.
    static void openWith(MainWindow& window, const QString& path) {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.state()->importData(path);
        ASSERT_FALSE(window.state()->importError().has_value());
        QApplication::processEvents();
    }

    // Navigates over the window's bus and then runs pending events, so the caller can look up the
    // new screen straight away.
    static void go(MainWindow& window, const QString& screen) {
        window.bus().navigate(screen);
        QApplication::processEvents();
    }

    static void scrollTo(EvidenceScreenView& view, const QString& cardTitle) {
        auto* scroll = view.findChild<QScrollArea*>();
        // Leaves 20 pixels above the card: a card at y = 600 scrolls to 580. The scroll bar clamps
        // to its range, so a card at y = 10 gives 0, not -10. A title that matches no card leaves
        // the position as it was.
        for (StudioCard* card : visibleOf<StudioCard>(view))
            if (card->title() == cardTitle) scroll->verticalScrollBar()->setValue(card->y() - 20);
        // Runs the event loop for a moment so the scrolled page is laid out and painted before a
        // screenshot.
        QTest::qWait(30);
    }

    // Outlives the windows, which are locals of the test bodies, and removes the directory when
    // the fixture is destroyed.
    QTemporaryDir dir_;
};

// Reliability → stage → categorical test → stage, through the window's own widgets.
TEST_F(EvidenceWindow, UsersPathFromReliabilityToAStagedChiSquare) {
    MainWindow window;
    window.resize(MainWindow::defaultWidth, 900);
    openWith(window, bfiPath);
    StudioState& state = *window.state();
    // Starts from an empty report, so the counts of 1 and 2 below come from this test's own
    // staging.
    state.reportItems.set({});
    go(window, QStringLiteral("scalesReliability"));
    EvidenceScreenView* view = shownScreen(window);
    ASSERT_NE(view, nullptr);
    QWidget* setup = window.inspector()->findChild<QWidget*>(QStringLiteral("reliabilitySetup"));
    ASSERT_NE(setup, nullptr);
    ASSERT_TRUE(setup->isVisible());
    // Reverse A1 through its "Rev" toggle in the ITEMS list.
    QToolButton* reverse = nullptr;
    for (QToolButton* b : visibleOf<QToolButton>(*setup))
        if (b->accessibleName() == QStringLiteral("Rev A1")) reverse = b;
    ASSERT_NE(reverse, nullptr);
    reverse->click();
    QApplication::processEvents();
    EXPECT_TRUE(state.reverseCodedItemNames().contains(QStringLiteral("A1")));
    // Looked up again after the toggle, so the check uses the screen as it stands after the
    // change.
    view = shownScreen(window);
    ASSERT_EQ(view->resultActions().size(), 1u);
    view->resultActions()[0]->stageButton()->click();
    QApplication::processEvents();
    ASSERT_EQ(state.reportItems().size(), 1);
    EXPECT_TRUE(state.reportItems()[0].title.startsWith(QStringLiteral("Reliability: ")));

    go(window, QStringLiteral("nonparametric"));
    view = shownScreen(window);
    ASSERT_NE(view, nullptr);
    auto* chooser = view->findChild<QComboBox*>(QStringLiteral("testChooser"));
    ASSERT_NE(chooser, nullptr);
    pickIn(chooser, QStringLiteral("Chi-square independence"));
    EXPECT_EQ(state.npTest(), NPTest::chiSquare);
    QWidget* npSetup = window.inspector()->findChild<QWidget*>(QStringLiteral("nonparametricSetup"));
    ASSERT_NE(npSetup, nullptr);
    QComboBox* rowPicker = comboNamed(*npSetup, QStringLiteral("ROW CATEGORY"));
    ASSERT_NE(rowPicker, nullptr);
    pickIn(rowPicker, QStringLiteral("gender"));
    // Looked up only after the row choice has been processed, so it is the picker the panel shows
    // at that point.
    QComboBox* colPicker = comboNamed(*npSetup, QStringLiteral("COLUMN CATEGORY"));
    ASSERT_NE(colPicker, nullptr);
    pickIn(colPicker, QStringLiteral("education"));
    QPushButton* run = nullptr;
    for (QPushButton* b : visibleOf<QPushButton>(*npSetup))
        if (b->objectName() == QStringLiteral("runTest")) run = b;
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->text(), QStringLiteral("Run Chi-square independence"));
    run->click();
    QApplication::processEvents();
    view = shownScreen(window);
    ASSERT_EQ(view->resultActions().size(), 1u);
    view->resultActions()[0]->stageButton()->click();
    QApplication::processEvents();
    ASSERT_EQ(state.reportItems().size(), 2);
    // The title names the row variable first, so this also checks that the two pickers were not
    // swapped.
    EXPECT_EQ(state.reportItems()[1].title, QStringLiteral("Chi-square: gender x education"));
}

// "Flag N removed items as unreliable" offers the scale items taken out of the scale, never a
// group, a background field or a computed score: with A1 to A5 kept of the Big Five's 25 items,
// the other 20 items.
TEST_F(EvidenceWindow, FlagRemovedItemsOffersOnlyItemsOfTheScale) {
    MainWindow window;
    window.resize(MainWindow::defaultWidth, 900);
    openWith(window, bfiPath);
    StudioState& state = *window.state();
    for (const auto& v : state.dataset().variables) {
        // Matches two-character names starting with a capital A, so A1 to A5 pass while "age" does
        // not. Only variables whose inclusion differs from the wanted value are changed.
        const bool agreeableness = v.name.size() == 2 && v.name[0] == 'A';
        if (v.includeInReliability != agreeableness) state.setReliabilityIncluded(agreeableness, v.id);
    }
    // Puts a grouping variable into the data, and the score created next adds a computed one. If
    // either were offered, the count of 20 and the set of names below would no longer match.
    for (const auto& v : state.dataset().variables)
        if (v.name == "education") state.assignVariable(v.id, VariableKind::grouping);
    ASSERT_EQ(state.createScaleScoreVariable().outcome, DataOpOutcome::applied);
    go(window, QStringLiteral("scalesReliability"));
    QWidget* setup = window.inspector()->findChild<QWidget*>(QStringLiteral("reliabilitySetup"));
    ASSERT_NE(setup, nullptr);
    // The button is a link in the ITEMS list.
    QLabel* flag = nullptr;
    for (QLabel* l : visibleOf<QLabel>(*setup))
        if (l->objectName() == QStringLiteral("flagRemovedItems")) flag = l;
    ASSERT_NE(flag, nullptr);
    EXPECT_TRUE(flag->text().contains(QStringLiteral("Flag 20 removed items as unreliable"))) << flag->text().toStdString();
    // Emits the label's own signal in place of a mouse click on the link.
    emit flag->linkActivated(QStringLiteral("#"));
    QApplication::processEvents();
    QSet<QString> expected;
    // Four letters times five numbers, C1 to O5, gives the 20 names. Comparing sets ignores order
    // but fails on a missing or an additional name.
    for (const char scale : {'C', 'E', 'N', 'O'})
        for (int i = 1; i <= 5; ++i) expected.insert(QString(QLatin1Char(scale)) + QString::number(i));
    EXPECT_EQ(state.unreliableItemNames(), expected);
}

// A warning card offers nothing to stage.
TEST_F(EvidenceWindow, WarningCardsCarryNoActionBar) {
    MainWindow window;
    openWith(window, bfiPath);
    StudioState& state = *window.state();
    go(window, QStringLiteral("nonparametric"));
    state.npTest.set(NPTest::chiSquare);
    // The same variable serves as row and column, a setup that cannot give a test of independence.
    // The state is set directly, without the pickers, and the run flag goes last, once the choices
    // are in place.
    state.npRowCat.set(QStringLiteral("gender"));
    state.npColCat.set(QStringLiteral("gender"));
    state.npHasRun.set(true);
    QApplication::processEvents();
    EvidenceScreenView* view = shownScreen(window);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->resultActions().empty());
    EXPECT_TRUE(view->model().card(QStringLiteral("Check setup")));
}

// Needs the Big Five data already imported. The score's name is set before the score is created,
// and the outcome selected afterwards must use that same name, "A score".
void prepareBfiScreens(StudioState& state) {
    for (const auto& v : state.dataset().variables) {
        const bool wanted = v.name.size() == 2 && v.name[0] == 'A';
        if (v.includeInReliability != wanted) state.setReliabilityIncluded(wanted, v.id);
    }
    state.setReverseCoded(true, QStringLiteral("A1"));
    state.constructName.set(QStringLiteral("Agreeableness"));
    state.scaleScoreVariableName.set(QStringLiteral("A score"));
    state.createScaleScoreVariable();
    state.selectedANOVAOutcomeName.set(QStringLiteral("A score"));
    state.selectedANOVAGroupName.set(QStringLiteral("gender"));
}

// Each screen with results, light and dark, plus the widths at which nothing may be clipped.
TEST_F(EvidenceWindow, ScreenshotsLightDarkAndWidths) {
    QTemporaryDir folder;
    const QString example = folder.filePath(QStringLiteral("teams.csv"));
    {
        QFile file(example);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray text = "department,role\n";
        const char* departments[] = {"Sales", "Sales", "Support", "Research", "Support", "Sales", "Research"};
        const char* roles[] = {"Lead", "Staff", "Staff", "Staff", "Lead", "Staff"};
        // The r / 7 term cancels the shift between blocks: for r = 7k + j the role index is (36k +
        // 5j) % 6 = 5j % 6, so every seven rows repeat. Twelve repeats give Sales 12 Lead and 24
        // Staff, and Support and Research 12 of each, so no cell of the table is empty.
        for (int r = 0; r < 84; ++r) text += QByteArray(departments[r % 7]) + ',' + roles[(r * 5 + r / 7) % 6] + '\n';
        file.write(text);
    }
    // An empty scrollCard leaves the page where it is, and an empty set means the screen needs no
    // further choices.
    struct Shot {
        QString name;
        QString screen;
        QString scrollCard;
        std::function<void(StudioState&)> set;
    };
    // The order matters: the width checks below take the chi-square and Kruskal entries by
    // position, as shots[4] and shots[5].
    const std::vector<Shot> shots{
        {QStringLiteral("reliability"), QStringLiteral("scalesReliability"), QString(), {}},
        {QStringLiteral("reliability_items"), QStringLiteral("scalesReliability"), QStringLiteral("Reliability statistics"), {}},
        {QStringLiteral("group_patterns"), QStringLiteral("groupPatterns"), QString(), {}},
        {QStringLiteral("group_patterns_tables"), QStringLiteral("groupPatterns"), QStringLiteral("Descriptives"), {}},
        {QStringLiteral("nonparametric_chi_square"), QStringLiteral("nonparametric"), QString(),
         [](StudioState& s) {
             s.npTest.set(NPTest::chiSquare);
             s.npRowCat.set(QStringLiteral("gender"));
             s.npColCat.set(QStringLiteral("education"));
             s.npHasRun.set(true);
         }},
        {QStringLiteral("nonparametric_kruskal"), QStringLiteral("nonparametric"), QString(),
         [](StudioState& s) {
             s.npTest.set(NPTest::kruskalWallis);
             s.npOutcome.set(QStringLiteral("age"));
             s.npGroup.set(QStringLiteral("education"));
             s.npHasRun.set(true);
         }},
    };
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        // Set before the windows are built, so they start out in this appearance.
        QApplication::setPalette(Palette::widgetPalette(appearance));
        const QString suffix = appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
        {
            // One window serves all the shots, so state set for one carries over to the next; each
            // nonparametric shot therefore sets its own test and variables.
            MainWindow window;
            window.resize(MainWindow::defaultWidth, 1100);
            openWith(window, bfiPath);
            prepareBfiScreens(*window.state());
            for (const Shot& shot : shots) {
                go(window, shot.screen);
                // Calling an empty std::function throws, hence the check.
                if (shot.set) shot.set(*window.state());
                QApplication::processEvents();
                EvidenceScreenView* view = shownScreen(window);
                ASSERT_NE(view, nullptr) << shot.name.toStdString();
                if (!shot.scrollCard.isEmpty()) scrollTo(*view, shot.scrollCard);
                zentra::test::writeScreenshot(window, shot.name + QLatin1Char('_') + suffix + QStringLiteral(".png"));
            }
        }
        MainWindow window;
        window.resize(MainWindow::defaultWidth, 700);
        openWith(window, example);
        go(window, QStringLiteral("categoricalTests"));
        EvidenceScreenView* view = shownScreen(window);
        ASSERT_NE(view, nullptr);
        // No variables are picked here: the two text columns alone have to lead to exactly one
        // result that can be staged.
        ASSERT_EQ(view->resultActions().size(), 1u);
        zentra::test::writeScreenshot(window, QStringLiteral("categorical_tests_") + suffix + QStringLiteral(".png"));
    }
    QApplication::setPalette(Palette::widgetPalette(Appearance::light));
    // In the first two entries name equals screen, which the screenshot condition at the end of
    // the loop relies on.
    const std::vector<Shot> screens{
        {QStringLiteral("scalesReliability"), QStringLiteral("scalesReliability"), QString(), {}},
        {QStringLiteral("groupPatterns"), QStringLiteral("groupPatterns"), QString(), {}},
        shots[4],
        shots[5],
    };
    for (const int width : {1024, 1320, 1920}) {
        MainWindow window;
        window.resize(width, 1000);
        openWith(window, bfiPath);
        prepareBfiScreens(*window.state());
        for (const Shot& shot : screens) {
            go(window, shot.screen);
            if (shot.set) shot.set(*window.state());
            QApplication::processEvents();
            EvidenceScreenView* view = shownScreen(window);
            ASSERT_NE(view, nullptr);
            const std::string where = shot.name.toStdString() + " at " + std::to_string(width);
            auto* scroll = view->findChild<QScrollArea*>();
            // The viewport's width leaves out the space a vertical scroll bar takes, so it is the
            // room the content really has.
            const int room = scroll->viewport()->width();
            auto* content = view->findChild<QWidget*>(QStringLiteral("evidenceContent"));
            ASSERT_NE(content, nullptr);
            EXPECT_LE(content->width(), room) << where;
            for (StudioCard* card : visibleOf<StudioCard>(*view))
                EXPECT_LE(card->geometry().right(), room) << card->title().toStdString() << " at " << width;
            // Nothing drawn over anything else, no text cut: on the page and in its setup panel.
            zentra::test::settleLayouts();
            const QStringList pageFaults = zentra::test::layoutFaults(*view);
            EXPECT_TRUE(pageFaults.isEmpty()) << where << ":\n" << pageFaults.join(QLatin1Char('\n')).toStdString();
            const QStringList panelFaults = zentra::test::layoutFaults(*window.inspector());
            EXPECT_TRUE(panelFaults.isEmpty()) << where << ", setup panel:\n" << panelFaults.join(QLatin1Char('\n')).toStdString();
            // Only entries whose name equals their screen are saved, two screens at three widths.
            // Both nonparametric entries share one screen, so their files would overwrite each
            // other under this naming.
            if (shot.name == shot.screen) zentra::test::writeScreenshot(window, shot.screen + QStringLiteral("_width_%1.png").arg(width));
        }
    }
}

}  // namespace
}  // namespace zentra::evidence_screens_gui_test
