// The instrument map, variable types guide, data quality screen and the demographics card as
// widgets in a real window over the Big Five sample (R psych::bfi): roles inferred on import,
// a role changed through the row's menu, the representativeness cards run, a demographics
// finding staged. At 1024, 1320 and 1920 pixels wide no card reaches past the window; with
// ZENTRA_WRITE_SCREENSHOTS set, the screens are written light and dark.

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/result_actions.h"
#include "app/screens/data_quality/data_quality_view.h"
#include "app/screens/descriptives/demographics_card.h"
#include "app/screens/instrument_map/instrument_map_view.h"
#include "app/screens/variable_types/variable_types_view.h"
#include "app/shell/agreement_view.h"
#include "app/shell/main_window.h"
#include "app/state/studio_state.h"

#include "tests/support/layout_checks.h"
#include "tests/support/screenshots.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace zentra::role_screens_gui_test {
namespace {

// ZENTRA_FIXTURES_DIR has to be a string literal macro, since it is joined to the file name by
// literal concatenation inside QStringLiteral.
const QString bfiPath = QStringLiteral(ZENTRA_FIXTURES_DIR "/screens/bfi.csv");

// Collects descendants at any depth as non-owning pointers and drops those hidden by themselves or
// by a parent below root. isVisibleTo ignores whether root itself is on screen, so the answer does
// not depend on the window being exposed.
template <class T>
QList<T*> shownChildren(const QWidget& root) {
    QList<T*> shown;
    for (T* child : root.findChildren<T*>()) {
        if (child->isVisibleTo(&root)) shown << child;
    }
    return shown;
}

// The card on screen (a rebuilt screen's old one may still wait for deletion).
DemographicsCard* shownCard(QWidget& window) {
    // A change of state can put a new card in place, so the tests fetch the card again after a
    // change instead of keeping the pointer.
    for (DemographicsCard* card : window.findChildren<DemographicsCard*>()) {
        if (card->isVisibleTo(&window)) return card;
    }
    return nullptr;
}

// Rows are found by object name, "row_" plus the variable's exact name. The result is null when no
// such row exists, so callers assert before using it.
QWidget* rowNamed(QWidget& view, const QString& name) { return view.findChild<QWidget*>(QStringLiteral("row_") + name); }

// The cards of a data screen page stay inside its scroll area's viewport.
void expectCardsInside(QWidget& page, int width) {
    // An unnamed findChild looks at direct children before deeper ones, so a page whose own scroll
    // area is a direct child gets that one and not a scroll area nested in a card.
    auto* scroll = page.findChild<QScrollArea*>();
    // A fatal assertion leaves only this helper: the failure is recorded, but the calling test
    // goes on with its next line.
    ASSERT_NE(scroll, nullptr);
    const int room = scroll->viewport()->width();
    for (StudioCard* card : shownChildren<StudioCard>(page)) {
        // Only cards lying directly in the scrolled widget, or one container below it, are
        // measured. Cards nested deeper are passed over.
        if (card->parentWidget() != scroll->widget() && card->parentWidget()->parentWidget() != scroll->widget()) continue;
        // The point (width, 0) is one pixel past the card's right edge, so a card that fills the
        // viewport exactly gives x equal to room and still passes.
        EXPECT_LE(card->mapTo(scroll->widget(), QPoint(card->width(), 0)).x(), room)
            << card->title().toStdString() << " at " << width;
    }
}

// Gives each test its own settings folder, a light palette and an accepted agreement before it
// builds a window. These are process-wide settings, so a test that changes one must not leave it
// for the next.
class RoleScreensWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The format and path apply to QSettings objects created later, so both calls must come
        // before the first QSettings is built. Otherwise the tests would read and clear the
        // settings of the user running them.
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
        QSettings().clear();
        QApplication::setPalette(Palette::widgetPalette(Appearance::light));
        // The flag is one shared instance, so it is set here, ahead of any window, and not through
        // a window's own widgets.
        AgreementFlag::instance().accept();
    }
    // The palette belongs to the whole application. A fatal assertion during the dark pass returns
    // from the test at once, and this reset, which still runs, keeps the next test light.
    void TearDown() override { QApplication::setPalette(Palette::widgetPalette(Appearance::light)); }

    // The folder is deleted with the fixture object, so it outlives every window that a test body
    // creates on its stack.
    QTemporaryDir dir_;
};

