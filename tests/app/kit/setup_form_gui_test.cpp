// The setup-form kit: the segmented choice and the picker announce only a user's change, the run
// button takes clicks only when ready and not busy, and a panel at the inspector's narrowest
// width never scrolls sideways, whatever the names it lists.
#include "app/kit/setup_form.h"

#include "tests/support/layout_checks.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace zentra {
namespace {

// The spy is made after the constructor has selected segment 0, so only what happens later is
// counted. Each phase drains it with takeFirst(), which lets the next one count from zero.
TEST(SegmentedChoice, AnnouncesEachChangeOnceAndNoneWhenSetInCode) {
    SegmentedChoice choice({QStringLiteral("Mediation"), QStringLiteral("Moderation")});
    choice.show();
    QSignalSpy spy(&choice, &SegmentedChoice::chosen);
    EXPECT_EQ(choice.current(), 0);
    EXPECT_TRUE(choice.button(0)->isChecked());

    QTest::mouseClick(choice.button(1), Qt::LeftButton);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), 1);
    EXPECT_EQ(choice.current(), 1);
    // The description moves with the selection: the segment that gains it reads "selected", and
    // the one that loses it goes back to empty.
    EXPECT_EQ(choice.button(1)->accessibleDescription(), QStringLiteral("selected"));
    EXPECT_TRUE(choice.button(0)->accessibleDescription().isEmpty());

    // The chosen segment again is no change.
    QTest::mouseClick(choice.button(1), Qt::LeftButton);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(choice.button(1)->isChecked());

    // Drawing the state's value is silent, and a click back then counts as a change.
    choice.setCurrent(0);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(choice.button(0)->isChecked());
    QTest::mouseClick(choice.button(1), Qt::LeftButton);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), 1);
}

TEST(VariablePicker, RefillsSilentlyAndShowsAStaleValueAsNoSelection) {
    VariablePicker picker(QStringLiteral("Outcome"));
    QSignalSpy spy(&picker, &VariablePicker::chosen);
    // Qt's own signal is watched as well, so a refill has to stay silent even for code listening
    // to the plain combo box.
    QSignalSpy indexSpy(&picker, &QComboBox::currentIndexChanged);
    // Labels and values are parallel lists: "None" pairs with a null string, and the value "score"
    // selects index 2.
    picker.setEntries({QStringLiteral("None"), QStringLiteral("age"), QStringLiteral("score")},
                      {QString(), QStringLiteral("age"), QStringLiteral("score")}, QStringLiteral("score"));
    EXPECT_EQ(picker.currentIndex(), 2);
    EXPECT_EQ(picker.currentValue(), QStringLiteral("score"));
    picker.setNames({QStringLiteral("age")}, QStringLiteral("renamed away"));
    // A value missing from the list gives -1 rather than falling back to the first entry, which
    // would show a variable nobody chose.
    EXPECT_EQ(picker.currentIndex(), -1);
    // "None" has an empty value too, so only the index tells a stale value from a deliberate
    // "None".
    EXPECT_TRUE(picker.currentValue().isEmpty());
    picker.setCurrentValue(QStringLiteral("age"));
    EXPECT_EQ(picker.currentValue(), QStringLiteral("age"));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(indexSpy.count(), 0);
    EXPECT_EQ(picker.accessibleName(), QStringLiteral("Outcome"));

    // A user's pick is announced with the entry's value, also when it was shown already.
    emit picker.activated(0);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.takeFirst().at(0).toString(), QStringLiteral("age"));
}

TEST(RunButton, TakesClicksOnlyWhenReadyAndNotBusy) {
    struct Case {
        bool ready;
        bool busy;
        bool clickable;
    };
    // All four combinations of the two flags; only ready without busy, the first, takes the click.
    for (const Case c : {Case{true, false, true}, Case{true, true, false}, Case{false, false, false}, Case{false, true, false}}) {
        RunButton run(QStringLiteral("Run model"));
        run.show();
        // Busy is set first, so in the second case the later setReady(true) must not enable a
        // button that is still busy.
        run.setBusy(c.busy);
        run.setReady(c.ready);
        QSignalSpy spy(&run, &QPushButton::clicked);
        QTest::mouseClick(&run, Qt::LeftButton);
        EXPECT_EQ(run.isEnabled(), c.clickable) << c.ready << c.busy;
        EXPECT_EQ(spy.count(), c.clickable ? 1 : 0) << c.ready << c.busy;
        // The description follows busy alone: not ready and busy still reads "Running", while not
        // ready and idle reads nothing.
        EXPECT_EQ(run.accessibleDescription(), c.busy ? QStringLiteral("Running") : QString()) << c.ready << c.busy;
    }
    // Ready again once the run ends, with no second call needed.
    RunButton run(QStringLiteral("Run model"));
    // setReady() is not called on this button, so the check below also relies on a new button
    // starting out ready.
    run.setBusy(true);
    run.setBusy(false);
    EXPECT_TRUE(run.isEnabled());
}

// The inspector's narrowest width (the shell's minimum for the inspector pane).
constexpr int setupFormInspectorWidth = 240;

// The long name has no spaces for word wrap to break at, and it comes first so that names.first()
// puts it in the picker as the current value.
std::vector<DataVariable> setupFormLongNames() {
    std::vector<DataVariable> variables;
    for (const char* name : {"overall_satisfaction_with_the_workplace_environment_2024", "age", "tenure_in_years"}) {
        DataVariable variable;
        variable.name = name;
        variables.push_back(variable);
    }
    return variables;
}

