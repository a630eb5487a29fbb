// Tab on screens that build parts of themselves again: the Descriptives & Explore page in a real
// window (its parts are built again when their own piece of the results changes, and the closing
// demographics card rebuilds its body by itself) and the recode card's rule rows. Tab must still
// meet the controls in reading order.
#include "app/kit/palette.h"
#include "app/screens/prepare_data/prepare_data_view.h"
#include "app/screens/descriptives/descriptives_setup.h"
#include "app/screens/descriptives/descriptives_view.h"
#include "app/shell/agreement_view.h"
#include "app/shell/inspector_view.h"
#include "app/shell/main_window.h"
#include "app/state/studio_state.h"
#include "core/import/spreadsheet_importer.h"

#include "tests/support/tab_walk.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace zentra::tab_order_screens_test {

void pickText(QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
    QApplication::processEvents();
}

void waitForRuns(MainWindow& window) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.state()->isComputing(); }, 60000));
    QApplication::processEvents();
}

// Tab from the page's first control meets every control of the page once, in reading order
// (positions taken on the scrolled page itself, which Tab scrolls as it goes).
void expectTabFollowsThePage(DescriptivesView& view) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    auto* page = view.findChild<QWidget*>(QStringLiteral("descriptivesContent"));
    ASSERT_NE(page, nullptr);
    const QList<QWidget*> stops = test::visibleTabStops(*page);
    ASSERT_GE(stops.size(), 4);
    const QList<QWidget*> walk = test::tabWalk(*page, test::firstInReadingOrder(*page, stops));
    EXPECT_EQ(walk.size(), stops.size());
    for (QWidget* stop : stops) EXPECT_TRUE(walk.contains(stop)) << stop->metaObject()->className();
    EXPECT_EQ(test::readingOrderFault(*page, walk).toStdString(), "");
}

TEST(DescriptivesTabOrder, TabFollowsThePageAfterPartsAreRebuilt) {
    QTemporaryDir settings;
    ASSERT_TRUE(settings.isValid());
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    QSettings().clear();
    QApplication::setPalette(Palette::widgetPalette(Appearance::light));
    AgreementFlag::instance().accept();

    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    window.state()->importData(QStringLiteral(ZENTRA_FIXTURES_DIR "/describe/mtcars.csv"));
    waitForRuns(window);
    window.bus().navigate(QStringLiteral("descriptives"));
    QApplication::processEvents();
    auto* setup = window.inspector()->findChild<DescriptivesSetup*>();
    auto* view = window.findChild<DescriptivesView*>();
    ASSERT_TRUE(setup && view);
    pickText(setup->variablePicker(), QStringLiteral("hp"));
    waitForRuns(window);
    // The action bar (its buttons) stands between the results above and the demographics card
    // below, whose toggles and group picker were made before any part of the page.
    ASSERT_NE(view->resultActions(), nullptr);
    {
        SCOPED_TRACE("first shown");
        expectTabFollowsThePage(*view);
    }

    // Grouping rebuilds the middle of the page: the distribution, the grouped table and the bar.
    const QPointer<QWidget> bar = view->resultActions();
    pickText(setup->groupPicker(), QStringLiteral("cyl"));
    waitForRuns(window);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(bar.isNull()) << "the bar was expected to be built again";
    {
        SCOPED_TRACE("grouped");
        expectTabFollowsThePage(*view);
    }

    // The demographics card builds its body again when its grouping changes.
    auto* picker = view->findChild<QComboBox*>(QStringLiteral("demographicsGroupPicker"));
    ASSERT_NE(picker, nullptr);
    ASSERT_GE(picker->count(), 2);
    pickText(picker, picker->itemText(1));
    waitForRuns(window);
    {
        SCOPED_TRACE("demographics grouped");
        expectTabFollowsThePage(*view);
    }
}

// Adding a rule builds the rule rows again: they stay between their column heads and the "Add
// rule" button, before the output fields and the Apply button.
TEST(RecodeCardTabOrder, AddedRuleRowsStayAboveTheCardsButtons) {
    QApplication::setPalette(Palette::widgetPalette(Appearance::light));
    StudioState state;
    state.adoptDataset(SpreadsheetImporter{}.importData(ZENTRA_FIXTURES_DIR "/describe/mtcars.csv"),
                       QStringLiteral("mtcars"), StudioScreen::dataPrep, false);
    RecodeVariableCard card(state);
    card.resize(900, 700);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    auto* addRule = card.findChild<QToolButton*>(QStringLiteral("addRule"));
    ASSERT_TRUE(addRule && addRule->isVisible());
    for (int i = 0; i < 2; ++i) {
        QTest::mouseClick(addRule, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    // From the source picker on (Tab meets only the checked one of the mode buttons).
    const QList<QWidget*> walk = test::tabWalk(card, card.findChild<QWidget*>(QStringLiteral("rcSource")));
    for (const QString& row : {QStringLiteral("valueRow_0"), QStringLiteral("valueRow_1"), QStringLiteral("valueRow_2")}) {
        auto* rowWidget = card.findChild<QWidget*>(row);
        ASSERT_NE(rowWidget, nullptr) << row.toStdString();
        for (QWidget* stop : test::visibleTabStops(*rowWidget)) EXPECT_TRUE(walk.contains(stop)) << row.toStdString();
    }
    EXPECT_EQ(test::readingOrderFault(card, walk).toStdString(), "");
}

}  // namespace zentra::tab_order_screens_test