TEST_F(RoleScreensWindow, ImportLandsOnTheInstrumentMapAndARoleMenuChangesTheRole) {
    MainWindow window;
    window.resize(1320, 860);
    window.show();
    // Sizes and positions can be relied on once the window is exposed; before that, layouts may
    // not have run.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    StudioState& state = *window.state();
    state.importData(bfiPath);
    QApplication::processEvents();
    // Importing selects the instrument map by itself, which is why no navigation call comes before
    // the search for the view.
    ASSERT_EQ(state.selection(), StudioScreen::instrumentMap);
    auto* view = window.findChild<InstrumentMapView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->findChild<StudioCard*>(QStringLiteral("variableRolesCard"))->tag(), QStringLiteral("28 variables"));
    auto* pill = view->findChild<StatusPill*>(QStringLiteral("readinessPill"));
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->text(), QStringLiteral("Descriptives, Cronbach, and ANOVA are ready"));

    // age: numeric; choose "Do not analyze" from its menu.
    QWidget* age = rowNamed(*view, QStringLiteral("age"));
    ASSERT_NE(age, nullptr);
    auto* menuButton = age->findChild<QToolButton*>(QStringLiteral("roleMenu"));
    ASSERT_NE(menuButton, nullptr);
    ASSERT_NE(menuButton->menu(), nullptr);
    QStringList entries;
    for (QAction* action : menuButton->menu()->actions()) entries << action->text();
    // The order matters as well as the texts: the next step takes the last action and relies on it
    // being "Do not analyze".
    EXPECT_EQ(entries, (QStringList{"Outcome", "Independent / group", "Scale item", "Open-ended text", "Do not analyze"}));
    menuButton->menu()->actions().last()->trigger();
    QApplication::processEvents();
    // Points into the state's own variable list, so it is read before the next change to the
    // dataset.
    const DataVariable* stored = nullptr;
    for (const auto& v : state.dataset().variables) {
        if (v.name == "age") stored = &v;
    }
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->assignedType, VariableKind::exclude);
    // The role change may rebuild the table, so the view, the row and its boxes are all looked up
    // again instead of reusing the pointers from before the click.
    view = window.findChild<InstrumentMapView*>();
    age = rowNamed(*view, QStringLiteral("age"));
    ASSERT_NE(age, nullptr);
    EXPECT_EQ(age->findChild<QToolButton*>(QStringLiteral("roleMenu"))->text(), QStringLiteral("Do not analyze"));
    auto* reliability = age->findChild<QCheckBox*>(QStringLiteral("reliabilityBox"));
    EXPECT_FALSE(reliability->isEnabled());
    // Rows repeat the same box, so the accessible name carries the variable's name to tell them
    // apart for a screen reader.
    EXPECT_EQ(reliability->accessibleName(), QStringLiteral("age: include in reliability"));
    auto* descriptives = age->findChild<QCheckBox*>(QStringLiteral("descriptivesBox"));
    EXPECT_FALSE(descriptives->isChecked());
    // Excluding a variable unticks descriptives but does not lock it, unlike reliability. click()
    // does nothing on a disabled box, so the true flag below also shows that this one stayed
    // enabled.
    descriptives->click();
    QApplication::processEvents();
    for (const auto& v : state.dataset().variables) {
        if (v.name == "age") {
            EXPECT_TRUE(v.includeInDescriptives);
        }
    }
}