TEST(SetupPanel, NeverScrollsSidewaysAtTheInspectorsNarrowestWidth) {
    SetupPanel panel(QStringLiteral("Mediation & moderation with a title long enough to wrap"));
    panel.resize(setupFormInspectorWidth, 500);
    panel.addChoice(QStringLiteral("MODE"), {QStringLiteral("Mediation"), QStringLiteral("Moderation")});
    const auto variables = setupFormLongNames();
    VariablePicker* picker = panel.addPicker(QStringLiteral("PREDICTOR (X) — THE VARIABLE WHOSE EFFECT IS CARRIED"),
                                             QStringLiteral("Predictor"));
    QStringList names;
    for (const auto& v : variables) names.append(QString::fromStdString(v.name));
    picker->setNames(names, names.first());
    QSet<QString> chosen;
    panel.addVariableList(QStringLiteral("COVARIATES"), variables, [&chosen] { return chosen; },
                          [&chosen](const QSet<QString>& next) { chosen = next; });
    panel.addNote(QStringLiteral("Indirect effect through the mediator, with a percentile bootstrap interval of 5000 draws."));
    panel.addRunButton(QStringLiteral("Run mediation analysis with bootstrap"));
    panel.show();
    test::settleLayouts();

    QScrollArea* page = panel.page();
    EXPECT_FALSE(page->horizontalScrollBar()->isVisible());
    // A hidden scroll bar alone proves little, as content wider than the viewport could still be
    // cut off; the widths are compared too.
    EXPECT_LE(page->widget()->width(), page->viewport()->width());
    const QStringList faults = test::layoutFaults(panel);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

TEST(SetupPanel, RebuiltBodyReplacesTheOldOneAndKeepsTabOrderInLayoutOrder) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* before = new QPushButton(QStringLiteral("before"), &window);
    column->addWidget(before);
    auto* panel = new SetupPanel(QStringLiteral("Survival"), &window);
    column->addWidget(panel);
    panel->addPicker(QStringLiteral("TIME"), QStringLiteral("Time"));
    // QPointer turns null when the widget is deleted, which lets the checks below tell a body that
    // is detached from one that is gone.
    QPointer<QWidget> oldBody = panel->body()->parentWidget();

    panel->beginBody();
    // Made first, shown last: Tab must still meet them in the order the panel shows them.
    RunButton* run = panel->addRunButton(QStringLiteral("Run"));
    VariablePicker* time = panel->addPicker(QStringLiteral("TIME"), QStringLiteral("Time"));
    // This takes the button out of the layout only. Adding it again puts it after the picker, so
    // creation order is run, time and layout order is time, run.
    panel->body()->removeWidget(run);
    panel->body()->addWidget(run);
    EXPECT_NE(panel->body()->parentWidget(), oldBody.data());
    panel->endBody();
    // Gone from the panel at once, though deleted only later.
    ASSERT_FALSE(oldBody.isNull());
    EXPECT_FALSE(panel->isAncestorOf(oldBody));
    // findChildren() searches the whole subtree, so an old body still attached would make this 2.
    EXPECT_EQ(panel->findChildren<VariablePicker*>().size(), 1);
    window.show();
    // Deferred deletes normally wait for the event loop, which does not run here, so they are
    // delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(oldBody.isNull());
    // The controls in the focus chain after "before", in the order met.
    QList<QWidget*> met;
    // The focus chain is a ring, so the walk ends on coming back to "before". It also passes
    // widgets that are not of interest, hence the filter.
    for (QWidget* w = before->nextInFocusChain(); w != before; w = w->nextInFocusChain()) {
        if (w == time || w == run) met << w;
    }
    EXPECT_EQ(met, (QList<QWidget*>{time, run}));
    EXPECT_TRUE(panel->titleLabel()->isVisible());
    panel->setTitle(QString());
    EXPECT_FALSE(panel->titleLabel()->isVisible());
}

TEST(SidewaysScroll, AWideTableScrollsSidewaysWithItsWholeHeightShown) {
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    auto* table = new QWidget;
    auto* rows = new QVBoxLayout(table);
    for (int i = 0; i < 4; ++i) {
        auto* row = new QLabel(QStringLiteral("row %1").arg(i), table);
        // 700 pixels cannot fit the 240-pixel page, so the table has to scroll.
        row->setMinimumWidth(700);
        rows->addWidget(row);
    }
    QScrollArea* strip = sidewaysScroll(table, &page);
    column->addWidget(strip);
    // The stretch takes the spare part of the 600-pixel height, so the strip is not simply
    // stretched tall enough to pass the height check.
    column->addStretch();
    page.resize(setupFormInspectorWidth, 600);
    page.show();
    test::settleLayouts();
    EXPECT_TRUE(strip->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(strip->verticalScrollBar()->isVisible());
    // No row hidden under the scroll bar.
    EXPECT_GE(strip->viewport()->height(), table->height());
    // The rows' 700-pixel minimum must not pass through the strip and widen the page.
    EXPECT_LE(strip->width(), setupFormInspectorWidth);
}

TEST(SetupPanel, SaysWhenItComesOnScreen) {
    SetupPanel panel(QStringLiteral("Descriptives & Explore"));
    QSignalSpy spy(&panel, &SetupPanel::shown);
    panel.show();
    panel.hide();
    panel.show();
    // Both shows count, not just the first, and the hide between them adds nothing.
    EXPECT_EQ(spy.count(), 2);
}

}  // namespace
}  // namespace zentra