// The variable table never scrolls sideways: at every width each row shows its warnings whole
// inside the card, the rows rearranging (warnings beside, below, or each row stacked) rather than
// running past the card's edge behind a second horizontal scroll bar.
TEST_F(RoleScreensWindow, InstrumentMapTableShowsEveryColumnWithoutScrollingSideways) {
    for (const int width : {1024, 1320, 1920}) {
        // Adds the width to each failure message inside the loop, which would otherwise not say
        // which pass failed.
        SCOPED_TRACE(width);
        MainWindow window;
        window.resize(width, 860);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.state()->importData(bfiPath);
        zentra::test::settleLayouts();
        auto* map = window.findChild<InstrumentMapView*>();
        ASSERT_NE(map, nullptr);
        auto* card = map->findChild<StudioCard*>(QStringLiteral("variableRolesCard"));
        auto* rows = map->findChild<QScrollArea*>(QStringLiteral("variableRowsScroll"));
        ASSERT_TRUE(card && rows);
        // The bar's range starts at 0, so a maximum of 0 means there is nowhere to scroll
        // sideways.
        EXPECT_EQ(rows->horizontalScrollBar()->maximum(), 0);
        QWidget* viewport = rows->viewport();
        for (const auto& v : window.state()->dataset().variables) {
            QWidget* row = rowNamed(*map, QString::fromStdString(v.name));
            ASSERT_NE(row, nullptr) << v.name;
            EXPECT_LE(row->width(), viewport->width()) << v.name;
            for (QWidget* cell : row->findChildren<QWidget*>()) {
                // Only direct children are compared, because geometry() is relative to the parent;
                // a deeper widget's position would be in another coordinate system.
                if (!cell->isVisibleTo(row) || cell->parentWidget() != row) continue;
                // QRect::right() is the last pixel inside the rectangle, hence the minus one: in a
                // row 400 pixels wide the limit is 399.
                EXPECT_LE(cell->geometry().right(), row->width() - 1)
                    << v.name << " " << cell->metaObject()->className() << " " << cell->objectName().toStdString();
            }
            auto* warnings = row->findChild<QLabel*>(QStringLiteral("warnings"));
            ASSERT_NE(warnings, nullptr);
            if (!v.warnings.empty()) {
                EXPECT_TRUE(warnings->isVisibleTo(row)) << v.name;
                // heightForWidth gives the height the text needs once wrapped at the label's
                // present width; a shorter label would cut off its last lines.
                EXPECT_GE(warnings->height(), warnings->heightForWidth(warnings->width())) << v.name;
            }
        }
        // The list ends with its last row: scrolled to the end, no empty space follows it.
        QWidget* last = rowNamed(*map, QStringLiteral("age"));
        // bottom() is the last pixel row inside the widget, so one more gives the height the list
        // should end at.
        EXPECT_LE(rows->widget()->height(), last->geometry().bottom() + 1);
        EXPECT_EQ(card->findChild<QWidget*>(QStringLiteral("variableTable"))->height(),
                  card->findChild<QWidget*>(QStringLiteral("variableTable"))->heightForWidth(
                      card->findChild<QWidget*>(QStringLiteral("variableTable"))->width()));
        const QStringList faults = zentra::test::layoutFaults(*card);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
        // This unnamed search is for the page's outer scroll area; the inner one that holds the
        // rows was found by name above.
        auto* page = map->findChild<QScrollArea*>();
        // Puts the card's top edge 10 pixels below the top of the viewport, provided the page is
        // long enough to scroll that far.
        page->verticalScrollBar()->setValue(card->mapTo(page->widget(), QPoint(0, 0)).y() - 10);
        // Runs the event loop for a moment so that the scrolled page is repainted before it is
        // captured.
        QTest::qWait(30);
        zentra::test::writeScreenshot(window, QStringLiteral("instrument_map_table_light_%1.png").arg(width));
    }
}

TEST_F(RoleScreensWindow, ScreensFitAtThreeWidthsAndInBothAppearances) {
    for (const int width : {1024, 1320, 1920}) {
        for (Appearance appearance : {Appearance::light, Appearance::dark}) {
            // Leaves four passes: light at 1024, 1320 and 1920, and dark at 1320.
            if (appearance == Appearance::dark && width != 1320) continue;
            // Set before the window is built, so its widgets start out with the palette under
            // test.
            QApplication::setPalette(Palette::widgetPalette(appearance));
            const QString suffix = (appearance == Appearance::light ? QStringLiteral("_light") : QStringLiteral("_dark")) +
                                   QStringLiteral("_%1.png").arg(width);
            MainWindow window;
            window.resize(width, 860);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            StudioState& state = *window.state();
            state.importData(bfiPath);
            QApplication::processEvents();

            auto* map = window.findChild<InstrumentMapView*>();
            ASSERT_NE(map, nullptr);
            expectCardsInside(*map, width);
            QTest::qWait(30);
            zentra::test::writeScreenshot(window, QStringLiteral("instrument_map") + suffix);

            window.bus().navigate(QStringLiteral("variableTypes"));
            QApplication::processEvents();
            auto* types = window.findChild<VariableTypesView*>();
            ASSERT_NE(types, nullptr);
            expectCardsInside(*types, width);
            QTest::qWait(30);
            zentra::test::writeScreenshot(window, QStringLiteral("variable_types") + suffix);

            window.bus().navigate(QStringLiteral("dataQuality"));
            QApplication::processEvents();
            auto* quality = window.findChild<DataQualityView*>();
            ASSERT_NE(quality, nullptr);
            // One bar for each of the 28 variables, which is below the chart's limit of 80.
            EXPECT_EQ(quality->chart()->bars().size(), 28u);
            quality->missingnessCard()->chooseGroup(QStringLiteral("gender"));
            // Read straight after the choice with no events processed, so the card has to compute
            // its result within chooseGroup.
            ASSERT_TRUE(quality->missingnessCard()->model().item);
            CompositionBenchmarkCard* composition = quality->compositionCard();
            composition->chooseVariable(QStringLiteral("gender"));
            QApplication::processEvents();
            EXPECT_FALSE(composition->checkButton()->isEnabled());
            auto* one = composition->findChild<QLineEdit*>(QStringLiteral("benchmark_1"));
            auto* two = composition->findChild<QLineEdit*>(QStringLiteral("benchmark_2"));
            ASSERT_NE(one, nullptr);
            ASSERT_NE(two, nullptr);
            // Typing through key events takes the same path as a user; setText would not emit
            // textEdited. With one field filled the check stays off, since it needs two usable
            // percentages.
            QTest::keyClicks(one, QStringLiteral("49"));
            EXPECT_FALSE(composition->checkButton()->isEnabled());
            QTest::keyClicks(two, QStringLiteral("51"));
            ASSERT_TRUE(composition->checkButton()->isEnabled());
            composition->checkButton()->click();
            QApplication::processEvents();
            ASSERT_TRUE(composition->model().item);
            // Gender 1 makes up 32.8% of the sample against the typed 49, about 16 points short
            // and far beyond the 5 points that count as a gap.
            EXPECT_EQ(composition->model().findings.front().title, QStringLiteral("Representation gap"));
            // Editing a field removes the result until the next check.
            QTest::keyClick(two, Qt::Key_Backspace);
            // After the backspace "51" is "5", so this key makes it 52. The check is then run
            // again so that the screenshots include a result.
            QTest::keyClicks(two, QStringLiteral("2"));
            EXPECT_FALSE(composition->model().item);
            composition->checkButton()->click();
            QApplication::processEvents();
            expectCardsInside(*quality, width);
            QTest::qWait(30);
            zentra::test::writeScreenshot(window, QStringLiteral("data_quality") + suffix);
            auto* scroll = quality->findChild<QScrollArea*>();
            // Stops 20 pixels above the composition card to keep a little of the page in view over
            // it.
            scroll->verticalScrollBar()->setValue(composition->y() - 20);
            QTest::qWait(30);
            zentra::test::writeScreenshot(window, QStringLiteral("data_quality_composition") + suffix);
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            QTest::qWait(30);
            zentra::test::writeScreenshot(window, QStringLiteral("data_quality_chart") + suffix);
        }
    }
}

TEST_F(RoleScreensWindow, DemographicsCardClosesDescriptivesAndStagesItsFindingOnce) {
    MainWindow window;
    window.resize(1320, 860);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    StudioState& state = *window.state();
    state.importData(bfiPath);
    window.bus().navigate(QStringLiteral("descriptives"));
    QApplication::processEvents();
    auto* card = shownCard(window);
    ASSERT_NE(card, nullptr);
    // Shown with nothing chosen: the first two offered variables (the items are offered too).
    EXPECT_EQ(state.demoVars(), (QSet<QString>{"A1", "A2"}));
    state.demoVars.set({QStringLiteral("gender"), QStringLiteral("education")});
    // Gender is now both a listed characteristic and the grouping variable, a combination the card
    // must accept.
    state.demoGroup.set(QStringLiteral("gender"));
    QApplication::processEvents();
    card = shownCard(window);
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->model().item);
    auto* actions = card->findChild<ResultActions*>();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->stageButton()->text(), QStringLiteral("Add to report"));
    actions->stageButton()->click();
    QApplication::processEvents();
    ASSERT_EQ(state.reportItems().size(), 1);
    EXPECT_EQ(state.reportItems().front().apaSummary.toStdString(),
              "Sociodemographic characteristics of the sample (N = 2800) by gender.");
    // The card is fetched again because staging may have rebuilt it, and the new button text has
    // to be read from the one on screen.
    card = shownCard(window);
    actions = card->findChild<ResultActions*>();
    EXPECT_EQ(actions->stageButton()->text(), QStringLiteral("In report"));
    // Clicking a finding already in the report must not add a second copy, so the count below
    // stays at 1.
    actions->stageButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(state.reportItems().size(), 1);

    // Deselecting both shows the pick line.
    state.demoVars.set({});
    QApplication::processEvents();
    card = shownCard(window);
    EXPECT_TRUE(card->model().pickLine);
    auto* scroll = window.findChild<QScrollArea*>(QStringLiteral("descriptivesScroll"));
    // When no scroll area has that name, any scroll area around the card will do; if several
    // enclose it, the last in the list is used.
    if (scroll == nullptr) {
        for (QScrollArea* area : window.findChildren<QScrollArea*>()) {
            if (area->isAncestorOf(card)) scroll = area;
        }
    }
    ASSERT_NE(scroll, nullptr);
    // The characteristics are chosen again because the empty selection above left only the pick
    // line to capture.
    state.demoVars.set({QStringLiteral("gender"), QStringLiteral("education")});
    QApplication::processEvents();
    card = shownCard(window);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QTest::qWait(30);
    zentra::test::writeScreenshot(window, QStringLiteral("descriptives_demographics_light_1320.png"));
}

}  // namespace
}  // namespace zentra::role_screens_gui_test
